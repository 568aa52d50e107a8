// The tab widget: the tab row with its overlap, the column with alignment left, the panels' layers
// and common size, the choice by press and by index with its actions, the current tab's disabled
// look drawn, finding panels, and elements without tabs or with garbled values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/TabWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CButtonWidget;
using wz::gui::CTabWidget;
using wz::gui::CTabWidgetPtrT;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// Tabs() puts a test's element behind this text and parses both as one tree, with the templates
// under "t" and the element under "w". The picture and font names match what SetUp registers. In
// "row" the tab_space of 6 is an overlap: tabs 80 wide start 74 apart.
const char* kTemplates =
    "<t><tab_template id=\"row\" button_template=\"tb\" tab_offset_left=\"10\" tab_space=\"6\" back_image=\"back\">"
    "<tab_insets left=\"2\" top=\"3\"/></tab_template>"
    "<tab_template id=\"column\" button_template=\"named\" alignment_left=\"true\" back_image=\"back\"/>"
    "<tab_template id=\"offsets\" button_template=\"tb\" tab_offset_right=\"30\" tab_offset_bottom=\"5\""
    " back_image=\"back\"/>"
    "<button_template id=\"tb\" image=\"tab\"/>"
    "<button_template id=\"named\" image=\"small\" label_template=\"lt\"/><label_template id=\"lt\" font=\"f\"/></t>";

class TabTest : public wz::test::GuiResourceTest {
 protected:
  // The base class goes first, because the lines after it already use its resources.
  void SetUp() override {
    GuiResourceTest::SetUp();
    // Four frames of 80 x 20: normal red, over green, pressed blue, disabled grey.
    resources->AddPicture("tab", 320, 20, [](int x, int) {
      // One colour for each button state, so a single pixel of a drawn tab tells which state it
      // shows.
      const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
      return colours[x / 80];
    });
    resources->AddTexture("small", 40, 20, 0xFFFF0000u);
    resources->AddTexture("back", 200, 80, 0xFFFFFF00u);
    resources->AddFont("f", wz::test::DrawFontXml(), 24, 8);
    owner->handles = false;
    owner->SetSize(256, 128);
  }
  CTabWidgetPtrT Tabs(const std::string& element) {
    // Each tree is held by pointer for as long as the fixture lives, so its address stays the same
    // when a later call makes the vector grow.
    trees.push_back(std::make_unique<wz::core::CSettings>());
    // EXPECT and not ASSERT, since ASSERT returns without a value and this method has to return a
    // widget.
    EXPECT_TRUE(wz::test::ParseXml(*trees.back(), kTemplates + element));
    CTabWidgetPtrT tabs(new CTabWidget(L"", 0, 0));
    owner->AddWidget(tabs);
    tabs->Load(trees.back()->GetChild(L"w"), trees.back()->GetChild(L"t"));
    owner->Update();
    return tabs;
  }
  // Goes through the owner, so the press has to find its way to the tab under the point. The
  // release is delivered twice, by hit and then by broadcast, and Update runs before the caller
  // checks anything.
  void Click(int x, int y) {
    owner->OnMouseDown(Vector<int>(x, y), 0, 0, false);
    owner->OnMouseUp(Vector<int>(x, y), 0, 0, false);
    owner->OnMouseUp(Vector<int>(x, y), 0, 0, true);
    owner->Update();
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::vector<std::unique_ptr<wz::core::CSettings>> trees;
  // The last member is destroyed first, so the widgets go before the trees they were loaded from
  // and before the host.
  OwnerPtr owner{new Owner()};
};

const char* kThreeTabs =
    "<w tab_template=\"row\" id=\"tabs\"><tabs><tab caption=\"A\" id=\"page1\"/><tab id=\"page2\"/>"
    "<tab id=\"page3\"/></tabs></w>";

TEST_F(TabTest, TabsOverlapInARowOverPanelsOfOneSize) {
  CTabWidgetPtrT tabs = Tabs(kThreeTabs);
  ASSERT_EQ(tabs->EnumPanels(), 3u);
  // Each tab starts 80 - 6 = 74 after the one before it, and the first at the left offset of 10.
  // The last ends at 158 + 80 = 238.
  const float xs[] = {10, 84, 158};
  // The chosen tab is lifted to the top layer. The others keep layers that fall from left to
  // right, which settles the order where neighbours overlap.
  const unsigned layers[] = {CTabWidget::LayerAlwaysOnTop, 4, 3};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tabs->GetTabButton(i)->GetOffset(), Vector<float>(xs[i], 0));
    EXPECT_EQ(tabs->GetTabButton(i)->GetSize(), Vector<float>(80, 20));
    EXPECT_EQ(tabs->GetTabButton(i)->GetLayer(), layers[i]);
    wz::gui::CWidget* panel = tabs->GetPanelContent(i);
    // ASSERT, because the pointer is used on the next lines.
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetOffset(), Vector<float>(0, 20));
    EXPECT_EQ(panel->GetSize(), Vector<float>(238, 80)) << "the tab row's length with no offset right";
    EXPECT_EQ(panel->GetLayer(), 2u);
    EXPECT_EQ(panel->GetInsets(), wz::gui::FloatInsets(2, 0, 3, 0));
    // A panel is shown when both low flag bits are clear, and that must hold for the chosen one
    // alone.
    EXPECT_EQ((panel->GetFlags() & 3u) == 0, i == 0);
  }
  EXPECT_EQ(tabs->GetSelectedPanel(), 0);
  EXPECT_EQ(tabs->GetTabButton(0)->GetButtonState(), CButtonWidget::StateDisabled);
  // The row's 20 above the panels' 80, which is the height of the back picture.
  EXPECT_EQ(tabs->GetSize(), Vector<float>(238, 100));
  ASSERT_TRUE(tabs->GetBackImage());
  EXPECT_EQ(tabs->GetBackImage()->GetLayer(), 1u);
  EXPECT_EQ(tabs->GetBackImage()->GetOffset(), Vector<float>(0, 20));
  EXPECT_EQ(tabs->GetBackImage()->GetSize(), Vector<float>(238, 80));
  EXPECT_EQ(tabs->GetId(), L"tabs");
  EXPECT_EQ(tabs->GetPanelContent(L"page2"), tabs->GetPanelContent(1));
  // An id must match in full: "page" begins all three ids and still finds nothing.
  EXPECT_EQ(tabs->GetPanelContent(L"page"), nullptr);
  EXPECT_EQ(tabs->GetPanelContent(3), nullptr);
  EXPECT_EQ(tabs->GetPanelContent(-1), nullptr);
}

TEST_F(TabTest, TheOffsetsWidenThePanelsAndRaiseTheBackPicture) {
  // This template has no overlap and no left offset, so the tabs lie at 0, 80 and 160. The back
  // picture keeps its height of 80 but starts at 20 - 5 = 15, which leaves the panels 75 below the
  // row and makes the whole 95 high.
  CTabWidgetPtrT tabs = Tabs("<w tab_template=\"offsets\"><tabs><tab/><tab/><tab/></tabs></w>");
  // The row ends at 240; 30 more are kept after it. The back picture reaches 5 up under the row.
  EXPECT_EQ(tabs->GetPanelContent(0)->GetSize(), Vector<float>(270, 75));
  EXPECT_EQ(tabs->GetSize(), Vector<float>(270, 95));
  EXPECT_EQ(tabs->GetBackImage()->GetOffset(), Vector<float>(0, 15));
  EXPECT_EQ(tabs->GetBackImage()->GetSize(), Vector<float>(270, 80));
}

TEST_F(TabTest, PressingAnotherTabSelectsItsPanel) {
  CTabWidgetPtrT tabs = Tabs(kThreeTabs);
  // The clicks build on each other, starting from tab 0. Their x values avoid the overlaps at 84
  // to 90 and 158 to 164, so it is clear which tab is meant. The button's "pressed" must come
  // before "panel_selected".
  const struct {
    int x;
    int selected;
    std::vector<std::wstring> actions;
  } clicks[] = {
      {120, 1, {L"pressed", L"panel_selected"}},
      {120, 1, {}},  // the current tab: disabled
      {200, 2, {L"pressed", L"panel_selected"}},
      {20, 0, {L"pressed", L"panel_selected"}},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.x);
    owner->actions.clear();
    Click(c.x, 10);
    EXPECT_EQ(tabs->GetSelectedPanel(), c.selected);
    // Other actions the owner may have recorded are left out, so only the order and number of
    // these two are compared.
    std::vector<std::wstring> seen;
    for (const auto& a : owner->actions)
      if (a == L"pressed" || a == L"panel_selected") seen.push_back(a);
    EXPECT_EQ(seen, c.actions);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(tabs->GetTabButton(i)->GetButtonState() == CButtonWidget::StateDisabled, i == c.selected);
      EXPECT_EQ((tabs->GetPanelContent(i)->GetFlags() & 3u) == 0, i == c.selected);
    }
  }
  // Tab 1 was lifted when it was chosen. Losing the choice must give it back the layer it had
  // after loading.
  EXPECT_EQ(tabs->GetTabButton(1)->GetLayer(), 4u) << "back at its place in the row";

  owner->actions.clear();
  // Two indices out of range and the current one: none of them changes the choice, so no action is
  // sent.
  for (int index : {-1, 3, 0}) tabs->SelectPanel(index);
  EXPECT_TRUE(owner->actions.empty());
  tabs->SelectPanel(2);
  // A choice made by call reports the panel but no press, and here the whole record is compared.
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"panel_selected"}));
}

TEST_F(TabTest, TheCurrentTabShowsItsDisabledLook) {
  CTabWidgetPtrT tabs = Tabs(kThreeTabs);
  // The pointer goes over a tab and presses it, then jumps to the next and presses that: the tab
  // left behind shows its normal look at once, with no move seen over it since it was enabled.
  for (int selected : {1, 2, 0}) {
    SCOPED_TRACE(selected);
    // The middle of the tab, clear of its neighbours: 50, 124 and 198.
    const int x = 10 + 74 * selected + 40;
    owner->OnMouseMove(Vector<int>(x, 10), 0, false);
    owner->OnMouseMove(Vector<int>(x, 10), 0, true);
    Click(x, 10);
    ASSERT_EQ(tabs->GetSelectedPanel(), selected);
    Frame([&] { owner->Draw(*renderer); });
    for (int i = 0; i < 3; ++i) {
      const int x = 10 + 74 * i + 40;
      // Grey is the disabled frame and red the normal one. Green or blue on a tab left behind
      // would mean that it kept its over or pressed look.
      EXPECT_EQ(At(x, 10), i == selected ? 0x808080u : 0xFF0000u) << i;
    }
    EXPECT_EQ(At(100, 60), 0xFFFF00u) << "the back picture";
  }
}

TEST_F(TabTest, AlignmentLeftStacksTabsOfTheWidestWidth) {
  CTabWidgetPtrT tabs = Tabs(
      "<w tab_template=\"column\" selected=\"1\"><tabs><tab caption=\"AAAAAA\"/><tab caption=\"AAAAAAAAA\"/></tabs></w>");
  ASSERT_EQ(tabs->EnumPanels(), 2u);
  EXPECT_EQ(tabs->GetSelectedPanel(), 1);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Both tabs get 90, the width the longer caption asks for, which is more than the 40 of their
    // picture. The panels then start at x = 90, beside the column and not under it.
    EXPECT_EQ(tabs->GetTabButton(i)->GetSize(), Vector<float>(90, 20));
    EXPECT_EQ(tabs->GetTabButton(i)->GetOffset(), Vector<float>(0, 20.0f * i));
    EXPECT_EQ(tabs->GetPanelContent(i)->GetOffset(), Vector<float>(90, 0));
  }
  EXPECT_EQ(tabs->GetTabButton(0)->GetLabel()->GetText(), L"AAAAAA");
}

// With no tab nothing is chosen, so the index is -1, and no back picture is made although the
// template names one. The size comes from the element, while the preferred size stays 0.
TEST_F(TabTest, AnElementWithoutTabsStillLoadsItsCommonKeys) {
  CTabWidgetPtrT tabs = Tabs("<w tab_template=\"row\" id=\"empty\" x=\"12\" y=\"7\" width=\"50\" height=\"40\"><tabs/></w>");
  EXPECT_EQ(tabs->EnumPanels(), 0u);
  EXPECT_EQ(tabs->GetSelectedPanel(), -1);
  EXPECT_EQ(tabs->GetId(), L"empty");
  EXPECT_EQ(tabs->GetOffset(), Vector<float>(12, 7));
  EXPECT_EQ(tabs->GetSize(), Vector<float>(50, 40));
  EXPECT_FALSE(tabs->GetBackImage());
  EXPECT_EQ(tabs->GetPreferredSize(), Vector<float>(0, 0));
}

TEST_F(TabTest, GarbledElementsLoad) {
  // In turn: an index too large for an int, a negative index beside a child that is no tab, a
  // template that does not exist with values that are no numbers, and nested and repeated tab
  // lists.
  const char* elements[] = {
      "<w tab_template=\"row\" selected=\"99999999999\"><tabs><tab/><tab/></tabs></w>",
      "<w tab_template=\"row\" selected=\"-5\"><tabs><tab/><nottab/></tabs></w>",
      "<w tab_template=\"missing\" selected=\"x\"><tabs><tab caption=\"$12345\" x=\"nan\"/></tabs></w>",
      "<w tab_template=\"row\"><tabs><tab><tabs><tab/></tabs></tab></tabs><tabs><tab/></tabs></w>",
  };
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    owner->actions.clear();
    // The owner keeps the widgets of earlier rounds, so the clicks and the drawing below run with
    // those present too.
    CTabWidgetPtrT tabs = Tabs(element);
    // The count is unsigned. Without the cast, a choice of -1 would be compared as a huge number
    // and fail.
    EXPECT_LT(tabs->GetSelectedPanel(), static_cast<int>(tabs->EnumPanels()));
    Click(5, 5);
    Click(100, 10);
    Frame([&] { owner->Draw(*renderer); });
  }
}

}  // namespace
