// The shipped menus ("scripts/main.lua" and its modules) in the real application offscreen, on a
// copy of the game folder: the buttons are pressed through the widgets, so every press goes the
// way a click goes, from the button through the window to the script.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/core/Settings.h"
#include "game/data/Difficulty.h"
#include "game/data/GameOptions.h"
#include "game/data/Profile.h"
#include "game/data/CampaignRegistry.h"
#include "game/screens/GameWindow.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaValue.h"
#include "tests/support/TestPaths.h"

namespace {

// The copied game folder and the player's data folder, with the program started on them.
class MenuScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shipped game folder without the player's data that runs in it may have left.
    for (const auto& entry : std::filesystem::directory_iterator(WZ_GAME_DATA)) {
      const std::string name = entry.path().filename().string();
      if (name == "saves" || name.rfind("q5_std", 0) == 0) continue;
      std::filesystem::copy(entry.path(), work.Path() / name, std::filesystem::copy_options::recursive);
    }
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

// The hint beside a bonus seen for the first time: the game's bubble window, filled by the script
// from its layout, shows the bonus's name from the "Bonuses" table (its id for a bonus without a
// name) and closes on its OK button.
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

TEST_F(MenuScriptRun, TheBonusHintShowsTheBonusNameAndClosesOnOk) {
  Start();
  const struct {
    const char* id;
    const char* shown;
  } cases[] = {{"demo_fast", "Fast ball"}, {"demo_countdown", "demo_countdown"}};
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
  // application's clock: frames until a minute has passed).
  const auto frameUntil = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  frameUntil([&] { return TopId() == "menu_difficulty"; });
  ASSERT_EQ(TopId(), "menu_difficulty");
  Press("hard");
  EXPECT_EQ(TopId(), "game_window");
  EXPECT_EQ(q5::CDifficulty::Instance().GetDifficultyLevel(), 2);
  // The game goes on to the second level.
  frameUntil([&] { return game->GetLevelIndex() == 1; });
  EXPECT_EQ(game->GetLevelIndex(), 1);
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

}  // namespace
