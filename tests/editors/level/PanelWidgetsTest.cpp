// The level editor's panel and special-object cell: made by the widget factory from their layout
// names (the registrars survive the link), the panel's size from its background, dragging by any
// button with the grabbed spot under the pointer (also when the pointer runs ahead of it), presses
// its children take, a pinned panel, the pass flag; the cell's picture centred (overflowing evenly
// when larger) and its particle effect loaded from "Effects".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editors/level/window/PanelWidget.h"
#include "editors/level/window/SpecialObjectWidget.h"
#include "framework/core/Settings.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using IV = wz::misc::Vector<int>;
using FV = wz::misc::Vector<float>;
using wz::gui::CBaseWidget;

class PanelWidgetsTest : public wz::test::GuiResourceTest {
 protected:
  PanelWidgetsTest() : GuiResourceTest(200, 160) {}
  void SetUp() override {
    GuiResourceTest::SetUp();
    wz::gui::RegisterStandardWidgets();
    resources->AddTexture("back", 120, 80, 0xFF3050A0u);
    root->SetSize(200, 160);
  }
  void TearDown() override {
    root.reset();
    GuiResourceTest::TearDown();
  }
  // A panel made by the factory from `xml`, at (20, 30) in the root.
  q5::le::CPanelWidgetPtrT Panel(const std::string& xml) {
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, xml));
    const wz::core::CSettingsGroup& element = *tree.GetChildren().front();
    q5::le::CPanelWidgetPtrT panel(
        dynamic_cast<q5::le::CPanelWidget*>(wz::gui::GetWidgetFactory().CreateObject(element.GetId())));
    EXPECT_NE(panel, nullptr) << xml;
    if (!panel) return panel;
    root->AddWidget(panel);
    panel->Load(element, wz::core::CSettingsGroup::GetEmptyGroup());
    panel->SetOffset(20, 30);
    return panel;
  }

  wz::test::TestServices services;
  boost::intrusive_ptr<wz::test::Probe> root{new wz::test::Probe(L"root")};
};

TEST_F(PanelWidgetsTest, ThePanelTakesTheSizeOfItsBackgroundDrawnAsABoxOverIt) {
  struct Case {
    const char* xml;
    FV size;
  } const cases[] = {
      {"<le_panel_widget back_image=\"back\"/>", {120, 80}},
      {"<le_panel_widget/>", {0, 0}},
      // The widget's own size attributes come after the background's.
      {"<le_panel_widget back_image=\"back\" width=\"150\" height=\"90\"/>", {150, 90}},
  };
  for (const Case& c : cases) {
    q5::le::CPanelWidgetPtrT panel = Panel(c.xml);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetSize(), c.size) << c.xml;
    ASSERT_NE(panel->GetBackImage(), nullptr);
    EXPECT_EQ(panel->GetBackImage()->GetSize(), c.size) << "anchored on every side: " << c.xml;
    EXPECT_EQ(panel->GetBackImage()->GetOffset(), FV(0, 0));
    EXPECT_EQ(panel->GetBackImage()->GetImage().GetFlags() & wz::graphics::CImage::FlagBoxImage,
              wz::graphics::CImage::FlagBoxImage);
    root->RemoveWidget(panel.get());
  }
  // A second load replaces the background.
  q5::le::CPanelWidgetPtrT panel = Panel("<le_panel_widget back_image=\"back\"/>");
  const wz::gui::CImageWidgetPtrT first = panel->GetBackImage();
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<le_panel_widget/>"));
  panel->Load(*tree.GetChildren().front(), wz::core::CSettingsGroup::GetEmptyGroup());
  panel->Update();
  EXPECT_NE(panel->GetBackImage(), first);
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(panel->GetSize(), FV(0, 0));
  Frame([&] { root->Draw(*renderer); });
}

TEST_F(PanelWidgetsTest, DraggingKeepsTheGrabbedSpotUnderThePointer) {
  struct Case {
    const char* name;
    const char* xml;
    int button;
    bool broadcast;
    bool pressHandled;
    FV after;
  } const cases[] = {
      {"left button", "<le_panel_widget back_image=\"back\"/>", CBaseWidget::LeftButton, false, true, {60, 50}},
      {"right button", "<le_panel_widget back_image=\"back\" dragable=\"true\"/>", CBaseWidget::RightButton, false,
       true, {60, 50}},
      {"pinned: the press is swallowed", "<le_panel_widget back_image=\"back\" dragable=\"false\"/>",
       CBaseWidget::LeftButton, false, true, {20, 30}},
      {"a press passed on", "<le_panel_widget back_image=\"back\"/>", CBaseWidget::LeftButton, true, false,
       {20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q5::le::CPanelWidgetPtrT panel = Panel(c.xml);
    ASSERT_NE(panel, nullptr);
    // Points reach the panel in its own coordinates, which move with it.
    auto local = [&](IV screen) { return screen - IV(panel->GetOffset()); };
    // Grabbed at (30, 35) of the root, (10, 5) of the panel; the pointer goes 40 right and 20
    // down in two moves and is released there.
    EXPECT_EQ(panel->OnMouseDown(local(IV(30, 35)), c.button, 0, c.broadcast), c.pressHandled);
    panel->OnMouseMove(local(IV(40, 35)), 0, false);
    panel->OnMouseMove(local(IV(70, 55)), 0, false);
    panel->OnMouseUp(local(IV(70, 55)), c.button, 0, false);
    EXPECT_EQ(panel->GetOffset(), c.after);
    EXPECT_FALSE(panel->IsDragging());
    // Moves after the release leave it where it is.
    panel->OnMouseMove(IV(90, 90), 0, false);
    EXPECT_EQ(panel->GetOffset(), c.after);
    root->RemoveWidget(panel.get());
  }
}

TEST_F(PanelWidgetsTest, ThePointerRunningAheadStillDragsAndAChildsPressStartsNoDrag) {
  q5::le::CPanelWidgetPtrT panel = Panel(
      "<le_panel_widget back_image=\"back\"><button_widget id=\"tool\" x=\"60\" y=\"40\" width=\"30\" "
      "height=\"20\"/></le_panel_widget>");
  ASSERT_NE(panel, nullptr);
  wz::gui::CWidget* tool = panel->GetWidget(L"tool");
  ASSERT_NE(tool, nullptr);
  tool->SetOffset(60, 40);
  tool->SetSize(30, 20);

  // As the window host offers the mouse: hit-tested first, then as a broadcast.
  auto down = [&](IV pos) {
    const bool handled = root->OnMouseDown(pos, CBaseWidget::LeftButton, 0, false);
    root->OnMouseDown(pos, CBaseWidget::LeftButton, 0, true);
    return handled;
  };
  auto move = [&](IV pos) {
    root->OnMouseMove(pos, 0, false);
    root->OnMouseMove(pos, 0, true);
  };
  auto up = [&](IV pos) {
    root->OnMouseUp(pos, CBaseWidget::LeftButton, 0, false);
    root->OnMouseUp(pos, CBaseWidget::LeftButton, 0, true);
  };

  // A press on the button is the button's.
  EXPECT_TRUE(down(IV(20 + 65, 30 + 45)));
  EXPECT_FALSE(panel->IsDragging());
  move(IV(150, 150));
  up(IV(150, 150));
  EXPECT_EQ(panel->GetOffset(), FV(20, 30));

  // A press on the background, then the pointer far outside the panel: the move still reaches it.
  EXPECT_TRUE(down(IV(20 + 5, 30 + 5)));
  EXPECT_TRUE(panel->IsDragging());
  move(IV(190, 150));
  EXPECT_EQ(panel->GetOffset(), FV(185, 145));
  move(IV(198, 152));
  EXPECT_EQ(panel->GetOffset(), FV(193, 147));
  up(IV(100, 100));
  EXPECT_EQ(panel->GetOffset(), FV(95, 95));
  EXPECT_FALSE(panel->IsDragging());
}

class SpecialObjectCellTest : public PanelWidgetsTest {
 protected:
  void SetUp() override {
    PanelWidgetsTest::SetUp();
    resources->AddTexture("portal", 40, 30, 0xFFFF0000u);
    resources->AddTexture("dot", 2, 2, 0xFF00FF00u);
    ASSERT_TRUE(services.settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Particles><particle id=\"sparks\" tex_id=\"dot\" emission=\"100\" "
        "life_time_min=\"500\" life_time_max=\"500\" max_life_particles=\"10\"/></Particles>"));
    ASSERT_TRUE(services.settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Effects><effect id=\"glow\" type=\"particle_effect\"><particle id=\"sparks\"/>"
        "</effect><effect><particle id=\"sparks\"/></effect></Effects>"));
  }
  static q5::le::CSpecialObject Record(const wchar_t* image, const wchar_t* particles) {
    q5::le::CSpecialObject record;
    record.imageId = image;
    record.particleId = particles;
    record.templateId = L"portal_in";
    return record;
  }
};

TEST_F(SpecialObjectCellTest, ThePictureIsCentredAndOverflowsEvenly) {
  struct Case {
    const char* name;
    FV size;
    int left, top;  // the picture's top left corner in the root
  } const cases[] = {
      {"larger cell", {60, 50}, 50 + 10, 40 + 10},
      {"smaller cell: overflows on both sides", {20, 10}, 50 - 10, 40 - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q5::le::CSpecialObjectWidgetPtrT cell(new q5::le::CSpecialObjectWidget(Record(L"portal", L""), c.size));
    cell->SetOffset(50, 40);
    root->AddWidget(cell);
    cell->Update();
    Frame([&] { root->Draw(*renderer); });
    EXPECT_EQ(cell->GetSpecialObject().templateId, L"portal_in");
    EXPECT_EQ(cell->GetParticles().FindSystem(L"sparks"), nullptr) << "no effect, no particles";
    EXPECT_EQ(At(c.left, c.top), 0xFF0000u);
    EXPECT_EQ(At(c.left + 39, c.top + 29), 0xFF0000u);
    EXPECT_EQ(At(c.left - 1, c.top + 15), 0u);
    EXPECT_EQ(At(c.left + 40, c.top + 15), 0u);
    EXPECT_EQ(At(c.left + 20, c.top - 1), 0u);
    EXPECT_EQ(At(c.left + 20, c.top + 30), 0u);
    root->RemoveWidget(cell.get());
    root->Update();
  }
}

TEST_F(SpecialObjectCellTest, TheEffectComesFromEffectsAndTheFactoryMakesCellsFromLayouts) {
  q5::le::CSpecialObjectWidgetPtrT cell(new q5::le::CSpecialObjectWidget(Record(L"portal", L"glow"), FV(60, 50)));
  EXPECT_NE(cell->GetParticles().FindSystem(L"sparks"), nullptr);
  // A record without a particle id does not pick the effect that has no id.
  cell->SetSpecialObject(Record(L"portal", L""));
  EXPECT_EQ(cell->GetSpecialObject().particleId, L"");

  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<special_object_widget id=\"cell\" size_x=\"64\" size_y=\"48.5\"/>"));
  const wz::core::CSettingsGroup& element = *tree.GetChildren().front();
  q5::le::CSpecialObjectWidgetPtrT made(
      dynamic_cast<q5::le::CSpecialObjectWidget*>(wz::gui::GetWidgetFactory().CreateObject(L"special_object_widget")));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetSize(), FV(0, 0));
  made->Load(element, wz::core::CSettingsGroup::GetEmptyGroup());
  EXPECT_EQ(made->GetId(), L"cell");
  EXPECT_EQ(made->GetSize(), FV(64, 48.5f));
  // Drawn and updated empty.
  root->AddWidget(made);
  root->Update();
  Frame([&] { root->Draw(*renderer); });
}

}  // namespace
