// The background editor's tool panel: made by the widget factory from a layout, its back image
// from "back_image" sized with the panel, replaced (not added) by a second load, and movable from
// construction whatever the layout says.
#include <gtest/gtest.h>

#include "editors/background/PanelWidget.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/editors/background/CanvasRig.h"

namespace {

using q5::bge::CPanelWidget;

class PanelWidget : public wz::test::CanvasRig {};

TEST_F(PanelWidget, MadeFromALayoutWithItsBackImageSizedWithIt) {
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree,
                                 "<panel_widget id=\"panel_tools\" back_image=\"blue\" width=\"120\" height=\"90\" "
                                 "movable=\"false\"><panel_widget id=\"inside\"/></panel_widget>"));
  const wz::core::CSettingsGroup* element = tree.GetChildRef(L"panel_widget", false);
  ASSERT_NE(element, nullptr);
  wz::gui::CWidgetPtrT made(wz::gui::GetWidgetFactory().CreateObject(L"panel_widget"));
  auto* panel = dynamic_cast<CPanelWidget*>(made.get());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetId(), L"");
  panel->Load(*element, wz::core::CSettingsGroup::GetEmptyGroup());
  panel->UpdateLayout();
  EXPECT_EQ(panel->GetId(), L"panel_tools");
  EXPECT_TRUE(panel->IsMovable());
  ASSERT_NE(panel->GetBackImage(), nullptr);
  EXPECT_NE(panel->GetBackImage()->GetImage().GetTexture(), nullptr);
  EXPECT_TRUE(panel->GetBackImage()->GetImage().GetFlags() & wz::graphics::CImage::FlagBoxImage);
  EXPECT_EQ(panel->GetBackImage()->GetOffset(), Vec(0.0f, 0.0f));
  EXPECT_NE(panel->GetWidget(L"inside"), nullptr);
  panel->SetSize(200.0f, 150.0f);
  EXPECT_EQ(panel->GetBackImage()->GetSize(), Vec(200.0f, 150.0f));

  // A second load replaces the back image: one image child, the new one.
  const wz::gui::CImageWidgetPtrT first = panel->GetBackImage();
  panel->Load(*element, wz::core::CSettingsGroup::GetEmptyGroup());
  EXPECT_NE(panel->GetBackImage(), first);
  int images = 0;
  for (const wz::gui::CWidgetPtrT& child : panel->GetWidgets())
    if (dynamic_cast<wz::gui::CImageWidget*>(child.get()) && !(child->GetFlags() & wz::gui::CBaseWidget::FlagDead))
      ++images;
  EXPECT_EQ(images, 1);
  panel->SetMovable(false);
  EXPECT_FALSE(panel->IsMovable());
}

}  // namespace
