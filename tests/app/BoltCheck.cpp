// The windowed check of the lightning, the chain lightning gun and the flame thrower: runs
// board_demo_program on an X display (Xvfb in CI) in the game folder and holds the left button
// through the X test extension.
//
//   q5_bolt_check <board_demo_program> <game folder> <screenshot file (.ppm)>
//
// The flame thrower ("demo_flame_thrower") held for a while: flames show above the board and not
// far beside it (the demo level has no brick within their reach). The chain gun
// ("demo_chain_lighting_gun") with the button held: bolts show above the board and the bricks the
// chain passes go. The strike "demo_lighting_both" with two balls in play: bolt strips show from
// the balls to a side and to the top, and within 400 ms bricks are gone. The screenshots are saved
// as the given file (the flames) and beside it with "-2" (the strike) and "-3" (the chain).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
// The board's rest line (the demo constants) and the level's top, level coordinates.
constexpr int kBoardY = 560;

// A brick of the "bricks" lines; the program's lines: "ready", "effect", "frame", "bricks".
using Point = ReportedBrick;
using Report = BoardBrickReport;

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
  char reportBricks[] = "--report-bricks";
  if (!child.Start(program, {const_cast<char*>(program.c_str()), reportBricks}, folder, true)) return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };
  Report report(child.output);
  auto apply = [&](const std::string& id, const std::string& target) {
    Check(send("effect " + id + " " + target + "\n"), "the program takes " + id);
    WaitFor(5.0, [&] {
      report.Read(20);
      return report.effect.rfind("effect " + id, 0) == 0;
    });
    Check(report.effect == "effect " + id + " applied", id + " is applied (" + report.effect + ")");
  };

  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    auto save = [&](Screenshot& shot, const std::string& path, const std::string& what) {
      Check(TakeScreenshot(display, window, shot) && SavePpm(shot, path), what + " is saved as " + path);
    };
    FakePointerMove(display, window, kLeft + 430, kTop + 500);
    WaitFor(10.0, [&] {
      report.Read(50);
      return report.brickLines > 2 && report.boardX > 0.0f;
    });

    // --- the flame thrower ---
    apply("demo_flame_thrower", "board");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    report.Read();
    Screenshot cold;
    Check(TakeScreenshot(display, window, cold), "a screenshot of the mounted flame thrower");
    const float fx = report.boardX;
    FakeLeftButton(display, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Screenshot burning;
    save(burning, screenshotPath, "the flames' screenshot");
    const int flames = NewIn(burning, cold, static_cast<int>(fx) - 60, kBoardY - 350, static_cast<int>(fx) + 60, kBoardY, Flame);
    const int aside = NewIn(burning, cold, static_cast<int>(fx) + 200, kBoardY - 350, static_cast<int>(fx) + 320, kBoardY, Flame);
    Check(flames >= 300, "flames above the board (" + std::to_string(flames) + " pixels, board at " + Text(fx) + ")");
    Check(aside < flames / 10, "no flames far beside the board (" + std::to_string(aside) + " pixels)");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    FakeLeftButton(display, false);
    report.Read(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the last flames die
    // --- the chain lightning gun ---
    FakePointerMove(display, window, kLeft + 300, kTop + 500);
    apply("demo_chain_lighting_gun", "board");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    report.Read();
    Screenshot armed;
    Check(TakeScreenshot(display, window, armed), "a screenshot of the mounted chain gun");
    const std::size_t beforeChain = report.vanished.size();
    FakeLeftButton(display, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    Screenshot chain;
    save(chain, Beside(screenshotPath, "-3"), "the chain's screenshot");
    FakeLeftButton(display, false);
    const int chainBolts = NewIn(chain, armed, 0, 0, 800, kBoardY, Bolt);
    Check(chainBolts >= 150, "chain bolts in the level (" + std::to_string(chainBolts) + " pixels)");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    report.Read(50);
    Check(report.vanished.size() >= beforeChain + 2,
          "bricks the chain passed are gone (" + std::to_string(report.vanished.size() - beforeChain) + ")");

    // --- the lightning strike ---
    Check(send("balls 2\n"), "the program takes more balls");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    report.Read();
    Screenshot calm;
    Check(TakeScreenshot(display, window, calm), "a screenshot before the strike");
    const std::size_t vanishedBefore = report.vanished.size();
    apply("demo_lighting_both", "level");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Screenshot strike;
    save(strike, Beside(screenshotPath, "-2"), "the strike's screenshot");
    const int bolts = NewIn(strike, calm, 0, 0, 800, kBoardY, Bolt);
    Check(bolts >= 600, "bolt strips in the level (" + std::to_string(bolts) + " pixels)");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    report.Read(50);
    Check(report.vanished.size() > vanishedBefore,
          "bricks on the bolts are gone (" + std::to_string(report.vanished.size() - vanishedBefore) + ")");

    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
