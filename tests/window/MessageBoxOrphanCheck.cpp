// A message box on a real X display ends with the program that shows it. SDL shows the box from a
// child process; this check starts a program that opens a window and shows a box, kills that
// program while the box is up, and waits for the box's process (handed to this check as the
// nearest subreaper) to end. Run on a display: run-windowed.sh gives it a private Xvfb server.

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

namespace {

using Clock = std::chrono::steady_clock;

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

  pid_t box = 0;
  int status = 0;
  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(30); Clock::now() < end && box == 0;) {
    if (waitpid(shower, &status, WNOHANG) == shower) {
      std::printf("the program ended (status %d) without a box process\n", status);
      return 1;
    }
    box = ForkedChildOf(shower);
    if (box == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (box == 0) {
    std::printf("no box process within 30 s\n");
    kill(shower, SIGKILL);
    waitpid(shower, &status, 0);
    return 1;
  }
  // Let the box come up on the display before its program dies.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(shower, SIGKILL);
  waitpid(shower, &status, 0);

  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    if (waitpid(box, &status, WNOHANG) == box) {
      std::printf("the box's process ended with its program\n");
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("the box's process %d outlived its program by 10 s\n", static_cast<int>(box));
  kill(box, SIGKILL);
  waitpid(box, &status, 0);
  return 1;
}
