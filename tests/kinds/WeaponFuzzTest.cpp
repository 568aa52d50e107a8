// Damaged weapon definitions (missing keys, NaN, infinities, negative and huge numbers, text
// where numbers belong) through loading, mounting, updating, firing and drawing: nothing
// crashes and no bullet, rocket or board gets a position or velocity that is not finite.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/kinds/weapons/CannonWeapon.h"
#include "game/kinds/weapons/LaserGun.h"
#include "game/kinds/weapons/RocketWeapon.h"
#include "game/objects/Bullet.h"
#include "tests/kinds/WeaponScene.h"

namespace q5::test {
namespace {

// Writes a weapon definition as XML text with one damaged value in all the listed numeric keys,
// loads it through the effects factory and drives the weapon through a whole life on the board.
// The table of kinds supplies the keys, the table of values the damage, and the parameterised test
// crosses the two. After each clock step the board and the bullets are checked for finite numbers.
// The passes of one kind share a level and a board, so each pass has to take its weapon off again
// before the next one starts.
struct Kind {
  const char* type;
  const char* name;
  std::vector<const char*> numbers;  // numeric keys (floats, ints and vectors)
  // Null for a kind without a bullet speed; the test then leaves out the pass that damages the
  // speed.
  const char* speedKey;
};

const Kind kKinds[] = {
    {"cannon_effect", "cannon_effect",
     {"ammo", "reload_delay", "creation_time", "effect_image_cannon_offset", "board_aditional_offset", "bullet_size",
      "hit_damage", "go_down_time", "go_up_time", "bullets_start_pos_offset", "particle_offset"},
     "bullets_speed"},
    {"rockets_effect", "rockets_effect",
     {"ammo", "reload_delay", "creation_time", "effect_gun_image_offset", "rocket_size", "acceleration",
      "effect_bullet_image_offset"},
     "rocket_start_speed"},
    {"laser_gun_effect", "laser_gun_effect",
     {"ammo", "reload_delay", "creation_time", "effect_gun_image_offset", "effect_gun_light_glow_image_offset",
      "show_shot_time", "shot_rect_offsets"},
     nullptr},
};

// Single values suit the scalar keys and pairs the vector keys, but each key gets both forms.
// 3.4e38 lies just under the largest float, so doubling it overflows, and the two ten-digit
// numbers are the limits of a 32-bit int.
const char* const kValues[] = {"nan", "nan nan", "inf", "-inf -inf", "-5", "-5 -5", "0", "0 0", "1e38", "1e38 1e38",
                               "-1e38", "3e38", "3.4e38 -3.4e38", "2147483647", "-2147483648", "abc", ""};

class WeaponFuzz : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    LoadEffects("<effect id=\"w_muzzle\"><particle id=\"flame_p\"/></effect>");
  }
  void ExpectAllFinite() {
    EXPECT_TRUE(Finite(board->GetPos()));
    for (const auto& object : level->GetTriggerObjects()) {
      auto* bullet = dynamic_cast<CBullet*>(object.get());
      // Trigger objects that are not bullets are passed over.
      if (!bullet) continue;
      EXPECT_TRUE(Finite(bullet->GetPos()));
      EXPECT_TRUE(Finite(bullet->GetVelocity()));
    }
  }
  // Everything a weapon goes through, with the button held.
  void RunThrough(const CEffectPtrT& made) {
    // The caller's pointer keeps the effect alive for the whole run, so this raw pointer stays
    // good after the board has dropped it.
    auto* weapon = dynamic_cast<CWeaponEffect*>(made.get());
    ASSERT_NE(weapon, nullptr);
    // The result is not checked, so the steps below also run on a weapon that the board refused.
    board->AddBoardEffect(CBoardEffectPtrT(weapon));
    Press();
    // Starts with a step of no time at all and includes one of 2000 ms, so both a zero and a very
    // long frame are met.
    for (double ms : {0.0, 1.0, 401.0, 50.0, 2000.0, 20.0}) {
      Tick(ms);
      Frames(1);
      // Tick updates only the board and its effects, so the bullets need their own call.
      for (const auto& object : level->GetTriggerObjects()) object->Update();
      Frame([&] {
        weapon->PostDraw1(renderer.get());
        for (const CEffectPtrT& effect : level->GetEffects()) effect->PostDraw1(renderer.get());
      });
      ExpectAllFinite();
    }
    Release();
    weapon->SetFinished(true);
    // An update without time lets the board drop the finished weapon. If it stayed, the next one
    // of its kind could be merged into it instead of being mounted.
    Tick(0.0);
    level->RemoveAllEffects();
  }
};

// One case per kind: each goes through every damaged value, and a failure names its kind.
class WeaponKindFuzz : public WeaponFuzz, public ::testing::WithParamInterface<Kind> {};

TEST_P(WeaponKindFuzz, DamagedDefinitionsNeitherCrashNorLeaveTheNumbers) {
  const Kind& kind = GetParam();
  int made = 0;
  for (const char* value : kValues) {
    for (bool withSpeed : {true, false}) {
      // Without a speed key the second pass would repeat the first.
      if (!withSpeed && !kind.speedKey) continue;
      SCOPED_TRACE(std::string(kind.type) + " = " + value + (withSpeed ? " with speed" : ""));
      std::string attributes = std::string("type=\"") + kind.type + "\" name=\"" + kind.name +
                               "\" sound=\"shot\" dinamic_particle_system=\"w_muzzle\""
                               " effect_image_cannon=\"w_cannon\" effect_gun_image=\"w_emitter\""
                               " effect_gun_light_glow_image=\"w_glow\" shot_image_id=\"w_beam\""
                               " effect_gun_light_glow_narrow_image=\"w_narrow\" effect_bullet_image=\"w_rocket\"";
      for (const char* key : kind.numbers) attributes += std::string(" ") + key + "=\"" + value + "\"";
      // The first pass pairs the damaged keys with a huge but finite speed, the second damages the
      // speed as well: for "nan", bullets_speed is 1e38 and then nan.
      if (kind.speedKey) attributes += std::string(" ") + kind.speedKey + "=\"" + (withSpeed ? "1e38" : value) + "\"";
      // The definitions pile up in one Effects group, so each needs an id of its own. The cannon's
      // 17 values with two passes each run from w_fuzz_0 to w_fuzz_33.
      const std::string id = "w_fuzz_" + std::to_string(made++);
      LoadEffects("<effect id=\"" + id + "\" " + attributes +
                  "><glow_narrow_frame_offset><frame_offset value=\"" + value +
                  "\"/></glow_narrow_frame_offset></effect>");
      RunThrough(CEffectsFactory::Instance().CreateAndLoadEffect(std::wstring(id.begin(), id.end())));
      // Added after the run, so the first pass meets no brick and later ones have something to
      // hit.
      MakeBrick(Vector<float>(500.0f, 100.0f));
    }
  }
}

// The name becomes part of the test's name, where googletest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(EveryKind, WeaponKindFuzz, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST_F(WeaponFuzz, MergedAmmoStopsAtTheLargestCount) {
  LoadEffects("<effect id=\"w_full\" type=\"laser_gun_effect\" name=\"laser_gun_effect\" ammo=\"2147483647\"/>");
  const CEffectPtrT first = CEffectsFactory::Instance().CreateAndLoadEffect(L"w_full");
  const CEffectPtrT second = CEffectsFactory::Instance().CreateAndLoadEffect(L"w_full");
  ASSERT_TRUE(board->AddBoardEffect(boost::static_pointer_cast<CBoardEffect>(first)));
  // Refused because its ammo goes to the mounted weapon. The plain sum of two counts of 2147483647
  // would overflow an int, so the count must stop at INT_MAX.
  EXPECT_FALSE(board->AddBoardEffect(boost::static_pointer_cast<CBoardEffect>(second)));
  EXPECT_EQ(static_cast<CWeaponEffect*>(first.get())->GetAmmo(), INT_MAX);
}

}  // namespace
}  // namespace q5::test
