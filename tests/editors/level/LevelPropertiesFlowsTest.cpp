// The main window's level and campaign buttons on the game folder's layout: the campaign
// properties dialog (templates chosen and restored, filters hiding the chosen cell, OK and Enter on
// editable and read-only campaigns), the copy-level window (the campaign it offers, the copy's
// record and where it lands, names refused or expanded, a copy that first makes a campaign) and
// the level properties dialog opened from its button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "editors/level/dialogs/CopyLevelWindow.h"
#include "editors/level/dialogs/CampaignEdit.h"
#include "editors/level/dialogs/LevelEdit.h"
#include "editors/level/window/PaletteTables.h"
#include "framework/core/StringTable.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/editors/level/MainWindowRig.h"

namespace {

using q5::le::CCampaign;
using q5::le::CLevelData;

// Each test drives the main window through its button ids and answers the modal windows that open
// from steps stored beforehand. Press runs the whole exchange: a button opens a window, the host's
// loop callback calls Answer, and Answer hands the innermost window to the step stored under its
// id. A step must therefore be registered with On before the press, and results are checked after
// Press returns. Campaigns live in a singleton, while window and messages carry state between the
// phases of a test.
class LevelFlows : public wz::test::MainWindowRig {
 protected:
  void SetUp() override {
    MainWindowRig::SetUp();
    // Runs inside the modal loop, so a dialog is filled in and closed before the call that opened
    // it returns.
    host.onLoop = [this] { Answer(); };
  }

  // A step for the window of that id when its modal loop runs; windows without one are recorded
  // as messages and closed with 1.
  void On(const std::wstring& id, std::function<void(wz::gui::CWindow&)> step) { m_Steps[id] = std::move(step); }
  // Sends the "pressed" action straight to the window, without mouse input. The assertion for an
  // unknown id leaves only this helper; the calling test goes on.
  void Press(const wchar_t* id) {
    wz::gui::CWidget* button = window->GetWidget(id, true);
    ASSERT_NE(button, nullptr) << wz::misc::WideToAnsi(id);
    window->OnChildAction(L"pressed", button);
  }
  // The cell of the dialog's table showing that template; (-1, -1) when none.
  static wz::misc::Vector<int> CellOf(const q5::CFixedTableWidget& table, const std::wstring& id) {
    // Scans row by row and returns the first match as (column, row), so X is the column and Y the
    // row.
    for (int row = 0; row < table.GetSizeInCells().Y; ++row)
      for (int column = 0; column < table.GetSizeInCells().X; ++column) {
        const q5::CBrickTemplatePtrT shown = q5::le::TemplateOfCell(table.GetCell(row, column));
        if (shown && shown->GetId() == id) return wz::misc::Vector<int>(column, row);
      }
    return wz::misc::Vector<int>(-1, -1);
  }
  static void Choose(q5::CFixedTableWidget& table, const std::wstring& id) {
    const wz::misc::Vector<int> cell = CellOf(table, id);
    // A template hidden by a filter gives (-1, -1); stopping here keeps a negative cell out of the
    // selection call.
    ASSERT_GE(cell.X, 0) << wz::misc::WideToAnsi(id);
    // SetSelectedCell takes the row first, while CellOf returns the column in X, hence the swap: a
    // template in column 2 of row 1 is selected with (1, 2).
    table.SetSelectedCell(cell.Y, cell.X, true);
  }
  // Shows the campaign at that index with its first level.
  void Show(int campaign) {
    // The window is built only when there is none, so a test that resets it gets a new one over
    // the campaigns it has just added.
    if (!window) MakeWindow();
    PickCampaign(campaign);
    PickLevel(0);
  }

 private:
  void Answer() {
    // A step can itself open a window, for example a refusal message after OK. This method is then
    // entered again, and the innermost window is that message, not the dialog whose step is still
    // running.
    wz::gui::CBaseWindow* innermost = wz::test::Innermost(window.get());
    auto* plain = dynamic_cast<wz::gui::CWindow*>(innermost);
    const auto found = m_Steps.find(innermost->GetId());
    // Steps take a CWindow, so a window of another type is treated as a message even if a step has
    // its id.
    if (plain && found != m_Steps.end()) {
      found->second(*plain);
      return;
    }
    messages.push_back(innermost->GetId());
    innermost->EndModal(1);
  }

  // Keyed by window id; a second On for the same id replaces the first step. The steps often
  // capture a test's locals by reference, so they may run only while those locals exist.
  std::map<std::wstring, std::function<void(wz::gui::CWindow&)>> m_Steps;
};

// The reference cast throws on a window of another type, so a step cannot go on with the wrong
// dialog.
q5::le::CDialogCampaignEdit& CampaignDialog(wz::gui::CWindow& w) {
  return dynamic_cast<q5::le::CDialogCampaignEdit&>(w);
}
q5::le::CCopyLevelWindow& CopyWindow(wz::gui::CWindow& w) { return dynamic_cast<q5::le::CCopyLevelWindow&>(w); }

// Two choices are made before Cancel on purpose: going back one step would give demo_rect1, while
// the expected demo_rect2 is the value from before the dialog opened.
TEST_F(LevelFlows, TheCampaignDialogAppliesEachChoiceAtOnceAndCancelRestoresTheFirst) {
  CCampaign* campaign = AddCampaign(L"mine", 1);
  campaign->SetBonusBrickTemplate(L"demo_rect2");
  Show(0);
  std::wstring label;
  On(L"dialog_campaign_edit", [&](wz::gui::CWindow& w) {
    q5::le::CDialogCampaignEdit& d = CampaignDialog(w);
    EXPECT_EQ(d.GetTable()->GetSelectedCell(), CellOf(*d.GetTable(), L"demo_rect2"));
    Choose(*d.GetTable(), L"demo_rect1");
    EXPECT_EQ(campaign->GetBonusBrickTemplate(), L"demo_rect1");
    Choose(*d.GetTable(), L"demo_circle");
    EXPECT_EQ(campaign->GetBonusBrickTemplate(), L"demo_circle");
    // The text is copied out here because the dialog is reachable only while its step runs.
    label = dynamic_cast<wz::gui::CLabelWidget*>(d.GetWidget(L"brick_template_id", true))->GetText();
    wz::test::PressButton(d, L"cancel");
  });
  Press(L"campaign_parametrs");
  EXPECT_EQ(label, L"demo_circle");
  EXPECT_EQ(campaign->GetBonusBrickTemplate(), L"demo_rect2");
  EXPECT_FALSE(campaign->IsModified());
}

TEST_F(LevelFlows, AFilteredOutTemplateShowsNoCellUntilAFilterShowsItAgain) {
  CCampaign* campaign = AddCampaign(L"mine", 1);
  campaign->SetBonusBrickTemplate(L"demo_circle");
  Show(0);
  On(L"dialog_campaign_edit", [&](wz::gui::CWindow& w) {
    q5::le::CDialogCampaignEdit& d = CampaignDialog(w);
    const wz::misc::Vector<int> none(-1, -1);
    EXPECT_NE(d.GetTable()->GetSelectedCell(), none);
    d.GetFilter(1)->SelectLine(1, true);  // rectangles only
    // The selection follows the campaign's template: with demo_circle filtered out there is no
    // cell to mark, yet the template itself is kept, so the circle filter below can find it again.
    EXPECT_EQ(d.GetTable()->GetSelectedCell(), none);
    EXPECT_EQ(CellOf(*d.GetTable(), L"demo_circle"), none);
    d.GetFilter(1)->SelectLine(3, true);  // circles
    EXPECT_EQ(d.GetTable()->GetSelectedCell(), CellOf(*d.GetTable(), L"demo_circle"));
    EXPECT_NE(d.GetTable()->GetSelectedCell(), none);
    // Refreshing is no choice: the campaign keeps its template and stays unmarked.
    wz::test::PressButton(d, L"ok");
  });
  Press(L"campaign_parametrs");
  EXPECT_EQ(campaign->GetBonusBrickTemplate(), L"demo_circle");
  // After OK the campaign counts as modified even though its template is the same as at the start.
  EXPECT_TRUE(campaign->IsModified());
}

TEST_F(LevelFlows, OkAndEnterOnAReadOnlyCampaignShowTheMessageAndRestore) {
  // Two campaigns: the read-only one is shown, so nothing marks it modified on the way.
  for (const bool byEnter : {false, true}) {
    // The window goes before the campaigns, since it refers to the one it shows.
    window.reset();
    q5::le::CCampaigns::Instance().Clear();
    CCampaign* campaign = AddCampaign(L"shipped", 1, false);
    campaign->SetBonusBrickTemplate(L"demo_rect2");
    Show(0);
    messages.clear();
    // Stays -1 until the step writes a modal result, so it tells whether the dialog was opened at
    // all.
    int result = -1;
    On(L"dialog_campaign_edit", [&](wz::gui::CWindow& w) {
      Choose(*CampaignDialog(w).GetTable(), L"demo_rect3");
      if (byEnter)
        w.OnKeyDown(q5::le::CDialog::kKeyEnter, 0, 0, false);
      else
        wz::test::PressButton(w, L"ok");
      result = w.GetModalResult();
    });
    // The editor's button refuses before the dialog opens; the dialog keeps its own rule.
    Press(L"campaign_parametrs");
    EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_cannot_save_campaign"}) << byEnter;
    EXPECT_EQ(result, -1) << "no dialog";
    messages.clear();
    // Opening the dialog directly goes around the button's refusal, so the same step now runs and
    // overwrites the -1. The message raised by OK or Enter has no step, so Answer records it and
    // closes it.
    wz::gui::LoadCenteredWindow(new q5::le::CDialogCampaignEdit(*campaign), L"dialog_campaign_edit", window.get());
    EXPECT_EQ(result, 0) << byEnter;
    EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_cannot_save_campaign"}) << byEnter;
    EXPECT_EQ(campaign->GetBonusBrickTemplate(), L"demo_rect2") << byEnter;
    EXPECT_FALSE(campaign->IsModified()) << byEnter;
  }
}

// Adds a source level with a value in each of several kinds of data, so that a copy which loses
// one of them is noticed.
class CopyFlows : public LevelFlows {
 protected:
  // Gives level 0 of the campaign objects and properties to copy.
  static void Furnish(CCampaign& campaign) {
    CLevelData& level = *campaign.GetLevel(0);
    level.SetName(L"Source");
    level.SetBackground(L"demo");
    q5::le::CLevelContent& content = level.GetContent();
    q5::le::Light light;
    light.Id = L"light 1";
    // The test on leaving a read-only level moves this light and puts it back at exactly (40, 50);
    // change both places together.
    light.Pos = wz::misc::Vector<float>(40.0f, 50.0f);
    content.layers.front().lights.push_back(light);
    content.script = "go()";
    content.brickBonus = {{L"demo_fast", 30.0f}};
    content.SetColor(wz::graphics::Color(1, 2, 3, 4));
    content.objectNumbers[4] = 9;
  }
};

TEST_F(CopyFlows, WithThreeEditableCampaignsTheSecondIsOfferedAndTheFirstTakesTheCopy) {
  AddCampaign(L"one", 1);
  AddCampaign(L"two", 1);
  CCampaign* three = AddCampaign(L"three", 1);
  Furnish(*three);
  // The source needs a file of its own here: the check below that the copy has none would prove
  // nothing if the source's were empty too.
  three->GetLevel(0)->SetFile(L"7");
  Show(2);
  On(L"dialog_level_copy", [&](wz::gui::CWindow& w) {
    q5::le::CCopyLevelWindow& copy = CopyWindow(w);
    ASSERT_EQ(copy.GetCampaignsCombo()->EnumLines(), 3u);
    EXPECT_EQ(copy.GetCampaignsCombo()->GetSelectedLine(), 1);
    EXPECT_EQ(copy.GetNameEdit()->GetText(), L"Source");
    // Picks a line other than the offered one, so the copy must follow the user's choice and not
    // the default.
    copy.GetCampaignsCombo()->SelectLine(0, true);
    wz::test::TypeInto(copy, *copy.GetNameEdit(), L"Copied (2)");
    wz::test::PressButton(copy, L"ok");
  });
  Press(L"copy_level");
  CCampaign* one = q5::le::CCampaigns::Instance().GetCampaign(0);
  // Asserted, not just expected, because the next line dereferences the level at index 1.
  ASSERT_EQ(one->EnumLevels(), 2u);
  const CLevelData& made = *one->GetLevel(1);
  EXPECT_EQ(window->GetCampaign(), one);
  // Compares addresses: the window must show the very object stored in the campaign, not another
  // with equal content.
  EXPECT_EQ(window->GetLevel(), &made);
  EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), 1);
  EXPECT_EQ(made.GetId(), L"level 1");  // the new level's own id: the campaign's first number
  EXPECT_EQ(made.GetName(), L"Copied (2)");
  EXPECT_TRUE(made.GetFile().empty());
  EXPECT_EQ(made.GetBackground(), L"demo");
  const q5::le::CLevelContent& content = made.GetContent();
  ASSERT_EQ(content.layers.size(), 1u);
  ASSERT_EQ(content.layers.front().lights.size(), 1u);
  EXPECT_EQ(content.layers.front().lights.front().Id, L"light 1");
  EXPECT_EQ(content.script, "go()");
  EXPECT_EQ(content.brickBonus, (std::map<std::wstring, float>{{L"demo_fast", 30.0f}}));
  EXPECT_EQ(content.GetColor().GetPacked(), wz::graphics::Color(1, 2, 3, 4).GetPacked());
  EXPECT_EQ(content.objectNumbers[4], 9);
  EXPECT_TRUE(one->IsModified());
  // The source is as it was.
  EXPECT_EQ(three->EnumLevels(), 1u);
  EXPECT_EQ(three->GetLevel(0)->GetName(), L"Source");
  EXPECT_EQ(three->GetLevel(0)->GetFile(), L"7");
  EXPECT_EQ(window->GetObjectTree()->GetFirstNode()->GetFirstChild()->GetText(), L"layer");
}

TEST_F(CopyFlows, CopyingIntoTheCampaignBeingEditedAppendsTheCopyAndSelectsIt) {
  CCampaign* only = AddCampaign(L"only", 2);
  Furnish(*only);
  Show(0);
  On(L"dialog_level_copy", [&](wz::gui::CWindow& w) {
    // One editable campaign: its line, not a line that does not exist.
    EXPECT_EQ(CopyWindow(w).GetCampaignsCombo()->GetSelectedLine(), 0);
    wz::test::PressButton(w, L"ok");
  });
  Press(L"copy_level");
  ASSERT_EQ(only->EnumLevels(), 3u);
  EXPECT_EQ(window->GetLevel(), only->GetLevel(2));
  EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), 2);
  // The new id does not follow the number of levels: with two already there the copy is "level 1",
  // just as it is with one in the test above.
  EXPECT_EQ(window->GetLevelList()->GetLine(2), L"level 1");
  EXPECT_EQ(only->GetLevel(2)->GetName(), L"Source");
  // One light in the copy and one in the source: the content was duplicated, neither moved out of
  // the source nor added to it twice.
  EXPECT_EQ(only->GetLevel(2)->GetContent().layers.front().lights.size(), 1u);
  EXPECT_EQ(only->GetLevel(0)->GetContent().layers.front().lights.size(), 1u);
}

TEST_F(CopyFlows, ANameOutsideTheRuleKeepsTheWindowOpenAndStringReferencesAreOfferedExpanded) {
  const std::filesystem::path strings = std::filesystem::temp_directory_path() / "h125_copy_strings.xml";
  {
    // The inner block closes the stream, so the text is on disk before the string table reads it.
    std::ofstream out(strings);
    out << "<?xml version=\"1.0\"?>\n<strings><string id=\"576\">Great Hall</string></strings>\n";
  }
  ASSERT_TRUE(wz::misc::CStringTable::Instance().Load(strings.wstring()));
  CCampaign* only = AddCampaign(L"only", 1);
  only->GetLevel(0)->SetName(L"$576");
  Show(0);
  std::wstring offered;
  // Must end at 1: after the refused name the second try happens in the same window, not in one
  // opened again.
  int loops = 0;
  On(L"dialog_level_copy", [&](wz::gui::CWindow& w) {
    ++loops;
    q5::le::CCopyLevelWindow& copy = CopyWindow(w);
    offered = copy.GetNameEdit()->GetText();
    wz::test::TypeInto(copy, *copy.GetNameEdit(), L"a.b");
    wz::test::PressButton(copy, L"ok");
    // A result of 0 means the window has not been closed. "a.b" brings up the character message
    // and adds no level, so the campaign still has one.
    EXPECT_EQ(copy.GetModalResult(), 0);
    EXPECT_EQ(only->EnumLevels(), 1u);
    // Only the offered name is expanded, "$576" to "Great Hall"; a typed reference is accepted and
    // stored as typed.
    wz::test::TypeInto(copy, *copy.GetNameEdit(), L"$576 again");
    wz::test::PressButton(copy, L"ok");
  });
  Press(L"copy_level");
  {
    std::ofstream out(strings);
    out << "<?xml version=\"1.0\"?>\n<strings/>\n";
  }
  // The string table is a singleton that outlives this test, so an empty table is loaded over it,
  // and this must happen before the file is removed.
  wz::misc::CStringTable::Instance().Load(strings.wstring());
  std::filesystem::remove(strings);
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(offered, L"Great Hall");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_incorrect_characters"});
  ASSERT_EQ(only->EnumLevels(), 2u);
  EXPECT_EQ(only->GetLevel(1)->GetName(), L"$576 again");
}

TEST_F(CopyFlows, WithoutAnEditableCampaignANewOneTakesTheCopyOfTheLevelShownBefore) {
  CCampaign* shipped = AddCampaign(L"shipped", 1, false);
  Furnish(*shipped);
  Show(0);
  // Taken before the press, because afterwards the window shows the copy; the last checks use it
  // to see that the source kept its light.
  CLevelData* source = window->GetLevel();
  // Two windows open in turn from one press: first the new campaign, then the copy, which needs a
  // campaign to go into.
  On(L"dialog_new_campaign", [](wz::gui::CWindow& w) { wz::test::PressButton(w, L"ok"); });
  On(L"dialog_level_copy", [](wz::gui::CWindow& w) { wz::test::PressButton(w, L"ok"); });
  Press(L"copy_level");
  ASSERT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 2u);
  CCampaign* made = q5::le::CCampaigns::Instance().GetCampaign(1);
  EXPECT_TRUE(made->GetFlags() & CCampaign::FlagEditable);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // "campaign 3" gives 0, "my campaign 3" gives npos.
  EXPECT_EQ(made->GetId().rfind(L"campaign ", 0), 0u);
  // Its first level (with a layer), then the copy, which is shown.
  ASSERT_EQ(made->EnumLevels(), 2u);
  EXPECT_EQ(made->GetLevel(0)->GetContent().layers.size(), 1u);
  EXPECT_EQ(window->GetCampaign(), made);
  EXPECT_EQ(window->GetLevel(), made->GetLevel(1));
  EXPECT_EQ(made->GetLevel(1)->GetName(), L"Source");
  EXPECT_EQ(made->GetLevel(1)->GetContent().layers.front().lights.size(), 1u);
  EXPECT_EQ(source->GetContent().layers.front().lights.size(), 1u);
  // The read-only level was only looked at: leaving it had nothing to tell.
  EXPECT_TRUE(messages.empty());
}

// Leaving a level of a campaign that cannot be changed tells the user, naming the campaign, only
// when the view holds a change that is not stored; a look, or a change put back, tells nothing.
TEST_F(CopyFlows, LeavingAReadOnlyLevelTellsOnlyOfAChangeNotStored) {
  std::vector<std::wstring> names;
  On(q5::le::kCannotChangeCampaignWindowId, [&](wz::gui::CWindow& w) {
    // Answer records only windows without a step, so this step adds the id itself to keep the
    // messages complete.
    messages.push_back(w.GetId());
    auto* name = dynamic_cast<wz::gui::CLabelWidget*>(w.GetWidget(L"campaign_name", true));
    names.push_back(name ? name->GetText() : L"<no name label>");
    if (name) {
      // The window is laid out around the name.
      EXPECT_LE(name->GetPreferredSize().X, name->GetSize().X);
      // The right edge of the label must not pass the right edge of the window, so a long name
      // widens the window or is wrapped, not cut off.
      EXPECT_LE(name->GetAbsPos(false).X + name->GetSize().X, w.GetAbsPos(false).X + w.GetSize().X);
    }
    wz::test::PressButton(w, L"ok");
  });
  On(L"dialog_new_campaign", [](wz::gui::CWindow& w) { wz::test::PressButton(w, L"ok"); });
  On(L"dialog_level_copy", [](wz::gui::CWindow& w) { wz::test::PressButton(w, L"ok"); });
  // Looked up anew at each use, because every case builds a new window and a kept pointer would
  // refer to a control of the old one.
  auto light = [this] { return window->GetLayers().FindControlById(L"light 1"); };
  auto moveLight = [&] { light()->SetPosition(60.0f, 70.0f); };
  // Another campaign (the editable one), or a copy into a new campaign (none is editable).
  auto otherCampaign = [this] { PickCampaign(1); };
  auto copy = [this] { Press(L"copy_level"); };
  // Each case is a change followed by a way of leaving. The lambdas refer to the helpers above by
  // reference, so the table must not outlive them.
  const struct {
    const char* name;
    bool editableToo;  // an editable campaign beside the read-only one
    std::function<void()> change;
    std::function<void()> leave;
    bool told;
  } cases[] = {
      {"another campaign after a look", true, [] {}, otherCampaign, false},
      {"a copy into a new campaign after a look", false, [] {}, copy, false},
      {"the save button after a look", true, [this] { Press(L"save"); }, otherCampaign, false},
      {"a light moved and put back", true, [&] { moveLight(); light()->SetPosition(40.0f, 50.0f); }, otherCampaign,
       false},
      {"another campaign after a light moved", true, moveLight, otherCampaign, true},
      {"a copy after a layer added", false, [this] { window->AddLayer(); }, copy, true},
      {"another campaign after the light deleted", true,
       [&] {
         // DeleteSelected works on the selection, so the light's tree node is flagged as selected
         // first.
         light()->GetTreeNode()->RaiseFlag(wz::gui::CTreeWidget::CNode::FlagSelected);
         window->DeleteSelected();
       },
       otherCampaign, true},
      {"the save button after a light moved", true, moveLight, [this] { Press(L"save"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    q5::le::CCampaigns::Instance().Clear();
    // The "$1" must reach the label unchanged; it would be lost if the name were treated as a
    // pattern or a string reference.
    CCampaign* shipped = AddCampaign(L"Shipped $1 campaign", 1, false);
    Furnish(*shipped);
    // Decides which way out exists: index 1 is there to pick only with this campaign, and without
    // it a copy has to make a new one.
    if (c.editableToo) AddCampaign(L"mine", 1);
    Show(0);
    ASSERT_NE(light(), nullptr);
    // The whole level as text, so one comparison at the end covers all that the document holds.
    const std::string stored = shipped->GetLevel(0)->GetContent().SaveDocument();
    // Cleared after the level is shown, so only what the change and the leaving bring up is
    // counted.
    messages.clear();
    names.clear();
    c.change();
    c.leave();
    if (c.told) {
      // Comparing with a list of one also rules out a second message, for instance one at the save
      // button and another on leaving.
      EXPECT_EQ(messages, std::vector<std::wstring>{q5::le::kCannotChangeCampaignWindowId});
      EXPECT_EQ(names, std::vector<std::wstring>{L"\"Shipped $1 campaign\""});
    } else {
      EXPECT_TRUE(messages.empty()) << wz::misc::WideToUtf8(messages.empty() ? L"" : messages.front());
    }
    EXPECT_EQ(shipped->GetLevel(0)->GetContent().SaveDocument(), stored) << "the record stays as it was";
    EXPECT_FALSE(shipped->IsModified());
  }
}

TEST_F(LevelFlows, TheLevelButtonEditsTheShownLevelAndItsLineShowsTheNewId) {
  AddCampaign(L"mine", 2);
  Show(0);
  PickLevel(1);
  On(L"dialog_level_edit", [](wz::gui::CWindow& w) {
    auto& d = dynamic_cast<q5::le::CDialogLevelEdit&>(w);
    wz::test::TypeInto(d, *d.GetEdit(q5::le::CDialogLevelEdit::EditId), L"renamed");
    wz::test::PressButton(d, L"ok");
  });
  Press(L"edit_level");
  EXPECT_EQ(window->GetLevel()->GetId(), L"renamed");
  EXPECT_EQ(window->GetLevelList()->GetLine(1), L"renamed");
  EXPECT_EQ(window->GetLevelList()->GetLine(0), L"level 0");
  // Without a level the buttons open nothing.
  PickLevel(-1);
  messages.clear();
  for (const wchar_t* button : {L"edit_level", L"copy_level"}) Press(button);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
