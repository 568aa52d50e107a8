/*
 * Gives bonus and gem tests a level, settings, windows and a Lua state, and keeps what the objects
 * do readable afterwards. An object made with FakeLevel's address finds its services under it and
 * leaves lights, systems and effects in the level's vectors. SetUp loads entries and constants
 * before a test makes an object, since these refer to effects, sounds and templates by id. Script
 * calls can be read through Applied() and catch texts through label. TearDown takes back the
 * global pointers and profiles, so one test does not see another's state.
 */
#pragma once
// Bonuses and gems on the real physics scene with fake sounds: the game's timer tree, the
// "Bonuses" entries, icon templates and "bonus"/"gems" constants of the tests, a level's services
// (player, rectangle, stage, editor flag) that record the lights, particle systems and effects
// handed to them, the information panel on a window with its label, and the Lua host "main"
// whose bonus functions write what they were called with into the global "applied".

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/Window.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/Player.h"
#include "game/data/Profile.h"
#include "game/objects/LevelServices.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {

// Registers itself on construction and unregisters on destruction, so it must outlive the objects
// that use its Level() address. The vectors hold references, which keep a light, system or effect
// alive until the vector is cleared.
class FakeLevel : public ILevelServices {
 public:
  FakeLevel() : rect(0.0f, 0.0f, 800.0f, 600.0f) { RegisterServices(Level()); }
  ~FakeLevel() { UnregisterServices(Level()); }
  // An address no real level has; the objects only look their services up by it.
  CLevel* Level() const { return reinterpret_cast<CLevel*>(const_cast<FakeLevel*>(this)); }
  CPlayer& GetPlayer() const override { return player; }
  CPath* FindPath(const std::string&) override { return nullptr; }
  void AddBonus(const boost::intrusive_ptr<CBonus>&) override {}
  const std::map<std::wstring, float>& GetRandomBonusTable() const override { return randomTable; }
  wz::lua::CLua* GetLua() const override { return nullptr; }
  wz::lua::CLua* GetScriptRunnerHost() const override { return nullptr; }
  const wz::misc::Rect<float>& GetRect() const override { return rect; }
  void AddLight(const boost::intrusive_ptr<CLevelObject>& light) override { lights.push_back(light); }
  void AddParticleSystem(const boost::intrusive_ptr<CCompositeParticleSystem>& system) override {
    systems.push_back(system);
  }
  bool AddLevelEffect(const boost::intrusive_ptr<CEffect>& effect) override {
    effects.push_back(effect);
    return true;
  }
  void ApplyBallLimits() override {}
  int GetCurrentStage() const override { return stage; }
  bool IsEditorMode() const override { return editor; }

  // Mutable because GetPlayer is const yet hands out a reference that objects change, for instance
  // when a catch adds to the score.
  mutable CPlayer player;
  wz::misc::Rect<float> rect;
  // Empty by default, so a random_bonus keeps its own id and script unless a test fills this
  // first.
  std::map<std::wstring, float> randomTable;
  std::vector<boost::intrusive_ptr<CLevelObject>> lights;
  std::vector<boost::intrusive_ptr<CCompositeParticleSystem>> systems;
  std::vector<boost::intrusive_ptr<CEffect>> effects;
  int stage = 2;
  bool editor = false;
};

// The entry "bare" leaves out icon_template to reach the fallback size of 45, and random_bonus
// names apply_random, so the text in Applied() tells its own script from that of a bonus drawn in
// its place.
inline std::string BonusEntries() {
  return "<Bonuses>"
         "<bonus id=\"fast_ball\" image=\"\" script=\"apply_bonus\" icon_template=\"green\" bonus_name=\"Fast ball\""
         " sound=\"catch\"/>"
         "<bonus id=\"extra_life\" script=\"apply_bonus\" icon_template=\"green\" bonus_name=\"Life\" sound=\"catch\"/>"
         "<bonus id=\"bare\" script=\"apply_bonus\" bonus_name=\"Bare\" sound=\"catch\"/>"
         "<bonus id=\"random_bonus\" script=\"apply_random\" icon_template=\"green\" bonus_name=\"Random\""
         " sound=\"catch\"/>"
         "</Bonuses>";
}

inline std::string IconTemplates() {
  return "<GUITemplates><bonus_icon_template id=\"green\" light_effect_color=\"#255 0 255 0\" inner_circle=\"30\""
         " out_circle=\"60\" text_color=\"#255 0 200 0\" text_effect_color=\"#255 0 100 0\""
         " apply_particle_system=\"gem_burst\"/></GUITemplates>";
}

// The "bonus" constants: a throw of 100 to 200 units a second at 60 ± 20 degrees, gravity 500.
inline std::string BonusConstants(const std::string& gravity = "500") {
  // Gravity is pasted in as text, so passing 0 leaves a bonus's speed unchanged over an advance,
  // which the bounce cases need for exact results.
  return "<bonus score=\"25\" glare_image=\"\"><speeds min_start_speed=\"100\" max_start_speed=\"200\"/>"
         "<direction direction=\"60\" spread=\"40\"/><accelerations grav_force=\"" + gravity + "\"/></bonus>";
}

inline std::string GemConstants(const std::string& more = "") {
  return "<gems><accelerations grav_force=\"500\"/><sizes def_size=\"20\"/>"
         "<delays to_def_size_transform_delay=\"1000\"/><light color=\"#255 0 0 255\" inner_circle=\"10\""
         " outer_circle=\"30\"/><score for_catch=\"50\"/><information_effect text=\"Gem +%i\"/>"
         "<sounds sound_on_catch=\"gem\"/><effects apply_effect=\"gem_burst\"/><text_effect text=\"+50\" color=\"#255 255 0 0\"/>" + more + "</gems>";
}

// The game window as the bubble help sees it: a window that pauses and resumes the game.
class PausingWindow : public wz::gui::CWindow, public IGamePause {
 public:
  void PauseGame(bool pause) override { pauses.push_back(pause); }
  std::vector<bool> pauses;
};

// The main window at the root of the window tree.
class MainWindowHost : public wz::gui::IGuiHost {
 public:
  // Returns at once, so code that opens a modal window does not block the test.
  void RunNestedLoop() override {}
  void LeaveLoop() override {}
  wz::gui::CBaseWindow* GetMainWindow() const override { return main.get(); }
  boost::intrusive_ptr<PausingWindow> main;
};

class BonusScene : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    static const wchar_t* const kTree[][2] = {
        {L"main", nullptr}, {L"game", L"main"}, {L"visual_effects_timer", L"game"}};
    wz::core::CTimeManager& time = rig.GetTimeManager();
    // Parents come before children in kTree, because each row looks its parent up by name among
    // the timers attached so far.
    for (const auto& row : kTree) time.AttachTimer(row[0], row[1] ? time.GetTimer(row[1]) : nullptr);
    rig.Advance(0.0);
    ASSERT_TRUE(rig.MakeSound(L"catch"));
    ASSERT_TRUE(rig.MakeSound(L"gem"));
    ASSERT_TRUE(Load(BonusEntries()));
    ASSERT_TRUE(Load(IconTemplates()));
    ASSERT_TRUE(Load("<Effects><effect id=\"gem_burst\"/></Effects>"));
    ASSERT_TRUE(Load("<GUI><window id=\"q5_gem_info_window\"><label_widget id=\"bonus_info_label\""
                     " text=\"Get %i gems (%s, %n, %i)\"/></window></GUI>"));
    SetConstant(BonusConstants());
    SetConstant(GemConstants());
    SetConstant("<difficulty_levels><gems_for_getting_life easy=\"5\" normal=\"10\" hard=\"10\" expert=\"10\"/>"
                "</difficulty_levels>");
    SetConstant("<live><gem text=\"A life for %i gems\"/></live>");
    SetConstant("<info_panel text_color=\"#255 255 255 255\" text_show_alpha_time=\"200\" text_show_time=\"1000\""
                " text_hide_alpha_time=\"300\"/>");
    SetConstant("<bubble_help><actions><action name=\"fast_ball\"/><action name=\"first_gem\"/></actions>"
                "</bubble_help>");
    // The manager is a singleton, so profiles of an earlier test are dropped before the hint
    // actions are loaded.
    CProfileManager::Instance().Clear();
    CProfileManager::Instance().LoadBubbleHelpActions();
    wz::gui::RegisterStandardWidgets();

    panel = new wz::gui::CWindow();
    label = new wz::gui::CLabelWidget(nullptr, L"", L"information_value", 0, 0);
    panel->AddWidget(label);
    CInfoPanel::SetWindow(panel.get());

    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    auto* gui = sbind::CreateNamespace("");
    gui->AddClass(sbind::Class<wz::gui::CWindow>("CWindow"));
    lua->Register(gui);
    // Each call appends its id and a semicolon, so a repeated call shows: two runs for fast_ball
    // give bonus:fast_ball;bonus:fast_ball;.
    ASSERT_TRUE(lua->Run("applied = '' "
                         "function apply_bonus(id) applied = applied .. 'bonus:' .. id .. ';' end "
                         "function apply_random(id) applied = applied .. 'random:' .. id .. ';' end"));
  }
  void TearDown() override {
    // Clears the host only when it is this fixture's, as after OpenGameWindow. The member dies
    // with the fixture, so a pointer left behind would dangle.
    if (wz::gui::GetGuiHost() == &gui) wz::gui::SetGuiHost(nullptr);
    lua.reset();
    CInfoPanel::SetWindow(nullptr);
    CProfileManager::Instance().Clear();
    ObjectScene::TearDown();
  }

  bool Load(const std::string& xml) { return rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n" + xml); }
  wz::core::CSettingsGroup& Constants() { return *rig.GetSettings().GetChildRef(L"Constants"); }
  // Replaces the constants' element of the same name.
  void SetConstant(const std::string& xml) {
    wz::core::CSettings document;
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on with the
    // old constant.
    ASSERT_TRUE(document.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    const wz::core::CSettingsGroup& element = document.GetFirstChild();
    if (const wz::core::CSettingsGroup* old = Constants().GetChildRef(element.GetId())) Constants().RemoveChild(old);
    // The parsed element belongs to the local document, so its content is copied into a group that
    // Constants can keep after this call returns.
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    element.CopyTo(*copy);
    Constants().AddChild(copy);
  }
  // What the bonus functions were called with.
  std::string Applied() {
    lua_State* L = lua->GetLuaState();
    lua_getglobal(L, "applied");
    // A value that is neither string nor number makes lua_tostring return null, read here as empty
    // text. The copy is taken before the pop, after which Lua may free the string.
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  }

  // A game window as the main window, with no child window yet.
  PausingWindow& OpenGameWindow() {
    // A second call replaces the host's window, so a reference from the first call may dangle
    // afterwards.
    gui.main = new PausingWindow();
    wz::gui::SetGuiHost(&gui);
    return *gui.main;
  }

  FakeLevel level;
  MainWindowHost gui;
  wz::gui::CWindowPtrT panel;
  wz::gui::CLabelWidgetPtrT label;
  std::unique_ptr<wz::lua::CLua> lua;
};

}  // namespace q5::test
