// The windowed check of scripted brick motion and hinges: runs board_demo_program on an X display
// (Xvfb in CI) in the game folder with the level "levels/checks/motion_demo.xml" and its brick report,
// and reads the screen. The level's script hinges the yellow bricks "hinge_left" and
// "hinge_right", turns the green "turner" about its centre (90 degrees every 2 s), moves the red
// "mover" between x 150 and 650 (2 s each way) and breaks "hinge_right" after about 12 s.
//
//   q5_motion_demo_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The program runs on its frame clock ("--frame-clock") and holds its level for every screenshot,
// so each picture is of exactly the last reported frame however loaded the machine is.
// 1. Two screenshots two seconds of the level's time apart (the second beside the first with
//    "-2"): the mover drawn red at each reported place, the two places far apart and the first
//    one empty of red in the second picture; the turner drawn green along its reported long axis
//    and not across it, its two angles apart; the hinge sign (a dark pin in a light steel ring)
//    at the anchor, the left brick's right edge midpoint turned with it.
// 2. Once "hinge_right" has left the report, a third screenshot ("-3"): no pin at the anchor.
// The level sits at (112, 84), 800 x 600.

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
constexpr int kLevelX = 112;
constexpr int kLevelY = 84;
constexpr float kPi = 3.14159265f;

struct Pose {
  float x = 0.0f, y = 0.0f, angle = 0.0f;
};

// The program's "ready", "frame" (the level's time in ms as its last number), "bricks" and "held"
// lines: the latest pose of every live brick.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "ready") ready = true;
      if (word == "held") held = true;
      if (word == "frame") ms = std::strtod(line.c_str() + line.find_last_of(' ') + 1, nullptr);
      if (word != "bricks") continue;
      bricks.clear();
      std::string id;
      Pose pose;
      while (words >> id >> pose.x >> pose.y >> pose.angle) bricks[id] = pose;
      ++frames;
    }
  }
  bool Has(const std::string& id) const { return bricks.count(id) != 0; }
  Pose Of(const std::string& id) const {
    const auto it = bricks.find(id);
    return it == bricks.end() ? Pose() : it->second;
  }
  bool ready = false;
  bool held = false;  // the program stands still on its last reported frame
  double ms = 0.0;    // the level's time at the last frame
  int frames = 0;
  std::map<std::string, Pose> bricks;

 private:
  wz::test::x11::LineReader m_Lines;
};

bool Inside(const Screenshot& shot, int x, int y) { return x >= 0 && y >= 0 && x < shot.width && y < shot.height; }

// The demo pictures: red (200, 50, 45), green (60, 170, 70), the hinge's pin (40, 40, 50) in a
// grey ring (about 150 to 220, channels within 20 of each other), shaded and lit.
bool Red(const Rgb& p) { return p.r >= 120 && p.r >= p.g + 70 && p.r >= p.b + 70; }
bool Green(const Rgb& p) { return p.g >= 110 && p.g >= p.r + 50 && p.g >= p.b + 50; }
bool Pin(const Rgb& p) {
  return p.r >= 25 && p.r <= 60 && p.g >= 25 && p.g <= 60 && p.b >= 35 && p.b <= 70 && p.b >= p.r;
}
bool Steel(const Rgb& p) {
  const int hi = std::max(p.r, std::max(p.g, p.b));
  const int lo = std::min(p.r, std::min(p.g, p.b));
  return lo >= 120 && hi - lo <= 30;
}

// Pixels within `radius` of the level point (x, y) for which `test` holds.
template <typename Test>
int CountDisc(const Screenshot& shot, float x, float y, int radius, Test test) {
  const int cx = kLevelX + static_cast<int>(std::lround(x));
  const int cy = kLevelY + static_cast<int>(std::lround(y));
  int n = 0;
  for (int py = cy - radius; py <= cy + radius; ++py)
    for (int px = cx - radius; px <= cx + radius; ++px)
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius && Inside(shot, px, py) && test(shot.At(px, py)))
        ++n;
  return n;
}

// The most pixels passing the test in a disc on the mover's horizontal path within `slack` pixels of
// the reported place (the mover travels 250 pixels a second).
template <typename Test>
int CountNearOnPath(const Screenshot& shot, float x, float y, int radius, int slack, Test test) {
  int best = 0;
  for (int dx = -slack; dx <= slack; dx += 2) best = std::max(best, CountDisc(shot, x + dx, y, radius, test));
  return best;
}

// Green pixels at both ends of the reported long axis (17 px out) against those across it, where a
// 26-high brick is not.
void CheckTurner(const Screenshot& shot, const Pose& t, const std::string& which) {
  const float c = std::cos(t.angle);
  const float s = std::sin(t.angle);
  const int along = CountDisc(shot, t.x + 17 * c, t.y + 17 * s, 3, Green) + CountDisc(shot, t.x - 17 * c, t.y - 17 * s, 3, Green);
  const int across = CountDisc(shot, t.x - 20 * s, t.y + 20 * c, 3, Green) + CountDisc(shot, t.x + 20 * s, t.y - 20 * c, 3, Green);
  Check(along >= 40 && across <= 4, which + ": the turner lies along its angle " + std::to_string(t.angle) + " (" +
                                        std::to_string(along) + " green pixels along, " + std::to_string(across) +
                                        " across)");
}

// The hinge's anchor: the left brick's right edge midpoint, turned with it.
Pose Anchor(const Pose& left) {
  Pose a;
  a.x = left.x + 25.0f * std::cos(left.angle);
  a.y = left.y + 25.0f * std::sin(left.angle);
  return a;
}

int PinPixels(const Screenshot& shot, const Pose& anchor) { return CountDisc(shot, anchor.x, anchor.y, 3, Pin); }
int SteelPixels(const Screenshot& shot, const Pose& anchor) {
  return CountDisc(shot, anchor.x, anchor.y, 5, Steel) - CountDisc(shot, anchor.x, anchor.y, 2, Steel);
}

bool Complete(const Report& r) {
  return r.Has("mover") && r.Has("turner") && r.Has("hinge_left") && r.Has("hinge_right");
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.StartWithOptions(program, {"--frame-clock", "--level", "levels/checks/motion_demo.xml", "--report-bricks"},
                              folder, true))
    return 2;

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  // A screenshot of the held level and the report of that frame.
  auto heldShot = [&](Screenshot& shot, Report& at) {
    const bool taken = TakeHeldScreenshot(display, window, child, report, shot);
    at = report;
    return taken;
  };
  Check(window != 0 && report.ready, "the program shows its window and starts the motion level");
  if (window) {
    WaitFor(10.0, [&] {
      report.Read(20);
      return Complete(report);
    });
    Check(Complete(report), "the report names the mover, the turner and both hinged bricks");

    // 1. The mover on its way right, near its left end, then two seconds later.
    // One way takes 2 s of the level's time.
    WaitFor(ProgramTimeAllowance(4000.0), [&] {
      report.Read(10);
      const Pose m = report.Of("mover");
      return m.x > 160.0f && m.x < 260.0f;
    });
    Screenshot first, second;
    Report atFirst(-1), atSecond(-1);
    const bool firstShot = heldShot(first, atFirst);
    WaitProgramTime(2000.0, [&] { return report.ms; }, [&] { report.Read(20); });
    const bool secondShot = heldShot(second, atSecond);
    Check(firstShot && SavePng(first, screenshotPath), "a first screenshot, saved as " + screenshotPath);
    const std::string secondPath = Beside(screenshotPath, "-2");
    Check(secondShot && SavePng(second, secondPath), "a second one two seconds of the level later, saved as " + secondPath);
    Check(Complete(atFirst) && Complete(atSecond), "every brick is reported at both screenshots");
    if (firstShot && secondShot && Complete(atFirst) && Complete(atSecond)) {
      const Pose m1 = atFirst.Of("mover");
      const Pose m2 = atSecond.Of("mover");
      const int red1 = CountNearOnPath(first, m1.x, m1.y, 8, 60, Red);
      const int red2 = CountNearOnPath(second, m2.x, m2.y, 8, 60, Red);
      const int leftBehind = CountDisc(second, m1.x, m1.y, 8, Red);
      Check(red1 >= 120 && red2 >= 120, "the mover is drawn red where it is reported, within 60 pixels along its path (" + std::to_string(red1) + " and " +
                                            std::to_string(red2) + " pixels)");
      Check(std::fabs(m2.x - m1.x) >= 150.0f && leftBehind <= 10,
            "the mover is elsewhere two seconds later (x " + std::to_string(m1.x) + " -> " + std::to_string(m2.x) + ", " +
                std::to_string(leftBehind) + " red pixels left at its first place)");

      const Pose t1 = atFirst.Of("turner");
      const Pose t2 = atSecond.Of("turner");
      CheckTurner(first, t1, "first screenshot");
      CheckTurner(second, t2, "second screenshot");
      // The angle apart as the long axis sees it (a half turn looks the same).
      float apart = std::fmod(std::fabs(t2.angle - t1.angle), kPi);
      apart = std::min(apart, kPi - apart);
      Check(apart >= 0.5f, "the turner is at another angle (" + std::to_string(t1.angle) + " -> " +
                               std::to_string(t2.angle) + ")");
      Check(std::fabs(t2.x - t1.x) < 1.0f && std::fabs(t2.y - t1.y) < 1.0f, "the turner turns about its centre");

      for (const auto& [shot, when] : {std::make_pair(&first, &atFirst), std::make_pair(&second, &atSecond)}) {
        const Pose anchor = Anchor(when->Of("hinge_left"));
        const Pose right = when->Of("hinge_right");
        const float gap = std::hypot(right.x - 25.0f * std::cos(right.angle) - anchor.x,
                                     right.y - 25.0f * std::sin(right.angle) - anchor.y);
        const int pin = PinPixels(*shot, anchor);
        const int steel = SteelPixels(*shot, anchor);
        Check(gap < 3.0f && pin >= 6 && steel >= 25,
              "the hinge sign shows at its anchor (" + std::to_string(anchor.x) + ", " + std::to_string(anchor.y) +
                  "): " + std::to_string(pin) + " pin and " + std::to_string(steel) + " steel pixels; the partner's edge " +
                  std::to_string(gap) + " away");
      }
    }

    // 2. The partner broken: the sign is gone.
    // The script breaks it about 12 s into the level.
    WaitFor(ProgramTimeAllowance(14000.0), [&] {
      report.Read(20);
      return report.Has("hinge_left") && !report.Has("hinge_right");
    });
    Check(report.Has("hinge_left") && !report.Has("hinge_right"), "the script breaks the hinge's partner");
    WaitProgramTime(300.0, [&] { return report.ms; }, [&] { report.Read(20); });
    Screenshot third;
    Report atThird(-1);
    const bool thirdShot = heldShot(third, atThird);
    const std::string thirdPath = Beside(screenshotPath, "-3");
    Check(thirdShot && SavePng(third, thirdPath), "a screenshot after the break, saved as " + thirdPath);
    if (thirdShot) {
      const Pose anchor = Anchor(atThird.Of("hinge_left"));
      const int pin = PinPixels(third, anchor);
      const int steel = SteelPixels(third, anchor);
      Check(pin == 0 && steel <= 5, "no hinge sign at the anchor (" + std::to_string(anchor.x) + ", " +
                                        std::to_string(anchor.y) + "): " + std::to_string(pin) + " pin and " +
                                        std::to_string(steel) + " steel pixels");
    }
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
