// The windowed check of the demo level played with the demo board: runs board_demo_program on an X
// display (Xvfb in CI) in the game folder and plays it with real pointer motion through the X
// test extension.
//
//   q5_board_demo_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// An autopilot reads the ball's and a brick's place from the program's report and moves the
// pointer so that the ball meets the board where the bounce sends it towards the brick, through the
// inverse of the board's mouse mapping (board x = half + (800 - 2 half) * mouse x / 800). After 20 s the ball
// must still be in play, have reached the board three times or more, and bricks must be gone. A
// screenshot must show the board's top band centred where the program says the board is (the
// mapped x) with its flames burning at both ends; after "giant" the next screenshot shows a wider
// board; then the pointer rests in the corner away from the ball, the ball is lost ("lose"), and
// the program ends with exit code 0 when its window is closed. The screenshots are saved as the
// given file and beside it with "-2" and "-3".

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr float kLevelWidth = 800.0f;
// The board's top band (cyan) on the screen, and where the flames burn below it.
constexpr int kBandY = kTop + 546;
// The board dips by up to "max_down_deep" (12) of the demo constants when a ball hits it.
constexpr int kMaxDip = 12;

struct Frame {
  float ballX = -1.0f, ballY = -1.0f, boardX = 0.0f, half = 0.0f, width = 0.0f;
  int balls = 0, bricks = 0, bounces = 0;
  float brickX = -1.0f, brickY = -1.0f;
  double ms = 0.0;  // the level's time
  float stepX = 0.0f, stepY = 0.0f;  // the ball's step since the frame before
};

// The program's report: the last "frame" line, "ready" and "lose" seen so far.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line == "lose") lost = true;
      if (line.rfind("frame ", 0) != 0) continue;
      std::istringstream in(line.substr(6));
      Frame f;
      if (in >> f.ballX >> f.ballY >> f.boardX >> f.half >> f.width >> f.balls >> f.bricks >> f.bounces >> f.brickX >>
          f.brickY >> f.ms) {
        if (f.ballX >= 0.0f && last.ballX >= 0.0f) {
          f.stepX = f.ballX - last.ballX;
          f.stepY = f.ballY - last.ballY;
        }
        last = f;
        if (!seenFrame) first = f;
        seenFrame = true;
      }
    }
  }
  bool ready = false;
  bool lost = false;
  bool seenFrame = false;
  Frame first;
  Frame last;

 private:
  LineReader m_Lines;
};

// Where the board's centre goes so that the ball, meeting the board's top at (x, 540) where its
// path comes down, leaves towards the brick: the bounce rule turns the place of the hit into an
// angle between 30 and 150 degrees ("min_angle" 30 of the demo constants); without a brick,
// straight under that place.
float BoardFor(const Frame& f) {
  const float x = BallLandingX(f.ballX, f.ballY, f.stepX, f.stepY, kLevelWidth);
  if (f.brickX < 0.0f) return x;
  const float pi = 3.14159265f;
  float angle = std::atan2(540.0f - f.brickY, f.brickX - x) * 180.0f / pi;
  angle = std::clamp(angle, 60.0f, 120.0f);
  const float t = (angle - 30.0f) / 120.0f;
  return x - (0.5f - t) * f.width;
}

// The mouse x in the level that puts the board's centre at x.
int MouseFor(float x, const Frame& f) {
  return MouseForBoardCentre(x, f.half, kLevelWidth);
}

bool IsBand(const Rgb& p) { return p.g > 150 && p.b > 170 && p.r < 120; }
// The flames' orange and yellow, added over the dark field.
bool IsFlame(const Rgb& p) { return p.r > 150 && p.r > p.b + 60 && p.g > 60; }

// The first and last column of the board's top band on its middle row; -1 when none.
// The board's top band: on the rows from its rest height down to its deepest dip (a ball bouncing
// off it at the moment of the screenshot pushes it down), the row with the most band pixels.
std::pair<int, int> Band(const Screenshot& shot) {
  int bestFrom = -1, bestTo = -1, bestCount = 0;
  for (int y = kBandY; y <= kBandY + kMaxDip; ++y) {
    int from = -1, to = -1, count = 0;
    for (int x = kLeft; x < kLeft + static_cast<int>(kLevelWidth); ++x)
      if (IsBand(shot.At(x, y))) {
        if (from < 0) from = x;
        to = x;
        ++count;
      }
    if (count > bestCount) {
      bestFrom = from;
      bestTo = to;
      bestCount = count;
    }
  }
  return {bestFrom, bestTo};
}

int FlamePixels(const Screenshot& shot, int x0, int x1) {
  int n = 0;
  for (int y = kTop + 550; y < kTop + 600; ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) n += IsFlame(shot.At(x, y)) ? 1 : 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;

  ChildProgram child;
  // The game's timers on the program's frame clock, so the board's effects keep step with the
  // level's time the check waits on.
  if (!child.StartWithOptions(program, {"--frame-clock"}, folder, true)) return 2;
  auto send = [&](const char* line) { return write(child.input, line, std::char_traits<char>::length(line)) > 0; };

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    WaitFor(10.0, [&] {
      report.Read(50);
      return report.seenFrame;
    });
    Check(report.seenFrame && report.first.balls == 1 && report.first.ballY < 560.0f,
          "the ball starts on the board");

    // At least 20 seconds of the level's time (which a slow machine stretches) of play, and on
    // until the ball came back from the board three times (at most a minute): the board where the
    // ball comes down, turned towards a brick.
    auto now = [&] { return report.last.ms; };
    auto pause = [&](double ms) { WaitProgramTime(ms, now, [&] { report.Read(20); }); };
    int lastMouse = -1;
    auto steer = [&] {
      report.Read(20);
      const Frame& f = report.last;
      if (f.ballX < 0.0f) return;
      const int mouse = MouseFor(BoardFor(f), f);
      if (mouse != lastMouse) FakePointerMove(display, window, kLeft + mouse, kTop + 500);
      lastMouse = mouse;
    };
    WaitProgramTime(20000.0, now, steer, [&] { return child.Ended(); });
    WaitProgramTime(40000.0, now, steer, [&] { return child.Ended() || report.last.bounces >= 3; });
    report.Read(50);
    const Frame played = report.last;
    Check(played.balls == 1 && played.ballX >= 0.0f, "after 20 s and three returns the ball is still in play");
    Check(played.bounces >= 3, "the ball came back from the board 3 times or more (" +
                                   std::to_string(played.bounces) + ")");
    Check(played.bricks < report.first.bricks, "bricks are gone (" + std::to_string(report.first.bricks) + " -> " +
                                                   std::to_string(played.bricks) + ")");

    // The board at rest where the mouse put it: its band centred at the reported x, and, once the
    // motion has died down, both flames burning.
    FakePointerMove(display, window, kLeft + 300, kTop + 500);
    pause(1500.0);
    report.Read(50);
    report.Read(50);
    Screenshot first;
    Check(TakeScreenshot(display, window, first) && SavePng(first, screenshotPath),
          "the first screenshot is saved as " + screenshotPath);
    report.Read(0);
    const Frame shown = report.last;
    const std::pair<int, int> band = Band(first);
    const float centre = (band.first + band.second + 1) / 2.0f - kLeft;
    const int expectedMouse = MouseFor(shown.boardX, shown);
    Check(band.first >= 0 && std::fabs(centre - shown.boardX) <= 3.0f && std::abs(expectedMouse - 300) <= 1,
          "the board shows at the mapped x (band centre " + std::to_string(centre) + ", board " +
              std::to_string(shown.boardX) + ", mouse 300)");
    Check(std::fabs((band.second - band.first + 1) - shown.width) <= 4.0f,
          "the band is as wide as the board (" + std::to_string(band.second - band.first + 1) + ")");
    const int leftFlames = FlamePixels(first, band.first - 60, band.first + 10);
    const int rightFlames = FlamePixels(first, band.second - 10, band.second + 60);
    Check(leftFlames > 3 && rightFlames > 3, "flames burn at both ends (" + std::to_string(leftFlames) + ", " +
                                                 std::to_string(rightFlames) + " pixels)");

    // The largest size: a wider board in the next screenshot.
    Check(send("giant\n"), "the program takes the size command");
    pause(1200.0);
    Screenshot second;
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(TakeScreenshot(display, window, second) && SavePng(second, secondPath),
          "the second screenshot is saved as " + secondPath);
    const std::pair<int, int> wide = Band(second);
    Check(wide.first >= 0 && (wide.second - wide.first) > (band.second - band.first) + 40,
          "the board is wider after growing (" + std::to_string(band.second - band.first + 1) + " -> " +
              std::to_string(wide.second - wide.first + 1) + ")");

    // The pointer rests in the corner away from the ball: the ball is lost.
    report.Read(0);
    const bool ballLeft = report.last.ballX >= 0.0f && report.last.ballX < kLevelWidth / 2.0f;
    FakePointerMove(display, window, ballLeft ? kLeft + static_cast<int>(kLevelWidth) - 1 : kLeft, kTop + 599);
    WaitProgramTime(30000.0, now, [&] { report.Read(50); }, [&] { return report.lost || child.Ended(); });
    Check(report.lost, "with the board in the corner the ball is lost (\"lose\")");
    Screenshot third;
    const std::string thirdPath = Beside(screenshotPath, "-3");
    Check(TakeScreenshot(display, window, third) && SavePng(third, thirdPath),
          "the third screenshot is saved as " + thirdPath);
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
