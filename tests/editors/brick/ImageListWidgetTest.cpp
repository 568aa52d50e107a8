// The image list: its size and scroll bar from the layout (0 columns or rows taken as 1), the
// scroll bar's range as entries come and go, the first visible row, scrolling to the selection,
// selection and its report, clicks and the wheel, and the cells drawn (read back).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editors/brick/ImageListWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace q5::be {
namespace {

using wz::gui::CBaseWidget;

// Colours without alpha, as the pixels are read back; the textures add an opaque alpha. The four
// differ, so a single pixel tells which block or picture was drawn there.
constexpr std::uint32_t kSelected = 0xFF0000u, kNormal = 0x00FF00u, kEmpty = 0x0000FFu, kPicture = 0xFFFFFFu;

// The list sits in an ActionRecorder, which stands in for the window and counts the reports that
// reach it. Make can be called more than once in a test; each call replaces the list and starts
// with an empty record.
class ImageListTest : public wz::test::GuiDrawTest {
 protected:
  ImageListTest() : GuiDrawTest(160, 96) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    // Needs the renderer that the base SetUp creates, and is released in TearDown before the base
    // takes the renderer down.
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    resources->AddTexture("sel", 4, 4, 0xFF000000u | kSelected);
    resources->AddTexture("norm", 4, 4, 0xFF000000u | kNormal);
    resources->AddTexture("none", 4, 4, 0xFF000000u | kEmpty);
    resources->AddTexture("pic", 8, 8, 0xFF000000u | kPicture);
    // The scroll bar parts share one grey, so a pixel check on the bar does not depend on where
    // the thumb happens to be.
    for (const char* part : {"track", "thumb", "up", "down"}) resources->AddTexture(part, 10, 10, 0xFF808080u);
    ASSERT_TRUE(wz::test::ParseXml(templates, "<GUITemplates><scroll_template id=\"s\" back_image=\"track\" "
                                              "thumb_image=\"thumb\" top_image=\"up\" bottom_image=\"down\" "
                                              "vertical=\"true\"/></GUITemplates>"));
    owner.reset(new wz::test::ActionRecorder());
    // Sized once and not grown afterwards: the lists hold pointers to these strings, and a
    // reallocation would leave them dangling. It also limits Make to 20 entries.
    items.resize(20);
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = L"item" + std::to_wstring(i);
  }
  // Widgets go first, then the textures they draw with, and the renderer last.
  void TearDown() override {
    list.reset();
    owner.reset();
    resources.reset();
    GuiDrawTest::TearDown();
  }
  // A list of 20 x 20 cells in `columns` x `rows`, at (0, 0) of the owner, with `entries` images.
  void Make(int columns, int rows, int entries, bool scroll = true) {
    const std::string xml = "<image_list_widget id=\"images\" selected_image_block=\"sel\" image_block=\"norm\" "
                            "no_image_block=\"none\" size_in_imagebox_x=\"" + std::to_string(columns) +
                            "\" size_in_imagebox_y=\"" + std::to_string(rows) +
                            "\" imagebox_size_x=\"20\" imagebox_size_y=\"20\"" +
                            (scroll ? " scroll_template=\"s\"" : "") + "/>";
    // Earlier layouts are kept until the test ends, so a second Make does not destroy the settings
    // an earlier list was loaded from.
    layouts.push_back(std::make_unique<wz::core::CSettings>());
    ASSERT_TRUE(wz::test::ParseXml(*layouts.back(), xml));
    // The former list must leave the owner, or it would still be drawn at the same place under the
    // new one.
    if (list) owner->RemoveWidget(list.get());
    // Created through the factory by its layout tag, so the registration of the widget is tested
    // along with it.
    list = dynamic_cast<CImageListWidget*>(wz::gui::GetWidgetFactory().CreateObject(L"image_list_widget"));
    ASSERT_TRUE(list);
    owner->AddWidget(list);
    list->Load(*layouts.back()->GetChildRef(L"image_list_widget"), *templates.GetChildRef(L"GUITemplates"));
    for (int i = 0; i < entries; ++i) list->AddImage(wz::graphics::CImage(L"pic"), &items[static_cast<std::size_t>(i)]);
    // Whatever loading and filling reported is dropped; counts in the tests start from here.
    owner->actions.clear();
  }
  // Entry numbers of the visible cells, row by row from the top left, with -1 for a cell that has
  // no entry.
  std::vector<int> Shown() const {
    std::vector<int> shown;
    for (int row = 0; row < list->GetRows(); ++row)
      for (int column = 0; column < list->GetColumns(); ++column) shown.push_back(list->GetEntryAt(row, column));
    return shown;
  }
  // The bar counts as shown only when both low flag bits are clear; a hidden bar has both set.
  bool BarShown() const { return (list->GetScrollBar()->GetFlags() & 3u) == 0; }
  void Click(int x, int y, int button = CBaseWidget::LeftButton) {
    list->OnMouseDown(wz::misc::Vector<int>(x, y), button, 0, false);
    list->OnMouseUp(wz::misc::Vector<int>(x, y), button, 0, false);
  }

  std::unique_ptr<wz::test::GuiResources> resources;
  wz::core::CSettings templates;
  std::vector<std::unique_ptr<wz::core::CSettings>> layouts;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner;
  CImageListWidgetPtrT list;
  std::vector<std::wstring> items;
};

TEST_F(ImageListTest, SizeAndScrollBarFollowTheLayoutAndTheEntries) {
  // Three columns of 20 put the bar at x = 60, and two rows of 20 make it 40 high. Seven entries
  // need three rows, the last one partly filled, so the range is 3 with a page of 2, and the first
  // visible row can be 0 or 1.
  Make(3, 2, 7);
  const wz::gui::CScrollWidgetPtrT& bar = list->GetScrollBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetParent(), list.get());
  EXPECT_FLOAT_EQ(bar->GetOffset().X, 60.0f);
  EXPECT_FLOAT_EQ(bar->GetSize().Y, 40.0f);
  EXPECT_FLOAT_EQ(list->GetSize().X, 60.0f + bar->GetSize().X);
  EXPECT_FLOAT_EQ(list->GetSize().Y, 40.0f);
  EXPECT_FLOAT_EQ(bar->GetWheelFactor(), 1.0f);
  EXPECT_FLOAT_EQ(bar->GetMaxValue(), 3.0f);
  EXPECT_FLOAT_EQ(bar->GetPageSize(), 2.0f);
  EXPECT_TRUE(BarShown());
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  bar->SetValue(1.0f);
  EXPECT_EQ(Shown(), (std::vector<int>{3, 4, 5, 6, -1, -1}));
  // The scroll bar's reports stop at the list.
  EXPECT_TRUE(owner->actions.empty());

  list->ClearImages();
  EXPECT_EQ(list->GetImageCount(), 0);
  EXPECT_FALSE(BarShown());
  // Six entries fill the 3 x 2 grid exactly and need no bar; the seventh opens a third row and
  // brings it back.
  for (int i = 0; i < 6; ++i) list->AddImage(wz::graphics::CImage(L"pic"), &items[static_cast<std::size_t>(i)]);
  EXPECT_EQ(list->GetScrollBar()->GetFlags() & 3u, 3u);
  list->AddImage(wz::graphics::CImage(L"pic"), &items[6]);
  EXPECT_TRUE(BarShown());

  // Without a scroll template: the grid alone, always from row 0.
  Make(3, 2, 9, false);
  EXPECT_FALSE(list->GetScrollBar());
  EXPECT_FLOAT_EQ(list->GetSize().X, 60.0f);
  // Entry 8 lies in row 2, below the two visible rows, but without a bar there is nothing to hold
  // a scroll position.
  list->SelectImage(8, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 0);
}

TEST_F(ImageListTest, NoColumnsOrRowsCountAsOneAndAreLogged) {
  // Capturing has to begin before Make, since the messages are written while the layout loads.
  wz::test::LogCapture log;
  Make(0, 0, 3);
  EXPECT_EQ(list->GetColumns(), 1);
  EXPECT_EQ(list->GetRows(), 1);
  EXPECT_TRUE(log.ContainsText(L"image_list_widget \"images\": size_in_imagebox_x=0 taken as 1"));
  EXPECT_TRUE(log.ContainsText(L"image_list_widget \"images\": size_in_imagebox_y=0 taken as 1"));
  // In a grid of one cell the entry number is also the row, so entry 2 is shown with row 2 first.
  list->SelectImage(2, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 2);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(10, 10), kPicture);
}

TEST_F(ImageListTest, DamagedLayoutsNeitherCrashNorHang) {
  // The layout attributes with the columns and rows they must end up as. Numbers below 1, too
  // large to parse or with trailing text such as "3x" count as 1; readable ones that are too big
  // are cut to 256. A missing attribute gives 1.
  struct Case {
    const char* attributes;
    int columns;
    int rows;
  };
  for (const Case& c : std::vector<Case>{
           {"size_in_imagebox_x=\"-3\" size_in_imagebox_y=\"99999999\" imagebox_size_x=\"nan\"", 1, 256},
           {"size_in_imagebox_x=\"3x\" size_in_imagebox_y=\"2\" imagebox_size_x=\"-20\" imagebox_size_y=\"1e38\"", 1, 2},
           {"size_in_imagebox_x=\"99999999999\" imagebox_size_x=\"inf\" scroll_template=\"missing\"", 1, 1},
           {"size_in_imagebox_x=\"100000\" size_in_imagebox_y=\"100000\" imagebox_size_x=\"1\" "
            "imagebox_size_y=\"1\" scroll_template=\"s\"", 256, 256},
           {"selected_image_block=\"\" image_block=\"no_such\" scroll_template=\"s\"", 1, 1},
       }) {
    layouts.push_back(std::make_unique<wz::core::CSettings>());
    ASSERT_TRUE(wz::test::ParseXml(*layouts.back(), std::string("<image_list_widget ") + c.attributes + "/>"));
    if (list) owner->RemoveWidget(list.get());
    list = new CImageListWidget();
    owner->AddWidget(list);
    list->Load(*layouts.back()->GetChildRef(L"image_list_widget"), *templates.GetChildRef(L"GUITemplates"));
    EXPECT_EQ(list->GetColumns(), c.columns) << c.attributes;
    EXPECT_EQ(list->GetRows(), c.rows) << c.attributes;
    // Cell sizes of nan or inf must not reach the widget's size, where they would spread into the
    // layout and drawing built on it.
    EXPECT_TRUE(std::isfinite(list->GetSize().X) && std::isfinite(list->GetSize().Y)) << c.attributes;
    for (std::size_t i = 0; i < items.size(); ++i) list->AddImage(wz::graphics::CImage(L"pic"), &items[i]);
    // Selecting the last entry makes the list scroll as far as it can; the draw, click and wheel
    // that follow then work from that position.
    list->SelectImage(19, false);
    Frame([&] { owner->Draw(*renderer); });
    Click(1, 1);
    list->OnMouseWheel(wz::misc::Vector<int>(1, 1), -3, 0, false);
    // The selected index survives clearing, so the last draw runs with an index that no longer has
    // an entry.
    list->ClearImages();
    Frame([&] { owner->Draw(*renderer); });
  }
}

TEST_F(ImageListTest, TheFirstVisibleRowRoundsAHalfDown) {
  // Five rows with two visible let the bar go up to 3, so none of the values below is cut by the
  // range.
  Make(3, 2, 15);
  struct Case {
    float value;
    int row;
  };
  // 2.51 giving 3 rules out plain truncation, and 1.5 giving 1 rules out both rounding halves up
  // and rounding them to even.
  for (const Case& c : std::vector<Case>{{0.0f, 0}, {0.5f, 0}, {1.5f, 1}, {2.5f, 2}, {2.51f, 3}, {1.49f, 1}}) {
    list->GetScrollBar()->SetValue(c.value);
    EXPECT_EQ(list->GetFirstVisibleRow(), c.row) << c.value;
  }
  list->GetScrollBar()->SetValue(1.5f);
  // The cells follow the same rounded row as GetFirstVisibleRow: at 1.5 the view starts with row
  // 1, which is entry 3.
  EXPECT_EQ(Shown(), (std::vector<int>{3, 4, 5, 6, 7, 8}));
}

TEST_F(ImageListTest, SelectingScrollsTheSelectedRowIntoViewAndReports) {
  Make(3, 2, 9);
  // Entry 8 is in row 8 / 3 = 2. With two rows visible, starting at row 1 is enough to show it.
  list->SelectImage(8, false);
  EXPECT_EQ(list->GetSelectedImage(), 8);
  EXPECT_EQ(list->GetFirstVisibleRow(), 1);
  EXPECT_EQ(owner->Count(L"image_selected"), 1);
  // A visible row leaves the scroll alone; one outside is scrolled to the nearest edge of the view.
  list->SelectImage(4, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 1);
  list->SelectImage(1, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 0);

  Make(3, 2, 15);
  list->SelectImage(14, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 3);
  // The view starts at row 3 and entry 3 is in row 1. Its row lands as the lower of the two
  // visible ones, so the first row becomes 0 and not 1, although the list scrolled upwards.
  list->SelectImage(3, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 0);
  // Entry 7 is in row 2, just below the visible rows 0 and 1, so the view moves down by one.
  list->SelectImage(7, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 1);

  // Past the end clears and still reports; the same index without force reports nothing.
  owner->actions.clear();
  list->SelectImage(15, false);
  EXPECT_EQ(list->GetSelectedImage(), -1);
  EXPECT_EQ(list->GetFirstVisibleRow(), 0);
  EXPECT_EQ(owner->Count(L"image_selected"), 1);
  list->SelectImage(-1, false);
  EXPECT_EQ(owner->Count(L"image_selected"), 1);
  list->SelectImage(-1, true);
  EXPECT_EQ(owner->Count(L"image_selected"), 2);
  list->SelectImage(5, false);
  list->SelectImage(5, false);
  EXPECT_EQ(owner->Count(L"image_selected"), 3);

  // By item: the last entry holding it, forced when already selected; false when none does.
  owner->actions.clear();
  // Items are matched by address, not by text, so a caller has to pass the same pointer that it
  // gave to AddImage.
  EXPECT_TRUE(list->SelectItem(&items[9], false));
  EXPECT_EQ(list->GetSelectedImage(), 9);
  EXPECT_TRUE(list->SelectItem(&items[9], false));
  EXPECT_EQ(owner->Count(L"image_selected"), 2);
  // Only 15 of the 20 strings were added, so this one is unknown to the list and the selection
  // stays at 9.
  EXPECT_FALSE(list->SelectItem(&items[19], false));
  EXPECT_EQ(list->GetItem(9), &items[9]);
  EXPECT_EQ(list->GetItem(15), nullptr);
  // Clearing keeps the index; an empty list finds no item.
  list->ClearImages();
  EXPECT_EQ(list->GetSelectedImage(), 9);
  EXPECT_FALSE(list->SelectItem(&items[9], true));
}

TEST_F(ImageListTest, LeftClicksOnImagesSelectAndTheWheelScrolls) {
  Make(3, 2, 7);
  // x = 25 falls in column 1 and y = 5 in row 0, which is entry 1.
  Click(25, 5);
  EXPECT_EQ(list->GetSelectedImage(), 1);
  EXPECT_EQ(owner->Count(L"image_selected"), 1);
  // The right button, the same image again and an empty cell change nothing.
  Click(5, 25, CBaseWidget::RightButton);
  Click(25, 5);
  EXPECT_EQ(list->GetSelectedImage(), 1);
  EXPECT_EQ(owner->Count(L"image_selected"), 1);
  list->GetScrollBar()->SetValue(1.0f);
  // Scrolled by one row, this cell is column 2 of row 2: entry 2 * 3 + 2 = 8, past the seven there
  // are. The next click, in column 0 of the same row, meets entry 6, so clicks are counted from
  // the first visible row.
  Click(45, 25);
  EXPECT_EQ(list->GetSelectedImage(), 1);
  Click(5, 25);
  EXPECT_EQ(list->GetSelectedImage(), 6);
  EXPECT_EQ(owner->Count(L"image_selected"), 2);

  // The wheel scrolls by one row wherever the pointer is over the grid.
  list->OnMouseWheel(wz::misc::Vector<int>(10, 10), 1, 0, false);
  // A positive wheel step goes towards the top, a negative one towards the end.
  EXPECT_EQ(list->GetFirstVisibleRow(), 0);
  list->OnMouseWheel(wz::misc::Vector<int>(10, 10), -1, 0, false);
  EXPECT_EQ(list->GetFirstVisibleRow(), 1);
}

TEST_F(ImageListTest, CellsShowTheirBlocksUnderTheImages) {
  Make(3, 2, 7);
  // Selected before the scroll is set, because selecting may itself move the view.
  list->SelectImage(4, false);
  list->GetScrollBar()->SetValue(1.0f);
  // With the owner at the origin, screen pixels are also coordinates within the list.
  owner->SetOffset(0.0f, 0.0f);
  Frame([&] { owner->Draw(*renderer); });
  // Row 1 holds entries 3, 4 (selected), 5; row 2 entry 6 and two empty cells. The 8 x 8 pictures
  // sit centred in their 20 x 20 cells over the blocks.
  EXPECT_EQ(At(2, 2), kNormal);
  // A centred picture covers pixels 6 to 13 of its cell, so (10, 10) hits the picture while (2, 2)
  // above hits the bare block.
  EXPECT_EQ(At(10, 10), kPicture);
  EXPECT_EQ(At(22, 2), kSelected);
  EXPECT_EQ(At(30, 10), kPicture);
  EXPECT_EQ(At(42, 2), kNormal);
  EXPECT_EQ(At(2, 22), kNormal);
  // The middle of an empty cell shows the block itself, so no picture was drawn there.
  EXPECT_EQ(At(30, 30), kEmpty);
  EXPECT_EQ(At(50, 30), kEmpty);
  // The grid ends at x = 60; this pixel lies on the scroll bar beside it.
  EXPECT_EQ(At(65, 20), 0x808080u);
}

}  // namespace
}  // namespace q5::be
