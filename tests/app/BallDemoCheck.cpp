// The windowed check of the ball in the demo level on the program's start-up screen: runs the real
// program on an X display (Xvfb in CI) in a copy of the game folder whose "game.xml" turns
// "debug_render" on (so bricks show their outlines) and "allow_element_grab" on, then, through the
// X test extension, presses the left button on the flying ball, drags it 200 pixels and holds it
// there, and releases it.
//
//   q5_ball_demo_check <q5 program> <game folder> <screenshot file (.png)>
//
// It checks that the ball and its trail fly, that the held ball shows at the drop point, and that
// ten seconds or more of the level's time after the release the ball and its trail are elsewhere,
// fewer breakable bricks are left and the immortal floor is whole. The held screenshot is saved
// with "-held" before the extension, the last one with "-after".
//
// The program runs with "--report": its "frame" lines give the level's time, which steps by fixed
// 20 ms a frame and so runs behind the wall clock on a slow machine, and the ball's place. The
// check aims at the reported ball, and takes each screenshot once the program has drawn a frame
// that followed the input sent before it.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
constexpr int kLevelWidth = 800;
constexpr int kLevelHeight = 600;
// How far from a point a ball held there is looked for (the ball is about 17 pixels across).
constexpr int kNear = 24;

// The ball's magenta (its stripe is pale pink) and the trail's violet.
bool IsBall(const Rgb& p) { return p.r > 120 && p.g < 100 && p.b > 90 && p.r > p.b; }
bool IsTrail(const Rgb& p) { return p.b > 110 && p.r > 70 && p.r > p.g + 20 && p.b > p.r; }

struct Spot {
  double x = -1.0, y = -1.0;
  int count = 0;
};

// The mean level position of the pixels the test accepts, inside the level (or inside its part
// <left, top, right, bottom>).
template <class Test>
Spot Find(const Screenshot& shot, Test test, int left = 0, int top = 0, int right = kLevelWidth,
          int bottom = kLevelHeight) {
  Spot s;
  double sx = 0.0, sy = 0.0;
  for (int y = std::max(top, 0); y < std::min(bottom, kLevelHeight); ++y)
    for (int x = std::max(left, 0); x < std::min(right, kLevelWidth); ++x)
      if (test(shot.At(kLeft + x, kTop + y))) {
        sx += x;
        sy += y;
        ++s.count;
      }
  if (s.count) {
    s.x = sx / s.count;
    s.y = sy / s.count;
  }
  return s;
}

// The breakable bricks of the demo level (level positions of their centres, 50 x 26): the twelve
// along the top and the two of the row.
const int kBricks[][2] = {{70, 50},  {130, 50}, {190, 50}, {250, 50}, {310, 50}, {370, 50}, {430, 50},
                          {490, 50}, {550, 50}, {610, 50}, {670, 50}, {730, 50}, {200, 120}, {260, 120}};

// A brick is there while its outline's top edge shows.
int BricksLeft(const Screenshot& shot) {
  int n = 0;
  for (const auto& b : kBricks) n += shot.WhiteIn(kLeft + b[0] - 20, kTop + b[1] - 16, 40, 6) > 15 ? 1 : 0;
  return n;
}

// The floor (800 x 20 at the bottom) shows its whole top edge.
bool FloorWhole(const Screenshot& shot) { return shot.WhiteIn(kLeft + 10, kTop + 577, kLevelWidth - 20, 6) > 700; }

// A copy of the game folder whose "game.xml" has "debug_render" and "allow_element_grab" on.
bool MakeFolder(const fs::path& data, const fs::path& folder) {
  return CopyGameFolder(data, folder, [](std::string& xml) {
    const std::string gameplay = "<gameplay ";
    if (xml.find(gameplay) == std::string::npos || !DebugRenderOn(xml)) return false;
    xml.insert(xml.find(gameplay) + gameplay.size(), "allow_element_grab=\"true\" ");
    return true;
  });
}

// The program's "frame <ms> <ball x> <ball y>" lines: the last one, and the ball's step since the
// frame before.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      double time = 0.0;
      float x = -1.0f, y = -1.0f;
      if (std::sscanf(line.c_str(), "frame %lf %f %f", &time, &x, &y) != 3) continue;
      if (x >= 0.0f && ballX >= 0.0f) {
        stepX = x - ballX;
        stepY = y - ballY;
      }
      ms = time;
      ballX = x;
      ballY = y;
      ++frames;
    }
  }
  // Waits (at most `seconds`) until the program has run `count` frames that began after every
  // request sent on `display` so far had reached it: the first line after the sync may come from a
  // frame that read its input before, the next ones cannot. After one such frame the input has
  // been handled and reported; after two a frame drawn after it is on the screen.
  bool AwaitFrames(Display* display, int count, double seconds = 30.0) {
    XSync(display, False);
    Read(0);
    const long start = frames;
    return WaitFor(seconds, [&] {
      Read(20);
      return frames >= start + count + 1;
    });
  }

  double ms = 0.0;
  float ballX = -1.0f, ballY = -1.0f;
  float stepX = 0.0f, stepY = 0.0f;
  long frames = 0;

 private:
  LineReader m_Lines;
};

// The pointer to a level point, in root coordinates.
void MoveTo(Display* display, Window window, double x, double y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), kLeft + static_cast<int>(std::lround(x)),
                        kTop + static_cast<int>(std::lround(y)), &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  XSync(display, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <q5 program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string screenshotPath = argv[3];
  const fs::path folder = fs::path(screenshotPath).replace_extension("") += "-game";
  if (!MakeFolder(argv[2], folder)) {
    std::fprintf(stderr, "cannot prepare the game folder %s\n", folder.c_str());
    return 2;
  }

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    std::fprintf(stderr, "no X test extension\n");
    return 2;
  }

  ChildProgram child;
  if (!child.StartWithOptions(program, {"--report"}, folder.string(), true)) return 2;
  Report report(child.output);
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    auto now = [&] { return report.ms; };
    // False when the program's time stood still for the whole wall-clock allowance.
    auto pause = [&](double ms) { return WaitProgramTime(ms, now, [&] { report.Read(20); }); };
    // A second of the level's time: the ball has left its start and drawn its trail.
    pause(1000.0);
    Check(report.ms >= 1000.0, "the program reports its frames, a second of the level's time so far (" +
                                   std::to_string(static_cast<int>(report.ms)) + " ms)");
    Screenshot first;
    WaitFor(30.0, [&] {
      report.Read(0);
      return TakeScreenshot(display, window, first) && Find(first, IsBall).count > 40;
    });
    Check(SavePng(first, screenshotPath), "the first screenshot is saved as " + screenshotPath);
    const Spot ball = Find(first, IsBall);
    Check(ball.count > 40, "the ball shows (" + std::to_string(ball.count) + " pixels)");
    Check(Find(first, IsTrail).count > 20, "its trail shows");
    const int bricksBefore = BricksLeft(first);
    Check(bricksBefore == 14, "fourteen breakable bricks at the start (" + std::to_string(bricksBefore) + ")");
    Check(FloorWhole(first), "the floor shows");

    // One press on the ball where the program's last frame put it, half a step on (the middle of
    // the ball, where the light it carries sits): on the check clock the program stands still
    // until the press, and its next frame reads it. A press that does not catch the ball fails.
    bool held = false;
    Spot drop;
    Screenshot heldShot;
    Check(report.AwaitFrames(display, 1) && report.ballX >= 0.0f, "the program reports the ball's place");
    Spot at;
    at.x = report.ballX + report.stepX * 0.5f;
    at.y = report.ballY + report.stepY * 0.5f;
    MoveTo(display, window, at.x, at.y);
    FakeLeftButton(display, true);
    // A held ball is placed at each move and drifts between them: a small move before each of the
    // program's frames keeps it under the pointer while it is looked at.
    auto holdAt = [&](const Spot& point, Screenshot& shot) {
      int wiggles = 0;
      auto wiggle = [&] { MoveTo(display, window, point.x + static_cast<float>(wiggles++ & 1), point.y); };
      for (int frame = 0; frame < 8; ++frame) {
        wiggle();
        ProgramPause(20);
      }
      // At most 2 s of the program's time for its report to put the ball at the point (a ball
      // that was not caught never comes).
      WaitFor(2.0, [&] {
        wiggle();
        report.Read(20);
        return report.ballX >= 0.0f && std::hypot(report.ballX - point.x, report.ballY - point.y) < 12.0;
      });
      const long start = report.frames;
      const bool frames = WaitFor(30.0, [&] {
        wiggle();
        report.Read(20);
        return report.frames >= start + 4;
      });
      const bool taken = frames && TakeScreenshot(display, window, shot);
      // Only the ball pixels about the point: the level's generator adds copies of the ball that
      // fly elsewhere meanwhile.
      const int px = static_cast<int>(std::lround(point.x));
      const int py = static_cast<int>(std::lround(point.y));
      const Spot now = Find(shot, IsBall, px - kNear, py - kNear, px + kNear + 1, py + kNear + 1);
      const bool there = taken && now.count > 40 && std::hypot(now.x - point.x, now.y - point.y) < 12.0;
      // Why a hold failed, for the log: where the program put the ball and where it showed.
      if (!there)
        std::fprintf(stderr,
                     "no hold at (%.0f, %.0f): reported ball (%.0f, %.0f), frames %s, %d ball pixels at (%.0f, %.0f)\n",
                     point.x, point.y, report.ballX, report.ballY, frames ? "drawn" : "not drawn", now.count, now.x,
                     now.y);
      return there;
    };
    Screenshot caught;
    const bool caughtAtPress = holdAt(at, caught);
    Check(caughtAtPress, "a press on the ball holds it under the pointer");
    if (caughtAtPress) {
      // 200 pixels towards the middle of the level, in 20 steps.
      const double dx = at.x < kLevelWidth / 2 ? 10.0 : -10.0;
      const double dy = at.y < 150 ? 5.0 : (at.y > 450 ? -5.0 : 0.0);
      for (int i = 1; i <= 20; ++i) {
        MoveTo(display, window, at.x + dx * i, at.y + dy * i);
        ProgramPause(15);
      }
      drop.x = at.x + dx * 20;
      drop.y = at.y + dy * 20;
      held = holdAt(drop, heldShot);
    }
    Check(SavePng(heldShot, Beside(screenshotPath, "-held")), "the held screenshot is saved");
    Check(held, "a press on the ball and a 200-pixel drag hold it at the drop point (" +
                    std::to_string(static_cast<int>(drop.x)) + ", " + std::to_string(static_cast<int>(drop.y)) + ")");
    // The ball's magenta within two pixels of the drop point (its pale stripe may cross the point).
    int magenta = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        magenta += IsBall(heldShot.At(kLeft + static_cast<int>(std::lround(drop.x)) + dx,
                                      kTop + static_cast<int>(std::lround(drop.y)) + dy))
                       ? 1
                       : 0;
    Check(magenta > 0, "the drop point shows the ball's colour while it is held");
    FakeLeftButton(display, false);

    // Ten seconds of the level's flight, then up to twenty more until the ball has broken a
    // brick: where it goes after the release depends on the frame the pointer lets go in.
    // The farthest the reported ball went from the drop point meanwhile: a ball flying about the
    // level for that long may well be back near the point when the last screenshot is taken.
    double farthest = 0.0;
    auto fly = [&](double ms) {
      return WaitProgramTime(ms, now, [&] {
        report.Read(20);
        if (report.ballX >= 0.0f)
          farthest = std::max(farthest, std::hypot(report.ballX - drop.x, report.ballY - drop.y));
      });
    };
    bool running = fly(10000.0);
    Screenshot after;
    bool shot = TakeScreenshot(display, window, after);
    for (int i = 0; i < 40 && running && shot && BricksLeft(after) >= bricksBefore; ++i) {
      running = fly(500.0);
      shot = TakeScreenshot(display, window, after);
    }
    Check(running, "the level's time runs on after the release (" + std::to_string(static_cast<int>(report.ms)) + " ms)");
    Check(shot, "a screenshot is taken ten seconds or more after the release");
    Check(SavePng(after, Beside(screenshotPath, "-after")), "and saved");
    const Spot ballAfter = Find(after, IsBall);
    const bool away = std::hypot(ballAfter.x - drop.x, ballAfter.y - drop.y) > 40.0 || farthest > 40.0;
    Check(ballAfter.count > 40 && away, "the released ball flew on: it shows (" +
                                            std::to_string(static_cast<int>(ballAfter.x)) + ", " +
                                            std::to_string(static_cast<int>(ballAfter.y)) + ") and went " +
                                            std::to_string(static_cast<int>(farthest)) + " pixels from the drop point");
    Check(Find(after, IsTrail).count > 20, "with its trail");
    const int bricksAfter = BricksLeft(after);
    Check(bricksAfter < bricksBefore, "it broke bricks: " + std::to_string(bricksAfter) + " of " +
                                          std::to_string(bricksBefore) + " breakable bricks are left");
    Check(FloorWhole(after), "the immortal floor is whole");
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
