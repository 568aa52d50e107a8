// The windowed check of brick decorations and appearance: runs the demo level program on an X
// display (Xvfb in CI) with "--fade-in" on the level "levels/decor_demo.xml" of the game folder,
// watches it for twelve seconds of the level's time and closes the window as a window manager does.
// The program runs with "--frame-clock": its timers and its physics both step 20 ms a frame, and
// it holds its level at the marks this check sends ("hold <ms>", answered by "held <ms>"): a
// screenshot every 260 ms of the level's time, each showing the level at a known time, however
// slowly a loaded machine runs the program or takes the screenshots.
//
//   q5_decor_demo_check <level demo program> <game folder> <screenshot file (.png)>
//
// It samples, in every screenshot, the middle of each brick of the wall and of the phasing brick,
// and beside each the field it stands on (in the gap above its left neighbour, out of the shadows),
// and estimates the brick's alpha from the two against the brick's opaque colour at the end. It
// checks that the bricks show partly transparent while they fade in, one after another (the top
// left first), and all opaque later; that the ball's appearance particles show along its first
// path in its first seconds; that the phasing brick, once shown, is faded in its phased
// half-cycles and opaque in the others; that both gem bricks show their gem, that the one in the
// ball's first path dies and an orange gem flies out of it; and that the program ends with exit
// code 0.
// Screenshots: the first with a partly transparent brick (the given file), one with the phasing
// brick faded ("-phased"), one with the gem in flight ("-gem") and the last ("-end").

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;
namespace fs = std::filesystem;

constexpr const char* kTitle = "q5";
constexpr int kLeft = 112;  // the level's origin on the screen
constexpr int kTop = 84;
constexpr double kWatchSeconds = 12.0;
// The level's time between two screenshots (frames of 20 ms; no divisor of the phasing's cycle).
constexpr double kShotStepMs = 260.0;

Rgb Level(const Screenshot& shot, int x, int y) { return shot.At(kLeft + x, kTop + y); }

// The orange gem (the ball is pink, its particles gold, the background's orbs teal).
bool IsGem(const Rgb& p) { return p.r > 180 && p.g > 70 && p.g < 150 && p.b < 50; }
bool IsGold(const Rgb& p) { return p.r > 190 && p.g > 150 && p.b < 140 && p.r > p.b + 80; }
// The background's teal orbs: the level is open.
bool IsOrb(const Rgb& p) { return p.g > 150 && p.r < 120 && p.b > 120 && p.g > p.b; }

struct Spot {
  int x, y;
};
// The wall: three rows of six bricks; the phasing brick; the gem brick on the ball's first path
// and the other one.
std::vector<Spot> Wall() {
  std::vector<Spot> spots;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 6; ++col) spots.push_back({230 + 60 * col, 110 + 40 * row});
  return spots;
}
constexpr Spot kPhasing{300, 300};
constexpr Spot kFirstGem{713, 330};
constexpr Spot kOtherGem{560, 330};

struct Sample {
  Rgb brick;
  Rgb field;
};
// The middle of the brick and the field in the gap above and left of it.
Sample Take(const Screenshot& shot, Spot s) { return {Level(shot, s.x, s.y), Level(shot, s.x - 30, s.y - 17)}; }

// The share of the way from the field to the opaque colour, along that line.
double Alpha(const Sample& s, const Rgb& opaque) {
  const double d[3] = {double(opaque.r) - s.field.r, double(opaque.g) - s.field.g, double(opaque.b) - s.field.b};
  const double p[3] = {double(s.brick.r) - s.field.r, double(s.brick.g) - s.field.g, double(s.brick.b) - s.field.b};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  return dd > 0 ? (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / dd : 0.0;
}
double Distance(const Rgb& a, const Rgb& b) {
  return std::sqrt(double(a.r - b.r) * (a.r - b.r) + double(a.g - b.g) * (a.g - b.g) + double(a.b - b.b) * (a.b - b.b));
}

// Gem-coloured pixels of the level away from the two gem bricks: their count and mean place.
struct GemSpot {
  int count = 0;
  double x = 0, y = 0;
};
GemSpot FlyingGem(const Screenshot& shot) {
  GemSpot g;
  for (int y = 0; y < 600; y += 2)
    for (int x = 0; x < 800; x += 2) {
      if (std::abs(x - kFirstGem.x) < 30 && std::abs(y - kFirstGem.y) < 20) continue;
      if (std::abs(x - kOtherGem.x) < 30 && std::abs(y - kOtherGem.y) < 20) continue;
      if (!IsGem(Level(shot, x, y))) continue;
      ++g.count;
      g.x += x;
      g.y += y;
    }
  if (g.count) {
    g.x /= g.count;
    g.y /= g.count;
  }
  return g;
}

// Along the ball's first path.
int GoldNearTheBallsStart(const Screenshot& shot) {
  int n = 0;
  for (int y = 250; y < 600; ++y)
    for (int x = 580; x < 800; ++x) n += IsGold(Level(shot, x, y)) ? 1 : 0;
  return n;
}

int Orbs(const Screenshot& shot) {
  int n = 0;
  for (int y = 140; y < 330; y += 2)
    for (int x = 600; x < 800; x += 2) n += IsOrb(Level(shot, x, y)) ? 1 : 0;
  return n;
}

struct Frame {
  double t;  // the level's seconds since it showed
  std::vector<Sample> wall;
  Sample phasing;
  bool firstGemShown;
  bool otherGemShown;
  GemSpot flyingGem;
  int gold;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <level demo program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string screenshotPath = argv[3];
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(argv[2], folder)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;

  ChildProgram child;
  if (!child.StartWithOptions(program, {"--fade-in", "--frame-clock", "--level", "levels/decor_demo.xml"},
                              folder.string(), true))
    return 2;
  // The program's "hold"/"held" lines: the level stands still at the times this check asks for.
  LevelDemoClock clock(child.input, child.output);
  const auto ended = [&] { return child.Ended(); };
  // Lets the level run to the mark and waits (30 s at most) until it holds there, or where it is
  // when it is past the mark; false when it did not.
  auto holdAt = [&](double mark) { return clock.Hold(mark) && clock.AwaitHeld(mark, 30.0, ended); };
  // The level holds before its first step until the window and the level's pictures show.
  clock.Hold(0.0);
  const Window window = WaitForWindow(display, kTitle, child, 60.0, [&] {
    clock.Read(0);
    return true;
  });
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    const std::vector<Spot> wall = Wall();
    std::vector<Frame> frames;
    // Whole screenshots about every 200 ms, by frame index, to save the ones the checks point at.
    std::vector<std::pair<std::size_t, Screenshot>> kept;
    Screenshot shot, gem, last;
    const Screenshot* partial = nullptr;
    const Screenshot* phased = nullptr;
    bool haveGem = false;
    // The level opens after its resources are loaded: wait for its background's orbs (a frame at
    // a time while the level holds), then watch for twelve of the level's seconds.
    double mark = 0.0;
    WaitFor(60.0, [&] {
      const bool shown = holdAt(mark) && TakeScreenshot(display, window, shot) && Orbs(shot) > 50;
      if (!shown) mark = std::max(mark, clock.held) + 20.0;
      return shown || child.Ended();
    });
    const double opened = std::max(clock.held, 0.0);
    for (mark = opened; mark - opened < kWatchSeconds * 1000.0; mark += kShotStepMs) {
      if (!holdAt(mark) || !TakeScreenshot(display, window, shot)) break;
      Frame f;
      f.t = (clock.held - opened) / 1000.0;
      for (const Spot& s : wall) f.wall.push_back(Take(shot, s));
      f.phasing = Take(shot, kPhasing);
      f.firstGemShown = IsGem(Level(shot, kFirstGem.x, kFirstGem.y));
      f.otherGemShown = IsGem(Level(shot, kOtherGem.x, kOtherGem.y));
      f.flyingGem = FlyingGem(shot);
      f.gold = GoldNearTheBallsStart(shot);
      if (kept.empty() || frames[kept.back().first].t + 0.2 <= f.t) kept.emplace_back(frames.size(), shot);
      frames.push_back(f);
      if (!haveGem && f.flyingGem.count > 10) {
        gem = shot;
        haveGem = true;
      }
    }
    last = shot;
    auto keptAt = [&](std::size_t index) -> const Screenshot* {
      for (const auto& entry : kept)
        if (entry.first == index) return &entry.second;
      return nullptr;
    };
    Check(frames.size() > 20, "screenshots through the watch (" + std::to_string(frames.size()) + ")");
    if (frames.size() > 20) {
      // The opaque colours, one per picture (the green first and last rows, the yellow middle one):
      // the sample of that picture farthest from the field. The ball may break bricks later.
      Rgb green{}, yellow{};
      double greenFar = 0, yellowFar = 0;
      for (const Frame& f : frames)
        for (std::size_t i = 0; i < wall.size(); ++i) {
          const bool middle = i / 6 == 1;
          const double d = Distance(f.wall[i].brick, f.wall[i].field);
          double& farthest = middle ? yellowFar : greenFar;
          if (d > farthest) {
            farthest = d;
            (middle ? yellow : green) = f.wall[i].brick;
          }
        }
      Check(greenFar > 100 && yellowFar > 100 && Distance(green, yellow) > 60,
            "the green and the yellow bricks stand out of the field");
      std::vector<Rgb> opaque;
      for (std::size_t i = 0; i < wall.size(); ++i) opaque.push_back(i / 6 == 1 ? yellow : green);
      // Fading in: each brick's alpha over time.
      int partialBricks = 0;
      double firstPartial = -1.0, lastOpaque = 0.0;  // seconds
      std::vector<double> opaqueAt(wall.size(), -1.0);
      for (std::size_t k = 0; k < frames.size(); ++k) {
        const Frame& f = frames[k];
        for (std::size_t i = 0; i < wall.size(); ++i) {
          const double a = Alpha(f.wall[i], opaque[i]);
          if (a > 0.15 && a < 0.85 && opaqueAt[i] < 0) {
            if (firstPartial < 0) firstPartial = f.t;
            if (!partial) partial = keptAt(k);
          }
          if (a > 0.95 && opaqueAt[i] < 0) opaqueAt[i] = f.t;
        }
      }
      for (std::size_t i = 0; i < wall.size(); ++i) {
        bool seen = false;
        for (const Frame& f : frames) {
          const double a = Alpha(f.wall[i], opaque[i]);
          seen = seen || (a > 0.15 && a < 0.85);
        }
        partialBricks += seen ? 1 : 0;
        lastOpaque = std::max(lastOpaque, opaqueAt[i]);
      }
      const double a0 = Alpha(frames.front().wall.front(), opaque.front());
      Check(a0 < 0.5, "the first brick is still mostly transparent when the level shows (alpha " +
                          std::to_string(a0) + ")");
      Check(partialBricks >= 9, "bricks show partly transparent while they fade in (" + std::to_string(partialBricks) +
                                    " of " + std::to_string(wall.size()) + ")");
      Check(opaqueAt.front() >= 0 && opaqueAt.back() >= 0 && opaqueAt.front() < opaqueAt.back(),
            "the top left brick is opaque before the bottom right one (" + std::to_string(opaqueAt.front()) + " s, " +
                std::to_string(opaqueAt.back()) + " s)");
      const bool allOpaque = std::none_of(opaqueAt.begin(), opaqueAt.end(), [](double t) { return t < 0; });
      Check(allOpaque && lastOpaque < 9.0, "all are opaque within nine seconds (" + std::to_string(lastOpaque) + " s)");
      // The ball's appearance.
      int goldEarly = 0;
      for (const Frame& f : frames)
        if (f.t < 2.5) goldEarly = std::max(goldEarly, f.gold);
      Check(goldEarly > 20, "the ball's appearance particles show along its first path (" + std::to_string(goldEarly) +
                                " pixels)");
      // Phasing, once everything is shown: the same green as the wall's first row.
      double low = 1.0, high = 0.0;
      for (std::size_t k = 0; k < frames.size(); ++k) {
        const Frame& f = frames[k];
        if (f.t < lastOpaque + 0.2) continue;
        const double a = Alpha(f.phasing, opaque.front());
          if (a < 0.35 && !phased) phased = keptAt(k);
        low = std::min(low, a);
        high = std::max(high, a);
      }
      Check(low < 0.35 && high > 0.9, "the phasing brick fades in its phased half and shows in the other (alpha " +
                                          std::to_string(low) + " to " + std::to_string(high) + ")");
      // The gem: the brick on the ball's first path may die before it has faded in.
      Check(!frames.back().firstGemShown, "the gem brick in the ball's path is gone at the end");
      const auto flying = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.flyingGem.count > 10; });
      Check(flying != frames.end() && std::abs(flying->flyingGem.x - kFirstGem.x) < 40 &&
                flying->flyingGem.y > kFirstGem.y - 10,
            "an orange gem flies out of it, falling from its place" +
                (flying == frames.end() ? std::string()
                                        : " (" + std::to_string(flying->flyingGem.x) + ", " +
                                              std::to_string(flying->flyingGem.y) + ")"));
      Check(std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return f.otherGemShown; }),
            "the other gem brick shows its gem too");
    }
    Check(partial && SavePng(*partial, screenshotPath), "a fading screenshot is saved as " + screenshotPath);
    if (phased) SavePng(*phased, Beside(screenshotPath, "-phased"));
    if (haveGem) SavePng(gem, Beside(screenshotPath, "-gem"));
    SavePng(last, Beside(screenshotPath, "-end"));
    Check(!child.Ended(), "the program runs its loop until the window is closed");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { clock.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
