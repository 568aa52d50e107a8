// The shipped menus ("scripts/main.lua" and its modules) in the real application offscreen, on a
// copy of the game folder: the buttons are pressed through the widgets, so every press goes the
// way a click goes, from the button through the window to the script.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/Window.h"
#include "framework/gui/LabelWidget.h"
#include "framework/core/Settings.h"
#include "game/data/Difficulty.h"
#include "game/data/GameOptions.h"
#include "game/data/Profile.h"
#include "game/effects/Effect.h"
#include "game/data/CampaignRegistry.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/objects/Bonus.h"
#include "game/play/Level.h"
#include "game/screens/GameWindow.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/CreditsTextSlideWidget.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaValue.h"
#include "tests/support/TestPaths.h"
#include "tests/support/Bounded.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace {

// The copied game folder and the player's data folder, with the program started on them.
class MenuScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shipped game folder without the player's data that runs in it may have left.
    work.CopyGameData(WZ_GAME_DATA);
    // The program's own settings without the log files.
    work.WriteSettings();
  }

  void TearDown() override { Stop(); }

  // The program as the entry point runs it: loaded, then the main script.
  void Start() {
    app = wz::test::MakeGameApp(host);
    ASSERT_TRUE(app->Init());
    app->Load();
    ASSERT_EQ(app->GetLoadState(), wz::core::CApplication::LoadLoaded);
    app->RunMainScript();
    Frame();
  }

  void Stop() {
    if (!app) return;
    app->SetMainWindow(nullptr);
    Frame();
    app->PerformShutdown();
    app.reset();
  }

  // Closes the program's window as a click on its close box does, then does what the program
  // does once its loop has ended: the options' save at exit.
  void CloseWindow() {
    namespace win = wz::window;
    win::PostMessage(win::Message{host.GetWindowHandle(), win::MsgClose, 0, 0});
    win::Message message;
    while (win::PeekMessage(message)) app->HandleWindowMessage(message.window, message.id, message.w, message.l);
    ASSERT_TRUE(app->IsShutdownRequested());
    app.reset();
    q5::CGameOptions::Instance().Save();
  }

  // A key pressed with Ctrl and Alt held, through the program's message handling.
  void CtrlAltKey(unsigned key) {
    namespace win = wz::window;
    win::PostMessage(
        win::Message{host.GetWindowHandle(), win::MsgSysKeyDown, key, 1, win::ModifierControl | win::ModifierAlt});
    win::Message message;
    while (win::PeekMessage(message)) app->HandleWindowMessage(message.window, message.id, message.w, message.l);
  }

  // One frame: the window holder takes a new main window, the windows update and draw.
  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }

  // The value of a Lua expression on the "main" host as text; "<error>" when it fails.
  std::string Lua(const std::string& expression) { return wz::test::LuaValue(*app->GetMainLua(), expression); }

  // Runs a Lua chunk after the helpers that reach the top window's widgets.
  bool Run(const std::string& chunk) {
    return app->GetMainLua()->Run(
        "local top = wz.core.g_Application.GetTopWindow().get() "
        "local function W(id, class) return __cast(top.GetWidget(id, true).get(), class) end " +
        chunk);
  }

  // Presses the button of the top window and lets a frame pass.
  void Press(const std::string& button) {
    ASSERT_TRUE(Run("W('" + button + "', wz.gui.CButtonWidget).OnButtonPressed()")) << button;
    Frame();
  }

  std::string TopId() {
    wz::gui::CBaseWindow* top = app->GetTopWindow();
    return top ? wz::misc::WideToAnsi(top->GetId()) : "<none>";
  }

  std::string Label(const std::string& id) {
    return Lua("__cast(wz.core.g_Application.GetTopWindow().get().GetWidget('" + id +
               "', true).get(), wz.gui.CLabelWidget).GetText().c_str()");
  }

  wz::test::GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
};

TEST_F(MenuScriptRun, EveryMenuScreenOpensFromTheMainMenuAndGoesBack) {
  Start();
  ASSERT_EQ(TopId(), "menu_main");
  EXPECT_EQ(Label("profile_label"), "No profile yet");
  const struct {
    const char* button;
    const char* screen;
  } screens[] = {
      {"profiles", "menu_profiles"}, {"options", "menu_options"}, {"records", "menu_records"},
      {"credits", "menu_credits"},
  };
  for (const auto& row : screens) {
    Press(row.button);
    EXPECT_EQ(TopId(), row.screen) << row.button;
    Press("back");
    EXPECT_EQ(TopId(), "menu_main") << row.button;
  }
  // The records list every difficulty's table.
  Press("records");
  ASSERT_TRUE(Run("RECORD_LINES = W('record_list', wz.gui.CListWidget).EnumLines() "
                  "RECORD_FIRST = W('record_list', wz.gui.CListWidget).GetLine(0).c_str()"));
  EXPECT_GE(std::stoi(Lua("RECORD_LINES")), 4);
  EXPECT_EQ(Lua("RECORD_FIRST"), "Easy");
  Press("back");
  // The first start makes the default profile and lists the campaigns.
  ASSERT_EQ(q5::CProfileManager::Instance().GetCurrentProfile(), nullptr);
  Press("start");
  EXPECT_EQ(TopId(), "menu_campaigns");
  ASSERT_NE(q5::CProfileManager::Instance().GetCurrentProfile(), nullptr);
  EXPECT_EQ(q5::CProfileManager::Instance().GetCurrentProfile()->GetName(), L"Player");
  Press("back");
  // Exit ends the program's loop.
  Press("exit");
  EXPECT_TRUE(app->IsShutdownRequested());
}

TEST_F(MenuScriptRun, AProfileIsMadeSelectedAndDeleted) {
  Start();
  Press("profiles");
  ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('Ann')"));
  Press("new");
  ASSERT_EQ(TopId(), "menu_profiles");
  q5::CProfile* current = q5::CProfileManager::Instance().GetCurrentProfile();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetName(), L"Ann");
  ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('Bob')"));
  Press("new");
  // A name that exists makes no second profile.
  ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('Bob')"));
  Press("new");
  EXPECT_EQ(q5::CProfileManager::Instance().EnumProfiles(), 2u);
  ASSERT_TRUE(Run("PROFILE_LINES = W('profile_list', wz.gui.CListWidget).EnumLines()"));
  EXPECT_EQ(Lua("PROFILE_LINES"), "2");
  // Ann again, then back in the main menu with her name.
  ASSERT_TRUE(Run("W('profile_list', wz.gui.CListWidget).SelectLine(0, false)"));
  Press("select");
  ASSERT_EQ(TopId(), "menu_main");
  EXPECT_EQ(Label("profile_label"), "Player: Ann");
  Press("profiles");
  ASSERT_TRUE(Run("W('profile_list', wz.gui.CListWidget).SelectLine(1, false)"));
  Press("delete");
  EXPECT_EQ(q5::CProfileManager::Instance().EnumProfiles(), 1u);
  EXPECT_EQ(q5::CProfileManager::Instance().GetProfile(L"Bob"), nullptr);
  // The profiles are on disk: a new start knows Ann.
  Stop();
  Start();
  EXPECT_EQ(Label("profile_label"), "Player: Ann");
}

TEST_F(MenuScriptRun, OptionsApplyAtOnceAndAreReadBackAfterARestart) {
  Start();
  Press("profiles");
  ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('Ann')"));
  Press("new");
  Press("back");
  Press("options");
  ASSERT_EQ(TopId(), "menu_options");
  // A slider moved as a drag moves it: the value with its notice.
  ASSERT_TRUE(Run("W('sound_volume', wz.gui.CSliderWidget).SetValue(0.25, true) "
                  "W('music_volume', wz.gui.CSliderWidget).SetValue(0.5, true) "
                  "W('hud_transparency', wz.gui.CSliderWidget).SetValue(0.75, true)"));
  q5::CGameOptions& options = q5::CGameOptions::Instance();
  EXPECT_FLOAT_EQ(options.GetSoundVolume(), 25.0f);
  EXPECT_FLOAT_EQ(options.GetMusicVolume(), 50.0f);
  EXPECT_FLOAT_EQ(options.GetTransparencyHUD(), 191.25f);
  Press("back");
  ASSERT_EQ(TopId(), "menu_main");
  std::string file = wz::misc::WideToAnsi(options.GetFilePath());
  std::replace(file.begin(), file.end(), '\\', '/');
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  // Values changed in memory only are not what the next start reads.
  options.SetSoundVolume(0.9f);
  options.SetMusicVolume(0.9f);
  options.SetTransparencyHUD(0.9f);
  Stop();
  Start();
  EXPECT_FLOAT_EQ(options.GetSoundVolume(), 25.0f);
  EXPECT_FLOAT_EQ(options.GetMusicVolume(), 50.0f);
  EXPECT_FLOAT_EQ(options.GetTransparencyHUD(), 191.25f);
  // The options screen shows them.
  Press("options");
  ASSERT_TRUE(Run("SOUND_SHOWN = W('sound_volume', wz.gui.CSliderWidget).GetValue()"));
  EXPECT_EQ(Lua("SOUND_SHOWN"), "0.25");
}

// The exit saves the profiles' option sets: a slider moved on the options screen is kept when the
// window is closed there, without leaving the screen.
TEST_F(MenuScriptRun, AnOptionChangedIsKeptWhenTheWindowClosesOnTheOptionsScreen) {
  Start();
  Press("profiles");
  ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('Ann')"));
  Press("new");
  Press("back");
  Press("options");
  ASSERT_EQ(TopId(), "menu_options");
  ASSERT_TRUE(Run("W('sound_volume', wz.gui.CSliderWidget).SetValue(0.25, true) "
                  "W('music_volume', wz.gui.CSliderWidget).SetValue(0.5, true) "
                  "W('hud_transparency', wz.gui.CSliderWidget).SetValue(0.75, true)"));
  Frame();
  CloseWindow();
  Start();
  q5::CGameOptions& options = q5::CGameOptions::Instance();
  EXPECT_FLOAT_EQ(options.GetSoundVolume(), 25.0f);
  EXPECT_FLOAT_EQ(options.GetMusicVolume(), 50.0f);
  EXPECT_FLOAT_EQ(options.GetTransparencyHUD(), 191.25f);
}

// A player file that does not read whole is copied aside at the start, and the player is told once,
// in a box naming the kept copy and its place; the game goes on, and the next start says nothing.
TEST_F(MenuScriptRun, ADamagedPlayerFileIsKeptAsideAndThePlayerToldOnce) {
  Start();
  Press("start");  // the first start makes the default profile
  Stop();
  const std::filesystem::path saves = work.Path() / "saves" / "saves.xml";
  std::string text;
  {
    std::ifstream in(saves, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(text.find("</Profiles>"), std::string::npos);
  const std::string damaged = text.substr(0, text.find("</Profiles>"));  // cut before its last tag
  std::ofstream(saves, std::ios::binary) << damaged;
  wz::window::TakeRecordedMessageBoxes();
  Start();
  const std::filesystem::path kept = work.Path() / "saves" / "saves.xml.damaged-1";
  ASSERT_TRUE(std::filesystem::exists(kept));
  {
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
  }
  std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Warning);
  // Named as the system writes paths, and called cut short.
  EXPECT_NE(boxes[0].text.find(L"saves/saves.xml\" does not read whole. It ends before its elements close, as if cut short."),
            std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(wz::misc::Utf8ToWide(std::filesystem::absolute(kept).lexically_normal().string())),
            std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  // The game went on with what it read: the profile is there.
  EXPECT_EQ(TopId(), "menu_main");
  EXPECT_EQ(Label("profile_label"), "Player: Player");
  Stop();
  // The exit wrote a whole file: the next start keeps nothing and says nothing.
  Start();
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  EXPECT_FALSE(std::filesystem::exists(work.Path() / "saves" / "saves.xml.damaged-2"));
}

// Ctrl+Alt+U (developer keys on) asks the scripts for the new-version check on whatever screen is
// shown: the demo has no update source, and the screen's information line says so; no script
// error.
TEST_F(MenuScriptRun, CtrlAltUSaysOnEveryScreenThatNoUpdateSourceIsSet) {
  std::ofstream(work.Path() / "game.xml", std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<settings product=\"q5\" log=\"false\"><gameplay cheats=\"true\"/></settings>\n";
  wz::test::LogCapture log;
  Start();
  wz::window::TakeRecordedMessageBoxes();
  const std::wstring kNotice = L"No update source is set";
  auto informationLine = [&]() -> wz::gui::CLabelWidget* {
    wz::gui::CBaseWindow* main = app->GetMainWindow();
    return main ? dynamic_cast<wz::gui::CLabelWidget*>(main->GetWidget(L"information_value", true)) : nullptr;
  };
  auto pressU = [&](const std::string& screen) {
    SCOPED_TRACE(screen);
    ASSERT_EQ(TopId(), screen);
    wz::gui::CLabelWidget* line = informationLine();
    ASSERT_NE(line, nullptr);
    line->SetText(L"");
    CtrlAltKey(0x55);
    EXPECT_EQ(line->GetText(), kNotice);
    EXPECT_EQ(line->GetColor().a, 255);
    Frame();
    EXPECT_EQ(informationLine()->GetText(), kNotice);
    EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  };
  const struct {
    const char* button;
    const char* screen;
  } screens[] = {{"profiles", "menu_profiles"}, {"options", "menu_options"}, {"records", "menu_records"},
                 {"credits", "menu_credits"}};
  pressU("menu_main");
  for (const auto& row : screens) {
    Press(row.button);
    pressU(row.screen);
    Press("back");
  }
  Press("start");
  pressU("menu_campaigns");
  ASSERT_TRUE(Run("W('campaign_list', wz.gui.CListWidget).SelectLine(0, true)"));
  for (int i = 0; i < 5; ++i) Frame();
  pressU("game_window");
  EXPECT_FALSE(log.ContainsText(L"update_game.try"));
}

TEST_F(MenuScriptRun, TheCampaignListStartsTheDemoCampaignOnItsFirstLevel) {
  Start();
  Press("profiles");
  ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('Ann')"));
  Press("new");
  Press("back");
  Press("start");
  ASSERT_EQ(TopId(), "menu_campaigns");
  q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
  ASSERT_GE(campaigns.EnumCampaigns(), 1u);
  ASSERT_TRUE(Run("CAMPAIGN_LINES = W('campaign_list', wz.gui.CListWidget).EnumLines()"));
  EXPECT_EQ(Lua("CAMPAIGN_LINES"), std::to_string(campaigns.EnumCampaigns()));
  // A click on the first line selects it with its notice.
  ASSERT_TRUE(Run("W('campaign_list', wz.gui.CListWidget).SelectLine(0, true)"));
  Frame();
  auto* game = dynamic_cast<q5::CGameWindow*>(app->GetMainWindow());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetCampaignGUID(), campaigns.GetCampaign(0)->GetGUIDStr());
  EXPECT_EQ(game->GetLevelIndex(), 0);
  for (int i = 0; i < 5; ++i) Frame();
  // The level of the game window holds the first level's bricks.
  EXPECT_GT(std::stoi(Lua("game.g_Level.EnumBricks()")), 0);
  // The cheat keys' functions: a life more; the level complete at once.
  const int lives = game->GetPlayer().GetLives();
  ASSERT_TRUE(app->GetMainLua()->Run("bonus.extra_life()"));
  EXPECT_EQ(game->GetPlayer().GetLives(), lives + 1);
  EXPECT_FALSE(game->GetLevel().IsCompleteRequested());
  ASSERT_TRUE(app->GetMainLua()->Run("bonus.warp_level()"));
  EXPECT_TRUE(game->GetLevel().IsCompleteRequested());
  // Esc's menu over the paused game; resume takes it away.
  ASSERT_TRUE(app->GetMainLua()->Run("game_window.start_game_menu_script(wz.core.g_Application.GetMainWindow().get())"));
  EXPECT_EQ(TopId(), "menu_pause");
  Press("resume");
  EXPECT_EQ(TopId(), "game_window");
  ASSERT_TRUE(app->GetMainLua()->Run("game_window.start_game_menu_script(wz.core.g_Application.GetMainWindow().get())"));
  Press("menu");
  EXPECT_EQ(TopId(), "menu_main");
}

// A caught bonus calls the function its "script" names on "main": every one the shipped table
// names exists once the main script ran (a missing one is a Lua error box in play).
TEST_F(MenuScriptRun, EveryShippedBonusFunctionExistsAfterTheMainScript) {
  Start();
  const wz::core::CSettingsGroup* bonuses = app->GetSettings().GetChildRef(L"Bonuses", false);
  ASSERT_NE(bonuses, nullptr);
  int named = 0;
  for (const auto& bonus : bonuses->GetChildren()) {
    if (!bonus->IsValue(L"script") || bonus->GetValue(L"script").empty()) continue;
    const std::string function = wz::misc::WideToAnsi(bonus->GetValue(L"script"));
    EXPECT_EQ(Lua("type(" + function + ")"), "function")
        << wz::misc::WideToAnsi(bonus->GetValue(L"id")) << " names " << function;
    ++named;
  }
  EXPECT_GT(named, 0);
}

// The hint beside a bonus seen for the first time: the game's bubble window, filled by the script
// from its layout, shows the bonus's name from the "Bonuses" table (a bonus without a name, or
// without a record, its id in words) and closes on its OK button.
TEST_F(MenuScriptRun, TheBonusHintShowsTheBonusNameAndClosesOnOk) {
  Start();
  wz::core::CSettingsGroup* bonuses = app->GetSettings().GetChildRef(L"Bonuses", false);
  ASSERT_NE(bonuses, nullptr);
  const std::string unnamed = "<bonus id=\"plain_capsule\" script=\"demo_apply_bonus\"/>"
                              "<bonus id=\"__blank_name\" bonus_name=\"\"/>";
  ASSERT_TRUE(wz::core::ParseXmlBuffer(*bonuses, unnamed.data(), unnamed.size(), wz::core::XmlDeclaration::Optional));
  const struct {
    const char* id;
    const char* shown;
  } cases[] = {{"demo_fast", "Fast ball"},
               {"demo_countdown", "Detonating ball"},
               {"plain_capsule", "Plain capsule"},
               {"__blank_name", "Blank name"},
               {"no_such_bonus", "No such bonus"},
               {"_", "Bonus"}};
  for (const auto& row : cases) {
    wz::gui::CWindowPtrT bubble(new q5::CBubbleHelpWindow(400.0f, 300.0f, 30.0f, 30.0f));
    wz::gui::CWindow* filled =
        sbind::CallLuaFunction<wz::gui::CWindow*>(*app->GetMainLua(), "help_window.fill_bonus_info_window", bubble.get(), row.id);
    ASSERT_EQ(filled, bubble.get()) << row.id;
    auto* name = dynamic_cast<wz::gui::CLabelWidget*>(bubble->GetWidget(L"bonus_name", true));
    ASSERT_NE(name, nullptr) << row.id;
    EXPECT_EQ(wz::misc::WideToAnsi(name->GetText()), row.shown);
    auto* bubbleWindow = static_cast<q5::CBubbleHelpWindow*>(bubble.get());
    // Loaded as a bubble: its arrow is made and it stands beside the object.
    EXPECT_NE(bubbleWindow->GetArrow(), nullptr) << row.id;
    auto* ok = dynamic_cast<wz::gui::CButtonWidget*>(bubble->GetWidget(L"ok_button", true));
    ASSERT_NE(ok, nullptr) << row.id;
    EXPECT_EQ(bubble->GetFlags() & wz::gui::CWidget::FlagDead, 0u);
    ok->OnButtonPressed();
    EXPECT_NE(bubble->GetFlags() & wz::gui::CWidget::FlagDead, 0u) << row.id;
  }
}

// The shipped game settings play the end of a level; after the first level of a new game the
// difficulty is asked, and the choice is the game's difficulty.
TEST_F(MenuScriptRun, TheDifficultyIsAskedAfterTheFirstLevelOfANewGame) {
  std::filesystem::copy_file(std::filesystem::path(WZ_GAME_DATA) / "game.xml", work.Path() / "game.xml",
                             std::filesystem::copy_options::overwrite_existing);
  Start();
  Press("start");
  ASSERT_EQ(TopId(), "menu_campaigns");
  ASSERT_TRUE(Run("W('campaign_list', wz.gui.CListWidget).SelectLine(0, true)"));
  Frame();
  auto* game = dynamic_cast<q5::CGameWindow*>(app->GetMainWindow());
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(app->GetMainLua()->Run("bonus.warp_level()"));
  // The level ends: its balls stop, its final scene plays, then the fade-out begins (on the
  // application's clock: frames until it has; a scene that never ends fails the case).
  const auto frameUntil = [&](const std::function<bool()>& done, const std::string& what) {
    return wz::test::PollUntil(
        [&] {
          if (done()) return true;
          Frame();
          return false;
        },
        what);
  };
  ASSERT_TRUE(
      frameUntil([&] { return TopId() == "menu_difficulty"; }, "the level's end to bring the difficulty dialog"));
  ASSERT_EQ(TopId(), "menu_difficulty");
  Press("hard");
  EXPECT_EQ(TopId(), "game_window");
  EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), 2);
  // The game goes on to the second level.
  ASSERT_TRUE(frameUntil([&] { return game->GetLevelIndex() == 1; }, "the second level"));
}

// The shipped game starts without a missing property file, and its game window has the
// information panel's line: a message shows there instead of being reported as a missing widget.
TEST_F(MenuScriptRun, TheGameWindowShowsTheInformationLine) {
  wz::test::LogCapture log;
  Start();
  EXPECT_FALSE(log.ContainsText(L"LoadXml failed"));
  Press("start");
  ASSERT_TRUE(Run("W('campaign_list', wz.gui.CListWidget).SelectLine(0, true)"));
  Frame();
  auto* game = dynamic_cast<q5::CGameWindow*>(app->GetMainWindow());
  ASSERT_NE(game, nullptr);
  q5::CInfoPanel::Show(L"Fast ball");
  auto* line = dynamic_cast<wz::gui::CLabelWidget*>(game->GetWidget(L"information_value", true));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetText(), L"Fast ball");
  EXPECT_FALSE(log.ContainsText(L"Cannot found widget"));
}

// Every label of the HUD's sliding panels shows a text once a game runs: none is left empty.
TEST_F(MenuScriptRun, EveryHudLabelShowsATextInPlay) {
  Start();
  Press("start");
  ASSERT_TRUE(Run("W('campaign_list', wz.gui.CListWidget).SelectLine(0, true)"));
  for (int i = 0; i < 5; ++i) Frame();
  auto* game = dynamic_cast<q5::CGameWindow*>(app->GetMainWindow());
  ASSERT_NE(game, nullptr);
  int labels = 0;
  for (const wz::core::SettingsGroupPtrT& panel :
       wz::core::GetConstants().GetChild(L"info_panels_creation").GetChildren())
    for (const wz::core::SettingsGroupPtrT& item : panel->GetChildren()) {
      const std::wstring id = item->GetValue(L"id");
      if (auto* label = dynamic_cast<wz::gui::CLabelWidget*>(game->GetWidget(id, false))) {
        ++labels;
        EXPECT_FALSE(label->GetText().empty()) << wz::misc::WideToAnsi(id);
      }
    }
  EXPECT_GE(labels, 8);
}


// Player steps on the shipped menus: Continue after a lost game, Escape in the menu screens, the
// credits, deleting the current profile, a folder that takes no saves, and the cheat keys.

std::vector<std::string> g_LuaErrorBoxes;
void RecordLuaErrorBox(const char*, const char* text) { g_LuaErrorBoxes.push_back(text); }

class MenuPlayerSteps : public MenuScriptRun {
 protected:
  void SetUp() override {
    MenuScriptRun::SetUp();
    g_LuaErrorBoxes.clear();
    wz::lua::CLua::SetErrorBox(&RecordLuaErrorBox);
  }
  void TearDown() override {
    MenuScriptRun::TearDown();
    wz::lua::CLua::SetErrorBox(nullptr);
  }

  // The shipped "game.xml" with the gameplay setting "cheats" as given.
  void ShippedSettings(bool cheats) {
    std::string xml = wz::test::ReadAll(std::filesystem::path(WZ_GAME_DATA) / "game.xml");
    const std::string off = "cheats=\"false\"";
    const std::size_t at = xml.find(off);
    ASSERT_NE(at, std::string::npos);
    if (cheats) xml.replace(at, off.size(), "cheats=\"true\"");
    wz::test::WriteAll(work.Path() / "game.xml", xml);
  }

  // Frames (with the clocks running) until the condition holds; one that never does fails the
  // case, naming `what`.
  void FrameUntil(const std::function<bool()>& done, const std::string& what = "a frame's condition") {
    ASSERT_TRUE(wz::test::PollUntil(
        [&] {
          if (done()) return true;
          Frame();
          return false;
        },
        what));
  }

  // A profile of that name made through the profiles screen; back in the main menu.
  void MakeProfile(const std::string& name) {
    Press("profiles");
    ASSERT_TRUE(Run("W('profile_name', wz.gui.CEditWidget).SetText('" + name + "')"));
    Press("new");
    Press("back");
    ASSERT_EQ(TopId(), "menu_main");
  }

  // The first campaign's first level from the campaign list; the game window.
  q5::CGameWindow* StartFirstCampaign() {
    Press("start");
    EXPECT_EQ(TopId(), "menu_campaigns");
    EXPECT_TRUE(Run("W('campaign_list', wz.gui.CListWidget).SelectLine(0, true)"));
    Frame();
    return dynamic_cast<q5::CGameWindow*>(app->GetMainWindow());
  }

  // A few frames of play, then the game left through the pause menu's "Main menu".
  void LeaveGameToMainMenu() {
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(
        app->GetMainLua()->Run("game_window.start_game_menu_script(wz.core.g_Application.GetMainWindow().get())"));
    Press("menu");
    ASSERT_EQ(TopId(), "menu_main");
  }

  // Continue pressed in the main menu: the game window it started, null for none.
  q5::CGameWindow* PressContinue() {
    Press("continue");
    return dynamic_cast<q5::CGameWindow*>(app->GetMainWindow());
  }

  bool ContinueGreyed() {
    return Run("CONTINUE_FLAGS = W('continue', wz.gui.CWidget).GetFlags()") &&
           (std::stoul(Lua("CONTINUE_FLAGS")) & wz::gui::CBaseWidget::FlagDisabled) != 0;
  }
};

TEST_F(MenuPlayerSteps, ContinueIsOfferedOnlyForASavedGameThatCanGoOn) {
  Start();
  // No saved game yet.
  EXPECT_TRUE(ContinueGreyed());
  EXPECT_EQ(Label("continue_note"), "No saved game");
  MakeProfile("Ann");
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  // Left through the pause menu: the saved place goes on.
  LeaveGameToMainMenu();
  EXPECT_FALSE(ContinueGreyed());
  EXPECT_EQ(Label("continue_note"), "");
  game = PressContinue();
  ASSERT_NE(game, nullptr) << "Continue starts the saved game";
  // Every life lost: the lose window, then the main menu.
  game->GetPlayer().SetLives(-1);
  FrameUntil([&] { return TopId() == "menu_lose"; }, "the lose menu");
  ASSERT_EQ(TopId(), "menu_lose");
  Press("menu");
  ASSERT_EQ(TopId(), "menu_main");
  EXPECT_TRUE(ContinueGreyed());
  EXPECT_EQ(Label("continue_note"), "Game over: no lives left");
  // The button's action starts nothing either.
  Press("continue");
  EXPECT_EQ(TopId(), "menu_main");
  // The record keeps the lost game's lives; Start still plays.
  q5::CProfile* ann = q5::CProfileManager::Instance().GetCurrentProfile();
  ASSERT_NE(ann, nullptr);
  q5::CampaignInfo* campaign = ann->GetCampaignByGUID(ann->GetLastPlayedCampaignGUID());
  ASSERT_NE(campaign, nullptr);
  const q5::DifficultyLevelInfo* level = campaign->GetDifficultyLevel(ann->GetLastPlayedDifficultyLevelId());
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->LifesCount, -1);
  // And after a restart.
  Stop();
  Start();
  EXPECT_TRUE(ContinueGreyed());
  EXPECT_EQ(Label("continue_note"), "Game over: no lives left");
  EXPECT_NE(StartFirstCampaign(), nullptr);
}

// A new game left during its first level and continued from the main menu: the difficulty is
// asked after that level as in a game begun with Start, and the choice is the game's difficulty;
// continued again in a later run (which starts at "Normal"), the game goes on at that difficulty.
TEST_F(MenuPlayerSteps, AContinuedGameAsksForTheDifficultyAsANewGameDoes) {
  ShippedSettings(false);
  Start();
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  LeaveGameToMainMenu();
  EXPECT_FALSE(q5::CGameOptions::Instance().GetDifDialogShowed());
  game = PressContinue();
  ASSERT_NE(game, nullptr) << "Continue starts the saved game";
  EXPECT_EQ(game->GetLevelIndex(), 0);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(app->GetMainLua()->Run("bonus.warp_level()"));
  FrameUntil([&] { return TopId() == "menu_difficulty"; }, "the difficulty dialog");
  ASSERT_EQ(TopId(), "menu_difficulty");
  Press("expert");
  EXPECT_EQ(TopId(), "game_window");
  EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), 3);
  EXPECT_TRUE(q5::CGameOptions::Instance().GetDifDialogShowed());
  FrameUntil([&] { return game->GetLevelIndex() == 1; }, "the second level");
  ASSERT_EQ(game->GetLevelIndex(), 1);
  LeaveGameToMainMenu();
  Stop();
  q5::CDifficulty::Instance().SetDifficultyLevel(q5::CDifficulty::DifficultyNormal);
  Start();
  game = PressContinue();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetLevelIndex(), 1);
  EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), 3);
}

// A new game begun with Start plays at the difficulty its profile chose: in a later run (which
// starts at "Normal"), and after a won campaign left no last game (then the latest recorded game
// tells); a profile that has played nothing starts at "Normal", whatever the run played last.
TEST_F(MenuPlayerSteps, ANewGamePlaysAtTheDifficultyItsProfileChose) {
  ShippedSettings(false);
  Start();
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(app->GetMainLua()->Run("bonus.warp_level()"));
  FrameUntil([&] { return TopId() == "menu_difficulty"; }, "the difficulty dialog");
  ASSERT_EQ(TopId(), "menu_difficulty");
  Press("hard");
  FrameUntil([&] { return game->GetLevelIndex() == 1; }, "the second level");
  ASSERT_EQ(game->GetLevelIndex(), 1);
  LeaveGameToMainMenu();
  Stop();
  q5::CDifficulty::Instance().SetDifficultyLevel(q5::CDifficulty::DifficultyNormal);
  Start();
  ASSERT_NE(StartFirstCampaign(), nullptr);
  EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), q5::CDifficulty::DifficultyHard);
  LeaveGameToMainMenu();

  // No last game: the record of the latest time wins, compared from the year down.
  q5::CProfile* player = q5::CProfileManager::Instance().GetCurrentProfile();
  ASSERT_NE(player, nullptr);
  q5::CampaignInfo* campaign = player->GetCampaignByGUID(player->GetLastPlayedCampaignGUID());
  ASSERT_NE(campaign, nullptr);
  q5::DifficultyLevelInfo* normal = campaign->GetDifficultyLevel(std::wstring(L"Normal"));
  q5::DifficultyLevelInfo* hard = campaign->GetDifficultyLevel(std::wstring(L"Hard"));
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(hard, nullptr);
  const struct {
    const wchar_t* normalTime;
    const wchar_t* hardTime;
    int expected;
  } cases[] = {
      {L"2020 12 31 23 59 59", L"2021 1 1 0 0 0", q5::CDifficulty::DifficultyHard},
      {L"2021 1 1 0 0 1", L"2021 1 1 0 0 0", q5::CDifficulty::DifficultyNormal},
  };
  for (const auto& c : cases) {
    player->SetLastPlayedCampaignId(L"");
    player->SetLastPlayedDifficultyLevelId(L"");
    player->SetLastPlayedCampaignGUID(L"");
    normal->LastGD = wz::core::StringToTime(c.normalTime);
    hard->LastGD = wz::core::StringToTime(c.hardTime);
    q5::CDifficulty::Instance().SetDifficultyLevel(q5::CDifficulty::DifficultyExpert);
    ASSERT_NE(StartFirstCampaign(), nullptr);
    EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), c.expected) << wz::misc::WideToAnsi(c.hardTime);
    LeaveGameToMainMenu();
  }

  MakeProfile("Bob");
  q5::CDifficulty::Instance().SetDifficultyLevel(q5::CDifficulty::DifficultyHard);
  ASSERT_NE(StartFirstCampaign(), nullptr);
  EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), q5::CDifficulty::DifficultyNormal);
  EXPECT_TRUE(g_LuaErrorBoxes.empty()) << g_LuaErrorBoxes.front();
}

TEST_F(MenuPlayerSteps, EscapeLeavesEveryMenuScreenAsItsBackButtonDoes) {
  Start();
  MakeProfile("Ann");
  const char* const screens[][2] = {{"profiles", "menu_profiles"}, {"options", "menu_options"},
                                    {"records", "menu_records"},   {"credits", "menu_credits"},
                                    {"start", "menu_campaigns"}};
  for (const auto& row : screens) {
    Press(row[0]);
    ASSERT_EQ(TopId(), row[1]);
    app->GetTopWindow()->OnKeyDown(27, 0, 0, false);
    Frame();
    EXPECT_EQ(TopId(), "menu_main") << row[1];
  }
  // The options over the paused game: Escape goes back to the pause menu, as Back does; the
  // difficulty dialog keeps its own rule (Escape does not leave it).
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  game->OnKeyDown(27, 0, 0, false);
  Frame();
  ASSERT_EQ(TopId(), "menu_pause");
  Press("options");
  ASSERT_EQ(TopId(), "menu_options");
  game->OnKeyDown(27, 0, 0, false);
  Frame();
  EXPECT_EQ(TopId(), "menu_pause");
  Press("resume");
  ASSERT_TRUE(app->GetMainLua()->Run("game_window.start_dificulty_menu_script(wz.core.g_Application.GetMainWindow().get())"));
  ASSERT_EQ(TopId(), "menu_difficulty");
  game->OnKeyDown(27, 0, 0, false);
  Frame();
  EXPECT_EQ(TopId(), "menu_difficulty");
  EXPECT_TRUE(g_LuaErrorBoxes.empty()) << g_LuaErrorBoxes.front();
}

TEST_F(MenuPlayerSteps, TheCreditsSlideUpward) {
  Start();
  Press("credits");
  ASSERT_EQ(TopId(), "menu_credits");
  wz::gui::CBaseWidget* slide = nullptr;
  for (const wz::gui::CWidgetPtrT& widget : app->GetTopWindow()->GetWidgets())
    if (dynamic_cast<q5::CTextSlideWidget*>(widget.get())) slide = widget.get();
  ASSERT_NE(slide, nullptr) << "no credits slide on the credits screen";
  ASSERT_GT(slide->GetWidgets().size(), 5u);
  const wz::gui::CWidgetPtrT first = slide->GetWidgets().front();
  const float start = first->GetOffset().Y;
  // The first line waits below the area and rises.
  EXPECT_GE(start, slide->GetSize().Y);
  FrameUntil([&] { return first->GetOffset().Y < start - 20.0f; }, "the first line to move up");
  EXPECT_LT(first->GetOffset().Y, start - 20.0f);
  EXPECT_EQ(first->GetOffset().X, (slide->GetSize().X - first->GetSize().X) / 2.0f)
      << "the line is centred";
}

TEST_F(MenuPlayerSteps, DeletingTheCurrentProfileSelectsAnotherAndTakesItsOptions) {
  Start();
  MakeProfile("Ann");
  MakeProfile("Bob");
  q5::CProfileManager& profiles = q5::CProfileManager::Instance();
  ASSERT_EQ(profiles.GetCurrentProfile()->GetName(), L"Bob");
  const std::string bob = wz::misc::WideToAnsi(profiles.GetCurrentProfile()->GetGUID());
  const std::string ann = wz::misc::WideToAnsi(profiles.GetProfile(L"Ann")->GetGUID());
  Press("options");
  Press("back");
  const std::filesystem::path file = work.Path() / "saves" / "options.xml";
  ASSERT_NE(wz::test::ReadAll(file).find(bob), std::string::npos);
  Press("profiles");
  ASSERT_TRUE(Run("W('profile_list', wz.gui.CListWidget).SelectLine(1, false)"));
  Press("delete");
  ASSERT_NE(profiles.GetCurrentProfile(), nullptr) << "another profile is current";
  EXPECT_EQ(profiles.GetCurrentProfile()->GetName(), L"Ann");
  const std::string written = wz::test::ReadAll(file);
  EXPECT_EQ(written.find(bob), std::string::npos) << "the deleted profile's options stay in the file";
  EXPECT_NE(written.find(ann), std::string::npos);
  Press("back");
  EXPECT_EQ(Label("profile_label"), "Player: Ann");
  // After a restart too.
  Stop();
  Start();
  EXPECT_EQ(Label("profile_label"), "Player: Ann");
  EXPECT_EQ(wz::test::ReadAll(file).find(bob), std::string::npos);
}

TEST_F(MenuPlayerSteps, AFolderThatTakesNoSavesIsToldOnceOnTheMainMenu) {
  const struct {
    const char* what;
    bool writable;
  } cases[] = {{"a folder that takes saves", true}, {"saves is a file", false}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(work.Path() / "saves");
    if (!c.writable) wz::test::WriteAll(work.Path() / "saves", "not a folder");
    Start();
    ASSERT_EQ(TopId(), "menu_main") << c.what;
    EXPECT_EQ(Label("information_value"), c.writable ? "" : "This game folder cannot be written: nothing will be saved")
        << c.what;
    // The game plays on.
    MakeProfile("Ann");
    EXPECT_EQ(Label("information_value"), "") << c.what << ": told once";
    Stop();
  }
}

// Every key of the game window's cheat table with "cheats" on, in a level of the demo game: the
// key's effect reaches its owner (or the player, the level, a drop) and no Lua error shows.
TEST_F(MenuPlayerSteps, EveryCheatKeyAppliesItsEffectWithoutALuaError) {
  ShippedSettings(true);
  Start();
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  q5::CLevel& level = game->GetLevel();
  FrameUntil([&] { return level.GetCurrentStage() == q5::LevelStageGameplay && !level.GetBalls().empty(); },
             "the level in play with a ball");
  ASSERT_EQ(level.GetCurrentStage(), q5::LevelStageGameplay);
  ASSERT_FALSE(level.GetBalls().empty());
  ASSERT_NE(level.GetBoard(), nullptr);
  const q5::CBallPtrT ball = level.GetBalls().front();

  enum What { Board, Ball, Level, Lives, Drop, Complete, Nothing };
  // The effects of the board, the first ball and the level; lives; bonuses falling.
  const auto effects = [&](What what) {
    return what == Board ? level.GetBoard()->GetEffects() : what == Ball ? ball->GetEffects() : level.GetEffects();
  };
  struct Snapshot {
    long long values[5];  // by What, Board to Drop
    bool complete;
  };
  const auto snapshot = [&] {
    return Snapshot{{static_cast<long long>(effects(Board).size()), static_cast<long long>(effects(Ball).size()),
                     static_cast<long long>(effects(Level).size()), game->GetPlayer().GetLives(), level.EnumBonuses()},
                    level.IsCompleteRequested()};
  };
  const struct {
    int key;
    const char* name;
    What what;
  } keys[] = {
      {65, "fast_ball", Ball},         {83, "slow_ball", Ball},           {49, "shrink_ball", Ball},
      {50, "grow_ball", Ball},         {51, "shrink_board", Board},       {52, "expand_board", Board},
      {53, "balloons", Level},         {54, "rockets", Board},            {55, "three_ball_split", Level},
      {56, "eight_ball_split", Level}, {57, "super_three_ball_split", Level}, {48, "life_loss", Board},
      {81, "gravitation_ball", Level}, {87, "anti_gravitation_ball", Level}, {69, "barrier", Level},
      {82, "crazy_ball", Ball},        {84, "air_ball", Level},           {89, "chain_lighting_gun", Board},
      {85, "angry_ball", Ball},        {73, "indestructible_explosion", Level}, {79, "extra_points", Level},
      {80, "extra_life", Lives},       {68, "detonate_ball", Ball},      {70, "fire_ball", Level},
      {71, "aim_ball", Board},         {72, "horizontal_lighting", Level}, {74, "vertical_lighting", Level},
      {75, "balls_magnet", Board},     {76, "ball_catcher", Board},       {90, "rail_ball", Level},
      {88, "bonus_magnet", Board},     {67, "random_bonus", Drop},        {86, "vacuum_ball", Nothing},
      {78, "gold_ball", Nothing},      {77, "bonus_brick_ball", Ball},    {186, "laser_gun", Board},
      {219, "mine", Board},            {221, "laser_shock", Level},       {192, "cannon", Board},
      {188, "plasma_ball", Ball},      {190, "nuke", Level},              {191, "flame_thrower", Board},
      {222, "droid", Board},           {187, "force_field", Board},       {189, "warp_level", Complete},
  };
  ASSERT_EQ(std::size(keys), 45u);
  for (const auto& k : keys) {
    q5::CEffectOwner::EffectList held[3] = {effects(Board), effects(Ball), effects(Level)};
    const Snapshot before = snapshot();
    game->OnKeyDown(k.key, 0, 0, false);
    const Snapshot after = snapshot();
    EXPECT_TRUE(g_LuaErrorBoxes.empty()) << k.name << ": " << g_LuaErrorBoxes.front();
    g_LuaErrorBoxes.clear();
    for (int v = Board; v <= Drop; ++v) {
      if (v == k.what) {
        EXPECT_GT(after.values[v], before.values[v]) << k.name << " changes nothing it should";
      } else if (v >= Lives) {  // an effect may bring effects to other owners
        EXPECT_EQ(after.values[v], before.values[v]) << k.name << " changes value " << v;
      }
    }
    EXPECT_EQ(after.complete, k.what == Complete) << k.name;
    // The effects the key brought leave again, so that the next key of the same kind is not
    // merged into them.
    q5::CEffectOwner* owners[3] = {level.GetBoard(), ball.get(), &level};
    for (int v = Board; v <= Level; ++v)
      for (const q5::CEffectPtrT& effect : effects(static_cast<What>(v)))
        if (std::find(held[v].begin(), held[v].end(), effect) == held[v].end()) owners[v]->RemoveEffect(effect.get());
  }
}

// In the running game (the game window, "scripts/main.lua" and its bonus function), capsules caught
// by the board apply their bonuses: the cannon is mounted on the board, the points go to the
// player beyond the capsule's own, the split adds balls once the ball is launched; and nothing shows
// a Lua error.
TEST_F(MenuPlayerSteps, CaughtCapsulesApplyTheirBonusesInTheGame) {
  ShippedSettings(false);
  Start();
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  q5::CLevel& level = game->GetLevel();
  FrameUntil([&] { return level.GetCurrentStage() == q5::LevelStageGameplay && !level.GetBalls().empty(); },
             "the level in play with a ball");
  ASSERT_EQ(level.GetCurrentStage(), q5::LevelStageGameplay);
  q5::CBoard* board = level.GetBoard();
  ASSERT_NE(board, nullptr);
  const auto caught = [&](const wchar_t* id) {
    q5::CBonusPtrT bonus(
        new q5::CBonus(&level, id, wz::misc::Vector<float>(board->GetPos().X, board->GetPos().Y - 100.0f), 0.0f));
    level.AddBonus(bonus);
    bonus->OnCaughtByBoard(board);
    for (int i = 0; i < 3; ++i) Frame();
    return bonus->IsDead();
  };
  EXPECT_EQ(board->FindEffect(L"cannon_effect"), nullptr);
  ASSERT_TRUE(caught(L"demo_cannon"));
  EXPECT_NE(dynamic_cast<q5::CWeaponEffect*>(board->FindEffect(L"cannon_effect")), nullptr);
  const int score = game->GetPlayer().GetScore();
  ASSERT_TRUE(caught(L"extra_points"));
  EXPECT_GT(game->GetPlayer().GetScore(), score + 25);
  const std::size_t balls = level.GetBalls().size();
  ASSERT_TRUE(caught(L"ball_split"));
  // A ball waiting on the board splits once it leaves: the button launches it.
  const wz::misc::Vector<int> at(static_cast<int>(board->GetPos().X), static_cast<int>(board->GetPos().Y));
  level.OnMouseDown(at, 0);
  Frame();
  level.OnMouseUp(at, 0);
  FrameUntil([&] { return level.GetBalls().size() > balls; }, "another ball");
  EXPECT_GT(level.GetBalls().size(), balls);
  EXPECT_TRUE(g_LuaErrorBoxes.empty()) << g_LuaErrorBoxes.front();
}

// Counts the level's updates and the drawings of its main pass.
class CountingEffect : public q5::CEffect {
 public:
  void Update() override { ++updates; }
  void PreDraw1(wz::graphics::CRenderer*) override { ++draws; }
  int updates = 0;
  int draws = 0;
};

// The shipped difficulty dialog (an opaque picture over the whole window) once its opening effect
// has played: the paused level under it is neither updated nor drawn, and it is again once the
// choice closes the dialog.
TEST_F(MenuPlayerSteps, TheShippedDifficultyDialogHidesThePausedLevel) {
  Start();
  q5::CGameWindow* game = StartFirstCampaign();
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  q5::CGameOptions::Instance().SetDifDialogShowed(false);
  game->SetShowDifDialog(true);
  game->ShowDifficultyDialogIfRequested();
  ASSERT_EQ(TopId(), "menu_difficulty");
  const auto* dialog = dynamic_cast<const wz::gui::CWindow*>(game->GetChildWindow());
  ASSERT_NE(dialog, nullptr);
  // The opening effect and the shade's fade-in after it run on the application's clock; once they
  // are over, only the shade (drawn under the dialog) stays on it.
  ASSERT_TRUE(wz::test::PollUntil(
      [&] {
        if (dialog->HidesWhatIsUnder()) return true;
        Frame();
        return false;
      },
      "the dialog's opening effects to end", wz::test::kGenerousWait, std::chrono::milliseconds(5)));
  ASSERT_FALSE(dialog->GetEffects().empty());
  boost::intrusive_ptr<CountingEffect> counter(new CountingEffect());
  ASSERT_TRUE(game->GetLevel().AddEffect(counter));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(dialog->HidesWhatIsUnder());
  EXPECT_TRUE(game->IsLevelCovered());
  EXPECT_EQ(counter->updates, 0);
  EXPECT_EQ(counter->draws, 0);
  Press("normal");
  ASSERT_EQ(TopId(), "game_window");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_GT(counter->updates, 0);
  EXPECT_GT(counter->draws, 0);
  EXPECT_TRUE(g_LuaErrorBoxes.empty()) << g_LuaErrorBoxes.front();
}

}  // namespace
