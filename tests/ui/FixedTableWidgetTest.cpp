// The fixed table: an empty table, the selection and its notices, filling cells, the scroll range
// and the cells' places, the delayed hint, the select modes and their actions, what a frame draws,
// and damaged layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/gui/WidgetFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/FixedTableSupport.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using T = CFixedTableWidget;

const char* kGrid = "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"4\" ";

wz::test::ProbePtr Icon(const wchar_t* id) {
  wz::test::ProbePtr probe(new wz::test::Probe(id));
  probe->SetSize(40, 40);
  return probe;
}

TEST_F(FixedTableTest, BothTypesAreRegisteredWithTheWidgetFactory) {
  for (const wchar_t* name : {L"fixed_table_widget", L"fixed_slider_widget"}) {
    std::unique_ptr<wz::gui::CWidget> widget(wz::gui::GetWidgetFactory().CreateObject(name));
    EXPECT_NE(widget.get(), nullptr) << name;
  }
  std::unique_ptr<wz::gui::CWidget> table(wz::gui::GetWidgetFactory().CreateObject(L"fixed_table_widget"));
  EXPECT_NE(dynamic_cast<CFixedTableWidget*>(table.get()), nullptr);
}

TEST_F(FixedTableTest, WithoutRowsMovesAreNeitherHandledNorPassedOnAndNoCellExists) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"0\" visible_height=\"3\"");
  std::vector<std::wstring> journal;
  wz::test::ProbePtr child(new wz::test::Probe(L"child", 0, wz::gui::CWidget::BroadcastOnMouseMove, &journal));
  child->SetSize(160, 120);
  table->AddWidget(child);
  EXPECT_FALSE(table->OnMouseMove(Vector<int>(10, 10), 0, false));
  EXPECT_FALSE(table->OnMouseMove(Vector<int>(10, 10), 0, true));
  EXPECT_TRUE(journal.empty());
  for (int r = -1; r <= 3; ++r)
    for (int c = -1; c <= 4; ++c) EXPECT_EQ(table->GetCell(r, c), nullptr) << r << "," << c;
  // Once a row exists the move reaches the child.
  ASSERT_TRUE(table->AddRow());
  table->OnMouseMove(Vector<int>(10, 10), 0, false);
  EXPECT_FALSE(journal.empty());
  EXPECT_NE(table->GetCell(0, 3), nullptr);
}

TEST_F(FixedTableTest, SelectingCellsNotifiesByTheGivenIndices) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"3\" visible_height=\"3\"");
  struct Case {
    int row, column;
    bool force;
    Vector<int> selected;
    long notices;  // "cell_selected" so far
  } cases[] = {
      {-1, -1, false, {-1, -1}, 0},  // nothing selected: no notice
      {5, 0, false, {-1, -1}, 1},    // outside: stored as (-1, -1), noticed
      {5, 0, false, {-1, -1}, 2},    // the same call again: compared by the given indices
      {1, 2, false, {2, 1}, 3},      {1, 2, false, {2, 1}, 3},  // unchanged: silent
      {1, 2, true, {2, 1}, 4},       // forced
      {0, 4, false, {-1, -1}, 5},    // column outside
  };
  for (const Case& c : cases) {
    table->SetSelectedCell(c.row, c.column, c.force);
    EXPECT_EQ(table->GetSelectedCell(), c.selected) << c.row << "," << c.column;
    EXPECT_EQ(owner->Count(L"cell_selected"), c.notices) << c.row << "," << c.column;
  }
}

TEST_F(FixedTableTest, SetCellFillsTheLastRowThenAddsOne) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"1\" visible_height=\"3\"");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table->SetCell(Icon(L"i"), -1, -1), Vector<int>(c, 0));
  // The last row is full: a new row, column 0.
  EXPECT_EQ(table->SetCell(Icon(L"n"), -1, -1), Vector<int>(0, 1));
  EXPECT_EQ(table->GetSizeInCells(), Vector<int>(4, 2));
  for (int c = 1; c < 4; ++c) table->SetCell(Icon(L"f"), 1, c);
  // Column 2 of the last row emptied: it is the one taken.
  table->GetCell(1, 2)->RemoveAllWidgets();
  EXPECT_EQ(table->SetCell(Icon(L"g"), -1, -1), Vector<int>(2, 1));
  EXPECT_EQ(table->GetSizeInCells().Y, 2);
  // Inside the table: that cell; a widget enables it, null disables it.
  EXPECT_EQ(table->SetCell(Icon(L"h"), 1, 1), Vector<int>(1, 1));
  EXPECT_NE(table->GetFlagsOfCell(1, 1) & T::FlagCellEnabled, 0);
  EXPECT_EQ(table->SetCell(nullptr, 1, 1), Vector<int>(1, 1));
  EXPECT_EQ(table->GetFlagsOfCell(1, 1) & T::FlagCellEnabled, 0);
  // A disabled cell is never selected, by click, hover or double click.
  table->SetSelectedCell(-1, -1, true);
  const Vector<int> onCell(1 * 40 + 5, 1 * 40 + 5);
  table->OnMouseDown(onCell, wz::gui::CWidget::LeftButton, 0, false);
  table->OnDoubleClick(onCell, 0, false);
  table->SetSelectMode(T::ModeOverSelect);
  table->OnMouseMove(onCell, 0, false);
  EXPECT_EQ(table->GetSelectedCell(), Vector<int>(-1, -1));
  // An empty table starts a row of its own.
  auto empty = Make(std::string(kGrid) + "size_in_imagebox_y=\"0\" visible_height=\"3\"");
  EXPECT_EQ(empty->SetCell(Icon(L"a"), 7, 7), Vector<int>(0, 0));
  EXPECT_EQ(empty->GetSizeInCells(), Vector<int>(4, 1));
}

TEST_F(FixedTableTest, ClearRemovesEveryCellWidget) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"2\" visible_height=\"3\"");
  const std::size_t children = table->GetWidgets().size();
  table->SetSelectedCell(1, 1, false);
  table->Clear();
  table->Update();
  EXPECT_EQ(table->GetSizeInCells(), Vector<int>(4, 0));
  EXPECT_EQ(table->GetWidgets().size(), children - 2 * 8);
  EXPECT_EQ(table->GetCell(0, 0), nullptr);
  EXPECT_EQ(table->GetSelectedCell(), Vector<int>(1, 1));
}

TEST_F(FixedTableTest, TheScrollRangeFollowsTheRowsAndMovesTheCells) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"10\" visible_height=\"3\"");
  const auto& scroll = table->GetScroll();
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->GetFlags() & (wz::gui::CWidget::FlagHidden | wz::gui::CWidget::FlagDisabled), 0u);
  EXPECT_FLOAT_EQ(scroll->GetMaxValue(), 400.0f);
  EXPECT_FLOAT_EQ(scroll->GetPageSize(), 120.0f);
  EXPECT_FLOAT_EQ(scroll->GetWheelFactor(), 20.0f);
  EXPECT_FLOAT_EQ(scroll->GetStep(), 40.0f);
  EXPECT_EQ(table->GetSize(), Vector<float>(160 + scroll->GetSize().X, 120));
  EXPECT_EQ(scroll->GetOffset(), Vector<float>(160, 0));
  EXPECT_FLOAT_EQ(scroll->GetSize().Y, 120.0f);

  scroll->SetValue(80.0f);
  EXPECT_FLOAT_EQ(table->GetCell(0, 0)->GetOffset().Y, -80.0f);
  EXPECT_FLOAT_EQ(table->GetCell(3, 2)->GetOffset().Y, 40.0f);
  EXPECT_FLOAT_EQ(table->GetCell(3, 2)->GetOffset().X, 80.0f);
  // The scroll value reached the owner through the table.
  EXPECT_GE(owner->Count(L"value_changed"), 1);
  // One wheel notch over the table (no child takes it) moves half a cell.
  EXPECT_TRUE(table->OnMouseWheel(Vector<int>(10, 10), -1, 0, false));
  EXPECT_FLOAT_EQ(scroll->GetValue(), 100.0f);
  EXPECT_FLOAT_EQ(table->GetCell(0, 0)->GetOffset().Y, -100.0f);

  // Three or fewer rows in the view: the bar hides, its value returns to 0 and so do the cells.
  table->SetVisibleSizeInCells(10, 4);
  EXPECT_NE(scroll->GetFlags() & wz::gui::CWidget::FlagHidden, 0u);
  EXPECT_NE(scroll->GetFlags() & wz::gui::CWidget::FlagDisabled, 0u);
  EXPECT_FLOAT_EQ(scroll->GetValue(), 0.0f);
  for (int r = 0; r < 10; ++r) EXPECT_FLOAT_EQ(table->GetCell(r, 1)->GetOffset().Y, r * 40.0f) << r;
  // A hidden bar takes no wheel.
  EXPECT_FALSE(table->OnMouseWheel(Vector<int>(10, 10), -1, 0, false));

  // Three rows in a view of three, after a scroll: the same.
  table->SetVisibleSizeInCells(3, 4);
  scroll->SetValue(80.0f);
  ASSERT_FLOAT_EQ(table->GetCell(0, 0)->GetOffset().Y, -80.0f);
  table->Clear();
  for (int r = 0; r < 3; ++r) ASSERT_TRUE(table->AddRow());
  EXPECT_NE(scroll->GetFlags() & wz::gui::CWidget::FlagHidden, 0u);
  EXPECT_FLOAT_EQ(scroll->GetValue(), 0.0f);
  for (int r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(table->GetCell(r, 3)->GetOffset().Y, r * 40.0f) << r;
}

TEST_F(FixedTableTest, AScrolledFrameShowsTheRowsInsideTheViewOnly) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"10\" visible_height=\"3\"");
  table->SetOffset(20, 20);
  // Row 2 holds a white probe in column 1; the selection is row 3, column 0.
  wz::test::ProbePtr probe = Icon(L"p");
  probe->fill = true;
  table->SetCell(probe, 2, 1);
  table->SetSelectedCell(3, 0, false);
  DrawOwner();
  // Unscrolled: rows 0 to 2 in the view, row 3 (the selection) clipped below it.
  EXPECT_EQ(At(25, 25), kBack & 0xFFFFFFu);
  EXPECT_EQ(At(65, 105), 0xFFFFFFu);
  EXPECT_EQ(At(25, 145), 0u);
  table->GetScroll()->SetValue(80.0f);
  DrawOwner();
  // Row 2 now starts at the top of the view, row 3 below it with the selection image.
  EXPECT_EQ(At(65, 25), 0xFFFFFFu);
  EXPECT_EQ(At(25, 65), kSel & 0xFFFFFFu);
  EXPECT_EQ(At(65, 65), kBack & 0xFFFFFFu);
  // Nothing above the view (row 1 is scrolled out).
  EXPECT_EQ(At(25, 15), 0u);
}

TEST_F(FixedTableTest, TheSelectionIsDrawnUnderOrOverTheCellAndHiddenCellsNotAtAll) {
  for (const bool before : {true, false}) {
    auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"1\" visible_height=\"1\" draw_selection_before_cell=\"" +
                          (before ? "true" : "false") + "\"",
                      "", false);
    // A white probe over the left half of cell 0.
    wz::test::ProbePtr probe(new wz::test::Probe(L"p"));
    probe->SetSize(20, 40);
    probe->fill = true;
    table->SetCell(probe, 0, 0);
    table->SetSelectedCell(0, 0, false);
    table->SetFlagToCell(0, 2, T::FlagCellVisible, false);
    DrawOwner();
    EXPECT_EQ(At(5, 5), before ? 0xFFFFFFu : (kSel & 0xFFFFFFu)) << before;
    EXPECT_EQ(At(30, 5), kSel & 0xFFFFFFu) << before;
    EXPECT_EQ(At(45, 5), kBack & 0xFFFFFFu) << before;
    EXPECT_EQ(At(85, 5), 0u) << before;  // the cell without FlagCellVisible
    EXPECT_EQ(At(125, 5), kBack & 0xFFFFFFu) << before;
    owner->RemoveWidget(table.get());
    owner->Update();
  }
}

TEST_F(FixedTableTest, CellFlagsAndHintsAreSetOnlyInsideTheTable) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"2\" visible_height=\"2\"");
  struct Case {
    int flags;  // before
    int flag;
    bool on;
    int expected;
  } cases[] = {
      {2, 1, true, 3},  {3, 1, true, 3},  {3, 1, false, 2}, {2, 1, false, 2},
      {7, 5, false, 2}, {2, 5, true, 7},  {3, 5, true, 3},  // on: only when none of the bits is set
       {1, 5, false, 4},  // any bit set: XOR
  };
  for (const Case& c : cases) {
    table->SetFlagsToCell(1, 3, c.flags);
    table->SetFlagToCell(1, 3, c.flag, c.on);
    EXPECT_EQ(table->GetFlagsOfCell(1, 3), c.expected) << c.flags << " " << c.flag << " " << c.on;
  }
  table->SetFlagsToCell(2, 0, 7);
  table->SetFlagToCell(-1, 0, 1, true);
  table->SetHintToCell(0, 4, L"x");
  table->SetHintToCell(1, 1, L"hint");
  EXPECT_EQ(table->GetHintOfCell(1, 1), L"hint");
  EXPECT_EQ(table->GetHintOfCell(0, 4), L"");
  EXPECT_EQ(table->GetHintOfCell(9, 9), L"");
}

TEST_F(FixedTableTest, OverSelectNoticesEveryMoveAndClearsOverADisabledCell) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"2\" visible_height=\"2\"");
  table->SetSelectMode(T::ModeOverSelect);
  table->SetCell(Icon(L"a"), 0, 0);
  table->SetCell(Icon(L"b"), 0, 1);
  struct Case {
    Vector<int> pos;
    Vector<int> selected;
  } cases[] = {
      {{5, 5}, {0, 0}},   {{6, 6}, {0, 0}},     {{45, 5}, {1, 0}},
      {{85, 5}, {-1, -1}},  // no widget: disabled
      {{5, 45}, {-1, -1}},  {{500, 5}, {-1, -1}},  // outside every cell
      {{5, 5}, {0, 0}},
  };
  long notices = 0;
  for (const Case& c : cases) {
    table->OnMouseMove(c.pos, 0, false);
    EXPECT_EQ(table->GetSelectedCell(), c.selected) << c.pos.X << "," << c.pos.Y;
    EXPECT_EQ(owner->Count(L"cell_selected"), ++notices) << c.pos.X << "," << c.pos.Y;
  }
}

TEST_F(FixedTableTest, ClicksSelectTheEnabledCellAndAlwaysReportTheClick) {
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"2\" visible_height=\"2\"");
  table->SetCell(Icon(L"a"), 0, 0);
  table->SetCell(Icon(L"b"), 1, 3);
  struct Case {
    int mode;
    Vector<int> pos;
    int button;
    bool doubleClick;
    Vector<int> selected;
    long clicks, doubles;
  } cases[] = {
      {T::ModeClickSelect, {125, 45}, 0, false, {3, 1}, 1, 0},
      {T::ModeClickSelect, {45, 5}, 0, false, {3, 1}, 2, 0},   // disabled cell: no change
      {T::ModeClickSelect, {5, 5}, 1, false, {3, 1}, 2, 0},    // right button: nothing
      {T::ModeClickSelect, {5, 5}, 0, false, {0, 0}, 3, 0},
      {T::ModeNoSelect, {125, 45}, 0, false, {0, 0}, 4, 0},    // no select mode: the click only
      {T::ModeNoSelect, {125, 45}, 0, true, {3, 1}, 4, 1},     // a double click selects anyway
      {T::ModeNoSelect, {45, 5}, 0, true, {3, 1}, 4, 1},       // none without an enabled cell
      {T::ModeOverSelect, {5, 5}, 0, true, {0, 0}, 4, 2},
  };
  for (const Case& c : cases) {
    table->SetSelectMode(c.mode);
    if (c.doubleClick)
      EXPECT_TRUE(table->OnDoubleClick(c.pos, 0, false));
    else
      EXPECT_TRUE(table->OnMouseDown(c.pos, c.button, 0, false));
    EXPECT_EQ(table->GetSelectedCell(), c.selected) << c.mode << " " << c.pos.X << "," << c.pos.Y;
    EXPECT_EQ(owner->Count(L"mouse_click"), c.clicks) << c.mode << " " << c.pos.X << "," << c.pos.Y;
    EXPECT_EQ(owner->Count(L"double_click"), c.doubles) << c.mode << " " << c.pos.X << "," << c.pos.Y;
  }
}

TEST_F(FixedTableTest, DamagedLayoutsAreRefusedWithoutCrashOrHugeAllocation) {
  const char* elements[] = {
      "cell_size_x=\"-40\" cell_size_y=\"-40\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"3\" visible_height=\"2\"",
      "cell_size_x=\"nan\" cell_size_y=\"NaN\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"3\" visible_height=\"2\"",
      "cell_size_x=\"0\" cell_size_y=\"0\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"3\" visible_height=\"2\"",
      "cell_size_x=\"1e38\" cell_size_y=\"inf\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"3\" visible_height=\"2\"",
      "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"5000000\" visible_height=\"2\"",
      "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"3000000\" size_in_imagebox_y=\"3\" visible_height=\"2\"",
      "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"-4\" size_in_imagebox_y=\"-3\" visible_height=\"-2\"",
      "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"3\" visible_height=\"2000000000\"",
      "cell_size_x=\"x\" size_in_imagebox_x=\"four\" size_in_imagebox_y=\"99999999999999999999\"",
  };
  const struct {
    const char* look;
    bool scroll;
  } looks[] = {
      {"", true},
      {"show_hint_delay=\"nan\" hint_text_offset_left=\"-1e30\" hint_from_cursor_offset_x=\"inf\"", true},
      {"scroll_template=\"missing\" show_hint_delay=\"-5\"", false},
  };
  for (const auto& look : looks) {
    for (const char* element : elements) {
      wz::test::LogCapture log;
      auto table = Make(std::string(element) + " show_hints=\"true\"", look.look, look.scroll);
      const Vector<int> size = table->GetSizeInCells();
      EXPECT_LE(static_cast<long long>(size.X) * size.Y, T::kMaxCells) << element;
      EXPECT_TRUE(std::isfinite(table->GetSize().X) && std::isfinite(table->GetSize().Y)) << element;
      if (size.X > 0) table->SetHintToCell(0, 0, L"AB");
      table->SetFlagsToCell(0, 0, 7);
      for (const Vector<int>& p : {Vector<int>(5, 5), Vector<int>(5, 5), Vector<int>(-3, 70000), Vector<int>(0, 0)}) {
        table->OnMouseMove(p, 0, false);
        table->OnMouseDown(p, 0, 0, false);
        table->OnDoubleClick(p, 0, false);
        table->OnMouseWheel(p, -3, 0, false);
      }
      services.At(services.now + 1000);
      table->Update();
      table->SetCell(Icon(L"x"), -1, -1);
      DrawOwner();
      owner->RemoveWidget(table.get());
      owner->Update();
    }
  }
  // A count above the cap is refused with a log line.
  wz::test::LogCapture log;
  auto table = Make(std::string(kGrid) + "size_in_imagebox_y=\"5000000\" visible_height=\"2\"");
  EXPECT_EQ(table->GetSizeInCells(), Vector<int>(4, 0));
  EXPECT_TRUE(log.ContainsText(L"Fixed table \"\": \"size_in_imagebox_y\" 5000000 is outside 0..1024, refused"));
  // Rows added one by one stop at the cap too.
  auto grown = Make(std::string(kGrid) + "size_in_imagebox_y=\"0\" visible_height=\"2\"", "", false);
  int added = 0;
  while (added < 2000 && grown->AddRow()) ++added;
  EXPECT_EQ(added, T::kMaxCells / 4);
  // The last row fills; then no row can be added for the next widget.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(grown->SetCell(Icon(L"x"), -1, -1), Vector<int>(c, added - 1));
  EXPECT_EQ(grown->SetCell(Icon(L"x"), -1, -1), Vector<int>(-1, -1));
}

}  // namespace
}  // namespace q5::test
