// The scripted menus in the real program on a copy of the game folder, driven through the X test
// extension: the main menu shows its button column; a click on Start lists the campaigns, a click
// on the list's first line starts the demo campaign, whose first level shows with the HUD; Esc
// brings the pause menu, its Main menu button the main menu again, and Exit ends the program with
// exit code 0. The program's lines ("menus: screen ...", "menus: game ...") say when a screen has
// been built; the screenshots are looked at for what each screen draws.
//
//   q5_main_menu_script_check <q5 program> <game folder> <screenshot file (.png)> [--main-menu-only]
//
// With --main-menu-only the check ends at the main menu: it closes the window the way a window
// manager does and expects exit code 0. The program may then be a command that builds and starts
// the game in a game folder of its own (scripts/run), so its window gets a longer wait.
#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/MenuCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// Bright caption pixels of the menu's button `index`.
int CaptionPixels(const Screenshot& shot, int index) {
  const int top = MenuButtonTop(index);
  return CountPixels(shot, kMenuColumnX, top, kMenuColumnX + kMenuButtonW, top + kMenuButtonH, Bright);
}

// From the main menu: Start, the campaign list's first line, the level with its HUD, Esc's pause
// menu, its Main menu button, and Exit.
void TourTheMenus(Display* display, Window window, LineReader& lines, const char* screenshotPath) {
  if (!StartDemoCampaign(display, window, lines, screenshotPath)) return;

  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  XTestFakeKeyEvent(display, escape, True, 0);
  XTestFakeKeyEvent(display, escape, False, 0);
  XSync(display, False);
  Check(AwaitLine(lines, "menus: over the game menu_pause", 20.0), "Esc brings the pause menu");
  Screenshot pause;
  WaitFor(5.0, [&] { return TakeScreenshot(display, window, pause) && CaptionPixels(pause, 2) > 20; });
  Check(CaptionPixels(pause, 2) > 20, "the pause menu shows its Main menu button");
  SavePng(pause, Beside(screenshotPath, "_pause"));
  ClickMenuButton(display, window, 2);
  Check(AwaitLine(lines, "menus: screen menu_main", 20.0), "the pause menu's Main menu button goes back");
  Screenshot again;
  WaitFor(20.0, [&] { return TakeScreenshot(display, window, again) && ShowsMainMenu(again); });
  Check(ShowsMainMenu(again), "the main menu shows again");

  ClickMenuButton(display, window, 7);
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
    SavePng(menu, argv[3]);
    if (mainMenuOnly)
      SendClose(display, window);
    else
      TourTheMenus(display, window, lines, argv[3]);
  }
  CheckCleanExit(child, [&] { lines.Read(0); });
  XCloseDisplay(display);
  return Finish();
}
