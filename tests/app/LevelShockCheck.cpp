// The windowed check of the laser shock, the floating text and the level bricks explosion: runs
// board_demo_program on an X display (Xvfb in CI) in the game folder and reads the screen.
//
//   q5_level_shock_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The laser shock ("demo_laser_shock", on the level) fires eight laser bullets from the ball: a
// screenshot shortly after must show the bullets' pink along each of the eight directions the
// program reports, starting at the ball. A floating text "+500" then rises and fades over the
// level: three screenshots while it shows its yellow ever higher, the last one fainter. Last, the
// bricks explosion with a limit of 2 ("demo_bricks_explosion"): the frame it acts in loses every
// brick of 2 or more hit points and keeps every 1-point one, and a screenshot shows the places of
// the lost ones changed and those of the kept ones as before. The screenshots are saved as the
// given file and beside it with "-2" to "-5".

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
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
constexpr float kPi = 3.14159265f;

struct Point {
  float x = 0.0f, y = 0.0f;
};

// The maximum hit points of the demo level's bricks (levels/demo.xml) by id: their templates'.
const std::map<std::string, int> kMaxHp = {
    {"brick 1", 1},          {"brick 2", 2},         {"brick 3", 1},       {"top 1", 1},          {"top 2", 2},
    {"top 3", 1},            {"top 4", 2},           {"top 5", 1},         {"top 6", 2},          {"top 7", 1},
    {"top 8", 2},            {"top 9", 1},           {"top 10", 2},        {"top 11", 1},         {"top 12", 2},
    {"hard side", 3},        {"shaking", 2},         {"growing", 2},       {"chance rectangle", 1},
    {"chance triangle", 1},  {"chance circle", 1},   {"floor", 1},         {"brick 4", 1},
};

std::vector<Point> ReadPoints(std::istringstream& words) {
  std::vector<Point> points;
  Point p;
  while (words >> p.x >> p.y) points.push_back(p);
  return points;
}

// The bricks of a "bricks" line by id: "<id> <x> <y> <angle>" for each; ids have spaces and may
// end in a whole number, the place and angle are written with a decimal point.
std::map<std::string, Point> ReadBricks(const std::string& line) {
  std::istringstream words(line.substr(6));
  std::map<std::string, Point> bricks;
  std::string id, token;
  while (words >> token) {
    if (token.find('.') == std::string::npos) {
      id = id.empty() ? token : id + " " + token;
      continue;
    }
    Point at;
    at.x = std::strtof(token.c_str(), nullptr);
    std::string angle;
    words >> at.y >> angle;
    bricks[id] = at;
    id.clear();
  }
  return bricks;
}

// The program's lines: "ready", "effect", "balls", "lasers", "float", "bricks" and "held".
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      std::istringstream words(line);
      std::string head;
      words >> head;
      if (line == "ready") ready = true;
      if (head == "held") held = true;
      if (head == "effect") {
        effect = line;
        if (line == "effect demo_bricks_explosion applied") {
          bricksAtExplosion = bricks;
          explosionSeen = true;
        }
      }
      if (head == "balls") {
        int count = 0;
        if (words >> count) balls = ReadPoints(words);
      }
      if (head == "lasers") {
        int count = 0;
        words >> count;
        lasers = ReadPoints(words);
        if (lasers.size() == 8 && firstRing.empty()) firstRing = lasers;
      }
      if (head == "float") {
        words >> floats >> text.x >> text.y >> alpha >> textWidth;
      }
      if (head == "bricks") {
        bricks = ReadBricks(line);
        if (explosionSeen && !afterSeen) {
          bricksAfterExplosion = bricks;
          afterSeen = true;
        }
      }
    }
  }
  bool ready = false;
  bool held = false;  // the program stands still on its last reported frame
  std::string effect;
  std::vector<Point> balls, lasers, firstRing;
  int floats = -1;
  Point text{-1.0f, -1.0f};
  int alpha = -1;
  int textWidth = -1;
  std::map<std::string, Point> bricks, bricksAtExplosion, bricksAfterExplosion;
  bool explosionSeen = false;
  bool afterSeen = false;

 private:
  wz::test::x11::LineReader m_Lines;
};

// The laser bullet's picture (the shipped "bullets" > "laser_bullet"): a red bolt with a pink core,
// green and blue alike; the ball's magenta, the bricks' red and the decorations' orange differ.
bool Laser(const Rgb& p) { return p.r > 180 && p.g > 60 && p.b > 60 && p.r - p.g > 35 && std::abs(p.g - p.b) < 30; }
// How yellow a pixel is: red and green well above blue.
int Yellowness(const Rgb& p) { return std::max(0, std::min(p.r, p.g) - p.b); }

// Only a region of the window, the rest black: the whole window takes too long to read while the
// short-lived text moves on.
bool TakeRegion(Display* display, Window window, int x0, int y0, int w, int h, Screenshot& shot) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, x0, y0, w, h, AllPlanes, ZPixmap);
  if (!image) return false;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.assign(static_cast<std::size_t>(shot.width) * shot.height * 3, 0);
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  const int red = shift(image->red_mask), green = shift(image->green_mask), blue = shift(image->blue_mask);
  for (int y = 0; y < h && y0 + y < shot.height; ++y)
    for (int x = 0; x < w && x0 + x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = &shot.rgb[(static_cast<std::size_t>(y0 + y) * shot.width + x0 + x) * 3];
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> red);
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> green);
      out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> blue);
    }
  XDestroyImage(image);
  return true;
}

int ScreenX(float x) { return kLeft + static_cast<int>(std::lround(x)); }
int ScreenY(float y) { return kTop + static_cast<int>(std::lround(y)); }

// Laser pixels within 5 pixels of the ray from the origin in the direction, 16 to 600 pixels out
// (clear of the ball there at the start; far enough for a screenshot that comes late), not within
// 16 pixels of the ball; with `before`, only those that were not laser-coloured there (a long ray
// may cross something pinkish that stood there before the shock: the board's flames, a decor).
int LaserAlong(const Screenshot& shot, const Point& origin, float angle, const std::vector<Point>& balls,
               const Screenshot* before = nullptr) {
  const float dx = std::cos(angle), dy = std::sin(angle);
  int n = 0;
  for (int d = 16; d <= 600; ++d)
    for (int side = -5; side <= 5; ++side) {
      const float x = origin.x + dx * d - dy * side;
      const float y = origin.y + dy * d + dx * side;
      bool nearBall = false;
      for (const Point& ball : balls) nearBall = nearBall || std::hypot(ball.x - x, ball.y - y) < 16.0f;
      const int sx = ScreenX(x), sy = ScreenY(y);
      n += !nearBall && Laser(shot.At(sx, sy)) && !(before && Laser(before->At(sx, sy))) ? 1 : 0;
    }
  return n;
}

// Whether the program reports a bullet on the ray from the origin in the direction that lies on a
// ball's way from the origin to where the ball is now: the ball's trail is drawn over that bullet
// (the bullet fired the way the ball flies follows it), so no laser pixels show there.
// The distance out of that bullet in `out`.
bool BulletUnderTrail(const std::vector<Point>& lasers, const Point& origin, float angle,
                      const std::vector<Point>& balls, float& out) {
  for (const Point& p : lasers) {
    const float dx = p.x - origin.x, dy = p.y - origin.y;
    const float along = dx * std::cos(angle) + dy * std::sin(angle);
    const float aside = std::fabs(-dx * std::sin(angle) + dy * std::cos(angle));
    // From 20 pixels out: nearer the origin a neighbouring ray's bullet lies close to the ball's
    // way too.
    if (along < 20.0f || aside > 6.0f) continue;
    for (const Point& ball : balls) {
      const float bx = ball.x - origin.x, by = ball.y - origin.y;
      const float length = std::hypot(bx, by);
      if (length < along) continue;
      // The bullet's distance from the line of the ball's way.
      if (std::fabs(dx * by - dy * bx) / length < 12.0f) {
        out = along;
        return true;
      }
    }
  }
  return false;
}

// The text's yellow in the box of the text's width around the level point (top-left given),
// against the screenshot before: the sum of the yellowness gained and its weighted mean row.
struct Glow {
  long sum = 0;
  float row = 0.0f;
};
Glow TextGlow(const Screenshot& shot, const Screenshot& before, int x0, int x1, int y0, int y1) {
  Glow glow;
  double rows = 0.0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int gained = Yellowness(shot.At(x, y)) - Yellowness(before.At(x, y));
      if (gained <= 20) continue;
      glow.sum += gained;
      rows += static_cast<double>(gained) * y;
    }
  if (glow.sum > 0) glow.row = static_cast<float>(rows / static_cast<double>(glow.sum));
  return glow;
}

// Pixels of the brick's box that differ clearly between two screenshots.
int Differing(const Screenshot& a, const Screenshot& b, const Point& at) {
  int n = 0;
  for (int y = ScreenY(at.y) - 10; y < ScreenY(at.y) + 10; ++y)
    for (int x = ScreenX(at.x) - 20; x < ScreenX(at.x) + 20; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      n += (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ? 1 : 0;
    }
  return n;
}

std::string Text(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  ChildProgram child;
  char reportBricks[] = "--report-bricks";
  if (!child.Start(program, {const_cast<char*>(program.c_str()), reportBricks}, folder, true)) return 2;
  auto send = [&](const std::string& line) { return write(child.input, line.data(), line.size()) > 0; };

  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    Check(send("kinds\n"), "the program takes the report command");
    // The shock once the ball flies in the open middle of the level.
    WaitFor(20.0, [&] {
      report.Read(20);
      return report.balls.size() == 1 && report.balls[0].y > 260.0f && report.balls[0].y < 460.0f &&
             report.balls[0].x > 200.0f && report.balls[0].x < 600.0f;
    });
    Check(report.balls.size() == 1, "one ball is in play (" + std::to_string(report.balls.size()) + ")");
    // Held for each screenshot, so that the ball is where the report of that frame puts it.
    Screenshot before;
    Check(TakeHeldScreenshot(display, window, child, report, before), "a screenshot before the laser shock");
    const std::vector<Point> ballsBefore = report.balls;
    Check(send("effect demo_laser_shock level\n"), "the program takes the laser shock");
    WaitFor(5.0, [&] {
      report.Read(10);
      return !report.firstRing.empty();
    });
    Check(report.effect == "effect demo_laser_shock applied", "the laser shock is on the level (" + report.effect + ")");
    Check(report.firstRing.size() == 8, "the shock fires eight laser bullets");
    // The ring's centre: the bullets' first places lie on a small circle around the ball.
    Point origin;
    for (const Point& p : report.firstRing) {
      origin.x += p.x / 8.0f;
      origin.y += p.y / 8.0f;
    }
    // The eight directions, spaced evenly: from the first ring's places.
    std::vector<float> angles;
    for (const Point& p : report.firstRing) angles.push_back(std::atan2(p.y - origin.y, p.x - origin.x));
    // What lay on each ray before the shock (printed beside each look's count).
    std::vector<int> beforeShock;
    for (float angle : angles) beforeShock.push_back(LaserAlong(before, origin, angle, ballsBefore));
    // A few looks while the bullets are still near, each of a held frame.
    Screenshot ring;
    int shown = 0;
    for (int look = 0; look < 6 && shown < 8; ++look) {
      if (look > 0) ProgramPause(60);
      const bool taken = TakeHeldScreenshot(display, window, child, report, ring);
      const std::vector<Point> ballsNow = report.balls;
      const std::vector<Point> lasersNow = report.lasers;
      if (look == 0) Check(taken, "a screenshot of the laser shock");
      shown = 0;
      for (std::size_t i = 0; i < angles.size(); ++i) {
        const float angle = angles[i];
        // Laser pixels that were not there before the shock.
        const int now = LaserAlong(ring, origin, angle, ballsNow, &before);
        float out = 0.0f;
        const bool covered = now < 10 && BulletUnderTrail(lasersNow, origin, angle, ballsNow, out);
        if (covered)
          std::printf("look %d, laser ray %.2f: its bullet flies under the ball's trail, %.0f pixels out\n", look + 1,
                      angle, out);
        shown += now >= 10 || covered ? 1 : 0;
        std::printf("look %d, laser ray %.2f: %d new pixels (before the shock %d)\n", look + 1, angle, now,
                    beforeShock[i]);
      }
    }
    Check(SavePng(ring, screenshotPath), "the laser shock's screenshot is saved as " + screenshotPath);
    Check(shown == 8, "laser bullets leave the ball at (" + Text(origin.x) + ", " + Text(origin.y) + ") along " +
                          std::to_string(shown) + " of the 8 directions");
    int spaced = 0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
      // On screen the ring runs clockwise: each step is a turn of 0.785 one way round.
      float step = angles[(i + 1) % angles.size()] - angles[i];
      while (step <= -kPi) step += 2.0f * kPi;
      while (step > kPi) step -= 2.0f * kPi;
      spaced += std::fabs(std::fabs(step) - 0.785f) < 0.15f ? 1 : 0;
    }
    Check(spaced == 8, "the eight directions are 45 degrees apart (" + std::to_string(spaced) + " steps)");

    // The floating text, once the bullets have flown off.
    ProgramPause(1500);
    report.Read();
    // The text shows centred at (400, 300) of the level, moved up by its offset, and rises.
    const int regionX = ScreenX(250.0f), regionY = ScreenY(150.0f), regionW = 300, regionH = 200;
    Screenshot quiet;
    Screenshot shots[3];
    float reportedY[3] = {0.0f, 0.0f, 0.0f};
    int reportedAlpha[3] = {0, 0, 0};
    Point first{-1.0f, -1.0f};
    int width = 0;
    // Early (opaque, risen a little), halfway, and during the fade-out (1.2 s, the last 0.4 fading).
    auto due = [&](int shot) {
      if (report.floats < 1) return false;
      if (first.y < 0.0f) {
        first = report.text;
        width = report.textWidth;
      }
      if (shot == 0) return report.alpha == 255 && report.text.y < first.y - 3.0f;
      if (shot == 1) return report.text.y < first.y - 16.0f;
      return report.alpha > 0 && report.alpha < 200;
    };
    // The text is sent once; on the check clock each stage is looked for after every frame.
    WaitFor(5.0, [&] {
      report.Read(10);
      return report.floats <= 0;
    });
    Check(TakeRegion(display, window, regionX, regionY, regionW, regionH, quiet),
          "a screenshot of the text's region before the floating text");
    Check(send("text +500\n"), "the program takes the floating text");
    bool captured = true;
    for (int shot = 0; shot < 3 && captured; ++shot) {
      captured = WaitFor(5.0, [&] {
        report.Read(5);
        return due(shot);
      });
      if (!captured) break;
      reportedY[shot] = report.text.y;
      reportedAlpha[shot] = report.alpha;
      TakeRegion(display, window, regionX, regionY, regionW, regionH, shots[shot]);
      report.Read();
      captured = report.floats >= 1;
    }
    Check(captured, "the floating text's three stages are captured");
    for (int shot = 0; shot < 3; ++shot) {
      const std::string path = Beside(screenshotPath, shot == 0 ? "-2" : shot == 1 ? "-3" : "-4");
      Check(!shots[shot].rgb.empty() && SavePng(shots[shot], path), "the floating text's region is saved as " + path);
    }
    Check(width > 20, "the text has a width (" + std::to_string(width) + ")");
    Check(first.x > 250.0f && first.x + width < 550.0f && first.y > 180.0f && first.y < 300.0f,
          "the text starts inside the region read (" + Text(first.x) + ", " + Text(first.y) + ")");
    // The box from the text's left edge, from above its highest place to below its first.
    const int x0 = ScreenX(first.x) - 4, x1 = ScreenX(first.x) + width + 4;
    const int y0 = ScreenY(first.y) - 80, y1 = ScreenY(first.y) + 24;
    Glow glows[3];
    for (int shot = 0; shot < 3; ++shot) {
      glows[shot] = TextGlow(shots[shot], quiet, x0, x1, y0, y1);
      std::printf("float text %d: reported y %.1f alpha %d; yellow %ld at row %.1f\n", shot + 1, reportedY[shot],
                  reportedAlpha[shot], glows[shot].sum, glows[shot].row);
    }
    Check(glows[0].sum > 2000, "the yellow text shows over the level (" + std::to_string(glows[0].sum) + ")");
    // The yellow follows the reported place: its mean row keeps its distance to the text's top.
    bool follows = glows[1].sum > 1000 && glows[2].sum > 0;
    for (int shot = 1; shot < 3; ++shot)
      follows = follows && reportedY[shot] < reportedY[shot - 1] - 4.0f &&
                std::fabs((glows[shot].row - reportedY[shot]) - (glows[0].row - reportedY[0])) < 3.0f;
    Check(follows, "the text rises: rows " + Text(glows[0].row) + ", " + Text(glows[1].row) + ", " +
                       Text(glows[2].row) + " for tops " + Text(reportedY[0]) + ", " + Text(reportedY[1]) + ", " +
                       Text(reportedY[2]));
    Check(glows[2].sum * 10 < glows[0].sum * 9,
          "the text fades: " + std::to_string(glows[0].sum) + " -> " + std::to_string(glows[2].sum));

    // The bricks explosion with the limit 2, once the text and the laser bullets are gone and the
    // ball is low, away from the bricks.
    WaitFor(20.0, [&] {
      report.Read(10);
      return report.floats == 0 && report.lasers.empty();
    });
    Check(report.floats == 0 && report.lasers.empty(),
          "the text and the laser bullets are gone (texts " + std::to_string(report.floats) + ", laser bullets " +
              std::to_string(report.lasers.size()) + ")");
    WaitFor(5.0, [&] {
      report.Read(10);
      return report.balls.size() == 1 && report.balls[0].y > 400.0f;
    });
    // Held frames, here and after the explosion: the report then gives the balls and bricks of
    // exactly the frame on the screen, however late a loaded machine shows it.
    Screenshot whole;
    Check(TakeHeldScreenshot(display, window, child, report, whole), "a screenshot before the bricks explosion");
    Check(send("effect demo_bricks_explosion level\n"), "the program takes the bricks explosion");
    WaitFor(5.0, [&] {
      report.Read(10);
      return report.afterSeen;
    });
    Check(report.effect == "effect demo_bricks_explosion applied",
          "the bricks explosion is on the level (" + report.effect + ")");
    int strong = 0, strongGone = 0, weak = 0, weakKept = 0;
    std::vector<Point> gone;
    std::map<std::string, Point> kept;
    for (const auto& [id, at] : report.bricksAtExplosion) {
      const auto known = kMaxHp.find(id);
      Check(known != kMaxHp.end(), "the brick \"" + id + "\" is one of the demo level's");
      if (known == kMaxHp.end()) continue;
      const bool left = report.bricksAfterExplosion.count(id) > 0;
      if (known->second >= 2) {
        ++strong;
        strongGone += left ? 0 : 1;
        if (!left) gone.push_back(at);
      } else {
        ++weak;
        weakKept += left ? 1 : 0;
        if (!left) std::printf("the 1-point brick \"%s\" at (%.1f, %.1f) is gone\n", id.c_str(), at.x, at.y);
        // The immortal floor is not drawn.
        if (left && id != "floor") kept[id] = at;
      }
    }
    Check(strong > 0 && strongGone == strong, "every brick of 2 or more hit points is destroyed (" +
                                                  std::to_string(strongGone) + " of " + std::to_string(strong) + ")");
    Check(weak > 0 && weakKept == weak,
          "every 1-point brick stays (" + std::to_string(weakKept) + " of " + std::to_string(weak) + ")");
    ProgramPause(300);
    Screenshot after;
    const std::string lastPath = Beside(screenshotPath, "-5");
    Check(TakeHeldScreenshot(display, window, child, report, after) && SavePng(after, lastPath),
          "the bricks explosion's screenshot is saved as " + lastPath);
    int changed = 0, same = 0;
    for (const Point& p : gone) changed += Differing(after, whole, p) > 200 ? 1 : 0;
    // A kept brick far from the ball, whose flight may cross it.
    int keptAway = 0;
    for (const auto& [id, p] : kept) {
      // A brick still moving (knocked loose earlier) cannot look as before.
      const auto now = report.bricks.find(id);
      if (now == report.bricks.end() || std::hypot(now->second.x - p.x, now->second.y - p.y) > 1.0f) continue;
      bool nearBall = false;
      for (const Point& ball : report.balls) nearBall = nearBall || std::hypot(ball.x - p.x, ball.y - p.y) < 60.0f;
      if (nearBall) continue;
      ++keptAway;
      const int differing = Differing(after, whole, p);
      std::printf("kept brick at (%.1f, %.1f): %d pixels differ\n", p.x, p.y, differing);
      same += differing < 60 ? 1 : 0;
    }
    Check(!gone.empty() && changed * 10 >= static_cast<int>(gone.size()) * 9,
          "the destroyed bricks' places look different (" + std::to_string(changed) + " of " +
              std::to_string(gone.size()) + ")");
    Check(keptAway > 0 && same == keptAway,
          "the kept bricks look as before (" + std::to_string(same) + " of " + std::to_string(keptAway) + ")");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
