// The fixed table's delayed hint on a 1024 x 768 screen: arming, the delay on the clock, following
// the pointer, leaving the cell, no delay, and the box kept inside the screen's right and bottom
// edges with its text.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/FixedTableSupport.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using T = CFixedTableWidget;

class FixedTableHintTest : public FixedTableTest {
 protected:
  FixedTableHintTest() : FixedTableTest(1024, 768) {}

  // Four columns, two rows of 40 x 40 cells; cell (0, 1) offers the hint "AB".
  CFixedTableWidgetPtrT HintTable(const std::string& look) {
    auto table = Make(
        "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"2\" "
        "visible_height=\"2\" show_hints=\"true\"",
        "hint_from_cursor_offset_x=\"10\" hint_from_cursor_offset_y=\"12\" hint_text_offset_left=\"3\" "
        "hint_text_offset_top=\"4\" hint_text_offset_right=\"5\" hint_text_offset_bottom=\"6\" " +
            look,
        false);
    table->SetFlagsToCell(0, 1, T::FlagCellVisible | T::FlagCellShowHint);
    table->SetHintToCell(0, 1, L"AB");
    table->SetHintToCell(0, 2, L"AB");  // without FlagCellShowHint
    return table;
  }
  void Step(T& table, double ms) {
    services.At(ms);
    table.Update();
  }
};

TEST_F(FixedTableHintTest, TheHintShowsAfterTheDelayAndFollowsThePointerUntilThen) {
  auto table = HintTable("show_hint_delay=\"400\"");
  EXPECT_FLOAT_EQ(table->GetHintDelay(), 400.0f);
  Step(*table, 0);
  // The move entering the cell resets the hint; the next arms it. The delay counts from the reset.
  table->OnMouseMove(Vector<int>(45, 5), 0, false);
  EXPECT_EQ(table->GetHintState(), T::HintIdle);
  table->OnMouseMove(Vector<int>(46, 6), 0, false);
  EXPECT_EQ(table->GetHintState(), T::HintPending);
  EXPECT_EQ(table->GetHintText(), L"AB");
  EXPECT_EQ(table->GetHintPosition(), Vector<float>(56, 18));
  Step(*table, 399);
  EXPECT_EQ(table->GetHintState(), T::HintPending);
  table->OnMouseMove(Vector<int>(50, 9), 0, false);
  EXPECT_EQ(table->GetHintPosition(), Vector<float>(60, 21));
  Step(*table, 400);
  EXPECT_EQ(table->GetHintState(), T::HintShown);
  // Once shown it stays where it is.
  table->OnMouseMove(Vector<int>(52, 10), 0, false);
  EXPECT_EQ(table->GetHintPosition(), Vector<float>(60, 21));

  // The box (text 20 + 3 + 5 wide, 8 + 4 + 6 high) in red, the text in white inside it.
  DrawOwner();
  EXPECT_EQ(At(61, 22), kHint & 0xFFFFFFu);
  EXPECT_EQ(At(60 + 27, 21 + 17), kHint & 0xFFFFFFu);
  EXPECT_EQ(At(60 + 29, 21 + 5), kBack & 0xFFFFFFu);  // right of the box: the cells
  EXPECT_EQ(At(60 + 3 + 1, 21 + 4 + 1), 0xFFFFFFu);   // the glyph "A"

  // Leaving the cell hides it.
  table->OnMouseMove(Vector<int>(85, 5), 0, false);
  EXPECT_EQ(table->GetHintState(), T::HintIdle);
  DrawOwner();
  EXPECT_EQ(At(61, 22), kBack & 0xFFFFFFu);
}

TEST_F(FixedTableHintTest, OnlyHintCellsArmAndWithoutADelayTheNextUpdateShowsIt) {
  auto table = HintTable("");
  EXPECT_FLOAT_EQ(table->GetHintDelay(), 0.0f);
  Step(*table, 0);
  // A cell without FlagCellShowHint never arms.
  table->OnMouseMove(Vector<int>(85, 5), 0, false);
  table->OnMouseMove(Vector<int>(86, 5), 0, false);
  Step(*table, 10);
  EXPECT_EQ(table->GetHintState(), T::HintIdle);
  table->OnMouseMove(Vector<int>(45, 5), 0, false);
  table->OnMouseMove(Vector<int>(46, 5), 0, false);
  EXPECT_EQ(table->GetHintState(), T::HintPending);
  Step(*table, 10);
  EXPECT_EQ(table->GetHintState(), T::HintShown);
  // With hints off nothing arms.
  table->SetShowHints(false);
  table->OnMouseMove(Vector<int>(5, 5), 0, false);
  table->OnMouseMove(Vector<int>(45, 5), 0, false);
  table->OnMouseMove(Vector<int>(46, 5), 0, false);
  Step(*table, 20);
  EXPECT_EQ(table->GetHintState(), T::HintIdle);
}

TEST_F(FixedTableHintTest, ABoxCrossingTheScreenEdgeMovesBackInsideWithItsText) {
  struct Case {
    const char* name;
    Vector<float> table;   // the table's offset in the owner
    Vector<float> owner;   // the owner's offset on the screen
    Vector<int> box;       // expected top-left of the box on the screen
  } cases[] = {
      {"inside", {100, 100}, {0, 0}, {100 + 56, 100 + 18}},
      {"right edge", {980, 100}, {0, 0}, {1024 - 28, 100 + 18}},
      {"bottom edge", {100, 740}, {0, 0}, {100 + 56, 768 - 18}},
      {"corner through the owner", {900, 700}, {90, 40}, {1024 - 28, 768 - 18}},
  };
  for (const Case& c : cases) {
    auto table = HintTable("show_hint_delay=\"0\"");
    table->SetOffset(c.table.X, c.table.Y);
    owner->SetOffset(c.owner.X, c.owner.Y);
    Step(*table, 0);
    table->OnMouseMove(Vector<int>(45, 5), 0, false);
    table->OnMouseMove(Vector<int>(46, 6), 0, false);
    Step(*table, 1);
    ASSERT_EQ(table->GetHintState(), T::HintShown) << c.name;
    DrawOwner();
    EXPECT_EQ(At(c.box.X, c.box.Y), kHint & 0xFFFFFFu) << c.name;
    EXPECT_EQ(At(c.box.X + 27, c.box.Y + 17), kHint & 0xFFFFFFu) << c.name;
    EXPECT_EQ(At(c.box.X + 3 + 1, c.box.Y + 4 + 1), 0xFFFFFFu) << c.name;  // the text moved with it
    EXPECT_EQ(At(c.box.X + 13 + 1, c.box.Y + 4 + 1), 0xFFFFFFu) << c.name;
    owner->RemoveWidget(table.get());
    owner->Update();
  }
}

}  // namespace
}  // namespace q5::test
