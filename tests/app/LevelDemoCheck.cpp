// The windowed check of the demo level on the program's start-up screen: runs the real program on
// an X display (Xvfb in CI) in a copy of the game folder whose "game.xml" turns "debug_render" on,
// takes two screenshots a second apart and closes the window as a window manager does.
//
//   q5_level_demo_check <q5 program> <game folder> <screenshot file (.png)>
//
// It checks that the level sits in the middle of the start-up frame (800 x 600 at (112, 84); its
// background covers only its right and lower left parts, so the field shows through elsewhere), its
// pictures in layer order (the stone block over the floor panel), the stone's shadow cast on the
// field along the level's light, the bricks' outlines of the debug picture, that the animated star
// moved between the two screenshots, that the background's orbs moved along their path while the
// still floor brick stayed the same, that the background's bubbles show in the first screenshot,
// and that the program ends with exit code 0.
// The second screenshot is saved next to the first with "-2" before its extension.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;

Rgb Level(const Screenshot& shot, int x, int y) { return shot.At(kLeft + x, kTop + y); }

bool IsField(const Rgb& p) { return p.r == 16 && p.g == 32 && p.b == 64; }
// The panel's teal: blue and green well above red.
bool IsPanel(const Rgb& p) { return p.b > p.r + 50 && p.g > p.r + 30; }
bool IsStone(const Rgb& p) { return p.r > p.g + 30 && p.g > p.b && p.r > 90; }
bool IsStar(const Rgb& p) { return p.r > 200 && p.g > 120 && p.b < 90; }
// The background's teal orbs and pale blue bubbles (over the field).
bool IsOrb(const Rgb& p) { return p.g > 150 && p.r < 120 && p.b > 120 && p.g > p.b; }
bool IsBubble(const Rgb& p) { return p.b > 100 && p.b > p.g + 30 && p.g > p.r + 20 && p.r < 110; }

// Pixels of the level rectangle (x, y, w, h) that pass the test.
template <class Test>
int CountIn(const Screenshot& shot, int x0, int y0, int w, int h, Test test) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += test(Level(shot, x, y)) ? 1 : 0;
  return n;
}

// Pixels of the level rectangle that differ between the two screenshots.
int ChangedIn(const Screenshot& a, const Screenshot& b, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb p = Level(a, x, y);
      const Rgb q = Level(b, x, y);
      n += (p.r != q.r || p.g != q.g || p.b != q.b) ? 1 : 0;
    }
  return n;
}

// The mean x of the star's pixels in the band of its path (level x 200..700, y 350..450); -1 when
// none shows.
double StarX(const Screenshot& shot) {
  double sum = 0;
  int n = 0;
  for (int y = 350; y < 450; y += 2)
    for (int x = 200; x < 700; ++x)
      if (IsStar(Level(shot, x, y))) {
        sum += x;
        ++n;
      }
  return n ? sum / n : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <q5 program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string screenshotPath = argv[3];
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(argv[2], folder, DebugRenderOn)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.Start(program, {const_cast<char*>(program.c_str())}, folder.string())) return 2;
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    Screenshot first;
    Screenshot second;
    WaitFor(30.0, [&] { return TakeScreenshot(display, window, first) && StarX(first) >= 0; });
    Check(SavePng(first, screenshotPath), "the first screenshot is saved as " + screenshotPath);
    ProgramPause(1000);
    Check(TakeScreenshot(display, window, second), "a second screenshot is taken a second later");
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(SavePng(second, secondPath), "the second screenshot is saved as " + secondPath);

    Check(IsField(first.At(kLeft / 2, 384)), "the start-up field shows around the level");
    Check(IsField(Level(first, 700, 100)), "and inside it, where nothing of the level is drawn");
    Check(IsPanel(Level(first, 520, 520)), "the floor panel shows");
    Check(IsStone(Level(first, 200, 400)) && IsStone(Level(first, 300, 430)),
          "the stone block lies over the panel where they overlap");
    const Rgb shadow = Level(first, 250, 472);
    Check(shadow.b < 45 && shadow.g < 25 && IsField(Level(first, 250, 478)),
          "the stone's shadow darkens the field under its lower edge, along the light");
    Check(IsField(Level(first, 167, 420)), "no shadow against the light's direction, left of the stone");
    Check(first.WhiteIn(kLeft + 170, kTop + 104, 60, 6) > 20, "the debug picture outlines the first brick");
    const double x1 = StarX(first);
    const double x2 = StarX(second);
    Check(x1 >= 0 && x2 >= 0 && std::abs(x2 - x1) > 10.0,
          "the animated star moved between the screenshots (" + std::to_string(x1) + " -> " + std::to_string(x2) + ")");
    // The background: the orbs ride the path (630, 300) - (700, 170) - (770, 300), the bubbles rise
    // from (80, 500).
    const int orbs1 = CountIn(first, 600, 140, 200, 190, IsOrb);
    const int orbs2 = CountIn(second, 600, 140, 200, 190, IsOrb);
    Check(orbs1 > 200 && orbs2 > 200, "the background's orbs show on their path (" + std::to_string(orbs1) + ", " +
                                          std::to_string(orbs2) + " pixels)");
    const int moved = ChangedIn(first, second, 600, 140, 200, 190);
    Check(moved > 150, "and moved between the screenshots (" + std::to_string(moved) + " pixels changed)");
    const int floorChanged = ChangedIn(first, second, 10, 583, 780, 14);
    Check(floorChanged < 100, "the still floor brick is the same in both (" + std::to_string(floorChanged) +
                                  " pixels changed)");
    const int bubbles = CountIn(first, 20, 360, 130, 180, IsBubble);
    Check(bubbles > 15, "the background's bubbles show in the first screenshot (" + std::to_string(bubbles) +
                            " pixels)");
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  return Finish();
}
