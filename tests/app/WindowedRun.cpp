// The windowed test: runs the real program on an X display (Xvfb in CI), finds its main window,
// takes a screenshot of it from the X server, closes it the way a window manager does (the
// WM_DELETE_WINDOW protocol message), and checks that the program ends with exit code 0.
//
//   q5_windowed_check <q5 program> <game folder> <screenshot file (.ppm)> <streams: kept|redirected>
//                     <client size WxH> [program arguments...]
//
// "redirected": the game folder's "game.xml" turns the "log" switch on, and the program's standard
// output and error must land in "q5_stdout.txt" and "q5_stderr.txt" there; "kept": no such file
// may appear.
//
// The program runs with its own game folder's "game.xml"; the window is found by its title
// ("window_title" there) and must have the given client size (1024x768 for the game, 1270x868 for
// the background editor). Until the game's screens exist, the program draws its start-up frame
// through the renderer: the virtual screen (here the whole client area) as a dark field with a
// light outline, diagonals and a circle; an undrawn window would show whatever lay under it.
// Exit code 0 when every check passed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// The program's start-up frame: the field colour (16, 32, 64) left and right of the middle (the
// game's screen shows its demo level there), the line colour (200, 200, 200) along the outline,
// and nothing of the white root anywhere but in the frame-rate overlay's corner.
bool IsStartupFrame(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  auto is = [&](int x, int y, int r, int g, int b) {
    const unsigned char* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
    return p[0] == r && p[1] == g && p[2] == b;
  };
  const int w = shot.width;
  const int h = shot.height;
  // Left and right of the middle 800 columns, where the game's screen shows its demo level.
  if (!is(w / 16, h / 2, 16, 32, 64) || !is(w - w / 16, h / 2, 16, 32, 64)) return false;
  if (!is(0, h / 2, 200, 200, 200) || !is(w - 1, h / 2, 200, 200, 200) || !is(w / 8, 0, 200, 200, 200) ||
      !is(w / 8, h - 1, 200, 200, 200))
    return false;
  // White only in the corner of the frame-rate overlay (three 22-pixel lines at the left edge).
  for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
    const std::size_t x = (i / 3) % shot.width;
    const std::size_t y = (i / 3) / shot.width;
    if (x < 128 && y < 66) continue;
    if (shot.rgb[i] == 255 && shot.rgb[i + 1] == 255 && shot.rgb[i + 2] == 255) return false;
  }
  return true;
}

// The file's modification time, or empty when there is no file.
std::string FileStamp(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  if (argc < 6 || (std::strcmp(argv[4], "kept") != 0 && std::strcmp(argv[4], "redirected") != 0) ||
      std::sscanf(argv[5], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: %s <q5 program> <game folder> <screenshot.ppm> <kept|redirected> <WxH> [args]\n",
                 argv[0]);
    return 2;
  }
  std::vector<char*> programArguments = {argv[1]};
  for (int i = 6; i < argc; ++i) programArguments.push_back(argv[i]);
  const std::string program = argv[1];
  const std::string folder = argv[2];
  const std::string screenshotPath = argv[3];
  const bool redirected = std::strcmp(argv[4], "redirected") == 0;
  const std::string streams[] = {folder + "/q5_stdout.txt", folder + "/q5_stderr.txt"};
  // Files of an earlier run in the game folder stay; "kept" then checks that none is rewritten.
  std::string before[2];
  for (int i = 0; i < 2; ++i) {
    if (redirected) std::remove(streams[i].c_str());
    before[i] = FileStamp(streams[i]);
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display (DISPLAY=%s)\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 2;
  }
  // Windows come and go while the tree is walked (SDL makes short-lived windows of its own when it
  // starts OpenGL): a request about a window that is gone fails and the walk goes on, instead of
  // Xlib's default handler ending the check.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  ChildProgram child;
  if (!child.Start(program, programArguments, folder)) return 2;
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");

  if (window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    Check(attributes.width == width && attributes.height == height,
          "its client size is " + std::string(argv[5]) + " (got " + std::to_string(attributes.width) + "x" +
              std::to_string(attributes.height) + ")");

    // The frame is drawn once the window is mapped; give the program a moment to get there.
    Screenshot shot;
    WaitFor(10.0, [&] { return TakeScreenshot(display, window, shot) && IsStartupFrame(shot); });
    Check(shot.width == width && shot.height == height, "the screenshot has the window's size");
    Check(IsStartupFrame(shot), "the window shows the start-up frame drawn through the renderer");
    Check(SavePpm(shot, screenshotPath), "the screenshot is saved as " + screenshotPath);
    Check(!child.Ended(), "the program runs its loop until the window is closed");

    SendClose(display, window);
  }

  const bool exited = child.AwaitEnd(60.0);
  const int status = child.ExitStatus();
  Check(exited, "the program ends after the close");
  Check(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the program's exit code is 0 (status " + std::to_string(status) + ")");
  XCloseDisplay(display);
  for (int i = 0; i < 2; ++i) {
    const std::string after = FileStamp(streams[i]);
    if (redirected) {
      Check(!after.empty(), streams[i] + " was written");
    } else {
      Check(after == before[i], streams[i] + " was not written");
    }
  }

  return Finish();
}
