// The level and campaign properties and the copy of a level in the real application offscreen, on
// a copy of the game folder with the shipped (read-only) "Demo game": its first level opened,
// "copy_level" makes a new editable campaign (its name dialog confirmed, the message that the
// shipped level is not stored closed) and shows the copy under a name typed in; "edit_level" gets 300 in "red_edit",
// the other background, a bonus row and a script line; "campaign_parametrs" picks a template;
// "save". A new application finds all of it in the new campaign's archive. On the shipped campaign,
// "campaign_parametrs" opens "dialog_cannot_save_campaign" instead of the dialog and its archive
// keeps its bytes.
// The modal windows are answered from the program's own loop passes, through their own keys and
// buttons.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editors/level/dialogs/BonusChangeWindow.h"
#include "editors/level/edit/Dialog.h"
#include "editors/level/dialogs/CampaignEdit.h"
#include "editors/level/dialogs/LevelEdit.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/window/PaletteTables.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "framework/base/TextConv.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/Window.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;

class LevelPropertiesApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  void SetUp() override {
    onPass = [this] { Answer(); };
  }

  // What is done in the window of that id when its loop runs; a window without a step is taken as
  // a message and closed by its "ok".
  void On(const std::wstring& id, std::function<void(wz::gui::CWindow&)> step) { m_Steps[id] = std::move(step); }

  static void Press(wz::gui::CWindow& w, const wchar_t* id) {
    wz::gui::CWidget* button = w.GetWidget(id, true);
    ASSERT_NE(button, nullptr) << wz::misc::WideToAnsi(id);
    w.OnChildAction(L"pressed", button);
  }
  // Types into the edit as keys do (its text selected and replaced), then leaves it.
  static void Type(wz::gui::CWindow& w, const wchar_t* id, const std::wstring& text, bool leave = true) {
    auto* edit = dynamic_cast<wz::gui::CEditWidget*>(w.GetWidget(id, true));
    ASSERT_NE(edit, nullptr) << wz::misc::WideToAnsi(id);
    w.SetChildFocused(edit);
    edit->SelectText(0, static_cast<int>(edit->GetText().size()));
    w.OnKeyDown(kKeyBackspace, 0, 0, false);
    for (const wchar_t c : text) w.OnChar(c, 0, 0, false);
    if (leave) w.SetChildFocused(nullptr);
  }
  static void ChooseTemplate(q5::le::CDialogCampaignEdit& d, const std::wstring& id) {
    q5::CFixedTableWidget& table = *d.GetTable();
    for (int row = 0; row < table.GetSizeInCells().Y; ++row)
      for (int column = 0; column < table.GetSizeInCells().X; ++column) {
        const q5::CBrickTemplatePtrT shown = q5::le::TemplateOfCell(table.GetCell(row, column));
        if (shown && shown->GetId() == id) {
          table.SetSelectedCell(row, column, true);
          return;
        }
      }
    ADD_FAILURE() << "no cell for " << wz::misc::WideToAnsi(id);
  }

  std::vector<std::wstring> answered;

 private:
  void Answer() {
    if (!editor) return;
    wz::gui::CBaseWindow* top = editor;
    while (top->GetChildWindow()) top = top->GetChildWindow();
    if (top == editor || top == m_Acting) return;
    auto* window = dynamic_cast<wz::gui::CWindow*>(top);
    ASSERT_NE(window, nullptr);
    answered.push_back(top->GetId());
    // A window its step does not end is closed, so the test ends.
    if (answered.size() > 40) {
      ADD_FAILURE() << "too many windows; the last: " << wz::misc::WideToAnsi(top->GetId());
      top->EndModal(0);
      return;
    }
    // A step ends its window; until it returns, windows it opens get their own passes.
    wz::gui::CBaseWindow* outer = m_Acting;
    m_Acting = top;
    const auto found = m_Steps.find(top->GetId());
    if (found != m_Steps.end())
      found->second(*window);
    else
      Press(*window, L"ok");
    m_Acting = outer;
  }

  std::map<std::wstring, std::function<void(wz::gui::CWindow&)>> m_Steps;
  wz::gui::CBaseWindow* m_Acting = nullptr;
};

TEST_F(LevelPropertiesApp, ACopyOfTheShippedLevelEditedAndSavedOpensInANewApplication) {
  const std::filesystem::path shipped = PrepareDemoGame(false);
  ASSERT_FALSE(shipped.empty());
  const std::string shippedBytes = wz::test::FileBytes(work.Path() / shipped);
  Start();
  OpenDemoGame();
  const q5::le::CLevelData* source = editor->GetLevel();
  const q5::le::CLevelContent& sourceContent = source->GetContent();
  ASSERT_FALSE(sourceContent.layers.empty());
  const std::size_t sourceBricks = sourceContent.layers.front().bricks.size();
  ASSERT_GT(sourceBricks, 0u);
  const wz::graphics::Color sourceColour = sourceContent.GetColor();
  const std::wstring otherBackground = source->GetBackground() == L"demo_calm" ? L"demo" : L"demo_calm";

  // The copy: a new campaign first (no campaign is editable).
  On(L"dialog_new_campaign", [](wz::gui::CWindow& w) { Press(w, L"ok"); });
  // The copy window offers the shipped level's name, which follows the level-name rule (its OK
  // would refuse it otherwise); the copy gets a name of its own.
  std::wstring offered;
  On(L"dialog_level_copy", [&offered](wz::gui::CWindow& w) {
    if (auto* edit = dynamic_cast<wz::gui::CEditWidget*>(w.GetWidget(L"level_id", true))) offered = edit->GetText();
    Type(w, L"level_id", L"Easy copy", false);
    Press(w, L"ok");
  });
  PressButton(L"copy_level");
  // The shipped level was only looked at: leaving it tells nothing.
  EXPECT_EQ(answered, (std::vector<std::wstring>{L"dialog_new_campaign", L"dialog_level_copy"}));
  EXPECT_EQ(offered, L"Easy (first bricks)");
  EXPECT_TRUE(q5::le::CheckIdCharacters(offered, L"$"));
  q5::le::CCampaign* made = editor->GetCampaign();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->GetId(), kDemoGame);
  ASSERT_TRUE(made->GetFlags() & q5::le::CCampaign::FlagEditable);
  ASSERT_EQ(made->EnumLevels(), 2u);
  q5::le::CLevelData* copy = editor->GetLevel();
  ASSERT_EQ(copy, made->GetLevel(1));
  EXPECT_EQ(editor->GetLevelList()->GetSelectedLine(), 1);
  const std::wstring guid = made->GetGUIDStr();
  const std::wstring copyId = copy->GetId();
  EXPECT_EQ(copy->GetName(), L"Easy copy");
  const std::wstring copyName = copy->GetName();

  // Its properties.
  std::size_t bonusRows = 0;
  On(L"dialog_level_edit", [&](wz::gui::CWindow& w) {
    auto& d = dynamic_cast<q5::le::CDialogLevelEdit&>(w);
    Type(d, L"red_edit", L"300");
    EXPECT_EQ(d.GetEdit(q5::le::CDialogLevelEdit::EditRed)->GetText(), L"255");
    wz::gui::CComboBoxWidget* backgrounds = d.GetBackgroundCombo();
    backgrounds->SelectLine(static_cast<int>(backgrounds->FindLine(otherBackground)), true);
    bonusRows = copy->GetContent().brickBonus.size();
    Press(d, L"brick_bonus");
    Press(d, L"scripts");
    Press(d, L"ok");
  });
  On(L"brick_template_editor_bonus_change_window", [](wz::gui::CWindow& w) {
    Press(w, L"add_button");
    Press(w, L"ok_button");
  });
  On(q5::le::kLevelScriptWindowId, [](wz::gui::CWindow& w) {
    auto* edit = dynamic_cast<wz::gui::CEditWidget*>(w.GetWidget(q5::le::CScriptWindow::EditId(0), true));
    ASSERT_NE(edit, nullptr);
    w.SetChildFocused(edit);
    const int end = static_cast<int>(edit->GetText().size());
    edit->SelectText(end, end);
    edit->SetCaretPos(end);
    for (const wchar_t c : std::wstring(L"\n-- copied")) w.OnChar(c, 0, 0, false);
    Press(w, L"ok");
  });
  PressButton(L"edit_level");
  ASSERT_EQ(copy->GetContent().GetColor().r, 255);
  EXPECT_EQ(copy->GetBackground(), otherBackground);
  EXPECT_EQ(copy->GetContent().brickBonus.size(), bonusRows + 1);
  const std::string script = copy->GetContent().script;
  EXPECT_NE(script.find("-- copied"), std::string::npos);
  const auto brickBonus = copy->GetContent().brickBonus;

  // The campaign's bonus brick template.
  On(L"dialog_campaign_edit", [](wz::gui::CWindow& w) {
    ChooseTemplate(dynamic_cast<q5::le::CDialogCampaignEdit&>(w), L"demo_rect3");
    Press(w, L"ok");
  });
  PressButton(L"campaign_parametrs");
  EXPECT_EQ(made->GetBonusBrickTemplate(), L"demo_rect3");
  PressButton(L"save");
  const std::wstring path = made->GetFilePath();
  ASSERT_FALSE(path.empty());
  Stop();

  // The archive as a new application reads it.
  Start();
  q5::le::CCampaign* read = q5::le::CCampaigns::Instance().GetCampaignByGUID(guid);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetFilePath(), path);
  EXPECT_EQ(read->GetBonusBrickTemplate(), L"demo_rect3");
  ASSERT_EQ(read->EnumLevels(), 2u);
  const q5::le::CLevelData& stored = *read->GetLevel(1);
  EXPECT_EQ(stored.GetId(), copyId);
  EXPECT_EQ(stored.GetName(), copyName);
  EXPECT_FALSE(stored.GetFile().empty());
  EXPECT_EQ(stored.GetBackground(), otherBackground);
  const q5::le::CLevelContent& content = stored.GetContent();
  EXPECT_EQ(content.GetColor().r, 255);
  EXPECT_EQ(content.GetColor().g, sourceColour.g);
  EXPECT_EQ(content.GetColor().a, sourceColour.a);
  EXPECT_EQ(content.brickBonus, brickBonus);
  EXPECT_EQ(content.script, script);
  ASSERT_FALSE(content.layers.empty());
  EXPECT_EQ(content.layers.front().bricks.size(), sourceBricks);

  // The shipped campaign: its campaign dialog is refused before it opens, and nothing is written.
  answered.clear();
  OpenDemoGame();
  const std::wstring before = DemoGame()->GetBonusBrickTemplate();
  On(L"dialog_campaign_edit", [](wz::gui::CWindow& w) {
    ChooseTemplate(dynamic_cast<q5::le::CDialogCampaignEdit&>(w), L"demo_rect1");
    w.OnKeyDown(kKeyEnter, 0, 0, false);
  });
  PressButton(L"campaign_parametrs");
  EXPECT_EQ(answered, (std::vector<std::wstring>{L"dialog_cannot_save_campaign"}));
  EXPECT_EQ(DemoGame()->GetBonusBrickTemplate(), before);
  PressButton(L"save");
  Stop();
  EXPECT_EQ(wz::test::FileBytes(work.Path() / shipped), shippedBytes);
}

}  // namespace
