// The windowed check of the aim, the balls magnet and the ball catcher on the board harness: runs
// board_demo_program on an X display (Xvfb in CI) in the game folder, puts the three demo
// definitions on the board one after the other ("effect <id> board" on its input) and plays with
// real pointer motion and button presses through the X test extension.
//
//   q5_aim_demo_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// - Catcher: the pointer keeps the board (grown to its largest size) under the ball until the ball
//   rests on the board (the report shows it still on the board for ten frames); a screenshot shows
//   the ball on the board's top and the claws at both ends; the pointer moves the board 200 pixels
//   and the ball rides with it; a click sends it up.
// - Magnet: with the ball high in the level the left button is held for a second; the ball's track
//   bends towards the board (the turns between smooth stretches of the reported track go the
//   board's way) and a screenshot shows the magnet's poles at both ends of the board.
// - Aim: the pointer goes to a point of the level; the aim's ring shows centred there, follows the
//   pointer to a second point, and the ball's track bends towards the ring.
// The screenshots are saved as the given file and beside it with "-2" ... "-7".

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr float kLevelWidth = 800.0f;
// The board's top at rest (its centre at "pos" y 560, 40 high) and the magnet's limit (600 - 150).
constexpr float kBoardTop = 540.0f;
constexpr float kPullLimit = 450.0f;

struct Frame {
  float ballX = -1.0f, ballY = -1.0f, boardX = 0.0f, half = 0.0f, width = 0.0f;
  int balls = 0;
};

// The program's report: every "frame" line, "ready", the last "effect" line.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line.rfind("effect ", 0) == 0) effect = line;
      if (line.rfind("frame ", 0) != 0) continue;
      std::istringstream in(line.substr(6));
      Frame f;
      if (in >> f.ballX >> f.ballY >> f.boardX >> f.half >> f.width >> f.balls) frames.push_back(f);
    }
  }
  const Frame& Last() const { return frames.empty() ? m_None : frames.back(); }
  bool ready = false;
  std::string effect;
  std::vector<Frame> frames;

 private:
  LineReader m_Lines;
  Frame m_None;
};

// The mouse x in the level that puts the board's centre at x (the board's mouse mapping inverted).
int MouseFor(float x, const Frame& f) {
  return MouseForBoardCentre(x, f.half, kLevelWidth);
}

// How the reported track turns over the frames from `from`: between steps three frames long, the
// turns of under 0.25 rad (no bounce inside) that go towards the target given for each frame, and
// those that go away from it.
struct Turns {
  int towards = 0;
  int away = 0;
};
template <class Target>
Turns TrackTurns(const std::vector<Frame>& frames, std::size_t from, const Target& target, float maxY = 1e9f) {
  Turns turns;
  for (std::size_t i = from + 3; i + 3 < frames.size(); ++i) {
    const Frame& a = frames[i - 3];
    const Frame& b = frames[i];
    const Frame& c = frames[i + 3];
    if (a.ballX < 0.0f || b.ballX < 0.0f || c.ballX < 0.0f || b.ballY > maxY) continue;
    const float v1x = b.ballX - a.ballX, v1y = b.ballY - a.ballY;
    const float v2x = c.ballX - b.ballX, v2y = c.ballY - b.ballY;
    if (std::hypot(v1x, v1y) < 3.0f || std::hypot(v2x, v2y) < 3.0f) continue;
    const float turn = std::atan2(v1x * v2y - v1y * v2x, v1x * v2x + v1y * v2y);
    if (std::fabs(turn) > 0.25f || std::fabs(turn) < 0.01f) continue;
    float tx = 0.0f, ty = 0.0f;
    target(b, tx, ty);
    const float side = v1x * (ty - b.ballY) - v1y * (tx - b.ballX);
    ((turn > 0.0f) == (side > 0.0f) ? turns.towards : turns.away) += 1;
  }
  return turns;
}

std::string Text(const Turns& t) {
  return std::to_string(t.towards) + " towards, " + std::to_string(t.away) + " away";
}

// Pixels in the screen rectangle for which the test holds.
template <class Test>
int Count(const Screenshot& shot, int x0, int y0, int x1, int y1, const Test& test) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) n += test(shot.At(x, y)) ? 1 : 0;
  return n;
}

bool IsBall(const Rgb& p) { return p.r > 150 && p.b > 120 && p.g < 110; }
bool IsClaw(const Rgb& p) { return p.g > 120 && p.g > p.r + 60 && p.g > p.b + 60; }
bool IsPole(const Rgb& p) { return p.r > 150 && p.g < 80 && p.b < 80; }
bool IsRing(const Rgb& p) { return p.b > 180 && p.g > 150 && p.r < 140; }

// The ball's middle on the screen (the centroid of its pixels in the level), or (-1, -1).
std::pair<float, float> BallOnScreen(const Screenshot& shot) {
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (int y = kTop; y < kTop + 600; ++y)
    for (int x = kLeft; x < kLeft + 800; ++x)
      if (IsBall(shot.At(x, y))) {
        sx += x;
        sy += y;
        ++n;
      }
  if (n < 20) return {-1.0f, -1.0f};
  return {static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

// Ball pixels within 9 pixels of the level point (the ball is 22 across; its trail is thinner).
int BallAt(const Screenshot& shot, float levelX, float levelY) {
  const int cx = kLeft + static_cast<int>(std::lround(levelX));
  const int cy = kTop + static_cast<int>(std::lround(levelY));
  int n = 0;
  for (int y = cy - 9; y <= cy + 9; ++y)
    for (int x = cx - 9; x <= cx + 9; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 81 && x >= 0 && y >= 0 && x < shot.width &&
          y < shot.height && IsBall(shot.At(x, y)))
        ++n;
  return n;
}

// Ring pixels in the band 13..21 pixels around the screen point.
int RingAround(const Screenshot& shot, int cx, int cy) {
  int n = 0;
  for (int y = cy - 22; y <= cy + 22; ++y)
    for (int x = cx - 22; x <= cx + 22; ++x) {
      const float r = std::hypot(static_cast<float>(x - cx), static_cast<float>(y - cy));
      if (r >= 13.0f && r <= 21.0f && x >= 0 && y >= 0 && x < shot.width && y < shot.height && IsRing(shot.At(x, y)))
        ++n;
    }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenInputDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.Start(program, {const_cast<char*>(program.c_str())}, folder, true)) return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };
  int shots = 0;
  auto shoot = [&](Screenshot& shot, Window window, const std::string& what) {
    const std::string path = shots == 0 ? screenshotPath : Beside(screenshotPath, ("-" + std::to_string(shots + 1)).c_str());
    ++shots;
    Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), what + ": screenshot saved as " + path);
  };

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  auto apply = [&](const std::string& id) {
    report.effect.clear();
    send("effect " + id + " board\n");
    WaitFor(5.0, [&] {
      report.Read(20);
      return !report.effect.empty();
    });
    Check(report.effect == "effect " + id + " applied", "the effect is on the board (" + report.effect + ")");
  };
  // Keeps the board under the ball while the condition is false; false when time ran out.
  auto follow = [&](double seconds, const std::function<bool()>& done) {
    int lastMouse = -1;
    return WaitFor(seconds, [&] {
      report.Read(20);
      const Frame& f = report.Last();
      if (done()) return true;
      if (f.ballX >= 0.0f) {
        const int mouse = MouseFor(f.ballX, f);
        if (mouse != lastMouse) FakePointerMove(display, window, kLeft + mouse, kTop + 500);
        lastMouse = mouse;
      }
      return false;
    });
  };

  if (window) {
    WaitFor(10.0, [&] {
      report.Read(50);
      return !report.frames.empty();
    });

    // The largest board keeps under the ball more easily when the machine is slow to answer.
    send("giant\n");
    follow(1.5, [] { return false; });
    // Before any of the three: neither claws nor poles at the board's ends.
    Screenshot plain;
    Check(TakeScreenshot(display, window, plain), "a screenshot before the effects");
    report.Read(0);
    const Frame start = report.Last();
    const int plainTop = kTop + static_cast<int>(kBoardTop);
    const int plainLeft = kLeft + static_cast<int>(start.boardX - start.width / 2.0f);
    const int plainRight = kLeft + static_cast<int>(start.boardX + start.width / 2.0f);
    const int plainClaws = Count(plain, plainLeft - 14, plainTop - 20, plainLeft + 14, plainTop + 4, IsClaw) +
                           Count(plain, plainRight - 14, plainTop - 20, plainRight + 14, plainTop + 4, IsClaw);
    const int plainPoles = Count(plain, plainLeft - 14, plainTop - 20, plainLeft + 14, plainTop + 2, IsPole) +
                           Count(plain, plainRight - 14, plainTop - 20, plainRight + 14, plainTop + 2, IsPole);
    Check(plainClaws < 5 && plainPoles < 5, "the bare board has no claw or pole colours at its ends (" +
                                                std::to_string(plainClaws) + ", " + std::to_string(plainPoles) + ")");

    // ---- The catcher: the ball comes to rest on the board.
    apply("ball_catcher");
    auto resting = [&] {
      const std::vector<Frame>& fs = report.frames;
      if (fs.size() < 12) return false;
      for (std::size_t i = fs.size() - 10; i < fs.size(); ++i) {
        const Frame& a = fs[i - 1];
        const Frame& b = fs[i];
        if (b.ballY < 480.0f || b.ballY > kBoardTop || std::fabs(b.ballY - a.ballY) > 1.5f ||
            std::fabs((b.ballX - a.ballX) - (b.boardX - a.boardX)) > 0.5f)
          return false;
      }
      return true;
    };
    Check(follow(40.0, resting), "the ball comes to rest on the board");
    Screenshot held;
    shoot(held, window, "the ball held");
    report.Read(0);
    const Frame atRest = report.Last();
    const int ballShown = BallAt(held, atRest.ballX, atRest.ballY);
    const int boardLeft = kLeft + static_cast<int>(atRest.boardX - atRest.width / 2.0f);
    const int boardRight = kLeft + static_cast<int>(atRest.boardX + atRest.width / 2.0f);
    Check(ballShown > 60 && std::fabs(atRest.ballX - atRest.boardX) <= atRest.width / 2.0f &&
              atRest.ballY > kBoardTop - 12.0f && atRest.ballY < kBoardTop + 2.0f,
          "the ball shows on the board's top (" + std::to_string(atRest.ballX) + ", " + std::to_string(atRest.ballY) +
              ", " + std::to_string(ballShown) + " pixels; board " + std::to_string(boardLeft - kLeft) + ".." +
              std::to_string(boardRight - kLeft) + ")");
    const int top = kTop + static_cast<int>(kBoardTop);
    const int clawLeft = Count(held, boardLeft - 10, top - 16, boardLeft + 12, top + 4, IsClaw);
    const int clawRight = Count(held, boardRight - 12, top - 16, boardRight + 10, top + 4, IsClaw);
    Check(clawLeft > 20 && clawRight > 20, "the claws show at both ends of the board (" + std::to_string(clawLeft) +
                                               ", " + std::to_string(clawRight) + " pixels)");
    // It rides with the board.
    const int mouse = MouseFor(atRest.boardX + (atRest.boardX < 400.0f ? 200.0f : -200.0f), atRest);
    FakePointerMove(display, window, kLeft + mouse, kTop + 500);
    ProgramPause(600);
    report.Read(20);
    const Frame moved = report.Last();
    Screenshot riding;
    shoot(riding, window, "the ball riding");
    const int rodeShown = BallAt(riding, moved.ballX, moved.ballY);
    const int leftBehind = BallAt(riding, atRest.ballX, atRest.ballY);
    Check(std::fabs(moved.boardX - atRest.boardX) > 150.0f &&
              std::fabs((moved.ballX - moved.boardX) - (atRest.ballX - atRest.boardX)) < 1.0f && rodeShown > 60 &&
              leftBehind < 10,
          "the ball moved with the board (board " + std::to_string(atRest.boardX) + " -> " +
              std::to_string(moved.boardX) + ", ball pixels " + std::to_string(rodeShown) + " at its new place, " +
              std::to_string(leftBehind) + " at the old one)");
    // A click sends it off.
    FakeLeftButton(display, true);
    ProgramPause(60);
    FakeLeftButton(display, false);
    ProgramPause(500);
    report.Read(20);
    Screenshot released;
    shoot(released, window, "the ball released");
    const std::pair<float, float> away = BallOnScreen(released);
    Check(report.Last().ballY < moved.ballY - 60.0f && away.second > 0.0f &&
              away.second < kTop + moved.ballY - 60.0f && BallAt(released, moved.ballX, moved.ballY) < 10,
          "after the click the ball left the board (y " + std::to_string(moved.ballY) + " -> " +
              std::to_string(report.Last().ballY) + ")");

    // ---- The magnet: held for a second with the ball high, the track bends towards the board.
    apply("balls_magnet");
    Check(follow(20.0, [&] {
            const Frame& f = report.Last();
            return f.ballY > 0.0f && f.ballY < 300.0f;
          }),
          "the ball flies high in the level");
    const std::size_t pullFrom = report.frames.size();
    FakeLeftButton(display, true);
    ProgramPause(700);
    Screenshot pulling;
    shoot(pulling, window, "the magnet pulling");
    ProgramPause(300);
    FakeLeftButton(display, false);
    report.Read(20);
    const Turns pulled = TrackTurns(
        report.frames, pullFrom, [](const Frame& f, float& x, float& y) { x = f.boardX; y = kBoardTop + 20.0f; },
        kPullLimit);
    Check(pulled.towards >= 15 && pulled.away <= pulled.towards / 5,
          "while the button is held the track bends towards the board (" + Text(pulled) + ")");
    const Frame pull = report.frames.size() > pullFrom + 35 ? report.frames[pullFrom + 35] : report.Last();
    const int pLeft = kLeft + static_cast<int>(pull.boardX - pull.width / 2.0f);
    const int pRight = kLeft + static_cast<int>(pull.boardX + pull.width / 2.0f);
    const int poleLeft = Count(pulling, pLeft - 14, top - 20, pLeft + 14, top + 2, IsPole);
    const int poleRight = Count(pulling, pRight - 14, top - 20, pRight + 14, top + 2, IsPole);
    Check(poleLeft > 30 && poleRight > 30, "the magnet's poles show at both ends of the board (" +
                                               std::to_string(poleLeft) + ", " + std::to_string(poleRight) +
                                               " pixels)");

    // ---- The aim: its ring follows the pointer and the track bends towards it.
    follow(20.0, [&] {
      const Frame& f = report.Last();
      return f.ballY > 0.0f && f.ballY < 400.0f && report.Last().ballY < report.frames[report.frames.size() - 2].ballY;
    });
    apply("aim_ball");
    FakePointerMove(display, window, kLeft + 400, kTop + 220);
    ProgramPause(300);
    Screenshot aimed;
    shoot(aimed, window, "the aim at (400, 220)");
    const int ringHere = RingAround(aimed, kLeft + 400, kTop + 220);
    Check(ringHere > 60, "the ring shows centred on the pointer (" + std::to_string(ringHere) + " pixels)");
    report.Read(20);
    const std::size_t aimFrom = report.frames.size();
    FakePointerMove(display, window, kLeft + 250, kTop + 250);
    ProgramPause(800);
    Screenshot followed;
    shoot(followed, window, "the aim at (250, 250)");
    const int ringThere = RingAround(followed, kLeft + 250, kTop + 250);
    const int ringLeft = RingAround(followed, kLeft + 400, kTop + 220);
    Check(ringThere > 60 && ringLeft < 10, "the ring followed the pointer (" + std::to_string(ringThere) + " there, " +
                                               std::to_string(ringLeft) + " at the old place)");
    ProgramPause(800);
    Screenshot later;
    shoot(later, window, "the ball steered");
    report.Read(20);
    const Turns steered =
        TrackTurns(report.frames, aimFrom, [](const Frame&, float& x, float& y) { x = 250.0f; y = 250.0f; });
    Check(steered.towards >= 20 && steered.away <= steered.towards / 5,
          "the track bends towards the aim (" + Text(steered) + ")");
    const std::pair<float, float> b1 = BallOnScreen(followed);
    const std::pair<float, float> b2 = BallOnScreen(later);
    Check(b1.first > 0.0f && b2.first > 0.0f, "the ball shows in the aim's screenshots");
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
