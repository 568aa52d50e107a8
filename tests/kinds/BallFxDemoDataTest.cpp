// The game folder's demo state balls and their level-wide bonuses: each level effect names a
// ball effect description whose effect carries that name, and what those descriptions name
// (explosion, trail, burst, particles, the icon's bonus) is defined in the shipped files.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/ball/BallsModifyLevelEffect.h"
#include "game/kinds/ball/RailExplosiveAirBallEffects.h"
#include "tests/kinds/ExplosionScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Puts the shipped effects, particles and bonuses into the explosion scene's settings, so that the
// factory builds effects from the game's own descriptions.
class BallFxDemoData : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    const std::string folder = std::string(WZ_DATA_DIR) + "/properties/";
    for (const char* file : {"effects.xml", "particle.xml", "bonuses.xml"}) {
      wz::core::CSettings loaded;
      // The path is widened character by character, which is right only for plain ASCII folder
      // names.
      ASSERT_TRUE(loaded.LoadXml(wz::core::MakeAbsolutePath(std::wstring(folder.begin(), folder.end()) +
                                                            std::wstring(file, file + std::string(file).size()))))
          << file;
      // The file's content is copied into a group of its own, because the loaded settings end with
      // this turn of the loop.
      wz::core::SettingsGroupPtrT root(new wz::core::CSettingsGroup());
      loaded.GetFirstChild().CopyTo(*root);
      // The scene's own particles must go first; otherwise a name missing from the shipped file
      // could still be found among them.
      if (root->GetId() == L"Particles") rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Particles"));
      rig.GetSettings().AddChild(root);
    }
  }
  // Finds the element of a section by its id attribute; the tests read null as "not defined".
  static const wz::core::CSettingsGroup* Find(const wchar_t* section, const wchar_t* kind, const std::wstring& id) {
    return wz::core::GetAppSettings().GetChild(section).GetChildByAttributeRef(kind, L"id", id, false);
  }
};

TEST_F(BallFxDemoData, EachLevelBonusHandsOutABallEffectOfItsNameWhoseReferencesExist) {
  const struct Case {
    const wchar_t* level;
    const wchar_t* ball;
  } cases[] = {{L"level_fire_ball_effect", L"fire_ball_effect"},
               {L"level_rail_ball_effect", L"rail_ball_effect"},
               {L"level_air_ball_effect", L"air_ball_effect"}};
  for (const Case& c : cases) {
    const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(c.level);
    // The cast gives null both for an effect that was not made and for one of another type, so one
    // check covers both.
    const auto* level = dynamic_cast<CBallsModifyLevelEffect*>(made.get());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetName(), c.level);
    EXPECT_EQ(level->GetBallEffectName(), c.ball);
    ASSERT_NE(level->GetIcon(), nullptr);
    EXPECT_NE(Find(L"Bonuses", L"bonus", Element(c.level).GetValue(L"bonus_id")), nullptr);
    // The level effect carries the plain name, while the description is stored under that name
    // plus "_impl". The effect made from it must bear the plain name again, for example
    // "fire_ball_effect" from "fire_ball_effect_impl".
    const CEffectPtrT ball = CEffectsFactory::Instance().CreateAndLoadEffect(level->GetBallEffectName() + L"_impl");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetName(), c.ball);
  }
  // The factory's result is a temporary, so the cast pointer is put into a counted one within the
  // same statement.
  const auto fire = boost::intrusive_ptr<CExplosiveBallEffect>(dynamic_cast<CExplosiveBallEffect*>(
      CEffectsFactory::Instance().CreateAndLoadEffect(L"fire_ball_effect_impl").get()));
  ASSERT_NE(fire, nullptr);
  // The explosion is built rather than just looked up, so its description has to be loadable as
  // well.
  EXPECT_NE(CEffectsFactory::Instance().CreateAndLoadEffect(fire->GetExplosionEffectId()), nullptr);
  ASSERT_NE(fire->GetTrail(), nullptr);
  for (const auto& particle : fire->GetTrail()->GetChildren())
    EXPECT_NE(Find(L"Particles", L"particle", particle->GetValue(L"id")), nullptr);
  const auto air = boost::intrusive_ptr<CAirBallEffect>(dynamic_cast<CAirBallEffect*>(
      CEffectsFactory::Instance().CreateAndLoadEffect(L"air_ball_effect_impl").get()));
  ASSERT_NE(air, nullptr);
  // The field needs some width between its two radii.
  EXPECT_GT(air->GetField().GetOuterRadius(), air->GetField().GetInnerRadius());
  // This burst is looked up by its fixed id, as no effect made above leads to it.
  const wz::core::CSettingsGroup* burst = Find(L"Effects", L"effect", L"RailBallBrickDestructionEffect");
  ASSERT_NE(burst, nullptr);
  for (const auto& particle : burst->GetChildren())
    EXPECT_NE(Find(L"Particles", L"particle", particle->GetValue(L"id")), nullptr);
}

}  // namespace
}  // namespace q5::test
