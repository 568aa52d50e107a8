// The windowed check of the ball effects on the board harness: runs board_demo_program on an X
// display (Xvfb in CI) in a copy of the game folder whose "game.xml" turns "debug_render" on, and
// puts on the ball, every 4 s of level time, the next of the demo effects "demo_ball_grow",
// "demo_ball_speed_up", "demo_ball_crazy", "demo_ball_bonus_drop" and "demo_ball_bonus_brick"
// (from "properties/effects.xml"). An autopilot keeps the board under the ball through the X test
// extension. The program runs its timers on its frame clock ("--frame-clock"), so that the
// effects' times pass with the ball's flight however slow the frames are.
//
//   q5_ball_effects_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// It checks what the program reports (a bigger diameter, a higher speed, three bonuses, a new
// brick behind the ball) and what the screen shows: the grown ball covers more pixels, white lies
// along the places the crazy ball went through, a capsule shows where the program says the first
// bonus is, and the new brick's orange picture (or, under a picture of a higher layer, its debug
// outline) shows where the program says the brick is, each against a screenshot taken before the
// effect. The screenshots are saved as the given file (before the first effect) and beside it with
// "-grown", "-sane" and "-crazy", "-plain" and "-bonuses", "-unbricked" and "-brick".

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr int kLevelWidth = 800;
constexpr int kLevelHeight = 600;

struct Balls {
  float diameter = -1.0f, speed = -1.0f;
  int bonuses = 0;
  float bonusX = -1.0f, bonusY = -1.0f, brickX = -1.0f, brickY = -1.0f;
};

// The program's report: frames counted (20 ms of level time each), the ball's place, the effects
// applied and the last "balls" line.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line == "lose") lost = true;
      if (line.rfind("held ", 0) == 0) held = true;
      if (line.rfind("effect ", 0) == 0) effects.push_back(line);
      if (line.rfind("frame ", 0) == 0) {
        ++frames;
        std::istringstream in(line.substr(6));
        float x = -1.0f, y = -1.0f, width = 0.0f;
        int ballCount = 0, brickCount = 0;
        if (in >> x >> y >> boardX >> half >> width >> ballCount >> brickCount) {
          // The ball's step since the last frame, for the autopilot's aim.
          if (x >= 0.0f && ballX >= 0.0f) {
            stepX = x - ballX;
            stepY = y - ballY;
          }
          ballX = x;
          ballY = y;
          if (recording && x >= 0.0f) path.push_back({x, y});
          brickRise = brickCount > bricks && bricks >= 0;
          bricks = brickCount;
        }
      }
      if (line.rfind("balls ", 0) == 0) {
        std::istringstream in(line.substr(6));
        Balls b;
        if (in >> b.diameter >> b.speed >> b.bonuses >> b.bonusX >> b.bonusY >> b.brickX >> b.brickY) {
          // Bonuses leave when caught or lost: each rise of the count is a drop.
          if (b.bonuses > balls.bonuses) drops += b.bonuses - balls.bonuses;
          if (firstDiameter < 0.0f) firstDiameter = b.diameter;
          // A brick that joined the level in this frame is the last one.
          if (brickRise) {
            droppedX = b.brickX;
            droppedY = b.brickY;
            ++brickDrops;
          }
          balls = b;
        }
      }
    }
  }
  bool Applied(const std::string& id) const {
    return std::find(effects.begin(), effects.end(), "effect " + id + " applied") != effects.end();
  }
  bool ready = false;
  bool lost = false;
  bool held = false;  // the program stands still on its last reported frame
  long frames = 0;
  int drops = 0;
  int bricks = -1;
  bool brickRise = false;
  int brickDrops = 0;
  float droppedX = -1.0f, droppedY = -1.0f;
  float firstDiameter = -1.0f;
  float ballX = -1.0f, ballY = -1.0f, boardX = 0.0f, half = 0.0f;
  float stepX = 0.0f, stepY = 0.0f;
  // The ball's places, frame by frame, while recording.
  bool recording = false;
  std::vector<std::pair<float, float>> path;
  Balls balls;
  std::vector<std::string> effects;

 private:
  wz::test::x11::LineReader m_Lines;
};

// The ball's magenta (its stripe is pale pink).
bool IsBall(const Rgb& p) { return p.r > 120 && p.g < 100 && p.b > 90 && p.r > p.b; }
// The capsule's dark blue back and its lighter ring.
bool IsCapsule(const Rgb& p) { return p.b > 80 && p.b > p.r + 50 && p.b > p.g + 40 && p.r < 110; }
// The bonus brick's shaded orange.
bool IsOrange(const Rgb& p) { return p.r > 150 && p.g > 70 && p.g < 200 && p.b < 90 && p.r > p.g + 40; }
// The debug path's white.
bool IsWhite(const Rgb& p) { return p.r > 235 && p.g > 235 && p.b > 235; }

// Pixels the test accepts in a box of the level (level coordinates), clipped to the level.
int Count(const Screenshot& shot, const std::function<bool(const Rgb&)>& test, int x0 = 0, int y0 = 0,
          int w = kLevelWidth, int h = kLevelHeight) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y0 + h, kLevelHeight); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, kLevelWidth); ++x) n += test(shot.At(kLeft + x, kTop + y));
  return n;
}

// A box of the side centred on a level point.
int CountAround(const Screenshot& shot, const std::function<bool(const Rgb&)>& test, float x, float y, int side) {
  return Count(shot, test, static_cast<int>(x) - side / 2, static_cast<int>(y) - side / 2, side, side);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, data, screenshotPath)) return 2;
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(data, folder, DebugRenderOn)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;

  // Every 4 s of level time from 1 s on, the next effect on the ball: the effect i comes with the
  // program's frame line FrameOf(i) (one line per 20 ms step).
  const auto FrameOf = [](int i) { return static_cast<long>((1000 + 4000 * i) / 20 + 1); };
  const char* const kEffects[] = {"demo_ball_grow", "demo_ball_speed_up", "demo_ball_crazy", "demo_ball_bonus_drop",
                                  "demo_ball_bonus_brick"};
  std::vector<std::string> words = {program, "--frame-clock"};
  for (int i = 0; i < 5; ++i)
    for (const std::string& word : {std::string("--effect"), std::string(kEffects[i]), std::string("ball"),
                                    std::to_string(1000 + 4000 * i)})
      words.push_back(word);
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());

  ChildProgram child;
  if (!child.Start(program, arguments, folder.string(), true)) return 2;
  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    BoardAutopilot autopilot(display, window, kLeft, kTop, static_cast<float>(kLevelWidth));
    // Plays on (the board under the ball) until the condition holds or the level time runs out.
    const auto playUntil = [&](double seconds, const std::function<bool()>& done) {
      return WaitFor(seconds, [&] {
        report.Read(10);
        autopilot.Follow(report);
        return done() || child.Ended() || report.lost;
      });
    };
    const auto playFrames = [&](long frames) {
      const long until = report.frames + frames;
      playUntil(120.0, [&] { return report.frames >= until; });
    };
    // The screen of the last reported frame: the program holds its level still while the
    // screenshot is taken (on a slow machine that takes many frames' time, in which the ball
    // would run on without the autopilot and away from what the report says).
    const auto shoot = [&](const char* suffix, Screenshot& shot) {
      const std::string path = suffix[0] ? Beside(screenshotPath, suffix) : screenshotPath;
      Check(HoldBoardDemo(child, report, 60.0), std::string("the program holds still for the screenshot ") + path);
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), std::string("a screenshot saved as ") + path);
      Check(ResumeBoardDemo(child), "the program takes the go command");
    };

    // Before: the ball at its own size.
    playFrames(40);
    Screenshot before;
    shoot("", before);

    // Grown: a larger diameter, and the ball covers more of the screen.
    playUntil(120.0, [&] { return report.Applied("demo_ball_grow") && report.balls.diameter > 0.0f; });
    Check(report.Applied("demo_ball_grow"), "the grow effect is on the ball");
    const float diameter = report.firstDiameter;
    playFrames(60);
    Screenshot grown;
    shoot("-grown", grown);
    Check(report.balls.diameter > diameter + 4.0f, "the ball grew (" + std::to_string(diameter) + " -> " +
                                                       std::to_string(report.balls.diameter) + ")");
    const int ballBefore = Count(before, IsBall);
    const int ballGrown = Count(grown, IsBall);
    Check(ballGrown > ballBefore * 14 / 10 && ballBefore > 50,
          "the grown ball is wider on the screen (" + std::to_string(ballBefore) + " -> " + std::to_string(ballGrown) +
              " pixels)");

    // Faster.
    playUntil(120.0, [&] { return report.Applied("demo_ball_speed_up"); });
    const float speed = report.balls.speed;
    playFrames(90);
    // +80, or up to the demo's "normal" maximum of 380.
    Check(report.Applied("demo_ball_speed_up") && report.balls.speed >= std::min(speed + 75.0f, 375.0f),
          "the speed-up raised the speed (" + std::to_string(speed) + " -> " + std::to_string(report.balls.speed) + ")");

    // Crazy: its path in white.
    playUntil(120.0, [&] { return report.Applied("demo_ball_crazy"); });
    Screenshot sane;
    shoot("-sane", sane);
    report.recording = true;
    playFrames(100);
    report.recording = false;
    Screenshot crazy;
    shoot("-crazy", crazy);
    // The places the ball went through since, each with white next to it (the line drawn through
    // the recorded places), against the same places before the effect.
    int along = 0, alongBefore = 0;
    for (const auto& p : report.path) {
      along += CountAround(crazy, IsWhite, p.first, p.second, 5) > 0;
      alongBefore += CountAround(sane, IsWhite, p.first, p.second, 5) > 0;
    }
    const int places = static_cast<int>(report.path.size());
    Check(report.Applied("demo_ball_crazy") && places >= 90 && along - alongBefore > places / 2,
          "the crazy ball's path shows in white (" + std::to_string(alongBefore) + " -> " + std::to_string(along) +
              " of " + std::to_string(places) + " places)");

    // Bonuses: three capsules, the first where the program says. The first drop comes in the frame
    // the effect is applied: the screen is taken just before.
    playUntil(120.0, [&] { return report.frames >= FrameOf(3) - 10; });
    Screenshot plain;
    shoot("-plain", plain);
    playUntil(120.0, [&] { return report.Applied("demo_ball_bonus_drop"); });
    playUntil(60.0, [&] { return report.balls.bonuses >= 2; });
    playFrames(3);
    Screenshot bonuses;
    shoot("-bonuses", bonuses);
    const Balls dropped = report.balls;
    const int capsule = CountAround(bonuses, IsCapsule, dropped.bonusX, dropped.bonusY, 70);
    const int capsuleBefore = CountAround(plain, IsCapsule, dropped.bonusX, dropped.bonusY, 70);
    Check(dropped.bonuses >= 2 && capsule > capsuleBefore + 150,
          "a capsule falls where the program puts the first bonus (" + std::to_string(capsuleBefore) + " -> " +
              std::to_string(capsule) + " pixels at " + std::to_string(dropped.bonusX) + ", " +
              std::to_string(dropped.bonusY) + ")");
    playFrames(80);
    // The level's chance bricks the ball breaks meanwhile drop capsules of their own.
    Check(report.drops >= 3, "the ball dropped its three bonuses (" + std::to_string(report.drops) +
                                 " capsules with the chance bricks' drops)");

    // A brick behind the ball: its orange picture, or, where it lies under a picture of a higher
    // layer (the level's bricks), its debug outline.
    playUntil(120.0, [&] { return report.frames >= FrameOf(4) - 10; });
    Screenshot unbricked;
    shoot("-unbricked", unbricked);
    // The screen right after a drop. A brick dropped over the board (the ball just left it) lies
    // under the board's picture, and one the ball broke at once is gone: those are passed over for
    // the next of the three drops.
    playUntil(120.0, [&] { return report.Applied("demo_ball_bonus_brick") && report.brickDrops > 0; });
    Screenshot brick;
    for (int drop = 1; drop <= 3; ++drop) {
      playUntil(30.0, [&] { return report.brickDrops >= drop; });
      const int standing = report.bricks;
      const bool overBoard = report.droppedY > 470.0f;
      playFrames(1);
      shoot("-brick", brick);
      if (report.bricks >= standing && !overBoard) break;
    }
    Balls made;
    made.brickX = report.droppedX;
    made.brickY = report.droppedY;
    const int orange = CountAround(brick, IsOrange, made.brickX, made.brickY, 40);
    const int orangeBefore = CountAround(unbricked, IsOrange, made.brickX, made.brickY, 40);
    const int outline = CountAround(brick, IsWhite, made.brickX, made.brickY, 40);
    const int outlineBefore = CountAround(unbricked, IsWhite, made.brickX, made.brickY, 40);
    Check(report.brickDrops > 0 && (orange > orangeBefore + 90 || outline > outlineBefore + 30),
          "the new brick shows behind the ball (" + std::to_string(orangeBefore) + " -> " + std::to_string(orange) +
              " orange, " + std::to_string(outlineBefore) + " -> " + std::to_string(outline) + " outline pixels at " +
              std::to_string(made.brickX) + ", " + std::to_string(made.brickY) + ")");
    Check(!report.lost, "the ball stayed in play");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
