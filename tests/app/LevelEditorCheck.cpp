// The level editor in the real program ("q5" on a real copy of the game folder, which the editor
// writes into), driven through the X test extension: the main menu's "Level editor"; the campaign
// "Demo game" and its level 1; "Copy", which first makes a new campaign (its window answered; the
// shipped level, only looked at, is left without a message), then copies the level into it under a
// typed name; the key 1 (the place tool), a brick template of the palette, two clicks in the view
// (two bricks), "Light" and a click (a light), "Layer", the key 2 (the select tool), the two bricks
// selected (a click, a shift click) and "Group". F6 runs the play test: the game shows the two new
// bricks in their colour at their places; Esc brings the editor back; "Save" writes the new
// campaign's archive with the two bricks in their group, the light and the new layer; the window
// closed, exit code 0. (A saved level opened again, and SIGTERM during the play test, are the
// headless suites' LevelEditorApp and LevelEditorPlayTestApp: this check is the one path through
// the real window.)
//
//   q5_level_editor_check <q5 program> <game folder> <screenshot file (.png)>
//
// Every step waits for what it must show (pixels or files) after a click sent once, and fails
// when it does not show; none relies on a fixed pause alone. A failed step that later ones build on ends the
// check at once (its program killed) instead of leaving every later step to wait out its time.
#include <X11/keysym.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/app/EditorCheckSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace wz::test::x11;

constexpr const char* kTitle = "q5";

// The main menu's "Level editor" button (scripts/demo-data/menu).
constexpr Point kLevelEditorButton{512, 480};
// The level editor (1024 x 768, scripts/demo-data/editor): the view at (4, 44), the panel.
constexpr Point kCampaignCombo{870, 22};
constexpr Box kCampaignCaption{736, 12, 990, 32};
constexpr Point kDemoGameLine{800, 68};     // the opened list's second line
constexpr Point kFirstLevelLine{790, 80};
constexpr Point kCopyButton{868, 186};
constexpr Point kTemplateCell{793, 422};  // a palette cell (the lit triangle, "demo_lit_triangle")
constexpr Box kBrickIdPreview{798, 576, 1010, 598};
constexpr Point kLightButton{762, 588};
constexpr Point kLayerButton{965, 214};
constexpr Point kGroupButton{965, 240};
constexpr Point kSaveButton{868, 742};
constexpr Box kTree{732, 204, 900, 296};
constexpr Box kViewLevelRows{40, 100, 700, 200};  // the demo game's level 1: three rows of bricks
// The placed objects, in window coordinates; the view shows level point (0, 0) at (4, 44).
constexpr Point kBrick1{200, 400};
constexpr Point kBrick2{400, 400};
constexpr Point kLight{300, 600};
// The game window shows the level at (112, 120): level point = editor point - (4, 44).
constexpr Point kGameBrick1{kBrick1.x - 4 + 112, kBrick1.y - 44 + 120};
constexpr Point kGameBrick2{kBrick2.x - 4 + 112, kBrick2.y - 44 + 120};
// The new-campaign window and the copy window: centred over the editor, told apart by their top
// edges' rows (a message between them would cover the copy window).
constexpr int kNewCampaignTop = 316;
constexpr int kCopyTop = 304;
constexpr Point kNewCampaignOk{453, 418};
constexpr Point kCopyName{600, 386};
constexpr Point kCopyOk{453, 430};

// The dialogs' light frame (scripts/demo-data/gui).
bool Frame(const Rgb& p) { return p.r > 170 && p.g > 180 && p.b > 200; }
// The main menu fully open. It opens by growing from half its size about the screen's centre
// while it fades in (800 ms, "show_window_effect") and takes clicks meanwhile, at the places its
// buttons have at that moment: a click aimed at "Level editor" then lands on nothing or on "Exit".
// Open, its light frame runs along the window's top row and the button shows at its place: its
// light top and bottom edges and its blue face (hovered or not).
bool MainMenuOpen(const Screenshot& s) {
  const Box b{kLevelEditorButton.x - 120, kLevelEditorButton.y - 16, kLevelEditorButton.x + 120,
              kLevelEditorButton.y + 16};
  return CountPixels(s, 0, 0, 1024, 1, Frame) > 1000 &&
         CountPixels(s, b.x0 + 8, b.y0 + 1, b.x1 - 8, b.y0 + 2, Frame) > 200 &&
         CountPixels(s, b.x0 + 8, b.y1 - 2, b.x1 - 8, b.y1 - 1, Frame) > 200 &&
         CountPixels(s, b.x0 + 8, b.y0 + 6, b.x0 + 48, b.y1 - 6, [](const Rgb& p) { return p.b > 180 && p.r < 120; }) >
             40 * 20 * 9 / 10;
}
bool Lit(const Rgb& p) { return p.r + p.g + p.b > 150; }
int LitIn(const Screenshot& s, Point centre, int halfW, int halfH) {
  return CountPixels(s, centre.x - halfW, centre.y - halfH, centre.x + halfW, centre.y + halfH, Lit);
}
// A 50 x 26 brick centred there over the black ground (its inner 40 x 16 lit).
bool BrickAt(const Screenshot& s, Point centre) { return LitIn(s, centre, 20, 8) > 40 * 16 * 3 / 4; }
bool NoBrickAt(const Screenshot& s, Point centre) { return LitIn(s, centre, 20, 8) < 20; }
// A window's top frame on that row, across the middle of the screen.
bool EdgeAt(const Screenshot& s, int row) {
  for (int y = row - 1; y <= row + 2; ++y)
    if (CountPixels(s, 420, y, 600, y + 1, Frame) > 160) return true;
  return false;
}
// The shown level's lit rows of bricks in the view.
bool ShowsLevel(const Screenshot& s) {
  return CountPixels(s, kViewLevelRows.x0, kViewLevelRows.y0, kViewLevelRows.x1, kViewLevelRows.y1,
                     [](const Rgb& p) { return p.r + p.g + p.b > 240; }) > 20 * 50 * 20;
}
// The game: the HUD's white line at the top, the level's three rows of bricks below it.
bool ShowsGame(const Screenshot& s) {
  return CountPixels(s, 112, 8, 912, 32, [](const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }) > 100 &&
         CountPixels(s, 150, 180, 875, 280, [](const Rgb& p) { return p.r + p.g + p.b > 240; }) > 20 * 50 * 20;
}

// A failed step that the following ones build on: the check stops there rather than wait out
// every later step's time.
struct StepFailed {};
void Require(bool condition, const std::string& what) {
  Check(condition, what);
  if (!condition) throw StepFailed();
}

// A real copy of the game folder (the editor writes its campaigns into it), with an empty saves
// folder.
bool CopyData(const fs::path& data, const fs::path& folder) {
  std::error_code error;
  return CopyGameFolderFiles(data, folder) && fs::create_directories(folder / "saves", error);
}

std::set<fs::path> Archives(const fs::path& folder) {
  std::set<fs::path> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "properties" / "campaigns", error))
    if (entry.path().extension() == ".zcp") found.insert(entry.path());
  return found;
}

constexpr const char* kEntryEnd = "\n<!-- end of entry -->\n";

// The entries of a campaign archive (the simple archive format: magic, directory size, entry
// count, the directory of UTF-16 names with offset, size and packed size, then one zlib stream
// per entry), inflated and joined; what does not read is left out.
std::string ArchiveText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    if (at + 4 <= file.size()) std::memcpy(&value, file.data() + at, 4);
    return value;
  };
  if (file.size() < 12 || word(0) != 0x0789940Du) return std::string();
  const std::size_t base = 12 + static_cast<std::size_t>(word(4));
  std::string text;
  std::size_t at = 12;
  const std::string end = kEntryEnd;
  for (std::uint32_t entry = 0; entry < word(8) && at < base; ++entry) {
    while (at + 1 < base && (file[at] != 0 || file[at + 1] != 0)) at += 2;
    at += 2;
    const std::uint32_t offset = word(at), size = word(at + 4), packed = word(at + 8);
    at += 12;
    if (base + offset + packed > file.size() || size > (64u << 20)) continue;
    std::string out(size, '\0');
    uLongf outSize = size;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                   reinterpret_cast<const Bytef*>(file.data() + base + offset), packed) == Z_OK)
      text += out.substr(0, outSize) + end;
  }
  return text;
}

// Every entry of the archives that are not in `shipped`, inflated and joined; empty when none.
std::string NewArchivesText(const fs::path& folder, const std::set<fs::path>& shipped) {
  std::string text;
  for (const fs::path& path : Archives(folder))
    if (!shipped.count(path)) text += ArchiveText(path) + kEntryEnd;
  return text;
}

// The edits as the archive stores them: the two bricks of "demo_rect2" at their level places
// inside "group 1", the light at its place, and the new layer beside "main".
bool HoldsEdits(const std::string& text, std::string& missing) {
  missing = "<level id=\"level 2\" name=\"copied\"";
  if (text.find(missing) == std::string::npos) return false;
  // The level's own entry: the one with the group.
  const std::size_t group = text.find("<object_group id=\"group 1\"");
  missing = "<object_group id=\"group 1\"";
  if (group == std::string::npos) return false;
  const std::size_t from = text.rfind(kEntryEnd, group);
  const std::size_t start = from == std::string::npos ? 0 : from;
  const std::string level = text.substr(start, text.find(kEntryEnd, group) - start);
  const char* parts[] = {"<brick id=\"brick 1\" pos=\"196 356\"", "<brick id=\"brick 2\" pos=\"396 356\"",
                         "<point_light id=\"light 1\" pos=\"296 556\"", "<layer id=\"layer 1\"",
                         "<layer id=\"main\""};
  for (const char* part : parts) {
    missing = part;
    if (level.find(part) == std::string::npos) return false;
  }
  // Both bricks lie inside the group.
  const std::size_t in = level.find("<object_group id=\"group 1\"");
  const std::size_t end = level.find("</object_group>", in);
  const std::size_t b1 = level.find("<brick id=\"brick 1\"", in);
  const std::size_t b2 = level.find("<brick id=\"brick 2\"", in);
  missing = "the two bricks inside \"group 1\"";
  if (end == std::string::npos || b1 > end || b2 > end) return false;
  missing.clear();
  return true;
}

class Program : public EditorDriver {
 public:
  using EditorDriver::EditorDriver;

  // Starts the program, waits for the main menu to be fully open and opens the level editor from
  // it; a step that fails stops the run (`what` names the start).
  void StartEditor(const std::string& program, const fs::path& folder, const std::string& what) {
    Require(m_Child.StartWithOptions(program, {}, folder.string(), true), what + ": the program starts");
    m_Lines.reset(new LineReader(m_Child.output));
    m_Window = WaitForWindow(m_Display, kTitle, m_Child, 120.0);
    Require(m_Window != 0, what + ": its window shows");
    XRaiseWindow(m_Display, m_Window);
    XSync(m_Display, False);
    Require(AwaitLine("menus: screen menu_main", 120.0), what + ": the main menu comes");
    // The line comes as the menu starts to open; a screenshot that stays the same is no sign that
    // it has (the first steps of its fade differ too little to count as a change).
    Screenshot menu;
    const bool open =
        WaitFor(60.0, [&] { return (Take(menu) && MainMenuOpen(menu)) || m_Child.Ended(); }) && !m_Child.Ended();
    if (!open) Save(menu, "menu_not_open");
    Require(open, what + ": the main menu opens fully");
    Click(kLevelEditorButton);
    AwaitLine("menus: screen level_editor", 20.0);
    if (!m_SeenEditor) Save(Shot(), "no_editor");
    Require(m_SeenEditor, what + ": the main menu's \"Level editor\" opens the editor");
    Move(Point{300, 450});
    Settled(Box{0, 0, 1024, 768});
  }

  // The campaign combo box's line chosen: its caption changes.
  bool PickCampaign(Point line) {
    const Screenshot before = Settled(kCampaignCaption, 5.0);
    Click(kCampaignCombo);
    Settled(Box{730, 36, 1010, 160}, 10.0);
    Click(line);
    return WaitFor(15.0, [&] { return Changed(before, kCampaignCaption, 100); });
  }

  bool Changed(const Screenshot& before, const Box& box, int pixels) {
    Screenshot now;
    return Take(now) && CountChangedPixels(before, now, box.x0, box.y0, box.x1, box.y1) > pixels;
  }
  // The program's lines read (and echoed) before each screenshot.
  bool Take(Screenshot& shot) override {
    if (m_Lines) Drain();
    return EditorDriver::Take(shot);
  }
  // A click with shift held (a second control added to the selection).
  void ShiftClick(Point at) {
    const KeyCode shift = XKeysymToKeycode(m_Display, XK_Shift_L);
    Move(at);
    ProgramPause(100);
    XTestFakeKeyEvent(m_Display, shift, True, 0);
    XSync(m_Display, False);
    ProgramPause(60);
    Click(at);
    ProgramPause(60);
    XTestFakeKeyEvent(m_Display, shift, False, 0);
    XSync(m_Display, False);
  }
  bool AwaitLine(const std::string& text, double seconds) {
    bool seen = false;
    WaitFor(seconds, [&] {
      for (const std::string& line : m_Lines->Read(50)) {
        std::printf("  program: %s\n", line.c_str());
        if (line.find(text) != std::string::npos) seen = true;
        if (line.find("menus: screen level_editor") != std::string::npos) m_SeenEditor = true;
      }
      return seen || m_Child.Ended();
    });
    return seen;
  }
  void Drain() {
    for (const std::string& line : m_Lines->Read(0)) {
      std::printf("  program: %s\n", line.c_str());
      if (line.find("menus: screen level_editor") != std::string::npos) m_SeenEditor = true;
    }
  }
  void ExpectCleanExit(const char* after) {
    const bool exited = m_Child.AwaitEnd(1200.0, [&] { Drain(); });
    const int status = m_Child.ExitStatus();
    Check(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          std::string("the program ends with exit code 0 after ") + after + " (status " + std::to_string(status) + ")");
  }

 private:
  std::unique_ptr<LineReader> m_Lines;
  bool m_SeenEditor = false;
};

// From the editor's start to the grouped bricks; the screenshots' names start with `run`.
void Edit(Program& q5, const std::string& run) {
  Require(q5.PickCampaign(kDemoGameLine), run + ": the campaign \"Demo game\" is chosen");
  Require(q5.ClickOnce(kFirstLevelLine, ShowsLevel), run + ": its level 1 shows in the view");
  q5.Settled(Box{0, 0, 1024, 768});

  // No campaign is editable: "Copy" asks for a new one first; the shown shipped level was only
  // looked at, so leaving it tells nothing; then the copy window offers the new campaign.
  q5.Move(Point{300, 650});
  Require(q5.ClickOnce(kCopyButton, [](const Screenshot& s) { return EdgeAt(s, kNewCampaignTop); }),
          run + ": \"Copy\" opens the new-campaign window");
  q5.Save(q5.Settled(Box{300, 290, 740, 480}), (run + "_new_campaign").c_str());
  Require(q5.ClickOnce(kNewCampaignOk, [](const Screenshot& s) { return EdgeAt(s, kCopyTop); }, 30.0),
          run + ": its OK makes the campaign and the copy window follows, no message between");
  q5.Save(q5.Settled(Box{280, 290, 750, 480}), (run + "_copy").c_str());
  // The offered name (the level's text, with a colon) is outside the rule of level names.
  q5.Click(kCopyName);
  ProgramPause(200);
  q5.Key(XK_a, XK_Control_L);
  for (const char* key : {"c", "o", "p", "i", "e", "d"}) q5.Key(XStringToKeysym(key));
  Require(q5.ClickOnce(kCopyOk, [](const Screenshot& s) { return !EdgeAt(s, kCopyTop) && ShowsLevel(s); }, 30.0),
          run + ": the copy window's OK shows the copied level");
  const Screenshot copied = q5.Settled(Box{0, 0, 1024, 768});
  q5.Save(copied, (run + "_copied").c_str());

  // The place tool, a template, two bricks.
  q5.Move(Point{300, 650});
  q5.Key(XK_1);
  Require(q5.ClickOnce(kTemplateCell,
                        [&](const Screenshot& s) {
                          return CountChangedPixels(copied, s, kBrickIdPreview.x0, kBrickIdPreview.y0,
                                                    kBrickIdPreview.x1, kBrickIdPreview.y1) > 50;
                        }),
          run + ": the palette's template is picked (its id shows)");
  Require(q5.ClickOnce(kBrick1, [](const Screenshot& s) { return BrickAt(s, kBrick1); }),
          run + ": a click in the view places the first brick");
  Require(q5.ClickOnce(kBrick2, [](const Screenshot& s) { return BrickAt(s, kBrick2); }),
          run + ": a second click places the second brick");
  // The light: armed by its button (which shows pressed), placed by a click.
  const Screenshot bricks = q5.Settled(Box{730, 574, 794, 600}, 5.0);
  Require(q5.ClickOnce(kLightButton,
                       [&](const Screenshot& s) { return CountChangedPixels(bricks, s, 730, 574, 794, 600) > 100; }),
          run + ": \"Light\" is armed");
  q5.Move(Point{300, 650});
  const Screenshot armed = q5.Settled(Box{0, 0, 700, 740}, 5.0);
  Require(q5.ClickOnce(kLight,
                        [&](const Screenshot& s) {
                          return CountChangedPixels(armed, s, kLight.x - 15, kLight.y - 15, kLight.x + 15,
                                                    kLight.y + 15) > 20;
                        }),
          run + ": a click places the light");
  // "Layer": the tree's layers stay folded; the archive shows the new layer.
  q5.Settled(Box{0, 0, 1024, 768}, 5.0);
  q5.Click(kLayerButton);
  q5.Settled(Box{0, 0, 1024, 768}, 10.0);
  // The select tool; the first brick, then the second with shift: the frame spans both.
  q5.Move(Point{300, 650});
  q5.Key(XK_2);
  const Screenshot unselected = q5.Settled(Box{0, 0, 700, 740}, 5.0);
  Require(q5.ClickOnce(kBrick1,
                        [&](const Screenshot& s) {
                          return CountChangedPixels(unselected, s, kBrick1.x - 30, kBrick1.y - 16, kBrick1.x + 30,
                                                    kBrick1.y + 16) > 20;
                        }),
          run + ": a click selects the first brick");
  const Screenshot one = q5.Settled(Box{0, 0, 700, 740}, 5.0);
  q5.ShiftClick(kBrick2);
  // The frame's edge between the bricks.
  Require(WaitFor(15.0, [&] { return q5.Changed(one, Box{240, 380, 360, 420}, 20); }), run + ": a shift click adds the second brick (the frame spans both)");
  const Screenshot selected = q5.Settled(Box{0, 0, 1024, 768}, 5.0);
  Require(q5.ClickOnce(kGroupButton,
                       [&](const Screenshot& s) {
                         return CountChangedPixels(selected, s, kTree.x0, kTree.y0, kTree.x1, kTree.y1) > 20;
                       }),
          run + ": \"Group\" groups them (the tree changes)");
  q5.Save(q5.Settled(Box{0, 0, 1024, 768}), (run + "_grouped").c_str());
}

bool PlayTest(Program& q5, const std::string& run) {
  q5.Move(Point{300, 650});
  q5.Key(XK_F6);
  Screenshot game;
  const bool shown = WaitFor(90.0, [&] { return q5.Take(game) && ShowsGame(game); });
  Check(shown, run + ": F6 shows the game");
  WaitFor(20.0, [&] { return q5.Take(game) && BrickAt(game, kGameBrick1) && BrickAt(game, kGameBrick2); });
  q5.Save(game, (run + "_play_test").c_str());
  Check(BrickAt(game, kGameBrick1) && BrickAt(game, kGameBrick2),
        run + ": the game shows the two new bricks at their places");
  Check(NoBrickAt(game, Point{(kGameBrick1.x + kGameBrick2.x) / 2, kGameBrick1.y}),
        run + ": and nothing between them");
  return shown;
}

// The start, the edits, the play test and the save; a failed step throws StepFailed and ends the
// program.
void RunStart(Display* display, const std::string& program, const fs::path& folder, const std::string& screenshotPath) {
  const std::set<fs::path> shipped = Archives(folder);
  std::string missing;
  {
    Program q5(display, screenshotPath);
    q5.StartEditor(program, folder, "the first start");
    Edit(q5, "edit");
    if (PlayTest(q5, "edit")) {
      q5.Key(XK_Escape);
      Screenshot back;
      Require(WaitFor(60.0,
                      [&] {
                        return q5.Take(back) && !ShowsGame(back) && BrickAt(back, kBrick1) && BrickAt(back, kBrick2);
                      }),
              "Esc brings the editor back with the bricks");
      q5.Save(back, "edit_back");
    }
    q5.Click(kSaveButton);
    Require(WaitFor(60.0, [&] { return HoldsEdits(NewArchivesText(folder, shipped), missing); }),
            "\"Save\" writes the new campaign's archive with the edits" +
                (missing.empty() ? "" : " (missing " + missing + ")"));
    const Screenshot saved = q5.Settled(Box{0, 0, 1024, 768}, 10.0);
    Check(SavePng(saved, screenshotPath), "the screenshot is saved as " + screenshotPath);
    q5.Close();
    q5.ExpectCleanExit("the close");
  }
  Require(HoldsEdits(NewArchivesText(folder, shipped), missing), "the archive holds the edits after the end");
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string program, data, screenshotPath;
  if (!ReadCheckCommandLine(argc, argv, "q5 program", program, data, screenshotPath)) return 2;
  Display* display = OpenInputDisplay();
  if (!display) return 2;
  const fs::path folder = GameFolderBeside(screenshotPath);
  if (!CopyData(data, folder)) {
    std::fprintf(stderr, "cannot copy %s to %s\n", data.c_str(), folder.c_str());
    return 2;
  }
  try {
    RunStart(display, program, folder, screenshotPath);
  } catch (const StepFailed&) {
    std::printf("the check stops at the failed step\n");
  }
  XCloseDisplay(display);
  return Finish();
}
