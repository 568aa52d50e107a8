// The windowed check of the plasma ball: runs board_demo_program on an X display (Xvfb in CI) in
// the game folder, gives the ball "demo_plasma_ball" (from "properties/effects.xml") after 1 s of
// level time, and keeps the board under the ball through the X test extension.
//
//   q5_plasma_ball_check <board demo program> <game folder> <screenshot file (.png)>
//
// Before the effect, a screenshot of the bricks. The program reports the plasma bullets in flight
// every frame ("plasmas"); each time it reports some, a screenshot is taken at once (the sparks of
// a bullet live about 0.2 s, as long as a hop between bricks), until one shows the plasma's blue
// sparks around a reported bullet away from the ball and near the bricks. Later, the bricks the
// trees and the ball destroyed are gone from the program's report and their places show no brick
// any more. The screenshots are saved as the given file (before), with "-plasma" and "-after"
// beside it.

#include <unistd.h>

#include <algorithm>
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
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr int kLevelWidth = 800;
constexpr int kLevelHeight = 600;
// The bricks' part of the level, above the decoration.
constexpr int kPlasmaBottom = 360;

using Brick = ReportedBrick;

// The program's lines: those of BoardBrickReport, "lose", "plasmas" and the first ball of "frame".
class PlasmaReport : public BoardBrickReport {
 public:
  using BoardBrickReport::BoardBrickReport;
  void Read(int waitMs = 0) {
    for (const std::string& line : Lines().Read(waitMs)) {
      Take(line);
      if (line == "lose") lost = true;
      if (line.rfind("plasmas ", 0) == 0) {
        std::istringstream in(line.substr(8));
        int count = 0;
        plasmas.clear();
        in >> count;
        for (float x = 0.0f, y = 0.0f; in >> x >> y;) plasmas.push_back({x, y});
        ++plasmaLines;
      }
      if (line.rfind("frame ", 0) == 0) {
        ++frames;
        std::istringstream in(line.substr(6));
        float x = -1.0f, y = -1.0f, board = 0.0f;
        if (in >> x >> y >> board >> board >> board) {  // the board's x, half width and width
          if (x >= 0.0f && ballX >= 0.0f) {
            stepX = x - ballX;
            stepY = y - ballY;
          }
          ballX = x;
          ballY = y;
        }
      }
    }
  }
  bool lost = false;
  long frames = 0;
  // The plasma bullets of the last frame, level coordinates.
  std::vector<std::pair<float, float>> plasmas;
  long plasmaLines = 0;
  float ballX = -1.0f, ballY = -1.0f;
  float stepX = 0.0f, stepY = 0.0f;
};

// The plasma sparks: light blue fading to deep blue, their blue far above their red and their
// green not far below it. The ball's violet light and trail (red well above green) fail.
bool IsPlasma(const Rgb& p) { return p.b > 140 && p.b > p.r + 80 && p.g + 25 > p.r; }

// Pixels within `radius` of a level point that turned plasma since `before`.
int PlasmaAround(const Screenshot& now, const Screenshot& before, float cx, float cy, int radius) {
  int n = 0;
  for (int y = static_cast<int>(cy) - radius; y <= static_cast<int>(cy) + radius; ++y)
    for (int x = static_cast<int>(cx) - radius; x <= static_cast<int>(cx) + radius; ++x) {
      if (x < 0 || y < 0 || x >= kLevelWidth || y >= kLevelHeight) continue;
      if (std::hypot(x - cx, y - cy) > static_cast<float>(radius)) continue;
      n += IsPlasma(now.At(kLeft + x, kTop + y)) && !IsPlasma(before.At(kLeft + x, kTop + y));
    }
  return n;
}

// Pixels of a box around a level point that differ clearly between two screenshots.
int Changed(const Screenshot& a, const Screenshot& b, float cx, float cy, int halfW, int halfH) {
  int n = 0;
  for (int y = static_cast<int>(cy) - halfH; y <= static_cast<int>(cy) + halfH; ++y)
    for (int x = static_cast<int>(cx) - halfW; x <= static_cast<int>(cx) + halfW; ++x) {
      if (x < 0 || y < 0 || x >= kLevelWidth || y >= kLevelHeight) continue;
      const Rgb p = a.At(kLeft + x, kTop + y), q = b.At(kLeft + x, kTop + y);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60 ? 1 : 0;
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
  if (!child.StartWithOptions(program, {"--report-bricks", "--effect", "demo_plasma_ball", "ball", "1000"},
                              folder, true))
    return 2;
  PlasmaReport report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  const std::string kinds = "kinds\n";
  Check(write(child.input, kinds.data(), kinds.size()) > 0, "the program takes the request for the bullets' report");
  if (window) {
    BoardAutopilot autopilot(display, window, kLeft, kTop, static_cast<float>(kLevelWidth));
    // Plays on (the board under the ball) until the condition holds or the time runs out.
    const auto playUntil = [&](double seconds, const std::function<bool()>& done) {
      return WaitFor(seconds, [&] {
        report.Read(10);
        autopilot.Follow(report);
        return done() || child.Ended() || report.lost;
      });
    };
    const auto save = [&](Screenshot& shot, const std::string& path) {
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), "a screenshot saved as " + path);
    };

    // Before: the bricks as the level starts, no plasma.
    playUntil(60.0, [&] { return report.frames >= 20 && !report.bricks.empty(); });
    Screenshot before;
    save(before, screenshotPath);
    const std::vector<Brick> startBricks = report.bricks;
    const std::size_t vanishedBefore = report.vanished.size();

    playUntil(60.0, [&] { return report.effect.rfind("effect demo_plasma_ball", 0) == 0; });
    Check(report.effect == "effect demo_plasma_ball applied", "the plasma ball is on (" + report.effect + ")");

    // Plasma between bricks: whenever bullets are in flight, a screenshot at once; the sparks
    // around a bullet reported just before or just after it, away from the ball (its light is
    // violet) and within reach of a brick of the level's start.
    Screenshot plasma;
    int bestSparks = 0;
    float bestX = -1.0f, bestY = -1.0f, bestNear = 0.0f;
    long shots = 0;
    const auto nearestBrick = [&](float x, float y) {
      float nearest = 1e9f;
      for (const Brick& b : startBricks) nearest = std::min(nearest, std::hypot(x - b.x, y - b.y));
      return nearest;
    };
    playUntil(60.0, [&] {
      if (report.plasmas.empty()) return false;
      std::vector<std::pair<float, float>> places = report.plasmas;
      const float ballX = report.ballX, ballY = report.ballY;
      Screenshot shot;
      if (!TakeScreenshot(display, window, shot)) return false;
      ++shots;
      report.Read();
      places.insert(places.end(), report.plasmas.begin(), report.plasmas.end());
      for (const auto& [x, y] : places) {
        if (std::hypot(x - ballX, y - ballY) < 60.0f || std::hypot(x - report.ballX, y - report.ballY) < 60.0f) continue;
        const int sparks = PlasmaAround(shot, before, x, y, 24);
        if (sparks <= bestSparks) continue;
        bestSparks = sparks;
        bestX = x;
        bestY = y;
        bestNear = nearestBrick(x, y);
        plasma = shot;
      }
      return bestSparks >= 30 && bestNear < 60.0f;
    });
    Check(report.plasmaLines > 0, "the program reports the plasma bullets");
    Check(SavePng(plasma, Beside(screenshotPath, "-plasma")), "the plasma screenshot saved");
    Check(bestSparks >= 30, "plasma sparks around a bullet in flight (" + std::to_string(bestSparks) + " pixels at " +
                                std::to_string(static_cast<int>(bestX)) + ", " + std::to_string(static_cast<int>(bestY)) +
                                "; " + std::to_string(shots) + " screenshots)");
    Check(bestNear < 60.0f, "the bullet between bricks (" + std::to_string(static_cast<int>(bestNear)) +
                                " from the nearest brick of the start)");

    // Bricks gone: more than the ball alone breaks, and where they stood the screen changed.
    playUntil(60.0, [&] { return report.vanished.size() >= vanishedBefore + 6; });
    playUntil(2.0, [] { return false; });
    Screenshot after;
    save(after, Beside(screenshotPath, "-after"));
    const std::size_t gone = report.vanished.size() - vanishedBefore;
    Check(gone >= 6, "bricks destroyed under the plasma (" + std::to_string(gone) + ")");
    int cleared = 0;
    for (std::size_t i = vanishedBefore; i < report.vanished.size(); ++i) {
      const Brick& b = report.vanished[i];
      cleared += Changed(after, before, b.x, b.y, 10, 5) >= 40 ? 1 : 0;
    }
    Check(cleared * 10 >= static_cast<int>(gone) * 7,
          "the places of the bricks gone changed on the screen (" + std::to_string(cleared) + " of " +
              std::to_string(gone) + ")");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
