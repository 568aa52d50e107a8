// The window dragged partly off the screen while a level is played, in the real program on a copy
// of the game folder, driven through the X test extension. While the level is played the game
// clips the pointer to it, and clips it again on every move of the window; where the clip is, the
// check reads from where a relative pointer motion from inside the level, straight down, stops.
//
// First run: the demo campaign's first level from the main menu; the clip's bottom edge is the
// level's. The window goes to (-200, -100), most of the level past the screen's left and top
// edges: the clip follows it (its bottom edge with the window's move). The window goes back: the
// clip follows again and the level still shows. The focus goes to the screen's root window: the
// clip comes down. The close ends the program with exit code 0, and nothing was logged above
// level 10 (a request the X server refused would have been).
// Second run on a fresh "saves" folder: while the level is played the X server closes the
// program's connection (as when the display goes away): the program logs the lost display, shuts
// down in order ("q5: game shutdown complete"), writes the player's files and ends with exit
// code 0.
//
// Each wait is for an event of the program (a line, a picture, the clip in force) and only bounded
// in time against a hang.
//
//   q5_window_move_check <q5 program> <game folder> <screenshot file (.png)>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/app/EditorCheckSupport.h"
#include "tests/app/LoudLog.h"
#include "tests/app/MenuCheckSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

struct ScreenPoint {
  int x = 0, y = 0;
};

// The window's top-left corner on the screen.
ScreenPoint WindowOrigin(Display* display, Window window) {
  ScreenPoint origin;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &origin.x, &origin.y, &child);
  return origin;
}

// Where the pointer stops when it goes from (x, y) on the screen straight down past the screen's
// bottom by relative motion, which a pointer clip holds back (a jump to a place would not be).
int StopBelow(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeRelativeMotionEvent(display, 0, 2 * DisplayHeight(display, DefaultScreen(display)), CurrentTime);
  XSync(display, False);
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
  return rootY;
}

// Moves the window to (x, y) on the screen and waits until the pointer's clip is the level's at
// that place: a motion down from a point of the level on the screen stops on the level's last row.
// The point is one the clip of the place before holds too, so that only the new clip can stop the
// motion there.
void MoveAndAwaitClip(Display* display, Window window, ChildProgram& child, LineReader& lines, int x, int y,
                      ScreenPoint inside, const std::string& what) {
  XMoveWindow(display, window, x, y);
  XSync(display, False);
  const int lastRow = y + kGameLevelY + kGameLevelH - 1;
  int stop = -1;
  WaitFor(30.0, [&] {
    lines.Read(0);
    stop = StopBelow(display, inside.x, inside.y);
    return stop == lastRow || child.Ended();
  });
  Check(!child.Ended(), "the program goes on after the window's move " + what);
  Check(stop == lastRow, "the pointer's clip follows the window " + what + " (stops at " + std::to_string(stop) +
                             ", the level's last row is " + std::to_string(lastRow) + ")");
}

// A fresh "saves" folder: the player's files of the next run only.
void FreshSaves(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder / "saves", error);
  fs::create_directory(folder / "saves", error);
}

// One run of the program on the game folder, with a "saves" folder of its own.
class Run {
 public:
  Run(Display* display, const std::string& program, char* name, const fs::path& folder) : m_Display(display) {
    FreshSaves(folder);
    if (!child.Start(program, {name}, folder.string(), true)) return;
    lines = std::make_unique<LineReader>(child.output);
    window = WaitForWindow(display, kTitle, child, 60.0);
    Check(window != 0, "the program shows a window titled \"q5\"");
  }
  // The main menu, then the demo campaign's first level.
  bool StartLevel(const std::string& screenshotPath) {
    if (!window) return false;
    XRaiseWindow(m_Display, window);
    XSync(m_Display, False);
    Check(AwaitLine(*lines, "menus: screen menu_main", 90.0), "the main script builds the main menu");
    Screenshot menu;
    WaitFor(20.0, [&] { return TakeScreenshot(m_Display, window, menu) && ShowsMainMenu(menu); });
    const bool shown = ShowsMainMenu(menu);
    Check(shown, "the main menu shows its eight buttons");
    return shown && StartDemoCampaign(m_Display, window, *lines, screenshotPath);
  }
  // Closes the window as a window manager does; the program ends with exit code 0.
  void Close() {
    if (!lines) return;
    if (window) SendClose(m_Display, window);
    CheckCleanExit(child, [&] { lines->Read(0); });
  }

  ChildProgram child;
  std::unique_ptr<LineReader> lines;
  Window window = 0;

 private:
  Display* m_Display;
};

void PlayAndMove(Display* display, Run& run, const std::string& screenshotPath, wz::test::LoudLog& log) {
  if (run.StartLevel(screenshotPath)) {
    const Window window = run.window;
    const ScreenPoint home = WindowOrigin(display, window);
    // The level's top-left on the screen now and after the move to (-200, -100): a point 100
    // pixels into both.
    const ScreenPoint level{home.x + kGameLevelX, home.y + kGameLevelY};
    const ScreenPoint moved{-200 + kGameLevelX, -100 + kGameLevelY};
    const ScreenPoint inside{std::max({level.x, moved.x, 0}) + 100, std::max({level.y, moved.y, 0}) + 100};
    const int lastRow = home.y + kGameLevelY + kGameLevelH - 1;
    int stop = -1;
    WaitFor(30.0, [&] { return (stop = StopBelow(display, inside.x, inside.y)) == lastRow; });
    Check(stop == lastRow, "the pointer is clipped to the level while it is played");
    MoveAndAwaitClip(display, window, run.child, *run.lines, -200, -100, inside, "to (-200, -100)");
    MoveAndAwaitClip(display, window, run.child, *run.lines, home.x, home.y, inside, "back");
    Screenshot back;
    WaitFor(20.0, [&] { return TakeScreenshot(display, window, back) && ShowsLevelAndHud(back); });
    Check(ShowsLevelAndHud(back), "the level still shows after the window came back");
    SavePng(back, screenshotPath);
    // The focus goes to the screen's root window: the pointer's clip holds only while the window
    // has the focus, so the motion down from the level goes on to the screen's bottom.
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    const int screenBottom = DisplayHeight(display, DefaultScreen(display)) - 1;
    WaitFor(30.0, [&] {
      run.lines->Read(0);
      return (stop = StopBelow(display, inside.x, inside.y)) == screenBottom || run.child.Ended();
    });
    Check(!run.child.Ended(), "the program goes on after the window lost the focus");
    Check(stop == screenBottom, "the pointer's clip comes down when the window loses the focus (stops at " +
                                    std::to_string(stop) + ", the screen's bottom is " +
                                    std::to_string(screenBottom) + ")");
  }
  run.Close();
  const std::string loud = log.Loud();
  Check(loud.empty(), "nothing is logged above level 10 while the window moves" + (loud.empty() ? "" : ":\n" + loud));
}

void LoseTheDisplay(Display* display, Run& run, const fs::path& folder, const std::string& screenshotPath,
                    wz::test::LoudLog& log) {
  if (!run.StartLevel(Beside(screenshotPath, "_lost"))) {
    run.Close();
    return;
  }
  // The server closes the connection of the client that made the window.
  XKillClient(display, run.window);
  XSync(display, False);
  bool shutDown = false;
  const auto read = [&] {
    for (const std::string& line : run.lines->Read(0)) shutDown = shutDown || line == "q5: game shutdown complete";
  };
  const bool ended = run.child.AwaitEnd(60.0, read);
  read();
  const int status = run.child.ExitStatus();
  Check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the program ends with exit code 0 when its display is lost (status " + std::to_string(status) + ")");
  Check(shutDown, "the program shuts down in order");
  for (const char* file : {"options.xml", "records.xml", "saves.xml"})
    Check(fs::is_regular_file(folder / "saves" / file), std::string("the player's \"") + file + "\" is written");
  WaitFor(10.0, [&] { return log.Loud().find("is lost") != std::string::npos; });
  Check(log.Loud().find("is lost") != std::string::npos, "the lost display is logged");
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "q5 program", program, data, screenshotPath)) return 2;
  const fs::path folder = GameFolderBeside(screenshotPath);
  // A real copy: the program writes its campaign index into the game folder after a game.
  if (!CopyGameFolderFiles(data, folder)) {
    std::fprintf(stderr, "cannot copy the game folder to %s\n", folder.c_str());
    return 2;
  }
  wz::test::LoudLog log;
  if (!log.Start()) {
    std::fprintf(stderr, "cannot start the logging service\n");
    return 2;
  }
  Display* display = OpenInputDisplay();
  if (!display) return 2;
  {
    Run run(display, program, argv[1], folder);
    PlayAndMove(display, run, screenshotPath, log);
  }
  {
    Run run(display, program, argv[1], folder);
    LoseTheDisplay(display, run, folder, screenshotPath, log);
  }
  XCloseDisplay(display);
  return Finish();
}
