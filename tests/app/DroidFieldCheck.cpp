// The windowed check of the droid and the force field: runs board_demo_program on an X display
// (Xvfb in CI) in the game folder, three times: a reference picture of the level as it starts;
// the droid; the force field. The program's frame lines give the ball and the board, its icon
// lines the effect's seconds left.
//
//   q5_droid_field_check <board_demo_program> <game folder> <screenshot file (.png)>
//
// The droid ("droid", 20 s): the pointer puts the board at the level's left end once and is left
// still, so a ball coming down elsewhere would be lost. The frame lines must show the ball,
// falling beside the board, turned back up at the board's height (the droid caught it); a
// screenshot at that catch (the program held still while it is taken) shows the droid's paddle
// under the ball, fainter than the board, and 20 frames later the ball has risen; in the droid's
// seconds 3 and 2 before its end its rows, sampled from the screen, show two clearly different
// strengths (the blinking); the ball is not lost while the droid runs. The ball's flight decides
// whether a run shows all that (a catch clear of the board, the droid clear of the board while it
// blinks): on the check clock the flight is the same in every run, and a run that does not show
// it fails.
// The force field ("force_field", 12 s) on the board in the middle: a screenshot shows light wall
// pictures in the columns just inside the board's two ends from the level's top down to the
// board, and the level's own picture between them; while the field runs the ball never leaves the
// column above the board and is not lost.
// Screenshots: the given file (the catch), beside it "-later", "-blink" and "-blink-faded" (the
// droid's rows only), "-field" and "-reference". The level lies at (112, 84) on the screen.
// The program runs its timers on its frame clock ("--frame-clock", 20 ms a frame like the balls):
// on a slow machine the effects' seconds, the blinking and the flight of the ball stretch alike,
// and waits count the program's frames, with a wall-clock allowance of ten times their span plus
// 20 s.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
constexpr int kLevelX = 112;
constexpr int kLevelY = 84;
// The demo board's top (level coordinates) and the band of the droid's line under the board.
constexpr float kBoardTop = 540.0f;
constexpr int kDroidTop = 543;
constexpr int kDroidBottom = 583;

struct Frame {
  float ballX = -1.0f, ballY = -1.0f, boardX = 0.0f, half = 0.0f, boardWidth = 0.0f;
  int balls = 0;
  // The effect's icon showed more than its last second when the frame was reported: the effect
  // surely ran through the frame (its icon stays a while after the end, fading).
  bool running = false;
};

// The program's "ready", "effect", "frame", "icons" and "lose" lines.
class Report {
 public:
  explicit Report(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) {
      if (line == "ready") ready = true;
      if (line.rfind("held ", 0) == 0) held = true;
      if (line == "lose") {
        lost = true;
        lostWhileRunning = Running();
      }
      if (line.rfind("icons ", 0) == 0) {
        char text[64] = "";
        if (std::sscanf(line.c_str(), "icons %d %63s", &icons, text) == 2) iconText = text;
      }
      if (line.rfind("effect ", 0) == 0) effect = line;
      Frame f;
      int bricks = 0, bounces = 0;
      float bx = 0.0f, by = 0.0f;
      f.running = Running();
      if (std::sscanf(line.c_str(), "frame %f %f %f %f %f %d %d %d %f %f", &f.ballX, &f.ballY, &f.boardX, &f.half,
                      &f.boardWidth, &f.balls, &bricks, &bounces, &bx, &by) == 10)
        frames.push_back(f);
    }
  }
  bool ready = false;
  bool lost = false;
  bool held = false;  // the program stands still on its last reported frame
  // The ball was lost while the effect surely ran.
  bool lostWhileRunning = false;
  bool Running() const { return icons > 0 && iconText != ":1"; }
  // The column's icons and the lowest one's text (":" and the seconds left, rounded up).
  int icons = 0;
  std::string iconText;
  std::string effect;
  std::vector<Frame> frames;

 private:
  wz::test::x11::LineReader m_Lines;
};

int Difference(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The droid's band (the rows of its line) against the picture before the droid, over the level's
// columns from `from` to `to` that lie more than `clear` from the board's centre: the columns
// holding a difference, and the mean difference of the pixels that differ (its strength).
struct Band {
  int columns = 0;
  double strength = 0.0;
};
Band DroidBand(const Screenshot& shot, const Screenshot& before, const Frame& f, float clear, int from = 0,
               int to = 800) {
  Band band;
  long sum = 0, pixels = 0;
  for (int x = std::max(from, 0); x < std::min(to, 800); ++x) {
    if (std::fabs(static_cast<float>(x) - f.boardX) < clear) continue;
    int hits = 0;
    for (int y = kDroidTop + 4; y < kDroidBottom - 4; ++y) {
      const int d = Difference(shot.At(kLevelX + x, kLevelY + y), before.At(kLevelX + x, kLevelY + y));
      if (d > 12) {
        sum += d;
        ++hits;
      }
    }
    pixels += hits;
    band.columns += hits > 4 ? 1 : 0;
  }
  band.strength = pixels > 0 ? static_cast<double>(sum) / static_cast<double>(pixels) : 0.0;
  return band;
}

// Only the droid's rows of the window into `shot` (the rest black): quick enough to sample a blink.
bool TakeDroidRows(Display* display, Window window, Screenshot& shot) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  const int top = kLevelY + kDroidTop;
  const int rows = kDroidBottom - kDroidTop;
  if (attributes.height < top + rows) return false;
  XImage* image = XGetImage(display, window, 0, top, attributes.width, rows, AllPlanes, ZPixmap);
  if (!image) return false;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.assign(static_cast<std::size_t>(shot.width) * shot.height * 3, 0);
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = &shot.rgb[(static_cast<std::size_t>(top + y) * shot.width + x) * 3];
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> shift(image->red_mask));
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> shift(image->green_mask));
      out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> shift(image->blue_mask));
    }
  XDestroyImage(image);
  return true;
}

// The mean of r + g + b over the pixels of the level rectangle that are not black.
double Brightness(const Screenshot& shot, int x0, int x1, int y0, int y1) {
  long sum = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = shot.At(kLevelX + x, kLevelY + y);
      const int light = p.r + p.g + p.b;
      if (light <= 12) continue;
      sum += light;
      ++n;
    }
  return n > 0 ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
}

// The program's arguments that put its timers on the frame clock.
std::vector<std::string> FrameClock() { return {"--frame-clock"}; }

// Reads the program's lines until it reported `frames` more frames (20 ms of its time each) or
// `done` holds, within the wall-clock allowance. True when they came or `done` held.
bool WaitFrames(Report& report, std::size_t frames, const std::function<bool()>& done = nullptr) {
  const std::size_t until = report.frames.size() + frames;
  return WaitFor(ProgramTimeAllowance(20.0 * static_cast<double>(frames)), [&] {
    report.Read(20);
    return report.frames.size() >= until || (done && done());
  });
}

// Starts the program with `arguments` and waits for its window and "ready"; 0 when it did not come.
Window Launch(Display* display, ChildProgram& child, Report*& report, const std::string& program,
              const std::string& folder, std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& a : arguments) argv.push_back(a.data());
  if (!child.Start(program, argv, folder, true)) return 0;
  report = new Report(child.output);
  return WaitForReadyWindow(display, kTitle, child, *report, 60.0);
}

// What one run of the droid showed. The ball's flight decides whether a run can show the droid's
// work: a run is usable when the ball fell beside the board and was caught clear of it, and the
// droid stood clear of the board in enough of the blink samples (or when the ball was lost).
struct DroidRun {
  int catches = 0;
  bool caughtClear = false;  // a catch far enough from the board for the droid's band
  int paddleColumns = 0, paddleX = 0;
  bool paddleShown = false;
  double droidLight = 0.0, boardLight = 0.0;
  bool laterTaken = false;
  float caughtY = 0.0f, laterY = 0.0f;
  bool laterBall = false;
  int clearSamples = 0;
  Band strong, weak;
  bool lost = false;
};

DroidRun RunDroid(Display* display, const std::string& program, const std::string& folder,
                  const std::string& shotPath) {
  DroidRun run;
  ChildProgram child;
  Report* report = nullptr;
  std::vector<std::string> arguments = FrameClock();
  const Window window = Launch(display, child, report, program, folder, arguments);
  Check(window != 0 && report && report->ready, "the program shows its window and starts the level (droid)");
  if (!window || !report) return run;
  auto send = [&](const char* line) { return write(child.input, line, std::char_traits<char>::length(line)) > 0; };
  // The board goes to the level's left end and stays there; the ball flies off from the middle.
  // The pointer moves once, at the frame from which the level takes it.
  const long long movedAt = MovePointerWhenTaken(display, window, kLevelX + 2, kLevelY + 300);
  Check(movedAt == kPointerFrame, "the pointer moved once, after frame " + std::to_string(movedAt));
  WaitFrames(*report, 10, [&] { return !report->frames.empty() && report->frames.back().boardX < 100.0f; });
  Check(!report->frames.empty() && report->frames.back().boardX < 100.0f, "the board stands at the left end");
  WaitFrames(*report, 15);  // the board drawn where it stands
  Screenshot before;
  Check(TakeScreenshot(display, window, before), "a screenshot before the droid");
  Check(send("effect droid board\n"), "the program takes the effect command");
  WaitFrames(*report, 50, [&] { return !report->effect.empty() && report->icons > 0; });
  Check(report->effect == "effect droid applied" && report->icons == 1,
        "the droid is on the board with its icon (" + report->effect + ")");

  // While the droid's icon counts its time down: catches (the ball came down to the board's
  // height beside the board and rises again), and in its seconds 3 and 2 before the end the
  // droid's strength on screenshots.
  ProgramSpan span(30.0);  // the droid's 20 s and its icon's fading
  Frame at;
  std::size_t caughtFrame = 0;
  std::size_t seen = report->frames.size();
  Screenshot strongShot, weakShot;
  while (report->icons > 0 && span.More()) {
    report->Read(5);
    for (; seen < report->frames.size(); ++seen) {
      if (seen < 2) continue;
      const Frame& a = report->frames[seen - 2];
      const Frame& b = report->frames[seen - 1];
      const Frame& c = report->frames[seen];
      const bool down = b.ballY > a.ballY && b.ballY > kBoardTop - 30.0f;
      const bool beside = std::fabs(b.ballX - b.boardX) > b.half + 20.0f;
      if (!(down && beside && c.ballY < b.ballY && c.balls > 0 && c.running)) continue;
      ++run.catches;
      // The droid's band is read 90 pixels either side of the ball, clear of the board: a catch
      // nearer the board or the level's side than that shows only part of the droid, and the
      // next one is awaited.
      const bool clear = std::fabs(c.ballX - c.boardX) >= c.half + 30.0f + 90.0f && c.ballX >= 90.0f &&
                         c.ballX <= 800.0f - 90.0f;
      if (run.caughtClear || !clear) continue;
      run.caughtClear = true;
      at = c;
      caughtFrame = seen;
      // The screen of the last frame read since the catch, the program held still meanwhile (on
      // a slow machine the screenshot takes many frames' time): the droid under the ball there.
      Check(HoldBoardDemo(child, *report, 60.0), "the program holds still for the catch's screenshot");
      const Frame shown = report->frames.back();
      Screenshot shot;
      Check(TakeScreenshot(display, window, shot) && SavePng(shot, shotPath),
            "the catch's screenshot is saved as " + shotPath);
      Check(ResumeBoardDemo(child), "the program takes the go command");
      const int x = static_cast<int>(shown.ballX);
      const Band droid = DroidBand(shot, before, shown, shown.half + 30.0f, x - 90, x + 90);
      run.paddleColumns = droid.columns;
      run.paddleX = x;
      run.paddleShown = shown.balls > 0;
      // Translucent: its pixels much darker than the board's own, both over the black ground.
      run.droidLight = Brightness(shot, x - 40, x + 40, kDroidTop + 6, kDroidBottom - 6);
      const int bx = static_cast<int>(shown.boardX);
      run.boardLight = Brightness(shot, bx - 40, bx + 40, kDroidTop + 3, kDroidBottom - 9);
    }
    // 20 frames (400 ms of flight) after the catch.
    if (run.caughtClear && !run.laterTaken && report->frames.size() >= caughtFrame + 20) {
      run.laterTaken = true;
      Screenshot later;
      const std::string laterPath = Beside(shotPath, "-later");
      Check(TakeScreenshot(display, window, later) && SavePng(later, laterPath),
            "the later screenshot is saved as " + laterPath);
      const Frame& now = report->frames[caughtFrame + 19];
      run.caughtY = at.ballY;
      run.laterY = now.ballY;
      run.laterBall = now.balls > 0;
    }
    if ((report->iconText == ":3" || report->iconText == ":2") && !report->frames.empty()) {
      Screenshot shot;
      if (!TakeDroidRows(display, window, shot)) continue;
      const Band band = DroidBand(shot, before, report->frames.back(), report->frames.back().half + 40.0f);
      if (band.columns < 100) continue;  // the droid by the board
      ++run.clearSamples;
      if (run.strong.columns == 0 || band.strength > run.strong.strength) run.strong = band, strongShot = shot;
      if (run.weak.columns == 0 || band.strength < run.weak.strength) run.weak = band, weakShot = shot;
    }
  }
  Check(report->icons == 0, "the droid ends and its icon leaves the column");
  if (run.strong.columns > 0) {
    const std::string blinkPath = Beside(shotPath, "-blink");
    Check(SavePng(strongShot, blinkPath) && SavePng(weakShot, Beside(shotPath, "-blink-faded")),
          "the blink's screenshots are saved as " + blinkPath + " and -blink-faded");
  }
  run.lost = report->lostWhileRunning;
  SendClose(display, window);
  CheckCleanExit(child, [&] { report->Read(0); });
  delete report;
  return run;
}

void CheckDroid(Display* display, const std::string& program, const std::string& folder, const std::string& shotPath) {
  const DroidRun run = RunDroid(display, program, folder, shotPath);
  std::printf("droid run: %d catches (%s clear of the board), %d blink samples clear of the board%s\n", run.catches,
              run.caughtClear ? "one" : "none", run.clearSamples, run.lost ? ", the ball lost" : "");
  Check(run.catches > 0, "the ball falling beside the board is sent back up at the board's height (" +
                             std::to_string(run.catches) + " catches)");
  Check(run.caughtClear, "the ball was caught clear of the board");
  if (run.caughtClear) {
    Check(run.paddleShown && run.paddleColumns > 90, "the droid's paddle shows under the caught ball (" +
                                                         std::to_string(run.paddleColumns) + " columns about x " +
                                                         std::to_string(run.paddleX) + ")");
    Check(run.droidLight < 0.8 * run.boardLight, "the droid is faint beside the board (brightness " +
                                                      std::to_string(run.droidLight) + " against the board's " +
                                                      std::to_string(run.boardLight) + ")");
    Check(run.laterTaken && run.laterBall && run.laterY < run.caughtY - 60.0f,
          "400 ms after the catch the ball has risen (y " + std::to_string(run.caughtY) + " -> " +
              std::to_string(run.laterY) + ")");
  }
  Check(run.weak.columns > 0 && run.strong.strength > 1.6 * run.weak.strength,
        "the droid blinks in its last seconds (strength " + std::to_string(run.weak.strength) + " .. " +
            std::to_string(run.strong.strength) + ", " + std::to_string(run.clearSamples) + " samples)");
  Check(!run.lost, "the ball was never lost while the droid ran");
}

void CheckField(Display* display, const std::string& program, const std::string& folder, const std::string& shotPath,
                const Screenshot& reference) {
  ChildProgram child;
  Report* report = nullptr;
  std::vector<std::string> arguments = FrameClock();
  const Window window = Launch(display, child, report, program, folder, arguments);
  Check(window != 0 && report && report->ready, "the program shows its window and starts the level (field)");
  if (!window || !report) return;
  auto send = [&](const char* line) { return write(child.input, line, std::char_traits<char>::length(line)) > 0; };
  Check(send("effect force_field board\n"), "the program takes the effect command");
  WaitFrames(*report, 50, [&] { return !report->effect.empty() && report->icons > 0; });
  Check(report->effect == "effect force_field applied" && report->icons == 1,
        "the force field is on the board with its icon (" + report->effect + ")");
  const std::size_t first = report->frames.size();
  WaitFrames(*report, 61);
  Screenshot field;
  const std::string fieldPath = Beside(shotPath, "-field");
  Check(TakeScreenshot(display, window, field) && SavePng(field, fieldPath),
        "the field's screenshot is saved as " + fieldPath);
  if (!report->frames.empty() && reference.width > 0) {
    const Frame& f = report->frames.back();
    const int left = static_cast<int>(std::lround(f.boardX - f.boardWidth / 2.0f));
    const int right = static_cast<int>(std::lround(f.boardX + f.boardWidth / 2.0f));
    // Rows of a column that are light and bluish and much lighter than without the field.
    auto lit = [&](int x) {
      int rows = 0, total = 0;
      for (int y = 3; y < static_cast<int>(kBoardTop); y += 3, ++total) {
        const Rgb p = field.At(kLevelX + x, kLevelY + y);
        const Rgb q = reference.At(kLevelX + x, kLevelY + y);
        rows += (p.r + p.g + p.b) - (q.r + q.g + q.b) >= 120 && p.b >= 120 ? 1 : 0;
      }
      return 100 * rows / total;
    };
    const int leftWall = lit(left + 1), rightWall = lit(right - 1), middle = lit(static_cast<int>(f.boardX));
    Check(leftWall > 85 && rightWall > 85,
          "the wall pictures rise from the board's ends to the top (" + std::to_string(leftWall) + "% and " +
              std::to_string(rightWall) + "% of the rows at x " + std::to_string(left + 1) + " and " +
              std::to_string(right - 1) + ")");
    Check(middle < 15, "between the walls the picture is the level's own (" + std::to_string(middle) + "%)");
  }
  // While the field runs, whenever above the board, the ball stays between the walls.
  ProgramSpan span(20.0);  // the field's 12 s and its icon's fading
  bool inside = true;
  std::size_t checked = first, counted = 0;
  std::string where;
  while (report->icons > 0 && span.More()) {
    report->Read(20);
    for (; checked < report->frames.size(); ++checked) {
      const Frame& f = report->frames[checked];
      if (!f.running || f.balls == 0 || f.ballY >= kBoardTop) continue;
      ++counted;
      if (inside && std::fabs(f.ballX - f.boardX) > f.boardWidth / 2.0f + 1.0f) {
        inside = false;
        where = std::to_string(f.ballX) + "," + std::to_string(f.ballY) + " board " + std::to_string(f.boardX);
      }
    }
  }
  Check(inside && counted > 250, "the ball stays between the walls (" + std::to_string(counted) + " frames" +
                                     (where.empty() ? "" : "; out at " + where) + ")");
  Check(!report->lostWhileRunning, "the ball is never lost while the field runs");
  SendClose(display, window);
  CheckCleanExit(child, [&] { report->Read(0); });
  delete report;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, folder, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "board demo program", program, folder, screenshotPath)) return 2;

  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  // The level as it starts, without either effect: the reference of both runs.
  Screenshot reference;
  {
    ChildProgram child;
    Report* report = nullptr;
    std::vector<std::string> arguments = FrameClock();
    const Window window = Launch(display, child, report, program, folder, arguments);
    Check(window != 0, "the program shows its window (reference)");
    if (window) {
      // Some frames in, so that the level is on the screen.
      WaitFrames(*report, 31);
      const std::string referencePath = Beside(screenshotPath, "-reference");
      Check(TakeScreenshot(display, window, reference) && SavePng(reference, referencePath),
            "a reference screenshot is saved as " + referencePath);
      SendClose(display, window);
      CheckCleanExit(child, [&] { if (report) report->Read(0); });
    }
    delete report;
  }
  CheckDroid(display, program, folder, screenshotPath);
  CheckField(display, program, folder, screenshotPath, reference);
  XCloseDisplay(display);
  return Finish();
}
