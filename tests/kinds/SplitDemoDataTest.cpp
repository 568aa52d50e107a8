// The game folder's demo ball split, barrier, gravitation balls and balloons: each definition
// makes its kind with its name, what it names (particle descriptions, particles, bonus pictures)
// is defined in the shipped files, and the shipped constants set a ball limit.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/BalloonsEffect.h"
#include "game/kinds/level/BallSplitEffect.h"
#include "game/kinds/level/BarrierEffect.h"
#include "game/kinds/level/GravitationBallEffect.h"
#include "tests/kinds/LevelBallBonusScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Puts the shipped sections into the settings that the effects factory reads, so the tests make
// the real definitions inside the test scene.
class SplitDemoData : public LevelBallBonusScene {
 protected:
  void SetUp() override {
    LevelBallBonusScene::SetUp();
    if (HasFatalFailure()) return;
    wz::core::CSettings& settings = scene.rig.GetSettings();
    const std::string folder = std::string(WZ_DATA_DIR) + "/properties/";
    for (const char* file : {"effects.xml", "particle.xml", "bonuses.xml", "constants.xml"}) {
      wz::core::CSettings loaded;
      const std::string path = folder + file;
      ASSERT_TRUE(loaded.LoadXml(wz::core::MakeAbsolutePath(std::wstring(path.begin(), path.end())))) << file;
      // The section is copied into a group of its own because "loaded" is destroyed at the end of
      // each pass.
      wz::core::SettingsGroupPtrT root(new wz::core::CSettingsGroup());
      loaded.GetFirstChild().CopyTo(*root);
      // The shipped section replaces the scene's.
      while (wz::core::CSettingsGroup* old = settings.GetChildRef(root->GetId())) settings.RemoveChild(old);
      settings.AddChild(root);
    }
    // Must come after the loop: settings cached from the scene's own sections would otherwise
    // outlive their replacement.
    CBallSplitEffect::ForgetCachedSettings();
  }
  // Gives null when no element of that kind has the id, which is what the existence checks below
  // compare against.
  static const wz::core::CSettingsGroup* Find(const wchar_t* section, const wchar_t* kind, const std::wstring& id) {
    return wz::core::GetAppSettings().GetChild(section).GetChildByAttributeRef(kind, L"id", id, false);
  }
  // The "effect" description of that id exists and every particle it names is defined.
  static void ExpectParticles(const std::wstring& id) {
    const wz::core::CSettingsGroup* description = Find(L"Effects", L"effect", id);
    // A fatal failure here leaves only this helper, and the calling test goes on with its next
    // check.
    ASSERT_NE(description, nullptr) << std::string(id.begin(), id.end());
    // An empty description would pass the loop below without checking anything, so it counts as a
    // failure.
    ASSERT_FALSE(description->GetChildren().empty());
    for (const auto& particle : description->GetChildren())
      EXPECT_NE(Find(L"Particles", L"particle", particle->GetValue(L"id")), nullptr);
  }
  template <class Kind>
  static boost::intrusive_ptr<Kind> Shipped(const wchar_t* id) {
    // The cast gives null both when nothing was made and when the effect is of another kind, so
    // one null check in the test covers both. The returned pointer takes its own reference before
    // "made" lets go of its one.
    const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    return boost::intrusive_ptr<Kind>(dynamic_cast<Kind*>(made.get()));
  }
};

TEST_F(SplitDemoData, EveryDefinitionMakesItsKindAndWhatItNamesExists) {
  const auto split = Shipped<CLevelBallSplitEffect>(L"ball_split");
  ASSERT_NE(split, nullptr);
  EXPECT_GT(split->GetNewBallsCount(), 0);
  const auto all = Shipped<CLevelBallSplitEffect>(L"ball_split_all");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->IsAppliedToAll());
  // This description is looked up by a fixed id, while the other effects name theirs in an
  // attribute of their definition.
  ExpectParticles(L"BallSplitEffect");
  // Reads the "value" attribute of ball/max_balls in the constants, the limit on the number of
  // balls.
  const int limit = ReadEffectInt(wz::core::GetConstants().GetChild(L"ball").GetChild(L"max_balls"), L"value");
  EXPECT_GT(limit, 3);

  const auto barrier = Shipped<CBarrierEffect>(L"barrier");
  ASSERT_NE(barrier, nullptr);
  EXPECT_EQ(barrier->GetName(), L"barrier_effect");
  // The definition was just used to make the effect, so the result of Find can be dereferenced.
  // The attribute gives the id of a second "effect" element, and that one lists the particles.
  ExpectParticles(Find(L"Effects", L"effect", L"barrier")->GetValue(L"particle_system"));
  ExpectParticles(Find(L"Effects", L"effect", L"barrier")->GetValue(L"ball_hit_particle_system"));

  for (const wchar_t* id : {L"gravitation_ball", L"anti_gravitation_ball"}) {
    const auto gravitation = Shipped<CGravitationBallEffect>(id);
    ASSERT_NE(gravitation, nullptr);
    // The shipped name is the definition's id with "_effect" added, for example
    // "gravitation_ball_effect".
    EXPECT_EQ(gravitation->GetName(), std::wstring(id) + L"_effect");
    EXPECT_TRUE(gravitation->HasCloud());
    // The field needs a real band between its two radii; equal or swapped values in the data would
    // fail here.
    EXPECT_GT(gravitation->GetField().GetOuterRadius(), gravitation->GetField().GetInnerRadius());
    ExpectParticles(Find(L"Effects", L"effect", id)->GetValue(L"ball_particle_system"));
  }
  // The sign of the inner force is what sets the two balls apart: positive for gravitation,
  // negative for anti-gravitation.
  EXPECT_GT(Shipped<CGravitationBallEffect>(L"gravitation_ball")->GetField().GetInnerForce(), 0.0f);
  EXPECT_LT(Shipped<CGravitationBallEffect>(L"anti_gravitation_ball")->GetField().GetInnerForce(), 0.0f);

  const auto balloons = Shipped<CBalloonsEffect>(L"balloons");
  ASSERT_NE(balloons, nullptr);
  EXPECT_GT(balloons->GetUpRotationSpeed(), 0.0f);
  ExpectParticles(Find(L"Effects", L"effect", L"balloons")->GetValue(L"effect_system"));

  // Follows each definition's bonus_id into the shipped bonuses, so renaming a bonus in one file
  // alone is caught.
  for (const wchar_t* id : {L"barrier", L"gravitation_ball", L"anti_gravitation_ball", L"balloons"})
    EXPECT_NE(Find(L"Bonuses", L"bonus", Find(L"Effects", L"effect", id)->GetValue(L"bonus_id")), nullptr);
}

// In the demo level (800 x 600, the board's top at 540) the barrier's lines stand above the board.
TEST_F(SplitDemoData, TheBarrierLinesStandAboveTheDemoBoard) {
  CLevel& level = FreshLevel();
  // The size is set before the barrier is added, so the barrier meets the level with the demo's
  // dimensions.
  level.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  const auto barrier = Shipped<CBarrierEffect>(L"barrier");
  ASSERT_NE(barrier, nullptr);
  ASSERT_TRUE(level.AddEffect(barrier));
  // Y grows downwards, so above the board means less than 540. The lower bound of 300 is half the
  // level's height and keeps the lines from drifting far up the field.
  for (int i = 0; i < barrier->GetMaxShownLines(); ++i) {
    EXPECT_LT(barrier->GetLineY(i), 540.0f) << i;
    EXPECT_GT(barrier->GetLineY(i), 300.0f) << i;
  }
}

}  // namespace
}  // namespace q5::test
