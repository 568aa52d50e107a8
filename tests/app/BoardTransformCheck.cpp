// The windowed check of the board kinds: runs board_demo_program on an X display (Xvfb in CI) in
// the game folder and steers the board through the X test extension, under the ball.
//
//   q5_board_transform_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The board grows ("board_grow"): the next screenshot shows it wider. The transformation for the
// cannon ("weapon_transform_effect", "demo_cannon"): a screenshot during it shows the light of its
// strips at the board's middle and at both ends, a later one the cannon's barrels at the board's
// corners. The magnet ("bonus_magnet"): a capsule dropped far from the parked board is drawn, a
// second later, nearer the board's x than its straight fall would put it, and nothing is drawn
// where the straight fall would be. The life loss ("life_loss"): the board is drawn faint and the
// ball falls through it. The screenshots are saved as the given file and beside it with "-2" ..
// "-6".

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The level widget's place in the window and the level's width.
constexpr int kLeft = 112;
constexpr int kTop = 84;
constexpr float kLevelWidth = 800.0f;
// The board's rest line (the demo constants), level coordinates.
constexpr int kBoardY = 560;

struct Place {
  float x = 0.0f, y = 0.0f;
};

// The program's lines: "ready", "effect", "capsule", "held", per frame "frame" and, with
// "kinds", "balls".
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line.rfind("effect ", 0) == 0) effect = line;
      if (line.rfind("capsule ", 0) == 0) std::istringstream(line.substr(8)) >> capsuleX >> capsuleY;
      if (line.rfind("held ", 0) == 0) held = true;
      // With "kinds": "balls <count> <x> <y> ..." for every ball in play.
      if (line.rfind("balls ", 0) == 0) {
        std::istringstream words(line.substr(6));
        int count = 0;
        words >> count;
        ballPlaces.clear();
        for (Place p; words >> p.x >> p.y;) ballPlaces.push_back(p);
      }
      if (line.rfind("frame ", 0) == 0) {
        std::istringstream words(line.substr(6));
        float x = -1.0f, y = -1.0f, skip = 0.0f;
        words >> x >> y >> boardX >> half >> boardWidth >> balls >> skip >> skip >> skip >> skip >> ms;
        // The ball's step since the last frame, for the autopilot's aim.
        if (x >= 0.0f && ballX >= 0.0f) {
          stepX = x - ballX;
          stepY = y - ballY;
        }
        ballX = x;
        ballY = y;
        ++frames;
        // A ball under the board's middle line within its span: it went through the board (a
        // bounce turns it above the board's top).
        if (ballY > kBoardY + 15.0f && ballY < kBoardY + 80.0f && std::fabs(ballX - boardX) < boardWidth / 2.0f)
          ++crossings;
        if (ballY >= 0.0f) {
          lastX = ballX;
          lastY = ballY;
          lastBoardX = boardX;
        }
      }
    }
  }
  bool ready = false;
  std::string effect;
  float ballX = -1.0f, ballY = -1.0f;
  float stepX = 0.0f, stepY = 0.0f;
  // The level's time (ms) at the last frame line.
  double ms = 0.0;
  float boardX = -1.0f, half = 0.0f, boardWidth = 0.0f;
  int balls = 0;
  int frames = 0;
  int crossings = 0;
  // The last place a ball was seen in, and the board's x then.
  float lastX = -1.0f, lastY = -1.0f, lastBoardX = -1.0f;
  float capsuleX = -1.0f, capsuleY = -1.0f;
  std::vector<Place> ballPlaces;  // every ball, once "kinds" was sent
  bool held = false;              // the program stands still on its last reported frame

 private:
  LineReader m_Lines;
};

// The transformation's light: cyan to white, blue strongest.
bool Glow(const Rgb& p) { return p.b > 150 && p.g > p.b * 3 / 4 && p.r + 25 < p.g; }
// The barrel's steel: grey with a touch of blue.
// The demo capsule's blues (its rim and its light trail); the balls' purple trails are not.
bool CapsuleBlue(const Rgb& p) { return p.b > 90 && p.b > p.r + 60 && p.b > p.g + 20; }
bool Steel(const Rgb& p) { return p.r >= 120 && p.r <= 235 && std::abs(p.r - p.g) <= 12 && p.b >= p.r && p.b - p.r <= 30; }

// Pixels of the rectangle (level coordinates) that pass the test in `now` and not in `before`.
template <class Test>
int NewIn(const Screenshot& now, const Screenshot& before, int x0, int y0, int x1, int y1, Test test) {
  return CountNewPixels(now, before, kLeft + x0, kTop + y0, kLeft + x1, kTop + y1, test);
}

// Pixels of the rectangle (level coordinates) that differ clearly between the two screenshots.
int Changed(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1) {
  return CountChangedPixels(a, b, kLeft + x0, kTop + y0, kLeft + x1, kTop + y1);
}

// The same, leaving out the pixels within 16 of a ball in either picture (level coordinates).
int ChangedBesideBalls(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1,
                       const std::vector<Place>& balls) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      bool nearBall = false;
      for (const Place& ball : balls) nearBall = nearBall || std::hypot(ball.x - x, ball.y - y) < 16.0f;
      if (!nearBall) n += ColourDistance(a.At(kLeft + x, kTop + y), b.At(kLeft + x, kTop + y)) > 60 ? 1 : 0;
    }
  return n;
}

// The mean colour difference over the rectangle.
double MeanDifference(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1) {
  double sum = 0.0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) sum += ColourDistance(a.At(kLeft + x, kTop + y), b.At(kLeft + x, kTop + y));
  return n ? sum / n : 0.0;
}

std::string Text(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  ChildProgram child;
  // The game's timers on the program's frame clock, so the effects keep step with the balls and
  // with the level's time the check waits on.
  if (!child.StartWithOptions(program, {"--frame-clock"}, folder, true)) return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };
  Report report(child.output);

  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    auto save = [&](Screenshot& shot, const std::string& path, const std::string& what) {
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), what + " is saved as " + path);
    };
    // The mouse that puts the board's centre at level x (the level's mouse path).
    auto boardTo = [&](float x) {
      const float span = kLevelWidth - 2.0f * report.half;
      const float mouse = span > 0.0f ? (x - report.half) * kLevelWidth / span : x;
      FakePointerMove(display, window, kLeft + static_cast<int>(std::lround(mouse)), kTop + 500);
    };
    // The spans below are the level's seconds, which a slow machine stretches.
    auto now = [&] { return report.ms; };
    // Keeps the board where the first ball comes down for that long (or until `done`).
    BoardAutopilot autopilot(display, window, kLeft, kTop, kLevelWidth);
    auto follow = [&](double seconds, const std::function<bool()>& done) {
      return WaitProgramTime(seconds * 1000.0, now, [&] {
        report.Read(15);
        autopilot.Follow(report);
      }, done);
    };
    // Reads the program's lines for that long.
    auto pause = [&](double seconds) { WaitProgramTime(seconds * 1000.0, now, [&] { report.Read(15); }); };
    // Sends the command and waits for its answer; the board follows the ball meanwhile unless it
    // is parked.
    auto apply = [&](const std::string& command, const std::string& id, bool parked = false) {
      report.effect.clear();
      Check(send(command + "\n"), "the program takes " + command);
      auto answered = [&] { return report.effect.rfind("effect " + id, 0) == 0; };
      if (parked)
        WaitProgramTime(5000.0, now, [&] { report.Read(15); }, answered);
      else
        follow(5.0, answered);
      Check(report.effect == "effect " + id + " applied", id + " is on the board (" + report.effect + ")");
    };
    follow(10.0, [&] { return report.frames > 10 && report.boardX > 0.0f; });
    Check(report.boardX > 0.0f && report.ballX >= 0.0f, "a board and a ball in play");
    // Spare balls, in case the followed one is lost while the board is parked.
    send("balls 3\n");
    follow(1.0, nullptr);

    // --- the board grows ---
    const float widthBefore = report.boardWidth;
    Screenshot narrow;
    Check(TakeScreenshot(display, window, narrow), "a screenshot of the medium board");
    const float xBefore = report.boardX;
    apply("effect board_grow board", "board_grow");
    // Parked where it was, so the two pictures compare.
    boardTo(xBefore);
    pause(1.0);
    Screenshot wide;
    save(wide, screenshotPath, "the grown board's screenshot");
    Check(report.boardWidth > widthBefore + 10.0f,
          "the board is wider (" + Text(widthBefore) + " -> " + Text(report.boardWidth) + ")");
    const int left0 = static_cast<int>(xBefore - widthBefore / 2.0f);
    const int right0 = static_cast<int>(xBefore + widthBefore / 2.0f);
    const int grownLeft = Changed(wide, narrow, left0 - 14, kBoardY - 8, left0 - 2, kBoardY + 8);
    const int grownRight = Changed(wide, narrow, right0 + 2, kBoardY - 8, right0 + 14, kBoardY + 8);
    Check(grownLeft >= 60 && grownRight >= 60, "the board is drawn beyond both old ends (" + Text(grownLeft) + ", " +
                                                   Text(grownRight) + " pixels)");

    // --- the transformation for the cannon ---
    // Parked, so that what is new in the screenshots is the transformation's.
    send("balls 3\n");
    follow(1.0, nullptr);
    boardTo(report.boardX);
    pause(0.2);
    Screenshot plain;
    Check(TakeScreenshot(display, window, plain), "a screenshot before the transformation");
    apply("transform weapon_transform_effect demo_cannon", "weapon_transform_effect", true);
    pause(0.6);
    report.Read();
    const float tx = report.boardX;
    Screenshot glowing;
    save(glowing, Beside(screenshotPath, "-2"), "the transformation's screenshot");
    const int left = static_cast<int>(tx - report.boardWidth / 2.0f);
    const int right = static_cast<int>(tx + report.boardWidth / 2.0f);
    const int middle = NewIn(glowing, plain, static_cast<int>(tx) - 32, kBoardY - 40, static_cast<int>(tx) + 32,
                             kBoardY + 10, Glow);
    const int leftEnd = NewIn(glowing, plain, left - 8, kBoardY - 40, left + 24, kBoardY + 10, Glow);
    const int rightEnd = NewIn(glowing, plain, right - 24, kBoardY - 40, right + 8, kBoardY + 10, Glow);
    Check(middle >= 40, "the transformation's light at the board's middle (" + Text(middle) + " pixels)");
    Check(leftEnd >= 20 && rightEnd >= 20,
          "and at both its ends (" + Text(leftEnd) + ", " + Text(rightEnd) + " pixels)");
    // 1.6 s of transformation, the cannon mounted half-way and faded in over 0.4 s.
    pause(2.0);
    report.Read();
    const int cannonLeft = static_cast<int>(report.boardX - report.boardWidth / 2.0f);
    const int cannonRight = static_cast<int>(report.boardX + report.boardWidth / 2.0f);
    Screenshot armed;
    save(armed, Beside(screenshotPath, "-3"), "the mounted cannon's screenshot");
    const int top = kBoardY - 20;
    const int steelLeft = NewIn(armed, plain, cannonLeft, top - 24, cannonLeft + 16, top + 8, Steel);
    const int steelRight = NewIn(armed, plain, cannonRight - 16, top - 24, cannonRight, top + 8, Steel);
    Check(steelLeft >= 30 && steelRight >= 30,
          "the cannon's barrels at the board's corners (" + Text(steelLeft) + ", " + Text(steelRight) + " pixels)");
    // The transformation's light is gone for good; a ball bouncing off the board there dips the
    // board's lit top below where it stood in the screenshot before, for a few frames: a later
    // screenshot (five at most, 0.3 s apart) is taken while the light seems to be there.
    auto glowAt = [&](const Screenshot& shot) {
      return NewIn(shot, plain, static_cast<int>(tx) - 32, kBoardY - 40, static_cast<int>(tx) + 32, kBoardY + 10, Glow);
    };
    int glowLeft = glowAt(armed);
    std::string glowSeen = Text(glowLeft);
    for (int i = 0; i < 5 && glowLeft >= middle / 4; ++i) {
      pause(0.3);
      Screenshot later;
      if (!TakeScreenshot(display, window, later)) break;
      glowLeft = glowAt(later);
      glowSeen += ", " + Text(glowLeft);
    }
    Check(glowLeft < middle / 4, "the transformation is over (" + glowSeen + " light pixels)");
    send("balls 3\n");
    follow(1.0, nullptr);

    // --- the bonus magnet ---
    constexpr float kParked = 620.0f;
    constexpr float kDropX = 150.0f;
    boardTo(kParked);
    apply("effect bonus_magnet board", "bonus_magnet", true);
    // Every ball's place from here on: the balls in play fly through the boxes compared below,
    // so their places in both (held) pictures are left out.
    send("kinds\n");
    pause(0.3);
    Screenshot empty;
    Check(TakeHeldScreenshot(display, window, child, report, empty), "a screenshot before the capsule");
    std::vector<Place> balls = report.ballPlaces;
    Check(send("bonus demo_fast " + Text(kDropX) + " 60 80\n"), "the program drops a capsule");
    pause(1.2);
    Screenshot pulled;
    Check(TakeHeldScreenshot(display, window, child, report, pulled), "the pulled capsule's screenshot");
    const std::string pulledPath = Beside(screenshotPath, "-4");
    Check(SavePng(pulled, pulledPath), "the pulled capsule's screenshot is saved as " + pulledPath);
    const float cx = report.capsuleX, cy = report.capsuleY;
    balls.insert(balls.end(), report.ballPlaces.begin(), report.ballPlaces.end());
    Check(cy > 60.0f && cx > kDropX + 40.0f && cx < kParked + 100.0f,
          "the capsule moved towards the board (" + Text(cx) + ", " + Text(cy) + "; dropped at " + Text(kDropX) +
              ", board at " + Text(report.boardX) + ")");
    if (cy > 0.0f) {
      // A box around the capsule's reported place (the picture is of that very frame).
      const int atCapsule = ChangedBesideBalls(pulled, empty, static_cast<int>(cx) - 30, static_cast<int>(cy) - 30,
                                               static_cast<int>(cx) + 30, static_cast<int>(cy) + 30, balls);
      // Where a straight fall would put it: none of the capsule's blues there (the balls' trails
      // may cross that box between the two pictures).
      const int atStraightFall = NewIn(pulled, empty, static_cast<int>(kDropX) - 30, static_cast<int>(cy) - 30,
                                       static_cast<int>(kDropX) + 30, static_cast<int>(cy) + 30, CapsuleBlue);
      Check(atCapsule >= 40, "the capsule is drawn where it is (" + Text(atCapsule) + " pixels)");
      Check(atStraightFall < atCapsule / 4,
            "and not where a straight fall would put it (" + Text(atStraightFall) + " pixels)");
    }

    send("balls 3\n");

    // --- the life loss ---
    // With the ball high in the level: the board solid, then that place without it, then the
    // board faint there.
    follow(20.0, [&] { return report.ballX >= 0.0f && report.ballY < kBoardY - 300.0f; });
    const float lx = report.boardX;
    const int x0 = static_cast<int>(lx) - 40, x1 = static_cast<int>(lx) + 40;
    boardTo(lx);
    pause(0.1);
    Screenshot solid;
    Check(TakeScreenshot(display, window, solid), "a screenshot of the solid board");
    boardTo(lx < 400.0f ? lx + 250.0f : lx - 250.0f);
    pause(0.1);
    Screenshot away;
    Check(TakeScreenshot(display, window, away), "a screenshot without the board there");
    boardTo(lx);
    const int crossings = report.crossings;
    apply("effect life_loss board", "life_loss");
    boardTo(lx);
    pause(0.1);
    Screenshot faint;
    save(faint, Beside(screenshotPath, "-5"), "the faint board's screenshot");
    const double solidContrast = MeanDifference(solid, away, x0, kBoardY - 10, x1, kBoardY + 10);
    const double faintContrast = MeanDifference(faint, away, x0, kBoardY - 10, x1, kBoardY + 10);
    Check(solidContrast > 30.0 && faintContrast < solidContrast * 0.65,
          "the board is drawn faint (contrast " + Text(solidContrast) + " -> " + Text(faintContrast) + ")");
    follow(25.0, [&] { return report.crossings > crossings; });
    Check(report.crossings > crossings, "a ball falls through the board (last seen at " + Text(report.lastX) + ", " +
                                            Text(report.lastY) + ", board at " + Text(report.lastBoardX) + ")");
    Screenshot through;
    save(through, Beside(screenshotPath, "-6"), "the screenshot after the ball fell through");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
