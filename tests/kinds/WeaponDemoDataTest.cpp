// The game folder's demo weapons and bullets: they load from the shipped property files, name
// pictures, sounds and particle pictures that the shipped resources define, mount on a board and
// shoot.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "game/kinds/weapons/CannonBullet.h"
#include "game/kinds/weapons/CannonWeapon.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/weapons/LaserGun.h"
#include "game/kinds/weapons/Rocket.h"
#include "game/kinds/weapons/RocketWeapon.h"
#include "tests/kinds/WeaponScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Swaps the scene's settings groups for those of the game folder and then reads them back the way
// the game does, through the application settings. The first test only follows names: each id that
// a demo weapon or bullet gives must lead to a defined picture, sound or particle effect. The
// second test builds the same weapons through the effects factory and fires them one after the
// other on one board, so it relies on those names being right. SetUp must have run before a lookup
// helper is used, because the helpers read what it left in the settings.
class WeaponDemoData : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    for (const char* file : {"effects.xml", "particle.xml", "board_resources.xml", "constants.xml"}) {
      const wz::core::SettingsGroupPtrT root = ShippedRoot(file);
      ASSERT_TRUE(root) << file;
      if (root->GetId() == L"Constants") {
        // Only the shipped bullets and collision sounds join the tests' constants.
        for (const wchar_t* name : {L"bullets", L"collisions"}) {
          // The old group has to go first, because a lookup by name takes the first match and
          // would go on reading the tests' own values.
          if (const wz::core::CSettingsGroup* old = Constants().GetChildRef(name)) Constants().RemoveChild(old);
          wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
          // The copy gives the constants a group of their own, apart from the file's tree, which
          // is dropped at the end of this pass.
          root->GetChild(name).CopyTo(*copy);
          Constants().AddChild(copy);
        }
        // Skips the replacement below, so the rest of the tests' constants stays in place.
        continue;
      }
      // The tests' own groups of that name come first: drop them so that the shipped one is read.
      if (wz::core::CSettingsGroup* own = rig.GetSettings().GetChildRef(root->GetId()))
        rig.GetSettings().RemoveChild(own);
      // The group is found by its root id, not by its file name, so two files with the same root
      // id would leave only the later one.
      rig.GetSettings().AddChild(root);
    }
  }
  static const wz::core::CSettingsGroup& Shipped(const std::wstring& id) {
    return wz::core::GetAppSettings().GetChild(L"Effects").GetChildByAttribute(L"effect", L"id", id);
  }
  // The empty check comes first, so a weapon whose value is empty fails here whatever the lookup
  // would make of an empty id.
  static bool Defined(const wchar_t* kind, const std::wstring& id) {
    return !id.empty() &&
           wz::core::GetAppSettings().GetChild(L"Resources").GetChildByAttributeRef(kind, L"id", id, true) != nullptr;
  }
  static const wz::core::CSettingsGroup& Bullet(const wchar_t* kind) {
    return wz::core::GetAppSettings().GetChild(L"Constants").GetChild(L"bullets").GetChild(kind);
  }
};

TEST_F(WeaponDemoData, TheDemoWeaponsNameWhatTheResourcesDefine) {
  struct Case {
    const wchar_t* id;
    std::vector<const wchar_t*> images;
  };
  const Case cases[] = {
      {L"demo_cannon", {L"effect_image_cannon"}},
      {L"demo_rockets", {L"effect_gun_image", L"effect_bullet_image"}},
      {L"demo_laser_gun",
       {L"effect_gun_image", L"effect_gun_light_glow_image", L"effect_gun_light_glow_narrow_image", L"shot_image_id"}},
  };
  for (const Case& c : cases) {
    // Narrows the wide id one character at a time, which works because the ids are plain ASCII.
    SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
    const wz::core::CSettingsGroup& element = Shipped(c.id);
    for (const wchar_t* key : c.images) EXPECT_TRUE(Defined(L"image", element.GetValue(key))) << key;
    EXPECT_TRUE(Defined(L"sound", element.GetValue(L"sound")));
  }
  EXPECT_NE(FindSharedEffectDefinition(Shipped(L"demo_cannon").GetValue(L"dinamic_particle_system")), nullptr);
  // Counts the raw entries in the definition; the second test checks that the loaded weapon ends
  // up with the same four.
  EXPECT_EQ(Shipped(L"demo_laser_gun").GetChild(L"glow_narrow_frame_offset").EnumChildren(L"frame_offset"), 4)
      << "one offset per emitter frame";
  for (const wchar_t* kind : {L"laser_bullet", L"rocket_bullet", L"cannon_bullet"})
    EXPECT_TRUE(Defined(L"image", Bullet(kind).GetValue(L"image_id"))) << kind;
  EXPECT_NE(FindSharedEffectDefinition(Bullet(L"laser_bullet").GetValue(L"trail_system")), nullptr);
  for (const wchar_t* kind : {L"rocket_bullet", L"cannon_bullet", L"plasma_bullet"})
    EXPECT_NE(FindSharedEffectDefinition(Bullet(kind).GetValue(L"dinamic_particle_system")), nullptr) << kind;
  EXPECT_NE(FindSharedEffectDefinition(Bullet(L"cannon_bullet").GetValue(L"hit_particle_system")), nullptr);
  EXPECT_TRUE(Defined(L"sound", Constants().GetChild(L"collisions").GetChild(L"sounds").GetValue(L"bullet_hit")));
}

TEST_F(WeaponDemoData, EachDemoWeaponMountsAndShoots) {
  const auto cannon = Make<CCannonEffect>(L"demo_cannon");
  ASSERT_TRUE(board->AddBoardEffect(cannon));
  Press();
  // One step of 401 ms with the button held must give exactly two cannon bullets; the same step
  // gives one rocket and one laser shot below.
  Tick(401.0);
  EXPECT_EQ(Triggers<CCannonBullet>().size(), 2u);
  EXPECT_GT(cannon->GetBulletSpeed(), 0.0f);

  const auto rockets = Make<CRocketsEffect>(L"demo_rockets");
  // The cannon is still on the board here. A weapon of another kind must be accepted, where one of
  // the same kind would be merged and refused.
  ASSERT_TRUE(board->AddBoardEffect(rockets));
  ASSERT_NE(rockets->GetExplosion(), nullptr);
  Press();  // the button goes down again for the new weapon
  Tick(401.0);
  ASSERT_EQ(Triggers<CRocket>().size(), 1u);
  const CBrickPtrT brick = MakeBrick(Vector<float>(500.0f, 200.0f));
  // The hit is reported by hand, so the test does not depend on the rocket flying into the brick.
  // The explosion must be in the level at once, without another update.
  Triggers<CRocket>()[0]->OnBrickEnter(brick.get());
  ASSERT_EQ(LevelEffects<CExplosionEffect>().size(), 1u);
  EXPECT_NE(LevelEffects<CExplosionEffect>()[0]->GetParticleDescription(), nullptr);

  const auto laser = Make<CLaserGunEffect>(L"demo_laser_gun");
  ASSERT_TRUE(board->AddBoardEffect(laser));
  Press();
  Tick(401.0);
  // The laser makes a level effect for its shot, not a trigger object, hence the other search
  // helper.
  EXPECT_EQ(LevelEffects<CLaserGunEffect::CLaserGunShotEffect>().size(), 1u);
  EXPECT_EQ(laser->GetFrameOffsets().size(), 4u);
}

}  // namespace
}  // namespace q5::test
