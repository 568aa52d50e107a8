// The fixed table's sounds: the over sound when the pointer enters a cell inside the table (not in
// over-select mode), the select sound only when a click or hover changes the selection.
#include <gtest/gtest.h>

#include <string>

#include "tests/gui/GuiHostSupport.h"
#include "tests/ui/FixedTableSupport.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using T = CFixedTableWidget;

// The fixture builds one table and one host for both tests, and the tests then compare the host's
// running count of started sounds with a number per case.
class FixedTableSoundTest : public FixedTableTest {
 protected:
  // Two enabled cells, (0, 0) and (0, 1), of a 4 x 2 table; only the named sound is set.
  CFixedTableWidgetPtrT SoundTable(const std::string& sound) {
    // Registers the name that the table's sound attribute refers to below.
    EXPECT_TRUE(host.MakeSound(L"beep"));
    auto table = Make(
        "cell_size_x=\"40\" cell_size_y=\"40\" size_in_imagebox_x=\"4\" size_in_imagebox_y=\"2\" visible_height=\"2\"",
        sound + "=\"beep\"", false);
    // Only columns 0 and 1 of row 0 get an icon; column 2 stays empty and serves as the disabled
    // cell in the cases.
    for (int c = 0; c < 2; ++c) {
      wz::test::ProbePtr icon(new wz::test::Probe(L"i"));
      table->SetCell(icon, 0, c);
    }
    return table;
  }
  // Its count of starts is not reset between cases; googletest builds a new fixture, and so a new
  // host, for each test.
  wz::test::TestGuiHost host;
};

TEST_F(FixedTableSoundTest, TheSelectSoundPlaysOnlyWhenTheSelectionChanges) {
  auto table = SoundTable("sound_on_select");
  enum Kind { Down, Double, Move };
  // Cells are 40 pixels wide, so x = 5 is column 0, 45 is column 1 and 85 is column 2. The cases
  // share one table and build on each other, so their order matters: "hover back" starts a fifth
  // sound only because the hover over the disabled cell silently dropped the selection of (0, 1).
  struct Case {
    const char* name;
    int mode;
    Kind kind;
    Vector<int> pos;
    int starts;  // sounds started so far
  } cases[] = {
      {"click a cell", T::ModeClickSelect, Down, {5, 5}, 1},
      {"click it again", T::ModeClickSelect, Down, {6, 6}, 1},
      {"click the other", T::ModeClickSelect, Down, {45, 5}, 2},
      {"click a disabled cell", T::ModeClickSelect, Down, {85, 5}, 2},
      {"moves do not select here", T::ModeClickSelect, Move, {5, 5}, 2},
      {"double click the first", T::ModeNoSelect, Double, {5, 5}, 3},
      {"no-select click", T::ModeNoSelect, Down, {45, 5}, 3},
      {"hover the other", T::ModeOverSelect, Move, {45, 5}, 4},
      {"hover it again", T::ModeOverSelect, Move, {46, 5}, 4},
      {"hover a disabled cell", T::ModeOverSelect, Move, {85, 5}, 4},
      {"hover back", T::ModeOverSelect, Move, {45, 5}, 5},
  };
  for (const Case& c : cases) {
    table->SetSelectMode(c.mode);
    if (c.kind == Down) table->OnMouseDown(c.pos, 0, 0, false);
    if (c.kind == Double) table->OnDoubleClick(c.pos, 0, false);
    if (c.kind == Move) table->OnMouseMove(c.pos, 0, false);
    EXPECT_EQ(host.Starts(), c.starts) << c.name;
  }
}

TEST_F(FixedTableSoundTest, TheOverSoundPlaysWhenThePointerEntersACell) {
  auto table = SoundTable("sound_on_over");
  struct Case {
    const char* name;
    int mode;
    Vector<int> pos;
    // Running total again. The disabled cell at x = 85 counts as entered, while x = 500 lies
    // beyond the table's 160 pixels and adds nothing.
    int starts;
  } cases[] = {
      {"enter cell 1", T::ModeClickSelect, {45, 5}, 1},
      {"stay", T::ModeClickSelect, {46, 6}, 1},
      {"enter a disabled cell", T::ModeClickSelect, {85, 5}, 2},
      {"leave every cell", T::ModeClickSelect, {500, 5}, 2},
      {"enter cell 0", T::ModeNoSelect, {5, 5}, 3},
      {"over-select mode plays no over sound", T::ModeOverSelect, {45, 5}, 3},
  };
  for (const Case& c : cases) {
    table->SetSelectMode(c.mode);
    table->OnMouseMove(c.pos, 0, false);
    EXPECT_EQ(host.Starts(), c.starts) << c.name;
  }
}

}  // namespace
}  // namespace q5::test
