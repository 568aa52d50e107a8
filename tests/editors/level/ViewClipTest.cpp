// The level editor's editing view draws the level only inside its own area: an object that reaches
// past the view's edge, or is scrolled out of it, leaves the scroll bars and the panel beside the
// view as they were.
#include <gtest/gtest.h>

#include "editors/level/window/ViewWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "tests/editors/level/MainWindowRig.h"

namespace level_editor_view_clip {

using Vec = wz::misc::Vector<float>;

class ViewClip : public wz::test::MainWindowRig {
 protected:
  // Pixels of the blue palette picture (40, 90, 220) in columns [x0, x1) of the screen.
  int BlueIn(int x0, int x1) const {
    int count = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = x0; x < x1; ++x) count += At(x, y) == 0x285ADCu ? 1 : 0;
    return count;
  }
};

TEST_F(ViewClip, ObjectsPastTheViewsEdgeAreCutAtIt) {
  // The view lies at (4, 44) in the window and is 690 x 696: its right edge at x 694.
  q5::le::Image image;
  image.Id = L"wide";
  image.layer = 1;
  image.imageId = L"brick_demo_rect_blue_nm_1";
  image.Pos = Vec(670, 300);
  image.Size = Vec(200, 60);
  q5::le::Layer layer;
  layer.id = L"L";
  layer.images = {image};
  q5::le::CCampaign* campaign = AddCampaign(L"mine", 1);
  campaign->GetLevel(0)->GetContent().layers = {layer};
  MakeWindow();
  PickCampaign(0);
  PickLevel(0);
  Frame([&] { window->GetView()->Draw(*renderer); });
  EXPECT_GT(BlueIn(600, 694), 1000) << "the part inside the view";
  EXPECT_EQ(BlueIn(694, 1024), 0) << "nothing right of the view";
  // Scrolled left by 300: the picture moves into the middle of the view, whole.
  auto* scroll = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"objects_scroll_h", false));
  ASSERT_NE(scroll, nullptr);
  scroll->SetValue(scroll->GetValue() + 300);
  window->OnChildAction(L"value_changed", scroll);
  Frame([&] { window->GetView()->Draw(*renderer); });
  EXPECT_GT(BlueIn(0, 694), 200 * 50);
  EXPECT_EQ(BlueIn(694, 1024), 0);
}

}  // namespace level_editor_view_clip
