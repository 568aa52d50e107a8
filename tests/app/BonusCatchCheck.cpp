// The windowed check of thrown capsules and gems: runs board_demo_program on an X display (Xvfb in
// CI) in the game folder with the level "levels/bonus_demo.xml" (its script throws a demo capsule
// every 3 s) and the catch demo (a gem every 2 s, the board under the lowest falling capsule or
// gem, the information panel above the level), and reads the screen.
//
//   q5_bonus_catch_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// 1. While a capsule falls through the middle of the level, a screenshot must show its back
//    image (blue) around its reported centre, the glare lighter on its upper left than on its
//    lower right, and its trail behind it (opposite its velocity) where the screen was plain
//    before, more than ahead of it.
// 2. A moment after a catch, a second screenshot (beside the first with "-2") must show both
//    texts: the panel's "<bonus name>\n+<score>" in the icon template's text colour above the
//    level, and the floating bonus name in the template's text-effect colour above the catch.
// 3. The reported score and gems have grown: at least one gem caught, the score at least the
//    capsules' and gems' points.
// The level sits at (112, 84), 800 x 600.

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
constexpr int kLevelX = 112;
constexpr int kLevelY = 84;
// The information panel's label.
constexpr int kPanelX = 112;
constexpr int kPanelY = 16;
constexpr int kPanelW = 800;
constexpr int kPanelH = 60;

struct Capsule {
  float x = -1.0f, y = -1.0f, vx = 0.0f, vy = 0.0f;
};

// The program's "ready", "catch" and "caught" lines.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "ready") ready = true;
      if (word == "catch") {
        words >> score >> gems >> capsule.x >> capsule.y >> capsule.vx >> capsule.vy;
        ++frames;
      }
      if (word == "caught") {
        words >> caughtX >> caughtY;
        ++caught;
      }
    }
  }
  bool ready = false;
  int frames = 0;
  int score = 0;
  int gems = 0;
  Capsule capsule;
  int caught = 0;
  float caughtX = 0.0f, caughtY = 0.0f;

 private:
  wz::test::x11::LineReader m_Lines;
};

int Luma(const Rgb& p) { return (p.r * 3 + p.g * 6 + p.b) / 10; }

bool Inside(const Screenshot& shot, int x, int y) { return x >= 0 && y >= 0 && x < shot.width && y < shot.height; }

// Pixels within `radius` of (cx, cy) for which `test` holds.
template <typename Test>
int CountDisc(const Screenshot& shot, int cx, int cy, int radius, Test test) {
  int n = 0;
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && Inside(shot, x, y) && test(shot.At(x, y)))
        ++n;
  return n;
}

// The mean brightness of the disc.
int MeanLuma(const Screenshot& shot, int cx, int cy, int radius) {
  long sum = 0;
  int n = 0;
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && Inside(shot, x, y)) {
        sum += Luma(shot.At(x, y));
        ++n;
      }
  return n ? static_cast<int>(sum / n) : 0;
}

// Pixels of a disc that got bluer and brighter than in `before`.
int Brightened(const Screenshot& before, const Screenshot& shot, int cx, int cy, int radius) {
  int n = 0;
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius || !Inside(shot, x, y)) continue;
      const Rgb a = before.At(x, y);
      const Rgb b = shot.At(x, y);
      if (b.b - a.b >= 25 && Luma(b) - Luma(a) >= 10) ++n;
    }
  return n;
}

// Pixels of the rectangle near the colour.
int NearColour(const Screenshot& shot, int x0, int y0, int w, int h, int r, int g, int b, int tolerance) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      if (!Inside(shot, x, y)) continue;
      const Rgb p = shot.At(x, y);
      n += (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance) ? 1 : 0;
    }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  ChildProgram child;
  const char* levelOption = "--level";
  const char* level = "levels/bonus_demo.xml";
  const char* catchOption = "--catch-demo";
  const char* period = "2000";
  if (!child.Start(program,
                   {const_cast<char*>(program.c_str()), const_cast<char*>(levelOption), const_cast<char*>(level),
                    const_cast<char*>(catchOption), const_cast<char*>(period)},
                   folder, true))
    return 2;

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the bonus level");
  if (window) {
    WaitFor(10.0, [&] {
      report.Read(20);
      return report.frames > 0;
    });
    Check(report.frames > 0 && report.score == 0 && report.gems == 0,
          "the catch demo reports its frames, from score 0 and no gems");
    // Past the first frames on the screen: the level drawn, the root's white gone.
    ProgramPause(500);
    Screenshot before;
    Check(TakeScreenshot(display, window, before) && before.WhiteIn(kLevelX, kLevelY, 800, 600) < 1000,
          "a screenshot of the level before the first capsule");

    // 1. A capsule falling through the middle of the level.
    Capsule seen;
    Screenshot flying;
    bool shot = false;
    WaitFor(30.0, [&] {
      report.Read(10);
      const Capsule c = report.capsule;
      // Fast enough to draw its trail out well beyond its own back image.
      if (!(c.y > 250.0f && c.y < 450.0f && c.vy > 150.0f)) return false;
      seen = c;
      shot = TakeScreenshot(display, window, flying);
      return true;
    });
    Check(shot && SavePng(flying, screenshotPath), "a capsule in flight, saved as " + screenshotPath);
    if (shot) {
      // Where it is on the screen: the picture shown may be a frame behind the report.
      const int cx = kLevelX + static_cast<int>(std::lround(seen.x));
      const int cy = kLevelY + static_cast<int>(std::lround(seen.y));
      const int blue = CountDisc(flying, cx, cy, 18, [](const Rgb& p) { return p.b >= p.r + 40 && p.b >= p.g + 25; });
      Check(blue > 250, "its blue back image shows around (" + std::to_string(cx) + ", " + std::to_string(cy) + "): " +
                            std::to_string(blue) + " pixels");
      const int upperLeft = MeanLuma(flying, cx - 8, cy - 9, 6);
      const int lowerRight = MeanLuma(flying, cx + 8, cy + 9, 6);
      Check(upperLeft >= lowerRight + 25, "its glare lights the upper left (" + std::to_string(upperLeft) + " against " +
                                              std::to_string(lowerRight) + ")");
      const float speed = std::hypot(seen.vx, seen.vy);
      const float ux = seen.vx / speed;
      const float uy = seen.vy / speed;
      int behind = 0;
      int ahead = 0;
      // From just outside the back image (radius 22.5) outwards.
      for (int d = 32; d <= 62; d += 10) {
        behind += Brightened(before, flying, cx - static_cast<int>(ux * d), cy - static_cast<int>(uy * d), 6);
        ahead += Brightened(before, flying, cx + static_cast<int>(ux * d), cy + static_cast<int>(uy * d), 6);
      }
      Check(behind >= 20 && behind >= ahead + 15, "its trail shows behind it (" + std::to_string(behind) +
                                                      " brightened pixels behind, " + std::to_string(ahead) + " ahead; velocity " +
                                                      std::to_string(seen.vx) + ", " + std::to_string(seen.vy) + ")");
    }

    // 2. The texts a moment after the next catch (no gem caught meanwhile, whose text would take
    // the panel).
    int panelBefore = 0, panelAfter = 0, floatBefore = 0, floatAfter = 0;
    Screenshot texts;
    const int caughtBefore = report.caught;
    WaitFor(30.0, [&] {
      report.Read(20);
      return report.caught > caughtBefore;
    });
    const bool caught = report.caught > caughtBefore;
    bool clean = false;
    if (caught) {
      const float catchX = report.caughtX;
      const float catchY = report.caughtY;
      const int gems = report.gems;
      // The panel's text has faded in (400 ms); the floating text is opaque from 150 to 800 ms.
      ProgramPause(450);
      const bool taken = TakeScreenshot(display, window, texts);
      report.Read(0);
      clean = taken && report.gems == gems;
      if (taken) {
        // The demo icon template: text (140, 200, 255), text effect (200, 230, 255).
        panelBefore = NearColour(before, kPanelX, kPanelY, kPanelW, kPanelH, 140, 200, 255, 40);
        panelAfter = NearColour(texts, kPanelX, kPanelY, kPanelW, kPanelH, 140, 200, 255, 40);
        const int fx = kLevelX + static_cast<int>(catchX) - 100;
        const int fy = kLevelY + static_cast<int>(catchY) - 110;
        floatBefore = NearColour(before, fx, fy, 200, 110, 200, 230, 255, 30);
        floatAfter = NearColour(texts, fx, fy, 200, 110, 200, 230, 255, 30);
      }
    }
    Check(caught, "the board catches a capsule");
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(clean && SavePng(texts, secondPath), "a screenshot after a catch with no gem caught meanwhile, saved as " +
                                                   secondPath);
    Check(panelAfter >= panelBefore + 40, "the panel shows the bonus name and points above the level (" +
                                              std::to_string(panelBefore) + " -> " + std::to_string(panelAfter) +
                                              " pixels)");
    Check(floatAfter >= floatBefore + 30, "the bonus name floats above the catch (" + std::to_string(floatBefore) +
                                              " -> " + std::to_string(floatAfter) + " pixels)");

    // 3. Score and gems.
    WaitFor(20.0, [&] {
      report.Read(20);
      return report.gems >= 1;
    });
    report.Read(100);
    Check(report.gems >= 1, "a gem is caught (" + std::to_string(report.gems) + " gems)");
    const int least = 25 * report.caught + 10 * report.gems;
    Check(report.score >= least, "the score holds the catches' points (" + std::to_string(report.score) +
                                     ", at least " + std::to_string(least) + ")");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
