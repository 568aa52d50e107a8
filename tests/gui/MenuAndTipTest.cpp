// The context menu (buttons from the button template, placement inside the active rectangle, one
// "menu_item_selected" and removal, presses outside) and the tool-tip helper (the delay on the
// tick count with its wrap-around, the place below the pointer, hiding, another window on top,
// "tool_tip_text" in a widget's element).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ContextMenu.h"
#include "framework/gui/ToolTipHelperWidget.h"
#include "framework/gui/Window.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CContextMenu;
using wz::gui::CContextMenuPtrT;
using wz::gui::CToolTipHelperWidget;
using wz::gui::CWindow;
using wz::gui::CWindowPtrT;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// A host whose main window the test sets.
class WindowHost : public wz::test::TestGuiHost {
 public:
  wz::gui::CBaseWindow* GetMainWindow() const override { return main.get(); }
  wz::gui::CBaseWindowPtrT main;
};

std::uint32_t g_Ticks = 0;
std::uint32_t FakeTicks() { return g_Ticks; }

// Buttons 40 x 20 (one frame of a 160 x 20 picture); tip labels in a font whose "A" is 10 wide.
const char kTemplates[] =
    "<t><button_template id=\"item\" image=\"button\"/>"
    "<button_template id=\"text_item\" image=\"button\" label_template=\"tip\" justification=\"center\"/>"
    "<label_template id=\"tip\" font=\"font\"/>"
    "<window_template id=\"w\" label_template=\"tip\"/></t>";

class MenuTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    host.renderer = renderer.get();
    resources->AddTexture("button", 160, 20, 0xFF808080u);
    resources->AddFont("font", wz::test::DrawFontXml(), 24, 8);
    ASSERT_TRUE(wz::test::ParseXml(templates, kTemplates));
    CToolTipHelperWidget::SetTickSource(&FakeTicks);
    g_Ticks = 1000;
  }
  void TearDown() override {
    CToolTipHelperWidget::SetTickSource(nullptr);
    host.main.reset();
    owner.reset();
    GuiResourceTest::TearDown();
  }
  CContextMenuPtrT Menu(int items) {
    CContextMenuPtrT menu(new CContextMenu(L"item", &templates.GetChild(L"t"), L"menu", 0));
    CContextMenu::ItemsT list;
    for (int i = 0; i < items; ++i) list.push_back(CContextMenu::MenuItem{L"A", 10 + i});
    menu->SetItems(list);
    owner->AddWidget(menu);
    return menu;
  }
  // A script window 200 x 100 with a tip label, as the main window; the owner of the tip at
  // (20, 10), 50 x 20, loaded from `element`.
  CWindowPtrT TipWindow(const std::string& element = "<probe tool_tip_text=\"ABC\"/>") {
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, "<root><window window_template=\"w\"/>" + element + "</root>"));
    const wz::core::CSettingsGroup& root = tree.GetChild(L"root");
    CWindowPtrT window(new CWindow());
    window->Load(root.GetChild(L"window"), templates.GetChild(L"t"));
    window->SetSize(200, 100);
    tipOwner = new wz::test::Probe(L"tipped");
    tipOwner->SetOffset(20, 10);
    tipOwner->SetSize(50, 20);
    tipOwner->Load(root.GetChild(L"probe"), templates.GetChild(L"t"));
    window->AddWidget(tipOwner);
    host.main = window;
    return window;
  }
  // A pointer move as the window host delivers it: by hit testing, then as a broadcast.
  static void Move(CWindow& window, int x, int y) {
    window.OnMouseMove(Vector<int>(x, y), 0, false);
    window.OnMouseMove(Vector<int>(x, y), 0, true);
  }
  static bool TipShown(const CWindow& window) {
    return window.GetToolTipLabel() && !(window.GetToolTipLabel()->GetFlags() & wz::gui::CWidget::FlagHidden);
  }

  wz::test::TestServices services;
  WindowHost host;
  wz::core::CSettings templates;
  OwnerPtr owner{new Owner()};
  wz::test::ProbePtr tipOwner;
};

TEST_F(MenuTest, TheMenuIsAColumnOfButtonsAsWideAsTheWidest) {
  CContextMenuPtrT menu = Menu(3);
  ASSERT_EQ(menu->GetButtons().size(), 3u);
  EXPECT_EQ(menu->GetSize(), Vector<float>(40, 60));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu->GetButtons()[i]->GetOffset(), Vector<float>(0, 20.0f * i));
    EXPECT_EQ(menu->GetButtons()[i]->GetAnchors(), 7u);
  }
  // Never smaller than the buttons; wider makes the buttons follow.
  menu->SetSize(10, 10);
  EXPECT_EQ(menu->GetSize(), Vector<float>(40, 60));
  menu->SetSize(70, 60);
  EXPECT_EQ(menu->GetButtons()[2]->GetSize(), Vector<float>(70, 20));
  // New items replace the buttons at once in the list, and as children at the next update.
  menu->SetItems({CContextMenu::MenuItem{L"A", 1}});
  EXPECT_EQ(menu->GetButtons().size(), 1u);
  menu->Update();
  EXPECT_EQ(menu->GetWidgets().size(), 1u);
  EXPECT_EQ(menu->GetSelectedItem(), nullptr);
}

TEST_F(MenuTest, AButtonKeepsAMarginBesideItsText) {
  // "A" is 10 wide: two letters fit the 40-wide picture with room; six letters (60) and an
  // 8-pixel margin on each side make the menu 76 wide, its text inside the button's edges.
  CContextMenuPtrT menu(new CContextMenu(L"text_item", &templates.GetChild(L"t"), L"menu", 0));
  menu->SetItems({CContextMenu::MenuItem{L"AA", 1}});
  EXPECT_EQ(menu->GetSize(), Vector<float>(40, 20));
  menu->SetItems({CContextMenu::MenuItem{L"AA", 1}, CContextMenu::MenuItem{L"AAAAAA", 2}});
  EXPECT_EQ(menu->GetSize(), Vector<float>(76, 40));
  for (const wz::gui::CButtonWidgetPtrT& button : menu->GetButtons()) {
    EXPECT_EQ(button->GetSize().X, 76.0f);
    const wz::gui::CLabelWidgetPtrT& label = button->GetLabel();
    ASSERT_TRUE(label);
    EXPECT_GE(label->GetSize().X, label->GetPreferredSize().X + 16.0f);
  }
}

TEST_F(MenuTest, ShowAtKeepsTheMenuInsideTheActiveRectangle) {
  CContextMenuPtrT menu = Menu(3);  // 40 x 60 on a 256 x 128 screen
  const struct {
    Vector<int> point;
    Vector<float> placed;
  } cases[] = {
      {Vector<int>(10, 10), Vector<float>(10, 10)},    {Vector<int>(246, 10), Vector<float>(206, 10)},
      {Vector<int>(216, 10), Vector<float>(216, 10)},  {Vector<int>(217, 10), Vector<float>(177, 10)},
      {Vector<int>(10, 100), Vector<float>(10, 40)},   {Vector<int>(250, 120), Vector<float>(210, 60)},
  };
  for (const auto& c : cases) {
    menu->ShowAt(c.point);
    EXPECT_EQ(menu->GetOffset(), c.placed) << c.point.X << "," << c.point.Y;
  }
}

TEST_F(MenuTest, AChoiceIsAnnouncedOnceAndTheMenuGoesAtTheNextUpdate) {
  CContextMenuPtrT menu = Menu(3);
  menu->ShowAt(Vector<int>(30, 20));
  // Over the second button: its "overed" stops at the menu.
  owner->OnMouseMove(Vector<int>(35, 45), 0, false);
  owner->OnMouseMove(Vector<int>(35, 45), 0, true);
  EXPECT_TRUE(owner->actions.empty());
  owner->OnMouseDown(Vector<int>(35, 45), 0, 0, false);
  owner->OnMouseDown(Vector<int>(35, 45), 0, 0, true);
  owner->OnMouseUp(Vector<int>(35, 45), 0, 0, false);
  owner->OnMouseUp(Vector<int>(35, 45), 0, 0, true);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"menu_item_selected"}));
  ASSERT_NE(menu->GetSelectedItem(), nullptr);
  EXPECT_EQ(menu->GetSelectedItem()->value, 11);
  EXPECT_EQ(owner->GetWidgets().size(), 1u) << "still there until the owner's update";
  owner->Update();
  EXPECT_TRUE(owner->GetWidgets().empty());
}

TEST_F(MenuTest, OnlyALeftPressOutsideClosesTheMenu) {
  CContextMenuPtrT menu = Menu(2);
  menu->ShowAt(Vector<int>(30, 20));
  owner->OnMouseDown(Vector<int>(150, 100), wz::gui::CWidget::RightButton, 0, true);
  owner->OnMouseDown(Vector<int>(150, 100), wz::gui::CWidget::MiddleButton, 0, true);
  owner->Update();
  ASSERT_EQ(owner->GetWidgets().size(), 1u);
  owner->OnMouseDown(Vector<int>(69, 59), 0, 0, true);  // the menu's last pixel: inside
  owner->Update();
  ASSERT_EQ(owner->GetWidgets().size(), 1u);
  owner->OnMouseDown(Vector<int>(70, 30), 0, 0, true);
  EXPECT_TRUE(menu->GetFlags() & wz::gui::CWidget::FlagDead);
  owner->Update();
  EXPECT_TRUE(owner->GetWidgets().empty());
  EXPECT_TRUE(owner->actions.empty());
}

TEST_F(MenuTest, TheTipShowsAfterMoreThanHalfASecondBelowThePointer) {
  CWindowPtrT window = TipWindow();
  const CToolTipHelperWidget* helper =
      dynamic_cast<const CToolTipHelperWidget*>(tipOwner->GetWidget(L"ToolTipHelperWidget"));
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->GetText(), L" ABC ");
  EXPECT_EQ(helper->GetSize(), Vector<float>(50, 20)) << "it covers its owner";
  EXPECT_TRUE(helper->GetFlags() & wz::gui::CWidget::FlagHidden);

  Move(*window, 25, 15);  // (5, 5) over the owner
  g_Ticks = 1400;
  Move(*window, 35, 20);  // a move inside does not restart the delay
  g_Ticks = 1500;
  window->Update();
  EXPECT_FALSE(TipShown(*window)) << "500 ms are not enough";
  g_Ticks = 1501;
  window->Update();
  ASSERT_TRUE(TipShown(*window));
  const wz::gui::CLabelWidgetPtrT& label = window->GetToolTipLabel();
  EXPECT_EQ(label->GetText(), L" ABC ");
  // 30 below the last pointer (35, 20) in the window, centred on it.
  EXPECT_FLOAT_EQ(label->GetOffset().Y, 50.0f);
  EXPECT_FLOAT_EQ(label->GetOffset().X + label->GetSize().X / 2.0f, 35.0f);

  // Moving inside changes nothing; leaving hides it; coming back starts a new delay.
  Move(*window, 60, 25);
  EXPECT_TRUE(TipShown(*window));
  Move(*window, 150, 80);
  EXPECT_FALSE(TipShown(*window));
  EXPECT_FALSE(helper->IsShown());
  Move(*window, 25, 15);
  g_Ticks = 2000;
  window->Update();
  EXPECT_FALSE(TipShown(*window));
  g_Ticks = 2002;
  window->Update();
  EXPECT_TRUE(TipShown(*window));
}

TEST_F(MenuTest, TheDelayHoldsAcrossTheWrapOfTheTickCount) {
  CWindowPtrT window = TipWindow();
  g_Ticks = 0xFFFFFF00u;
  Move(*window, 25, 15);
  g_Ticks = 0xFFFFFF00u + 500u;  // wrapped past 2^32 to 244
  window->Update();
  EXPECT_FALSE(TipShown(*window));
  g_Ticks = 0xFFFFFF00u + 501u;
  window->Update();
  EXPECT_TRUE(TipShown(*window));

  // A hover that starts at tick 0 still counts.
  Move(*window, 150, 80);
  g_Ticks = 0;
  Move(*window, 25, 15);
  g_Ticks = 501;
  window->Update();
  EXPECT_TRUE(TipShown(*window));
}

TEST_F(MenuTest, WithAnotherWindowOnTopNoTipShowsUntilThePointerLeaves) {
  CWindowPtrT window = TipWindow();
  CWindowPtrT dialog(new CWindow());
  window->AddChildWindow(dialog);
  // The dialog takes the input; the owner's helper is fed directly.
  CToolTipHelperWidget* helper = dynamic_cast<CToolTipHelperWidget*>(tipOwner->GetWidget(L"ToolTipHelperWidget"));
  ASSERT_NE(helper, nullptr);
  helper->OnMouseMove(Vector<int>(5, 5), 0, false);
  g_Ticks = 1600;
  tipOwner->Update();
  EXPECT_FALSE(TipShown(*window));
  EXPECT_TRUE(helper->IsShown()) << "counts as shown until the pointer leaves";
  window->RemoveChildWindow();
  g_Ticks = 2200;
  tipOwner->Update();
  EXPECT_FALSE(TipShown(*window));
  helper->OnMouseMove(Vector<int>(-1, 5), 0, true);
  helper->OnMouseMove(Vector<int>(5, 5), 0, false);
  g_Ticks = 2701;
  tipOwner->Update();
  EXPECT_TRUE(TipShown(*window));

  // A plain window (no script window) as the top window shows nothing either.
  host.main = new wz::gui::CBaseWindow(L"plain");
  helper->OnMouseMove(Vector<int>(50, 5), 0, true);
  window->HideToolTip();
  helper->OnMouseMove(Vector<int>(5, 5), 0, false);
  g_Ticks = 3300;
  tipOwner->Update();
  EXPECT_FALSE(TipShown(*window));
}

TEST_F(MenuTest, OnlyANonEmptyTipTextAddsAHelper) {
  for (const char* element : {"<probe/>", "<probe tool_tip_text=\"\"/>"}) {
    TipWindow(element);
    EXPECT_EQ(tipOwner->GetWidget(L"ToolTipHelperWidget"), nullptr) << element;
  }
  // The helper, in front of the owner's other children, returns false, so they still get the
  // moves.
  std::vector<std::wstring> journal;
  wz::test::ProbePtr inner(new wz::test::Probe(L"inner", 0, 0, &journal));
  inner->SetSize(50, 20);
  wz::test::ProbePtr tipped(new wz::test::Probe(L"tipped"));
  tipped->SetSize(50, 20);
  tipped->AddWidget(inner);
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<probe tool_tip_text=\"$9\"/>"));
  tipped->Load(tree.GetFirstChild(), templates.GetChild(L"t"));
  ASSERT_EQ(tipped->GetWidgets().front()->GetId(), L"ToolTipHelperWidget");
  EXPECT_TRUE(tipped->OnMouseMove(Vector<int>(5, 5), 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"inner.move"}));
  EXPECT_TRUE(dynamic_cast<CToolTipHelperWidget&>(*tipped->GetWidgets().front()).IsHovering());
}

}  // namespace
