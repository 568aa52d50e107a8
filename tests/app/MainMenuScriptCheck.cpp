// The scripted menus in the real program on a copy of the game folder, driven through the X test
// extension: the main menu shows its button column; a click on Start lists the campaigns, a click
// on the list's first line starts the demo campaign, whose first level shows with the HUD; Esc
// brings the pause menu, its Main menu button the main menu again, and Exit ends the program with
// exit code 0. The program's lines ("menus: screen ...", "menus: game ...") say when a screen has
// been built; the screenshots are looked at for what each screen draws.
//
//   q5_main_menu_script_check <q5 program> <game folder> <screenshot file (.ppm)> [--main-menu-only]
//
// With --main-menu-only the check ends at the main menu: it closes the window the way a window
// manager does and expects exit code 0. The program may then be a command that builds and starts
// the game in a game folder of its own (scripts/run), so its window gets a longer wait.
#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The menus' centred column of buttons: 240 x 32, the first at y 200, one every 44 pixels.
constexpr int kColumnX = 392;
constexpr int kButtonW = 240;
constexpr int kButtonH = 32;
constexpr int kFirstButtonY = 200;
constexpr int kButtonStep = 44;
// The campaign list's first line.
constexpr int kListX = 312;
constexpr int kListW = 400;
constexpr int kListY = 160;
// The level in the game window and its HUD line above it.
constexpr int kLevelX = 112;
constexpr int kLevelY = 120;
constexpr int kLevelW = 800;
constexpr int kLevelH = 600;

int ButtonTop(int index) { return kFirstButtonY + kButtonStep * index; }

bool Bright(const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Pixels of the rectangle unlike the colour at (sx, sy): what was drawn there over the window.
int Drawn(const Screenshot& shot, int x0, int y0, int x1, int y1, int sx, int sy) {
  const Rgb back = shot.At(sx, sy);
  return CountPixels(shot, x0, y0, x1, y1, [&](const Rgb& p) { return ColourDistance(p, back) > 30; });
}

// The main menu at rest (the window's opening effect over): each of the eight buttons drawn from
// the column's left edge, with bright caption pixels inside (but Continue, the second, which is
// drawn grey while there is no saved game that can go on), over an even window face beside the
// column.
bool ShowsMainMenu(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  for (int i = 0; i < 8; ++i) {
    const int top = ButtonTop(i);
    if (Drawn(shot, kColumnX, top, kColumnX + kButtonW, top + kButtonH, 300, top + kButtonH / 2) < kButtonW * 4)
      return false;
    if (i != 1 && CountPixels(shot, kColumnX, top, kColumnX + kButtonW, top + kButtonH, Bright) < 20) return false;
    if (Drawn(shot, kColumnX + 2, top + 4, kColumnX + 8, top + kButtonH - 4, 300, top + kButtonH / 2) < 6 * 20)
      return false;
  }
  return Drawn(shot, 200, 200, 360, 500, 300, 350) < 200;
}

// The game, faded in: the first level's bricks, board and objects drawn over its area (more
// than a row of twelve 50 x 26 bricks' worth of lit pixels; the fade starts from black) and the
// HUD's white text above it.
bool ShowsLevelAndHud(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  const int lit = CountPixels(shot, kLevelX, kLevelY, kLevelX + kLevelW, kLevelY + kLevelH,
                              [](const Rgb& p) { return p.r + p.g + p.b > 240; });
  const int hud = CountPixels(shot, kLevelX, 8, kLevelX + kLevelW, 32, Bright);
  return lit > 12 * 50 * 26 && hud > 100;
}

// Waits for a line of the program that holds the text; false when none came in time.
bool AwaitLine(LineReader& lines, const std::string& text, double seconds) {
  bool seen = false;
  WaitFor(seconds, [&] {
    for (const std::string& line : lines.Read(50)) {
      std::printf("  program: %s\n", line.c_str());
      if (line.find(text) != std::string::npos) seen = true;
    }
    return seen;
  });
  return seen;
}

void Click(Display* display, Window window, int x, int y) { FakeLeftClick(display, window, x, y); }

void ClickButton(Display* display, Window window, int index) {
  Click(display, window, kColumnX + kButtonW / 2, ButtonTop(index) + kButtonH / 2);
}

// From the main menu: Start, the campaign list's first line, the level with its HUD, Esc's pause
// menu, its Main menu button, and Exit.
void TourTheMenus(Display* display, Window window, LineReader& lines, const char* screenshotPath) {
  ClickButton(display, window, 0);
  Check(AwaitLine(lines, "menus: screen menu_campaigns", 20.0), "Start lists the campaigns");
  Screenshot list;
  WaitFor(5.0, [&] {
    return TakeScreenshot(display, window, list) &&
           CountPixels(list, kListX, kListY, kListX + kListW, kListY + 24, Bright) > 20;
  });
  Check(CountPixels(list, kListX, kListY, kListX + kListW, kListY + 24, Bright) > 20,
        "the campaign list shows its first line");
  SavePpm(list, Beside(screenshotPath, "_campaigns"));

  // The list's window grows to its place as it opens (its show effect, 800 ms of the program's
  // time) and takes clicks meanwhile where its lines are at that moment.
  ProgramPause(1000);
  Click(display, window, kListX + kListW / 2, kListY + 12);
  Check(AwaitLine(lines, "menus: game", 30.0), "a click on the list's first line starts the campaign");
  Screenshot level;
  // The level fades in from black.
  WaitFor(30.0, [&] { return TakeScreenshot(display, window, level) && ShowsLevelAndHud(level); });
  Check(ShowsLevelAndHud(level), "the first level shows with the HUD above it");
  SavePpm(level, Beside(screenshotPath, "_level"));

  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  XTestFakeKeyEvent(display, escape, True, 0);
  XTestFakeKeyEvent(display, escape, False, 0);
  XSync(display, False);
  Check(AwaitLine(lines, "menus: over the game menu_pause", 20.0), "Esc brings the pause menu");
  Screenshot pause;
  WaitFor(5.0, [&] {
    return TakeScreenshot(display, window, pause) &&
           CountPixels(pause, kColumnX, ButtonTop(2), kColumnX + kButtonW, ButtonTop(2) + kButtonH, Bright) > 20;
  });
  Check(CountPixels(pause, kColumnX, ButtonTop(2), kColumnX + kButtonW, ButtonTop(2) + kButtonH, Bright) > 20,
        "the pause menu shows its Main menu button");
  SavePpm(pause, Beside(screenshotPath, "_pause"));
  // The pause gives the pointer back where it was when the game took it, by a warp the program
  // sends on its own time: on a slow frame that warp can land between this check's move and its
  // click, which then misses. A player clicks again; so does the check, a few times.
  bool back = false;
  for (int attempt = 0; attempt < 4 && !back; ++attempt) {
    ClickButton(display, window, 2);
    back = AwaitLine(lines, "menus: screen menu_main", 5.0);
  }
  Check(back, "the pause menu's Main menu button goes back");
  Screenshot again;
  WaitFor(20.0, [&] { return TakeScreenshot(display, window, again) && ShowsMainMenu(again); });
  Check(ShowsMainMenu(again), "the main menu shows again");

  ClickButton(display, window, 7);
}

}  // namespace

int main(int argc, char** argv) {
  const bool mainMenuOnly = argc == 5 && std::string(argv[4]) == "--main-menu-only";
  if (mainMenuOnly) --argc;
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "q5 program", program, data, screenshotPath)) return 2;
  const std::filesystem::path folder = std::filesystem::path(argv[3]).replace_extension("").string() + "_game";
  if (!PrepareGameFolder(data, folder)) return 2;
  // The player's data of this run only: a "saves" folder left in the game folder by other runs
  // would be linked and written through.
  std::filesystem::remove(folder / "saves");
  std::filesystem::create_directory(folder / "saves");
  Display* display = OpenInputDisplay();
  if (!display) return 2;

  ChildProgram child;
  // A command that starts a program of another build (scripts/run: the Release build) runs it on
  // the wall clock: only the test build takes the check clock.
  child.onClock = !mainMenuOnly;
  if (!child.Start(program, {argv[1]}, folder.string(), true)) return 2;
  LineReader lines(child.output);
  const Window window = WaitForWindow(display, kTitle, child, mainMenuOnly ? 900.0 : 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    XRaiseWindow(display, window);
    XSync(display, False);
    Check(AwaitLine(lines, "menus: screen menu_main", 90.0), "the main script builds the main menu");
    Screenshot menu;
    WaitFor(20.0, [&] { return TakeScreenshot(display, window, menu) && ShowsMainMenu(menu); });
    Check(ShowsMainMenu(menu), "the main menu shows its eight buttons");
    SavePpm(menu, argv[3]);
    if (mainMenuOnly)
      SendClose(display, window);
    else
      TourTheMenus(display, window, lines, argv[3]);
  }
  CheckCleanExit(child, [&] { lines.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
