// A message box on a real X display ends with the program that shows it. SDL shows the box from a
// child process; this check starts a program that opens a window and shows a box, kills that
// program once the box is on the display, and waits for the box's process (handed to this check as
// the nearest subreaper) to end. Run on a display: run-windowed.sh gives it a private Xvfb server.
// Each wait on the other processes has one generous bound (a minute and a half, for a loaded
// machine) and fails saying what it waited for.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/window/Window.h"
// After the window layer: Xlib's macros (None, ...) would rename its names.
#include <X11/Xlib.h>

#include "tests/support/XWindowCheck.h"
#include "tests/support/Bounded.h"

namespace {

// The bound of each wait on another process.
constexpr auto kWaitBound = std::chrono::seconds(90);

// The process name and parent of a process; false when it is gone.
bool ReadStat(const std::string& pid, std::string& name, int& parent) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses.
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = stat.substr(open + 1, close - open - 1);
  char state = 0;
  return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2;
}

// A copy of `parent` forked from it (same program, so not a helper it started, such as the
// session bus's launcher), or 0.
pid_t ForkedChildOf(pid_t parent) {
  std::string parentName;
  int grandparent = 0;
  if (!ReadStat(std::to_string(parent), parentName, grandparent)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    int ppid = 0;
    if (ReadStat(pid, name, ppid) && ppid == parent && name == parentName) return static_cast<pid_t>(std::stoi(pid));
  }
  return 0;
}

[[noreturn]] void ShowBox() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  wz::window::SetMessageBoxRecording(false);
  if (!wz::window::StartVideo()) {
    std::fprintf(stderr, "the video system did not start: %s\n", wz::window::GetLastError().c_str());
    _exit(3);
  }
  wz::window::WindowHandle window = wz::window::CreateMainWindow(L"box owner", false, false, 320, 200);
  wz::window::ClearWindow(window);
  // As the script host shows its error: over no window.
  const bool shown =
      wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Error, L"Lua Error!", L"scripts/main.lua:1: error");
  std::fprintf(stderr, "box returned %d: %s\n", shown, wz::window::GetLastError().c_str());
  _exit(4);  // closed: nobody here closes it
}

}  // namespace

int main() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("PR_SET_CHILD_SUBREAPER");
    return 1;
  }
  const pid_t shower = fork();
  if (shower < 0) return 1;
  if (shower == 0) ShowBox();

  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::printf("no X display\n");
    wz::test::KillAndReap(shower, "the box's program");
    return 1;
  }
  // Windows that go while they are looked at are not an error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  // The box on the display, shown by a process forked from its program.
  std::printf("waiting for the box on the display\n");
  pid_t box = 0;
  int status = 0;
  const auto showDeadline = std::chrono::steady_clock::now() + kWaitBound;
  while (box == 0) {
    if (std::chrono::steady_clock::now() > showDeadline) {
      std::printf("the box did not show on the display within 90 s\n");
      wz::test::KillAndReap(shower, "the box's program");
      return 1;
    }
    if (waitpid(shower, &status, WNOHANG) == shower) {
      std::printf("the program ended (status %d) without showing a box\n", status);
      return 1;
    }
    if (wz::test::x11::FindWindow(display, DefaultRootWindow(display), "Lua Error!") != 0) {
      // The window is the fork's: it is there by now.
      box = ForkedChildOf(shower);
      if (box == 0) {
        std::printf("the box shows without a process of its own\n");
        wz::test::KillAndReap(shower, "the box's program");
        return 1;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  XCloseDisplay(display);

  wz::test::KillAndReap(shower, "the box's program");
  // The box's process is this check's child now: it ends at once with its program, or never.
  std::printf("waiting for the box's process %d to end with its program\n", static_cast<int>(box));
  const auto endDeadline = std::chrono::steady_clock::now() + kWaitBound;
  for (;;) {
    const pid_t ended = waitpid(box, &status, WNOHANG);
    if (ended == box) break;
    if (ended < 0) {
      std::perror("waitpid");
      return 1;
    }
    if (std::chrono::steady_clock::now() > endDeadline) {
      std::printf("the box's process %d outlived its program by 90 s\n", static_cast<int>(box));
      wz::test::KillAndReap(box, "the box's process");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("the box's process ended with its program\n");
  return 0;
}
