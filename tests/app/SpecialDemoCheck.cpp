// The windowed check of the portals, the direction changer and the black hole: runs the demo level
// program on an X display (Xvfb in CI) on the level "levels/checks/special_demo.xml" of the game
// folder, on its frames' clock, watches ten seconds of the level's time in screenshots 0.1 s of it
// apart (the program stands still for each, so a slow machine only stretches the watch; every
// time below is the level's) and closes the window as a window manager does.
//
//   q5_special_demo_check <level demo program> <game folder> <screenshot file (.png)>
//
// The demo ball goes into the entrance portal, comes out of the exit portal, crosses the direction
// changer and is sent into the black hole among loose bricks. It checks that the ball is seen at
// the entrance and then, within 2.5 seconds, next to the exit (the level does not draw it while
// the exit holds it); that the changer's glow is brighter just after the ball crossed it than
// before; that the hole's picture covers more while it is
// active than at the start; that the loose bricks around it moved away from their places; and that
// the program ends with exit code 0.
// Screenshots: the ball at the exit (the given file), the changer just after the pass ("-changer")
// and the active hole ("-hole").

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr double kFirstMs = 60.0;  // the level's time of the first screenshot
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr double kWatchSeconds = 10.0;

Rgb Level(const Screenshot& shot, int x, int y) { return shot.At(kLeft + x, kTop + y); }

struct Spot {
  int x, y;
};
// Places of the check level (written by scripts/demo-data/special).
constexpr Spot kEntrance{665, 490};
constexpr Spot kExit{300, 540};
constexpr Spot kChanger{330, 440};
constexpr Spot kHole{215, 250};
const Spot kLoose[] = {{110, 250}, {160, 160}, {300, 170}, {320, 270}, {130, 340}, {215, 120}};

// The pink demo ball.
bool IsBall(const Rgb& p) { return p.r > 120 && p.g < 100 && p.b > 90 && p.r > p.b; }
// The exit's orange disc.
bool IsExit(const Rgb& p) { return p.r > 200 && p.g > 100 && p.g < 200 && p.b < 120; }
// The changer's glow particles: white to pale yellow (its picture's chevrons are far less red).
bool IsGlow(const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 140; }
// The hole's swirl and dust: violet.
bool IsHole(const Rgb& p) { return p.b > 120 && p.b > p.r + 20 && p.b > p.g + 60 && p.r > 50; }
// The loose bricks' yellow.
bool IsYellow(const Rgb& p) { return p.r > 180 && p.g > 160 && p.b < 110; }

struct Found {
  int count = 0;
  double x = 0, y = 0;
};
template <class Test>
Found Find(const Screenshot& shot, Test test, Spot centre, int radius) {
  Found f;
  for (int y = std::max(0, centre.y - radius); y < std::min(600, centre.y + radius); ++y)
    for (int x = std::max(0, centre.x - radius); x < std::min(800, centre.x + radius); ++x) {
      if ((x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y) > radius * radius) continue;
      if (!test(Level(shot, x, y))) continue;
      ++f.count;
      f.x += x;
      f.y += y;
    }
  if (f.count) {
    f.x /= f.count;
    f.y /= f.count;
  }
  return f;
}

double Distance(double x, double y, Spot s) { return std::hypot(x - s.x, y - s.y); }

struct Frame {
  double t;
  Found ball;
  int glow;
  int hole;
  int bricksInPlace;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <level demo program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string screenshotPath = argv[3];
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(argv[2], folder, LevelEndStagesOff)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.StartWithOptions(program, {"--frame-clock", "--level", "levels/checks/special_demo.xml"}, folder.string(),
                              true))
    return 2;
  LevelDemoClock clock(child.input, child.output);
  // The watch starts at 0.06 s of the level's time (three frames in), before the ball reaches
  // anything.
  clock.Hold(kFirstMs);
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    std::vector<Frame> frames;
    Screenshot shot, first, atExit, afterPass, active;
    bool haveExit = false, havePass = false, haveActive = false;
    // Frame indices of the ball at the entrance and then at the exit; the brightest glow in the
    // two seconds after that, and the largest hole.
    std::size_t in = 0, out = 0;
    bool seenIn = false, seenOut = false;
    int brightest = 0, largest = 0;
    // A screenshot every 0.1 s of the level's time from the one where the exit's picture shows
    // (the level is open; the ball reaches the entrance at once).
    WatchLevelDemo(
        display, window, child, clock, kFirstMs, 100.0, kWatchSeconds * 1000.0,
        [&](const Screenshot& s) { return Find(s, IsExit, kExit, 25).count > 100; },
        [&](const Screenshot& s, double t) {
          if (frames.empty()) first = s;
          Frame f;
          f.t = t;
          f.ball = Find(s, IsBall, {400, 300}, 500);
          f.glow = Find(s, IsGlow, kChanger, 120).count;
          f.hole = Find(s, IsHole, kHole, 55).count;
          f.bricksInPlace = 0;
          for (const Spot& p : kLoose) f.bricksInPlace += IsYellow(Level(s, p.x, p.y)) ? 1 : 0;
          const std::size_t k = frames.size();
          frames.push_back(f);
          if (f.ball.count >= 20 && !seenIn && Distance(f.ball.x, f.ball.y, kEntrance) < 80) {
            seenIn = true;
            in = k;
          } else if (f.ball.count >= 100 && seenIn && !seenOut && Distance(f.ball.x, f.ball.y, kExit) < 100) {
            seenOut = true;
            out = k;
            atExit = s;
            haveExit = true;
          }
          if (seenOut && f.t < frames[out].t + 2.0 && f.glow > brightest) {
            brightest = f.glow;
            afterPass = s;
            havePass = true;
          }
          if (f.hole > largest) {
            largest = f.hole;
            active = s;
            haveActive = true;
          }
        },
        shot);
    Check(frames.size() > 20, "screenshots through the watch (" + std::to_string(frames.size()) + ")");
    if (frames.size() > 20) {
      const Frame& rest = frames.front();
      Check(seenIn, "the ball is seen at the entrance");
      Check(seenOut && frames[out].t - frames[in].t < 2.5,
            "then next to the exit within 2.5 s" +
                (seenOut ? " (" + std::to_string(frames[out].t - frames[in].t) + " s)" : std::string()));
      Check(brightest > 2 * rest.glow + 30, "the changer glows brighter after the ball crossed it (" +
                                                std::to_string(rest.glow) + " then " + std::to_string(brightest) +
                                                " bright pixels)");
      Check(largest > 3 * rest.hole && rest.hole > 50, "the hole's picture covers more while active (" +
                                                            std::to_string(rest.hole) + " then " +
                                                            std::to_string(largest) + " pixels)");
      Check(rest.bricksInPlace == 6, "the loose bricks stand at their places at the start (" +
                                         std::to_string(rest.bricksInPlace) + " of 6)");
      Check(frames.back().bricksInPlace <= 3, "most have moved at the end (" +
                                                  std::to_string(frames.back().bricksInPlace) + " still in place)");
    }
    Check(haveExit && SavePng(atExit, screenshotPath), "the ball at the exit is saved as " + screenshotPath);
    if (havePass) SavePng(afterPass, Beside(screenshotPath, "-changer"));
    if (haveActive) SavePng(active, Beside(screenshotPath, "-hole"));
    SavePng(first, Beside(screenshotPath, "-first"));
    SavePng(shot, Beside(screenshotPath, "-end"));
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  return Finish();
}
