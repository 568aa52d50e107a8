// The gem's shadow pass on the offscreen device: through the level's directional light, the shadow
// has the gem's own size, whatever that size is against its picture's.
#include <gtest/gtest.h>

#include <cmath>

#include "game/level/LevelLighting.h"
#include "game/objects/Gem.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class GemDrawing : public BoardScene {};

TEST_F(GemDrawing, TheShadowHasTheGemsSizeWhateverThePicturesSize) {
  RectServices level(1024.0f);
  static CDirectionalLight light;
  light.SetDirection(Vector<float>(0.0f, 1.0f));
  light.SetShadowDistance(10.0f);
  light.SetShadowAlpha(255);
  SetLevelLightsLookup([](const CLevel&) {
    LevelLights lights;
    lights.directional = &light;
    return lights;
  });
  // The picture "dot" is 4 x 4.
  for (const int size : {4, 20, 40}) {
    CGemPtrT gem(new CGem(L"dot", static_cast<float>(size)));
    gem->SetLevel(level.Level());
    gem->SetPos(500.0f, 300.0f);
    const std::vector<std::uint32_t> pixels = Frame([&] {
      renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f)),
                                  wz::graphics::Color(0, 0, 255));
      gem->DrawShadow(renderer.get());
    });
    // The shadow: the gem's square moved 10 down.
    const int half = size / 2;
    const int top = 300 - half + 10;
    const int bottom = 300 + half + 10;
    EXPECT_EQ(At(pixels, 500, top + 1), 0u) << size;
    EXPECT_EQ(At(pixels, 500, bottom - 2), 0u) << size;
    EXPECT_EQ(At(pixels, 500 - half + 1, 310), 0u) << size;
    EXPECT_EQ(At(pixels, 500 + half - 2, 310), 0u) << size;
    EXPECT_EQ(At(pixels, 500, top - 2), 0x0000FFu) << size << ": above the shadow";
    EXPECT_EQ(At(pixels, 500, bottom + 1), 0x0000FFu) << size << ": below the shadow";
    EXPECT_EQ(At(pixels, 500 - half - 2, 310), 0x0000FFu) << size << ": left of the shadow";
    EXPECT_EQ(At(pixels, 500 + half + 1, 310), 0x0000FFu) << size << ": right of the shadow";
    gem->SetLevel(nullptr);
  }
  SetLevelLightsLookup(nullptr);
}

}  // namespace
}  // namespace q5::test
