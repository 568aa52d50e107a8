// The windowed check of the level-wide state balls on the board harness, as a player sees them:
// runs board_demo_program twice on an X display (Xvfb in CI) in the game folder, an autopilot
// keeping the board under the ball through the X test extension.
//
//   q5_ball_effects2_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The fire ball, on the demo level: 2 s in, the level effect "level_fire_ball_effect" hands
// "fire_ball_effect_impl" (explosive, its own flame picture, orange light, fire trail) to the
// ball. The screen shows flame colours where the ball is and none of its own magenta; the icon
// of the level effect stands in the column at the level's lower-left corner with ":<seconds>",
// the program reports the seconds one by one downwards and the icon's text changes on the
// screen; every brick that went while the ball burned stood near its path, and where those
// bricks stood the screen has changed; once the effect is over the ball is magenta again.
//
// The air ball, on "levels/checks/gravity_demo.xml" (loose bricks that balls pass through and
// nothing else moves): 1 s in, "level_air_ball_effect". The bricks that moved came nearer the
// ball's path, and the screen shows more brick pixels along that path than before.
//
// The screenshots are saved as the given file (the fire ball) and beside it with "-plain" (before
// the fire), "-icon" and "-icon-later" (two readings of the countdown), "-burnt" (after the fire),
// "-loose" (before the air ball) and "-pulled" (after it).

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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
// The bonus-icon column's lowest slot: the demo's list offset (4, -4), a plate 64 x 32.
constexpr int kSlotX = kLeft + 4;
constexpr int kSlotY = kTop + kLevelHeight - 4 - 32;
constexpr int kSlotW = 64;
constexpr int kSlotH = 32;

struct Point {
  float x = -1.0f, y = -1.0f;
};

float Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The nearest distance from the place to the path; a large number for an empty path.
float ToPath(const Point& p, const std::vector<Point>& path) {
  float best = 1e9f;
  for (const Point& q : path) best = std::min(best, Distance(p, q));
  return best;
}

// The program's report: frames (20 ms of level time each), the first ball and the board, the
// live bricks by id, the effects applied and the icon column's lines.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line.rfind("effect ", 0) == 0) effects.push_back(line);
      if (line.rfind("frame ", 0) == 0) ReadFrame(line.substr(6));
      if (line.rfind("balls ", 0) == 0 && recording) {
        // Every ball in play (the "kinds" report): "<count> <x> <y> ...".
        std::istringstream in(line.substr(6));
        int count = 0;
        Point p;
        in >> count;
        while (in >> p.x >> p.y) allBalls.push_back(p);
      }
      if (line.rfind("bricks", 0) == 0) ReadBricks(line);
      if (line.rfind("icons ", 0) == 0) {
        icons = line;
        std::istringstream in(line.substr(6));
        int count = 0;
        std::string text;
        if (in >> count >> text && count > 0 && text.size() > 1 && text[0] == ':') {
          if (seconds.empty() || seconds.back() != std::atoi(text.c_str() + 1)) seconds.push_back(std::atoi(text.c_str() + 1));
        }
      }
    }
  }
  bool Applied(const std::string& id) const {
    return std::find(effects.begin(), effects.end(), "effect " + id + " applied") != effects.end();
  }
  Point Ball() const { return Point{ballX, ballY}; }

  bool ready = false;
  long frames = 0;
  float ballX = -1.0f, ballY = -1.0f, half = 0.0f;
  int balls = 0;
  float stepX = 0.0f, stepY = 0.0f;
  std::map<std::string, Point> bricks;
  std::map<std::string, Point> origin;  // the first frame's
  std::vector<std::string> effects;
  std::string icons;
  std::vector<int> seconds;  // the icon's readings, each change once
  // The ball's places while recording.
  bool recording = false;
  std::vector<Point> path;      // the first ball's
  std::vector<Point> allBalls;  // every ball's, with "kinds"

 private:
  void ReadFrame(const std::string& rest) {
    ++frames;
    std::istringstream in(rest);
    float x = -1.0f, y = -1.0f, boardX = 0.0f, width = 0.0f;
    if (!(in >> x >> y >> boardX >> half >> width >> balls)) return;
    if (x >= 0.0f && ballX >= 0.0f) {
      stepX = x - ballX;
      stepY = y - ballY;
    }
    ballX = x;
    ballY = y;
    if (recording && x >= 0.0f) path.push_back(Point{x, y});
  }
  void ReadBricks(const std::string& line) {
    bricks.clear();
    for (const ReportedBrick& brick : ReadBrickLine(line)) bricks[brick.id] = Point{brick.x, brick.y};
    if (origin.empty()) origin = bricks;
  }

  LineReader m_Lines;
};

// The demo ball's magenta (its stripe is pale pink).
bool IsBall(const Rgb& p) { return p.r > 120 && p.g < 100 && p.b > 90 && p.r > p.b; }
// The flame picture and trail: bright orange (redder than the yellow bricks, whose green is 0.86
// of their red), or the hot pale yellow of the core.
bool IsFlame(const Rgb& p) {
  return (p.r > 235 && p.b < 120 && p.g >= 60 && p.g * 4 < p.r * 3) || (p.r > 245 && p.g > 220 && p.b > 140 && p.b < 235);
}

// Pixels the test accepts in a box of the level (level coordinates), clipped to the level.
int CountIn(const Screenshot& shot, const std::function<bool(const Rgb&)>& test, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, kLevelHeight); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, kLevelWidth); ++x) n += test(shot.At(kLeft + x, kTop + y));
  return n;
}
// The box spanning two places, widened by `margin` on every side.
int CountBetween(const Screenshot& shot, const std::function<bool(const Rgb&)>& test, const Point& a, const Point& b,
                 int margin) {
  return CountIn(shot, test, static_cast<int>(std::fmin(a.x, b.x)) - margin, static_cast<int>(std::fmin(a.y, b.y)) - margin,
                 static_cast<int>(std::fmax(a.x, b.x)) + margin, static_cast<int>(std::fmax(a.y, b.y)) + margin);
}
// Pixels of a box centred on a level place that differ clearly between two shots.
int ChangedAround(const Screenshot& a, const Screenshot& b, const Point& at, int w, int h) {
  int n = 0;
  for (int y = -h / 2; y < h / 2; ++y)
    for (int x = -w / 2; x < w / 2; ++x) {
      const int sx = kLeft + static_cast<int>(at.x) + x, sy = kTop + static_cast<int>(at.y) + y;
      const Rgb p = a.At(sx, sy), q = b.At(sx, sy);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
    }
  return n;
}

// The icon's slot: its plate's light frame (200, 205, 215) and its text colour (250, 245, 200).
int SlotPixels(const Screenshot& shot, int r, int g, int b, int x0, int x1) {
  int n = 0;
  for (int y = kSlotY; y < kSlotY + kSlotH; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = shot.At(x, y);
      n += (std::abs(p.r - r) <= 6 && std::abs(p.g - g) <= 6 && std::abs(p.b - b) <= 6) ? 1 : 0;
    }
  return n;
}
int PlatePixels(const Screenshot& shot) { return SlotPixels(shot, 200, 205, 215, kSlotX, kSlotX + kSlotW); }
int TextPixels(const Screenshot& shot) { return SlotPixels(shot, 250, 245, 200, kSlotX + 31, kSlotX + kSlotW - 2); }
// Text pixels in one shot that are not text pixels in the other.
int TextDifference(const Screenshot& a, const Screenshot& b) {
  int n = 0;
  const auto text = [](const Rgb& p) { return std::abs(p.r - 250) <= 6 && std::abs(p.g - 245) <= 6 && std::abs(p.b - 200) <= 6; };
  for (int y = kSlotY; y < kSlotY + kSlotH; ++y)
    for (int x = kSlotX + 31; x < kSlotX + kSlotW - 2; ++x) n += text(a.At(x, y)) != text(b.At(x, y));
  return n;
}

// One run of the program: its window, report and autopilot.
class Run {
 public:
  Run(Display* display, const std::string& program, const std::string& folder, const std::string& screenshotPath,
      const std::vector<std::string>& options)
      : m_Display(display), m_ScreenshotPath(screenshotPath), m_Report(-1) {
    if (!m_Child.StartWithOptions(program, options, folder, true)) return;
    m_Report = Report(m_Child.output);
    window = WaitForReadyWindow(display, kTitle, m_Child, m_Report, 60.0);
    m_Autopilot = BoardAutopilot(display, window, kLeft, kTop, static_cast<float>(kLevelWidth));
  }
  Report& report() { return m_Report; }

  // Plays on (the board under the ball) until the condition holds or the time runs out.
  bool PlayUntil(double seconds, const std::function<bool()>& done) {
    return WaitFor(seconds, [&] {
      m_Report.Read(10);
      m_Autopilot.Follow(m_Report);
      return done() || m_Child.Ended();
    });
  }
  void PlayFrames(long frames) {
    const long until = m_Report.frames + frames;
    PlayUntil(120.0, [&] { return m_Report.frames >= until; });
  }
  // A screenshot, saved beside the given file with the suffix (as the file itself without one);
  // `before` and `after` are the ball's places reported around it.
  void Shoot(const char* suffix, Screenshot& shot, Point* before = nullptr, Point* after = nullptr) {
    m_Report.Read();
    if (before) *before = m_Report.Ball();
    const std::string path = suffix[0] ? Beside(m_ScreenshotPath, suffix) : m_ScreenshotPath;
    Check(TakeScreenshot(m_Display, window, shot) && SavePng(shot, path), std::string("a screenshot saved as ") + path);
    m_Report.Read(30);
    if (after) *after = m_Report.Ball();
  }
  bool Send(const std::string& lines) {
    return write(m_Child.input, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  }
  void Close() {
    if (window) SendClose(m_Display, window);
    CheckCleanExit(m_Child, [&] { m_Report.Read(0); });
  }

  Window window = 0;

 private:
  Display* m_Display;
  std::string m_ScreenshotPath;
  ChildProgram m_Child;
  Report m_Report;
  BoardAutopilot m_Autopilot{nullptr, 0, kLeft, kTop, static_cast<float>(kLevelWidth)};
};

void CheckFireBall(Display* display, const std::string& program, const std::string& folder, const std::string& shots) {
  // A ball's centre, sampled once a frame, is this near a brick it hit: the demo bricks' half
  // diagonal (28 px for 50 x 26), the ball's radius, a frame's travel and a margin. The top row's
  // bricks stand 60 apart.
  constexpr float kNearPath = 56.0f;
  Run run(display, program, folder, shots, {"--report-bricks"});
  Report& report = run.report();
  Check(run.window != 0 && report.ready, "the fire ball's run shows its window and starts the demo level");
  if (!run.window) return;
  // The balls' places every frame.
  Check(run.Send("kinds\n"), "the report command reaches the program");
  // Shots are taken with the first ball above the level's decorations (an orange flower moves
  // about below 340), in the part of the level where only bricks and balls are.
  const auto ballHigh = [&] { return report.ballY > 60.0f && report.ballY < 300.0f; };

  // Before: the magenta ball.
  run.PlayUntil(120.0, [&] { return report.frames >= 50 && ballHigh(); });
  Screenshot plain;
  Point a, b;
  run.Shoot("-plain", plain, &a, &b);
  const int magentaBefore = CountBetween(plain, IsBall, a, b, 20);
  Check(magentaBefore > 80, "before the bonus the ball is magenta (" + std::to_string(magentaBefore) + " pixels)");

  // Eight balls, then the bonus, which sets them all on fire.
  Check(run.Send("balls 8\n"), "the balls command reaches the program");
  run.PlayUntil(30.0, [&] { return report.balls >= 8; });
  Check(run.Send("effect level_fire_ball_effect level\n"), "the bonus command reaches the program");
  run.PlayUntil(30.0, [&] { return report.Applied("level_fire_ball_effect"); });
  Check(report.Applied("level_fire_ball_effect"), "the fire ball's level effect is on the level (" +
                                                      std::to_string(report.balls) + " balls)");
  const std::map<std::string, Point> standing = report.bricks;
  report.recording = true;

  // The flame picture and the trail, and none of the ball's own magenta.
  run.PlayUntil(120.0, [&] { return report.path.size() >= 25 && ballHigh(); });
  Screenshot fire;
  run.Shoot("", fire, &a, &b);
  // Against the same box of the first screenshot, which holds what else is orange there (the
  // round brick, the flower).
  const int magentaFire = CountBetween(fire, IsBall, a, b, 20);
  const int flameFire = CountBetween(fire, IsFlame, a, b, 20);
  const int flameThereBefore = CountBetween(plain, IsFlame, a, b, 20);
  Check(flameFire > flameThereBefore + 150 && magentaFire < magentaBefore / 4,
        "the burning ball shows flames instead (" + std::to_string(flameThereBefore) + " -> " +
            std::to_string(flameFire) + " flame pixels where it is, " + std::to_string(magentaFire) +
            " magenta pixels)");

  // The icon and its countdown.
  run.PlayUntil(60.0, [&] { return !report.seconds.empty(); });
  run.PlayFrames(25);  // past the slide-in
  Screenshot icon, later;
  run.Shoot("-icon", icon);
  const int first = report.seconds.empty() ? -1 : report.seconds.back();
  run.PlayUntil(60.0, [&] { return !report.seconds.empty() && report.seconds.back() <= first - 2; });
  run.PlayFrames(5);
  run.Shoot("-icon-later", later);
  Check(PlatePixels(icon) > 100 && PlatePixels(later) > 100,
        "the icon's plate stands at the level's lower left (" + std::to_string(PlatePixels(icon)) + ", " +
            std::to_string(PlatePixels(later)) + " frame pixels)");
  Check(TextPixels(icon) > 10 && TextPixels(later) > 10 && TextDifference(icon, later) > 8,
        "its text shows and changes as the seconds go (" + std::to_string(TextPixels(icon)) + ", " +
            std::to_string(TextPixels(later)) + " text pixels, " + std::to_string(TextDifference(icon, later)) +
            " differ)");

  // To the end of the effect: the icon leaves.
  run.PlayUntil(60.0, [&] { return report.icons.rfind("icons 0", 0) == 0; });
  report.recording = false;
  std::string readings;
  bool downwards = report.seconds.size() >= 5;
  for (std::size_t i = 0; i < report.seconds.size(); ++i) {
    readings += (i ? " " : "") + std::to_string(report.seconds[i]);
    if (i > 0 && report.seconds[i] != report.seconds[i - 1] - 1) downwards = false;
  }
  Check(downwards && !report.seconds.empty() && report.seconds.back() <= 1,
        "the icon counted the seconds down one by one (" + readings + ")");
  Check(report.icons.rfind("icons 0", 0) == 0, "the icon left with the effect (" + report.icons + ")");

  // The bricks that went while the balls burned, each near their paths. Only those still at
  // their places of the first frame count: a brick set loose moves about, may fall out, and
  // fades out as it falls.
  std::vector<Point> goneStill;
  int gone = 0, nearPath = 0;
  std::string distances;
  for (const auto& [id, place] : standing) {
    if (report.bricks.count(id)) continue;
    ++gone;
    const auto first = report.origin.find(id);
    if (first == report.origin.end() || Distance(first->second, place) >= 1.0f) continue;
    goneStill.push_back(place);
    const float d = ToPath(place, report.allBalls);
    nearPath += d < kNearPath ? 1 : 0;
    distances += " " + std::to_string(static_cast<int>(d));
  }
  Check(goneStill.size() >= 3 && nearPath == static_cast<int>(goneStill.size()),
        "the bricks that went stood on the burning balls' paths (" + std::to_string(nearPath) + " of " +
            std::to_string(goneStill.size()) + " within " + std::to_string(static_cast<int>(kNearPath)) +
            " px:" + distances + "; " + std::to_string(gone) + " gone in all)");

  // Once the fire and smoke are over, the screen has changed where those bricks stood, and the
  // ball is magenta again.
  run.PlayFrames(60);
  run.PlayUntil(60.0, ballHigh);
  Screenshot burnt;
  run.Shoot("-burnt", burnt, &a, &b);
  int cleared = 0;
  std::string changes;
  for (const Point& place : goneStill) {
    // The middle of the brick, a box the smallest brick covers (a disc 30 across) at least half.
    const int changed = ChangedAround(plain, burnt, place, 12, 8);
    cleared += changed > 12 * 8 / 3 ? 1 : 0;
    changes += " " + std::to_string(changed) + "@" + std::to_string(static_cast<int>(place.x)) + "," +
               std::to_string(static_cast<int>(place.y));
  }
  Check(goneStill.size() >= 3 && cleared == static_cast<int>(goneStill.size()),
        "the screen changed where they stood (" + std::to_string(cleared) + " of " +
            std::to_string(goneStill.size()) + ":" + changes + ")");
  const int magentaAfter = CountBetween(burnt, IsBall, a, b, 20);
  Check(magentaAfter > 80, "after the fire the ball is magenta again (" + std::to_string(magentaAfter) + " pixels)");
  run.Close();
}

void CheckAirBall(Display* display, const std::string& program, const std::string& folder, const std::string& shots) {
  Run run(display, program, folder, shots,
          {"--level", "levels/checks/gravity_demo.xml", "--effect", "level_air_ball_effect", "level", "1000",
           "--report-bricks"});
  Report& report = run.report();
  Check(run.window != 0 && report.ready, "the air ball's run shows its window and starts the loose bricks' level");
  if (!run.window) return;
  run.PlayUntil(120.0, [&] { return report.frames >= 40; });
  Screenshot loose;
  run.Shoot("-loose", loose);
  run.PlayUntil(120.0, [&] { return report.Applied("level_air_ball_effect"); });
  Check(report.Applied("level_air_ball_effect"), "the air ball's level effect is on the level");
  const std::map<std::string, Point> before = report.bricks;
  report.recording = true;
  run.PlayFrames(150);
  report.recording = false;
  Screenshot pulled;
  run.Shoot("-pulled", pulled);
  const std::vector<Point>& path = report.path;

  // Pulled bricks also knock into each other, so not every one ends nearer; most do, and on the
  // whole they come a good deal nearer.
  int moved = 0, nearer = 0;
  float closer = 0.0f;
  for (const auto& [id, place] : before) {
    const auto now = report.bricks.find(id);
    if (now == report.bricks.end() || Distance(place, now->second) < 5.0f) continue;
    ++moved;
    const float gained = ToPath(place, path) - ToPath(now->second, path);
    nearer += gained > 0.0f ? 1 : 0;
    closer += gained;
  }
  Check(before.size() >= 20 && moved >= 4 && nearer * 3 >= moved * 2 && closer >= 10.0f * static_cast<float>(moved),
        "the loose bricks that moved came nearer the air ball's path (" + std::to_string(nearer) + " of " +
            std::to_string(moved) + " moved, " + std::to_string(static_cast<int>(closer)) + " px nearer in all, " +
            std::to_string(before.size()) + " bricks)");

  // On the screen: what differs from the background along the path, before and after.
  const Rgb background = loose.At(kLeft + 5, kTop + 5);
  const auto brickish = [&](const Rgb& p) {
    return std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 90;
  };
  int alongBefore = 0, alongAfter = 0;
  for (int y = 0; y < 480; y += 2)
    for (int x = 0; x < kLevelWidth; x += 2) {
      const Point p{static_cast<float>(x), static_cast<float>(y)};
      if (ToPath(p, path) > 40.0f) continue;
      alongBefore += brickish(loose.At(kLeft + x, kTop + y));
      alongAfter += brickish(pulled.At(kLeft + x, kTop + y));
    }
  Check(alongAfter > alongBefore + alongBefore / 4 + 50,
        "more of the bricks show along the path (" + std::to_string(alongBefore) + " -> " + std::to_string(alongAfter) +
            " sampled pixels)");
  run.Close();
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, data, screenshotPath)) return 2;
  // A copy of the game folder, so that nothing the program writes lands in the shipped one.
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(data, folder)) return 2;
  Display* display = OpenInputDisplay();
  if (!display) return 2;
  CheckFireBall(display, program, folder.string(), screenshotPath);
  CheckAirBall(display, program, folder.string(), screenshotPath);
  XCloseDisplay(display);
  return Finish();
}
