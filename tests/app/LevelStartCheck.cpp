// The windowed check of the level start: runs board_demo_program with "--level-start" on an X
// display (Xvfb in CI) in the game folder, so the demo level ("levels/demo.xml", whose build
// template sweeps from the top left) starts as in the game, and reads the screen.
//
//   q5_level_start_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// 300 ms into the start a screenshot shows the bricks nearest the sweep's start and not the
// farthest, and the board below its place; at 2.5 s every brick is there and the ball rests on the
// board at its final place, where it rests (and shows, once its appearance is over) until a click on
// the level launches it upwards. The screenshots are saved as the given file and beside it with
// "-2" (2.5 s), "-3" (5 s) and "-4" (after the click).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;

// The program's "start" line: the game timer, the stage, the board and the first ball.
struct StartLine {
  float time = -1.0f;
  int stage = -1;
  float boardX = -1.0f, boardY = -1.0f;
  float ballX = -1.0f, ballY = -1.0f, ballSpeed = -1.0f;
};

struct BrickPlace {
  std::string id;
  float x = 0.0f, y = 0.0f;
};

class Report {
 public:
  explicit Report(int fd) : m_Reader(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Reader.Read(waitMs)) {
      std::istringstream words(line);
      std::string head;
      words >> head;
      if (head == "ready") ready = true;
      if (head == "frame") {
        float skip = 0.0f;
        words >> skip >> skip >> skip >> skip >> boardWidth;
      }
      if (head == "start") {
        StartLine s;
        if (words >> s.time >> s.stage >> s.boardX >> s.boardY >> s.ballX >> s.ballY >> s.ballSpeed) {
          start = s;
          starts.push_back(s);
        }
      }
      if (head == "bricks") {
        bricks.clear();
        for (const ReportedBrick& brick : ReadBrickLine(line)) bricks.push_back(BrickPlace{brick.id, brick.x, brick.y});
      }
    }
  }

  bool ready = false;
  float boardWidth = -1.0f;
  StartLine start;
  std::vector<StartLine> starts;
  std::vector<BrickPlace> bricks;

 private:
  LineReader m_Reader;
};

// The mean of the largest channel difference between two screenshots over a box around a level
// point.
double Difference(const Screenshot& a, const Screenshot& b, float levelX, float levelY, int halfW, int halfH) {
  const int cx = kLeft + static_cast<int>(std::lround(levelX));
  const int cy = kTop + static_cast<int>(std::lround(levelY));
  double sum = 0.0;
  int n = 0;
  for (int y = cy - halfH; y <= cy + halfH; ++y)
    for (int x = cx - halfW; x <= cx + halfW; ++x) {
      const Rgb p = a.At(x, y);
      const Rgb q = b.At(x, y);
      sum += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      ++n;
    }
  return n ? sum / n : 0.0;
}

// The mean of the largest channel over a box around a level point.
double Brightness(const Screenshot& shot, float levelX, float levelY, int halfW, int halfH) {
  const int cx = kLeft + static_cast<int>(std::lround(levelX));
  const int cy = kTop + static_cast<int>(std::lround(levelY));
  double sum = 0.0;
  int n = 0;
  for (int y = cy - halfH; y <= cy + halfH; ++y)
    for (int x = cx - halfW; x <= cx + halfW; ++x) {
      const Rgb p = shot.At(x, y);
      sum += std::max({p.r, p.g, p.b});
      ++n;
    }
  return n ? sum / n : 0.0;
}

// Whether every pixel has the first one's colour (a window not drawn yet).
bool Uniform(const Screenshot& shot) {
  for (std::size_t i = 3; i + 2 < shot.rgb.size(); i += 3)
    if (shot.rgb[i] != shot.rgb[0] || shot.rgb[i + 1] != shot.rgb[1] || shot.rgb[i + 2] != shot.rgb[2]) return false;
  return true;
}

std::string Text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.StartWithOptions(program, {"--level-start", "--report-bricks"}, folder, true)) return 2;

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    // 300 ms into the start: one screenshot of that frame.
    WaitFor(20.0, [&] {
      report.Read(20);
      return report.start.time >= 300.0f;
    });
    Screenshot early;
    StartLine atEarly;
    std::vector<BrickPlace> bricksEarly;
    report.Read(0);
    atEarly = report.start;
    bricksEarly = report.bricks;
    Check(TakeScreenshot(display, window, early), "a screenshot at 300 ms");
    Check(SavePng(early, screenshotPath), "the first screenshot is saved as " + screenshotPath + " (game time " +
                                              Text(atEarly.time) + " ms)");
    Check(!Uniform(early), "the window shows the level");
    Check(atEarly.time < 900.0f, "it is taken early in the build (" + Text(atEarly.time) + " ms)");
    Check(atEarly.stage == 1, "the level is in its start stage (" + std::to_string(atEarly.stage) + ")");
    Check(atEarly.ballX < 0.0f, "no ball is in play yet");

    // 2.5 s in: every brick is there, the board at its place holds the ball.
    WaitFor(30.0, [&] {
      report.Read(20);
      return report.start.time >= 2500.0f;
    });
    const StartLine held = report.start;
    const std::vector<BrickPlace> bricksBuilt = report.bricks;
    Screenshot built;
    const std::string builtPath = Beside(screenshotPath, "-2");
    Check(TakeScreenshot(display, window, built) && SavePng(built, builtPath),
          "the second screenshot is saved as " + builtPath + " (game time " + Text(held.time) + " ms)");
    Check(held.boardY > 0.0f && atEarly.boardY > held.boardY + 40.0f,
          "at 300 ms the board is below its place (" + Text(atEarly.boardY) + " against " + Text(held.boardY) + ")");
    Check(held.stage != 1, "the start stage is over (stage " + std::to_string(held.stage) + ")");

    // The ball waits on the board until the click: the same place on every frame, on the board's top.
    WaitFor(30.0, [&] {
      report.Read(20);
      return report.start.time >= 5000.0f;
    });
    const StartLine waiting = report.start;
    bool still = true;
    for (const StartLine& line : report.starts)
      if (line.time >= held.time) still = still && line.ballX == held.ballX && line.ballY == held.ballY;
    Check(held.ballX >= 0.0f && std::abs(held.ballX - held.boardX) < report.boardWidth / 2.0f &&
              held.ballY < held.boardY && held.ballY > held.boardY - 40.0f,
          "at 2.5 s the ball is on the board (ball " + Text(held.ballX) + " " + Text(held.ballY) + ", board " +
              Text(held.boardX) + " " + Text(held.boardY) + ")");
    Check(still && waiting.boardY == held.boardY,
          "it rests there until the click (ball " + Text(waiting.ballX) + " " + Text(waiting.ballY) + " at " +
              Text(waiting.time) + " ms)");
    Screenshot resting;
    const std::string restingPath = Beside(screenshotPath, "-3");
    Check(TakeScreenshot(display, window, resting) && SavePng(resting, restingPath),
          "the third screenshot is saved as " + restingPath);

    // The bricks along the sweep (the vector 1 1): the nearest to its start and the farthest.
    Check(bricksEarly.size() >= 4 && bricksBuilt.size() == bricksEarly.size(),
          "the level has its bricks (" + std::to_string(bricksEarly.size()) + ")");
    if (bricksEarly.size() >= 4) {
      auto key = [](const BrickPlace& b) { return b.x + b.y; };
      const auto [nearest, farthest] = std::minmax_element(
          bricksEarly.begin(), bricksEarly.end(), [&](const BrickPlace& a, const BrickPlace& b) { return key(a) < key(b); });
      // The nearest has begun to appear (it fades in over 400 ms); the farthest shows nothing yet.
      const double nearEarly = Brightness(early, nearest->x, nearest->y, 12, 6);
      const double nearBuilt = Brightness(resting, nearest->x, nearest->y, 12, 6);
      const double farDiff = Difference(early, resting, farthest->x, farthest->y, 12, 6);
      Check(farDiff > 25.0, "at 300 ms the farthest brick (" + farthest->id + ") is not there yet (" + Text(farDiff) +
                                " mean difference to the built level)");
      Check(nearBuilt > 40.0 && nearEarly > 0.25 * nearBuilt,
            "at 300 ms the nearest brick (" + nearest->id + ") shows (brightness " + Text(nearEarly) + " of " +
                Text(nearBuilt) + ")");
      // At 2.5 s each brick that stands still is as bright as once the level is built (a brick
      // still fading in is darker; bonus bricks sparkle, so the pictures are not compared).
      std::string unbuilt;
      for (const BrickPlace& brick : bricksBuilt)
        for (const BrickPlace& later : report.bricks)
          if (later.id == brick.id && later.x == brick.x && later.y == brick.y &&
              Brightness(built, brick.x, brick.y, 12, 6) < 0.85 * Brightness(resting, brick.x, brick.y, 12, 6))
            unbuilt += " " + brick.id;
      Check(unbuilt.empty(), "at 2.5 s every brick is there (still appearing:" + unbuilt + ")");
      // The board's place at 2.5 s was empty at 300 ms.
      const double boardDiff = Difference(early, resting, held.boardX, held.boardY, 30, 5);
      Check(boardDiff > 25.0, "at 300 ms the board's place is empty (" + Text(boardDiff) + " mean difference)");
    }

    // A click on the level launches the ball upwards.
    FakeLeftClick(display, window, kLeft + static_cast<int>(held.boardX), kTop + 200);
    const bool launched = WaitFor(10.0, [&] {
      report.Read(20);
      return report.start.ballSpeed > 0.0f && report.start.ballY >= 0.0f && report.start.ballY < held.ballY - 20.0f;
    });
    Check(launched, "after the click the ball moves up from the board (ball " + Text(report.start.ballX) + " " +
                        Text(report.start.ballY) + " speed " + Text(report.start.ballSpeed) + ")");
    Screenshot flying;
    const std::string flyingPath = Beside(screenshotPath, "-4");
    Check(TakeScreenshot(display, window, flying) && SavePng(flying, flyingPath),
          "the fourth screenshot is saved as " + flyingPath);
    const double shownBall = Difference(resting, flying, held.ballX, held.ballY, 6, 6);
    Check(shownBall > 25.0, "the ball showed on the board and has left its place (" + Text(shownBall) +
                                " mean difference)");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
