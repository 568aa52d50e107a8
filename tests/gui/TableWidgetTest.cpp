// The table widget: flexible and fixed column widths and the preferred size, the title row that
// stays while the other rows scroll by pixels under it, selection by click and by call with its
// notices, double clicks, rows loaded one at a time with filler cells, the border pieces cut from
// the strip and drawn on the boundaries (pixels), drawing that skips what lies outside the clip
// without changing the picture (tables and lists), and garbled templates and elements.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/TableWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CTableWidget;
using wz::gui::CTableWidgetPtrT;
using wz::gui::CWidget;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// The templates every case can name: "plain" without a scroll bar, "paged" with a bar 16 wide.
const char* kTemplates =
    "<t><table_template id=\"plain\" lines_image=\"lines\"/>"
    "<table_template id=\"paged\" lines_image=\"lines\" scroll_template=\"s\" default_back_image=\"back\""
    " default_selection_back=\"sel\"/>"
    "<scroll_template id=\"s\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\"/></t>";

// `count` rows of cells w x h (the first row's cells title x h when title > 0).
std::string Rows(int count, int columns, int w, int h, int title = 0) {
  std::string rows = "<rows>";
  for (int i = 0; i < count; ++i) {
    rows += "<row>";
    for (int j = 0; j < columns; ++j)
      rows += "<cell width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(i == 0 && title ? title : h) +
              "\"/>";
    rows += "</row>";
  }
  return rows + "</rows>";
}

// The colour of border piece k in the test strip.
std::uint32_t PieceColour(int k) {
  return 0xFF000000u | static_cast<std::uint32_t>(20 + 15 * k) << 16 | static_cast<std::uint32_t>(230 - 12 * k) << 8 |
         static_cast<std::uint32_t>(40 + 7 * k);
}

class TableTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    // The strip: 15 pieces 4 x 4 with 1-pixel gaps, each its own colour.
    resources->AddPicture("lines", 15 * 4 + 14, 4,
                         [](int x, int) { return x % 5 == 4 ? 0u : PieceColour(x / 5); });
    resources->AddTexture("back", 8, 8, 0xFF202060u);
    resources->AddTexture("sel", 8, 8, 0xFFC02020u);
    resources->AddTexture("track", 16, 100, 0xFF0000FFu);
    resources->AddTexture("thumb", 16, 16, 0xFFFFFFFFu);
    resources->AddTexture("arrow", 16, 16, 0xFF00FF00u);
  }
  // A table loaded from `element` (XML of an element named "a"), owned by the owner.
  CTableWidgetPtrT Table(const std::string& element, const std::string& templates = kTemplates) {
    wz::core::CSettings& tree = trees.emplace_back();
    EXPECT_TRUE(wz::test::ParseXml(tree, templates + element));
    CTableWidgetPtrT table(new CTableWidget(L"table", 0, 0));
    owner->AddWidget(table);
    table->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    return table;
  }
  // A titled, paged table: a title 30 high over 9 rows 20 high, 2 columns 40 wide, 3 rows shown.
  CTableWidgetPtrT Titled(bool selection) {
    return Table(std::string("<a table_template=\"paged\" has_title=\"true\" table_height=\"3\" enable_selection=\"") +
                 (selection ? "true" : "false") + "\">" + Rows(10, 2, 40, 20, 30) + "</a>");
  }

  void TearDown() override {
    owner.reset();
    trees.clear();
    GuiResourceTest::TearDown();
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::list<wz::core::CSettings> trees;
  OwnerPtr owner{new Owner()};
};

TEST_F(TableTest, FlexibleColumnsShareTheWidthLeftByTheFixedOnes) {
  CTableWidgetPtrT table = Table(
      "<a table_template=\"plain\"><rows><row><cell width=\"50\" height=\"10\"/><cell width=\"30\" flex=\"1\"/>"
      "<cell width=\"40\" flex=\"2\"/></row></rows></a>");
  // 90 x 3 / 1 and 40 x 3 / 2: the flexible columns need a unit of 90 beside the fixed 50.
  EXPECT_EQ(table->GetPreferredSize(), Vector<float>(140, 10));
  EXPECT_EQ(table->GetSize(), Vector<float>(140, 10));
  const struct {
    float width;
    float w0, w1, w2;
  } cases[] = {{200, 50, 50, 100}, {140, 50, 30, 60}, {50, 50, 0, 0}, {20, 50, -10, -20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    table->SetSize(c.width, 10);
    EXPECT_EQ(table->GetColumnWidths(), (std::vector<float>{c.w0, c.w1, c.w2}));
    EXPECT_EQ(table->GetRowHeights(), std::vector<float>{10});
    EXPECT_EQ(table->GetCell(0, 1)->GetSize(), Vector<float>(c.w1, 10));
    EXPECT_EQ(table->GetCell(0, 2)->GetOffset(), Vector<float>(c.w0 + c.w1, 0));
    EXPECT_EQ(table->GetCellBackground(0, 2)->GetOffset(), Vector<float>(c.w0 + c.w1, 0));
    EXPECT_EQ(table->GetCellBackground(0, 2)->GetSize(), Vector<float>(c.w2, 10));
  }
  // A cell's preferred size is what its layout needs: a child 70 wide widens its column.
  CTableWidgetPtrT nested = Table(
      "<a table_template=\"plain\"><rows><row><cell><hbox><spacer width=\"45\" height=\"12\"/>"
      "<spacer width=\"25\"/></hbox></cell><cell width=\"5\"/></row></rows></a>");
  EXPECT_EQ(nested->GetColumnWidths(), (std::vector<float>{70, 5}));
  EXPECT_EQ(nested->GetRowHeights(), std::vector<float>{12});
}

TEST_F(TableTest, AScrollBarTakesItsStripFromTheFlexibleColumns) {
  // 8 rows of 10 with 3 shown: the bar shows, and the flexible column leaves it its 16 pixels.
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += "<row><cell width=\"30\" height=\"10\"/><cell width=\"20\" flex=\"1\"/></row>";
  CTableWidgetPtrT table = Table("<a table_template=\"paged\" table_height=\"3\"><rows>" + rows + "</rows></a>");
  EXPECT_EQ(table->GetSize(), Vector<float>(30 + 20 + 16, 30));
  ASSERT_TRUE(table->GetScroll());
  EXPECT_EQ(table->GetScroll()->GetFlags() & 3u, 0u);
  EXPECT_EQ(table->GetColumnWidths(), (std::vector<float>{30, 20}));
  EXPECT_EQ(table->GetScroll()->GetOffset(), Vector<float>(50, 0));
  // Wider: the flexible column grows, still short of the bar.
  table->SetSize(100, 30);
  EXPECT_EQ(table->GetColumnWidths(), (std::vector<float>{30, 54}));

  // Rows added by a script until the bar is needed: the refit leaves it its strip as well.
  wz::core::CSettings& tree = trees.emplace_back();
  ASSERT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) +
                                           "<r><cell width=\"30\" height=\"10\"/><cell width=\"20\" flex=\"1\"/></r>"));
  CTableWidgetPtrT grown = Table("<a table_template=\"paged\" table_height=\"3\"/>");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grown->GetScroll()->GetFlags() & 3u, 3u) << "hidden with " << i << " rows";
    grown->LoadRow(tree.GetChild(L"r"), tree.GetChild(L"t"));
    grown->FitCells();
  }
  EXPECT_EQ(grown->GetScroll()->GetFlags() & 3u, 0u) << "shown with 4 rows";
  EXPECT_EQ(grown->GetSize(), Vector<float>(66, 30));
  EXPECT_EQ(grown->GetColumnWidths(), (std::vector<float>{30, 20}));
}

TEST_F(TableTest, TheTitleStaysWhileTheOtherRowsScrollUnderIt) {
  CTableWidgetPtrT table = Titled(true);
  EXPECT_EQ(table->GetCellsCount(), Vector<int>(2, 10));
  EXPECT_EQ(table->GetSize(), Vector<float>(96, 70));
  const wz::gui::CScrollWidgetPtrT& bar = table->GetScroll();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetFlags() & 3u, 0u);
  EXPECT_EQ(bar->GetMaxValue(), 180.0f) << "the 9 rows under the title";
  EXPECT_EQ(bar->GetPageSize(), 40.0f);
  EXPECT_EQ(bar->GetWheelFactor(), 8.0f);
  EXPECT_EQ(bar->GetStep(), 35.0f);
  EXPECT_EQ(bar->GetOffset(), Vector<float>(80, 30));
  EXPECT_EQ(bar->GetSize().Y, 40.0f);
  EXPECT_EQ(table->GetCell(0, 0)->GetLayer(), CWidget::LayerAlwaysOnTop);
  EXPECT_EQ(table->GetCellBackground(0, 1)->GetLayer(), CWidget::LayerAlwaysOnTop);

  const struct {
    float value;
    float row1, row9;
  } cases[] = {{0, 30, 190}, {15, 15, 175}, {37.5f, -7.5f, 152.5f}, {140, -110, 50}, {500, -110, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    bar->SetValue(c.value);
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(table->GetCell(0, j)->GetOffset(), Vector<float>(40.0f * static_cast<float>(j), 0));
      EXPECT_EQ(table->GetCell(1, j)->GetOffset().Y, c.row1);
      EXPECT_EQ(table->GetCell(9, j)->GetOffset().Y, c.row9);
    }
  }
  // One wheel unit moves a fifth of the page.
  bar->SetValue(20);
  EXPECT_TRUE(table->OnMouseWheel(Vector<int>(10, 50), -1, 0, false));
  EXPECT_EQ(bar->GetValue(), 28.0f);
  EXPECT_EQ(table->GetCell(2, 0)->GetOffset().Y, 22.0f);
  CTableWidgetPtrT bare = Table("<a table_template=\"plain\">" + Rows(3, 1, 10, 10) + "</a>");
  EXPECT_FALSE(bare->OnMouseWheel(Vector<int>(5, 5), -1, 0, false));
}

TEST_F(TableTest, ClicksSelectRowsButNeverThroughTheTitle) {
  CTableWidgetPtrT table = Titled(true);
  // Scrolled by 15, row 1 lies at 15 to 35, partly under the title (0 to 30).
  table->GetScroll()->SetValue(15);
  owner->actions.clear();
  const struct {
    int x, y;
    int selected;
    long selections, doubles;
  } clicks[] = {
      {10, 20, -1, 0, 0},  // on the title, above the part of row 1 under it
      {50, 5, -1, 0, 0},   // on the title's second cell
      {10, 32, 1, 1, 1},   // row 1 below the title
      {10, 40, 2, 1, 1},   // row 2 at 35 to 55
      {70, 40, 2, 0, 1},   // the same row again: no notice
      {10, 69, 3, 1, 1},   // row 3 at 55 to 75, inside the shown 70
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    owner->actions.clear();
    table->OnMouseDown(Vector<int>(c.x, c.y), 0, 0, false);
    EXPECT_EQ(table->GetSelectedRow(), c.selected);
    EXPECT_EQ(owner->Count(L"row_selected"), c.selections);
    table->OnDoubleClick(Vector<int>(c.x, c.y), 0, false);
    EXPECT_EQ(owner->Count(L"table_double_click"), c.doubles);
  }
  // Without selection clicks select nothing, yet double clicks are reported.
  CTableWidgetPtrT fixed = Titled(false);
  owner->actions.clear();
  fixed->OnMouseDown(Vector<int>(10, 40), 0, 0, false);
  EXPECT_EQ(fixed->GetSelectedRow(), -1);
  fixed->OnDoubleClick(Vector<int>(10, 40), 0, false);
  fixed->OnDoubleClick(Vector<int>(10, 10), 0, false);
  EXPECT_EQ(owner->Count(L"table_double_click"), 1);
  EXPECT_EQ(owner->Count(L"row_selected"), 0);
}

TEST_F(TableTest, SelectingByCallSwapsTheBackgroundsAndSendsOnlyForANewRow) {
  CTableWidgetPtrT table = Titled(false);
  const CImage back(L"back"), sel(L"sel");
  ASSERT_TRUE(back.GetTexture() && sel.GetTexture());
  EXPECT_EQ(table->GetSelectionBack(), L"sel") << "the template's default";
  owner->actions.clear();
  const struct {
    int select;
    int selected;
    long notices;
  } cases[] = {{0, -1, 0}, {10, -1, 0}, {-1, -1, 0}, {3, 3, 1}, {3, 3, 0}, {9, 9, 1}, {-7, 9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    owner->actions.clear();
    table->SelectRow(c.select);
    EXPECT_EQ(table->GetSelectedRow(), c.selected);
    EXPECT_EQ(owner->Count(L"row_selected"), c.notices);
  }
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(table->GetCellBackground(9, j)->GetImage().GetTexture(), sel.GetTexture());
    EXPECT_EQ(table->GetCellBackground(3, j)->GetImage().GetTexture(), back.GetTexture());
    EXPECT_EQ(table->GetCellBackground(3, j)->GetImage().GetFlags(), CImage::FlagBoxImage | CImage::FlagIntDest);
  }
  // The element's own selection picture wins over the template's.
  CTableWidgetPtrT own = Table("<a table_template=\"paged\" selection_back=\"back\">" + Rows(2, 1, 5, 5) + "</a>");
  EXPECT_EQ(own->GetSelectionBack(), L"back");
  EXPECT_EQ(own->GetDefaultBackImage(), L"back");
}

TEST_F(TableTest, TheStripIsCutIntoFifteenPieces) {
  resources->AddTexture("wide", 134, 6, 0xFFFFFFFFu);
  resources->AddTexture("narrow", 14, 5, 0xFFFFFFFFu);
  const std::string templates =
      "<t><table_template id=\"w\" lines_image=\"wide\"/><table_template id=\"n\" lines_image=\"narrow\"/></t>";
  CTableWidgetPtrT wide = Table("<a table_template=\"w\">" + Rows(2, 2, 10, 10) + "</a>", templates);
  const struct {
    int piece, x;
  } pieces[] = {{0, 0}, {1, 9}, {2, 18}, {8, 72}, {14, 126}};
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.piece);
    const CImage& image = wide->GetLineImage(p.piece);
    EXPECT_EQ(image.GetSourceRect().X, p.x);
    EXPECT_EQ(image.GetSourceRect().Y, 0);
    EXPECT_EQ(image.GetSourceRect().Width, 8);
    EXPECT_EQ(image.GetSourceRect().Height, 6);
    EXPECT_EQ(image.GetFlags(), CImage::FlagIntDest);
  }
  // Narrower than 15 pixels: pieces of no width, drawn without harm.
  CTableWidgetPtrT narrow = Table("<a table_template=\"n\">" + Rows(3, 3, 10, 10) + "</a>", templates);
  EXPECT_EQ(narrow->GetLineImage(3).GetSourceRect().Width, 0);
  EXPECT_EQ(narrow->GetLineImage(3).GetSourceRect().X, 3);
  Frame([&] { owner->Draw(*renderer); });
}

TEST_F(TableTest, ALongerRowWidensTheTableAndEarlierRowsReadFillers) {
  wz::core::CSettings& tree = trees.emplace_back();
  ASSERT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) +
                                           "<r><cell width=\"10\"/><cell width=\"20\"/><cell width=\"30\"/>"
                                           "<cell width=\"40\"/></r>"
                                           "<q><x/><cell width=\"10\"/><y/><cell width=\"10\"/></q>"));
  CTableWidgetPtrT table = Table("<a table_template=\"plain\">" + Rows(2, 2, 15, 10) + "</a>");
  table->LoadRow(tree.GetChild(L"r"), tree.GetChild(L"t"));
  EXPECT_EQ(table->GetCellsCount(), Vector<int>(4, 3));
  EXPECT_EQ(table->GetColumnWidths().size(), 2u) << "not laid out before FitCells";
  EXPECT_EQ(table->GetCell(0, 2), nullptr);
  EXPECT_EQ(table->GetCell(1, 3), nullptr);
  EXPECT_EQ(table->GetCellBackground(1, 3), nullptr);
  ASSERT_NE(table->GetCell(2, 3), nullptr);
  Frame([&] { owner->Draw(*renderer); });
  table->FitCells();
  EXPECT_EQ(table->GetColumnWidths(), (std::vector<float>{15, 20, 30, 40}));
  EXPECT_EQ(table->GetCell(2, 3)->GetOffset(), Vector<float>(65, 20));
  const struct {
    int row, column;
    bool cell;
  } reads[] = {{-1, 0, false}, {0, -1, false}, {3, 0, false}, {0, 4, false}, {0, 1, true}, {2, 0, true}};
  for (const auto& r : reads)
    EXPECT_EQ(table->GetCell(r.row, r.column) != nullptr, r.cell) << r.row << "," << r.column;

  // Every sibling from the first cell on counts as a column, cell or not.
  table->LoadRow(tree.GetChild(L"q"), tree.GetChild(L"t"));
  CTableWidgetPtrT odd = Table("<a table_template=\"plain\"/>");
  odd->LoadRow(tree.GetChild(L"q"), tree.GetChild(L"t"));
  EXPECT_EQ(odd->GetCellsCount(), Vector<int>(3, 1));
  EXPECT_NE(odd->GetCell(0, 1), nullptr) << "the second cell element";
  EXPECT_EQ(odd->GetCell(0, 2), nullptr);

  // Clearing drops every cell with its background; the layout stays until the next SetSize.
  table->SelectRow(1);
  table->ClearTable();
  owner->Update();
  EXPECT_EQ(table->GetCellsCount(), Vector<int>(0, 0));
  EXPECT_EQ(table->GetSelectedRow(), -1);
  EXPECT_TRUE(table->GetWidgets().empty());
  EXPECT_EQ(table->GetColumnWidths().size(), 4u);
  // Refilled again and again, the table keeps only its current cells.
  for (int round = 0; round < 3; ++round) {
    table->ClearTable();
    table->LoadRow(tree.GetChild(L"r"), tree.GetChild(L"t"));
    table->FitCells();
    owner->Update();
  }
  EXPECT_EQ(table->GetWidgets().size(), 8u);
  Frame([&] { owner->Draw(*renderer); });
}

TEST_F(TableTest, TheBorderPiecesLandOnTheBoundaries) {
  // Two columns 30 wide and two rows 20 high: pieces 4 x 4 centred on the inner boundaries.
  CTableWidgetPtrT table = Table("<a table_template=\"plain\">" + Rows(2, 2, 30, 20) + "</a>");
  ASSERT_EQ(table->GetSize(), Vector<float>(60, 40));
  Frame([&] { owner->Draw(*renderer); });
  const struct {
    int x, y, piece;
  } pixels[] = {
      {1, 1, 0},    {57, 1, 1},   {1, 37, 2},   {57, 37, 3},   // corners
      {1, 19, 4},   {29, 1, 5},   {57, 19, 6},  {29, 37, 7},   // T-junctions on the frame
      {29, 19, 8},                                              // the inner crossing
      {10, 1, 9},   {10, 37, 10}, {1, 10, 11},  {57, 10, 12},  // the frame's edges
      {10, 19, 13}, {29, 10, 14},                               // inner lines
  };
  for (const auto& p : pixels)
    EXPECT_EQ(At(p.x, p.y), PieceColour(p.piece) & 0xFFFFFFu) << "piece " << p.piece << " at " << p.x << "," << p.y;
  EXPECT_EQ(At(10, 10), 0u) << "inside a cell";
  EXPECT_EQ(At(61, 10), 0u) << "right of the table";

  // Under a title the title's lines stay while the rows' lines scroll: 3 of 10 rows shown.
  CTableWidgetPtrT titled = Titled(false);
  owner->RemoveWidget(table.get());
  owner->Update();
  titled->GetScroll()->SetValue(12);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(10, 29), PieceColour(13) & 0xFFFFFFu) << "the title's lower line at 28 to 32";
  EXPECT_EQ(At(39, 10), PieceColour(14) & 0xFFFFFFu) << "the title's column line";
  // Row boundaries at 50 - 12 and 70 - 12, less half a piece.
  EXPECT_EQ(At(10, 37), PieceColour(13) & 0xFFFFFFu);
  EXPECT_EQ(At(10, 57), PieceColour(13) & 0xFFFFFFu);
  EXPECT_EQ(At(10, 47), 0x202060u) << "a cell's background between the lines";
}

// The same drawing with the table's own clip (which skips) and inside a parent with that clip
// (the table skips nothing): the pixels must agree.
TEST_F(TableTest, SkippingWhatLiesOutsideTheClipLeavesThePictureAsItWas) {
  resources->AddTexture("c0", 8, 8, 0xFFE04040u);
  resources->AddTexture("c1", 8, 8, 0xFF40E040u);
  resources->AddTexture("c2", 8, 8, 0xFF4040E0u);
  for (bool title : {false, true}) {
    std::string rows = "<rows>";
    for (int i = 0; i < 60; ++i) {
      rows += "<row>";
      for (int j = 0; j < 4; ++j)
        rows += "<cell width=\"" + std::to_string(20 + 3 * j) + "\" height=\"" + std::to_string(9 + i % 4) +
                "\" back_image=\"c" + std::to_string((i + j) % 3) + "\"/>";
      rows += "</row>";
    }
    rows += "</rows>";
    const std::string element = std::string("<a table_template=\"paged\" table_height=\"6\" has_title=\"") +
                                (title ? "true" : "false") + "\">" + rows + "</a>";
    CTableWidgetPtrT skipping = Table(element);
    owner->RemoveWidget(skipping.get());
    owner->Update();
    CTableWidgetPtrT reference = Table(element);
    owner->RemoveWidget(reference.get());
    owner->Update();
    reference->RemFlags(CWidget::FlagClipDraw);
    wz::test::ProbePtr frame(new wz::test::Probe(L"clip"));
    frame->AddFlags(CWidget::FlagClipDraw);
    frame->AddWidget(reference);
    // Narrower than its columns, so that columns fall outside on the right as well.
    for (const CTableWidgetPtrT& t : {skipping, reference}) t->SetSize(50, t->GetSize().Y);
    frame->SetSize(50, skipping->GetSize().Y);
    std::vector<float> values = {100.0f, 277.25f, 10000.0f};
    for (float value = 0.0f; value < 60.0f; value += 1.75f) values.push_back(value);
    for (float value : values) {
      SCOPED_TRACE(std::to_string(title) + " at " + std::to_string(value));
      skipping->GetScroll()->SetValue(value);
      reference->GetScroll()->SetValue(value);
      Frame([&] { skipping->Draw(*renderer); });
      const std::vector<std::uint32_t> drawn = pixels;
      Frame([&] { frame->Draw(*renderer); });
      int lit = 0;
      for (std::uint32_t p : drawn) lit += p != 0 ? 1 : 0;
      EXPECT_GT(lit, 2000) << "the cells are drawn";
      EXPECT_TRUE(drawn == pixels);
    }
  }
}

TEST_F(TableTest, GarbledTemplatesAndElementsLoad) {
  resources->AddTexture("thin", 14, 5, 0xFFFFFFFFu);
  std::string wide = "<row>";
  for (int j = 0; j < 2500; ++j) wide += "<cell width=\"3\" height=\"2\"/>";
  wide += "</row>";
  const std::string templates =
      "<t><table_template id=\"bad\" lines_image=\"thin\" scroll_template=\"none\" default_back_image=\"missing\"/>"
      "<table_template id=\"bar\" lines_image=\"no such\" scroll_template=\"s\"/>"
      "<scroll_template id=\"s\" back_image=\"track\"/></t>";
  const std::string elements[] = {
      "<a table_template=\"bad\" table_height=\"2147483647\" has_title=\"maybe\">" + Rows(3, 2, 5, 5) + "</a>",
      "<a table_template=\"bar\" table_height=\"-5\" has_title=\"true\" enable_selection=\"true\">" +
          Rows(4, 2, 5, 5) + "</a>",
      "<a table_template=\"bar\" table_height=\"1e999\" selection_back=\"nothing\"><rows>" + wide + wide + wide +
          "</rows></a>",
      "<a table_template=\"bar\" table_height=\"abc\" has_title=\"true\"><rows><row><cell flex=\"99999999999\"/>"
      "<cell flex=\"-3\" width=\"nan\"/><cell flex=\"2147483647\"/><cell flex=\"2147483647\"/></row>"
      "<row/><row><other/></row></rows></a>",
      "<a table_template=\"missing\" table_height=\"1\" has_title=\"true\"><rows><row/><row/></rows></a>",
      "<a table_template=\"bar\" table_height=\"2\" has_title=\"true\"><rows><row><cell height=\"1e38\"/></row>"
      "<row><cell height=\"1e38\" width=\"1e38\"/></row><row><cell height=\"3e38\"/></row></rows></a>",
      "<a table_template=\"bar\" table_height=\"1\"><rows>" + wide + "<row><cell height=\"7\"/></row></rows></a>",
  };
  for (const std::string& element : elements) {
    SCOPED_TRACE(element.substr(0, 120));
    CTableWidgetPtrT table = Table(element, templates);
    EXPECT_LE(table->GetCellsCount().X, 2500);
    for (float value : {0.0f, 7.0f, 1e9f}) {
      if (table->GetScroll()) table->GetScroll()->SetValue(value);
      Frame([&] { owner->Draw(*renderer); });
    }
    table->OnMouseDown(Vector<int>(2, 2), 0, 0, false);
    table->OnDoubleClick(Vector<int>(2, 2), 0, false);
    table->OnMouseWheel(Vector<int>(2, 2), -3, 0, false);
    table->SelectRow(1);
    table->FitCells();
    table->ClearTable();
    table->FitCells();
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    owner->RemoveWidget(table.get());
    owner->Update();
  }
}

// The list draws only the lines that can reach its clip; a line's text can run below its
// rectangle (top-justified in a line whose insets leave it no room, or several text lines), so the
// lines just above the clip still show. Compared with every line drawn under the same clip.
TEST_F(TableTest, AListSkipsOnlyLinesThatCannotReachItsClip) {
  wz::gui::CListWidgetPtrT list(
      new wz::gui::CListWidget(CImage(), wz::gui::CScrollWidgetPtrT(new wz::gui::CScrollWidget(
                                             CImage(L"track"), CImage(L"thumb"), CImage(L"arrow"), CImage(L"arrow"),
                                             true, L"bar", 0, 0)),
                               &font, L"list", 0, 0));
  list->SetInsets(wz::gui::FloatInsets(4, 4, 4, 4));
  list->SetSize(100, 40);
  list->SetLineJustifications(wz::gui::CLabelWidget::JustifyLeft, wz::gui::CLabelWidget::JustifyTop);
  // A line of three text lines, then two empty ones: what shows below it is its own overflow.
  const wchar_t* texts[] = {L"A\nB\nC", L"", L"", L"ABC", L"C A B"};
  for (int i = 0; i < 300; ++i) list->AddLine(texts[i % 5]);
  list->GetScroll()->AddFlags(CWidget::FlagHidden);
  for (float value : {0.0f, 1.0f, 2.0f, 3.0f, 6.0f, 7.0f, 151.0f, 296.0f}) {
    SCOPED_TRACE(value);
    list->GetScroll()->SetValue(value);
    Frame([&] { list->Draw(*renderer); });
    const std::vector<std::uint32_t> drawn = pixels;
    if (value == 6.0f) {
      // Line 5 lies at -8 to 0, above the clip; its second and third text lines show.
      EXPECT_GT(LitInRow(10, 4, 96), 0);
      EXPECT_GT(LitInRow(20, 4, 96), 0);
    }
    Frame([&] {
      renderer->PushState();
      wz::misc::Poly<4> clip;
      clip.Point(0) = Vector<float>(4, 4);
      clip.Point(1) = Vector<float>(96, 4);
      clip.Point(2) = Vector<float>(96, 36);
      clip.Point(3) = Vector<float>(4, 36);
      renderer->SetClipPoly(clip);
      for (const auto& line : list->GetLines()) line->Draw(*renderer);
      renderer->PopState();
    });
    int lit = 0;
    for (std::uint32_t p : drawn) lit += p != 0 ? 1 : 0;
    EXPECT_GT(lit, 50) << "text is drawn";
    EXPECT_TRUE(drawn == pixels);
  }
}

// The cells join the children as one AddWidget per cell (background, then widget) would add
// them, the title's cells lifted on top after their row: plain widgets of the same layers, added
// by AddWidget to a plain owner in the same order, come out in the same order. Checked for whole
// loads (titled with a bar, cells with layers of their own) and for rows added afterwards.
TEST_F(TableTest, CellsJoinTheChildrenInTheOrderOfOneAddWidgetEach) {
  // Stands in for every widget of the table in a plain owner.
  struct Replay {
    wz::test::Probe owner{L"replay"};
    std::vector<std::pair<wz::gui::CWidgetPtrT, CWidget*>> pairs;  // stand-in, real widget
    void Add(CWidget* real, unsigned layer) {
      wz::gui::CWidgetPtrT standIn(new CWidget(L"", layer, 0));
      pairs.emplace_back(standIn, real);
      owner.AddWidget(standIn);
    }
    // The real widgets in the stand-ins' order.
    std::vector<CWidget*> Order() const {
      std::vector<CWidget*> order;
      for (const auto& child : owner.GetWidgets())
        for (const auto& pair : pairs)
          if (pair.first == child) order.push_back(pair.second);
      return order;
    }
  };
  const auto order = [](const CTableWidget& table) {
    std::vector<CWidget*> children;
    for (const auto& child : table.GetWidgets()) children.push_back(child.get());
    return children;
  };
  // The cells of rows [from, to) as AddWidget met them, each with the layer it was loaded with.
  const auto replayRows = [](Replay& replay, const CTableWidget& table, int from, int to, bool title,
                             const std::vector<unsigned>& layers) {
    for (int i = from; i < to; ++i) {
      for (int j = 0; j < table.GetCellsCount().X; ++j) {
        if (!table.GetCell(i, j)) continue;
        replay.Add(table.GetCellBackground(i, j), 0);
        replay.Add(table.GetCell(i, j), layers[static_cast<std::size_t>(j) % layers.size()]);
      }
      if (title && i == 0)
        for (auto& pair : replay.pairs) pair.first->SetLayer(CWidget::LayerAlwaysOnTop);
    }
  };
  const struct {
    const char* name;
    std::string element;
    bool title;
    std::vector<unsigned> layers;  // of the cells of a row, by column
  } cases[] = {
      {"titled", "<a table_template=\"paged\" has_title=\"true\" table_height=\"3\">" + Rows(10, 2, 40, 20, 30) + "</a>",
       true, {0}},
      {"layered",
       "<a table_template=\"plain\"><rows>"
       "<row><cell layer=\"3\" width=\"10\" height=\"10\"/><cell width=\"10\" height=\"10\"/>"
       "<cell layer=\"7\" width=\"10\" height=\"10\"/></row>"
       "<row><cell layer=\"3\" width=\"10\" height=\"10\"/><cell width=\"10\" height=\"10\"/>"
       "<cell layer=\"7\" width=\"10\" height=\"10\"/></row>"
       "<row><cell layer=\"3\" width=\"10\" height=\"10\"/><cell width=\"10\" height=\"10\"/>"
       "<cell layer=\"7\" width=\"10\" height=\"10\"/></row></rows></a>",
       false, {3, 0, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTableWidgetPtrT table = Table(c.element);
    Replay whole;
    replayRows(whole, *table, 0, table->GetCellsCount().Y, c.title, c.layers);
    if (table->GetScroll()) whole.Add(table->GetScroll().get(), 0);
    EXPECT_EQ(order(*table), whole.Order());

    // Rows added to the sorted children, one LoadRow each.
    owner->Update();
    Replay later;
    const std::vector<CWidget*> before = order(*table);
    for (auto it = before.rbegin(); it != before.rend(); ++it) later.Add(*it, (*it)->GetLayer());
    ASSERT_EQ(later.Order(), before) << "the replay starts from the same children";
    wz::core::CSettings& tree = trees.emplace_back();
    ASSERT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) + c.element));
    const wz::core::CSettingsGroup& rows = tree.GetChild(L"a").GetChild(L"rows");
    const int count = table->GetCellsCount().Y;
    for (int k = 0; k < 2; ++k) table->LoadRow(*rows.GetChildren()[static_cast<std::size_t>(k + 1)], tree.GetChild(L"t"));
    replayRows(later, *table, count, count + 2, false, c.layers);
    EXPECT_EQ(order(*table), later.Order());
  }
}

}  // namespace
