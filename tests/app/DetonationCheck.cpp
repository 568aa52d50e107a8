// The windowed check of the detonation on the board harness: runs board_demo_program on an X
// display (Xvfb in CI) in a copy of the game folder, with three balls in play and, after 1 s of
// level time, the demo level effect "detonate_ball_effect" (6 s of bomb time, a marker strip,
// the mines' glow at every marker, set and tick sounds, the blast "detonate_blast"). An autopilot
// keeps the board under the first ball through the X test extension.
//
//   q5_detonation_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// It checks what the program reports (markers on the bricks the balls touched, none of those
// bricks hurt, the icon's ":<seconds>", after the bomb time exactly the marked bricks gone) and
// what the screen shows: the markers' strip colours on the marked bricks, their pixels changing
// between two screenshots a few frames apart, and gone where the marked bricks stood. The
// screenshots are saved as the given file (markers, first) and beside it with "-plain" (before
// the bonus), "-blink" (markers, second) and "-after" (after the bomb time).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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
constexpr float kEffectAt = 1000.0f;  // ms of level time
constexpr float kBombTime = 6000.0f;  // the demo's "time"

struct Place {
  float x = 0.0f, y = 0.0f;
};

bool Near(const Place& a, const Place& b, float d = 3.0f) { return std::fabs(a.x - b.x) < d && std::fabs(a.y - b.y) < d; }

std::vector<Place> Places(std::istringstream& in) {
  std::vector<Place> places;
  Place p;
  while (in >> p.x >> p.y) places.push_back(p);
  return places;
}

// The program's report: frames (20 ms of level time each), the first ball and the board, the
// bricks, the marked bricks and the icon's text.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line == "effect detonate_ball_effect applied") applied = true;
      if (line.rfind("frame ", 0) == 0) {
        ++frames;
        std::istringstream in(line.substr(6));
        float x = -1.0f, y = -1.0f;
        if (in >> x >> y >> boardX >> half) {
          if (x >= 0.0f && ballX >= 0.0f) {
            stepX = x - ballX;
            stepY = y - ballY;
          }
          ballX = x;
          ballY = y;
        }
      }
      if (line.rfind("bricks", 0) == 0) {
        std::istringstream in(line.substr(6));
        bricks.clear();
        // "<id> <x> <y> <angle>" each; ids may hold spaces and digits, so each brick is found by
        // its angle (four decimals) with the place in the two words before it.
        std::vector<std::string> tokens;
        std::string word;
        while (in >> word) tokens.push_back(word);
        for (std::size_t i = 2; i < tokens.size(); ++i) {
          const std::size_t dot = tokens[i].find('.');
          if (dot == std::string::npos || tokens[i].size() - dot != 5) continue;
          bricks.push_back(Place{std::strtof(tokens[i - 2].c_str(), nullptr), std::strtof(tokens[i - 1].c_str(), nullptr)});
        }
        // The bricks of the last frame with markers (its markers line comes before).
        if (!markers.empty()) {
          bricksBeforeBlast = bricks;
          markersBeforeBlast = markers;
        }
        // And those two frames after the blast: the check may read many frames at once on a loaded
        // machine, and the balls go on breaking bricks after that frame.
        if (blastFrame >= 0 && frames >= blastFrame + 2 && !afterBlastRead) {
          bricksAfterBlast = bricks;
          afterBlastRead = true;
        }
      }
      if (line.rfind("markers ", 0) == 0) {
        std::istringstream in(line.substr(8));
        int count = 0;
        in >> count;
        markers = Places(in);
        if (markers.empty() && !markersBeforeBlast.empty() && blastFrame < 0) blastFrame = frames;
      }
      if (line.rfind("icons ", 0) == 0) {
        std::istringstream in(line.substr(6));
        int count = 0;
        std::string text;
        if (in >> count >> text && text.size() > 1 && text[0] == ':') iconTexts.push_back(text);
      }
    }
  }
  bool ready = false;
  bool applied = false;
  long frames = 0;
  float ballX = -1.0f, ballY = -1.0f, boardX = 0.0f, half = 0.0f;
  float stepX = 0.0f, stepY = 0.0f;
  std::vector<Place> bricks;
  std::vector<Place> markers;  // this frame's
  std::vector<std::string> iconTexts;
  std::vector<Place> bricksBeforeBlast, markersBeforeBlast, bricksAfterBlast;
  bool afterBlastRead = false;
  long blastFrame = -1;  // the first frame without markers after some

 private:
  LineReader m_Lines;
};

// The strip's ring: red, orange, pale yellow, white (the frames in turn).
bool IsRing(const Rgb& p) { return p.r > 230 && (p.b < 150 || (p.g > 230 && p.b > 230)); }

// Ring pixels in the 32 x 32 box centred on a level place, and pixels that differ between two shots.
int RingAt(const Screenshot& shot, const Place& at) {
  int n = 0;
  for (int y = -16; y < 16; ++y)
    for (int x = -16; x < 16; ++x)
      n += IsRing(shot.At(kLeft + static_cast<int>(at.x) + x, kTop + static_cast<int>(at.y) + y));
  return n;
}
// Where a marker seen at `at` is in a later report: the nearest of its markers (a marked brick may
// move between two screenshots); `at` itself when there are none.
Place Followed(const Place& at, const std::vector<Place>& later) {
  Place best = at;
  float nearest = -1.0f;
  for (const Place& p : later) {
    const float d = std::hypot(p.x - at.x, p.y - at.y);
    if (nearest < 0.0f || d < nearest) {
      nearest = d;
      best = p;
    }
  }
  return best;
}

int ChangedAt(const Screenshot& a, const Screenshot& b, const Place& at) {
  int n = 0;
  for (int y = -16; y < 16; ++y)
    for (int x = -16; x < 16; ++x) {
      const int sx = kLeft + static_cast<int>(at.x) + x, sy = kTop + static_cast<int>(at.y) + y;
      const Rgb p = a.At(sx, sy), q = b.At(sx, sy);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
    }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, data, screenshotPath)) return 2;
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!PrepareGameFolder(data, folder)) return 2;
  Display* display = OpenInputDisplay();
  if (!display) return 2;

  std::vector<std::string> words = {program, "--effect", "detonate_ball_effect", "level",
                                    std::to_string(static_cast<int>(kEffectAt)), "--report-bricks"};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  ChildProgram child;
  if (!child.Start(program, arguments, folder.string(), true)) return 2;
  Report report(child.output);
  const Window window = WaitForReadyWindow(display, kTitle, child, report, 60.0);
  Check(window != 0 && report.ready, "the program shows its window and starts the level");
  if (window) {
    // Three balls before the bonus, so that it equips them all; the kinds report names the markers.
    const std::string commands = "kinds\nballs 3\n";
    Check(write(child.input, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size()),
          "the commands reach the program");
    BoardAutopilot autopilot(display, window, kLeft, kTop, static_cast<float>(kLevelWidth));
    const auto playUntil = [&](double seconds, const std::function<bool()>& done) {
      return WaitFor(seconds, [&] {
        report.Read(10);
        autopilot.Follow(report);
        return done() || child.Ended();
      });
    };
    const auto shoot = [&](const char* suffix, Screenshot& shot) {
      const std::string path = suffix[0] ? Beside(screenshotPath, suffix) : screenshotPath;
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, path), std::string("a screenshot saved as ") + path);
    };
    const long bombEnd = static_cast<long>((kEffectAt + kBombTime) / 20.0f);

    // Before the bonus: the bricks' own colours.
    playUntil(120.0, [&] { return report.frames >= static_cast<long>(kEffectAt / 20.0f) - 5; });
    Screenshot plain;
    shoot("-plain", plain);
    playUntil(120.0, [&] { return report.applied; });
    Check(report.applied, "the detonation is on the level");
    // Markers on at least two bricks, well before the bomb time ends.
    playUntil(120.0, [&] { return report.markers.size() >= 2 || report.frames > bombEnd - 60; });
    playUntil(30.0, [&] { return report.frames > static_cast<long>(kEffectAt / 20.0f) + 60; });
    const std::vector<Place> shown = report.markers;
    Check(shown.size() >= 2 && report.frames < bombEnd - 20,
          "the balls marked bricks (" + std::to_string(shown.size()) + " markers)");
    Screenshot first, second;
    shoot("", first);
    // The screen lags the report by a few frames: shots a few frames apart until every marker's
    // ring has changed at least once against the first (a cycle of the strip takes about 20 frames).
    int ringed = 0, blinking = 0;
    std::vector<Place> later = shown;  // the markers as reported just before the last shot
    for (int shot = 0; shot < 12 && blinking < static_cast<int>(shown.size()); ++shot) {
      const long at = report.frames;
      playUntil(30.0, [&] { return report.frames >= at + 3; });
      shoot("-blink", second);
      later = report.markers;
      blinking = 0;
      for (const Place& p : shown) blinking += ChangedAt(first, second, p) > 20;
    }
    // Each shot looked at where the marker was when it was taken, against the plain shot there.
    for (const Place& p : shown) {
      const Place q = Followed(p, later);
      ringed += std::max(RingAt(first, p) - RingAt(plain, p), RingAt(second, q) - RingAt(plain, q)) > 40;
    }
    Check(ringed == static_cast<int>(shown.size()),
          "every marked brick shows the strip's ring (" + std::to_string(ringed) + " of " + std::to_string(shown.size()) + ")");
    Check(blinking == static_cast<int>(shown.size()),
          "the markers blink between two screenshots (" + std::to_string(blinking) + " of " + std::to_string(shown.size()) + ")");
    const bool counted = std::any_of(report.iconTexts.begin(), report.iconTexts.end(), [](const std::string& text) {
      const int seconds = std::atoi(text.c_str() + 1);
      return seconds >= 1 && seconds <= 6;
    });
    Check(counted, "the icon shows the remaining bomb seconds (" +
                       (report.iconTexts.empty() ? std::string("none") : report.iconTexts.back()) + ")");

    // The markers go all at once when the bomb time ends (the level's timers run on the clock, so
    // not exactly after 300 frames): the bricks they stood on go with them, the others stay.
    playUntil(120.0, [&] { return report.blastFrame >= 0 || report.frames > bombEnd + 100; });
    Check(report.blastFrame >= 0, "the markers went at the end of the bomb time (frame " +
                                      std::to_string(report.blastFrame) + ")");
    const long blast = report.blastFrame;
    playUntil(30.0, [&] { return report.afterBlastRead; });
    const std::vector<Place> before = report.bricksBeforeBlast;
    const std::vector<Place> marked = report.markersBeforeBlast;
    const std::vector<Place> standing = report.bricksAfterBlast;
    int gone = 0;
    for (const Place& m : marked)
      gone += std::none_of(standing.begin(), standing.end(), [&](const Place& b) { return Near(b, m); });
    Check(marked.size() >= 2 && gone == static_cast<int>(marked.size()),
          "the marked bricks blew up (" + std::to_string(gone) + " of " + std::to_string(marked.size()) + ")");
    Check(standing.size() + marked.size() == before.size() && standing.size() > 0,
          "the other bricks stand (" + std::to_string(standing.size()) + " of " + std::to_string(before.size()) +
              " minus " + std::to_string(marked.size()) + ")");
    // Once the blasts' fire has faded, no ring where the markers were.
    playUntil(60.0, [&] { return report.frames >= blast + 40; });
    Screenshot after;
    shoot("-after", after);
    int cleared = 0;
    for (const Place& m : marked) cleared += RingAt(after, m) < 10;
    Check(cleared == static_cast<int>(marked.size()), "their markers are gone from the screen (" +
                                                          std::to_string(cleared) + " of " + std::to_string(marked.size()) + ")");
    SendClose(display, window);
  }
  CheckCleanExit(child, [&] { report.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
