// The windowed check of bricks burnt by the flame thrower: runs board_demo_program on an X display
// (Xvfb in CI) in the game folder on "levels/checks/flame_demo.xml" (a band of red bricks of nine
// hit points above the board, so that the ball breaks none of them in the few seconds of the
// check), keeps the board in the middle through the X test extension, mounts "demo_flame_thrower"
// and holds the left button.
//
//   q5_flame_burn_check <board demo program> <game folder> <screenshot file (.png)>
//
// Screenshots: before the flames (the band whole), while they burn (saved as "-flames") and once
// the last flame has died (saved as "-after"). The check wants: flames above the board reaching
// the band; several bricks gone from the program's report, every one of them within the jet's
// reach over the board and none far beside it; on the screen, the places of the bricks gone
// changed from their red and the far bricks still drawn as before.
// The program runs on its frame clock ("--frame-clock"): every pause here is of the level's time
// (the frame line's ms), which a loaded machine stretches, and the last screenshot is taken while
// the program holds its level ("hold", answered by "held <ms>" once that frame is on the screen),
// so that it shows the frame whose bricks the report names.

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The level widget's place in the window.
constexpr int kLeft = 112;
constexpr int kTop = 84;
// The board's rest line (the demo constants) and the band's rows (the check level).
constexpr int kBoardY = 560;
constexpr int kBandTop = 289;
constexpr int kBandBottom = 401;
// How far beside the board the jet burns (its spread at its longest, plus the burn radius), and
// from where on no brick may burn.
constexpr float kReach = 120.0f;
constexpr float kFarBeside = 200.0f;

// A brick of the "bricks" lines; the program's lines: "ready", "effect", "frame", "bricks".
using Brick = ReportedBrick;
using FlameReport = BoardBrickReport;

// The flames: bright yellow to orange.
bool Flame(const Rgb& p) { return p.r > 190 && p.g > 60 && p.b < 150 && p.r - p.b > 80; }
// The flames' tips, dimmer: orange, their green well above their blue (the red bricks' green
// and blue are alike).
bool FlameTip(const Rgb& p) { return p.r > 100 && p.g > 35 && p.g > 2 * p.b + 10 && p.r > p.g; }
// The red bricks of the band.
bool RedBrick(const Rgb& p) { return p.r > 120 && p.r > p.g + 60 && p.r > p.b + 60; }

// Pixels of the rectangle (level coordinates) that pass the test in `now` and not in `before`.
template <class Test>
int NewIn(const Screenshot& now, const Screenshot& before, int x0, int y0, int x1, int y1, Test test) {
  return CountNewPixels(now, before, kLeft + x0, kTop + y0, kLeft + x1, kTop + y1, test);
}

// Red brick pixels in the middle of a brick's place (40 x 14 of its 50 x 22).
int RedAt(const Screenshot& shot, const Brick& b) {
  const int x = kLeft + static_cast<int>(b.x), y = kTop + static_cast<int>(b.y);
  return CountPixels(shot, x - 20, y - 7, x + 20, y + 7, RedBrick);
}
constexpr int kRedArea = 40 * 14;

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.StartWithOptions(program, {"--report-bricks", "--frame-clock", "--level", "levels/checks/flame_demo.xml"},
                              folder, true))
    return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };
  FlameReport report(child.output);
  // Pauses of the level's time, reading the program's lines.
  auto now = [&] { return report.ms; };
  auto read = [&] { report.Read(20); };
  auto pause = [&](double ms) { WaitProgramTime(ms, now, read); };
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    auto save = [&](Screenshot& shot, const std::string& path, const std::string& what) {
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), what + " saved as " + path);
    };
    // The board in the middle, under the band's middle column (x 400): the pointer moves there
    // once, at the frame from which the level takes it.
    const long long movedAt = MovePointerWhenTaken(display, window, kLeft + 400, kTop + 500);
    Check(movedAt == kPointerFrame, "the pointer moved once, after frame " + std::to_string(movedAt));
    WaitFor(15.0, [&] {
      report.Read();
      return report.brickLines > 5 && std::fabs(report.boardX - 400.0f) < 3.0f;
    });
    Check(report.bricks.size() == 52, "the band of 52 bricks (" + std::to_string(report.bricks.size()) + ")");
    Check(std::fabs(report.boardX - 400.0f) < 3.0f, "the board in the middle (x " + std::to_string(report.boardX) + ")");

    Check(send("effect demo_flame_thrower board\n"), "the program takes the flame thrower");
    WaitProgramTime(5000.0, now, read, [&] { return report.effect.rfind("effect demo_flame_thrower", 0) == 0; });
    Check(report.effect == "effect demo_flame_thrower applied", "the flame thrower is mounted (" + report.effect + ")");
    pause(600.0);  // it fades in
    report.Read();
    Screenshot before;
    save(before, screenshotPath, "the band before the flames");
    const std::vector<Brick> band = report.bricks;
    const std::size_t goneBefore = report.vanished.size();
    int drawn = 0;
    for (const Brick& b : band) drawn += RedAt(before, b) * 10 >= kRedArea * 8;
    Check(drawn * 10 >= static_cast<int>(band.size()) * 9,
          "the band's bricks drawn red (" + std::to_string(drawn) + " of " + std::to_string(band.size()) + ")");

    // Fire held: the jet grows until it reaches the band and burns into it; the screenshot
    // just after the first brick went.
    FakeLeftButton(display, true);
    WaitProgramTime(5000.0, now, read, [&] { return report.vanished.size() > goneBefore; });
    pause(150.0);
    Screenshot flames;
    save(flames, Beside(screenshotPath, "-flames"), "the burning");
    report.Read();
    const int bx = static_cast<int>(report.boardX);
    const int jet = NewIn(flames, before, bx - 60, kBandBottom, bx + 60, kBoardY - 20, Flame);
    const int inBand = NewIn(flames, before, bx - 100, kBandTop - 40, bx + 100, kBandBottom, FlameTip);
    const int aside = NewIn(flames, before, bx + 220, kBandTop - 40, bx + 360, kBoardY - 20, Flame);
    Check(jet >= 300, "flames above the board (" + std::to_string(jet) + " pixels)");
    Check(inBand >= 100, "flames up in the band (" + std::to_string(inBand) + " pixels)");
    Check(aside * 10 < jet, "no flames far beside the board (" + std::to_string(aside) + " pixels)");
    pause(2500.0);  // the jet burns on
    FakeLeftButton(display, false);
    pause(1500.0);  // the last flames die
    Check(HoldBoardDemo(child, report, 30.0), "the program holds its level");
    Screenshot after;
    save(after, Beside(screenshotPath, "-after"), "the band after the flames");
    ResumeBoardDemo(child);

    const std::vector<Brick> gone(report.vanished.begin() + static_cast<long>(goneBefore), report.vanished.end());
    int nearJet = 0, cleared = 0;
    for (const Brick& b : gone) {
      nearJet += std::fabs(b.x - report.boardX) <= kReach;
      cleared += RedAt(after, b) * 10 < kRedArea;
    }
    Check(gone.size() >= 3, "bricks burnt (" + std::to_string(gone.size()) + ")");
    Check(nearJet == static_cast<int>(gone.size()),
          "every brick gone stood within the jet's reach (" + std::to_string(nearJet) + " of " + std::to_string(gone.size()) + ")");
    Check(cleared == static_cast<int>(gone.size()),
          "no red left where the bricks burnt (" + std::to_string(cleared) + " of " + std::to_string(gone.size()) + ")");
    int far = 0, farKept = 0, farDrawn = 0;
    for (const Brick& b : band) {
      if (std::fabs(b.x - report.boardX) < kFarBeside) continue;
      ++far;
      for (const Brick& n : report.bricks) farKept += n.id == b.id;
      farDrawn += RedAt(after, b) * 10 >= kRedArea * 8;
    }
    Check(far >= 20 && farKept == far, "the bricks far beside the board stay (" + std::to_string(farKept) + " of " +
                                           std::to_string(far) + ")");
    Check(farDrawn * 10 >= far * 9, "and are still drawn (" + std::to_string(farDrawn) + " of " + std::to_string(far) + ")");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
