// The windowed test: runs the real program on an X display (Xvfb in CI), finds its main window,
// takes a screenshot of it from the X server, closes it the way a window manager does (the
// WM_DELETE_WINDOW protocol message), and checks that the program ends with exit code 0.
//
//   q5_windowed_check <q5 program> <game folder> <screenshot file (.png)> <streams: kept|redirected>
//                     <client size WxH> [program arguments...]
//
// "redirected": the game folder's "game.xml" turns the "log" switch on, and the program's standard
// output and error must land in "q5_stdout.txt" and "q5_stderr.txt" there; "kept": no such file
// may appear.
//
// "kept" runs the program on a linked copy of the game folder (saves of its own, the same
// "game.xml"), "redirected" in the folder given. The window is found by its title ("window_title"
// of that "game.xml") and must have the given client size. The game opens on its load window:
// on a game folder with a branch file ("branch/branch.xml" of the demo data) the window must show
// the splash (400 x 300, centred at (312, 234), fully opaque once faded in), then the logos of the
// sequence's group over the load window's own contents. Without a branch file the window must
// show the cleared back buffer: black, where an undrawn window would show the white root of the
// check's X server. (The background editor, the program's "bge" mode, has a check of its own.)
// Exit code 0 when every check passed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

const unsigned char* Pixel(const Screenshot& shot, int x, int y) {
  return &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
}

bool Is(const Screenshot& shot, int x, int y, int r, int g, int b) {
  if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return false;
  const unsigned char* p = Pixel(shot, x, y);
  return p[0] == r && p[1] == g && p[2] == b;
}

// The colours of the demo data (scripts/demo-data/gui): the splash's face and rim, the load
// window's background, the group's two logos.
constexpr int kSplashFace[3] = {230, 150, 40};
constexpr int kSplashRim[3] = {60, 30, 10};
constexpr int kLoadingBack[3] = {24, 48, 72};
constexpr int kLogo1[3] = {40, 110, 220};
constexpr int kLogo2[3] = {60, 200, 90};

bool Is(const Screenshot& shot, int x, int y, const int (&c)[3]) { return Is(shot, x, y, c[0], c[1], c[2]); }

// The splash fully opaque at (312, 234), 400 x 300, over the black of the still invisible window.
bool ShowsSplash(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  return Is(shot, 312 + 200, 234 + 150, kSplashFace) && Is(shot, 312 + 20, 234 + 20, kSplashFace) &&
         Is(shot, 312 + 2, 234 + 2, kSplashRim) && Is(shot, 312 + 397, 234 + 297, kSplashRim) &&
         Is(shot, 311, 234 + 150, 0, 0, 0) && Is(shot, 312 + 400, 234 + 150, 0, 0, 0) &&
         Is(shot, 312 + 200, 233, 0, 0, 0) && Is(shot, 312 + 200, 234 + 300, 0, 0, 0);
}

// The group's logos (96 x 48 at (24, 700); 64 x 32 at (132, 716), bottom-aligned 12 pixels on)
// over the load window's background, the splash gone.
bool ShowsLogosOverLoadWindow(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  return Is(shot, 24 + 48, 700 + 24, kLogo1) && Is(shot, 24, 700, kLogo1) && Is(shot, 24 + 95, 747, kLogo1) &&
         Is(shot, 132 + 32, 716 + 16, kLogo2) && Is(shot, 132, 716, kLogo2) && Is(shot, 132 + 63, 747, kLogo2) &&
         Is(shot, 23, 724, kLoadingBack) && Is(shot, 120, 724, kLoadingBack) && Is(shot, 164, 715, kLoadingBack) &&
         Is(shot, 512, 384, kLoadingBack) && Is(shot, 312 + 20, 234 + 20, kLoadingBack);
}

// The cleared back buffer: black everywhere but in the corner of the frame-rate overlay (three
// 22-pixel lines at the left edge).
bool ShowsClearedScreen(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (x < 128 && y < 66) continue;
      if (!Is(shot, x, y, 0, 0, 0)) return false;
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
    std::fprintf(stderr, "usage: %s <q5 program> <game folder> <screenshot.png> <kept|redirected> <WxH> [args]\n",
                 argv[0]);
    return 2;
  }
  std::vector<char*> programArguments = {argv[1]};
  for (int i = 6; i < argc; ++i) programArguments.push_back(argv[i]);
  const std::string program = argv[1];
  const std::string screenshotPath = argv[3];
  const bool redirected = std::strcmp(argv[4], "redirected") == 0;
  // The shipped game folder is run through a linked copy beside the screenshot: the saves the
  // program writes land there, never in the folder the other tests read.
  std::string folder = argv[2];
  if (!redirected) {
    const std::filesystem::path copy = GameFolderBeside(screenshotPath);
    if (!PrepareGameFolder(folder, copy)) return 2;
    folder = copy.string();
  }
  struct stat branchFile;
  const bool branding = stat((folder + "/branch/branch.xml").c_str(), &branchFile) == 0;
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

  // The program runs on the check clock: the splash and the logos are looked at on frames of its
  // own time, never after a wait on the wall clock.
  wz::test::CheckClock clock;
  ChildProgram child;
  child.clock = &clock;
  if (!clock.Open() || !child.Start(program, programArguments, folder)) return 2;
  const Window window = AwaitClockWindow(display, kTitle, clock);
  Check(window != 0, "the program shows a window titled \"q5\"");

  if (window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    Check(attributes.width == width && attributes.height == height,
          "its client size is " + std::string(argv[5]) + " (got " + std::to_string(attributes.width) + "x" +
              std::to_string(attributes.height) + ")");

    // A look every 5 frames (100 ms of the program's time).
    Screenshot shot;
    const auto shows = [&](bool (*test)(const Screenshot&)) {
      return [&, test] { return TakeScreenshot(display, window, shot) && test(shot); };
    };
    if (branding) {
      // The splash is fully opaque from 200 to 1300 ms of its 1500: the looks cannot miss it.
      clock.RunUntil(shows(ShowsSplash), 150, 5);
      Check(shot.width == width && shot.height == height, "the screenshot has the window's size");
      Check(ShowsSplash(shot), "the window shows the splash, opaque, at (312, 234)");
      Check(SavePng(shot, Beside(screenshotPath, "_splash")), "the splash's screenshot is saved");
      // The logos follow as the splash ends and stay while the game loads (loading runs on its own
      // thread; 30 s of the program's time leave it ample room).
      clock.RunUntil(shows(ShowsLogosOverLoadWindow), 1500, 5);
      Check(ShowsLogosOverLoadWindow(shot), "then the group's logos over the load window's contents");
    } else {
      clock.RunUntil(shows(ShowsClearedScreen), 150, 5);
      Check(shot.width == width && shot.height == height, "the screenshot has the window's size");
      Check(ShowsClearedScreen(shot), "the window shows the cleared back buffer drawn through the renderer");
    }
    Check(SavePng(shot, screenshotPath), "the screenshot is saved as " + screenshotPath);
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
