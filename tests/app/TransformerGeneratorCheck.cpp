// The windowed check of the ball transformer and the ball generator: runs the demo level program on
// an X display (Xvfb in CI) on the level "levels/checks/transformer_demo.xml" of the game folder,
// on its frames' clock, watches nine seconds of the level's time in screenshots 0.1 s of it apart
// (the program stands still for each, so a slow machine only stretches the watch; every time
// below is the level's) and closes the window as a window manager does.
//
//   q5_transformer_generator_check <level demo program> <game folder> <screenshot file (.png)>
//
// The demo ball crosses the transformer and then the generator. It checks that the transformer's
// ready glow (green) shows before the ball passes and its sleep glow (grey) instead after it; that
// the generator shows its ready picture (blue) first, then, once the ball reached it, its create
// picture (orange) with copies of the ball flying in around its centre; that two balls are in
// play after the create picture went; and that the program ends with exit code 0.
// Screenshots: two balls in play (the given file), the transformer before and after the pass
// ("-before", "-after") and the generator while creating ("-create").

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr double kFirstMs = 60.0;  // the level's time of the first screenshot
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr int kLevelWidth = 800;
constexpr int kLevelHeight = 600;
constexpr double kWatchSeconds = 9.0;

Rgb Level(const Screenshot& shot, int x, int y) { return shot.At(kLeft + x, kTop + y); }

struct Spot {
  int x, y;
};
// Places of the check level (written by scripts/demo-data/special).
constexpr Spot kTransformer{722, 300};
constexpr Spot kGenerator{773, 130};

// The pink demo ball.
bool IsBall(const Rgb& p) { return p.r > 120 && p.g < 100 && p.b > 90 && p.r > p.b; }
// The transformer's ready glow: green.
bool IsReadyGlow(const Rgb& p) { return p.g > 150 && p.g > p.r + 60 && p.g > p.b + 40; }
// Its sleep glow: grey with a little blue (the white lines of the start-up frame excluded).
bool IsSleepGlow(const Rgb& p) {
  return p.r > 70 && std::abs(p.r - p.g) < 25 && p.b >= p.r && p.b < p.r + 60 && !(p.r > 220 && p.b > 220);
}
// The generator's ready picture: light blue.
bool IsBlue(const Rgb& p) { return p.b > 180 && p.b > p.r + 70 && p.g > p.r + 40; }
// The generator's create picture and glow: orange.
bool IsOrange(const Rgb& p) { return p.r > 200 && p.g > 110 && p.g < 225 && p.b < 140 && p.r > p.g + 30; }

struct Found {
  int count = 0;
  double x = 0, y = 0;
};
// The pixels passing `test` between the radii `inner` (excluded) and `outer` around `centre`.
template <class Test>
Found Find(const Screenshot& shot, Test test, Spot centre, int outer, int inner = -1) {
  Found f;
  for (int y = std::max(0, centre.y - outer); y < std::min(kLevelHeight, centre.y + outer); ++y)
    for (int x = std::max(0, centre.x - outer); x < std::min(kLevelWidth, centre.x + outer); ++x) {
      const int d2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
      if (d2 > outer * outer || d2 <= inner * inner) continue;
      if (!test(Level(shot, x, y))) continue;
      ++f.count;
      f.x += x;
      f.y += y;
    }
  if (f.count) {
    f.x /= f.count;
    f.y /= f.count;
  }
  return f;
}

// The pink pixels of the level, one in four looked at, gathered in clusters no wider than a ball;
// the clusters of at least `least` of them.
std::vector<Found> Balls(const Screenshot& shot, int least) {
  std::vector<Found> clusters;
  for (int y = 0; y < kLevelHeight; y += 2)
    for (int x = 0; x < kLevelWidth; x += 2) {
      if (!IsBall(Level(shot, x, y))) continue;
      Found* home = nullptr;
      for (Found& c : clusters)
        if (std::hypot(c.x / c.count - x, c.y / c.count - y) < 30.0) {
          home = &c;
          break;
        }
      if (!home) {
        clusters.emplace_back();
        home = &clusters.back();
      }
      ++home->count;
      home->x += x;
      home->y += y;
    }
  std::vector<Found> balls;
  for (Found c : clusters)
    if (c.count >= least) {
      c.x /= c.count;
      c.y /= c.count;
      balls.push_back(c);
    }
  return balls;
}

double Distance(double x, double y, Spot s) { return std::hypot(x - s.x, y - s.y); }

// The twelfths of the ring between `inner` and `outer` around `centre` holding at least `least`
// pink pixels: a single ball spans at most three, copies flying in from all sides more.
int PinkSectors(const Screenshot& shot, Spot centre, int outer, int inner, int least) {
  int counts[12] = {};
  for (int y = centre.y - outer; y < centre.y + outer; ++y)
    for (int x = centre.x - outer; x < centre.x + outer; ++x) {
      const double d = std::hypot(x - centre.x, y - centre.y);
      if (d > outer || d <= inner || !IsBall(Level(shot, x, y))) continue;
      const double a = std::atan2(y - centre.y, x - centre.x) + M_PI;
      ++counts[std::min(11, static_cast<int>(a / (M_PI / 6.0)))];
    }
  return static_cast<int>(std::count_if(std::begin(counts), std::end(counts), [&](int c) { return c >= least; }));
}

struct Frame {
  double t;
  std::vector<Found> balls;
  int ready, sleep;  // the transformer's glows
  int blue, orange;  // the generator's pictures
  int copies;        // twelfths around the generator's centre with pink in them
};

Frame Measure(const Screenshot& shot, double t) {
  Frame f;
  f.t = t;
  f.balls = Balls(shot, 40);
  f.ready = Find(shot, IsReadyGlow, kTransformer, 70, 22).count;
  f.sleep = Find(shot, IsSleepGlow, kTransformer, 55, 22).count;
  f.blue = Find(shot, IsBlue, kGenerator, 22).count;
  f.orange = Find(shot, IsOrange, kGenerator, 22).count;
  f.copies = PinkSectors(shot, kGenerator, 60, 22, 10);
  return f;
}

// Whether a ball of the frame is within `radius` of the spot.
bool BallNear(const Frame& f, Spot s, double radius) {
  for (const Found& b : f.balls)
    if (Distance(b.x, b.y, s) < radius) return true;
  return false;
}

// Whether the ball has reached the transformer or gone on beyond it on its first way up.
bool BallAtOrBeyond(const Frame& f, Spot s) {
  for (const Found& b : f.balls)
    if (Distance(b.x, b.y, s) < 30.0 || (b.y < s.y && b.x > s.x - 60)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <level demo program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string screenshotPath = argv[3];
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(argv[2], folder, LevelEndStagesOff)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.StartWithOptions(program, {"--frame-clock", "--level", "levels/checks/transformer_demo.xml"},
                              folder.string(), true))
    return 2;
  LevelDemoClock clock(child.input, child.output);
  // The watch starts at 0.06 s of the level's time (three frames in), before the ball reaches
  // anything.
  clock.Hold(kFirstMs);
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    std::vector<Frame> frames;
    std::vector<Screenshot> shots;
    Screenshot shot;
    // A screenshot every 0.1 s of the level's time from the one where the transformer's ring
    // shows (the level is open).
    WatchLevelDemo(
        display, window, child, clock, kFirstMs, 100.0, kWatchSeconds * 1000.0,
        [&](const Screenshot& s) { return Find(s, IsReadyGlow, kTransformer, 22).count > 100; },
        [&](const Screenshot& s, double t) {
          frames.push_back(Measure(s, t));
          shots.push_back(s);
        },
        shot);
    const int n = static_cast<int>(frames.size());
    Check(n > 12, "screenshots through the watch (" + std::to_string(n) + ")");
    // The frames looked at: the transformer before the ball reached it (its brightest ready glow),
    // while it sleeps after the pass (its brightest sleep glow: the ready glow's particles have
    // died, the reload is not over), the generator creating (most copies, once the ball that came
    // in has gone on: the most twelfths with copies), and the first frame with two balls after the
    // create picture went.
    int pass = -1, before = -1, after = -1, create = -1, created = -1, copies = -1, two = -1;
    for (int k = 0; k < n && pass < 0; ++k)
      if (BallAtOrBeyond(frames[k], kTransformer)) pass = k;
    for (int k = 0; k < pass; ++k)
      if (!BallNear(frames[k], kTransformer, 70.0) && (before < 0 || frames[k].ready > frames[before].ready))
        before = k;
    for (int k = std::max(pass, 0); pass >= 0 && k < n; ++k) {
      const double since = frames[k].t - frames[pass].t;
      if (since > 0.8 && since < 1.6 && (after < 0 || frames[k].sleep > frames[after].sleep)) after = k;
      // The create picture first shows plainly; the ball's copies hide part of it afterwards.
      if (create < 0 && frames[k].orange > 80) create = k;
      if (create >= 0 && frames[k].orange > 20 && (created < 0 || created == k - 1)) created = k;
    }
    // Only while the create picture plainly shows: once the clone is out, it and the ball that came
    // in could fill as many twelfths as a few copies do.
    for (int k = std::max(create, 0); create >= 0 && k <= created; ++k)
      if (frames[k].orange > 80 && (copies < 0 || frames[k].copies > frames[copies].copies)) copies = k;
    for (int k = created + 1; created >= 0 && k < n && two < 0; ++k)
      if (frames[k].balls.size() >= 2) two = k;

    if (n > 12) {
      const Frame& rest = frames.front();
      Check(pass > 0 && before >= 0, "the ball reaches the transformer after the first frames");
      Check(after >= 0, "screenshots of the transformer while it sleeps");
      if (before >= 0 && after >= 0) {
        const Frame& b = frames[before];
        const Frame& a = frames[after];
        Check(b.ready > 3 * a.ready + 50, "the transformer's green ready glow shows before the pass, not after (" +
                                              std::to_string(b.ready) + " then " + std::to_string(a.ready) +
                                              " green pixels)");
        Check(a.sleep > 2 * b.sleep + 40, "its grey sleep glow shows after the pass, not before (" +
                                              std::to_string(b.sleep) + " then " + std::to_string(a.sleep) +
                                              " grey pixels)");
      }
      Check(rest.blue > 100 && rest.orange < 30, "the generator shows its ready picture at the start (" +
                                                      std::to_string(rest.blue) + " blue, " +
                                                      std::to_string(rest.orange) + " orange pixels)");
      Check(create > pass && pass > 0 && frames[create].t - frames[pass].t < 4.0,
            "its create picture shows once the ball went on to it" +
                (create > pass && pass > 0 ? " (" + std::to_string(frames[create].t - frames[pass].t) + " s later)"
                                           : std::string()));
      if (create >= 0) {
        const double gone = created + 1 < n ? frames[created + 1].t - frames[create].t : 0.0;
        Check(created + 1 < n && gone < 2.5,
              "and goes after the clone time (gone " + std::to_string(gone) + " s after it showed)");
      }
      Check(copies >= 0 && frames[copies].copies >= 4,
            "the ball's copies fly in around the generator's centre while it creates (pink in " +
                std::to_string(copies >= 0 ? frames[copies].copies : 0) + " of 12 directions)");
      Check(two >= 0 && frames[two].t - frames[created].t < 2.0,
            "two balls are in play once the create picture went" +
                (two >= 0 ? " (" + std::to_string(frames[two].t - frames[created].t) + " s later)" : std::string()));
      if (Failures() > 0)
        for (const Frame& f : frames)
          std::fprintf(stderr, "%6.2f s: %zu balls, ready %d sleep %d, blue %d orange %d copies %d\n", f.t,
                       f.balls.size(), f.ready, f.sleep, f.blue, f.orange, f.copies);
    }
    Check(two >= 0 && SavePng(shots[two], screenshotPath), "two balls in play are saved as " + screenshotPath);
    if (before >= 0) SavePng(shots[before], Beside(screenshotPath, "-before"));
    if (after >= 0) SavePng(shots[after], Beside(screenshotPath, "-after"));
    if (copies >= 0) SavePng(shots[copies], Beside(screenshotPath, "-create"));
    if (n > 0) SavePng(shots.back(), Beside(screenshotPath, "-end"));
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  return Finish();
}
