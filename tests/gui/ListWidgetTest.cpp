// The list widget: the scroll bar following the number of lines, scrolling by lines, removing
// and selecting lines with their notices, hover and click selection, the wheel, string-table
// texts, the list height, the colours of constructed and loaded lists, loading from templates
// (garbled ones included) and the selection and clip drawn on the offscreen device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/gui/ListWidget.h"
#include "tests/core/TempFolder.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::gui::CListWidget;
using wz::gui::CListWidgetPtrT;
using wz::gui::CScrollWidget;
using wz::gui::CScrollWidgetPtrT;
using wz::gui::CWidget;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// A font of line height 20 for the layout cases; the drawable test font (line height 8) for
// pixels.
std::string TallFontXml() {
  return "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"20\" Baseline=\"2\" SymbolGap=\"0\""
         " LineGap=\"2\"/><Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"10\"/></data>";
}

class ListTest : public wz::test::GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(wz::test::LoadFont(tall, TallFontXml()));
  }
  CImage Solid(int w, int h, std::uint32_t colour) {
    return CImage(Picture(w, h, [colour](int, int) { return colour; }));
  }
  // A vertical bar 16 wide: track 16 x 100 between arrows 16 x 16.
  CScrollWidgetPtrT Bar() {
    return CScrollWidgetPtrT(new CScrollWidget(Solid(16, 100, 0xFF0000FFu), Solid(16, 16, 0xFFFFFFFFu),
                                               Solid(16, 16, 0xFF00FF00u), Solid(16, 16, 0xFFFF0000u), true,
                                               L"bar", 0, 0));
  }
  // A list 116 x `height` (a background 100 wide and the bar) with insets top and bottom 5 and
  // `lines` lines of line height 20, owned by the owner.
  CListWidgetPtrT List(int lines, bool withBar = true, float height = 100) {
    CListWidgetPtrT list(new CListWidget(CImage(), withBar ? Bar() : CScrollWidgetPtrT(), &tall, L"list", 0, 0));
    owner->AddWidget(list);
    list->SetInsets(wz::gui::FloatInsets(0, 0, 5, 5));
    list->SetSize(116, height);
    for (int i = 0; i < lines; ++i) list->AddLine(L"A" + std::to_wstring(i));
    return list;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  OwnerPtr owner{new Owner()};
  wz::graphics::CFont tall{L"tall"};
};

TEST_F(ListTest, TheBarShowsOnlyWhenTheLinesDoNotFit) {
  // 90 pixels inside the insets hold 4.5 lines of 20; 80 hold exactly 4, and only more room
  // than lines hides the bar.
  const struct {
    float height;
    int lines;
    bool shown;
    float max, page, background;
  } cases[] = {
      {100, 3, false, 1, 1, 116},
      {100, 4, false, 1, 1, 116},
      {100, 5, true, 5, 4, 100},
      {100, 12, true, 12, 4, 100},
      {90, 3, false, 1, 1, 116},
      {90, 4, true, 4, 4, 100},
      {90, 5, true, 5, 4, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines in " + std::to_string(c.height));
    CListWidgetPtrT list = List(c.lines, true, c.height);
    const CScrollWidgetPtrT& bar = list->GetScroll();
    EXPECT_EQ((bar->GetFlags() & 3u) == 0, c.shown);
    EXPECT_EQ(bar->GetFlags() & 3u, c.shown ? 0u : 3u) << "hidden and disabled together";
    EXPECT_EQ(list->GetBackground()->GetSize().X, c.background);
    if (c.shown) {
      EXPECT_EQ(bar->GetMaxValue(), c.max);
      EXPECT_EQ(bar->GetPageSize(), c.page);
    }
    for (const auto& line : list->GetLines()) EXPECT_EQ(line->GetSize(), Vector<float>(c.background, 20));
  }
  // Clearing hides the bar again and scrolls back.
  CListWidgetPtrT list = List(8);
  list->GetScroll()->SetValue(3);
  list->ClearLines();
  EXPECT_EQ(list->GetScroll()->GetFlags() & 3u, 3u);
  EXPECT_EQ(list->GetScrollOffset(), 0.0f);
  EXPECT_EQ(list->EnumLines(), 0u);
}

TEST_F(ListTest, TheBarValueCountsLines) {
  CListWidgetPtrT list = List(8);
  owner->actions.clear();
  const struct {
    float value;
    float line0, line2;
  } cases[] = {{2, -40, 0}, {0, 0, 40}, {4, -80, -40}, {9, -80, -40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    list->GetScroll()->SetValue(c.value);
    EXPECT_EQ(list->GetLines()[0]->GetOffset().Y, c.line0);
    EXPECT_EQ(list->GetLines()[2]->GetOffset().Y, c.line2);
  }
  EXPECT_EQ(owner->Count(L"value_changed"), 4) << "the bar's actions reach the owner";

  // The wheel over the list moves the bar one line per unit.
  list->GetScroll()->SetValue(2);
  EXPECT_TRUE(list->OnMouseWheel(Vector<int>(10, 10), -1, 0, false));
  EXPECT_EQ(list->GetScroll()->GetValue(), 3.0f);
  EXPECT_EQ(list->GetLines()[0]->GetOffset().Y, -60.0f);
  CListWidgetPtrT bare = List(8, false);
  EXPECT_FALSE(bare->OnMouseWheel(Vector<int>(10, 10), -1, 0, false));
}

TEST_F(ListTest, RemovingAndSelectingLinesKeepsTheSelectionOnItsLine) {
  const struct {
    int remove;
    int selectedAfter;
    long notices;
    unsigned linesAfter;
  } cases[] = {
      {1, 2, 1, 5}, {5, 3, 0, 5}, {3, -1, 1, 5}, {4, 3, 0, 5}, {0, 2, 1, 5}, {6, 3, 0, 6}, {-1, 3, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove);
    owner->actions.clear();
    CListWidgetPtrT list = List(6);
    list->SelectLine(3, false);
    EXPECT_EQ(owner->Count(L"line_selected"), 0);
    list->RemoveLine(static_cast<unsigned>(c.remove));
    EXPECT_EQ(list->GetSelectedLine(), c.selectedAfter);
    EXPECT_EQ(owner->Count(L"line_selected"), c.notices);
    EXPECT_EQ(list->EnumLines(), c.linesAfter);
    for (unsigned i = 0; i < list->EnumLines(); ++i)
      EXPECT_EQ(list->GetLines()[i]->GetOffset().Y, 20.0f * static_cast<float>(i));
  }

  // Indices outside -1 to lines - 1 change nothing and send nothing.
  CListWidgetPtrT list = List(3);
  list->SelectLine(1, false);
  owner->actions.clear();
  for (int i : {3, 7, -2, -5}) {
    list->SelectLine(i, true);
    EXPECT_EQ(list->GetSelectedLine(), 1) << i;
  }
  EXPECT_EQ(owner->Count(L"line_selected"), 0);
  list->SelectLine(-1, true);
  EXPECT_EQ(list->GetSelectedLine(), -1);
  EXPECT_EQ(owner->Count(L"line_selected"), 1);

  EXPECT_EQ(list->GetLine(2), L"A2");
  EXPECT_EQ(list->GetLine(3), L"");
  list->SetLine(1, L"B");
  list->SetLine(9, L"C");
  EXPECT_EQ(list->GetLine(1), L"B");
  EXPECT_EQ(list->FindLine(L"B"), 1u);
  EXPECT_EQ(list->FindLine(L"C"), static_cast<unsigned>(-1));
  EXPECT_EQ(list->FindLine(L"A"), static_cast<unsigned>(-1)) << "the whole text, not a prefix";
}

TEST_F(ListTest, ClicksSelectLinesAndTheBarStripIsNotTheLists) {
  CListWidgetPtrT list = List(8);
  list->GetScroll()->SetValue(2);
  // The bar shown but taking no press, so that the strip's own rule shows.
  list->GetScroll()->AddFlags(wz::gui::CBaseWidget::FlagDisabled);
  const struct {
    int x, y;
    bool handled;
    int selected;
    long notices;
  } clicks[] = {
      {50, 10, true, 2, 1},     // line 2 now lies at y 0 to 20
      {50, 45, true, 4, 1},     // line 4
      {50, 45, true, 4, 1},     // the same line again is announced again
      {105, 45, false, 4, 0},   // the bar's strip right of the background: not the list's
      {50, 99, true, 6, 1},     // line 6 at 80 to 100 (past the insets still hits the line)
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    owner->actions.clear();
    EXPECT_EQ(list->OnMouseDown(Vector<int>(c.x, c.y), 0, 0, false), c.handled);
    EXPECT_EQ(list->GetSelectedLine(), c.selected);
    EXPECT_EQ(owner->Count(L"line_selected"), c.notices);
  }
  // With few lines the bar is hidden and its strip belongs to the list.
  CListWidgetPtrT few = List(2);
  EXPECT_TRUE(few->OnMouseDown(Vector<int>(105, 30), 0, 0, false));
  EXPECT_EQ(few->GetSelectedLine(), 1);
}

TEST_F(ListTest, HoverWinsOverSelectionAndLeavesWithItsLine) {
  CListWidgetPtrT list = List(4, false);
  const Color normal(255, 1, 1, 1), selected(255, 2, 2, 2), over(255, 3, 3, 3);
  list->SetListColors(CListWidget::ListColorTextNormal, normal);
  list->SetListColors(CListWidget::ListColorTextSelected, selected);
  list->SetListColors(CListWidget::ListColorTextOver, over);
  list->SelectLine(1, false);
  EXPECT_EQ(list->GetLines()[1]->GetColor(), selected);
  EXPECT_EQ(list->GetLines()[0]->GetColor(), normal);
  EXPECT_TRUE(list->OnMouseMove(Vector<int>(50, 25), 0, false));
  EXPECT_EQ(list->GetHoveredLine(), 1);
  EXPECT_EQ(list->GetLines()[1]->GetColor(), over);
  EXPECT_FALSE(list->OnMouseMove(Vector<int>(500, 25), 0, true)) << "a broadcast nobody took";
  EXPECT_EQ(list->GetHoveredLine(), -1);
  EXPECT_EQ(list->GetLines()[1]->GetColor(), selected);

  // The hovered line removed: the line that moves up into its place is not left marked.
  list->OnMouseMove(Vector<int>(50, 45), 0, false);
  EXPECT_EQ(list->GetHoveredLine(), 2);
  list->RemoveLine(2);
  EXPECT_EQ(list->GetHoveredLine(), -1);
  // A hovered line below a removed one keeps its mark on its own label.
  list->OnMouseMove(Vector<int>(50, 45), 0, false);
  list->RemoveLine(0);
  EXPECT_EQ(list->GetHoveredLine(), 1);
  EXPECT_EQ(list->GetLines()[1]->GetColor(), over);
}

TEST_F(ListTest, SizesHeightsAndLineTextsFromTheStringTable) {
  CListWidgetPtrT list = List(0);
  const struct {
    int set, stored;
  } heights[] = {{0, 5}, {-3, 5}, {1, 1}, {12, 12}};
  for (const auto& h : heights) {
    list->SetListHeight(h.set);
    EXPECT_EQ(list->GetListHeight(), h.stored) << h.set;
  }
  EXPECT_EQ(list->CalcHeightToFitLines(3), 70.0f);
  CListWidget fontless(CImage(), CScrollWidgetPtrT(), nullptr, L"", 0, 0);
  EXPECT_EQ(fontless.CalcHeightToFitLines(3), 0.0f);
  fontless.AddLine(L"A");
  EXPECT_EQ(fontless.EnumLines(), 0u);

  wz::test::TempFolder folder;
  {
    std::FILE* f = std::fopen((folder / "strings.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings><string id=\"240\">BAC</string></strings>", f);
    std::fclose(f);
  }
  wz::misc::CStringTable& table = wz::misc::CStringTable::Instance();
  const std::wstring before = table.GetFileName();
  table.SetFileName(folder.Wide("strings.xml"));
  list->AddLine(L"A");
  list->AddLine(L"$240");
  EXPECT_EQ(list->FindLine(L"BAC"), 1u);
  EXPECT_EQ(list->FindLine(L"$240"), static_cast<unsigned>(-1));
  EXPECT_EQ(list->GetLine(1), L"BAC");
  table.SetFileName(before);
}

TEST_F(ListTest, ConstructedListsAreWhiteAndTemplatesWithoutColoursTransparent) {
  CListWidgetPtrT built = List(2);
  for (int key = 0; key < 4; ++key)
    EXPECT_EQ(built->GetListColor(static_cast<CListWidget::ListColors>(key)), Color(255, 255, 255, 255)) << key;

  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddFont("f", TallFontXml(), 24, 8);
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree,
                                 "<t><list_template id=\"plain\" font=\"f\"/></t>"
                                 "<a list_template=\"plain\"><strings><string text=\"A\"/><string text=\"B\"/>"
                                 "</strings></a>"));
  CListWidgetPtrT loaded(new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, L"", 0, 0));
  owner->AddWidget(loaded);
  loaded->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  for (int key = 0; key < 4; ++key)
    EXPECT_EQ(loaded->GetListColor(static_cast<CListWidget::ListColors>(key)), Color(0, 0, 0, 0)) << key;
  ASSERT_EQ(loaded->EnumLines(), 2u);
  EXPECT_EQ(loaded->GetLines()[0]->GetColor(), Color(0, 0, 0, 0));
  EXPECT_EQ(loaded->GetLines()[1]->GetColor(), Color(0, 0, 0, 0));
}

TEST_F(ListTest, LoadsTheLookFromTheTemplateAndSelectsTheFirstLine) {
  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddFont("f", TallFontXml(), 24, 8);
  resources.AddTexture("back", 80, 30, 0xFF202020u);
  resources.AddTexture("track", 16, 100, 0xFF0000FFu);
  resources.AddTexture("arrow", 16, 16, 0xFF00FF00u);
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><list_template id=\"l\" font=\"f\" background=\"back\" scroll_template=\"s\" sound_on_select=\"pick\""
      " color_text_normal=\"#255 10 20 30\" color_selection=\"#255 200 0 0\" justification=\"left top\">"
      "<insets left=\"2\" top=\"5\" bottom=\"5\"/><label_insets left=\"3\"/></list_template>"
      "<scroll_template id=\"s\" back_image=\"track\" thumb_image=\"arrow\" top_image=\"arrow\""
      " bottom_image=\"arrow\"/></t>"
      "<a list_template=\"l\" list_height=\"4\" id=\"list\"><strings><string text=\"A\"/><other text=\"X\"/>"
      "<string text=\"B\"/><string/></strings></a>"
      "<b list_template=\"l\" selected=\"2\"><strings><string text=\"A\"/><string text=\"B\"/><string text=\"C\"/>"
      "</strings></b>"));
  CListWidgetPtrT list(new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, L"", 0, 0));
  owner->AddWidget(list);
  list->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  EXPECT_EQ(list->GetId(), L"list");
  ASSERT_EQ(list->EnumLines(), 3u);
  EXPECT_EQ(list->GetLine(2), L"");
  EXPECT_EQ(list->GetSelectedLine(), 0);
  EXPECT_EQ(owner->Count(L"line_selected"), 1);
  EXPECT_EQ(list->GetSelectSound(), L"pick");
  EXPECT_EQ(list->GetInsets(), wz::gui::FloatInsets(2, 0, 5, 5));
  EXPECT_EQ(list->GetLabelInsets(), wz::gui::FloatInsets(3, 0, 0, 0));
  EXPECT_EQ(list->GetLines()[1]->GetInsets(), wz::gui::FloatInsets(5, 0, 5, 5));
  EXPECT_EQ(list->GetListColor(CListWidget::ListColorTextNormal), Color(10, 20, 30, 255));
  ASSERT_TRUE(list->GetScroll());
  EXPECT_EQ(list->GetScroll()->GetWheelFactor(), 1.0f);
  EXPECT_EQ(list->GetScroll()->GetStep(), 20.0f);
  // 4 lines of 20 and the insets; the bar's own height 132 is larger.
  EXPECT_EQ(list->GetSize(), Vector<float>(80, 132));
  EXPECT_EQ(list->GetScroll()->GetOffset().X, 64.0f);
  EXPECT_EQ(list->GetLines()[0]->GetJustification(), 0x40 | 0x200) << "lines loaded before the justification";
  list->AddLine(L"C");
  EXPECT_EQ(list->GetLines()[3]->GetJustification(), 0x20 | 0x100);

  // A click on a line plays the select sound once; a click below the lines plays nothing.
  ASSERT_TRUE(host.MakeSound(L"pick"));
  const struct {
    int y, sounds, selected;
  } clicks[] = {{30, 1, 1}, {120, 0, 1}, {10, 1, 0}};
  for (const auto& c : clicks) {
    const int starts = host.Starts();
    EXPECT_TRUE(list->OnMouseDown(Vector<int>(10, c.y), 0, 0, false));
    EXPECT_EQ(host.Starts() - starts, c.sounds) << c.y;
    EXPECT_EQ(list->GetSelectedLine(), c.selected) << c.y;
  }
  EXPECT_EQ(list->GetBroadcastMask(), unsigned{CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp});

  CListWidgetPtrT chosen(new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, L"", 0, 0));
  chosen->Load(tree.GetChild(L"b"), tree.GetChild(L"t"));
  EXPECT_EQ(chosen->GetSelectedLine(), 2);
  // Loading twice replaces the background and the bar instead of stacking them.
  chosen->Load(tree.GetChild(L"b"), tree.GetChild(L"t"));
  EXPECT_EQ(chosen->GetWidgets().size(), 2u);
  EXPECT_EQ(chosen->EnumLines(), 6u) << "lines are added to those there";

  // A template without a bar keeps the bar the list was built with, as a live child.
  CListWidgetPtrT built = List(8);
  ASSERT_TRUE(
      wz::test::ParseXml(tree, "<t2><list_template id=\"nobar\" font=\"f\"/></t2><c list_template=\"nobar\"/>"));
  built->Load(tree.GetChild(L"c"), tree.GetChild(L"t2"));
  owner->Update();
  ASSERT_TRUE(built->GetScroll());
  EXPECT_EQ(built->GetScroll()->GetFlags() & wz::gui::CBaseWidget::FlagDead, 0u);
  EXPECT_EQ(built->GetWidgets().size(), 2u);
  EXPECT_EQ(built->GetScroll()->GetParent(), built.get());
}

// A load adds all its lines before the bar is brought up to date once: the bar and the lines end
// as an update after every line leaves them. The list takes the bar's height, 132, so 122 pixels
// inside the insets hold 6.1 lines of 20. A hidden bar keeps the range it had while the lines
// came in, before the list had its height (no room: shown, the lines' count, a page of 1).
TEST_F(ListTest, ALoadBringsTheBarUpToDateForAllItsLines) {
  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddFont("f", TallFontXml(), 24, 8);
  resources.AddTexture("track", 16, 100, 0xFF0000FFu);
  resources.AddTexture("arrow", 16, 16, 0xFF00FF00u);
  const struct {
    int lines;
    bool shown;
    float max, page;
  } cases[] = {{6, false, 6, 1}, {7, true, 7, 6}, {300, true, 300, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string strings;
    for (int i = 0; i < c.lines; ++i) strings += "<string text=\"A" + std::to_string(i) + "\"/>";
    wz::core::CSettings tree;
    ASSERT_TRUE(wz::test::ParseXml(
        tree, "<t><list_template id=\"l\" font=\"f\" scroll_template=\"s\"><insets top=\"5\" bottom=\"5\"/>"
              "</list_template><scroll_template id=\"s\" back_image=\"track\" thumb_image=\"arrow\""
              " top_image=\"arrow\" bottom_image=\"arrow\"/></t><a list_template=\"l\" list_height=\"4\"><strings>" +
                  strings + "</strings></a>"));
    CListWidgetPtrT list(new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, L"", 0, 0));
    owner->AddWidget(list);
    list->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    ASSERT_EQ(list->GetSize().Y, 132.0f);
    ASSERT_TRUE(list->GetScroll());
    const CScrollWidgetPtrT& bar = list->GetScroll();
    EXPECT_EQ(bar->GetFlags() & 3u, c.shown ? 0u : 3u);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    EXPECT_EQ(bar->GetMaxValue(), c.max);
    EXPECT_EQ(bar->GetPageSize(), c.page);
    // The lines take the width the bar leaves them; so does the background when the bar shows
    // (the load narrows the background by the bar's width after the lines were placed).
    const float width = list->GetSize().X - (c.shown ? 16.0f : 0.0f);
    if (c.shown) {
      EXPECT_EQ(list->GetBackground()->GetSize().X, width);
    }
    // A click finds the line under it.
    EXPECT_TRUE(list->OnMouseDown(Vector<int>(5, 50), 0, 0, false));
    EXPECT_EQ(list->GetSelectedLine(), 2);
    const auto& lines = list->GetLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines));
    EXPECT_EQ(lines.back()->GetOffset(), Vector<float>(0.0f, 20.0f * static_cast<float>(c.lines - 1)));
    EXPECT_EQ(lines.back()->GetSize(), Vector<float>(width, 20.0f));
    owner->RemoveWidget(list.get());
    owner->Update();
  }
}

TEST_F(ListTest, GarbledTemplatesAndElementsLoad) {
  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddFont("f", TallFontXml(), 24, 8);
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><list_template id=\"bad\" font=\"f\" scroll_template=\"none\" color_text_normal=\"#zz\""
      " color_selection=\"-99999999999\" justification=\"\xC3\xA9\"><insets left=\"nan\" top=\"1e999\""
      " bottom=\"-1e38\"/><label_insets right=\"x\"/></list_template>"
      "<list_template id=\"nofont\" font=\"missing\" scroll_template=\"s\"/>"
      "<scroll_template id=\"s\" back_image=\"no such\"/></t>"
      "<a list_template=\"bad\" list_height=\"2147483647\" selected=\"-5\"><strings><string text=\"A\"/>"
      "<string text=\"$99999999999\"/></strings></a>"
      "<b list_template=\"bad\" list_height=\"-99999999999\" selected=\"1e9\"><strings text=\"x\"/></b>"
      "<c list_template=\"nofont\" list_height=\"abc\" selected=\"x\"><strings><string text=\"A\"/></strings></c>"
      "<d list_template=\"bad\" list_height=\"100000000\" x=\"abc\"><strings><string/><string/><string/>"
      "</strings></d>"));
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
    SCOPED_TRACE(std::wstring(name));
    CListWidgetPtrT list(new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, L"", 0, 0));
    owner->AddWidget(list);
    list->Load(tree.GetChild(name), tree.GetChild(L"t"));
    EXPECT_GE(list->GetListHeight(), 1);
    EXPECT_GE(list->GetSelectedLine(), -1);
    EXPECT_LT(list->GetSelectedLine(), static_cast<int>(list->EnumLines()));
    list->OnMouseMove(Vector<int>(5, 5), 0, false);
    list->OnMouseDown(Vector<int>(5, 5), 0, 0, false);
    list->OnMouseWheel(Vector<int>(5, 5), -3, 0, false);
    list->RemoveLine(0);
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
  }
}

TEST_F(ListTest, AFontWithoutLineHeightShowsEveryLineWithoutTheBar) {
  wz::graphics::CFont flat{L"flat"};
  ASSERT_TRUE(wz::test::LoadFont(flat, "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"0\"/></data>"));
  ASSERT_EQ(flat.GetPixHeight(), 0);
  CListWidgetPtrT list(new CListWidget(CImage(), Bar(), &flat, L"", 0, 0));
  list->SetSize(116, 0);
  for (int i = 0; i < 3; ++i) list->AddLine(L"A");
  EXPECT_EQ(list->GetScroll()->GetFlags() & 3u, 3u);
  EXPECT_EQ(list->GetScroll()->GetPageSize(), 1.0f);
  EXPECT_EQ(list->CalcHeightToFitLines(3), 0.0f);
}

TEST_F(ListTest, TheSelectionIsFilledInsideTheClip) {
  // Lines of the drawable font (line height 8) in a list 100 x 40 with insets 4 all round.
  CListWidgetPtrT list(new CListWidget(CImage(), Bar(), &font, L"list", 0, 0));
  owner->AddWidget(list);
  list->SetInsets(wz::gui::FloatInsets(4, 4, 4, 4));
  list->SetSize(100, 40);
  for (int i = 0; i < 8; ++i) list->AddLine(L"");
  list->SetListColors(CListWidget::ListColorSelection, Color(255, 0, 0, 255));
  ASSERT_EQ(list->GetScroll()->GetFlags() & 1u, 0u) << "8 lines of 8 do not fit 32";
  // The lines are 84 wide (the background); the clip ends at 100 - 4 - 16 = 80 on the right.
  const struct {
    int select;
    int y;
    std::uint32_t atInset, inside;
  } cases[] = {
      {2, 20, 0u, 0xFF0000u},  // line 2 at 16 to 24
      {0, 2, 0u, 0u},          // line 0 at 0 to 8: cut by the top inset ...
      {0, 6, 0u, 0xFF0000u},   // ... and drawn below it
      {-5, 6, 0u, 0xFF0000u},  // not a line: line 0 stays selected
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.select) + " at " + std::to_string(c.y));
    list->SelectLine(c.select, false);
    Frame([&] { owner->Draw(*renderer); });
    EXPECT_EQ(At(2, c.y), c.atInset) << "the left inset";
    EXPECT_EQ(At(30, c.y), c.inside);
    EXPECT_EQ(At(82, c.y), 0u) << "between the clip's right edge and the bar";
    EXPECT_NE(At(92, c.y), 0xFF0000u) << "the bar";
  }
  // A list whose selection was never set draws no selection, even after -5.
  CListWidgetPtrT fresh(new CListWidget(CImage(), CScrollWidgetPtrT(), &font, L"", 0, 0));
  fresh->SetSize(100, 40);
  fresh->AddLine(L"");
  fresh->SetListColors(CListWidget::ListColorSelection, Color(255, 0, 0, 255));
  fresh->SelectLine(-5, false);
  EXPECT_EQ(fresh->GetSelectedLine(), -1);
  Frame([&] { fresh->Draw(*renderer); });
  EXPECT_EQ(LitInRow(4, 0, 100), 0);
}

// A plain list kept beside the widget: every line laid out and coloured at once on every change,
// the scroll bar's numbers worked out step by step. It follows what the list does to the lines
// it owns and to its bar, so that any operation the list defers shows as a difference.
struct PlainList {
  struct Line {
    std::wstring text;
    Color color;
    float width = 0.0f, height = 0.0f, y = 0.0f;
    wz::gui::FloatInsets insets;
  };
  std::vector<Line> lines;
  Color colors[4] = {Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(255, 255, 255, 255),
                     Color(255, 255, 255, 255)};
  Color fresh;  // the colour of a label nobody coloured
  bool withBar = true;
  float width = 116.0f, height = 100.0f, background = 116.0f, offset = 0.0f, h = 20.0f;
  wz::gui::FloatInsets insets{0, 0, 5, 5};
  int selected = -1, hovered = -1;
  // The bar.
  bool shown = false;
  float value = 0.0f, max = 1.0f, page = 1.0f;
  long valueNotices = 0, lineNotices = 0;

  void Layout() {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines[i].insets = insets;
      lines[i].width = background;
      lines[i].height = h;
      lines[i].y = static_cast<float>(i) * h - offset;
    }
  }
  void SetValue(float v) {
    if (!(v > 0.0f)) v = 0.0f;
    if (v > max - page) v = max - page;
    value = v;
    ++valueNotices;
    offset = std::max(0.0f, value * h);
    Layout();
  }
  void SetPage(float p) {
    if (!(p >= 1.0f)) p = 1.0f;
    if (p > max) p = max;
    page = p;
  }
  void SetMax(float m) {
    if (!(m >= 1.0f)) m = 1.0f;
    value = value * m / max;
    max = m;
    if (max < page) SetPage(max);
  }
  void UpdateBar() {
    if (!withBar) {
      Layout();
      return;
    }
    const float n = static_cast<float>(lines.size());
    const float visible = (height - insets.Top - insets.Bottom) / h;
    if (lines.empty()) {
      offset = 0.0f;
      SetValue(0.0f);
      SetMax(0.0f);
    }
    if (visible > n) {
      shown = false;
      background = width;
    } else {
      background = width - 16.0f;
      shown = true;
      SetMax(n);
      SetPage(static_cast<float>(static_cast<int>(visible)));
    }
    Layout();
  }
  void Recolor() {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int k = static_cast<int>(i);
      lines[i].color = colors[k == hovered ? 2 : k == selected ? 1 : 0];
    }
  }
  void ClearHovered() {
    if (hovered >= 0 && static_cast<std::size_t>(hovered) < lines.size())
      lines[static_cast<std::size_t>(hovered)].color = colors[0];
    hovered = -1;
  }
  void Select(int i, bool notify) {
    if (i < -1 || i >= static_cast<int>(lines.size())) return;
    selected = i;
    Recolor();
    if (notify) ++lineNotices;
  }
  void Add(const std::wstring& text) {
    Line line;
    line.text = text;
    line.color = fresh;
    lines.push_back(line);
    UpdateBar();
  }
  void Remove(unsigned i) {
    if (i >= lines.size()) return;
    const int k = static_cast<int>(i);
    if (k == hovered) ClearHovered();
    if (hovered > k) --hovered;
    lines.erase(lines.begin() + k);
    if (k == selected)
      Select(-1, true);
    else if (k < selected)
      Select(selected - 1, true);
    UpdateBar();
  }
  void Clear() {
    ClearHovered();
    lines.clear();
    UpdateBar();
  }
  void Resize(float w, float hh) {
    width = w;
    height = hh;
    if (!withBar) background = w;
    Layout();
    UpdateBar();
  }
  // The first line whose rectangle holds the point inside its edges.
  int At(int x, int y) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      if (fx > 0.0f && fx < l.width && fy > l.y && fy < l.y + l.height) return static_cast<int>(i);
    }
    return -1;
  }
};

// Thousands of seeded random operations on lists with and without a bar, compared with the
// plain list after every step: line texts, selection, hover, the bar's flags, value, range and
// page, the scroll offset, the background's width, the notices and the handlers' results; every
// few steps (not every step, so that lines stay unplaced in between) the labels' places and
// colours. Frames are drawn now and then, which places only the lines they show.
TEST_F(ListTest, RandomOperationsMatchAPlainList) {
  const wz::gui::CLabelWidget label(&tall, L"", L"", 0, 0);
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](int lo, int hi) {  // in [lo, hi]
      return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
    };
    PlainList plain;
    plain.fresh = label.GetColor();
    plain.withBar = seed % 4 != 0;
    owner->actions.clear();
    CListWidgetPtrT list = List(0, plain.withBar);
    plain.Resize(116, 100);
    plain.valueNotices = owner->Count(L"value_changed");
    int serial = 0;
    for (int step = 0; step < 600; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int n = static_cast<int>(plain.lines.size());
      const int op = pick(0, 99);
      std::string what;
      if (op < 30) {
        const int count = op < 3 ? pick(20, 60) : 1;
        for (int k = 0; k < count; ++k) {
          const std::wstring text = L"A" + std::to_wstring(serial++);
          list->AddLine(text);
          plain.Add(text);
        }
        what = "add " + std::to_string(count);
      } else if (op < 45) {
        const int i = op < 35 ? 0 : op < 40 ? n - 1 : pick(-1, n + 1);
        list->RemoveLine(static_cast<unsigned>(i));
        plain.Remove(static_cast<unsigned>(i));
        what = "remove " + std::to_string(i);
      } else if (op < 53) {
        const int i = pick(-3, n + 2);
        const bool notify = pick(0, 1) == 1;
        list->SelectLine(i, notify);
        plain.Select(i, notify);
        what = "select " + std::to_string(i);
      } else if (op < 61 && plain.withBar) {
        const float v = static_cast<float>(pick(-4, 4 * n + 8)) / 4.0f;
        list->GetScroll()->SetValue(v);
        plain.SetValue(v);
        what = "scroll " + std::to_string(v);
      } else if (op < 65 && plain.withBar) {
        const int delta = pick(-3, 3);
        EXPECT_TRUE(list->OnMouseWheel(Vector<int>(pick(0, 79), pick(0, 99)), delta, 0, false));
        plain.SetValue(plain.value - static_cast<float>(delta));
        what = "wheel " + std::to_string(delta);
      } else if (op < 80) {
        const int x = pick(-5, 79), y = pick(-10, 110);
        const bool broadcast = pick(0, 3) == 0;
        EXPECT_EQ(list->OnMouseMove(Vector<int>(x, y), 0, broadcast), !broadcast);
        plain.hovered = plain.At(x, y);
        plain.Recolor();
        what = "move " + std::to_string(x) + "," + std::to_string(y);
      } else if (op < 88) {
        const int x = pick(-5, 79), y = pick(-10, 110);
        EXPECT_TRUE(list->OnMouseDown(Vector<int>(x, y), 0, 0, false));
        const int line = plain.At(x, y);
        if (line >= 0) plain.Select(line, true);
        plain.Recolor();
        what = "click " + std::to_string(x) + "," + std::to_string(y);
      } else if (op < 90) {
        const float w = static_cast<float>(pick(100, 140)), h = static_cast<float>(pick(0, 200));
        list->SetSize(w, h);
        plain.Resize(w, h);
        what = "size";
      } else if (op < 92 && n > 0) {
        const int i = pick(0, n - 1);
        list->SetLine(static_cast<unsigned>(i), L"B" + std::to_wstring(step));
        plain.lines[static_cast<std::size_t>(i)].text = L"B" + std::to_wstring(step);
        what = "set";
      } else if (op < 93) {
        list->ClearLines();
        plain.Clear();
        what = "clear";
      } else if (op < 95) {
        const int key = pick(0, 3);
        const Color color(pick(0, 255), pick(0, 255), pick(0, 255), 255);
        list->SetListColors(static_cast<CListWidget::ListColors>(key), color);
        plain.colors[key] = color;
        what = "colour";
      } else if (op < 97) {
        const wz::gui::FloatInsets insets(static_cast<float>(pick(0, 3)), static_cast<float>(pick(0, 3)),
                                          static_cast<float>(pick(0, 6)), static_cast<float>(pick(0, 6)));
        list->SetInsets(insets);
        plain.insets = insets;  // taken up by the next layout
        what = "insets";
      } else {
        Frame([&] { owner->Draw(*renderer); });
        what = "draw";
      }
      SCOPED_TRACE(what);
      ASSERT_EQ(list->EnumLines(), plain.lines.size());
      for (std::size_t i = 0; i < plain.lines.size(); ++i)
        ASSERT_EQ(list->GetLine(static_cast<unsigned>(i)), plain.lines[i].text) << i;
      ASSERT_EQ(list->GetSelectedLine(), plain.selected);
      ASSERT_EQ(list->GetHoveredLine(), plain.hovered);
      ASSERT_EQ(list->GetScrollOffset(), plain.offset);
      ASSERT_EQ(list->GetBackground()->GetSize().X, plain.background);
      ASSERT_EQ(owner->Count(L"line_selected"), plain.lineNotices);
      if (plain.withBar) {
        const CScrollWidgetPtrT& bar = list->GetScroll();
        ASSERT_EQ(bar->GetFlags() & 3u, plain.shown ? 0u : 3u);
        ASSERT_EQ(bar->GetValue(), plain.value);
        ASSERT_EQ(bar->GetMaxValue(), plain.max);
        ASSERT_EQ(bar->GetPageSize(), plain.page);
        ASSERT_EQ(owner->Count(L"value_changed"), plain.valueNotices);
      }
      if (step % 9 == 8 || step == 599) {
        const auto& labels = list->GetLines();
        for (std::size_t i = 0; i < plain.lines.size(); ++i) {
          SCOPED_TRACE(i);
          const PlainList::Line& line = plain.lines[i];
          ASSERT_EQ(labels[i]->GetOffset(), Vector<float>(0.0f, line.y));
          ASSERT_EQ(labels[i]->GetSize(), Vector<float>(line.width, line.height));
          ASSERT_EQ(labels[i]->GetInsets(), line.insets);
          ASSERT_EQ(labels[i]->GetColor(), line.color);
        }
      }
    }
    owner->RemoveWidget(list.get());
    owner->Update();
  }
}

}  // namespace
