// The windowed check of the main menu's logo: runs main_menu_program (the window "main_menu" of
// the data folder as the game's main menu) on the X display, waits for the normal logo ("logo_na",
// 128 x 64 at (448, 120)), moves the pointer over it through the X test extension and expects the
// lit logo's ("logo_a") pixels there, then moves it away and expects the normal logo back; the
// window manager's close must end the program with exit code 0.
//
//   q5_main_menu_check <main_menu_program> <game folder> <screenshot file (.png)>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string>

#include "tests/app/DemoCheckSupport.h"

namespace {

using namespace wz::test::x11;

constexpr const char* kTitle = "q5";
// The faces of the two logo pictures (scripts/demo-data/gui).
constexpr unsigned char kNormal[3] = {90, 90, 110};
constexpr unsigned char kLit[3] = {250, 210, 60};
constexpr int kLogoX = 448, kLogoY = 120, kLogoW = 128, kLogoH = 64;

bool LogoIs(const Screenshot& shot, const unsigned char (&face)[3]) {
  if (shot.width < kLogoX + kLogoW || shot.height < kLogoY + kLogoH) return false;
  for (int y : {kLogoY + 8, kLogoY + kLogoH / 2, kLogoY + kLogoH - 8})
    for (int x : {kLogoX + 8, kLogoX + kLogoW / 2, kLogoX + kLogoW - 8}) {
      const unsigned char* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      if (p[0] != face[0] || p[1] != face[1] || p[2] != face[2]) return false;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <main_menu_program> <game folder> <screenshot.png>\n", argv[0]);
    return 2;
  }
  Display* display = OpenCheckDisplay();
  if (!display) return 2;
  ChildProgram child;
  if (!child.Start(argv[1], {argv[1]}, argv[2])) return 2;
  const Window window = WaitForWindow(display, kTitle, child, 60.0);
  Check(window != 0, "the program shows a window titled \"q5\"");
  if (window) {
    Screenshot shot;
    FakePointerMove(display, window, 10, 10);
    WaitFor(30.0, [&] { return TakeScreenshot(display, window, shot) && LogoIs(shot, kNormal); });
    Check(LogoIs(shot, kNormal), "the menu shows the normal logo");
    FakePointerMove(display, window, kLogoX + kLogoW / 2, kLogoY + kLogoH / 2);
    WaitFor(10.0, [&] { return TakeScreenshot(display, window, shot) && LogoIs(shot, kLit); });
    Check(LogoIs(shot, kLit), "the pointer over the normal logo brings up the lit logo's pixels");
    SavePng(shot, argv[3]);
    FakePointerMove(display, window, kLogoX - 40, kLogoY + kLogoH + 40);
    WaitFor(10.0, [&] { return TakeScreenshot(display, window, shot) && LogoIs(shot, kNormal); });
    Check(LogoIs(shot, kNormal), "leaving it restores the normal logo");
    SendClose(display, window);
  }
  CheckCleanExit(child);
  XCloseDisplay(display);
  return Finish();
}
