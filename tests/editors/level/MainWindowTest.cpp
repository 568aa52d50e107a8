// The level editor's main window built from the game folder's layout: its state after
// construction, what closing it writes, the game-version check of a campaign switch, and which
// levels a player may open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bindings/framework/FrameworkBindings.h"
#include "framework/gui/ButtonWidget.h"
#include "script/Lua.h"
#include "tests/editors/level/MainWindowRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaValue.h"

namespace {

using wz::gui::CBaseWidget;

class MainWindow : public wz::test::MainWindowRig {};

// The cells of the table that hold a widget.
int FilledCells(const q5::CFixedTableWidget& table) {
  int filled = 0;
  for (int row = 0; row < table.GetSizeInCells().Y; ++row)
    for (int column = 0; column < table.GetSizeInCells().X; ++column) {
      const wz::gui::CWidget* cell = table.GetCell(row, column);
      filled += cell && !cell->GetWidgets().empty() ? 1 : 0;
    }
  return filled;
}

TEST_F(MainWindow, AfterConstructionTheTimeLineIsHiddenToolZeroIsChosenAndThePalettesAreFilled) {
  AddCampaign(L"first", 1);
  AddCampaign(L"second", 1);
  MakeWindow();
  Window& w = *window;
  EXPECT_EQ(w.GetTimeLine()->GetFlags() & 3u, 3u);
  EXPECT_EQ(w.GetCurrentTool(), Window::ToolSelectControl);
  ASSERT_NE(w.GetToolButton(0), nullptr);
  EXPECT_EQ(w.GetToolButton(0)->GetButtonStateInt(), 3);
  for (int tool = 1; tool < Window::kToolButtonCount; ++tool) {
    ASSERT_NE(w.GetToolButton(tool), nullptr) << tool;
    EXPECT_EQ(w.GetToolButton(tool)->GetButtonStateInt(), 0) << tool;
  }
  ASSERT_NE(w.GetAnimBehaviorCombo(), nullptr);
  EXPECT_TRUE(w.GetAnimBehaviorCombo()->GetFlags() & CBaseWidget::FlagDisabled);
  EXPECT_EQ(w.GetAnimBehaviorCombo()->GetSelectedLine(), -1);
  EXPECT_GT(FilledCells(*w.GetBrickTemplatesList()), 0);
  // The pictures of the one brick-template setting ("Demo"); "hitech" has no setting line.
  EXPECT_EQ(FilledCells(*w.GetImageTable()), 3);
  EXPECT_EQ(w.GetImageTable()->GetHintOfCell(0, 0), L"brick_demo_rect_blue_nm_1");
  // Every "special_object" of the settings, with its id as the hint.
  EXPECT_EQ(FilledCells(*w.GetSpecialObjectTable()), 6);
  EXPECT_EQ(w.GetSpecialObjectTable()->GetHintOfCell(0, 0), L"demo_transformer");
  ASSERT_NE(w.GetCampaignList(), nullptr);
  EXPECT_EQ(w.GetCampaignList()->EnumLines(), 2u);
  EXPECT_EQ(w.GetCampaignList()->GetLine(1), L"second");
  EXPECT_EQ(w.GetCampaignList()->GetSelectedLine(), -1);
  EXPECT_EQ(w.GetCampaign(), nullptr);
  EXPECT_EQ(w.GetLevel(), nullptr);
  // The brick-template setting lines follow the layout's "all" line in both setting filters.
  auto* filter = dynamic_cast<wz::gui::CComboBoxWidget*>(w.GetWidget(L"filter_setting", true));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->EnumLines(), 1u + q5::GetBrickTemplateRegistry().GetSettings().size());
  EXPECT_EQ(w.GetContextMenuButton(), L"demo_button");
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindow, TheBrickTemplateEditorButtonIsHiddenAndDisabledUnlessTheSettingsEnableIt) {
  const struct {
    const char* settings;
    unsigned flags;
  } cases[] = {
      {"<settings/>", 3u},
      {"<settings enable_brick_template_editor=\"yes\"/>", 3u},
      {"<settings enable_brick_template_editor=\"true\"/>", 0u},
  };
  for (const auto& c : cases) {
    services.settings.RemoveChild(services.settings.GetChildRef(L"settings"));
    AddSettings(c.settings);
    MakeWindow();
    const wz::gui::CWidget* button = window->GetWidget(L"brick_template_editor", true);
    ASSERT_NE(button, nullptr) << c.settings;
    EXPECT_EQ(button->GetFlags() & 3u, c.flags) << c.settings;
    window.reset();
  }
}

TEST_F(MainWindow, ClosingWithNoCampaignWritesTheTemplatesAndTheCampaignIndex) {
  AddCampaign(L"first", 1);
  MakeWindow();
  std::filesystem::remove("properties/settings.xml");
  std::filesystem::remove(q5::le::CCampaigns::GetProgramFolder() + L"/misc.xml");
  window.reset();
  EXPECT_TRUE(std::filesystem::exists("properties/settings.xml"));
  EXPECT_TRUE(std::filesystem::exists(q5::le::CCampaigns::GetProgramFolder() + L"/misc.xml"));
  // The templates read back as they were.
  q5::CBrickTemplateRegistry reread;
  reread.LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
  EXPECT_EQ(reread.GetSettings().size(), q5::GetBrickTemplateRegistry().GetSettings().size());
}

// The campaign switch against the game version, with the Lua function of the "main" host.
class MainWindowVersion : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    wz::bindings::RegisterFrameworkBindings(*lua);
  }
  // The host first: the windows it was given go with it, while their pictures still exist.
  void TearDown() override {
    lua.reset();
    MainWindow::TearDown();
  }
  std::unique_ptr<wz::lua::CLua> lua;
};

TEST_F(MainWindowVersion, ACampaignForANewerGameCallsTheScriptAndIsNotSelected) {
  ASSERT_TRUE(lua->Run("calls = '' select_campaign = { update_game = function(window, id) "
                       "calls = calls .. tostring(window.get() ~= nil) .. ':' .. id.c_str() .. ';' end }"));
  const struct {
    const char* version;  // the settings' "version" element; empty: none
    int x, y;             // the campaign's minimum version
    bool taken;
  } cases[] = {
      {"<version x=\"1\" y=\"5\"/>", 1, 6, false},
      {"<version x=\"1\" y=\"5\"/>", 2, 0, false},
      {"<version x=\"1\" y=\"5\"/>", 1, 5, true},
      {"<version x=\"1\" y=\"5\"/>", 0, 9, true},
      {"", 0, 0, false},
      {"", -1, -1, true},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.version) + " needs " + std::to_string(c.x) + "." + std::to_string(c.y);
    // The shipped layout's own "version" goes as well.
    while (wz::core::CSettingsGroup* old = services.settings.GetChildRef(L"version", true))
      old->GetParent()->RemoveChild(old);
    if (*c.version) AddSettings(c.version);
    q5::le::CCampaigns::Instance().Clear();
    AddCampaign(L"campaign", 2)->SetMinVersion(c.x, c.y);
    ASSERT_TRUE(lua->Run("calls = ''"));
    MakeWindow();
    PickCampaign(0);
    EXPECT_EQ(window->GetCampaign() != nullptr, c.taken) << name;
    EXPECT_EQ(window->GetLevelList()->EnumLines(), c.taken ? 2u : 0u) << name;
    EXPECT_EQ(wz::test::LuaValue(*lua, "calls"), c.taken ? "" : "true:campaign;") << name;
    window.reset();
  }
}

TEST_F(MainWindowVersion, AMissingScriptFunctionIsLoggedAndNothingIsSelected) {
  wz::test::LogCapture log;
  AddSettings("<version x=\"1\" y=\"0\"/>");
  AddCampaign(L"newer", 1)->SetMinVersion(2, 0);
  MakeWindow();
  PickCampaign(0);
  EXPECT_EQ(window->GetCampaign(), nullptr);
  EXPECT_TRUE(log.ContainsText(L"CallLuaFunction: error - can't find function select_campaign.update_game."));
}

TEST_F(MainWindow, ReselectingTheCampaignKeepsItsLevelAndALineWithoutCampaignClearsTheView) {
  AddCampaign(L"first", 2);
  MakeWindow();
  PickCampaign(0);
  PickLevel(1);
  q5::le::CLevelData* shown = window->GetLevel();
  ASSERT_NE(shown, nullptr);
  window->SelectCampaign(0);
  EXPECT_EQ(window->GetLevel(), shown);
  window->SelectCampaign(7);
  EXPECT_EQ(window->GetCampaign(), nullptr);
  EXPECT_EQ(window->GetLevel(), nullptr);
  EXPECT_EQ(window->GetLevelList()->EnumLines(), 0u);
  EXPECT_EQ(window->GetObjectTree()->GetFirstNode(), nullptr);
}

TEST_F(MainWindow, APlayerOpensTheLevelsUpToTheNumberFinished) {
  q5::le::CCampaign* campaign = AddCampaign(L"shipped", 6, false);
  // Without a profile only the first level opens.
  MakeWindow();
  PickCampaign(0);
  PickLevel(0);
  EXPECT_EQ(window->GetLevel(), campaign->GetLevel(0));
  PickLevel(1);
  EXPECT_EQ(window->GetLevel(), campaign->GetLevel(0));
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_cannot_look_level"}));
  EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), 0) << "the old line back";
  // 3 levels finished: 0 to 3 open, 4 does not.
  q5::CProfile* profile = q5::CProfileManager::Instance().CreateProfile(L"player", true);
  q5::CampaignInfo* progress = profile->AddCampaign(q5::CampaignInfo(L"shipped", -1, campaign->GetGUIDStr()));
  q5::DifficultyLevelInfo easy(L"Easy");
  easy.TotalLevelsFinished = 1;
  progress->AddDifficultyLevel(easy);
  q5::DifficultyLevelInfo hard(L"Hard");
  hard.TotalLevelsFinished = 3;
  progress->AddDifficultyLevel(hard);
  messages.clear();
  for (int line : {1, 2, 3}) {
    PickLevel(line);
    EXPECT_EQ(window->GetLevel(), campaign->GetLevel(line)) << line;
  }
  PickLevel(4);
  EXPECT_EQ(window->GetLevel(), campaign->GetLevel(3));
  EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), 3);
  // Moving between the levels of a campaign that is not editable stores nothing, and levels only
  // looked at have nothing to store: no message but the refusal of level 4.
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_cannot_look_level"}));
  EXPECT_FALSE(campaign->IsModified());
  // An editable campaign opens every level.
  campaign->AddFlags(q5::le::CCampaign::FlagEditable);
  PickLevel(5);
  EXPECT_EQ(window->GetLevel(), campaign->GetLevel(5));
}

}  // namespace
