#pragma once
// A game window on the game rig: the constants and the window layout each test gives, the game's
// timer tree, the Lua host "main", and a registered campaign of a few empty levels; beside it a
// game application that only answers whether it runs a play test, and a recorder of the pointer's
// clips.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/Difficulty.h"
#include "game/data/Profile.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/PhysicsReport.h"
#include "game/screens/GameWindow.h"
#include "game/ui/GameApplication.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "tests/core/TempFolder.h"
#include "tests/level/GameRig.h"

namespace q5::test {

inline const wchar_t kSceneCampaignGuid[] = L"{6a1f0c52-82aa-4e2b-9b0e-5c3d1e7f0a82}";

// The HUD of the demo layout: every widget the window looks up, at fixed places.
inline std::string FullHudLayout() {
  return "<label_widget id=\"level_value\" abs_pos=\"true\" x=\"10\" y=\"10\" width=\"40\" height=\"20\"/>"
         "<label_widget id=\"gems_value\" abs_pos=\"true\" x=\"60\" y=\"10\" width=\"40\" height=\"20\"/>"
         "<label_widget id=\"lives_value\" abs_pos=\"true\" x=\"110\" y=\"10\" width=\"40\" height=\"20\"/>"
         "<image_widget id=\"ball_image\" abs_pos=\"true\" x=\"900\" y=\"100\" width=\"20\" height=\"20\"/>"
         "<image_widget id=\"gem_image\" abs_pos=\"true\" x=\"900\" y=\"300\" width=\"40\" height=\"40\"/>"
         "<label_widget id=\"score_value\" abs_pos=\"true\" x=\"160\" y=\"10\" width=\"40\" height=\"20\"/>"
         "<label_widget id=\"campaign_value\" abs_pos=\"true\" x=\"210\" y=\"10\" width=\"40\" height=\"20\"/>"
         "<label_widget id=\"difficulty_value\" abs_pos=\"true\" x=\"260\" y=\"10\" width=\"40\" height=\"20\"/>"
         "<label_widget id=\"level_time_value\" abs_pos=\"true\" x=\"310\" y=\"10\" width=\"80\" height=\"20\"/>"
         "<particle_widget id=\"gem_to_live_particle_widget\" abs_pos=\"true\" x=\"0\" y=\"0\" width=\"4\" height=\"4\"/>";
}

class GameWindowScene : public ::testing::Test {
 protected:
  void TearDown() override {
    CInfoPanel::SetWindow(nullptr);
    window.reset();
    le::CCampaigns::Instance().Clear();
    CProfileManager::Instance().Clear();
    if (rig) CPhysicsManager::Instance().ReleaseScene();
    lua.reset();
    rig.reset();
  }

  // The rig with these Constants children (a "sound" child of the test's own replaces the default
  // one, whose "balance_deflection" is 0.5) and this window layout (children of the
  // "q5_game_window") and these attributes of "settings", then the game's timers and the host
  // "main".
  void Start(const std::string& constants, const std::string& layout, const std::string& settingsAttributes = "") {
    wz::gui::RegisterStandardWidgets();
    rig = std::make_unique<GameRig>();
    wz::core::CSettings& root = rig->GetSettings();
    if (wz::core::CSettingsGroup* old = root.GetChildRef(L"Constants")) root.RemoveChild(old);
    ASSERT_TRUE(root.LoadXmlString(std::string("<?xml version=\"1.0\"?>\n<Constants>") +
                                   (constants.find("<sound ") == std::string::npos ? "<sound balance_deflection=\"0.5\"/>" : "") +
                                   constants + "</Constants>"));
    ASSERT_TRUE(root.LoadXmlString("<?xml version=\"1.0\"?>\n<GUI><group><q5_game_window id=\"game\">" + layout +
                                   "</q5_game_window></group></GUI>"));
    ASSERT_TRUE(root.LoadXmlString("<?xml version=\"1.0\"?>\n<GUITemplates/>"));
    ASSERT_TRUE(root.LoadXmlString("<?xml version=\"1.0\"?>\n<settings " + settingsAttributes + "/>"));
    wz::core::CTimeManager& time = rig->GetTimeManager();
    static const wchar_t* const kTree[][2] = {
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
        {L"background_timer", L"game"},
        {L"feedback_timer", L"game"},
        {L"brick_feedback_timer", L"feedback_timer"},
        {L"occurrence_timer", L"game"},
    };
    for (const auto& row : kTree)
      if (!time.GetTimer(row[0])) time.AttachTimer(row[0], row[1] ? time.GetTimer(row[1]) : nullptr);
    CPhysicsManager::Instance().CreateScene(&physics::CPhysicsReport::Instance());
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    CDifficulty::Instance().SetDifficultyLevel(1);
  }

  // A campaign of `levels` empty levels with the scene's GUID, id "7".
  void AddCampaign(int levels) {
    le::CCampaign campaign;
    campaign.SetGUIDStr(kSceneCampaignGuid);
    campaign.SetId(L"7");
    for (int i = 0; i < levels; ++i) campaign.AddLevel().SetName(L"L" + std::to_wstring(i));
    le::CCampaigns::Instance().AddCampaign(campaign, false);
  }

  void MakeWindow(bool editor) { window = new CGameWindow(editor); }

  wz::core::CTimer* GameTimer() { return rig->GetTimeManager().GetTimer(L"game"); }
  // Sounds started so far on the fake module.
  int Plays() const {
    int plays = 0;
    for (const auto& entry : rig->fake->channels) plays += entry.second.starts;
    return plays;
  }

  // The global `log` of "main", where the tests' scripts write a line each.
  std::string Log() {
    lua_State* L = lua->GetLuaState();
    lua_getglobal(L, "log");
    const char* text = lua_tostring(L, -1);
    std::string log = text ? text : "";
    lua_pop(L, 1);
    return log;
  }
  void ClearLog() { ASSERT_TRUE(lua->Run("log = ''")); }

  std::unique_ptr<GameRig> rig;
  std::unique_ptr<wz::lua::CLua> lua;
  CGameWindowPtrT window;
};

// A game application that only says whether it runs a play test.
class SceneGameApplication : public IGameApplication {
 public:
  explicit SceneGameApplication(bool playTest) : m_PlayTest(playTest) {}
  void RunMainScript() override {}
  bool IsPlayTest() const override { return m_PlayTest; }
  std::wstring GetGameFolder() const override { return std::wstring(); }
  int GetMode() const override { return ModeGame; }
  int GetLoadState() const override { return 3; }
  void StartLoadThread() override {}

 private:
  bool m_PlayTest;
};

// Records the clips the window asks for.
class ClipLog : public ICursorClip {
 public:
  bool IsCursorClipped() const override { return clipped; }
  void SetCursorClip(bool on, int x, int y, int width, int height) override {
    clipped = on;
    calls.push_back(std::to_string(on) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(width) + "x" + std::to_string(height));
  }
  bool clipped = false;
  std::vector<std::string> calls;
};

inline std::wstring LabelText(CGameWindow& window, const wchar_t* id) {
  auto* label = dynamic_cast<wz::gui::CLabelWidget*>(window.GetWidget(id, false));
  return label ? label->GetText() : L"<none>";
}

}  // namespace q5::test
