// The game folder's demo laser shock, bricks explosion and extra points: they load from the
// shipped "properties/effects.xml" as their kinds, and the extra points reach the score.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/ExtraPointsEffect.h"
#include "game/kinds/level/LaserShockEffect.h"
#include "game/kinds/level/LevelBricksExplosionEffect.h"
#include "tests/kinds/ExplosionScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Loads the shipped effects file into the settings, so that the factory builds the demo effects
// from the real data by id. Each one is then checked for its class and for values that come from
// the file, which means that a change to the shipped numbers has to be matched here.
class ShockDemoData : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    const std::string path = std::string(WZ_DATA_DIR) + "/properties/effects.xml";
    wz::core::CSettings loaded;
    ASSERT_TRUE(loaded.LoadXml(wz::core::MakeAbsolutePath(std::wstring(path.begin(), path.end()))));
    wz::core::SettingsGroupPtrT root(new wz::core::CSettingsGroup());
    // The file is read into a local object that ends with this method, so its content is copied
    // into a group of its own, which the settings then hold.
    loaded.GetFirstChild().CopyTo(*root);
    rig.GetSettings().AddChild(root);
  }
  CEffectPtrT Make(const std::wstring& id) { return CEffectsFactory::Instance().CreateAndLoadEffect(id); }
};

TEST_F(ShockDemoData, TheShippedEffectsAreTheirKinds) {
  const CEffectPtrT shock = Make(L"demo_laser_shock");
  const auto* laser = dynamic_cast<const CLaserShockEffect*>(shock.get());
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->GetBulletCount(), 8);
  EXPECT_GT(laser->GetBulletSpeed(), 0.0f);
  EXPECT_GT(laser->GetBulletSize().X, 0.0f);
  EXPECT_GT(laser->GetBulletSize().Y, 0.0f);

  const CEffectPtrT bricks = Make(L"demo_bricks_explosion");
  const auto* explosion = dynamic_cast<const CLevelBricksExplosionEffect*>(bricks.get());
  ASSERT_NE(explosion, nullptr);
  EXPECT_EQ(explosion->GetMaxHpLimit(), 2);

  player.SetScore(1000);
  const CEffectPtrT points = Make(L"demo_extra_points");
  ASSERT_NE(dynamic_cast<const CExtraPointsEffect*>(points.get()), nullptr);
  // Adding the effect is enough to pay out: 1000 becomes 1500 without an update in between.
  EXPECT_TRUE(level->AddEffect(points));
  EXPECT_EQ(player.GetScore(), 1500);
}

}  // namespace
}  // namespace q5::test
