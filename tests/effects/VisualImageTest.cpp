// The image record of visual effects: its id and image, its three ways of being made, and its
// animation running under the visual-effects timer group.

#include <gtest/gtest.h>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "game/effects/VisualImage.h"
#include "tests/graphics/TestImages.h"
#include "tests/effects/EffectRig.h"

namespace q5 {
namespace {

class VisualImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    scene.AddTexture("still", 20, 10, 0xFFFF0000u);
    // Two frames of 8 x 8, 100 ms each.
    wz::test::WritePng(scene.folder / "anim.png", 16, 8, std::vector<std::uint32_t>(16 * 8, 0xFF00FF00u));
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<r><image id=\"anim\" file=\"anim.png\" cols=\"2\" frame_delay=\"100\"/></r>"));
    scene.manager->LoadResources(resources);
  }

  test::EffectRig rig;
  wz::test::ResourceScene scene;
};

TEST_F(VisualImageTest, MadeEmptyFromAnIdOrFromAnElement) {
  const CVisualImage empty;
  EXPECT_EQ(empty.GetImageId(), L"");
  EXPECT_EQ(empty.GetImage().GetTexture(), nullptr);

  const CVisualImage byId(L"still");
  EXPECT_EQ(byId.GetImageId(), L"still");
  EXPECT_EQ(byId.GetImage().GetTextureSize(), wz::misc::Vector<int>(20, 10));

  wz::core::CSettings element;
  ASSERT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n<image image_id=\"still\"/>"));
  const CVisualImage byElement(element.GetChild(L"image"));
  EXPECT_EQ(byElement.GetImageId(), L"still");
  EXPECT_EQ(byElement.GetImage().GetTexture(), byId.GetImage().GetTexture());

  // An element without "image_id" empties the record; an unknown id keeps the id, no texture.
  CVisualImage reloaded(L"still");
  reloaded.Load(wz::core::CSettingsGroup::GetEmptyGroup());
  EXPECT_EQ(reloaded.GetImageId(), L"");
  EXPECT_EQ(reloaded.GetImage().GetTexture(), nullptr);
  reloaded.SetImage(L"no_such_texture");
  EXPECT_EQ(reloaded.GetImageId(), L"no_such_texture");
  EXPECT_EQ(reloaded.GetImage().GetTexture(), nullptr);
}

TEST_F(VisualImageTest, AnimationRunsUnderTheVisualEffectsTimer) {
  CVisualImage image(L"anim");
  ASSERT_NE(image.GetImage().GetTimer(), nullptr);
  EXPECT_EQ(image.GetImage().GetTimer()->GetParent(), rig.Timer(L"visual_effects_timer"));
  const wz::graphics::CTexture* first = image.GetImage().GetShownTexture();
  rig.Advance(150);
  const wz::graphics::CTexture* second = image.GetImage().GetShownTexture();
  EXPECT_NE(first, second);

  // Pausing the group holds the frame.
  rig.Timer(L"visual_effects_timer")->Pause(true);
  rig.Advance(100);
  EXPECT_EQ(image.GetImage().GetShownTexture(), second);
  EXPECT_FLOAT_EQ(image.GetImage().GetTime(), 150.0f);

  // A copy runs its own clock under the same group, started at the original's time.
  CVisualImage copy = image;
  EXPECT_EQ(copy.GetImageId(), L"anim");
  ASSERT_NE(copy.GetImage().GetTimer(), nullptr);
  EXPECT_NE(copy.GetImage().GetTimer(), image.GetImage().GetTimer());
  EXPECT_EQ(copy.GetImage().GetTimer()->GetParent(), rig.Timer(L"visual_effects_timer"));
  EXPECT_FLOAT_EQ(copy.GetImage().GetTime(), 150.0f);
  rig.Timer(L"visual_effects_timer")->Pause(false);
  rig.Advance(10);
  copy.GetImage().SetTime(0.0f);
  EXPECT_FLOAT_EQ(image.GetImage().GetTime(), 160.0f);

  // A still texture has no clock to move.
  const CVisualImage still(L"still");
  EXPECT_EQ(still.GetImage().GetTimer(), nullptr);
}

}  // namespace
}  // namespace q5
