// The windowed check of the barrier, the ball split, the gravitation ball and the balloons: runs
// board_demo_program on an X display (Xvfb in CI) in the game folder on the check level
// "levels/checks/gravity_demo.xml" (loose bricks that balls pass through), the pointer resting at
// the level's left end, and reads the screen.
//
//   q5_split_barrier_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The barrier ("barrier", on the level): its orange line shows across the level near the bottom
// (at 510), and the ball, coming down, turns back up there, short of the board's top (540). The
// split ("ball_split"): three balls leave the ball's spot, at least 80 degrees apart. The
// gravitation ball ("gravitation_ball"): its cyan cloud shows at the balls and the bricks that
// moved, moved towards where a ball was. The balloons ("balloons"): the first ball's track bends
// upwards and the red balloon shows just above it. The screenshots are saved as the given file
// and beside it with "-2", "-3" and "-4".

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The level widget's place in the window.
constexpr int kLeft = 112;
constexpr int kTop = 84;
constexpr float kBarrierY = 510.0f;
constexpr float kBoardTop = 540.0f;

struct Point {
  float x = 0.0f, y = 0.0f;
};

float Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The program's lines: "ready", "effect", per frame "frame" (the first ball), "balls" (every
// ball) and "bricks" (every brick).
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (line == "ready") ready = true;
      if (word == "effect") effect = line;
      if (word == "frame") {
        Point p;
        words >> p.x >> p.y;
        first.push_back(p);
      }
      if (word == "balls") {
        int count = 0;
        words >> count;
        balls.clear();
        Point p;
        while (words >> p.x >> p.y) balls.push_back(p);
        ballHistory.push_back(balls);
      }
      if (word == "bricks") {
        bricks.clear();
        std::string id1, id2, id3;
        Point p;
        float angle = 0.0f;
        // Ids are "loose <row> <column>".
        while (words >> id1 >> id2 >> id3 >> p.x >> p.y >> angle) bricks[id1 + " " + id2 + " " + id3] = p;
      }
    }
  }
  bool ready = false;
  std::string effect;
  std::vector<Point> first;
  std::vector<Point> balls;
  std::vector<std::vector<Point>> ballHistory;
  std::map<std::string, Point> bricks;

 private:
  wz::test::x11::LineReader m_Lines;
};

bool Orange(const Rgb& p) { return p.r > 200 && p.g > 110 && p.b < 140 && p.r - p.b > 100; }
bool Magenta(const Rgb& p) { return p.r > 150 && p.b > 130 && p.g < 120; }
// The gravitation ball's cloud: cyan (60, 220, 255) fading to a deeper blue.
bool Cyan(const Rgb& p) { return p.b > 110 && p.g > 70 && p.r < 110 && p.g > p.r + 40 && p.b > p.r + 60; }
// The balloon's red (230, 40, 60): bluer than it is green, unlike the red bricks (213, 53, 48).
bool Red(const Rgb& p) { return p.r > 190 && p.g < 70 && p.b > p.g + 8 && p.b < 100; }

template <class Test>
int CountIn(const Screenshot& shot, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(shot.At(kLeft + x, kTop + y)) ? 1 : 0;
  return n;
}

template <class Test>
int CountAround(const Screenshot& shot, const Point& at, int half, Test test) {
  const int cx = static_cast<int>(std::lround(at.x));
  const int cy = static_cast<int>(std::lround(at.y));
  return CountIn(shot, cx - half, cy - half, cx + half, cy + half, test);
}

// Waits while reading the program's lines, so that it never stalls on a full pipe and the last
// places read are those of the frame on the screen.
void Pump(Report& report, int ms) {
  if (ProgramClock() && ProgramClock()->IsOpen()) {
    ProgramPause(ms);
    report.Read();
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) report.Read(10);
}

std::string Text(float v) { return std::to_string(static_cast<int>(std::lround(v))); }
std::string Text(const Point& p) { return "(" + Text(p.x) + ", " + Text(p.y) + ")"; }

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  ChildProgram child;
  const char* level = "levels/checks/gravity_demo.xml";
  if (!child.Start(program,
                   {const_cast<char*>(program.c_str()), const_cast<char*>("--level"), const_cast<char*>(level),
                    const_cast<char*>("--report-bricks")},
                   folder, true))
    return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    // The pointer rests at the level's left end (the board follows it once the level plays): the
    // board stays there, out of the ball's way.
    Check(send("kinds\n"), "the program takes the report command");
    for (int i = 0; i < 3; ++i) {
      ProgramPause(300);
      FakePointerMove(display, window, kLeft + 5 + i, kTop + 560);
    }
    ProgramPause(300);
    report.Read();
    Screenshot before;
    Check(TakeScreenshot(display, window, before), "a screenshot before the barrier");

    // The barrier.
    Check(send("effect barrier level\n"), "the program takes the barrier");
    WaitFor(5.0, [&] {
      report.Read(20);
      return report.effect.rfind("effect barrier", 0) == 0;
    });
    Check(report.effect == "effect barrier applied", "the barrier is on the level (" + report.effect + ")");
    ProgramPause(300);
    Screenshot line;
    Check(TakeScreenshot(display, window, line) && SavePng(line, screenshotPath),
          "the barrier's screenshot is saved as " + screenshotPath);
    int columns = 0, columnsBefore = 0;
    for (int x = 10; x < 790; x += 10) {
      columns += CountIn(line, x, static_cast<int>(kBarrierY) - 5, x + 1, static_cast<int>(kBarrierY) + 5, Orange) > 0;
      columnsBefore +=
          CountIn(before, x, static_cast<int>(kBarrierY) - 5, x + 1, static_cast<int>(kBarrierY) + 5, Orange) > 0;
    }
    Check(columns >= 70 && columnsBefore < 10, "the barrier's orange line runs across the level at 510 (" +
                                                   std::to_string(columnsBefore) + " -> " + std::to_string(columns) +
                                                   " of 78 columns)");
    // The ball comes down to the line and turns back up short of the board.
    report.first.clear();
    float deepest = -1.0f;
    bool turned = false;
    WaitFor(30.0, [&] {
      report.Read(20);
      // The deepest point of a descent into the barrier's zone, then 30 back up.
      deepest = -1.0f;
      for (std::size_t i = 1; i < report.first.size() && !turned; ++i) {
        const Point& a = report.first[i - 1];
        const Point& p = report.first[i];
        if (p.y < 0.0f || a.y < 0.0f) continue;
        if (p.y > a.y && p.y > kBarrierY - 40.0f) deepest = std::fmax(deepest, p.y);
        if (deepest > 0.0f && p.y < deepest - 30.0f) turned = true;
      }
      return turned;
    });
    // The barrier turns the ball once its lower edge (radius 11) passes the line; the board would
    // turn it only at 540 - 11.
    Check(turned && deepest > kBarrierY - 15.0f && deepest < kBarrierY + 10.0f,
          "the ball turns back up at the barrier, short of the board's top at " + Text(kBoardTop) + " (deepest " +
              Text(deepest) + ")");

    // The split, while the ball is on its way up.
    WaitFor(10.0, [&] {
      report.Read(20);
      return report.balls.size() == 1 && report.balls[0].y < 400.0f && report.balls[0].y > 150.0f;
    });
    Check(report.balls.size() == 1, "one ball before the split (" + std::to_string(report.balls.size()) + ")");
    report.ballHistory.clear();
    Check(send("effect ball_split level\n"), "the program takes the split");
    WaitFor(5.0, [&] {
      report.Read(10);
      return report.balls.size() == 3;
    });
    Check(report.balls.size() == 3, "three balls after the split (" + std::to_string(report.balls.size()) + ")");
    const std::vector<Point> spot = report.balls;
    Pump(report, 250);
    Screenshot split;
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(TakeScreenshot(display, window, split) && SavePng(split, secondPath),
          "the split's screenshot is saved as " + secondPath);
    if (spot.size() == 3 && report.balls.size() == 3) {
      Check(Distance(spot[0], spot[1]) < 15.0f && Distance(spot[0], spot[2]) < 15.0f,
            "the three balls start at one spot " + Text(spot[0]) + " " + Text(spot[1]) + " " + Text(spot[2]));
      std::vector<float> angles;
      for (int i = 0; i < 3; ++i) {
        const Point& a = spot[static_cast<std::size_t>(i)];
        const Point& b = report.balls[static_cast<std::size_t>(i)];
        Check(Distance(a, b) > 25.0f, "ball " + std::to_string(i) + " leaves the spot: " + Text(a) + " -> " + Text(b));
        angles.push_back(std::atan2(b.y - a.y, b.x - a.x));
        Check(CountAround(split, b, 32, Magenta) >= 8, "ball " + std::to_string(i) + " shows at " + Text(b));
      }
      for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
          float d = std::fabs(angles[static_cast<std::size_t>(i)] - angles[static_cast<std::size_t>(j)]);
          if (d > static_cast<float>(M_PI)) d = 2.0f * static_cast<float>(M_PI) - d;
          Check(d > 80.0f * static_cast<float>(M_PI) / 180.0f,
                "balls " + std::to_string(i) + " and " + std::to_string(j) + " fly " +
                    Text(d * 180.0f / static_cast<float>(M_PI)) + " degrees apart");
        }
    }

    // The gravitation ball.
    report.Read();
    const std::map<std::string, Point> bricksBefore = report.bricks;
    Check(bricksBefore.size() == 36, "36 bricks before the pull (" + std::to_string(bricksBefore.size()) + ")");
    report.ballHistory.clear();
    Check(send("effect gravitation_ball level\n"), "the program takes the gravitation ball");
    Pump(report, 1500);
    const std::vector<Point> pullBalls = report.balls;
    Screenshot pull;
    const std::string thirdPath = Beside(screenshotPath, "-3");
    Check(TakeScreenshot(display, window, pull) && SavePng(pull, thirdPath),
          "the gravitation ball's screenshot is saved as " + thirdPath);
    report.Read();
    int moved = 0, towards = 0;
    for (const auto& entry : report.bricks) {
      const auto old = bricksBefore.find(entry.first);
      if (old == bricksBefore.end()) continue;
      const Point& a = old->second;
      const Point& b = entry.second;
      if (Distance(a, b) < 4.0f) continue;
      ++moved;
      // Towards some ball's place during the pull, from the brick's start.
      bool found = false;
      for (const std::vector<Point>& frame : report.ballHistory)
        for (const Point& ball : frame)
          if (Distance(ball, a) < 200.0f && (b.x - a.x) * (ball.x - a.x) + (b.y - a.y) * (ball.y - a.y) > 0.0f)
            found = true;
      towards += found ? 1 : 0;
    }
    Check(moved >= 3 && towards * 10 >= moved * 8,
          "bricks near the balls moved towards them (" + std::to_string(towards) + " of " + std::to_string(moved) +
              " moved bricks)");
    int clouds = 0;
    // Around the balls not near the board (the board's top is cyan too), between their places
    // read before and after the screenshot; none before the pull.
    int near = 0, cyanBefore = 0;
    for (std::size_t i = 0; i < pullBalls.size(); ++i) {
      const Point& a = pullBalls[i];
      const Point& b = i < report.balls.size() ? report.balls[i] : a;
      if (std::fmax(a.y, b.y) > 480.0f) continue;
      ++near;
      const int x0 = static_cast<int>(std::fmin(a.x, b.x)) - 24, x1 = static_cast<int>(std::fmax(a.x, b.x)) + 24;
      const int y0 = static_cast<int>(std::fmin(a.y, b.y)) - 24, y1 = static_cast<int>(std::fmax(a.y, b.y)) + 24;
      clouds += CountIn(pull, x0, y0, x1, y1, Cyan) >= 15 ? 1 : 0;
    }
    for (const Point& ball : spot) cyanBefore += CountAround(split, ball, 30, Cyan);
    Check(near > 0 && clouds * 2 >= near && cyanBefore < 10,
          "the cyan cloud shows at " + std::to_string(clouds) + " of " + std::to_string(near) +
              " balls away from the board (" + std::to_string(cyanBefore) + " such pixels before)");

    // The balloons: from now on the first ball's track bends upwards.
    Check(send("effect balloons level\n"), "the program takes the balloons");
    report.first.clear();
    Pump(report, 2000);
    const std::vector<Point> floatBalls = report.balls;
    Screenshot balloons;
    const std::string fourthPath = Beside(screenshotPath, "-4");
    Check(TakeScreenshot(display, window, balloons) && SavePng(balloons, fourthPath),
          "the balloons' screenshot is saved as " + fourthPath);
    // The track's heading, every three frames: each turn (a bounce aside: turns over 0.4 radians
    // are skipped) brings it nearer straight up, or it already goes up.
    std::vector<Point> headings;
    for (std::size_t i = 3; i < report.first.size(); i += 3) {
      const Point& a = report.first[i - 3];
      const Point& b = report.first[i];
      const float length = Distance(a, b);
      if (a.y < 0.0f || b.y < 0.0f || length < 1.0f) continue;
      headings.push_back(Point{(b.x - a.x) / length, (b.y - a.y) / length});
    }
    int upwards = 0, turns = 0;
    for (std::size_t i = 1; i < headings.size(); ++i) {
      const Point& a = headings[i - 1];
      const Point& b = headings[i];
      if (std::acos(std::fmax(-1.0f, std::fmin(1.0f, a.x * b.x + a.y * b.y))) > 0.4f) continue;
      ++turns;
      upwards += (b.y < a.y - 0.001f || b.y < -0.95f) ? 1 : 0;
    }
    std::string track;
    for (std::size_t i = 0; i < report.first.size(); i += 10) track += " " + Text(report.first[i]);
    Check(turns >= 8 && upwards * 10 >= turns * 8, "the first ball's track bends upwards (" + std::to_string(upwards) +
                                                        " of " + std::to_string(turns) + " turns; track" + track + ")");
    int shown = 0;
    // The screenshot falls between the frames reported before and after it: the balloon is looked
    // for above the ball anywhere between the two places.
    report.Read();
    const std::vector<Point> laterBalls = report.balls;
    for (std::size_t i = 0; i < floatBalls.size(); ++i) {
      const Point& a = floatBalls[i];
      const Point& b = i < laterBalls.size() ? laterBalls[i] : a;
      const int x0 = static_cast<int>(std::fmin(a.x, b.x)) - 16, x1 = static_cast<int>(std::fmax(a.x, b.x)) + 16;
      const int y0 = static_cast<int>(std::fmin(a.y, b.y)) - 60, y1 = static_cast<int>(std::fmax(a.y, b.y)) - 10;
      shown += CountIn(balloons, x0, y0, x1, y1, Red) >= 40 ? 1 : 0;
    }
    Check(!floatBalls.empty() && shown * 2 >= static_cast<int>(floatBalls.size()),
          "the red balloon shows above " + std::to_string(shown) + " of " + std::to_string(floatBalls.size()) + " balls");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
