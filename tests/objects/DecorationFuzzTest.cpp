// Bricks built from records whose decoration data are damaged (phasing and image data with huge,
// negative, non-numeric and missing values, NaN periods), and script phasing with such values,
// run for a few hundred frames with both drawing passes and their destruction. Nothing may crash
// or trip the sanitizers; every brick's colour stays a colour and its position finite, and so do
// the gems they throw.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/effects/BaseEffectData.h"
#include "game/objects/BrickDataEffect.h"
#include "tests/objects/DecorScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

const char* const kValues[] = {"",     "0",    "-1",    "1",      "1000",  "0.5",  "1e38", "-1e38", "3.5e38",
                               "1e-45", "nan", "-nan",  "inf",    "-inf",  "garbage", "2147483647",
                               "-2147483648", "true", "#1 2 3 4", "200", "60"};
const char* const kTextures[] = {"gem_green", "red", "", "missing", "\xc3\xa9\xff"};
const float kFloats[] = {0.0f, -1.0f, 0.5f, 1000.0f, 1e38f, -1e38f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 200.0f};

class DecorationFuzz : public DecorScene {
 protected:
  template <class T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
  }
  std::string Value() { return Pick(kValues); }
  // One damaged element through the factory: phasing, float, gem or particle data.
  CBaseEffectDataPtrT MakeData() {
    std::string xml;
    switch (random() % 4) {
      case 0:
        xml = "<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"" + Value() + "\" phasing_alpha=\"" +
              Value() + "\" phasing_alpha_change_time=\"" + Value() + "\" phasing_time_offset=\"" + Value() + "\"/>";
        break;
      case 1:
        xml = "<effect id=\"f\" type=\"float_effect\" period=\"" + Value() + "\" amplitude=\"" + Value() +
              "\" clockwise=\"" + Value() + "\"/>";
        break;
      case 2:
        xml = "<predefined_effect id=\"gem" + std::to_string(random() % 3) + "\"/>";
        break;
      default:
        xml = "<predefined_effect id=\"sparkle\" pre_draw=\"" + Value() + "\" relative=\"" + Value() + "\"/>";
        break;
    }
    wz::core::CSettingsGroup holder;
    AddXml(holder, xml);
    const wz::core::CSettingsGroup* element = holder.GetFirstChildRef();
    return element ? CBaseEffectData::CreateFromXml(*element) : nullptr;
  }
  static bool Sound(const CBrick& brick) {
    const wz::graphics::Color& c = brick.GetColor();
    for (int channel : {c.r, c.g, c.b, c.a})
      if (channel < 0 || channel > 255) return false;
    return std::isfinite(brick.GetPos().X) && std::isfinite(brick.GetPos().Y);
  }

  std::mt19937 random;
};

TEST_F(DecorationFuzz, DamagedDecorationDataNeverBreakTheBricks) {
  // Gem definitions with damaged textures.
  for (int i = 0; i < 3; ++i)
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"gem" + std::to_string(i) + "\" type=\"gem_brick_effect\" texture=\"" + Pick(kTextures) +
               "\" pre_draw=\"" + Value() + "\"/>");
  std::size_t gems = 0, decorations = 0;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    random.seed(seed);
    level.gems.clear();
    std::vector<CBrickPtrT> bricks;
    for (int i = 0; i < 12; ++i) {
      std::vector<CBaseEffectDataPtrT> effects;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < count; ++k) effects.push_back(MakeData());
      const int state = random() % 2 ? CPhysicsBody::PhysicalStatic : CPhysicsBody::PhysicalDynamic;
      bricks.push_back(Build(effects, Vector<float>(40.0f + 30.0f * static_cast<float>(i), 60.0f),
                             Vector<float>(20.0f + static_cast<float>(random() % 80), 26.0f), state));
      if (random() % 3 == 0)
        bricks.back()->AddPhasing(static_cast<int>(random() % 600) - 200, Pick(kFloats), Pick(kFloats), Pick(kFloats));
    }
    for (int frame = 0; frame < 200; ++frame) {
      Frame({}, bricks);
      if (frame % 25 == 0) {
        scene.Frame([&] {
          for (const CBrickPtrT& brick : bricks) {
            brick->RenderShadow(scene.renderer.get());
            brick->Render(scene.renderer.get());
          }
        });
      }
      if (frame % 50 == 0) {
        CBrickPtrT& brick = bricks[random() % bricks.size()];
        brick->AddPhasing(static_cast<int>(random() % 600) - 200, Pick(kFloats), Pick(kFloats), Pick(kFloats));
      }
    }
    for (const CBrickPtrT& brick : bricks) {
      decorations += brick->GetEffects().size();
      EXPECT_TRUE(Sound(*brick)) << "seed " << seed << ": " << brick->GetColor().r << " " << brick->GetColor().a
                                 << " at " << brick->GetPos().X;
      brick->OnDestroyed();
    }
    gems += level.gems.size();
    for (const CGemPtrT& gem : level.gems) {
      EXPECT_TRUE(std::isfinite(gem->GetPos().X) && std::isfinite(gem->GetPos().Y)) << "seed " << seed;
      EXPECT_TRUE(std::isfinite(gem->GetVelocity().X) && std::isfinite(gem->GetVelocity().Y)) << "seed " << seed;
    }
  }
  // The damage reached the effects: bricks carried decorations and gem bricks threw gems.
  EXPECT_GT(decorations, 100u);
  EXPECT_GT(gems, 10u);
}

}  // namespace
}  // namespace q5::test
