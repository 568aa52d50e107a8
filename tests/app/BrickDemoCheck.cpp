// The windowed check of the demo level's bricks on the program's start-up screen: runs the real
// program on an X display (Xvfb in CI) in a copy of the game folder, on the check clock, and takes
// a screenshot of every frame while the ball flies, then closes the window as a window manager
// does.
//
//   q5_brick_demo_check <q5 program> <game folder> <screenshot file (.png)>
//
// It checks that the three bricks with bonus chances (a rectangle, a triangle and a circle) carry
// their golden marker while a brick without chances has none, and that the growing brick, which
// lies in the ball's first flight, is drawn larger than at rest after the ball hits it. The
// screenshot with the grown brick is saved as the given file, the first one with "-rest".

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;

Rgb Level(const Screenshot& shot, int x, int y) { return shot.At(kLeft + x, kTop + y); }

// The markers' additive gold lifts red and green together; no brick's own face does.
bool IsGold(const Rgb& p) { return p.r > 230 && p.g > 215; }
// The growing brick's yellow face.
bool IsYellow(const Rgb& p) { return p.r > 150 && p.g > 120 && p.b < 110 && p.r > p.b + 80; }

// Gold pixels within `reach` of the level point.
int GoldAround(const Screenshot& shot, int x, int y, int reach) {
  int n = 0;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) n += IsGold(Level(shot, x + dx, y + dy)) ? 1 : 0;
  return n;
}

// The width of the growing brick (at level (737, 250), 50 x 26 at rest): the columns of the
// area around it that hold at least three yellow pixels.
int GrowingWidth(const Screenshot& shot) {
  int columns = 0;
  for (int x = 737 - 50; x <= 737 + 50; ++x) {
    int n = 0;
    for (int y = 250 - 30; y <= 250 + 30; ++y) n += IsYellow(Level(shot, x, y)) ? 1 : 0;
    columns += n >= 3 ? 1 : 0;
  }
  return columns;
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
  if (!PrepareGameFolder(argv[2], folder)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  // On the check clock: every frame of the ball's first flight is looked at.
  wz::test::CheckClock clock;
  ChildProgram child;
  child.clock = &clock;
  if (!clock.Open() || !child.Start(program, {const_cast<char*>(program.c_str())}, folder.string())) return 2;
  const Window window = AwaitClockWindow(display, kTitle, clock);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    // The first picture with the growing brick drawn at rest.
    Screenshot rest;
    clock.RunUntil([&] { return TakeScreenshot(display, window, rest) && GrowingWidth(rest) >= 45; }, 1500, 5);
    const int restWidth = GrowingWidth(rest);
    Check(restWidth >= 45 && restWidth <= 54,
          "the growing brick shows at rest, about 50 pixels wide (" + std::to_string(restWidth) + ")");
    Check(SavePng(rest, Beside(screenshotPath, "-rest")), "the picture at rest is saved");
    Check(GoldAround(rest, 310, 50, 22) == 0, "a brick without bonus chances carries no marker");

    // A screenshot of every frame for 10 s of the program's time: the ball's first flight hits the
    // growing brick.
    int largest = restWidth;
    int marked[3] = {0, 0, 0};
    const int chances[3][2] = {{480, 150}, {550, 155}, {610, 150}};
    Screenshot shot;
    Screenshot grown;
    const auto seen = [&] {
      return largest >= restWidth + 6 && marked[0] > 0 && marked[1] > 0 && marked[2] > 0;
    };
    for (int frame = 0; frame < 500 && !seen() && clock.Run(1); ++frame) {
      if (!TakeScreenshot(display, window, shot)) continue;
      const int width = GrowingWidth(shot);
      if (width > largest) {
        largest = width;
        grown = shot;
      }
      for (int i = 0; i < 3; ++i) marked[i] = std::max(marked[i], GoldAround(shot, chances[i][0], chances[i][1], 22));
    }
    Check(largest >= restWidth + 6,
          "the hit brick is drawn larger than at rest (" + std::to_string(restWidth) + " -> " +
              std::to_string(largest) + " pixels)");
    if (grown.width > 0) Check(SavePng(grown, screenshotPath), "the grown brick's picture is saved as " + screenshotPath);
    Check(marked[0] > 0, "the rectangle with bonus chances carries its marker");
    Check(marked[1] > 0, "the triangle with bonus chances carries its marker");
    Check(marked[2] > 0, "the circle with bonus chances carries its marker");
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  return Finish();
}
