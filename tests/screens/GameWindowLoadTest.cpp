// The game window's layout: its settings, the HUD widgets it finds among its direct children, the
// info panels, the running level it hands to the scripts, and what it does without a widget.

#include <gtest/gtest.h>

#include "game/play/ParticleWidget.h"
#include "script/sbind/CallLua.h"
#include "tests/screens/GameWindowScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Each test builds its scene in a fixed order: Start with the constants and a layout, AddCampaign
// where a game is begun, MakeWindow, then InitGame. The layout and constants are strings that a
// test edits before Start, so one changed tag is enough to make a widget missing. Expectations
// then read the window's getters, the Lua state or the captured log. Two tests destroy the window
// midway to see what the scripts still reach.
class GameWindowLoad : public GameWindowScene {};

TEST_F(GameWindowLoad, ReadsTheFadeTimeAndFlightSpeedOrKeepsTheirDefaults) {
  const struct {
    const char* constants;
    float fadeTime;
    float speed;
  } cases[] = {
      {"<level><lighting_delay go_to_light_delay=\"3000\"/><info_panel live_to_gem_effect_speed=\"120\"/></level>",
       3000.0f, 120.0f},
      {"<level><lighting_delay/><info_panel/></level>", 5000.0f, 40.0f},
      {"", 5000.0f, 40.0f},
  };
  // The rows cover both attributes given, both elements without their attribute, and no constants
  // at all; the last two must give the same defaults, 5000 and 40.
  for (const auto& c : cases) {
    Start(c.constants, FullHudLayout());
    MakeWindow(false);
    EXPECT_EQ(window->GetFadeTime(), c.fadeTime) << c.constants;
    EXPECT_EQ(window->GetFlightSpeed(), c.speed) << c.constants;
    // Each row needs a fresh scene, so it is torn down by hand. The framework calls TearDown once
    // more after the body, so TearDown must bear a second call.
    TearDown();
  }
}

TEST_F(GameWindowLoad, TheScriptsReachTheRunningLevelAndNotAGoneOne) {
  Start("", FullHudLayout());
  MakeWindow(false);
  // Both functions look up game.g_Level when called, so the later check sees its current value and
  // not one kept from here.
  ASSERT_TRUE(lua->Run("function level_is_set() return game.g_Level ~= nil end\n"
                       "function level_stage() return game.g_Level.GetCurrentStage() end"));
  EXPECT_TRUE(sbind::CallLuaFunction<bool>(*lua, "level_is_set"));
  EXPECT_EQ(sbind::CallLuaFunction<int>(*lua, "level_stage"), window->GetLevel().GetCurrentStage());
  // CInfoPanel is detached while the window still exists; the reset then destroys the window.
  CInfoPanel::SetWindow(nullptr);
  window.reset();
  // A script keeping game.g_Level would otherwise reach a destroyed level.
  EXPECT_FALSE(sbind::CallLuaFunction<bool>(*lua, "level_is_set"));
}

TEST_F(GameWindowLoad, WhatAScriptKeptOfTheLevelIsAScriptErrorOnceTheWindowIsGone) {
  Start("", FullHudLayout());
  MakeWindow(false);
  // What a script of "main" keeps (as data/scripts/menus.lua keeps game.g_Level) and its use.
  const struct {
    const char* keep;
    const char* use;
    const char* error;
  } cases[] = {
      {"kept_level = game.g_Level", "kept_level.GetCurrentStage()",
       "game.CLevel.GetCurrentStage: the object was destroyed"},
      {"kept_method = game.g_Level.GetCurrentStage", "kept_method()",
       "game.CLevel.GetCurrentStage: the object was destroyed"},
      {"kept_player = game.g_Level.GetPlayer()", "kept_player.GetLives()",
       "game.CPlayer.GetLives: the object was destroyed"},
  };
  // pcall turns a script error into text, so Run succeeds either way and the log holds "true:"
  // plus the value or "false:" plus the message.
  auto use = [this](const std::string& code) {
    ClearLog();
    EXPECT_TRUE(lua->Run("local ok, v = pcall(function() return " + code + " end) "
                         "log = tostring(ok) .. ':' .. tostring(v)"));
    return Log();
  };
  // With the window alive every expression must work, which proves that the failures below come
  // from its destruction and not from a misspelt script.
  for (const auto& c : cases) {
    ASSERT_TRUE(lua->Run(c.keep));
    EXPECT_EQ(use(c.use).rfind("true:", 0), 0u) << c.use;
  }
  CInfoPanel::SetWindow(nullptr);
  window.reset();
  for (const auto& c : cases) {
    const std::string result = use(c.use);
    EXPECT_EQ(result.rfind("false:", 0), 0u) << c.use << ": " << result;
    EXPECT_NE(result.find(c.error), std::string::npos) << c.use << ": " << result;
  }
}

TEST_F(GameWindowLoad, AWidgetOfAnotherKindOrBelowADirectChildCountsAsMissing) {
  wz::test::LogCapture log;
  // "score_value" nested in a box, "lives_value" an image: both missing.
  std::string layout = FullHudLayout();
  const std::string score = "<label_widget id=\"score_value\" abs_pos=\"true\" x=\"160\" y=\"10\" width=\"40\" height=\"20\"/>";
  // The searched text must match FullHudLayout character for character: otherwise find gives npos
  // and replace throws std::out_of_range.
  layout.replace(layout.find(score), score.size(),
                 "<image_widget id=\"holder\" abs_pos=\"true\" x=\"0\" y=\"700\" width=\"50\" height=\"50\">" + score +
                     "</image_widget>");
  const std::string lives = "<label_widget id=\"lives_value\"";
  layout.replace(layout.find(lives), lives.size(), "<image_widget id=\"lives_value\"");
  Start("", layout);
  AddCampaign(2);
  MakeWindow(false);
  ASSERT_TRUE(window->InitGame(kSceneCampaignGuid, 0, 250, 4, 3));
  // Its uses are skipped: the nested label keeps its text, nothing else breaks.
  EXPECT_EQ(LabelText(*window, L"gems_value"), L"x 4");
  // The second argument lets the search go below the direct children, which is how the nested
  // label is found here.
  auto* nested = dynamic_cast<wz::gui::CLabelWidget*>(window->GetWidget(L"score_value", true));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetText(), L"");
  ASSERT_TRUE(log.IsActive());
  // Counting runs after InitGame, so a report repeated at each use would push the total above 2.
  int reports = 0;
  for (const auto& record : log.Records())
    if (record.level == 30 && (record.text.find(L"\"score_value\"") != std::wstring::npos ||
                               record.text.find(L"\"lives_value\"") != std::wstring::npos))
      ++reports;
  EXPECT_EQ(reports, 2);  // once each, at Load
}

TEST_F(GameWindowLoad, PanelsCollectTheirDirectChildrenAndKeepEmptyOnes) {
  Start("<info_panels_creation>"
        "<panel before_move_delay=\"100\" move_time=\"400\" start_offset_vector=\"-200 0\">"
        "<widget id=\"score_value\"/><widget id=\"level_value\"/></panel>"
        "<other/>"
        "<panel><widget id=\"nobody\"/></panel>"
        "</info_panels_creation>",
        FullHudLayout());
  MakeWindow(false);
  const auto& panels = window->GetInfoPanels();
  // "other" is skipped, while the panel whose only widget is unknown still counts, with its absent
  // move_time read as 0.
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].beforeMoveDelay, 100.0f);
  EXPECT_EQ(panels[0].moveTime, 400.0f);
  EXPECT_EQ(panels[0].startOffset.X, -200.0f);
  ASSERT_EQ(panels[0].widgets.size(), 2u);
  EXPECT_EQ(panels[0].widgets[0].second, window->GetWidget(L"score_value"));
  // Each entry pairs the widget with its layout position, here x 160, without the panel's start
  // offset of -200.
  EXPECT_EQ(panels[0].widgets[0].first.X, 160.0f);
  EXPECT_TRUE(panels[1].widgets.empty());
  EXPECT_EQ(panels[1].moveTime, 0.0f);
}

TEST_F(GameWindowLoad, TheFlyingGemWaitsHiddenAndPaused) {
  Start("", FullHudLayout());
  MakeWindow(false);
  CParticleWidget* gem = window->GetGemToLiveWidget();
  ASSERT_NE(gem, nullptr);
  EXPECT_TRUE(gem->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  EXPECT_TRUE(gem->GetParticles().IsEmissionPaused());
  // The gem image's centre lies 320 - 110 = 210 pixels below the ball image's, the height of the
  // gem's flight.
  EXPECT_EQ(window->GetGemImageCentre().X, 920.0f);
  EXPECT_EQ(window->GetGemImageCentre().Y, 320.0f);
  EXPECT_EQ(window->GetBallImageCentre().Y, 110.0f);
}

}  // namespace
}  // namespace q5::test
