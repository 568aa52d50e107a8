// The windowed check of the bonus-icon column: runs board_demo_program on an X display (Xvfb in CI)
// in the game folder, puts the demo's counting-down board effect ("demo_countdown", 5 s) on the
// board, and reads the screen.
//
//   q5_board_icons_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// Once the program reports the icon (":" and a number), a screenshot must show the icon's framed
// plate and its text in the column at the level's lower-left corner (level origin (112, 84),
// 800 x 600; the demo's bonus list offset (4, -4); a plate 64 x 32). When the effect has ended
// and its icon has faded (the program reports an empty column), a second screenshot, taken a hide
// delay after the detach, shows the column empty. The screenshots are saved as the given file and
// beside it with "-2".

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The icon's slot on the screen.
constexpr int kSlotX = 112 + 4;
constexpr int kSlotY = 84 + 600 - 4 - 32;
constexpr int kSlotW = 64;
constexpr int kSlotH = 32;

// The program's "ready" and "icons" lines.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line.rfind("effect ", 0) == 0) effect = line;
      if (line.rfind("icons ", 0) == 0) icons = line;
    }
  }
  bool ready = false;
  std::string effect;
  std::string icons;

 private:
  LineReader m_Lines;
};

// Pixels of the plate's light frame (200, 205, 215) and of the text colour (250, 245, 200) in the
// slot, within a small tolerance for the panel's 254 modulation.
int Near(const Screenshot& shot, int r, int g, int b, int x0, int x1) {
  int n = 0;
  for (int y = kSlotY; y < kSlotY + kSlotH; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = shot.At(x, y);
      n += (std::abs(p.r - r) <= 6 && std::abs(p.g - g) <= 6 && std::abs(p.b - b) <= 6) ? 1 : 0;
    }
  return n;
}
int FramePixels(const Screenshot& shot) { return Near(shot, 200, 205, 215, kSlotX, kSlotX + kSlotW); }
int TextPixels(const Screenshot& shot) { return Near(shot, 250, 245, 200, kSlotX + 31, kSlotX + kSlotW - 2); }

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.Start(program, {const_cast<char*>(program.c_str())}, folder, true)) return 2;
  auto send = [&](const char* line) { return write(child.input, line, std::char_traits<char>::length(line)) > 0; };

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    ProgramPause(500);
    Screenshot before;
    Check(TakeScreenshot(display, window, before), "a screenshot before the effect");
    Check(send("effect demo_countdown board\n"), "the program takes the effect command");
    WaitFor(10.0, [&] {
      report.Read(50);
      return report.icons.rfind("icons 1 :", 0) == 0;
    });
    Check(report.effect == "effect demo_countdown applied", "the effect is on the board (" + report.effect + ")");
    Check(report.icons.rfind("icons 1 :", 0) == 0, "the column holds the icon with its time (" + report.icons + ")");
    // Past the slide-in (300 ms).
    ProgramPause(800);
    Screenshot shown;
    Check(TakeScreenshot(display, window, shown) && SavePng(shown, screenshotPath),
          "the first screenshot is saved as " + screenshotPath);
    const int frameBefore = FramePixels(before);
    const int frameShown = FramePixels(shown);
    const int textShown = TextPixels(shown);
    Check(frameShown > 100 && frameShown > frameBefore + 100,
          "the icon's plate shows in the lower-left column (" + std::to_string(frameBefore) + " -> " +
              std::to_string(frameShown) + " frame pixels)");
    Check(textShown > 10, "its text \":\" and a number shows (" + std::to_string(textShown) + " pixels)");

    // 5 s of countdown, then the fade (400 ms); the program reports the empty column.
    WaitFor(20.0, [&] {
      report.Read(50);
      return report.icons.rfind("icons 0", 0) == 0;
    });
    Check(report.icons.rfind("icons 0", 0) == 0, "the icon leaves the column (" + report.icons + ")");
    ProgramPause(300);
    Screenshot gone;
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(TakeScreenshot(display, window, gone) && SavePng(gone, secondPath),
          "the second screenshot is saved as " + secondPath);
    const int frameGone = FramePixels(gone);
    Check(frameGone <= frameBefore + 10 && TextPixels(gone) <= TextPixels(before) + 5,
          "the column is empty a hide delay after the detach (" + std::to_string(frameGone) + " frame pixels)");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
