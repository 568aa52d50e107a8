#pragma once
// The shipped menus as the windowed checks of the real program see them: where the main menu's
// buttons and the campaign list's first line are, the program's own lines that say when a screen
// has been built ("menus: screen ...", "menus: game ..."), and the way from the main menu into the
// demo campaign's first level.

#include <cstdio>
#include <string>

#include "tests/app/DemoCheckSupport.h"

namespace wz::test::x11 {

// The menus' centred column of buttons: 240 x 32, the first at y 200, one every 44 pixels.
constexpr int kMenuColumnX = 392;
constexpr int kMenuButtonW = 240;
constexpr int kMenuButtonH = 32;
constexpr int kMenuFirstButtonY = 200;
constexpr int kMenuButtonStep = 44;
// The campaign list's first line.
constexpr int kCampaignListX = 312;
constexpr int kCampaignListW = 400;
constexpr int kCampaignListY = 160;
// The level in the game window and its HUD line above it.
constexpr int kGameLevelX = 112;
constexpr int kGameLevelY = 120;
constexpr int kGameLevelW = 800;
constexpr int kGameLevelH = 600;

inline int MenuButtonTop(int index) { return kMenuFirstButtonY + kMenuButtonStep * index; }

inline bool Bright(const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Pixels of the rectangle unlike the colour at (sx, sy): what was drawn there over the window.
inline int Drawn(const Screenshot& shot, int x0, int y0, int x1, int y1, int sx, int sy) {
  const Rgb back = shot.At(sx, sy);
  return CountPixels(shot, x0, y0, x1, y1, [&](const Rgb& p) { return ColourDistance(p, back) > 30; });
}

// The main menu at rest (the window's opening effect over): each of the eight buttons drawn from
// the column's left edge, with bright caption pixels inside (but Continue, the second, which is
// drawn grey while there is no saved game that can go on), over an even window face beside the
// column.
inline bool ShowsMainMenu(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  constexpr int left = kMenuColumnX, right = kMenuColumnX + kMenuButtonW;
  for (int i = 0; i < 8; ++i) {
    const int top = MenuButtonTop(i), bottom = top + kMenuButtonH, middle = top + kMenuButtonH / 2;
    if (Drawn(shot, left, top, right, bottom, 300, middle) < kMenuButtonW * 4) return false;
    if (i != 1 && CountPixels(shot, left, top, right, bottom, Bright) < 20) return false;
    if (Drawn(shot, left + 2, top + 4, left + 8, bottom - 4, 300, middle) < 6 * 20) return false;
  }
  return Drawn(shot, 200, 200, 360, 500, 300, 350) < 200;
}

// The game, faded in: the first level's bricks, board and objects drawn over its area (more
// than a row of twelve 50 x 26 bricks' worth of lit pixels; the fade starts from black) and the
// HUD's white text above it.
inline bool ShowsLevelAndHud(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  const int lit = CountPixels(shot, kGameLevelX, kGameLevelY, kGameLevelX + kGameLevelW, kGameLevelY + kGameLevelH,
                              [](const Rgb& p) { return p.r + p.g + p.b > 240; });
  const int hud = CountPixels(shot, kGameLevelX, 8, kGameLevelX + kGameLevelW, 32, Bright);
  return lit > 12 * 50 * 26 && hud > 100;
}

// Waits for a line of the program that holds the text, printing the lines read; false when none
// came in time.
inline bool AwaitLine(LineReader& lines, const std::string& text, double seconds) {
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

inline void Click(Display* display, Window window, int x, int y) { FakeLeftClick(display, window, x, y); }

inline void ClickMenuButton(Display* display, Window window, int index) {
  Click(display, window, kMenuColumnX + kMenuButtonW / 2, MenuButtonTop(index) + kMenuButtonH / 2);
}

// From the main menu: Start, the campaign list's first line (the demo campaign), and its first
// level faded in with the HUD, each step checked; the list's and the level's screenshots are
// saved beside `screenshotPath`. False when a step failed.
inline bool StartDemoCampaign(Display* display, Window window, LineReader& lines, const std::string& screenshotPath) {
  ClickMenuButton(display, window, 0);
  Check(AwaitLine(lines, "menus: screen menu_campaigns", 20.0), "Start lists the campaigns");
  Screenshot list;
  const auto listed = [&] {
    return CountPixels(list, kCampaignListX, kCampaignListY, kCampaignListX + kCampaignListW, kCampaignListY + 24,
                       Bright) > 20;
  };
  WaitFor(5.0, [&] { return TakeScreenshot(display, window, list) && listed(); });
  Check(listed(), "the campaign list shows its first line");
  SavePng(list, Beside(screenshotPath, "_campaigns"));

  // The list's window grows to its place as it opens (its show effect, 800 ms of the program's
  // time) and takes clicks meanwhile where its lines are at that moment.
  ProgramPause(1000);
  Click(display, window, kCampaignListX + kCampaignListW / 2, kCampaignListY + 12);
  const bool started = AwaitLine(lines, "menus: game", 30.0);
  Check(started, "a click on the list's first line starts the campaign");
  Screenshot level;
  // The level fades in from black.
  WaitFor(started ? 30.0 : 0.0, [&] { return TakeScreenshot(display, window, level) && ShowsLevelAndHud(level); });
  const bool shown = ShowsLevelAndHud(level);
  Check(shown, "the first level shows with the HUD above it");
  SavePng(level, Beside(screenshotPath, "_level"));
  return started && shown;
}

}  // namespace wz::test::x11
