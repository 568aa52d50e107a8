#pragma once
// The program side of the windowed checks: start the program under test as a child on the X
// display, wait for its window, wait for its end after the close (killing it when it hangs), and
// print the summary line. The X side (find, screenshot, close) is in tests/support/XWindowCheck.h.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Bounded.h"
#include "tests/support/CheckClock.h"
#include "tests/support/XWindowCheck.h"

namespace wz::test::x11 {

// The display named by DISPLAY, with an error handler that lets a request about a window that is
// gone fail quietly (windows come and go while the tree is walked) and the keys' repeat off; null,
// said on stderr, when there is none.
inline Display* OpenCheckDisplay() {
  // Line by line: a check ended by its time-out still shows how far it got.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return nullptr;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // No key repeats of the check's own server: they come on its wall clock while a key is held
  // across frames of the program's clock.
  XAutoRepeatOff(display);
  XSync(display, False);
  return display;
}

// Whether the display has the X test extension (for faked pointer input); said on stderr when not.
inline bool HasTestExtension(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return true;
  std::fprintf(stderr, "the X server has no test extension\n");
  return false;
}

// OpenCheckDisplay that also wants the X test extension (for faked input); null, said on stderr,
// when either is missing.
inline Display* OpenInputDisplay() {
  Display* display = OpenCheckDisplay();
  if (display && !HasTestExtension(display)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return display;
}

// Moves the pointer to a point of the window's client area (the X test extension).
inline void FakePointerMove(Display* display, Window window, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  // Synced: a program on the check clock finds the event in its next frame.
  XSync(display, False);
}

// Presses or releases the left button (the X test extension).
inline void FakeLeftButton(Display* display, bool down) {
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XSync(display, False);
}

// A left click at a point of the window's client area: the pointer goes there, 520 ms of the
// program's time later (past the double-click time of an earlier press; 100 ms of the wall clock
// for a program on its own clock) the button is pressed, and released 60 ms after that.
inline void FakeLeftClick(Display* display, Window window, int x, int y) {
  FakePointerMove(display, window, x, y);
  // On the program's clock, past the double-click time of a press before: every click starts a
  // series of its own.
  ProgramPause(ProgramClock() ? 520 : 100);
  FakeLeftButton(display, true);
  ProgramPause(60);
  FakeLeftButton(display, false);
}

// The program path of a check's command line made absolute (the child runs in another folder);
// the path as given when it does not resolve.
inline std::string AbsoluteProgram(const char* path) {
  char* resolved = realpath(path, nullptr);
  const std::string program = resolved ? resolved : path;
  std::free(resolved);
  return program;
}

// Reads a check's command line, "<check> <program> <game folder> <screenshot file (.png)>", the
// program made absolute; false, with the usage on stderr (the program named `programWhat`), when
// it does not hold the three arguments.
inline bool ReadCheckCommandLine(int argc, char** argv, const char* programWhat, std::string& program,
                                 std::string& folder, std::string& screenshotPath) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <%s> <game folder> <screenshot.png>\n", argv[0], programWhat);
    return false;
  }
  program = AbsoluteProgram(argv[1]);
  folder = argv[2];
  screenshotPath = argv[3];
  return true;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) (window coordinates) that pass the test.
template <class Test>
int CountPixels(const Screenshot& shot, int x0, int y0, int x1, int y1, const Test& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(shot.At(x, y)) ? 1 : 0;
  return n;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) (window coordinates) that pass the test in `now`
// and not in `before`.
template <class Test>
int CountNewPixels(const Screenshot& now, const Screenshot& before, int x0, int y0, int x1, int y1, const Test& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(now.At(x, y)) && !test(before.At(x, y)) ? 1 : 0;
  return n;
}

// The sum of the channels' differences of two colours.
inline int ColourDistance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels of the rectangle [x0, x1) x [y0, y1) (window coordinates) that differ clearly (a colour
// distance above 60) between the two screenshots.
inline int CountChangedPixels(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1) {
  const bool sameSize = a.width == b.width && a.height == b.height;
  const int left = std::max(x0, 0), right = std::min(x1, a.width);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    // Rows that are the same byte for byte (most, on a screen that settles) are passed at once.
    if (sameSize && y >= 0 && y < a.height && left < right) {
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + left) * 3;
      const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
      if (std::memcmp(&a.rgb[at], &b.rgb[at], bytes) == 0 && left == x0 && right == x1) continue;
    }
    for (int x = x0; x < x1; ++x) n += ColourDistance(a.At(x, y), b.At(x, y)) > 60 ? 1 : 0;
  }
  return n;
}

// The board demo's board follows the mouse as board x = half + (w - 2 half) * mouse x / w (level
// coordinates, w the level's width, half the board's half width): the mouse x, within [0, w],
// that puts the board's centre at x.
inline int MouseForBoardCentre(float x, float half, float levelWidth) {
  const float span = levelWidth - 2.0f * half;
  if (span <= 0.0f) return static_cast<int>(levelWidth / 2.0f);
  return static_cast<int>(std::lround(std::clamp((x - half) * levelWidth / span, 0.0f, levelWidth)));
}

// Where a falling ball at (x, y), moving (stepX, stepY) a frame, meets the board's top (y 540),
// folded back off the side walls of the level; the ball's x while it rises or is below that line.
inline float BallLandingX(float x, float y, float stepX, float stepY, float levelWidth) {
  if (stepY < 0.5f || y > 540.0f) return x;
  float landing = x + stepX * (540.0f - y) / stepY;
  for (int i = 0; i < 4 && (landing < 0.0f || landing > levelWidth); ++i)
    landing = landing < 0.0f ? -landing : 2.0f * levelWidth - landing;
  return std::clamp(landing, 0.0f, levelWidth);
}

// The wall-clock allowance for `ms` of a demo program's own time: ten times the span plus 20 s.
// The demo programs step their level by fixed 20 ms, so on a slow machine their time runs behind
// the wall clock.
inline double ProgramTimeAllowance(double ms) { return ms / 100.0 + 20.0; }

// Waits until the program's own clock has run `ms` past its reading at the call, or `done` holds,
// calling `step` (which reads the program's lines) before every look, within
// ProgramTimeAllowance(ms). True when the time passed or `done` held.
inline bool WaitProgramTime(double ms, const std::function<double()>& now, const std::function<void()>& step,
                            const std::function<bool()>& done = nullptr) {
  if (step) step();
  const double start = now();
  return WaitFor(ProgramTimeAllowance(ms), [&] {
    if (step) step();
    return (done && done()) || now() >= start + ms;
  });
}

// The frames the board demo program runs before its level takes pointer moves: a frame reads the
// window's events before it updates the level, and the level's first two updates end its start
// stages (the harness runs no creation effects), so a move read from the third frame on steers
// the board and one read before is dropped.
constexpr long long kPointerFrame = 2;

// For a board demo program on the check clock: runs it to kPointerFrame when it has not got there,
// then moves the pointer once to (x, y) of the window, for the next frame to read. The frame after
// which it moved (-1: the program is not on a clock, or is gone).
inline long long MovePointerWhenTaken(Display* display, Window window, int x, int y) {
  wz::test::CheckClock* clock = ProgramClock();
  if (!clock || !clock->IsOpen()) return -1;
  if (clock->Frame() < kPointerFrame && !clock->Run(kPointerFrame - clock->Frame())) return -1;
  FakePointerMove(display, window, x, y);
  return clock->Frame();
}

// Keeps the board demo program's board under its first ball: the pointer (at level y 500) goes to
// where the falling ball meets the board, and moves only when that place changes. `left`, `top`:
// the level's origin in the window.
class BoardAutopilot {
 public:
  BoardAutopilot(Display* display, Window window, int left, int top, float levelWidth)
      : m_Display(display), m_Window(window), m_Left(left), m_Top(top), m_LevelWidth(levelWidth) {}
  // A report with the first ball's place and step (`ballX` below 0 without a ball) and the board's
  // half width (`half`); does nothing without a ball.
  template <class ReportT>
  void Follow(const ReportT& report) {
    if (report.ballX < 0.0f) return;
    const float landing = BallLandingX(report.ballX, report.ballY, report.stepX, report.stepY, m_LevelWidth);
    const int mouse = MouseForBoardCentre(landing, report.half, m_LevelWidth);
    if (mouse != m_LastMouse) FakePointerMove(m_Display, m_Window, m_Left + mouse, m_Top + 500);
    m_LastMouse = mouse;
  }

 private:
  Display* m_Display;
  Window m_Window;
  int m_Left, m_Top;
  float m_LevelWidth;
  int m_LastMouse = -1;
};

// A brick of the board demo program's "bricks" line: its centre (level coordinates) and its id.
struct ReportedBrick {
  float x = 0.0f, y = 0.0f;
  std::string id;
};

// Whether the word is a number printed with exactly `decimals` decimals ("%.1f", "%.4f").
inline bool IsFixedDecimal(const std::string& word, std::size_t decimals) {
  const std::size_t dot = word.find('.');
  return dot != std::string::npos && dot > 0 && word.size() - dot - 1 == decimals &&
         word.find_first_not_of("-0123456789.") == std::string::npos;
}

// The bricks of a line "bricks <id> <x %.1f> <y %.1f> <%.4f> ..."; ids may hold spaces and digits.
inline std::vector<ReportedBrick> ReadBrickLine(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  std::vector<ReportedBrick> bricks;
  std::size_t start = 1;  // after "bricks"
  for (std::size_t i = start + 3; i < w.size(); ++i) {
    if (!IsFixedDecimal(w[i], 4) || !IsFixedDecimal(w[i - 1], 1) || !IsFixedDecimal(w[i - 2], 1) || i - 2 <= start) continue;
    ReportedBrick brick{std::strtof(w[i - 2].c_str(), nullptr), std::strtof(w[i - 1].c_str(), nullptr), std::string()};
    for (std::size_t k = start; k < i - 2; ++k) brick.id += (k > start ? " " : "") + w[k];
    bricks.push_back(brick);
    start = i + 1;
    i = start + 2;
  }
  return bricks;
}

// A child program's standard output read in whole lines, never blocking longer than asked.
class LineReader {
 public:
  explicit LineReader(int fd) : m_Fd(fd) {}
  // The lines completed since the last call, waiting at most `waitMs` for the first bytes (none on
  // the check clock: what the program wrote in the frames it ran is there already).
  std::vector<std::string> Read(int waitMs = 0) {
    if (wz::test::CheckClock* clock = ProgramClock(); clock && clock->IsOpen()) waitMs = 0;
    pollfd p{m_Fd, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0) {
      char buffer[8192];
      const ssize_t n = read(m_Fd, buffer, sizeof buffer);
      if (n <= 0) break;
      m_Text.append(buffer, static_cast<std::size_t>(n));
      waitMs = 0;
    }
    std::vector<std::string> lines;
    for (std::size_t end = m_Text.find('\n'); end != std::string::npos; end = m_Text.find('\n')) {
      lines.push_back(m_Text.substr(0, end));
      m_Text.erase(0, end + 1);
    }
    return lines;
  }

 private:
  int m_Fd;
  std::string m_Text;
};

class ChildProgram {
 public:
  // Starts `path` in `folder` with the X video driver and recorded message boxes (unless
  // `recordMessageBoxes` is off). `arguments`
  // holds argv[0] onwards, without the closing null. With `piped`, the program's standard input
  // and output are pipes to this process (`input`, `output`). False when no child could be made.
  bool Start(const std::string& path, std::vector<char*> arguments, const std::string& folder, bool piped = false) {
    arguments.push_back(nullptr);
    if (!clock && onClock && m_OwnClock.Open()) clock = &m_OwnClock;
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (piped) {
      if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
      signal(SIGPIPE, SIG_IGN);
    }
    m_Pid = fork();
    if (m_Pid < 0) return false;
    if (m_Pid == 0) {
      if (clock) clock->InChild();
      if (piped) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
      }
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      if (recordMessageBoxes)
        setenv("WZ_RECORD_MESSAGE_BOXES", "1", 1);
      else
        unsetenv("WZ_RECORD_MESSAGE_BOXES");
      execv(path.c_str(), arguments.data());
      _exit(127);
    }
    if (clock) clock->InParent();
    ProgramClock() = clock;
    if (piped) {
      close(toChild[0]);
      close(fromChild[1]);
      // Room for many frames' lines: a program on the check clock runs the frames asked for before
      // the check reads what they wrote.
      fcntl(fromChild[0], F_SETPIPE_SZ, 1 << 20);
      input = toChild[1];
      output = fromChild[0];
    }
    return true;
  }

  // Start with `path` as argv[0], followed by `options`.
  bool StartWithOptions(const std::string& path, std::vector<std::string> options, const std::string& folder,
                        bool piped = false) {
    options.insert(options.begin(), path);
    std::vector<char*> arguments;
    for (std::string& word : options) arguments.push_back(word.data());
    return Start(path, arguments, folder, piped);
  }

  // Whether the program has ended; does not block.
  bool Ended() {
    if (!m_Ended && waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid) m_Ended = true;
    return m_Ended;
  }

  // Waits at most `seconds` for the end (calling `each` before every look); a program still
  // running then is killed. True when it ended by itself. A program on the check clock first runs
  // on by itself (the close it was sent needs its frames).
  bool AwaitEnd(double seconds, const std::function<void()>& each = nullptr) {
    LeaveClock();
    const bool exited = WaitFor(seconds, [&] {
      if (each) each();
      return Ended();
    });
    if (!exited) {
      kill(m_Pid, SIGKILL);
      wz::test::WaitForExit(m_Pid, m_Status, "the program to end after SIGKILL");
    }
    return exited;
  }

  int ExitStatus() const { return m_Status; }
  void Signal(int signal) {
    if (m_Pid > 0 && !m_Ended) kill(m_Pid, signal);
  }

  // Off: the program shows its message boxes instead of recording them.
  bool recordMessageBoxes = true;
  // The program runs on the check clock (framework/app/CheckClock.h): WaitFor and ProgramPause then
  // run its frames. `clock` set before Start gives it that clock (the check then drives it itself
  // too); else Start opens one of its own, unless `onClock` is off (a program left on the wall clock).
  wz::test::CheckClock* clock = nullptr;
  bool onClock = true;

  ChildProgram() = default;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() { LeaveClock(); }
  // The program runs on by itself from now on (a close, a signal or its end need its own frames).
  void LeaveClock() {
    if (clock) clock->Release();
    if (ProgramClock() == clock) ProgramClock() = nullptr;
  }
  int input = -1;
  int output = -1;

 private:
  pid_t m_Pid = -1;
  int m_Status = 0;
  bool m_Ended = false;
  wz::test::CheckClock m_OwnClock;
};

// Writes the line to the program's standard input; false when it could not.
inline bool SendLine(ChildProgram& program, const std::string& line) {
  return write(program.input, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Asks the board demo program to hold its level after the frame in which it reads the line, and
// waits at most `seconds` for its "held" (a report whose Read() sets `held` on that line); false
// when it did not say so. ResumeBoardDemo lets the level step on.
template <class ReportT>
bool HoldBoardDemo(ChildProgram& program, ReportT& report, double seconds) {
  report.held = false;
  if (!SendLine(program, "hold\n")) return false;
  return WaitFor(seconds, [&] {
    report.Read(10);
    return report.held || program.Ended();
  }) && report.held;
}
inline bool ResumeBoardDemo(ChildProgram& program) { return SendLine(program, "go\n"); }

// Runs `take` (a screenshot, say) while the board demo holds its level on its last reported frame,
// then lets the level step on. The report keeps that frame's values until it is read again. False
// when the program did not hold or `take` returned false.
template <class ReportT, class Take>
bool WhileBoardDemoHeld(ChildProgram& program, ReportT& report, Take take, double seconds = 30.0) {
  const bool taken = HoldBoardDemo(program, report, seconds) && take();
  ResumeBoardDemo(program);
  return taken;
}

// A screenshot of exactly the board demo's last reported frame (WhileBoardDemoHeld).
template <class ReportT>
bool TakeHeldScreenshot(Display* display, Window window, ChildProgram& program, ReportT& report, Screenshot& shot,
                        double seconds = 30.0) {
  return WhileBoardDemoHeld(program, report, [&] { return TakeScreenshot(display, window, shot); }, seconds);
}

// Waits at most `seconds` for a viewable window with the title while the program runs; with
// `ready`, also for that condition (looked at before each search). 0 when none showed.
inline Window WaitForWindow(Display* display, const std::string& title, ChildProgram& program, double seconds,
                            const std::function<bool()>& ready = nullptr) {
  Window window = 0;
  WaitFor(seconds, [&] {
    const bool isReady = !ready || ready();
    window = FindWindow(display, DefaultRootWindow(display), title);
    return (window != 0 && isReady) || program.Ended();
  });
  return window;
}

// For a program on the check clock: runs frames (at most `maxFrames`) until a viewable window with
// the title shows. 0 when none showed.
inline Window AwaitClockWindow(Display* display, const std::string& title, wz::test::CheckClock& clock,
                               long long maxFrames = 100) {
  Window window = 0;
  clock.RunUntil([&] { return (window = FindWindow(display, DefaultRootWindow(display), title)) != 0; }, maxFrames);
  return window;
}

// WaitForWindow that also waits for the program's report (a class with Read() and `ready`) to
// have said "ready".
template <class ReportT>
Window WaitForReadyWindow(Display* display, const std::string& title, ChildProgram& program, ReportT& report,
                          double seconds) {
  return WaitForWindow(display, title, program, seconds, [&] {
    report.Read();
    return report.ready;
  });
}

// Waits for the end after the close and checks for a clean exit. The wait outlasts the test's
// time-out: a program that does not end hangs, whatever the machine's speed.
inline void CheckCleanExit(ChildProgram& program, const std::function<void()>& each = nullptr) {
  const bool exited = program.AwaitEnd(1200.0, each);
  const int status = program.ExitStatus();
  Check(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the program ends with exit code 0 after the close (status " + std::to_string(status) + ")");
}

// Prints the summary line; the check's exit code.
inline int Finish() {
  std::printf("%d passed, %d failed\n", Failures() == 0 ? 1 : 0, Failures() == 0 ? 0 : 1);
  return Failures() == 0 ? 0 : 1;
}

// The path with `suffix` before its extension, as a ".png" file.
inline std::string Beside(const std::string& path, const char* suffix) {
  return std::filesystem::path(path).replace_extension("").string() + suffix + ".png";
}

// A copy of the game folder (links to its entries, without the program's stream files) whose
// "game.xml" is the original changed by `edit`; false when `edit` refuses or a link fails.
inline bool CopyGameFolder(const std::filesystem::path& data, const std::filesystem::path& folder,
                           const std::function<bool(std::string&)>& edit) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::remove_all(folder, error);
  if (!fs::create_directories(folder, error)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(data, error)) {
    const fs::path name = entry.path().filename();
    // The player's saves stay out: a check must neither read another run's profiles nor write
    // into the folder it copies.
    if (name == "game.xml" || name == "saves" || name.string().rfind("q5_std", 0) == 0) continue;
    fs::create_symlink(fs::absolute(entry.path()), folder / name, error);
    if (error) return false;
  }
  std::ifstream in(data / "game.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  if (!edit(xml)) return false;
  std::ofstream(folder / "game.xml", std::ios::binary) << xml;
  return true;
}

// The folder of a check's game copy: beside its screenshot, "<screenshot without extension>-game".
inline std::filesystem::path GameFolderBeside(const std::string& screenshotPath) {
  return std::filesystem::path(screenshotPath).replace_extension("") += "-game";
}

// An edit of "game.xml" for the level harness: it plays a level without a game window, so the
// end-of-level stages (balls stopped, then the game window's scene) would freeze a level that
// counts as finished from its start; without them the level plays on.
inline bool LevelEndStagesOff(std::string& xml) {
  const std::string on = " enable_finish_level_effect=\"true\"";
  const std::size_t at = xml.find(on);
  if (at != std::string::npos) xml.erase(at, on.size());
  return true;
}

// CopyGameFolder with `edit` (none: "game.xml" unchanged); said on stderr when it fails.
inline bool PrepareGameFolder(const std::filesystem::path& data, const std::filesystem::path& folder,
                              const std::function<bool(std::string&)>& edit = nullptr) {
  if (CopyGameFolder(data, folder, edit ? edit : [](std::string&) { return true; })) return true;
  std::fprintf(stderr, "cannot prepare the game folder %s\n", folder.c_str());
  return false;
}

// Replaces the first `from` in the text by `to`; false when there is none.
inline bool ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

// Turns "debug_render" on in a "game.xml" text; false when the switch is not there.
inline bool DebugRenderOn(std::string& xml) {
  return ReplaceFirst(xml, "debug_render=\"false\"", "debug_render=\"true\"");
}

// The board demo program's lines with --report-bricks: "ready", "effect", per frame "frame" (the
// board's place and size, and the level's time in ms as its last number) and "bricks", and "held"
// once the program stands still after a "hold".
class BoardBrickReport {
 public:
  explicit BoardBrickReport(int fd) : m_Lines(fd) {}
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs)) Take(line);
  }
  // One line of the report (a report that reads more lines takes each here too).
  void Take(const std::string& line) {
    if (line == "ready") ready = true;
    if (line.rfind("effect ", 0) == 0) effect = line;
    if (line.rfind("bricks", 0) == 0) {
      std::vector<ReportedBrick> now = ReadBrickLine(line);
      for (const ReportedBrick& b : bricks) {
        bool kept = false;
        for (const ReportedBrick& n : now) kept = kept || n.id == b.id;
        if (!kept) vanished.push_back(b);
      }
      bricks = now;
      ++brickLines;
    }
    if (line.rfind("frame ", 0) == 0) {
      std::istringstream words(line.substr(6));
      float skip = 0.0f;
      words >> skip >> skip >> boardX >> half >> boardWidth;
      ms = std::strtod(line.c_str() + line.find_last_of(' ') + 1, nullptr);
    }
    if (line.rfind("held ", 0) == 0) held = true;
  }
  bool ready = false;
  std::string effect;
  std::vector<ReportedBrick> bricks;
  // Bricks gone from one frame to the next, at the place they last had.
  std::vector<ReportedBrick> vanished;
  int brickLines = 0;
  float boardX = -1.0f, half = 0.0f, boardWidth = 0.0f;
  double ms = 0.0;    // the level's time at the last frame
  bool held = false;  // the program stands still on its last reported frame

 protected:
  LineReader& Lines() { return m_Lines; }

 private:
  LineReader m_Lines;
};

// The level demo program's clock under "--frame-clock": its "hold <ms>" command and the "held
// <ms>" lines of its standard output.
class LevelDemoClock {
 public:
  LevelDemoClock(int input, int output) : m_Input(input), m_Lines(output) {}
  // Reads the lines that came, waiting at most `waitMs` for the first bytes.
  void Read(int waitMs = 0) {
    for (const std::string& line : m_Lines.Read(waitMs))
      if (line.rfind("held ", 0) == 0) held = std::strtod(line.c_str() + 5, nullptr);
  }
  // Asks the program to run on to the level's time `at` (ms) and to stand still there; false when
  // the command could not be sent.
  bool Hold(double at) {
    held = -1.0;
    const std::string command = "hold " + std::to_string(std::llround(at)) + "\n";
    return write(m_Input, command.data(), command.size()) == static_cast<ssize_t>(command.size());
  }
  // Waits at most `seconds` of wall time for the program to say that it stands at `at` or later
  // and has drawn that frame; false at once when `ended` says the program is gone.
  bool AwaitHeld(double at, double seconds, const std::function<bool()>& ended) {
    return WaitFor(seconds, [&] {
      Read(20);
      return held >= at || ended();
    }) && held >= at;
  }
  // The level's time (ms) the program last said it holds at; below 0 since the last Hold until it
  // says so.
  double held = -1.0;

 private:
  int m_Input;
  LineReader m_Lines;
};

// Watches the level demo program (started with "--frame-clock", asked to hold at `firstMs` of
// its level time before its first frame) screenshot by screenshot on its own clock: once it holds
// there and a screenshot passes `open` (at most 60 s of wall time), that screenshot and one at
// every `stepMs` of level time after it, for `spanMs`, go to `each` with their time in seconds
// since the first; the program runs on to the next step while `each` looks at a screenshot. A slow
// machine only stretches the watch; it ends early when the program ends or takes over 30 s of
// wall time for a step (it stalled). The number of screenshots looked at; `last` is the last one.
inline int WatchLevelDemo(Display* display, Window window, ChildProgram& program, LevelDemoClock& clock,
                          double firstMs, double stepMs, double spanMs,
                          const std::function<bool(const Screenshot&)>& open,
                          const std::function<void(const Screenshot&, double)>& each, Screenshot& last) {
  const auto ended = [&] { return program.Ended(); };
  if (!clock.AwaitHeld(firstMs, 60.0, ended)) return 0;
  const double first = clock.held;
  const bool shown =
      WaitFor(60.0, [&] { return program.Ended() || (TakeScreenshot(display, window, last) && open(last)); });
  if (!shown || program.Ended()) return 0;
  int count = 0;
  for (double at = first;;) {
    const double next = at + stepMs;
    const bool more = next - first < spanMs;
    const bool asked = more && clock.Hold(next);
    each(last, (at - first) / 1000.0);
    ++count;
    if (!asked || !clock.AwaitHeld(next, 30.0, ended) || !TakeScreenshot(display, window, last)) break;
    at = clock.held;
  }
  return count;
}

}  // namespace wz::test::x11
