// The windowed check of the weapons: runs board_demo_program on an X display (Xvfb in CI) in the
// game folder and holds the left button through the X test extension.
//
//   q5_weapons_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The rocket launcher ("demo_rockets"): a rocket shows above the board, and once it struck the
// first brick over the board, the fire of its explosion there. The cannon ("demo_cannon"): a
// screenshot while it fires shows its barrels at the board's upper corners and bullets in the
// columns above them; after a few seconds of fire the bricks in those columns are fewer (a cannon
// mounted finishes the launcher). The laser gun ("demo_laser_gun"): right after a shot the
// beam shows over the board's column and not beside it, and the bricks gone are those whose centre
// lies within the board's width. The screenshots are saved as the given file and beside it with
// "-2" .. "-5".

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <functional>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The level widget's place in the window.
constexpr int kLeft = 112;
constexpr int kTop = 84;
// The board's rest line (the demo constants) and the level's top, level coordinates.
constexpr int kBoardY = 560;

// A brick of the "bricks" lines; the program's lines: "ready", "effect", "frame", "bricks".
using Point = ReportedBrick;
using Report = BoardBrickReport;

// The barrel's steel: grey with a touch of blue.
bool Steel(const Rgb& p) { return p.r >= 120 && p.r <= 235 && std::abs(p.r - p.g) <= 12 && p.b >= p.r && p.b - p.r <= 30; }
// Light pixels: bullets, their trails, the rocket's body.
bool Light(const Rgb& p) { return p.r > 170 && p.g > 170 && p.b > 170; }
// The rocket's red nose.
bool RocketRed(const Rgb& p) { return p.r > 180 && p.g < 90 && p.b < 90; }
// The explosion's fire: bright orange to yellow.
bool Fire(const Rgb& p) { return p.r > 200 && p.g > 80 && p.b < 170 && p.r - p.b > 90; }
// The beam: red to white, bright.
bool Beam(const Rgb& p) { return p.r > 200 && p.g > 90 && p.b > 80; }

// Pixels of the rectangle (level coordinates) that pass the test in `now` and not in `before`.
template <class Test>
int NewIn(const Screenshot& now, const Screenshot& before, int x0, int y0, int x1, int y1, Test test) {
  return CountNewPixels(now, before, kLeft + x0, kTop + y0, kLeft + x1, kTop + y1, test);
}

int CountIn(const std::vector<Point>& bricks, float x0, float x1) {
  int n = 0;
  for (const Point& b : bricks) n += b.x > x0 && b.x < x1 ? 1 : 0;
  return n;
}

// Whether the brick of that id is still in the level (moving bricks change their place).
bool Contains(const std::vector<Point>& bricks, const Point& p) {
  for (const Point& b : bricks)
    if (b.id == p.id) return true;
  return false;
}

std::string Text(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  // On the check clock: every look below is at a frame of the program's own time (20 ms a frame).
  wz::test::CheckClock clock;
  ChildProgram child;
  child.clock = &clock;
  char reportBricks[] = "--report-bricks";
  if (!clock.Open() || !child.Start(program, {const_cast<char*>(program.c_str()), reportBricks}, folder, true))
    return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };
  Report report(child.output);
  clock.WhileWaiting([&] { report.Read(); });
  // Runs frames until the report (read after each) passes `done`, at most `maxFrames`.
  auto runUntil = [&](long long maxFrames, const std::function<bool()>& done) {
    return clock.RunUntil([&] {
      report.Read();
      return done();
    }, maxFrames);
  };
  // Applies a board effect and waits until it is mounted and faded in.
  auto mount = [&](const std::string& id) {
    Check(send("effect " + id + " board\n"), "the program takes " + id);
    runUntil(50, [&] { return report.effect.rfind("effect " + id, 0) == 0; });
    Check(report.effect == "effect " + id + " applied", id + " is on the board (" + report.effect + ")");
    clock.Run(30);
    report.Read();
  };

  const Window window = AwaitClockWindow(display, kTitle, clock);
  report.Read();
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    auto save = [&](Screenshot& shot, const std::string& path, const std::string& what) {
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), what + " is saved as " + path);
    };
    // The board stands under the brick at x 430 of the top row.
    FakePointerMove(display, window, kLeft + 430, kTop + 500);
    runUntil(500, [&] { return report.brickLines > 2 && report.boardX > 0.0f; });
    clock.Run(15);
    report.Read();

    // --- the rockets ---
    mount("demo_rockets");
    report.Read();
    Screenshot mounted;
    Check(TakeScreenshot(display, window, mounted), "a screenshot of the mounted launcher");
    const int bx = static_cast<int>(report.boardX);
    const int aboveBefore = CountIn(report.bricks, bx - 40.0f, bx + 40.0f);
    Check(aboveBefore > 0, "bricks over the board (" + std::to_string(aboveBefore) + ", board at " + Text(bx) + ")");
    FakeLeftButton(display, true);
    clock.Run(12);
    FakeLeftButton(display, false);
    clock.Run(15);
    report.Read();
    Screenshot flying;
    save(flying, screenshotPath, "the rocket's screenshot");
    const int rocket = NewIn(flying, mounted, bx - 12, 80, bx + 12, kBoardY - 45, RocketRed) +
                       NewIn(flying, mounted, bx - 12, 80, bx + 12, kBoardY - 45, Light);
    Check(rocket >= 12, "a rocket above the board (" + std::to_string(rocket) + " pixels)");
    // The strike destroys the first brick over the board (a moving one too) and sets off the
    // explosion there.
    const std::size_t vanishedBefore = report.vanished.size();
    Point struck{-1.0f, -1.0f, std::string()};
    runUntil(250, [&] {
      for (std::size_t i = vanishedBefore; i < report.vanished.size(); ++i)
        if (std::fabs(report.vanished[i].x - bx) < 40.0f) struck = report.vanished[i];
      return struck.y > 0.0f;
    });
    Check(struck.y > 0.0f, "the rocket strikes a brick over the board (" + struck.id + " at " + Text(struck.x) + ", " +
                               Text(struck.y) + ")");
    clock.Run(5);
    Screenshot blast;
    save(blast, Beside(screenshotPath, "-2"), "the explosion's screenshot");
    const int fire = NewIn(blast, mounted, static_cast<int>(struck.x) - 60, static_cast<int>(struck.y) - 60,
                           static_cast<int>(struck.x) + 60, static_cast<int>(struck.y) + 60, Fire);
    Check(fire >= 40, "the explosion's fire at the struck brick (" + std::to_string(fire) + " pixels)");

    // --- the cannon ---
    clock.Run(40);  // the explosion's fire is gone
    Screenshot bare;
    Check(TakeScreenshot(display, window, bare), "a screenshot before the cannon");
    mount("demo_cannon");
    const std::vector<Point> bricksBeforeCannon = report.bricks;
    FakeLeftButton(display, true);
    clock.Run(22);
    report.Read();
    Screenshot firing;
    save(firing, Beside(screenshotPath, "-3"), "the cannon's screenshot");
    const float left = report.boardX - report.boardWidth / 2.0f;
    const float right = report.boardX + report.boardWidth / 2.0f;
    const int top = kBoardY - 20;
    const int steelLeft = NewIn(firing, bare, static_cast<int>(left), top - 24, static_cast<int>(left) + 16, top + 8, Steel);
    const int steelRight =
        NewIn(firing, bare, static_cast<int>(right) - 16, top - 24, static_cast<int>(right), top + 8, Steel);
    Check(steelLeft >= 30 && steelRight >= 30,
          "barrels at the board's corners (" + std::to_string(steelLeft) + ", " + std::to_string(steelRight) + " pixels)");
    const int shotsLeft = NewIn(firing, bare, static_cast<int>(left) - 4, 80, static_cast<int>(left) + 20, top - 30, Light);
    const int shotsRight = NewIn(firing, bare, static_cast<int>(right) - 20, 80, static_cast<int>(right) + 4, top - 30, Light);
    Check(shotsLeft >= 20 && shotsRight >= 20, "bullets above both barrels (" + std::to_string(shotsLeft) + ", " +
                                                 std::to_string(shotsRight) + " pixels)");
    clock.Run(150);
    FakeLeftButton(display, false);
    clock.Run(15);
    report.Read();
    Screenshot later;
    save(later, Beside(screenshotPath, "-4"), "the screenshot after the cannon's fire");
    const int columnsBefore = CountIn(bricksBeforeCannon, left - 20, left + 34) + CountIn(bricksBeforeCannon, right - 34, right + 20);
    const int columnsAfter = CountIn(report.bricks, left - 20, left + 34) + CountIn(report.bricks, right - 34, right + 20);
    Check(columnsAfter < columnsBefore, "fewer bricks in the barrels' columns (" + std::to_string(columnsBefore) +
                                            " -> " + std::to_string(columnsAfter) + ")");

    // --- the laser gun ---
    // The board moves under the left part of the level, where the other weapons left bricks.
    FakePointerMove(display, window, kLeft + 230, kTop + 500);
    mount("demo_laser_gun");
    clock.Run(30);  // the rocket's fire is gone
    report.Read();
    Screenshot armed;
    Check(TakeScreenshot(display, window, armed), "a screenshot of the mounted laser gun");
    const std::vector<Point> bricksBeforeShot = report.bricks;
    const float lx = report.boardX;
    const float lhalf = report.boardWidth / 2.0f;
    Check(CountIn(bricksBeforeShot, lx - lhalf, lx + lhalf) > 0,
          "bricks over the board (" + std::to_string(CountIn(bricksBeforeShot, lx - lhalf, lx + lhalf)) + ", board at " +
              Text(lx) + ")");
    // Mounted and reloaded: the first frame with the button down shoots.
    FakeLeftButton(display, true);
    clock.Run(8);
    Screenshot beam;
    save(beam, Beside(screenshotPath, "-5"), "the laser's screenshot");
    FakeLeftButton(display, false);
    report.Read();
    const int inside = NewIn(beam, armed, static_cast<int>(lx - lhalf) + 4, 120, static_cast<int>(lx + lhalf) - 4, 500, Beam);
    const int besideLeft = NewIn(beam, armed, static_cast<int>(lx - lhalf) - 80, 120, static_cast<int>(lx - lhalf) - 20, 500, Beam);
    const int besideRight = NewIn(beam, armed, static_cast<int>(lx + lhalf) + 20, 120, static_cast<int>(lx + lhalf) + 80, 500, Beam);
    Check(inside >= 2000, "the beam over the board's column (" + std::to_string(inside) + " pixels)");
    Check(besideLeft + besideRight < inside / 20, "no beam beside the column (" + std::to_string(besideLeft) + ", " +
                                                      std::to_string(besideRight) + " pixels)");
    int goneInside = 0, goneOutside = 0, keptInside = 0;
    for (const Point& b : bricksBeforeShot) {
      const bool within = std::fabs(b.x - lx) < lhalf;
      const bool gone = !Contains(report.bricks, b);
      goneInside += within && gone ? 1 : 0;
      goneOutside += !within && gone ? 1 : 0;
      keptInside += within && !gone ? 1 : 0;
    }
    Check(goneInside > 0 && keptInside == 0, "every brick within the board's width is gone (" +
                                                 std::to_string(goneInside) + " gone, " + std::to_string(keptInside) +
                                                 " left, board at " + Text(lx) + ")");
    Check(goneOutside == 0, "no brick beside the column is gone (" + std::to_string(goneOutside) + ")");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
