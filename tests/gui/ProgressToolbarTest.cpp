// The progress bar (the value's range, the fill revealing the left part of the progress picture,
// the picture's size when loaded without one) and the toolbar (draggable or not, the grabbed
// point under the pointer, a release outside ending the drag), and garbled elements of both.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ProgressBarWidget.h"
#include "framework/gui/ToolbarWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CProgressBarWidget;
using wz::gui::CProgressBarWidgetPtrT;
using wz::gui::CToolbarWidget;
using wz::gui::CToolbarWidgetPtrT;
using wz::misc::Vector;

class BarsTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    host.renderer = renderer.get();
    resources->AddTexture("frame", 100, 20, 0xFF202020u);
    // The progress picture: red on its left half, green on its right half.
    resources->AddPicture("fill", 100, 20, [](int x, int) { return x < 50 ? 0xFFFF0000u : 0xFF00FF00u; });
    resources->AddTexture("back", 60, 30, 0xFF0000FFu);
  }
  template <class W>
  void Load(W& widget, const std::string& xml) {
    wz::core::CSettings tree;
    ASSERT_TRUE(wz::test::ParseXml(tree, xml));
    widget.Load(tree.GetFirstChild(), wz::core::CSettingsGroup::GetEmptyGroup());
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
};

TEST_F(BarsTest, TheValueStaysBetweenZeroAndOne) {
  CProgressBarWidgetPtrT bar(new CProgressBarWidget(L"bar", 0, 0));
  Load(*bar, "<progress_bar_widget frame=\"frame\" progress=\"fill\"/>");
  const struct {
    float set, stored, fill;
  } cases[] = {{0.5f, 0.5f, 50}, {1.5f, 1.0f, 100}, {-1.0f, 0.0f, 0}, {0.25f, 0.25f, 25}, {NAN, 0.0f, 0}};
  for (const auto& c : cases) {
    bar->SetValue(c.set);
    EXPECT_FLOAT_EQ(bar->GetValue(), c.stored) << c.set;
    EXPECT_FLOAT_EQ(bar->GetProgress()->GetSize().X, c.fill) << c.set;
    EXPECT_FLOAT_EQ(bar->GetProgress()->GetSize().Y, 20.0f);
  }
}

TEST_F(BarsTest, ALoadedBarTakesThePictureSizeUnlessItHasOne) {
  CProgressBarWidgetPtrT bar(new CProgressBarWidget(L"", 0, 0));
  Load(*bar, "<progress_bar_widget frame=\"frame\" progress=\"fill\"/>");
  EXPECT_EQ(bar->GetSize(), Vector<float>(100, 20));
  EXPECT_EQ(bar->GetFrame()->GetSize(), Vector<float>(100, 20));
  CProgressBarWidgetPtrT sized(new CProgressBarWidget(L"", 0, 0));
  Load(*sized, "<progress_bar_widget frame=\"frame\" progress=\"fill\" width=\"160\" height=\"10\"/>");
  sized->UpdateLayout();
  EXPECT_EQ(sized->GetSize(), Vector<float>(160, 10));
  EXPECT_EQ(sized->GetFrame()->GetSize(), Vector<float>(160, 10));
  EXPECT_EQ(sized->GetProgress()->GetImage().GetRect(), wz::misc::Rect<float>(0, 0, 160, 10));
}

TEST_F(BarsTest, TheFillShowsTheLeftPartOfThePictureUnsqueezed) {
  CProgressBarWidgetPtrT bar(new CProgressBarWidget(L"", 0, 0));
  Load(*bar, "<progress_bar_widget frame=\"frame\" progress=\"fill\"/>");
  bar->SetOffset(10, 10);
  bar->SetValue(0.4f);
  Frame([&] { bar->Draw(*renderer); });
  // 40 pixels of the picture's red half; the rest is the frame. A squeezed picture would show
  // green from x 30 on.
  EXPECT_EQ(At(12, 20), 0xFF0000u);
  EXPECT_EQ(At(45, 20), 0xFF0000u);
  EXPECT_EQ(At(49, 20), 0xFF0000u);
  EXPECT_EQ(At(50, 20), 0x202020u);
  EXPECT_EQ(At(100, 20), 0x202020u);
  bar->SetValue(0.8f);
  Frame([&] { bar->Draw(*renderer); });
  EXPECT_EQ(At(55, 20), 0xFF0000u);
  EXPECT_EQ(At(65, 20), 0x00FF00u);
  EXPECT_EQ(At(89, 20), 0x00FF00u);
  EXPECT_EQ(At(90, 20), 0x202020u);
  bar->SetValue(-1.0f);
  Frame([&] { bar->Draw(*renderer); });
  EXPECT_EQ(At(10, 20), 0x202020u) << "an empty fill draws nothing";
}

TEST_F(BarsTest, AToolbarIsDraggedByTheGrabbedPoint) {
  wz::test::ProbePtr owner(new wz::test::Probe(L"owner"));
  owner->SetSize(256, 128);
  CToolbarWidgetPtrT bar(new CToolbarWidget());
  Load(*bar, "<toolbar_widget back_image=\"back\" x=\"40\" y=\"20\"/>");
  owner->AddWidget(bar);
  EXPECT_EQ(bar->GetSize(), Vector<float>(60, 30));
  EXPECT_EQ(bar->GetBackground()->GetSize(), Vector<float>(60, 30));

  // Grabbed 10 px right of its left edge: that point stays under the pointer. The owner delivers
  // by hit testing and then as a broadcast.
  const auto deliver = [&](int kind, int x, int y) {
    const Vector<int> p(x, y);
    for (bool broadcast : {false, true}) {
      if (kind == 0) owner->OnMouseDown(p, 0, 0, broadcast);
      if (kind == 1) owner->OnMouseMove(p, 0, broadcast);
      if (kind == 2) owner->OnMouseUp(p, 0, 0, broadcast);
    }
  };
  deliver(0, 50, 25);
  EXPECT_TRUE(bar->IsDragging());
  for (const Vector<int>& p : {Vector<int>(80, 60), Vector<int>(200, 100), Vector<int>(15, 5)}) {
    deliver(1, p.X, p.Y);
    EXPECT_EQ(bar->GetOffset(), Vector<float>(p.X - 10.0f, p.Y - 5.0f)) << p.X << "," << p.Y;
  }
  // A release outside the toolbar (seen as a broadcast) still ends the drag, with a last move.
  deliver(2, 250, 120);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(bar->GetOffset(), Vector<float>(240, 115));
  deliver(1, 100, 100);
  EXPECT_EQ(bar->GetOffset(), Vector<float>(240, 115));
}

TEST_F(BarsTest, AToolbarThatIsNotDraggableIgnoresPressesItsChildrenDoNotTake) {
  CToolbarWidgetPtrT bar(new CToolbarWidget());
  Load(*bar, "<toolbar_widget back_image=\"back\" draggable=\"false\"/>");
  EXPECT_FALSE(bar->IsDraggable());
  EXPECT_FALSE(bar->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_FALSE(bar->IsDragging());
  // A child that takes the press: true, and no drag even when draggable.
  wz::test::ProbePtr button(new wz::test::Probe(L"button"));
  button->SetSize(10, 10);
  bar->AddWidget(button);
  EXPECT_TRUE(bar->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  bar->SetDraggable(true);
  EXPECT_TRUE(bar->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_TRUE(bar->OnMouseDown(Vector<int>(30, 20), wz::gui::CWidget::RightButton, 0, false));
  EXPECT_TRUE(bar->IsDragging()) << "any button starts a drag";
  // Loading again keeps one background.
  Load(*bar, "<toolbar_widget back_image=\"frame\"/>");
  int backgrounds = 0;
  for (const auto& child : bar->GetWidgets()) backgrounds += child->GetId().empty() ? 1 : 0;
  EXPECT_EQ(backgrounds, 1);
  EXPECT_EQ(bar->GetSize(), Vector<float>(100, 20));
}

TEST_F(BarsTest, GarbledElementsLoadWithoutHarm) {
  const char* elements[] = {
      "<w frame=\"nothing\" progress=\"\" width=\"nan\" height=\"-1e30\" draggable=\"maybe\"/>",
      "<w frame=\"fill\" progress=\"frame\" width=\"1e30\" height=\"0.0001\" back_image=\"fill\"/>",
      "<w width=\"-40\" height=\"x\" x=\"inf\" back_image=\"none\" tool_tip_text=\"t\"><w/><hbox><w/></hbox></w>",
      "<w/>",
  };
  for (const char* xml : elements) {
    CProgressBarWidgetPtrT bar(new CProgressBarWidget(L"", 0, 0));
    Load(*bar, xml);
    Load(*bar, xml);
    for (float v : {0.0f, 0.5f, 1.0f, INFINITY, -INFINITY}) bar->SetValue(v);
    CToolbarWidgetPtrT tool(new CToolbarWidget());
    Load(*tool, xml);
    Load(*tool, xml);
    tool->OnMouseDown(Vector<int>(1, 1), 0, 0, false);
    tool->OnMouseMove(Vector<int>(1000000, -1000000), 0, true);
    tool->OnMouseUp(Vector<int>(3, 3), 0, 0, true);
    bar->Update();
    tool->Update();
    Frame([&] {
      bar->Draw(*renderer);
      tool->Draw(*renderer);
    });
  }
}

}  // namespace
