// Textures and animated textures: pixel addressing through tiles, frame choice over time, frame
// start times, and play orders that name missing frames.

#include <gtest/gtest.h>

#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {
namespace {

TEST(Texture, PixelsComeFromTheTileCoveringThePoint) {
  CSurface left(4, 2, CSurface::PF_A8R8G8B8);
  CSurface right(4, 2, CSurface::PF_A8R8G8B8);
  {
    // Tiles: 2x2 from x 1 of `left` at offset 0, 3x2 from x 0 of `right` at offset 2.
    CTexture texture(std::vector<TextureTile>{TextureTile(&left, 1, 0, 2, 2, 0, 0), TextureTile(&right, 0, 0, 3, 2, 2, 0)});
    EXPECT_EQ(texture.GetRect(), wz::misc::Rect<int>(0, 0, 5, 2));
    EXPECT_EQ(left.GetRefCount(), 1);
    EXPECT_EQ(texture.Pixel(0, 0), 0u);  // no buffers yet
    texture.CreateBuffer();
    for (int i = 0; i < 8; ++i) {
      left.GetBuffer()[i] = 0xFF000000u | std::uint32_t(i);
      right.GetBuffer()[i] = 0xFF000100u | std::uint32_t(i);
    }
    EXPECT_EQ(texture.Pixel(0, 0), 0xFF000001u);  // left (1, 0)
    EXPECT_EQ(texture.Pixel(1, 1), 0xFF000006u);  // left (2, 1)
    EXPECT_EQ(texture.Pixel(2, 0), 0xFF000100u);  // right (0, 0): beyond the first tile's width
    EXPECT_EQ(texture.Pixel(4, 1), 0xFF000106u);  // right (2, 1)
    EXPECT_EQ(texture.PixelAt(7), 0xFF000104u);   // index 7 of a 5-wide texture: (2, 1), right (0, 1)
    EXPECT_EQ(texture.Pixel(5, 0), 0u);           // outside every tile
    EXPECT_EQ(texture.Pixel(-1, 0), 0u);
    texture.DropBuffer();
    EXPECT_EQ(left.GetBuffer(), nullptr);
    EXPECT_EQ(right.GetBuffer(), nullptr);
  }
  EXPECT_EQ(left.GetRefCount(), 0);
  EXPECT_EQ(right.GetRefCount(), 0);
}

class ThreeFrames : public ::testing::Test {
 protected:
  ThreeFrames() {
    for (int i = 0; i < 3; ++i) animation.AddFrame(CTexture(), 100.0f);
    animation.SetOrder({0, 1, 2});
    animation.RecomputeTotalTime();
  }
  int Shown(float time) const {
    const CTexture* t = animation.GetTexture(time);
    for (int i = 0; i < 3; ++i)
      if (t == &animation.GetFrames()[i].texture) return i;
    return -1;
  }
  CAnimatedTexture animation;
};

TEST_F(ThreeFrames, FrameShownAtATime) {
  EXPECT_TRUE(animation.IsAnimated());
  EXPECT_FLOAT_EQ(animation.GetAnimTime(), 300.0f);
  struct Case {
    float time;
    int looping;
    int once;
  };
  const Case cases[] = {{0.0f, 0, 0},     {100.0f, 0, 0}, {100.5f, 1, 1}, {299.99f, 2, 2},
                        {300.0f, 0, 2},   {301.0f, 0, 2}, {650.0f, 0, 2}, {750.0f, 1, 2}};
  for (const Case& c : cases) {
    animation.SetPlayOnce(false);
    EXPECT_EQ(Shown(c.time), c.looping) << c.time;
    animation.SetPlayOnce(true);
    EXPECT_EQ(Shown(c.time), c.once) << c.time;
  }
}

TEST_F(ThreeFrames, FrameTimesAndOddOrders) {
  EXPECT_FLOAT_EQ(animation.GetFrameTime(0), 0.0f);
  EXPECT_FLOAT_EQ(animation.GetFrameTime(2), 200.0f);
  EXPECT_FLOAT_EQ(animation.GetFrameTime(3), 0.0f);
  // A play order naming a frame that does not exist shows nothing there instead of reading
  // past the frames.
  animation.SetOrder({7, 0});
  animation.RecomputeTotalTime();
  EXPECT_FLOAT_EQ(animation.GetAnimTime(), 100.0f);
  EXPECT_EQ(Shown(50.0f), -1);
  animation.SetOrder({1});
  EXPECT_FALSE(animation.IsAnimated());
  EXPECT_EQ(Shown(0.0f), 1);
  animation.SetOrder({});
  EXPECT_EQ(Shown(0.0f), -1);
  CAnimatedTexture empty;
  EXPECT_EQ(empty.GetTexture(0.0f), nullptr);
  // All delays 0 while looping: nothing to show, and no division by zero.
  CAnimatedTexture still;
  still.AddFrame(CTexture(), 0.0f);
  still.AddFrame(CTexture(), 0.0f);
  still.SetOrder({0, 1});
  still.RecomputeTotalTime();
  EXPECT_EQ(still.GetTexture(10.0f), nullptr);
}

}  // namespace
}  // namespace wz::graphics
