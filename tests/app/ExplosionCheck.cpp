// The windowed check of the nuke and the mines: runs board_demo_program on an X display (Xvfb in
// CI) in the game folder with three balls in play, and reads the screen.
//
//   q5_explosion_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The nuke ("demo_nuke", on the level) goes off once a ball is up among the bricks. In the blast
// frame the program reports its explosions and the balls, standing still; a screenshot then must
// show the explosions' fire at every ball, and the pixels around the brick farthest from the balls
// must differ from those before (the shaking level stands displaced). Once the nuke is over, the
// level reports no offset, fewer bricks than before the blast, and that brick's surroundings look
// as before again. Then the mine setter ("demo_mines", on the board) with the left button held
// through the X test extension: mine pictures show where the program reports mines, and when
// their fuses end the fire of their explosions. The screenshots are saved as the given file and
// beside it with "-2", "-3" and "-4".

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

struct Point {
  float x = 0.0f, y = 0.0f;
};

// The demo level's bricks (levels/demo.xml), level coordinates.
const Point kBricks[] = {{200, 120}, {260, 120}, {320, 120}, {70, 50},   {130, 50},  {190, 50},  {250, 50},
                         {310, 50},  {370, 50},  {430, 50},  {490, 50},  {550, 50},  {610, 50},  {670, 50},
                         {730, 50},  {90, 200},  {150, 200}, {737, 250}, {480, 150}, {550, 150}, {610, 150}};

std::vector<Point> ReadPoints(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  int count = 0;
  words >> word >> count;
  std::vector<Point> points;
  Point p;
  while (words >> p.x >> p.y) points.push_back(p);
  return points;
}

// The program's lines: "ready", "effect", and per frame "view", "balls", "mines", "frame".
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line.rfind("effect ", 0) == 0) effect = line;
      if (line.rfind("view ", 0) == 0) {
        std::istringstream words(line.substr(5));
        words >> offsetX >> offsetY >> explosions >> systems >> particles;
        if (explosions > 0 && !blasted) {
          blasted = true;
          blastFrame = true;
        }
      }
      if (line.rfind("balls ", 0) == 0) {
        balls = ReadPoints(line);
        if (blastFrame) {
          blastBalls = balls;
          blastFrame = false;
        }
      }
      if (line.rfind("mines ", 0) == 0) {
        mines = ReadPoints(line);
        if (!mines.empty()) lastMines = mines;
      }
      if (line.rfind("frame ", 0) == 0) {
        std::istringstream words(line.substr(6));
        float skip = 0.0f;
        int ballCount = 0;
        words >> skip >> skip >> skip >> skip >> skip >> ballCount >> bricks;
        if (!blasted) bricksBeforeBlast = bricks;
      }
    }
  }
  bool ready = false;
  std::string effect;
  float offsetX = 0.0f, offsetY = 0.0f;
  int explosions = 0;
  int systems = 0;
  int particles = 0;
  bool blasted = false;
  std::vector<Point> balls, blastBalls, mines, lastMines;
  int bricks = -1;
  int bricksBeforeBlast = -1;

 private:
  wz::test::x11::LineReader m_Lines;
  bool blastFrame = false;
};

// The explosion's fire: bright orange to yellow.
bool Fire(const Rgb& p) { return p.r > 200 && p.g > 80 && p.b < 170 && p.r - p.b > 90; }
// The laid mine's body (70, 75, 85) and its lamp (255, 40, 30) or (90, 20, 20).
bool Mine(const Rgb& p) {
  return (std::abs(p.r - 70) <= 14 && std::abs(p.g - 75) <= 14 && std::abs(p.b - 85) <= 14) ||
         (p.r > 200 && p.g < 70 && p.b < 60);
}

template <class Test>
int CountAround(const Screenshot& shot, const Point& at, int half, Test test) {
  const int cx = kLeft + static_cast<int>(std::lround(at.x));
  const int cy = kTop + static_cast<int>(std::lround(at.y));
  int n = 0;
  for (int y = cy - half; y < cy + half; ++y)
    for (int x = cx - half; x < cx + half; ++x) n += test(shot.At(x, y)) ? 1 : 0;
  return n;
}

// Pixels of the box around the point that differ clearly between two screenshots.
int Differing(const Screenshot& a, const Screenshot& b, const Point& at, int halfW, int halfH) {
  const int cx = kLeft + static_cast<int>(std::lround(at.x));
  const int cy = kTop + static_cast<int>(std::lround(at.y));
  int n = 0;
  for (int y = cy - halfH; y < cy + halfH; ++y)
    for (int x = cx - halfW; x < cx + halfW; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      n += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ? 1 : 0;
    }
  return n;
}

float Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  // On the check clock: every look below is at a frame of the program's own time.
  wz::test::CheckClock clock;
  ChildProgram child;
  child.clock = &clock;
  if (!clock.Open() || !child.Start(program, {const_cast<char*>(program.c_str())}, folder, true)) return 2;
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
  const Window window = AwaitClockWindow(display, kTitle, clock);
  report.Read();
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    // Three balls; the pointer rests over the level so that the board stays put.
    FakePointerMove(display, window, kLeft + 400, kTop + 560);
    Check(send("kinds\nballs 3\n"), "the program takes the report and balls commands");
    runUntil(500, [&] { return report.balls.size() == 3; });
    Check(report.balls.size() == 3, "three balls are in play (" + std::to_string(report.balls.size()) + ")");
    clock.Run(15);
    report.Read();
    Screenshot before;
    Check(TakeScreenshot(display, window, before), "a screenshot before the nuke");
    const std::vector<Point> ballsBefore = report.balls;

    // The nuke goes off once a ball is up among the bricks.
    runUntil(1000, [&] {
      for (const Point& ball : report.balls)
        if (ball.y < 110.0f) return true;
      return false;
    });
    Check(send("effect demo_nuke level\n"), "the program takes the nuke");
    runUntil(50, [&] { return report.blasted; });
    Check(report.effect == "effect demo_nuke applied", "the nuke is on the level (" + report.effect + ")");
    Check(report.blasted && report.blastBalls.size() == 3,
          "the blast frame reports its explosions and three balls (" + std::to_string(report.blastBalls.size()) + ")");
    // The pictures start emitting with the level's next updates.
    clock.Run(7);
    Screenshot blast;
    Check(TakeScreenshot(display, window, blast) && SavePng(blast, screenshotPath),
          "the blast's screenshot is saved as " + screenshotPath);
    report.Read();
    const int bricksBefore = report.bricksBeforeBlast;
    for (const Point& ball : report.blastBalls) {
      const int fire = CountAround(blast, ball, 40, Fire);
      const int fireBefore = CountAround(before, ball, 40, Fire);
      Check(fire >= 40 && fire > fireBefore + 30, "the explosion's fire shows at the ball at (" + std::to_string(ball.x) +
                                                      ", " + std::to_string(ball.y) + "): " +
                                                      std::to_string(fireBefore) + " -> " + std::to_string(fire));
    }
    // The brick farthest from every ball, then and before.
    Point quiet = kBricks[0];
    float best = -1.0f;
    for (const Point& brick : kBricks) {
      float nearest = 1e9f;
      for (const Point& ball : report.blastBalls) nearest = std::fmin(nearest, Distance(brick, ball));
      for (const Point& ball : ballsBefore) nearest = std::fmin(nearest, Distance(brick, ball));
      if (nearest > best) {
        best = nearest;
        quiet = brick;
      }
    }
    const int displaced = Differing(blast, before, quiet, 40, 24);
    Check(displaced > 150, "the shaking level stands displaced around the brick at (" + std::to_string(quiet.x) + ", " +
                               std::to_string(quiet.y) + "): " + std::to_string(displaced) + " pixels differ");

    // The nuke runs 0.4 + 0.7 + 1 s, the shake 1.2 s from the blast.
    clock.Run(125);
    report.Read();
    Check(report.offsetX == 0.0f && report.offsetY == 0.0f,
          "the level is back in place (" + std::to_string(report.offsetX) + ", " + std::to_string(report.offsetY) + ")");
    Check(report.bricks >= 0 && report.bricks < bricksBefore,
          "fewer bricks after the blast (" + std::to_string(bricksBefore) + " -> " + std::to_string(report.bricks) + ")");
    Screenshot after;
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(TakeScreenshot(display, window, after) && SavePng(after, secondPath),
          "the screenshot after the nuke is saved as " + secondPath);
    const int settled = Differing(after, before, quiet, 40, 24);
    Check(settled * 3 < displaced, "the brick's surroundings look as before again (" + std::to_string(settled) +
                                       " pixels differ)");

    // The mines, the button held.
    Check(send("effect demo_mines board\n"), "the program takes the mine setter");
    runUntil(50, [&] { return report.effect.rfind("effect demo_mines", 0) == 0; });
    Check(report.effect == "effect demo_mines applied", "the mine setter is on the board (" + report.effect + ")");
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    runUntil(500, [&] { return report.mines.size() >= 6; });
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    Check(report.mines.size() >= 6, "the held button lays mines (" + std::to_string(report.mines.size()) + ")");
    clock.Run(7);
    report.Read();
    Screenshot laid;
    const std::string thirdPath = Beside(screenshotPath, "-3");
    Check(TakeScreenshot(display, window, laid) && SavePng(laid, thirdPath), "the mines' screenshot is saved as " + thirdPath);
    int shown = 0;
    int apart = 0;
    for (const Point& mine : report.mines) {
      bool nearBall = false;
      for (const Point& ball : report.balls) nearBall = nearBall || Distance(mine, ball) < 40.0f;
      if (nearBall) continue;
      ++apart;
      shown += CountAround(laid, mine, 12, Mine) >= 40 && CountAround(before, mine, 12, Mine) < 20 ? 1 : 0;
    }
    Check(apart > 0 && shown * 2 >= apart, "mine pictures where the balls passed (" + std::to_string(shown) + " of " +
                                               std::to_string(apart) + " mines away from the balls)");
    const std::vector<Point> laidMines = report.mines;

    // The fuses (1.5 s) end in explosions at the mines.
    runUntil(250, [&] { return report.explosions > 0; });
    Check(report.explosions > 0, "the mines go off");
    clock.Run(7);
    Screenshot boom;
    const std::string fourthPath = Beside(screenshotPath, "-4");
    Check(TakeScreenshot(display, window, boom) && SavePng(boom, fourthPath),
          "the mines' explosions' screenshot is saved as " + fourthPath);
    int burning = 0;
    for (const Point& mine : laidMines) burning += CountAround(boom, mine, 30, Fire) >= 40 ? 1 : 0;
    Check(burning > 0, "the fire of the mines' explosions shows at " + std::to_string(burning) + " of " +
                           std::to_string(laidMines.size()) + " mines");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
