// The game window's keys and mouse: an open child window first, the game menu, the play test's
// closing keys, the cheat keys and the test keys, the bonus drop, the right-click pause, the
// hidden cursor and the pointer's capture.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/GuiHost.h"
#include "game/objects/Bonus.h"
#include "game/objects/Gem.h"
#include "game/play/BackgroundWidget.h"
#include "game/ui/MainMenu.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/screens/GameWindowScene.h"

namespace q5::test {
namespace {

// A toolkit host that only counts the modal loops it was asked to leave.
class KeysGuiHost : public wz::gui::IGuiHost {
 public:
  // Registers itself as the toolkit's one host, and the destructor sets that back to null. Two of
  // these must not overlap, since the first to go would unregister the other.
  KeysGuiHost() { wz::gui::SetGuiHost(this); }
  ~KeysGuiHost() { wz::gui::SetGuiHost(nullptr); }
  // Returns at once, so a modal run does not block a test.
  void RunNestedLoop() override {}
  void LeaveLoop() override { ++left; }
  wz::gui::CBaseWindow* GetMainWindow() const override { return main; }
  wz::graphics::CRenderer* GetRenderer() const override { return renderer; }
  int left = 0;
  // Null unless a test lends its own renderer. The host does not own it, so the test must clear it
  // before that renderer goes.
  wz::graphics::CRenderer* renderer = nullptr;
  wz::gui::CBaseWindow* main = nullptr;
};

// A dialog that writes down the actions and keys it hears.
class KeysDialog : public wz::gui::CWindow {
 public:
  // The action is copied character by character, which is enough for its plain ASCII names. A null
  // sender is marked, to tell actions the window sends itself from those of a widget.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    heard.push_back(std::string(action.begin(), action.end()) + (sender ? "" : " (no sender)"));
  }
  // Answers true for key 66 and false for others, so a test can see that the window returns the
  // dialog's answer and not one of its own.
  bool OnKeyDown(int key, int, int, bool) override {
    heard.push_back("key " + std::to_string(key));
    return key == 66;
  }
  std::vector<std::string> heard;
};

// A widget that counts the releases that reach it.
class ReleaseCounter : public wz::gui::CWidget {
 public:
  // Covers the whole 1024x768 screen, so a release anywhere in the window falls on it.
  ReleaseCounter() : wz::gui::CWidget(L"release_counter", 0, 0) {
    SetOffset(0.0f, 0.0f);
    SetSize(1024.0f, 768.0f);
  }
  bool OnMouseUp(const wz::misc::Vector<int>&, int, int, bool) override {
    ++releases;
    return true;
  }
  int releases = 0;
};

const char kKeysScripts[] =
    "log = ''\n"
    "game_window = {}\n"
    "function game_window.start_game_menu_script(w) log = log .. 'menu;' end\n"
    "bonus = {}\n"
    "function bonus.apply_bonus_effect(name) log = log .. 'effect ' .. name .. ';' end\n"
    "function bonus.apply_weapon_effect(name) log = log .. 'weapon ' .. name .. ';' end\n"
    "function bonus.extra_life() log = log .. 'extra_life;' end\n"
    "function bonus.warp_level() log = log .. 'warp_level;' end\n";

class GameWindowKeys : public GameWindowScene {
 protected:
  // The cheat switch and the window's process settings outlive a window, so both are reset here.
  // Tests with several cases also call this by hand after each case, and the framework calls it
  // once more at the end, so it must bear repeated calls.
  void TearDown() override {
    g_CheatKeysEnabled = false;
    CGameWindow::ForgetProcessSettings();
    GameWindowScene::TearDown();
  }
  // A game (or play test) of two levels; `gameplay` are the attributes of "settings" >
  // "gameplay", `settings` those of "settings".
  void Begin(bool editor, const std::string& gameplay = "", const std::string& settings = "",
             const std::string& layout = "", const std::string& constants = "") {
    // Settings remembered from an earlier window would hide this case's attributes, so they are
    // dropped before the new window is made.
    CGameWindow::ForgetProcessSettings();
    Start(constants, FullHudLayout() + layout, settings);
    wz::core::CSettings& root = rig->GetSettings();
    // Start has already put a "settings" element in the tree. It is removed so that the one loaded
    // next, which has the "gameplay" child, is the one a lookup finds.
    root.RemoveChild(root.GetChildRef(L"settings"));
    ASSERT_TRUE(root.LoadXmlString("<?xml version=\"1.0\"?>\n<settings " + settings + "><gameplay " + gameplay +
                                   "/></settings>"));
    AddCampaign(2);
    MakeWindow(editor);
    ASSERT_TRUE(lua->Run(kKeysScripts));
    ASSERT_TRUE(window->InitGame(kSceneCampaignGuid, 0, 0, 0, 3));
  }
  // Keys are Windows virtual key codes: 13 is Enter, 27 Esc, and the function keys count up from
  // 112 for F1, so F5 is 116. Letters and digits use their ASCII codes.
  bool Key(int key) { return window->OnKeyDown(key, 0, 0, false); }
  std::size_t Bonuses() { return window->GetLevel().GetBonuses().size(); }

  KeysGuiHost host;
};

TEST_F(GameWindowKeys, AnOpenChildWindowGetsEnterAndEscAsActionsAndEveryOtherKey) {
  Begin(false, "cheats=\"true\"");
  boost::intrusive_ptr<KeysDialog> dialog(new KeysDialog());
  window->AddChildWindow(dialog);
  // The dialog gets Enter and Esc as actions, which have no return value, so the true here is the
  // window's own answer.
  EXPECT_TRUE(Key(13));
  EXPECT_TRUE(Key(27));
  EXPECT_TRUE(Key(66));    // the dialog's own answer
  EXPECT_FALSE(Key(116));  // F5 with cheats: the dialog's, not the level's
  const std::vector<std::string> expected = {"key_down_enter (no sender)", "key_down_escape (no sender)", "key 66",
                                             "key 116"};
  EXPECT_EQ(dialog->heard, expected);
  // Cheats are on and Esc was pressed, yet no script ran: while a child window is open, neither
  // the cheat keys nor the menu key act on the game.
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(window->IsPaused());
  EXPECT_FALSE(window->GetLevel().IsCompleteRequested());
}

TEST_F(GameWindowKeys, EscOpensTheMenuInAGameAndEscOrF6CloseAPlayTest) {
  const struct {
    bool editor;
    int key;
    const char* log;
    bool paused;
    int left;
  } cases[] = {
      {false, 27, "menu;", true, 0},
      {true, 27, "", false, 1},
      {false, 117, "", false, 0},  // F6 in a game: the base handler
      {true, 117, "", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + (c.editor ? " editor" : " game"));
    Begin(c.editor);
    // The host belongs to the fixture and lives through all the cases, so its count has to start
    // again for each.
    host.left = 0;
    Key(c.key);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(window->IsPaused(), c.paused);
    EXPECT_EQ(host.left, c.left);
    TearDown();
  }
}

TEST_F(GameWindowKeys, F5CompletesTheLevelWithEitherSwitch) {
  const struct {
    bool cheats;
    bool switched;
    bool complete;
  } cases[] = {{true, false, true}, {false, true, true}, {true, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cheats) + std::to_string(c.switched));
    Begin(false, c.cheats ? "cheats=\"true\"" : "");
    // The global switch and the "cheats" attribute are independent, and either one is enough. The
    // four cases cover each combination.
    g_CheatKeysEnabled = c.switched;
    Key(116);
    EXPECT_EQ(window->GetLevel().IsCompleteRequested(), c.complete);
    TearDown();
  }
}

TEST_F(GameWindowKeys, WithCheatsEveryKeyOfTheMapAppliesItsBonus) {
  Begin(false, "cheats=\"true\"");
  // These names go to the weapon function. Two others have a function of their own, "random_bonus"
  // drops a bonus, and the rest go to the effect function.
  const std::set<std::wstring> weapons = {L"rockets",   L"chain_lighting_gun", L"balls_magnet", L"ball_catcher",
                                          L"laser_gun", L"cannon",             L"flame_thrower"};
  ASSERT_EQ(window->GetCheatKeys().size(), 45u);
  // The loop below takes its expectations from the window's own key map, so a bonus on the wrong
  // key would pass there. These pairs written out by hand check the map itself.
  const struct {
    int key;
    const char* log;
  } named[] = {{65, "effect fast_ball;"}, {54, "weapon rockets;"}, {80, "extra_life;"}, {189, "warp_level;"},
               {192, "weapon cannon;"},   {48, "effect life_loss;"}};
  for (const auto& n : named) {
    ClearLog();
    Key(n.key);
    EXPECT_EQ(Log(), n.log) << n.key;
  }
  for (const auto& [key, bonus] : window->GetCheatKeys()) {
    ClearLog();
    const std::size_t before = Bonuses();
    Key(key);
    const std::string name(bonus.begin(), bonus.end());
    // For example "cannon" gives "weapon cannon;", "fast_ball" gives "effect fast_ball;" and
    // "warp_level" gives "warp_level;". For "random_bonus" the text stays empty, as no script is
    // called.
    std::string expected;
    if (bonus == L"extra_life" || bonus == L"warp_level") {
      expected = name + ";";
    } else if (bonus != L"random_bonus") {
      expected = (weapons.count(bonus) ? "weapon " : "effect ") + name + ";";
    }
    EXPECT_EQ(Log(), expected) << key;
    // Only C drops (a random bonus); the others only call.
    EXPECT_EQ(Bonuses() - before, bonus == L"random_bonus" ? 1u : 0u) << key;
  }
  // A key outside the map does nothing.
  ClearLog();
  const std::size_t before = Bonuses();
  Key(66);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Bonuses(), before);
}

TEST_F(GameWindowKeys, TheCheatSwitchAloneDropsTheBonusOfEveryKeyUnlessDropsAreOff) {
  for (bool dropsOff : {false, true}) {
    SCOPED_TRACE(dropsOff);
    Begin(false);
    // With the global switch but without the "cheats" attribute, the same keys drop a falling
    // bonus instead of applying it, which is why the log must stay empty.
    g_CheatKeysEnabled = true;
    if (dropsOff) window->GetLevel().SetDebugFlags(CGameWindow::kDebugNoBonusDrops);
    std::vector<std::wstring> dropped;
    for (const auto& [key, bonus] : window->GetCheatKeys()) {
      const std::size_t before = Bonuses();
      Key(key);
      // A new bonus goes to the end of the list, so the last one belongs to the key just pressed.
      // The level is not updated between keys, so none falls away meanwhile.
      if (Bonuses() > before) dropped.push_back(window->GetLevel().GetBonuses().back()->GetId());
    }
    EXPECT_EQ(Log(), "");
    if (dropsOff) {
      EXPECT_TRUE(dropped.empty());
    } else {
      // One drop for each of the 45 keys. Both loops walk the same map in the same order, so index
      // i pairs a drop with its key.
      ASSERT_EQ(dropped.size(), 45u);
      std::size_t i = 0;
      for (const auto& entry : window->GetCheatKeys()) {
        if (entry.second != L"random_bonus") {
          EXPECT_EQ(dropped[i], entry.second);  // the random one names another
        }
        ++i;
      }
    }
    TearDown();
  }
}

TEST_F(GameWindowKeys, ADropFallsFromARandomPlaceOnTheLineAt150Thrown) {
  Begin(false);
  g_CheatKeysEnabled = true;
  for (std::uint32_t seed : {1u, 77u, 4242u}) {
    wz::misc::SRand(seed);
    // Looks ahead at the numbers the key press will draw, then seeds again so that the press gets
    // the same ones. The speed is drawn first and must be taken here too, although its value is
    // unused, to reach the place.
    const int speed = wz::misc::Rand();
    const int place = wz::misc::Rand();
    (void)speed;
    wz::misc::SRand(seed);
    Key(65);
    ASSERT_FALSE(window->GetLevel().GetBonuses().empty());
    const CBonus& bonus = *window->GetLevel().GetBonuses().back();
    EXPECT_TRUE(bonus.IsLaunched());
    // The draw of 0..32767 is spread over X from 50 to 700: 0 gives 50 and 32767 gives 700.
    EXPECT_NEAR(bonus.GetPos().X, static_cast<float>(place) / 32767.0f * 650.0f + 50.0f, 0.01f) << seed;
    EXPECT_NEAR(bonus.GetPos().Y, 150.0f, 0.01f);
  }
}

TEST_F(GameWindowKeys, TestKeysToggleTheDebugFlagsPauseFlyAndDropAGem) {
  // The extra widget is the scene F8 previews. The gem constants are round numbers, from which the
  // F9 part works out the expected throw.
  Begin(false, "cheats=\"true\"", "",
        "<background_not_edit_widget id=\"final_effect_background\" abs_pos=\"true\" x=\"0\" y=\"0\" width=\"10\""
        " height=\"10\"/>",
        "<gems><speeds min_start_speed=\"100\" max_start_speed=\"200\"/>"
        "<direction direction=\"30\" spread=\"20\"/><sizes def_size=\"12\"/></gems>");
  CLevel& level = window->GetLevel();
  // F4 zeroes the peaks of the particle counters, whichever way it turns the overlay.
  wz::graphics::CParticleSystem peaks(nullptr);
  wz::core::CSettings emitter;
  ASSERT_TRUE(emitter.LoadXmlString("<?xml version=\"1.0\"?>\n<particle emission=\"1000\" life_time_min=\"1000\""
                                    " life_time_max=\"1000\" system_life_time=\"1000\" max_life_particles=\"100\"/>"));
  ASSERT_TRUE(peaks.Load(emitter.GetFirstChild()));
  // The counters are shared by all particle systems, so running this unrelated one raises the
  // peaks that F4 should clear. The asserts below make sure they were above zero first.
  peaks.Step(20.0f);
  peaks.Step(20.0f);
  const wz::graphics::ParticleStatistics& stats = wz::graphics::CParticleSystem::GetStatistics();
  ASSERT_GT(stats.PeakEmitted, 0u);
  ASSERT_GT(stats.PeakLive, 0u);
  Key(115);  // F4
  EXPECT_EQ(level.GetDebugFlags(), CGameWindow::kDebugOverlay);
  EXPECT_EQ(stats.PeakEmitted, 0u);
  EXPECT_EQ(stats.PeakLive, 0u);
  Key(113);  // F2
  // Each key flips its own bit, so F2 leaves the overlay on. Pressing both again brings the flags
  // back to 0.
  EXPECT_EQ(level.GetDebugFlags(), CGameWindow::kDebugOverlay | CGameWindow::kDebugNoBonusDrops);
  Key(67);  // C: drops are off
  EXPECT_EQ(Bonuses(), 0u);
  Key(115);
  Key(113);
  EXPECT_EQ(level.GetDebugFlags(), 0);
  // F3 pauses and resumes in pairs. The count must return to 0, or the timer would stay stopped.
  Key(114);  // F3
  EXPECT_TRUE(window->IsPaused());
  EXPECT_EQ(GameTimer()->GetPauseCount(), 1);
  Key(114);
  EXPECT_FALSE(window->IsPaused());
  EXPECT_EQ(GameTimer()->GetPauseCount(), 0);
  Key(118);  // F7: a flight with no lives
  EXPECT_TRUE(window->IsFlying());
  CBackgroundWidget* scene = window->GetFinalEffectBackground();
  ASSERT_NE(scene, nullptr);
  Key(119);  // F8
  // The first F8 starts the scene as a preview and the second stops it.
  EXPECT_TRUE(window->IsFinalEffectPreview());
  EXPECT_FALSE(scene->IsStopped());
  Key(119);
  EXPECT_FALSE(window->IsFinalEffectPreview());
  EXPECT_TRUE(scene->IsStopped());

  // F9: speed, side, spread and place are drawn in this order.
  wz::misc::SRand(99);
  // A braced list is evaluated from left to right, so r[0] to r[3] hold the draws in the order F9
  // makes them. Seeding again with 99 lets the key press repeat them.
  const float r[4] = {wz::misc::Rand() / 32767.0f, wz::misc::Rand() / 32767.0f, wz::misc::Rand() / 32767.0f,
                      wz::misc::Rand() / 32767.0f};
  wz::misc::SRand(99);
  Key(120);
  ASSERT_EQ(level.GetGems().size(), 1u);
  const CGem& gem = *level.GetGems().back();
  // The speed runs from 100 to 200, so a draw of 0.5 gives 150.
  const float speed = r[0] * 100.0f + 100.0f;
  const float towards = 30.0f * 3.1415f / 180.0f;
  const float spread = 20.0f * 3.1415f / 180.0f;
  // The second draw picks 30 degrees or its mirror image, 150. The third shifts that by up to half
  // the spread: 0 adds 10 degrees, 0.5 adds nothing and 1 takes 10 away. Draws of 0.2 and 0.5 give
  // exactly 30.
  const float angle = (r[1] < 0.5f ? towards : 3.1415f - towards) + spread / 2.0f - r[2] * spread;
  EXPECT_NEAR(gem.GetPos().X, r[3] * 650.0f + 50.0f, 0.01f);
  EXPECT_NEAR(gem.GetPos().Y, 150.0f, 0.01f);
  EXPECT_NEAR(gem.GetVelocity().X, speed * std::cos(angle), 0.05f);
  EXPECT_NEAR(gem.GetVelocity().Y, speed * std::sin(angle), 0.05f);
  EXPECT_EQ(Log(), "");
}

TEST_F(GameWindowKeys, SpaceInAPlayTestStoresTheLevelsThumbnail) {
  wz::test::OffscreenHost screen(1024, 768);
  wz::graphics::CRenderer renderer(&screen);
  ASSERT_TRUE(renderer.InitWindow(false, true, 1024, 768));
  renderer.SetSourceResolution(1024, 768);
  // The thumbnail is taken from a rendered picture, so this test lends the host a real offscreen
  // renderer. The pointer is cleared at the end because the renderer is a local and goes before
  // the host.
  host.renderer = &renderer;
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor);
    Begin(editor, "", "", "", "<level_thumbnail rect=\"100 100 256 256\"/>");
    ASSERT_TRUE(renderer.BeginScene());
    // Painting the whole frame red gives the thumbnail's area a known colour, wherever its
    // rectangle lies.
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, 1024, 768)),
                               wz::graphics::Color(255, 0, 0, 255));
    ASSERT_TRUE(renderer.EndScene());
    Key(32);
    const std::uint32_t* thumbnail =
        le::CCampaigns::Instance().GetCampaignByGUID(kSceneCampaignGuid)->GetLevel(0)->GetThumbnailPixels();
    if (editor) {
      ASSERT_NE(thumbnail, nullptr);
      // With rows of 128 pixels, 64 * 128 + 64 is column 64 of row 64. The mask drops the alpha,
      // leaving pure red.
      EXPECT_EQ(thumbnail[64 * 128 + 64] & 0xFFFFFFu, 0xFF0000u);
    } else {
      EXPECT_EQ(thumbnail, nullptr);
    }
    TearDown();
  }
  host.renderer = nullptr;
}

// --- the mouse --------------------------------------------------------------------------------------

TEST_F(GameWindowKeys, ARightClickPausesAndOpensTheMenuOnce) {
  // The switch is an attribute of "settings" itself and is off when absent. A click pauses only if
  // the switch is on, the window allows it and no other widget passed it on.
  const struct {
    const char* settings;
    bool allowed;
    bool pass;
    const char* log;
  } cases[] = {
      {"enable_right_click_pause=\"true\"", true, false, "menu;"},
      {"enable_right_click_pause=\"false\"", true, false, ""},
      {"", true, false, ""},
      {"enable_right_click_pause=\"true\"", false, false, ""},  // the play test forbids it
      {"enable_right_click_pause=\"true\"", true, true, ""},    // passed on by another widget
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + std::to_string(c.allowed) + std::to_string(c.pass));
    Begin(false, "", c.settings);
    window->EnableRightClickPause(c.allowed);
    // Button 1 is the right one and 0 the left. If the left click opened the menu too, the first
    // case would log "menu;" twice.
    window->OnMouseDown(wz::misc::Vector<int>(500, 400), 1, 0, c.pass);
    window->OnMouseDown(wz::misc::Vector<int>(500, 400), 0, 0, c.pass);  // a left click never
    EXPECT_EQ(Log(), c.log);
    // The menu and the pause go together: the window should be paused exactly when the expected
    // log is not empty.
    EXPECT_EQ(window->IsPaused(), *c.log != 0);
    TearDown();
  }
}

TEST_F(GameWindowKeys, ASecondRightClickReachesTheOpenMenu) {
  Begin(false, "", "enable_right_click_pause=\"true\"");
  window->OnMouseDown(wz::misc::Vector<int>(500, 400), 1, 0, false);
  // The stubbed menu script opens no window, so this dialog is added by hand to play the open
  // menu.
  boost::intrusive_ptr<KeysDialog> menu(new KeysDialog());
  window->AddChildWindow(menu);
  window->OnMouseDown(wz::misc::Vector<int>(500, 400), 1, 0, false);
  EXPECT_EQ(Log(), "menu;");
  // The second click goes to the dialog as an action, so the script does not run again and the
  // pause count stays at 1.
  EXPECT_EQ(GameTimer()->GetPauseCount(), 1);
  const std::vector<std::string> expected = {"mouse_right_click (no sender)"};
  EXPECT_EQ(menu->heard, expected);
}

TEST_F(GameWindowKeys, AReleaseReachesTheGameOnce) {
  for (bool menuOpen : {false, true}) {
    SCOPED_TRACE(menuOpen);
    Begin(false);
    boost::intrusive_ptr<ReleaseCounter> counter(new ReleaseCounter());
    window->AddWidget(counter.get());
    // An open child window must neither keep the release from the game's widgets nor make it
    // arrive twice. A release the game missed could leave it acting as if the button were still
    // down.
    if (menuOpen) window->AddChildWindow(new KeysDialog());
    window->OnMouseUp(wz::misc::Vector<int>(500, 400), 0, 0, false);
    EXPECT_EQ(counter->releases, 1);
    TearDown();
  }
}

TEST_F(GameWindowKeys, MouseModeZeroHidesTheCursorOverTheGame) {
  const struct {
    const char* gameplay;
    bool pass;
    bool menu;
    int cursor;
  } cases[] = {
      {"", false, false, wz::gui::CCursor::kStateNone},
      {"ingame_mouse=\"0\"", false, false, wz::gui::CCursor::kStateNone},
      {"ingame_mouse=\"1\"", false, false, wz::gui::CCursor::StateHand},
      {"", true, false, wz::gui::CCursor::StateHand},
      {"", false, true, wz::gui::CCursor::StateHand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gameplay) + std::to_string(c.pass) + std::to_string(c.menu));
    Begin(false, c.gameplay);
    if (c.menu) window->AddChildWindow(new KeysDialog());
    // The cursor is a shared singleton, so each case starts from the hand. An expected hand
    // therefore means the move left it alone, and kStateNone that the window hid it.
    wz::gui::CCursor::Instance().SetCursor(wz::gui::CCursor::StateHand);
    window->OnMouseMove(wz::misc::Vector<int>(500, 400), 0, c.pass);
    EXPECT_EQ(wz::gui::CCursor::Instance().GetCursor(), c.cursor);
    TearDown();
  }
  // Leaves the shared cursor as the plain pointer for the tests that follow.
  wz::gui::CCursor::Instance().SetCursor(wz::gui::CCursor::StatePointer);
}

// Records the clips the window asks for and plays the pointer.
class KeysClipLog : public ClipLog {
 public:
  bool GetCursorPos(int& x, int& y) const override {
    x = pointerX;
    y = pointerY;
    return true;
  }
  // Moves the simulated pointer and also logs the move in the list of clip calls, so a test can
  // check that the pointer is put back after the clip is released.
  void SetCursorPos(int x, int y) override {
    pointerX = x;
    pointerY = y;
    calls.push_back("pointer " + std::to_string(x) + "," + std::to_string(y));
  }
  bool HasFocus() const override { return focus; }
  int pointerX = 0;
  int pointerY = 0;
  bool focus = true;
};

TEST_F(GameWindowKeys, TheCaptureClipsToTheLevelAndPutsThePointerBack) {
  const struct {
    const char* gameplay;
    bool levelWidget;
    std::vector<std::string> calls;
  } cases[] = {
      {"", true, {"1 112,120 800x600", "0 112,120 800x600", "pointer 300,200"}},
      {"ingame_mouse=\"2\"", true, {}},  // never captures
      {"", false, {}},                  // nothing to clip to
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gameplay) + std::to_string(c.levelWidget));
    KeysClipLog clip;
    // Set before Begin because the window remembers the pointer's place when it captures. Pausing
    // must bring back 300,200 and not the 640 set afterwards.
    clip.pointerX = 300;
    clip.pointerY = 200;
    SetGameCursorClip(&clip);
    Begin(false, c.gameplay, "",
          c.levelWidget ? "<q5_level_widget id=\"q5_level_widget\" abs_pos=\"true\" x=\"112\" y=\"120\" width=\"800\""
                          " height=\"600\"/>"
                        : "");
    clip.pointerX = 640;  // the pointer moved while the game ran
    window->PauseGame(true);
    EXPECT_EQ(clip.calls, c.calls);
    TearDown();
    // The clip is a local of this loop, so it is unregistered before it goes, but after TearDown,
    // while the window could still call it.
    SetGameCursorClip(nullptr);
  }
}

// The pause of Esc puts the pointer back where it was when the game took it. The pause a lost
// focus asks for (its menu opens on the next frame, when the player may already be clicking in
// another window) releases the clip and leaves the pointer where the player has it.
TEST_F(GameWindowKeys, OnlyAPauseWithTheFocusPutsThePointerBack) {
  const struct {
    const char* how;
    bool focus;
    std::vector<std::string> calls;
    int pointerX;
  } cases[] = {
      {"Esc", true, {"1 112,120 800x600", "0 112,120 800x600", "pointer 300,200"}, 300},
      {"focus lost", false, {"1 112,120 800x600", "0 112,120 800x600"}, 640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    KeysClipLog clip;
    clip.pointerX = 300;
    clip.pointerY = 200;
    SetGameCursorClip(&clip);
    Begin(false, "", "",
          "<q5_level_widget id=\"q5_level_widget\" abs_pos=\"true\" x=\"112\" y=\"120\" width=\"800\""
          " height=\"600\"/>");
    clip.pointerX = 640;  // where the player has the pointer now
    if (c.focus) {
      EXPECT_TRUE(Key(27));
    } else {
      // The focus is dropped before the update, because the request only marks the menu to be
      // opened. DoUpdate() is what opens it and pauses, and the focus counts at that moment.
      clip.focus = false;
      window->ShowOptionsOnNextUpdate();
      window->DoUpdate();
    }
    EXPECT_TRUE(window->IsPaused());
    EXPECT_EQ(Log(), "menu;");
    // Both ways release the clip. Only with the focus is there a pointer move after it, so X ends
    // at 300 for Esc and stays at 640 for the lost focus.
    EXPECT_EQ(clip.calls, c.calls);
    EXPECT_EQ(clip.pointerX, c.pointerX);
    TearDown();
    SetGameCursorClip(nullptr);
  }
}

}  // namespace
}  // namespace q5::test
