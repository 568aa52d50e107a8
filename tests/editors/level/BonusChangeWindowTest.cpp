// The bonus table window, run modally on the game folder's layout over its own bonus kinds: the
// stored table read with its surplus clamped off and its total shown in green or red, chances
// typed and committed by Enter (numbers that change too little, negative ones, texts that are no
// number), the add button hidden while every bonus is in the table, rows deleted and added back
// with their chances, a row's bonus changed in its combo box (and the press that follows dropped),
// the focused chance committed when another row's list opens, bonuses of one display name kept
// apart, OK and Cancel, damaged offers and layouts, and random edits checked against the lists'
// invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editors/level/dialogs/BonusChangeWindow.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Format.h"
#include "framework/core/Settings.h"
#include "tests/editors/level/EditorWindowRig.h"
#include "tests/support/LogCapture.h"

namespace {

using q5::be::BonusEntry;
using q5::be::CBonusChangeWindow;
using q5::be::CBonusChangeWindowPtrT;
using Table = CBonusChangeWindow::ChanceTableT;

// The id under which Run finds the window in the shipped layout.
const wchar_t kWindow[] = L"brick_template_editor_bonus_change_window";
// The three chances add up to 50, so nothing is clamped until a test raises one, and they all
// differ, so a chance shown in a row tells which offer it came from.
const char kABC[] = "<Bonus id=\"a\" chance=\"10\"/><Bonus id=\"b\" chance=\"15\"/><Bonus id=\"c\" chance=\"25\"/>";

// Gives a chance the two decimals that the row fields and the total label show, so the widgets can
// be compared as text.
std::wstring Chance(float value) { return wz::misc::FormatW(L"%.2f", static_cast<double>(value)); }

// Fixture for the modal tests: Offers builds the bonuses that may be chosen, Show runs the window
// over a table, and the static helpers read the window's lists back for comparison with a Table.
class BonusWindowTest : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    // Display names come from this document and not from the offers. "a" and "twin" deliberately
    // share the name Alpha, and an id that is absent here, such as "d", has no name to show.
    LoadDocument(
        "<Bonuses><bonus id=\"a\" bonus_name=\"Alpha\"/><bonus id=\"b\" bonus_name=\"Beta\"/>"
        "<bonus id=\"c\" bonus_name=\"Gamma\"/><bonus id=\"twin\" bonus_name=\"Alpha\"/></Bonuses>");
  }
  // The possible-bonuses group with these "Bonus" elements.
  const wz::core::CSettingsGroup& Offers(const std::string& bonuses) {
    // Replaces the settings of the call before, so a group returned earlier dangles from here on.
    // Keep the returned reference only until the next Offers call.
    m_Offers = std::make_unique<wz::core::CSettings>();
    EXPECT_TRUE(m_Offers->LoadXmlString("<?xml version=\"1.0\"?>\n<AllPossibleEffect><Bonuses>" + bonuses +
                                        "</Bonuses></AllPossibleEffect>"));
    return m_Offers->GetChild(L"AllPossibleEffect");
  }
  // Shows the shipped window over the table; `step` acts in its modal loop.
  int Show(Table& table, const wz::core::CSettingsGroup& offers, const std::function<void(CBonusChangeWindow&)>& step) {
    // The window gets the caller's table by reference and writes to it on OK, so the table must
    // outlive the run. The return value is the modal result, which is 1 after OK. The member
    // pointer is set before Run so that the step can reach the window.
    window = new CBonusChangeWindow(table, offers);
    return Run(window, kWindow, [&] { step(*window); });
  }
  // The rows as (id, chance) from the window's lists.
  static Table Rows(const CBonusChangeWindow& w) {
    // The chance is taken from the possible list, matched by id, because that is where the window
    // keeps the current value of a bonus whether it has a row or not. The result is a map sorted
    // by id, so the order of the rows is lost; use RowIds where order matters.
    Table rows;
    for (const BonusEntry& row : w.GetRows())
      for (const BonusEntry& entry : w.GetPossible())
        if (entry.id == row.id) rows[row.id] = entry.chance;
    return rows;
  }
  // Keeps the order in which the window shows its rows, which a Table cannot express.
  static std::vector<std::wstring> RowIds(const CBonusChangeWindow& w) {
    std::vector<std::wstring> ids;
    for (const BonusEntry& row : w.GetRows()) ids.push_back(row.id);
    return ids;
  }
  // Tests the exact opaque colour. IsRed is asserted beside it and not derived from it, so a label
  // in some third colour fails both ways.
  static bool IsGreen(const CBonusChangeWindow& w) {
    const wz::graphics::Color c = w.GetChanceLabel()->GetColor();
    return c.a == 255 && c.r == 0 && c.g == 255 && c.b == 0;
  }
  static bool IsRed(const CBonusChangeWindow& w) {
    const wz::graphics::Color c = w.GetChanceLabel()->GetColor();
    return c.a == 255 && c.r == 255 && c.g == 0 && c.b == 0;
  }
  // Leaves the text uncommitted: the stored chance changes only on Enter, on OK or when another
  // row's list opens. A failed ASSERT here returns from this helper only, and the calling step
  // goes on.
  void Type(CBonusChangeWindow& w, int row, const std::wstring& text) {
    ASSERT_NE(w.GetRowEdit(row), nullptr) << row;
    wz::test::TypeInto(w, *w.GetRowEdit(row), text);
  }
  // Hands the press straight to the window's handler, since these buttons are found by row number
  // and not by a widget id as the OK, Cancel and add buttons are.
  static void PressRowDelete(CBonusChangeWindow& w, int row) { w.OnChildAction(L"pressed", w.GetRowDeleteButton(row)); }

  // Set anew by each Show; it holds the window of the latest run.
  CBonusChangeWindowPtrT window;

 private:
  // Owns the tree that the group returned by Offers points into.
  std::unique_ptr<wz::core::CSettings> m_Offers;
};

TEST_F(BonusWindowTest, TheStoredTableLosesItsSurplusFromItsLastRowsAndTheTotalShowsInGreenOnlyAt100) {
  // The surplus over 100 is taken from the last row upwards. 70 + 50 is 20 too much, so b drops to
  // 30. 100 + 5 + 10 is 15 too much: c can give only 10 and becomes 0, then b gives the other 5
  // and becomes 0 too. The empty table is the one case here that is green without a total of 100.
  struct Case {
    const char* name;
    Table stored;
    Table rows;
    const wchar_t* label;
    bool green;
  } const cases[] = {
      {"a 70 and b 50: b lowered to 30", {{L"a", 70}, {L"b", 50}}, {{L"a", 70}, {L"b", 30}}, L"100.00", true},
      {"an empty table", {}, {}, L"0.00", true},
      {"under 100", {{L"a", 20}, {L"c", 30}}, {{L"a", 20}, {L"c", 30}}, L"50.00", false},
      {"a surplus larger than the last chance", {{L"a", 100}, {L"b", 5}, {L"c", 10}}, {{L"a", 100}, {L"b", 0}, {L"c", 0}},
       L"100.00", true},
      {"an id not offered is dropped", {{L"a", 40}, {L"zz", 60}}, {{L"a", 40}}, L"40.00", false},
      {"a negative chance stays", {{L"a", -5}, {L"b", 50}}, {{L"a", -5}, {L"b", 50}}, L"45.00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = c.stored;
    const int result = Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
      EXPECT_EQ(Rows(w), c.rows);
      // The row count is asserted before the loop indexes rows by number; on a failure the step
      // returns without pressing OK.
      ASSERT_EQ(w.GetTable()->GetCellsCount().Y, static_cast<int>(c.rows.size()));
      int row = 0;
      // Walking the expected map in id order matches the row numbers because the window has just
      // loaded its rows from a table sorted the same way.
      for (const auto& [id, chance] : c.rows) {
        EXPECT_EQ(w.GetRowEdit(row)->GetText(), Chance(chance));
        // A combo line stands for an id through the row's line ids. With no line selected, a
        // negative index would turn into a huge one and at() would throw instead of reading out of
        // bounds.
        EXPECT_EQ(w.GetRowLineIds(row).at(static_cast<std::size_t>(w.GetRowCombo(row)->GetSelectedLine())), id);
        ++row;
      }
      EXPECT_EQ(w.GetChanceLabel()->GetText(), c.label);
      EXPECT_EQ(IsGreen(w), c.green);
      EXPECT_EQ(IsRed(w), !c.green);
      wz::test::PressButton(w, L"ok_button");
    });
    EXPECT_EQ(result, 1);
    // OK stores the displayed rows and chances, nothing else.
    EXPECT_EQ(table, c.rows);
  }
  // The first row's combo box offers the free bonus and its own, in the offers' order.
  Table table{{L"b", 20}};
  Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
    EXPECT_EQ(w.GetRowLineIds(0), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    // The caption reads the display name from the document, not the id "b".
    EXPECT_EQ(w.GetRowCombo(0)->GetCaption()->GetText(), L"Beta");
    wz::test::PressButton(w, L"cancel_button");
  });
}

TEST_F(BonusWindowTest, EnterCommitsATypedChanceClampedToTheTotalAndATextThatIsNoNumberKeepsTheChance) {
  // b holds 30 throughout, so a can take at most 70: 80 is cut to that. 40.0005 differs from 40 by
  // 0.0005, below the 0.001 step, and is ignored. 1e39 is past the largest float, about 3.4e38,
  // and counts as no number. A negative value is stored and lowers the total: -5 + 30 = 25.
  struct Case {
    const char* name;
    const wchar_t* typed;
    float chance;  // of a afterwards; b holds 30
    const wchar_t* label;
    bool green;
  } const cases[] = {
      {"80 while the others hold 30 gives 70", L"80", 70, L"100.00", true},
      {"a change under 0.001 keeps the stored value", L"40.0005", 40, L"70.00", false},
      {"a negative chance stays", L"-5", -5, L"25.00", false},
      {"a fraction", L"55.5", 55.5f, L"85.50", false},
      {"a plus sign", L"+60", 60, L"90.00", false},
      {"an empty text keeps it", L"", 40, L"70.00", false},
      {"a word keeps it", L"abc", 40, L"70.00", false},
      {"trailing letters keep it", L"12x", 40, L"70.00", false},
      {"a number beyond the float range keeps it", L"1e39", 40, L"70.00", false},
      {"not a number keeps it", L"nan", 40, L"70.00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table{{L"a", 40}, {L"b", 30}};
    // Starts as true so that the check after the run also fails if the step never got as far as
    // Enter.
    bool left = true;
    Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
      Type(w, 0, c.typed);
      EXPECT_EQ(Rows(w).at(L"a"), 40.0f) << "typing alone commits nothing";
      w.OnKeyDown(CBonusChangeWindow::kKeyEnter, 0, 0, false);
      // Has to be read here, before the Cancel press below closes the window itself.
      left = host.IsLeft();
      EXPECT_FLOAT_EQ(Rows(w).at(L"a"), c.chance);
      // The field held the raw typed text, such as "40.0005" or "abc", so finding two decimals of
      // the stored chance proves that Enter rewrote it even when nothing was committed.
      EXPECT_EQ(w.GetRowEdit(0)->GetText(), Chance(c.chance)) << "the refresh shows the stored chance";
      EXPECT_EQ(w.GetChanceLabel()->GetText(), c.label);
      EXPECT_EQ(IsGreen(w), c.green);
      EXPECT_EQ(IsRed(w), !c.green);
      wz::test::PressButton(w, L"cancel_button");
    });
    EXPECT_FALSE(left) << "Enter in a chance field does not close the window";
    EXPECT_EQ(table, (Table{{L"a", 40}, {L"b", 30}})) << "Cancel leaves the caller's table";
  }
  // OK takes a typed chance that was not committed yet.
  Table table{{L"a", 40}, {L"b", 30}};
  Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
    Type(w, 1, L"12");
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(table, (Table{{L"a", 40}, {L"b", 12}}));
}

TEST_F(BonusWindowTest, WithEveryBonusInTheTableAddIsHiddenAndADeletedBonusComesBackWithItsChance) {
  Table table{{L"a", 10}, {L"b", 15}, {L"c", 25}};
  const int result = Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
    // Both low flag bits set is the hidden state here, and both clear is the visible one; the
    // tests compare the pair and not a single bit.
    EXPECT_EQ(w.GetAddButton()->GetFlags() & 3u, 3u);
    EXPECT_TRUE(w.GetFree().empty());
    // The other two rows hold 10 + 25, which leaves room for 65, so 33 is stored uncut.
    Type(w, 1, L"33");
    w.OnKeyDown(CBonusChangeWindow::kKeyEnter, 0, 0, false);
    PressRowDelete(w, 1);
    EXPECT_EQ(RowIds(w), (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(w.GetTable()->GetCellsCount().Y, 2);
    EXPECT_EQ(w.GetAddButton()->GetFlags() & 3u, 0u);
    // Asserted, because the next line indexes the first free entry.
    ASSERT_EQ(w.GetFree().size(), 1u);
    EXPECT_EQ(w.GetFree()[0].id, L"b");
    EXPECT_EQ(w.GetChanceLabel()->GetText(), L"35.00");
    // b comes back at the end, not at its old place, and with the edited 33 instead of the offered
    // 15, since deleting a row leaves its chance in the possible list. 35 + 33 stays under 100, so
    // nothing is cut.
    wz::test::PressButton(w, L"add_button");
    EXPECT_EQ(RowIds(w), (std::vector<std::wstring>{L"a", L"c", L"b"}));
    EXPECT_EQ(w.GetRowEdit(2)->GetText(), L"33.00");
    EXPECT_EQ(w.GetAddButton()->GetFlags() & 3u, 3u);
    // With nothing free the add button does nothing.
    wz::test::PressButton(w, L"add_button");
    EXPECT_EQ(w.GetRows().size(), 3u);
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(table, (Table{{L"a", 10}, {L"b", 33}, {L"c", 25}}));

  // Adding a row picks the first unused bonus; its chance is cut to what is left of 100. The
  // window does not resize.
  table = {{L"a", 60}, {L"c", 30}};
  Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
    const wz::misc::Vector<float> size = w.GetSize();
    wz::test::PressButton(w, L"add_button");
    EXPECT_EQ(RowIds(w), (std::vector<std::wstring>{L"a", L"c", L"b"}));
    EXPECT_EQ(Rows(w).at(L"b"), 10.0f);
    EXPECT_EQ(w.GetSize(), size);
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(table, (Table{{L"a", 60}, {L"b", 10}, {L"c", 30}}));
}

TEST_F(BonusWindowTest, ChangingARowsBonusShowsItsOwnChanceAndTheNextOkCancelOrAddPressIsDropped) {
  // After a line is chosen the window ignores one following press of OK, Cancel or add. A row's
  // delete button is exempt, but its press uses up the flag all the same.
  struct Case {
    const char* name;
    const wchar_t* next;  // the button pressed after the line was chosen; null: a row's delete button
    bool dropped;
  } const cases[] = {
      {"OK dropped", L"ok_button", true},
      {"Cancel dropped", L"cancel_button", true},
      {"Add dropped", L"add_button", true},
      {"a delete press is handled", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table{{L"a", 10}, {L"b", 15}};
    const int result = Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
      // Row 0 offers its own a and the free c.
      ASSERT_EQ(w.GetRowLineIds(0), (std::vector<std::wstring>{L"a", L"c"}));
      w.GetRowCombo(0)->SelectLine(1, true);
      EXPECT_TRUE(w.IsIgnoreNext());
      EXPECT_EQ(RowIds(w), (std::vector<std::wstring>{L"c", L"b"}));
      EXPECT_EQ(w.GetRowEdit(0)->GetText(), L"25.00") << "the new bonus's own chance";
      EXPECT_EQ(w.GetRowEdit(1)->GetText(), L"15.00");
      ASSERT_EQ(w.GetFree().size(), 1u);
      EXPECT_EQ(w.GetFree()[0].id, L"a");
      if (c.next)
        wz::test::PressButton(w, c.next);
      else
        PressRowDelete(w, 1);
      EXPECT_FALSE(w.IsIgnoreNext());
      EXPECT_FALSE(host.IsLeft());
      // A dropped add has to leave two rows: a is free at this point, so a handled press would
      // have made it three.
      EXPECT_EQ(w.GetRows().size(), c.dropped ? 2u : 1u);
      // A mouse-up clears the flag in any case; then OK closes. (Row 0's own line again: no change.)
      const std::vector<std::wstring>& lines = w.GetRowLineIds(0);
      w.GetRowCombo(0)->SelectLine(static_cast<int>(std::find(lines.begin(), lines.end(), L"c") - lines.begin()), true);
      EXPECT_EQ(RowIds(w).front(), L"c");
      // Choosing the line that is already selected sets the flag too, though no row changes.
      EXPECT_TRUE(w.IsIgnoreNext());
      w.OnMouseUp(wz::misc::Vector<int>(1, 1), 0, 0, false);
      EXPECT_FALSE(w.IsIgnoreNext());
      EXPECT_TRUE(w.IsActionsEnabled());
      wz::test::PressButton(w, L"ok_button");
      EXPECT_TRUE(host.IsLeft());
    });
    // The result is 1 even where Cancel was pressed first, because that press was dropped and the
    // later OK closed the window.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(table.count(L"b"), c.dropped ? 1u : 0u);
  }
}

TEST_F(BonusWindowTest, OpeningAnotherRowsListCommitsTheFocusedChanceWithoutRefresh) {
  Table table{{L"a", 10}, {L"b", 15}};
  Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
    Type(w, 0, L"20");
    // Opening row 1's list stores the 20 typed in row 0, but nothing is redrawn: the label still
    // shows 10 + 15 and the field keeps "20" instead of "20.00".
    w.GetRowCombo(1)->ShowList(true);
    EXPECT_EQ(Rows(w).at(L"a"), 20.0f);
    EXPECT_EQ(w.GetChanceLabel()->GetText(), L"25.00") << "no refresh yet";
    EXPECT_EQ(w.GetRowEdit(0)->GetText(), L"20");
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(table, (Table{{L"a", 20}, {L"b", 15}}));
}

TEST_F(BonusWindowTest, BonusesOfOneDisplayNameStayApart) {
  const auto& offers = Offers("<Bonus id=\"a\" chance=\"10\"/><Bonus id=\"twin\" chance=\"5\"/><Bonus id=\"b\" chance=\"15\"/>");
  Table table{{L"b", 10}};
  Show(table, offers, [&](CBonusChangeWindow& w) {
    ASSERT_EQ(w.GetRowLineIds(0), (std::vector<std::wstring>{L"a", L"twin", L"b"}));
    EXPECT_EQ(w.GetRowCombo(0)->GetLine(0), w.GetRowCombo(0)->GetLine(1)) << "both read Alpha";
    w.GetRowCombo(0)->SelectLine(1, true);
    EXPECT_EQ(RowIds(w), (std::vector<std::wstring>{L"twin"}));
    EXPECT_EQ(w.GetRowEdit(0)->GetText(), L"5.00");
    // Clears the flag set by the choice; without it the OK press would be dropped and the window
    // would stay open.
    w.OnMouseUp(wz::misc::Vector<int>(1, 1), 0, 0, false);
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(table, (Table{{L"twin", 5}}));
}

TEST_F(BonusWindowTest, AClickOnAnOpenListBeyondTheTableReachesTheRowsComboBox) {
  Table table{{L"a", 10}};
  Show(table, Offers(kABC), [&](CBonusChangeWindow& w) {
    wz::gui::CComboBoxWidget* combo = w.GetRowCombo(0);
    combo->ShowList(true);
    ASSERT_TRUE(combo->IsListShown());
    // The middle of the list's last line (c), in the window's coordinates.
    const wz::gui::CListWidgetPtrT& list = combo->GetList();
    const auto& lines = list->GetLines();
    ASSERT_EQ(lines.size(), 3u);
    // The list's absolute position plus the line's offset plus half its size is the line's centre.
    // It is worked out before the click, which may change the list these references point into.
    const wz::misc::Vector<float> at =
        list->GetAbsPos(false) + lines[2]->GetOffset() + lines[2]->GetSize() * 0.5f;
    const wz::misc::Vector<int> pos(static_cast<int>(at.X), static_cast<int>(at.Y));
    // The press chooses the line and sets the ignore flag, and the release at the same point
    // clears it, so the OK below is handled.
    w.OnMouseDown(pos, 0, 0, false);
    w.OnMouseUp(pos, 0, 0, false);
    EXPECT_EQ(RowIds(w), (std::vector<std::wstring>{L"c"}));
    EXPECT_FALSE(w.IsIgnoreNext()) << "cleared by the mouse-up";
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(table, (Table{{L"c", 25}}));
}

TEST_F(BonusWindowTest, DamagedOffersAndLayoutsLoadWithoutCrashAndOfferOnlyReadableBonuses) {
  wz::test::LogCapture log;
  // The first "a" wins although its chance is unreadable, and the later one with 7 is left out as
  // a repeat. An element before the first "Bonus" is not offered, while "Extra" after it is taken
  // like any other bonus.
  const auto& offers = Offers(
      "<Other id=\"before\"/><Bonus id=\"a\" chance=\"junk\"/><Bonus chance=\"5\"/><Bonus id=\"\" chance=\"5\"/>"
      "<Bonus id=\"a\" chance=\"7\"/><Extra id=\"b\" chance=\"1e50\"/><Bonus id=\"c\"/><Bonus id=\"d\" chance=\"nan\"/>");
  // "nobody" is not among the offers and gets no row; a and b keep their stored 30 and 20,
  // whatever their damaged offers say.
  Table table{{L"a", 30}, {L"b", 20}, {L"nobody", 50}};
  Show(table, offers, [&](CBonusChangeWindow& w) {
    std::vector<std::wstring> ids;
    for (const BonusEntry& entry : w.GetPossible()) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"a", L"b", L"c", L"d"})) << "no id, an empty or repeated id left out";
    EXPECT_EQ(w.GetPossible()[3].chance, 0.0f);
    // Of the four offers a and b have rows, which leaves c and d free, in that order.
    EXPECT_EQ(w.GetFree().size(), 2u);
    EXPECT_EQ(w.GetFree()[0].name, L"Gamma");
    EXPECT_EQ(w.GetFree()[1].name, L"") << "a bonus without a definition has no name";
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_EQ(table, (Table{{L"a", 30}, {L"b", 20}}));
  EXPECT_TRUE(log.ContainsText(L"junk"));

  // No "Bonuses" at all: nothing offered, the table empties on OK.
  table = {{L"a", 30}};
  // Declared outside the call because the window reads a group inside it during the whole run.
  wz::core::CSettings empty;
  ASSERT_TRUE(empty.LoadXmlString("<?xml version=\"1.0\"?>\n<AllPossibleEffect/>"));
  Show(table, empty.GetChild(L"AllPossibleEffect"), [&](CBonusChangeWindow& w) {
    EXPECT_TRUE(w.GetPossible().empty());
    // The button is hidden whenever nothing is free, so also when nothing was offered and there
    // are no rows.
    EXPECT_EQ(w.GetAddButton()->GetFlags() & 3u, 3u);
    wz::test::PressButton(w, L"ok_button");
  });
  EXPECT_TRUE(table.empty());

  // Without a row template no rows are shown; OK writes the table as loaded and
  // clamped. One without the widgets binds nothing and handles nothing.
  LoadDocument(
      "<GUI><window id=\"rowless\"><table_widget id=\"bonus_table_widget\"/><button_widget id=\"ok_button\"/>"
      "<button_widget id=\"cancel_button\"/><button_widget id=\"add_button\"/><label_widget id=\"chance_label\"/>"
      "</window><window id=\"bare\"/></GUI>");
  // The document loaded last is the last child, which keeps the two test windows apart from the
  // bonus definitions loaded in SetUp.
  const wz::core::CSettingsGroup& gui = *services.settings.GetChildren().back();
  table = {{L"a", 70}, {L"b", 50}};
  // Built and loaded by hand instead of through Show, so no modal loop runs and the handlers are
  // called directly.
  CBonusChangeWindowPtrT rowless(new CBonusChangeWindow(table, Offers(kABC)));
  rowless->Load(gui.GetChildByAttribute(L"window", L"id", L"rowless"), wz::core::GetGuiTemplates());
  EXPECT_FALSE(rowless->HasRowTemplate());
  EXPECT_EQ(rowless->GetTable()->GetCellsCount().Y, 0);
  rowless->OnChildAction(L"pressed", rowless->GetOkButton().get());
  EXPECT_EQ(table, (Table{{L"a", 70}, {L"b", 30}}));

  table = {{L"a", 70}};
  // This Offers call frees the settings that the rowless window was given, so that window must not
  // be used from here on.
  CBonusChangeWindowPtrT bare(new CBonusChangeWindow(table, Offers(kABC)));
  bare->Load(gui.GetChildByAttribute(L"window", L"id", L"bare"), wz::core::GetGuiTemplates());
  EXPECT_TRUE(log.ContainsText(L"Cannot found widget with id=\"bonus_table_widget\""));
  // With no widgets bound, these handlers have nothing to work on; they must return without
  // following a missing button, field or table.
  bare->OnChildAction(L"pressed", nullptr);
  bare->OnKeyDown(CBonusChangeWindow::kKeyEnter, 0, 0, false);
  bare->OnMouseDown(wz::misc::Vector<int>(5, 5), 0, 0, false);
  bare->OnMouseUp(wz::misc::Vector<int>(5, 5), 0, 0, false);
  EXPECT_EQ(table, (Table{{L"a", 70}}));
}

// Random edits through the window's own handlers; after each, the lists keep their invariants and
// the widgets show them.
TEST_F(BonusWindowTest, RandomEditsKeepTheRowsUniqueTheFreeListTheRestAndTheTableInStep) {
  // Used both as offered and as typed chances: plain numbers, a negative one, texts that are no
  // number, and 1e40, which no float can hold.
  const char* const chances[] = {"10", "0", "-3", "55.5", "", "x", "1e40", "100", "33.333"};
  // The seed is fixed, so a failing round comes back on the next run of the same build.
  std::mt19937 random(20261215u);
  for (int round = 0; round < 12; ++round) {
    std::string bonuses;
    // One to six elements draw their ids from k0 to k4, so six of them repeat at least one id.
    const int kinds = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < kinds; ++k)
      bonuses += "<Bonus id=\"k" + std::to_string(random() % 5) + "\" chance=\"" + chances[random() % 9] + "\"/>";
    Table table;
    // k5 is never offered, so a row for it must be dropped. Three chances of up to 89 can reach
    // 267, which makes the clamping on load part of the test; equal ids leave fewer than three
    // entries.
    for (int k = 0; k < 3; ++k) table[L"k" + std::to_wstring(random() % 6)] = static_cast<float>(random() % 90);
    SCOPED_TRACE(bonuses);
    Show(table, Offers(bonuses), [&](CBonusChangeWindow& w) {
      for (int step = 0; step < 40; ++step) {
        const int rows = static_cast<int>(w.GetRows().size());
        // Without rows the modulo would divide by zero; the 0 used instead is never taken as a
        // row, since the cases that need one check the count first.
        const int row = rows ? static_cast<int>(random() % static_cast<unsigned>(rows)) : 0;
        switch (random() % 5) {
          case 0: wz::test::PressButton(w, L"add_button"); break;
          case 1:
            if (rows) PressRowDelete(w, row);
            break;
          case 2:
            if (rows) {
              Type(w, row, wz::misc::AnsiToWide(chances[random() % 9]));
              w.OnKeyDown(CBonusChangeWindow::kKeyEnter, 0, 0, false);
            }
            break;
          case 3:
            // A click on a line: chosen on the press, then the mouse-up.
            if (rows && w.GetRowCombo(row)->EnumLines() > 0) {
              // The release follows at once, as in a real click; otherwise the flag would swallow
              // a later add press.
              w.GetRowCombo(row)->SelectLine(static_cast<int>(random() % w.GetRowCombo(row)->EnumLines()), true);
              w.OnMouseUp(wz::misc::Vector<int>(1, 1), 0, 0, false);
            }
            break;
          default: w.OnMouseUp(wz::misc::Vector<int>(1, 1), 0, 0, false); break;
        }
        // Rows unique, free = offers minus rows in offer order, one table row per row.
        std::vector<std::wstring> expectedFree;
        for (const BonusEntry& entry : w.GetPossible()) {
          int inRows = 0;
          for (const BonusEntry& r : w.GetRows()) inRows += r.id == entry.id ? 1 : 0;
          // Counting the matches, instead of stopping at the first, catches a bonus that has two
          // rows.
          ASSERT_LE(inRows, 1);
          if (!inRows) expectedFree.push_back(entry.id);
        }
        std::vector<std::wstring> free;
        for (const BonusEntry& f : w.GetFree()) free.push_back(f.id);
        ASSERT_EQ(free, expectedFree);
        ASSERT_EQ(w.GetTable()->GetCellsCount().Y, static_cast<int>(w.GetRows().size()));
        float total = 0.0f;
        for (const auto& [id, chance] : Rows(w)) {
          ASSERT_TRUE(std::isfinite(chance));
          total += chance;
        }
        // Compared as two-decimal text, because the last bits of a float sum can depend on the
        // order of adding and Rows adds in id order.
        ASSERT_EQ(w.GetChanceLabel()->GetText(), Chance(total));
        for (int r = 0; r < static_cast<int>(w.GetRows().size()); ++r)
          ASSERT_EQ(w.GetRowLineIds(r).at(static_cast<std::size_t>(w.GetRowCombo(r)->GetSelectedLine())),
                    w.GetRows()[static_cast<std::size_t>(r)].id);
      }
      // Makes sure that no pending flag drops the OK press that ends the run.
      w.OnMouseUp(wz::misc::Vector<int>(1, 1), 0, 0, false);
      wz::test::PressButton(w, L"ok_button");
    });
    // Only k0 to k4 can be offered and OK writes nothing but rows, so five is the upper limit.
    EXPECT_LE(table.size(), 5u);
  }
}

}  // namespace
