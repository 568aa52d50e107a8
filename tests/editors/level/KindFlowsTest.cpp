// The main window's flows of bricks and images: each opens its own dialog from the game folder's
// layouts over the window, and OK hands the selection to the window's finishing step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editors/level/MainWindowRig.h"

namespace {

using Vec = wz::misc::Vector<float>;

class KindFlows : public wz::test::MainWindowRig {};

TEST_F(KindFlows, BricksAndImagesOpenTheirOwnDialogs) {
  AddCampaign(L"mine", 1);
  MakeWindow();
  PickCampaign(0);
  PickLevel(0);
  ASSERT_NE(window->GetLevel(), nullptr);
  q5::le::Brick brick;
  brick.Id = L"b";
  q5::le::Image image;
  image.Id = L"i";
  image.imageId = L"brick_demo_rect_blue";
  q5::le::CControl* brickControl = window->CreateControlAt(brick, Vec(100, 100));
  q5::le::CControl* imageControl = window->CreateControlAt(image, Vec(200, 100));
  ASSERT_TRUE(brickControl && imageControl);
  messages.clear();
  window->EditBricks({brickControl});
  window->EditImages({imageControl});
  // Controls of another kind open nothing.
  window->EditBricks({imageControl});
  window->EditImages({brickControl});
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_brick_edit", L"dialog_image_edit"}));
}

}  // namespace
