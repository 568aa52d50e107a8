// The demo game played from the main menu, end to end, in the real program on a copy of the game
// folder with "cheats" on, the input going through the X test extension only. Each screen is
// recognised on the X server's picture of the window; the program's own lines ("menus: screen
// ...", "menus: game ...", printed by the shipped menus) only say when to look.
//
// First run: the main menu; a profile made through the profiles screen (its name typed into the
// edit); Start, the campaign list's "Demo game" line: its first level fades in with the HUD and
// the ball held on the board; a click launches the ball, which breaks a brick holding a bonus: the
// bonus's hint shows a bubble window with its OK button over the paused game, which Enter closes;
// F5 ends the level and the difficulty dialog comes (Easy); the second level shows its number in the HUD; Esc, the pause menu's Main
// menu; Continue resumes at the second level; F5 ends the levels until the last, whose final
// effect plays over the level; the win window; the main menu; the records list the won game under
// the profile's name; the sound volume and HUD transparency set in the options; Exit.
// Second run on the same folder: the options screen shows the values set before, and Esc leaves
// it; a new game on the demo campaign with the pointer parked in a corner loses every life, and the
// lose window shows; back to the main menu, where Continue is greyed out with its reason beside it and starts
// nothing; the window destroyed by another client (XDestroyWindow) ends the program as a close
// does, with the saves written.
// Third run, its cheat keys' functions removed from the copy and its message boxes shown: a cheat
// key opens the "Lua Error!" box; SIGTERM while it is open closes it and ends the program with the
// saves written.
// Each bonus hint pauses the game until it is closed: the hints the shipped menus report ("menus:
// hint ...") are closed with Enter before a key is sent to the game, and while a result is awaited.
// The program runs on the check's clock (tests/support/CheckClock.h): it shows the same frames on
// an idle and on a busy machine, and the check looks at a screen every few of them.
// Every run ends with exit code 0 (a sanitizer report would end them otherwise), and nothing is
// logged above level 10 in the first two (an in-process logging service takes the program's
// records).
//
//   q5_demo_game_check <q5 program> <game folder> <screenshot file (.png)>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/DemoCheckSupport.h"
#include "tests/app/LoudLog.h"
#include "tests/support/Bounded.h"

namespace {

namespace fs = std::filesystem;
using namespace wz::test::x11;
using wz::test::LoudLog;

constexpr const char* kTitle = "q5";
// The line the shipped menus print when they fill a bonus hint.
constexpr const char* kHintLine = "menus: hint ";
// The menus' centred column of buttons: 240 x 32, the first at y 200, one every 44 pixels.
constexpr int kColumnX = 392;
constexpr int kButtonW = 240;
constexpr int kButtonH = 32;
constexpr int kFirstButtonY = 200;
constexpr int kButtonStep = 44;
// Main menu buttons by place.
enum MainButton { kStart, kContinue, kProfiles, kOptions, kRecords, kCredits, kLevelEditor, kExit };
// The profiles screen: its list, the name edit and the button column from y 410 (New, Select,
// Delete, Back).
constexpr int kProfileListY = 160;
constexpr int kProfileEditY = 356;
constexpr int kProfileButtonsY = 410;
// The list widgets' lines: 19 pixels apart, text from 4 pixels inside the frame.
constexpr int kLineStep = 19;
// The campaign list (the demo game is its second line, the campaigns being sorted by name).
constexpr int kCampaignListX = 312;
constexpr int kCampaignListY = 160;
// The records list.
constexpr int kRecordListX = 262;
constexpr int kRecordListW = 500;
constexpr int kRecordListY = 160;
constexpr int kRecordsBackY = 520;
// The options' sliders (240 x 24) and the Back button.
constexpr int kSliderX = 392;
constexpr int kSliderW = 240;
constexpr int kSoundSliderY = 246;
constexpr int kHudSliderY = 386;
constexpr int kOptionsBackY = 460;
// The level in the game window and the HUD's "Level n" caption above it.
constexpr int kLevelX = 112;
constexpr int kLevelY = 120;
constexpr int kLevelW = 800;
constexpr int kLevelH = 600;
constexpr int kLevelCaptionX = 108;
constexpr int kLevelCaptionY = 8;
constexpr int kLevelCaptionW = 90;
constexpr int kLevelCaptionH = 24;
// The demo game's levels.
constexpr int kLevels = 6;
// The program's frames (20 ms each on the check clock) between two screenshots of a wait: a screen
// the check waits for stays far longer, and a look after every frame cost most of the check's time.
constexpr long long kLookFrames = 5;
constexpr double kFrameMs = 20.0;

int ButtonTop(int index) { return kFirstButtonY + kButtonStep * index; }

bool Bright(const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool Lit(const Rgb& p) { return p.r + p.g + p.b > 240; }

// Pixels of the rectangle unlike the colour at (sx, sy): what was drawn there over the window.
int Drawn(const Screenshot& shot, int x0, int y0, int x1, int y1, int sx, int sy) {
  const Rgb back = shot.At(sx, sy);
  return CountPixels(shot, x0, y0, x1, y1, [&](const Rgb& p) { return ColourDistance(p, back) > 30; });
}

// `count` buttons of the centred column drawn from the first, each with bright caption pixels,
// over an even window face left of the column.
bool ShowsButtonColumn(const Screenshot& shot, int first, int count) {
  if (shot.rgb.empty()) return false;
  for (int i = first; i < first + count; ++i) {
    const int top = ButtonTop(i);
    if (Drawn(shot, kColumnX, top, kColumnX + kButtonW, top + kButtonH, 300, top + kButtonH / 2) < kButtonW * 4)
      return false;
    if (CountPixels(shot, kColumnX, top, kColumnX + kButtonW, top + kButtonH, Bright) < 20) return false;
  }
  return Drawn(shot, 200, ButtonTop(first), 360, ButtonTop(first + count), 300, ButtonTop(first) + 10) < 200;
}


// A menu screen at rest: its window at full size (its face reaches the window's corners; while
// it opens it grows from the middle over black) with its title's text in the middle of the line at
// y 80.
bool ShowsTitle(const Screenshot& shot) {
  if (shot.rgb.empty()) return false;
  for (const auto& [x, y] : {std::pair{8, 8}, std::pair{1015, 8}, std::pair{8, 759}, std::pair{1015, 759}})
    if (!Lit(shot.At(x, y)) && shot.At(x, y).b < 40) return false;
  return CountPixels(shot, 312, 78, 712, 102, Bright) > 12;
}

// Two screens with the same title (the same white text pixels on the title's line).
bool SameTitle(const Screenshot& a, const Screenshot& b) {
  int n = 0;
  for (int y = 78; y < 102; ++y)
    for (int x = 312; x < 712; ++x) n += Bright(a.At(x, y)) != Bright(b.At(x, y)) ? 1 : 0;
  return n == 0 && ShowsTitle(a) && ShowsTitle(b);
}

// Whether the main menu's Continue is greyed out: its button drawn, its caption without bright
// pixels (the button template's disabled colour).
bool ContinueGreyed(const Screenshot& shot) {
  const int top = ButtonTop(kContinue);
  return !shot.rgb.empty() &&
         Drawn(shot, kColumnX, top, kColumnX + kButtonW, top + kButtonH, 300, top + kButtonH / 2) >= kButtonW * 4 &&
         CountPixels(shot, kColumnX, top, kColumnX + kButtonW, top + kButtonH, Bright) == 0;
}

// The main menu: its eight buttons, Continue bright or greyed out (no game that can go on).
bool ShowsMainMenu(const Screenshot& shot) {
  return ShowsButtonColumn(shot, 0, 1) && (ShowsButtonColumn(shot, 1, 1) || ContinueGreyed(shot)) &&
         ShowsButtonColumn(shot, 2, 6) && ShowsTitle(shot);
}

// The game: the level's pictures drawn over its area (the fade starts from black) and the HUD's
// white text above it.
bool ShowsLevelAndHud(const Screenshot& shot) {
  // The HUD's strip first: it is a small part of the level's area to count.
  return !shot.rgb.empty() && CountPixels(shot, kLevelX, 8, kLevelX + kLevelW, 32, Bright) > 100 &&
         CountPixels(shot, kLevelX, kLevelY, kLevelX + kLevelW, kLevelY + kLevelH, Lit) > 12 * 50 * 26;
}

// The bright pixels of a rectangle as a mask, cut to their bounding box.
struct TextMask {
  int width = 0, height = 0;
  std::vector<bool> on;
  int Count() const {
    int n = 0;
    for (bool b : on) n += b ? 1 : 0;
    return n;
  }
};

TextMask BrightMask(const Screenshot& shot, int x0, int y0, int x1, int y1) {
  int left = x1, right = x0 - 1, top = y1, bottom = y0 - 1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (Bright(shot.At(x, y))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  TextMask mask;
  if (right < left) return mask;
  mask.width = right - left + 1;
  mask.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) mask.on.push_back(Bright(shot.At(x, y)));
  return mask;
}

// Whether the mask's pixels stand, all bright and with dark pixels where it has none, somewhere
// in the rectangle (the same text drawn with the same font elsewhere).
bool ContainsMask(const Screenshot& shot, const TextMask& mask, int x0, int y0, int x1, int y1) {
  if (mask.Count() == 0) return false;
  for (int y = y0; y + mask.height <= y1; ++y)
    for (int x = x0; x + mask.width <= x1; ++x) {
      bool same = true;
      for (int my = 0; same && my < mask.height; ++my)
        for (int mx = 0; same && mx < mask.width; ++mx)
          same = Bright(shot.At(x + mx, y + my)) == mask.on[static_cast<std::size_t>(my * mask.width + mx)];
      if (same) return true;
    }
  return false;
}

// Saves a screenshot that was taken (none when the window had gone).
void SaveShot(const Screenshot& shot, const std::string& path) {
  if (!shot.rgb.empty()) SavePng(shot, path);
}

// Pixels of the rectangle that differ clearly between the two screenshots.
int Changed(const Screenshot& a, const Screenshot& b, int x0, int y0, int w, int h) {
  return CountChangedPixels(a, b, x0, y0, x0 + w, y0 + h);
}

// The copy's "game.xml": "cheats" on (F5 ends a level); the frame-rate overlay off, as it covers
// the HUD's corner.
bool CheatsOn(std::string& xml) {
  if (!ReplaceFirst(xml, "cheats=\"false\"", "cheats=\"true\"")) return false;
  ReplaceFirst(xml, "show_fps=\"true\"", "show_fps=\"false\"");
  return true;
}

// A real copy of the game folder (the program writes its campaign index and the player's data
// into it) without the player's data and stream files of other runs, its "game.xml" edited.
bool CopyGame(const fs::path& data, const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  if (!fs::create_directories(folder, error)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(data, error)) {
    const std::string name = entry.path().filename().string();
    if (name == "saves" || name.rfind("q5_std", 0) == 0 || name == "game.xml") continue;
    fs::copy(entry.path(), folder / name, fs::copy_options::recursive, error);
    if (error) return false;
  }
  std::ifstream in(data / "game.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  if (!CheatsOn(xml)) return false;
  std::ofstream(folder / "game.xml", std::ios::binary) << xml;
  return fs::create_directory(folder / "saves", error);
}

// One run of the program: its window, its lines, the input sent to it.
class Run {
 public:
  Run(Display* display, const std::string& shotPath) : m_Display(display), m_ShotPath(shotPath) {}

  // With `recordBoxes` off the program shows its message boxes.
  bool Start(const std::string& program, const fs::path& folder, bool recordBoxes = true) {
    m_Child.recordMessageBoxes = recordBoxes;
    if (!m_Child.StartWithOptions(program, {}, folder.string(), true)) return false;
    m_Lines = std::make_unique<LineReader>(m_Child.output);
    window = WaitForWindow(m_Display, kTitle, m_Child, 60.0);
    if (!window) return false;
    XRaiseWindow(m_Display, window);
    XSync(m_Display, False);
    return true;
  }

  // Waits for a line of the program, after the last one awaited, that holds the text.
  bool Await(const std::string& text, double seconds) {
    return WaitFor(seconds, [&] {
      Pump(50);
      for (; m_Next < m_All.size(); ++m_Next)
        if (m_All[m_Next].find(text) != std::string::npos) {
          ++m_Next;
          return true;
        }
      return false;
    });
  }

  void Pump(int waitMs = 0) {
    for (const std::string& line : m_Lines->Read(waitMs)) {
      std::printf("  program: %s\n", line.c_str());
      m_All.push_back(line);
      if (line.rfind(kHintLine, 0) == 0) ++m_Hints;
    }
  }

  // Bonus hints the program has shown so far.
  int Hints() {
    Pump();
    return m_Hints;
  }

  // Closes the hints shown since the last call with Enter (the bubble is added just after the line,
  // in the same frame); the number closed.
  int CloseHints() {
    Pump();
    const int open = m_Hints - m_Closed;
    for (; m_Closed < m_Hints; ++m_Closed) {
      ProgramPause(300);
      Key(XK_Return);
    }
    return open;
  }

  // A key to the game, sent once after the hints shown so far are closed; then the screenshot that
  // passes the condition, the hints that show meanwhile closed as they come.
  template <class C>
  Screenshot KeyAwaiting(KeySym key, double seconds, const char* suffix, C condition) {
    CloseHints();
    Key(key);
    return AwaitShot(seconds, suffix, [&](const Screenshot& s) {
      CloseHints();
      return condition(s);
    });
  }

  // Await that closes the hints shown meanwhile.
  bool AwaitClosingHints(const std::string& text, double seconds) {
    return WaitFor(seconds, [&] {
      CloseHints();
      return Await(text, 0.2);
    });
  }

  // The line of the program, after the last one awaited, that begins with the text; "" if none.
  std::string LineStarting(const std::string& text) {
    Pump();
    for (std::size_t i = m_Next; i < m_All.size(); ++i)
      if (m_All[i].rfind(text, 0) == 0) return m_All[i];
    return "";
  }

  Screenshot Shot() {
    Screenshot shot;
    TakeScreenshot(m_Display, window, shot);
    return shot;
  }

  // Takes a screenshot every kLookFrames of the program's frames until the condition holds (at
  // most `seconds`); the last one, saved beside the check's screenshot with the suffix.
  template <class C>
  Screenshot AwaitShot(double seconds, const char* suffix, C condition) {
    Screenshot shot;
    WaitFor(
        seconds,
        [&] {
          Pump();
          shot = Shot();
          return !shot.rgb.empty() && condition(shot);
        },
        kLookFrames);
    SaveShot(shot, Beside(m_ShotPath, suffix));
    return shot;
  }

  // AwaitShot of a menu screen: its title shown and the condition holding on the screenshots of two
  // frames in a row that are the same (its opening effect over), so that a click lands where it is
  // aimed.
  template <class C>
  Screenshot AwaitMenu(double seconds, const char* suffix, C condition) {
    Screenshot shot;
    const auto shows = [&](const Screenshot& s) { return !s.rgb.empty() && ShowsTitle(s) && condition(s); };
    WaitFor(
        seconds,
        [&] {
          Pump();
          shot = Shot();
          if (!shows(shot)) return false;
          const Screenshot first = std::move(shot);
          ProgramPause(kFrameMs);
          shot = Shot();
          return shows(shot) && CountChangedPixels(first, shot, 0, 0, shot.width, shot.height) < 100;
        },
        kLookFrames);
    SaveShot(shot, Beside(m_ShotPath, suffix));
    return shot;
  }

  void Move(int x, int y) { FakePointerMove(m_Display, window, x, y); }
  void Click(int x, int y) { FakeLeftClick(m_Display, window, x, y); }
  void ClickButton(int index) { Click(kColumnX + kButtonW / 2, ButtonTop(index) + kButtonH / 2); }

  void Key(KeySym key) {
    XSetInputFocus(m_Display, window, RevertToParent, CurrentTime);
    XSync(m_Display, False);
    const KeyCode code = XKeysymToKeycode(m_Display, key);
    XTestFakeKeyEvent(m_Display, code, True, 0);
    XSync(m_Display, False);
    ProgramPause(60);
    XTestFakeKeyEvent(m_Display, code, False, 0);
    XSync(m_Display, False);
    ProgramPause(60);
  }

  void Type(const std::string& text) {
    for (char c : text) Key(XStringToKeysym(std::string(1, c).c_str()));
  }

  // Exit from the main menu: the program ends by itself with exit code 0.
  void Exit() {
    ClickButton(kExit);
    ExpectCleanExit();
  }
  void ExpectCleanExit() { CheckCleanExit(m_Child, [&] { Pump(); }); }
  void Signal(int signal) { m_Child.Signal(signal); }
  bool Ended() { return m_Child.Ended(); }
  void LeaveClock() { m_Child.LeaveClock(); }
  bool AwaitEnd(double seconds) { return m_Child.AwaitEnd(seconds, [&] { Pump(); }); }
  bool ExitedCleanly() const { return WIFEXITED(m_Child.ExitStatus()) && WEXITSTATUS(m_Child.ExitStatus()) == 0; }

  Window window = 0;

 private:
  Display* m_Display;
  std::string m_ShotPath;
  ChildProgram m_Child;
  std::unique_ptr<LineReader> m_Lines;
  std::vector<std::string> m_All;
  std::size_t m_Next = 0;
  int m_Hints = 0;
  int m_Closed = 0;
};

// The HUD's "Level n" caption's text differs between the two screenshots (its white pixels).
bool LevelCaptionChanged(const Screenshot& a, const Screenshot& b) {
  int n = 0;
  for (int y = kLevelCaptionY; y < kLevelCaptionY + kLevelCaptionH; ++y)
    for (int x = kLevelCaptionX; x < kLevelCaptionX + kLevelCaptionW; ++x)
      n += Bright(a.At(x, y)) != Bright(b.At(x, y)) ? 1 : 0;
  return n > 10;
}

// The demo background's orbs (on their orbit right of the level's middle) are teal.
bool Teal(const Rgb& p) { return p.g > 140 && p.b > 110 && p.r < 110; }
int OrbPixels(const Screenshot& s) { return CountPixels(s, kLevelX + 600, kLevelY + 150, kLevelX + 800, kLevelY + 320, Teal); }

// The caption that comes with the campaign's final effect ("finish_campaign_label": white text
// across the level's middle at y 400, where the demo levels draw no white).
int CaptionPixels(const Screenshot& s) { return CountPixels(s, kLevelX + 200, 396, kLevelX + 600, 420, Bright); }

// A finished level's caption ("finish_level_label", same place) shows about 630 white pixels; the
// demo levels' own white there (the fifth level's turning bar) stays below 200.
bool ShowsLevelCaption(const Screenshot& s) { return CaptionPixels(s) > 400; }

// The final effect: the demo background's scene played again over the level, so that more orbs
// than the level's own two ride the orbit (an orb is about 400 pixels), with the campaign's caption.
bool FinalEffectShows(const Screenshot& before, const Screenshot& now) {
  return ShowsLevelAndHud(now) &&
         (OrbPixels(now) > OrbPixels(before) + 300 || (CaptionPixels(now) > 40 && CaptionPixels(before) < 10));
}

// The demo ball's magenta.
bool Magenta(const Rgb& p) { return p.r > 140 && p.b > 100 && p.g < 110; }

// The demo window's navy face and the demo button's blue, as the bonus hint's bubble draws them.
bool WindowFace(const Rgb& p) { return ColourDistance(p, Rgb{24, 32, 74}) < 30; }
bool ButtonBlue(const Rgb& p) { return p.b > 180 && p.r < 90 && p.g > 90 && p.g < 160; }
int FacePixels(const Screenshot& s) {
  return CountPixels(s, kLevelX, kLevelY, kLevelX + kLevelW, kLevelY + kLevelH, WindowFace);
}
int ButtonPixels(const Screenshot& s) {
  return CountPixels(s, kLevelX, kLevelY, kLevelX + kLevelW, kLevelY + kLevelH, ButtonBlue);
}
// The hint's bubble (260 x 120, its OK button 100 x 32) over the level, beyond what the level
// showed before.
bool ShowsHint(const Screenshot& s, const Screenshot& before) {
  return FacePixels(s) > FacePixels(before) + 260 * 120 / 2 && ButtonPixels(s) > ButtonPixels(before) + 100 * 32 / 4;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string program, data, shotPath;
  if (!ReadCheckCommandLine(argc, argv, "q5 program", program, data, shotPath)) return 2;
  const fs::path base = fs::path(shotPath).replace_extension("");
  const fs::path folder = base.string() + "_game";
  const bool copied = CopyGame(data, folder);
  Check(copied, "a copy of the game folder with cheats on");
  if (!copied) return Finish();
  LoudLog log;
  Check(log.Start(), "the logging service listens for the program");
  Display* display = OpenInputDisplay();
  if (!display) return 2;

  // The screens of the first run that the second one compares with.
  Screenshot optionsBefore, optionsSet;
  {
    Run run(display, shotPath);
    Check(run.Start(program, folder), "the program shows a window titled \"q5\"");
    if (!run.window) return Finish();

    // The main menu, no profile yet.
    Check(run.Await("menus: screen menu_main", 90.0), "the main script builds the main menu");
    const Screenshot menu = run.AwaitMenu(20.0, "", ShowsMainMenu);
    Check(ShowsMainMenu(menu) && ShowsTitle(menu), "the main menu shows its title and eight buttons");

    // A new profile, its name typed into the edit.
    run.ClickButton(kProfiles);
    Check(run.Await("menus: screen menu_profiles", 20.0), "Profiles opens the profiles screen");
    run.AwaitMenu(20.0, "_profiles", [](const Screenshot& s) { return ShowsButtonColumn(s, 5, 4); });
    run.Click(kColumnX + kButtonW / 2, kProfileEditY + 16);
    run.Type("kim");
    run.Click(kColumnX + kButtonW / 2, kProfileButtonsY + 16);
    Check(run.Await("menus: screen menu_profiles", 20.0), "New makes the profile and lists it");
    const Screenshot profiles = run.AwaitMenu(20.0, "_profile_made", [](const Screenshot& s) {
      return CountPixels(s, kColumnX, kProfileListY, kColumnX + kButtonW, kProfileListY + kLineStep + 4, Bright) > 20;
    });
    // The name as the list draws it: the glyphs looked for in the records later.
    const TextMask name = BrightMask(profiles, kColumnX + 2, kProfileListY + 2, kColumnX + kButtonW - 2,
                                 kProfileListY + kLineStep + 2);
    Check(name.Count() > 20 && name.width < 60, "the profile list's first line shows the typed name (" +
                                                   std::to_string(name.width) + " pixels wide)");
    Check(CountPixels(profiles, kColumnX, kProfileListY + kLineStep + 4, kColumnX + kButtonW,
                      kProfileListY + 2 * kLineStep + 4, Bright) == 0,
          "the list holds that one profile");
    run.ClickButton(8);  // Back
    Check(run.Await("menus: screen menu_main", 20.0), "Back goes to the main menu");
    const Screenshot named = run.AwaitMenu(20.0, "_named", ShowsMainMenu);
    Check(ContainsMask(named, name, 312, 116, 712, 144), "the main menu names the new profile");

    // The options as they are before any change.
    run.ClickButton(kOptions);
    Check(run.Await("menus: screen menu_options", 20.0), "Options opens the options screen");
    optionsBefore = run.AwaitMenu(20.0, "_options", [](const Screenshot& s) { return ShowsTitle(s); });
    run.Click(kColumnX + kButtonW / 2, kOptionsBackY + 16);
    Check(run.Await("menus: screen menu_main", 20.0), "the options' Back goes to the main menu");
    run.AwaitMenu(20.0, "_named", ShowsMainMenu);

    // Start: the campaign list; its second line is the demo game.
    run.ClickButton(kStart);
    Check(run.Await("menus: screen menu_campaigns", 20.0), "Start lists the campaigns");
    const Screenshot campaigns = run.AwaitMenu(20.0, "_campaigns", [](const Screenshot& s) {
      return CountPixels(s, kCampaignListX, kCampaignListY + kLineStep, kCampaignListX + 400,
                         kCampaignListY + 2 * kLineStep + 4, Bright) > 20;
    });
    Check(CountPixels(campaigns, kCampaignListX, kCampaignListY + kLineStep, kCampaignListX + 400,
                      kCampaignListY + 2 * kLineStep + 4, Bright) > 20,
          "the campaign list shows a second line");
    run.Click(kCampaignListX + 100, kCampaignListY + kLineStep + 12);
    Check(run.Await("menus: game", 30.0), "a click on the demo game's line starts it");
    const std::string started = run.LineStarting("menus: game");

    // The first level fades in: a dark level first, then the level and its HUD.
    run.Move(kLevelX + 400, kLevelY + 380);
    const Screenshot level1 = run.AwaitShot(40.0, "_level1", ShowsLevelAndHud);
    Check(ShowsLevelAndHud(level1), "the first level shows with the HUD above it");
    // The ball held on the board (the board's centre under the pointer): it stays on the board's
    // top for a second.
    ProgramPause(3000);
    const Screenshot held = run.Shot();
    ProgramPause(1000);
    const Screenshot stillHeld = run.Shot();
    SaveShot(held, Beside(shotPath, "_held"));
    const int ballX = kLevelX + 400 - 22, ballY = kLevelY + 508, ballW = 44, ballH = 36;
    const auto ballOnBoard = [&](const Screenshot& s) {
      return CountPixels(s, ballX, ballY, ballX + ballW, ballY + ballH, Magenta);
    };
    Check(ballOnBoard(held) > 150 && ballOnBoard(stillHeld) > 150,
          "the ball rests on the board (" + std::to_string(ballOnBoard(held)) + ", " +
              std::to_string(ballOnBoard(stillHeld)) + " ball pixels)");
    // A click launches it: it leaves the board and flies in the level above.
    FakeLeftButton(display, true);
    ProgramPause(60);
    FakeLeftButton(display, false);
    ProgramPause(1200);
    const Screenshot launched = run.Shot();
    SaveShot(launched, Beside(shotPath, "_launched"));
    const int flying = CountPixels(launched, kLevelX, kLevelY, kLevelX + kLevelW, ballY - 20, Magenta);
    Check(ballOnBoard(launched) < 20 && flying > 150,
          "a click launches the ball from the board (" + std::to_string(flying) + " ball pixels above it)");
    // Straight up from the middle it breaks the brick that holds the level's cannon bonus: the
    // capsule, as it starts to fall, shows the hint of a bonus seen for the first time, a bubble
    // window with its OK button over the paused game, which Enter closes.
    Check(run.Await(kHintLine, 20.0), "the first bonus that falls shows its hint");
    const Screenshot hint = run.AwaitShot(20.0, "_hint", [&](const Screenshot& s) { return ShowsHint(s, held); });
    Check(ShowsHint(hint, held), "the hint shows its window and OK button over the paused game (" +
                                     std::to_string(FacePixels(hint)) + " window and " +
                                     std::to_string(ButtonPixels(hint)) + " button pixels)");
    run.CloseHints();
    const Screenshot closed =
        run.AwaitShot(20.0, "_hint_closed", [&](const Screenshot& s) { return !ShowsHint(s, held); });
    Check(!ShowsHint(closed, held), "Enter closes the hint");

    // F5 ends the level; the difficulty dialog comes over the game.
    run.KeyAwaiting(XK_F5, 20.0, "_finished1", ShowsLevelCaption);
    Check(run.AwaitClosingHints("menus: over the game menu_difficulty", 60.0),
          "after the first level the difficulty is asked");
    const Screenshot difficulty = run.AwaitMenu(20.0, "_difficulty", [](const Screenshot& s) {
      return ShowsButtonColumn(s, 0, 4);
    });
    Check(ShowsButtonColumn(difficulty, 0, 4) && ShowsTitle(difficulty), "the difficulty dialog shows four buttons");
    run.ClickButton(0);  // Easy

    // The second level fades in with its number in the HUD.
    const Screenshot level2 = run.AwaitShot(60.0, "_level2", [&](const Screenshot& s) {
      return LevelCaptionChanged(level1, s) && ShowsLevelAndHud(s);
    });
    Check(ShowsLevelAndHud(level2) && LevelCaptionChanged(level1, level2), "the second level shows its number");

    // Esc: the pause menu; its Main menu button.
    ProgramPause(1500);
    run.CloseHints();
    run.Key(XK_Escape);
    Check(run.Await("menus: over the game menu_pause", 20.0), "Esc brings the pause menu");
    const Screenshot pause = run.AwaitMenu(20.0, "_pause", [](const Screenshot& s) { return ShowsButtonColumn(s, 0, 3); });
    Check(ShowsButtonColumn(pause, 0, 3), "the pause menu shows its three buttons");
    run.ClickButton(2);
    Check(run.Await("menus: screen menu_main", 20.0), "the pause menu's Main menu button goes back");
    run.AwaitMenu(20.0, "_back", ShowsMainMenu);

    // Continue: the saved place, the second level.
    run.ClickButton(kContinue);
    Check(run.Await("menus: game", 30.0), "Continue starts a game");
    const std::string continued = run.LineStarting("menus: game");
    Screenshot resumed = run.AwaitShot(40.0, "_continued", ShowsLevelAndHud);
    Check(ShowsLevelAndHud(resumed) && !LevelCaptionChanged(level2, resumed) && LevelCaptionChanged(level1, resumed),
          "Continue resumes at the second level");

    // F5 through the rest: each level shows its caption and gives way to the next (its number in
    // the HUD); the last one's final effect plays over the level. A click on the finished level
    // skips the rest of its final effect (the first level and the last wait it out).
    Screenshot before = resumed;
    for (int level = 3; level <= kLevels; ++level) {
      // The level has begun (its panels slid in) before it is ended.
      ProgramPause(2500);
      const std::string ended = "level " + std::to_string(level - 1);
      const Screenshot finished =
          run.KeyAwaiting(XK_F5, 60.0, ("_finished" + std::to_string(level - 1)).c_str(), ShowsLevelCaption);
      Check(ShowsLevelCaption(finished), ended + " shows its caption when it is finished (" +
                                             std::to_string(CaptionPixels(finished)) + " caption pixels)");
      run.Click(kLevelX + 400, kLevelY + 380);
      const Screenshot next = run.AwaitShot(60.0, ("_level" + std::to_string(level)).c_str(), [&](const Screenshot& s) {
        return LevelCaptionChanged(before, s) && ShowsLevelAndHud(s);
      });
      Check(ShowsLevelAndHud(next) && LevelCaptionChanged(before, next), "F5 leads to level " + std::to_string(level));
      before = next;
    }
    ProgramPause(2500);
    run.CloseHints();
    const Screenshot last = run.Shot();
    SaveShot(last, Beside(shotPath, "_last"));
    const Screenshot final = run.KeyAwaiting(XK_F5, 60.0, "_final", [&](const Screenshot& s) {
      return FinalEffectShows(last, s);
    });
    Check(FinalEffectShows(last, final), "the last level's final effect shows");

    // The win window.
    Check(run.AwaitClosingHints("menus: over the game menu_win", 60.0), "the campaign is won");
    const Screenshot win = run.AwaitMenu(20.0, "_win", [](const Screenshot& s) { return ShowsButtonColumn(s, 2, 1); });
    Check(ShowsButtonColumn(win, 2, 1) && ShowsTitle(win) && ContainsMask(win, name, 0, 196, 1024, 224),
          "the win window shows the profile's result and its button");
    run.ClickButton(2);
    Check(run.Await("menus: screen menu_main", 20.0), "the win window leads to the main menu");
    run.AwaitMenu(20.0, "_after_win", ShowsMainMenu);

    // The records: the won game under the profile's name, beneath the first difficulty's heading.
    run.ClickButton(kRecords);
    Check(run.Await("menus: screen menu_records", 20.0), "Records opens the records");
    // The list may still be on its way to its place (its first line drawn between pixel rows) when
    // the title shows: the screenshots go on until the name stands on the first line.
    const auto namedFirst = [&](const Screenshot& s) {
      return ContainsMask(s, name, kRecordListX, kRecordListY + kLineStep, kRecordListX + kRecordListW,
                          kRecordListY + 2 * kLineStep + 4);
    };
    const Screenshot records =
        run.AwaitMenu(20.0, "_records", [&](const Screenshot& s) { return ShowsTitle(s) && namedFirst(s); });
    Check(namedFirst(records), "the records list the won game under the profile's name");
    run.Click(kColumnX + kButtonW / 2, kRecordsBackY + kButtonH / 2);
    Check(run.Await("menus: screen menu_main", 20.0), "the records' Back goes to the main menu");
    run.AwaitMenu(20.0, "_after_records", ShowsMainMenu);

    // The options: the sound volume at a quarter, the HUD's opacity at a half.
    run.ClickButton(kOptions);
    Check(run.Await("menus: screen menu_options", 20.0), "Options opens again");
    run.AwaitMenu(20.0, "_options_again", [](const Screenshot& s) { return ShowsTitle(s); });
    run.Click(kSliderX + kSliderW / 4, kSoundSliderY + 12);
    run.Click(kSliderX + kSliderW / 2, kHudSliderY + 12);
    // The sliders follow at the program's next frames.
    optionsSet = run.AwaitMenu(20.0, "_options_set", [&](const Screenshot& s) {
      return SameTitle(optionsBefore, s) && Changed(optionsBefore, s, kSliderX, kSoundSliderY, kSliderW, 24) > 20 &&
             Changed(optionsBefore, s, kSliderX, kHudSliderY, kSliderW, 24) > 20;
    });
    Check(SameTitle(optionsBefore, optionsSet) &&
              Changed(optionsBefore, optionsSet, kSliderX, kSoundSliderY, kSliderW, 24) > 20 &&
              Changed(optionsBefore, optionsSet, kSliderX, kHudSliderY, kSliderW, 24) > 20,
          "the sliders moved where they were clicked");
    run.Click(kColumnX + kButtonW / 2, kOptionsBackY + 16);
    Check(run.Await("menus: screen menu_main", 20.0), "the options' Back goes to the main menu");
    run.AwaitMenu(20.0, "_after_options", ShowsMainMenu);
    run.Exit();
    (void)started;
    (void)continued;
  }

  {
    // The second run on the same folder.
    Run run(display, shotPath);
    Check(run.Start(program, folder), "the program starts again");
    if (!run.window) return Finish();
    Check(run.Await("menus: screen menu_main", 90.0), "the main menu again");
    run.AwaitMenu(20.0, "_restart", ShowsMainMenu);
    run.ClickButton(kOptions);
    Check(run.Await("menus: screen menu_options", 20.0), "Options after the restart");
    const Screenshot kept = run.AwaitMenu(20.0, "_options_kept", [](const Screenshot& s) { return ShowsTitle(s); });
    Check(SameTitle(optionsSet, kept) && Changed(optionsSet, kept, kSliderX, kSoundSliderY, kSliderW, 24) < 10 &&
              Changed(optionsSet, kept, kSliderX, kHudSliderY, kSliderW, 24) < 10,
          "the options set before the restart are shown again");
    run.Key(XK_Escape);
    Check(run.Await("menus: screen menu_main", 20.0), "Esc leaves the options for the main menu");
    run.AwaitMenu(20.0, "_restart_menu", ShowsMainMenu);

    // A new game on the demo game, the pointer parked in the level's lower-left corner: every
    // ball is launched there and lost.
    run.ClickButton(kStart);
    Check(run.Await("menus: screen menu_campaigns", 20.0), "Start lists the campaigns again");
    run.AwaitMenu(20.0, "_campaigns2", [](const Screenshot& s) { return ShowsTitle(s); });
    run.Click(kCampaignListX + 100, kCampaignListY + kLineStep + 12);
    Check(run.Await("menus: game", 30.0), "the second game starts");
    run.AwaitShot(40.0, "_second_game", ShowsLevelAndHud);
    // Every ball rests on the board until one click launches it, and is lost; a hint that shows
    // meanwhile (a bonus seen for the first time) is closed. The pointer is parked first, which
    // takes the first board to the corner; a new board stays where it is made (the pointer does not
    // move). The click is sent once a ball rests on the board (its pixels the same in two
    // screenshots a second apart, which a ball flying past is not), and the ball must have left
    // the board 1.2 s later.
    const int bandY = kLevelY + 508, bandH = 36;
    const auto ballOnBoard = [&](const Screenshot& s) {
      return CountPixels(s, kLevelX, bandY, kLevelX + kLevelW, bandY + bandH, Magenta);
    };
    const char* const kLose = "menus: over the game menu_lose";
    run.Move(kLevelX + 8, kLevelY + kLevelH - 8);
    int launched = 0;
    bool lost = false;
    for (; launched < 20 && !lost; ++launched) {
      const std::string ball = "ball " + std::to_string(launched + 1);
      bool rests = false;
      WaitFor(
          120.0,
          [&] {
            run.CloseHints();
            lost = !run.LineStarting(kLose).empty();
            if (lost) return true;
            const Screenshot first = run.Shot();
            if (ballOnBoard(first) < 150) return false;
            ProgramPause(1000);
            const Screenshot second = run.Shot();
            rests = ballOnBoard(second) >= 150 &&
                    CountNewPixels(first, second, kLevelX, bandY, kLevelX + kLevelW, bandY + bandH, Magenta) +
                            CountNewPixels(second, first, kLevelX, bandY, kLevelX + kLevelW, bandY + bandH, Magenta) <
                        20;
            return rests;
          },
          kLookFrames);
      if (lost) break;
      Check(rests, ball + " rests on the board");
      if (!rests) break;
      run.Click(kLevelX + 8, kLevelY + kLevelH - 8);
      ProgramPause(1200);
      const Screenshot after = run.Shot();
      Check(ballOnBoard(after) < 20, "a click launches " + ball + " (" + std::to_string(ballOnBoard(after)) +
                                         " ball pixels left on the board)");
    }
    Check(lost && run.Await(kLose, 0.0),
          "with the pointer in a corner every life is lost (" + std::to_string(launched) + " balls launched)");
    const Screenshot lose = run.AwaitMenu(20.0, "_lose", [](const Screenshot& s) { return ShowsButtonColumn(s, 2, 1); });
    Check(ShowsButtonColumn(lose, 2, 1) && ShowsTitle(lose) && CountPixels(lose, 312, 196, 712, 224, Bright) > 20,
          "the lose window shows its title, result and button");
    run.ClickButton(2);
    Check(run.Await("menus: screen menu_main", 20.0), "the lose window leads to the main menu");
    // The lost game cannot go on: Continue is greyed out, says why, and starts nothing.
    const Screenshot afterLose = run.AwaitMenu(20.0, "_after_lose", ShowsMainMenu);
    Check(ContinueGreyed(afterLose) &&
              CountPixels(afterLose, kColumnX + kButtonW + 16, ButtonTop(kContinue), 1024,
                          ButtonTop(kContinue) + kButtonH, Bright) > 20,
          "after the lost game Continue is greyed out with its reason beside it");
    run.ClickButton(kContinue);
    Check(!run.Await("menus: game", 1.0), "the greyed Continue starts no game");
    // The window destroyed by another client (as "xdotool windowclose" does): the program shuts
    // down as at a close, and writes the saves.
    // The options file is written again at the exit, unless it is unchanged: without it, it is.
    const fs::path options = folder / "saves" / "options.xml";
    std::error_code error;
    fs::remove(options, error);
    XDestroyWindow(display, run.window);
    XSync(display, False);
    run.ExpectCleanExit();
    Check(fs::exists(options, error), "the saves are written after the window was destroyed");
  }

  // The third run logs its Lua error.
  std::string loud;
  Check(log.LoudOnceDrained(loud), "within a minute the logging service has read all the ended runs logged");
  Check(loud.empty(), "nothing is logged above level 10" + (loud.empty() ? std::string() : ":\n" + loud));

  {
    // A third run whose cheat keys' functions are missing: a key opens a real "Lua Error!" box,
    // and SIGTERM while it is open closes it and shuts the program down with the saves written.
    std::ofstream(folder / "scripts" / "cheats.lua", std::ios::binary) << "-- no cheat key functions\n";
    Run run(display, shotPath);
    Check(run.Start(program, folder, false), "the program starts a third time, showing its message boxes");
    if (!run.window) return Finish();
    Check(run.Await("menus: screen menu_main", 90.0), "the main menu a third time");
    run.AwaitMenu(20.0, "_third", ShowsMainMenu);
    run.ClickButton(kStart);
    Check(run.Await("menus: screen menu_campaigns", 20.0), "Start lists the campaigns a third time");
    run.AwaitMenu(20.0, "_campaigns3", [](const Screenshot& s) { return ShowsTitle(s); });
    run.Click(kCampaignListX + 100, kCampaignListY + kLineStep + 12);
    Check(run.Await("menus: game", 30.0), "the third game starts");
    run.AwaitShot(40.0, "_third_game", ShowsLevelAndHud);
    // The box runs a loop of its own, which takes no frames of the check clock: the program runs
    // on by itself from here.
    run.LeaveClock();
    // The box is waited for until it shows or the program ends, within the generous bound.
    Window box = 0;
    run.Key(XK_a);
    wz::test::PollUntil(
        [&] { return (box = FindWindow(display, DefaultRootWindow(display), "Lua Error!")) != 0 || run.Ended(); },
        "the \"Lua Error!\" box or the program's end", wz::test::kGenerousWait, std::chrono::milliseconds(20));
    Check(box != 0, "a cheat key without its function shows the \"Lua Error!\" box");
    const fs::path options = folder / "saves" / "options.xml";
    std::error_code error;
    fs::remove(options, error);
    run.Signal(SIGTERM);
    // The end is waited for within one generous bound.
    const bool ended = run.AwaitEnd(600.0);
    Check(ended, "SIGTERM with the box open ends the program");
    Check(ended && run.ExitedCleanly(), "the program ends with exit code 0 after SIGTERM");
    Check(fs::exists(options, error), "the saves are written after SIGTERM");
    Check(FindWindow(display, DefaultRootWindow(display), "Lua Error!") == 0, "the box is gone");
  }
  XCloseDisplay(display);
  return Finish();
}
