// The windowed check of the lightning, the chain lightning gun and the flame thrower: runs
// board_demo_program on an X display (Xvfb in CI) in the game folder and holds the left button
// through the X test extension.
//
//   q5_bolt_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The flame thrower ("demo_flame_thrower") held for a while: flames show above the board and not
// far beside it (the demo level has no brick within their reach). The chain gun
// ("demo_chain_lighting_gun") with the button held: bolts show above the board and the bricks the
// chain passes go. The strike "demo_lighting_both" with two balls in play: bolt strips show from
// the balls to a side and to the top, and within 400 ms bricks are gone. The screenshots are saved
// as the given file (the flames) and beside it with "-2" (the strike) and "-3" (the chain).
// The program runs on its frame clock ("--frame-clock"): its effects and its physics step 20 ms a
// frame, and every pause here is of that time (the frame line's ms), which a loaded machine
// stretches. The chain's and the strike's screenshots are taken while the program holds its level
// ("hold", answered by "held <ms>"; "go" steps on): the strike's bolts live 500 ms.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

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
// The level widget's place in the window.
constexpr int kLeft = 112;
constexpr int kTop = 84;
// The board's rest line (the demo constants) and the level's top, level coordinates.
constexpr int kBoardY = 560;

// A brick of the "bricks" lines; the program's lines: "ready", "effect", "frame", "bricks".
using Point = ReportedBrick;

// The lines of BoardBrickReport, of the frame line also the first ball's place and the balls in
// play.
class Report : public BoardBrickReport {
 public:
  using BoardBrickReport::BoardBrickReport;
  void Read(int waitMs = 0) {
    for (const std::string& line : Lines().Read(waitMs)) {
      Take(line);
      if (line.rfind("frame ", 0) == 0) {
        std::istringstream words(line.substr(6));
        float skip = 0.0f;
        words >> ballX >> ballY >> skip >> skip >> skip >> balls;
      }
    }
  }
  float ballX = -1.0f, ballY = -1.0f;
  int balls = 0;
};

// The bolt strip: white core, light blue glow.
bool Bolt(const Rgb& p) { return p.b > 230 && p.g > 170 && p.r > 110 && p.b >= p.r; }
// The flames: bright yellow to orange.
bool Flame(const Rgb& p) { return p.r > 190 && p.g > 60 && p.b < 150 && p.r - p.b > 80; }

// Pixels of the rectangle (level coordinates) that pass the test in `now` and not in `before`.
template <class Test>
int NewIn(const Screenshot& now, const Screenshot& before, int x0, int y0, int x1, int y1, Test test) {
  return CountNewPixels(now, before, kLeft + x0, kTop + y0, kLeft + x1, kTop + y1, test);
}

std::string Text(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.StartWithOptions(program, {"--report-bricks", "--frame-clock"}, folder, true)) return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };
  Report report(child.output);
  // Pauses of the level's time, reading the program's lines.
  auto now = [&] { return report.ms; };
  auto read = [&] { report.Read(20); };
  auto pause = [&](double ms) { WaitProgramTime(ms, now, read); };
  // Holds the level after the frame in which the program reads this, until `go`; false when it
  // did not say "held" within 30 s.
  auto hold = [&] { return HoldBoardDemo(child, report, 30.0); };
  auto go = [&] { return ResumeBoardDemo(child); };
  auto apply = [&](const std::string& id, const std::string& target) {
    Check(send("effect " + id + " " + target + "\n"), "the program takes " + id);
    WaitProgramTime(5000.0, now, read, [&] { return report.effect.rfind("effect " + id, 0) == 0; });
    Check(report.effect == "effect " + id + " applied", id + " is applied (" + report.effect + ")");
  };

  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    auto save = [&](Screenshot& shot, const std::string& path, const std::string& what) {
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), what + " is saved as " + path);
    };
    FakePointerMove(display, window, kLeft + 430, kTop + 500);
    WaitProgramTime(10000.0, now, [&] { report.Read(50); },
                    [&] { return report.brickLines > 2 && report.boardX > 0.0f; });

    // --- the flame thrower ---
    apply("demo_flame_thrower", "board");
    pause(600.0);
    Screenshot cold;
    Check(TakeScreenshot(display, window, cold), "a screenshot of the mounted flame thrower");
    const float fx = report.boardX;
    FakeLeftButton(display, true);
    pause(2500.0);
    Screenshot burning;
    save(burning, screenshotPath, "the flames' screenshot");
    const int flames = NewIn(burning, cold, static_cast<int>(fx) - 60, kBoardY - 350, static_cast<int>(fx) + 60, kBoardY, Flame);
    const int aside = NewIn(burning, cold, static_cast<int>(fx) + 200, kBoardY - 350, static_cast<int>(fx) + 320, kBoardY, Flame);
    Check(flames >= 300, "flames above the board (" + std::to_string(flames) + " pixels, board at " + Text(fx) + ")");
    Check(aside < flames / 10, "no flames far beside the board (" + std::to_string(aside) + " pixels)");
    pause(1500.0);
    FakeLeftButton(display, false);
    pause(1200.0);  // the last flames die
    // --- the chain lightning gun ---
    // The board goes under the column that holds the most bricks within the chain's reach: the
    // ball has been breaking bricks meanwhile, where depends on when the program saw each move.
    float column = 300.0f;
    int most = -1;
    for (float x = 100.0f; x <= 700.0f; x += 10.0f) {
      int n = 0;
      for (const Point& b : report.bricks) n += std::fabs(b.x - x) < 50.0f && b.y < 400.0f ? 1 : 0;
      if (n > most) {
        most = n;
        column = x;
      }
    }
    FakePointerMove(display, window, kLeft + MouseForBoardCentre(column, report.half, 800.0f), kTop + 500);
    apply("demo_chain_lighting_gun", "board");
    pause(600.0);
    Screenshot armed;
    Check(TakeScreenshot(display, window, armed), "a screenshot of the mounted chain gun");
    const std::size_t beforeChain = report.vanished.size();
    FakeLeftButton(display, true);
    pause(350.0);
    Check(hold(), "the level holds for the chain's screenshot");
    Screenshot chain;
    save(chain, Beside(screenshotPath, "-3"), "the chain's screenshot");
    go();
    FakeLeftButton(display, false);
    const int chainBolts = NewIn(chain, armed, 0, 0, 800, kBoardY, Bolt);
    Check(chainBolts >= 150, "chain bolts in the level (" + std::to_string(chainBolts) + " pixels)");
    pause(1500.0);
    Check(report.vanished.size() >= beforeChain + 2,
          "bricks the chain passed are gone (" + std::to_string(report.vanished.size() - beforeChain) + ")");

    // --- the lightning strike ---
    // The board stood still for the flames and the chain, and the ball may have left the level
    // meanwhile (when, depends on how late the program saw each move): a new one is served.
    if (report.balls == 0) {
      Check(send("serve\n"), "the program takes a new ball");
      WaitProgramTime(5000.0, now, read, [&] { return report.balls > 0; });
    }
    Check(report.balls > 0, "a ball is in play before the strike");
    Check(send("balls 2\n"), "the program takes more balls");
    pause(400.0);
    // The strike when bricks lie on the first ball's bolts (up, and across towards the farther
    // side), two at least as one may be immortal: the level held about every 40 ms of its time
    // until then (150 times at most), and struck while it holds.
    auto bricksOnBolts = [&] {
      const float x = report.ballX, y = report.ballY;
      const float end = std::fabs(x - 800.0f) > std::fabs(x) ? 800.0f : 0.0f;
      int n = 0;
      for (const Point& b : report.bricks) {
        const bool up = std::fabs(b.x - x) < 20.0f && b.y < y - 20.0f;
        const bool across = std::fabs(b.y - y) < 15.0f && (b.x - x) * (end - x) > 0.0f;
        n += up || across ? 1 : 0;
      }
      return n;
    };
    // The board stands still meanwhile, so every ball may leave the level: a new one is served.
    for (int i = 0; i < 150 && hold() && (report.ballX < 0.0f || bricksOnBolts() < 2); ++i) {
      go();
      if (report.balls == 0) send("serve\n");
      pause(40.0);
    }
    Check(report.balls > 0 && report.ballX >= 0.0f && bricksOnBolts() >= 2,
          "bricks lie on the first ball's bolts at the strike (" + std::to_string(report.balls) + " balls, " +
              std::to_string(bricksOnBolts()) + " bricks)");
    Screenshot calm;
    Check(TakeScreenshot(display, window, calm), "a screenshot before the strike");
    const std::size_t vanishedBefore = report.vanished.size();
    apply("demo_lighting_both", "level");
    go();
    pause(40.0);
    Check(hold(), "the level holds for the strike's screenshot");
    Screenshot strike;
    save(strike, Beside(screenshotPath, "-2"), "the strike's screenshot");
    go();
    const int bolts = NewIn(strike, calm, 0, 0, 800, kBoardY, Bolt);
    Check(bolts >= 600, "bolt strips in the level (" + std::to_string(bolts) + " pixels)");
    pause(400.0);
    Check(report.vanished.size() > vanishedBefore,
          "bricks on the bolts are gone (" + std::to_string(report.vanished.size() - vanishedBefore) + ")");

    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
