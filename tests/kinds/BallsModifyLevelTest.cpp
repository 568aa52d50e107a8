// The level-wide ball effect: handing ball effects to every ball, the exclusion of the five level
// names, prolonging, ending with the balls that carry it, its icon on the level's panel, and an
// effect of another kind under its name.

#include <gtest/gtest.h>

#include <string>

#include "game/kinds/ball/BallsModifyLevelEffect.h"
#include "game/kinds/ball/RailExplosiveAirBallEffects.h"
#include "game/ui/BonusIconsPanel.h"
#include "tests/kinds/RailAirScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// A level effect of another kind that happens to carry a level ball name.
class ForeignLevelEffect : public CEffect {
 public:
  explicit ForeignLevelEffect(const std::wstring& name) : CEffect(name) {}
  int updates = 0;
  void Update() override { ++updates; }
};

// Drives a real level by hand, so the order of one frame is fixed here and not by the game loop. A
// test builds a level effect with LevelEffect, attaches it with AddEffect, lets time pass through
// Tick, and then reads the state from the balls, the level's effect list and the icon panel.
class BallsModifyLevel : public RailAirKinds {
 protected:
  // The base scene must come first because the settings node used below belongs to it. A failed
  // ASSERT there only leaves the base function, so the fatal failure has to be asked for before
  // going on.
  void SetUp() override {
    RailAirKinds::SetUp();
    if (HasFatalFailure()) return;
    // The ids end in _impl while the level effects name them without it: ball_effect_name
    // fire_ball_effect leads to the id fire_ball_effect_impl. The times, 3000 and 5000 ms, are the
    // remaining times the tests expect of the level effects.
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"fire_ball_effect_impl\" type=\"explosive_ball_effect\" name=\"fire_ball_effect\""
           " time=\"3000\" explosion_effect=\"blast_a\"/>"
           "<effect id=\"rail_ball_effect_impl\" type=\"rail_ball_effect\" name=\"rail_ball_effect\" time=\"5000\"/>");
  }
  // Only builds the effect. Nothing reaches a ball until the test passes the result to the level's
  // AddEffect.
  static boost::intrusive_ptr<CBallsModifyLevelEffect> LevelEffect(const char* name, const char* ballEffect) {
    return As<CBallsModifyLevelEffect>(Loaded(
        L"ball_modify_effect", std::string("name=\"") + name + "\" ball_effect_name=\"" + ballEffect + "\""));
  }
  // One 20 ms frame: the clocks, every ball's update, then the level's effects (finished ones
  // detached and dropped) and its icon panel.
  void Tick(CLevel& level) {
    // The clocks move first, so every update below already sees the 20 ms of this frame.
    scene.rig.Advance(20.0);
    for (const CLevel::BallList* balls : {&level.GetBalls(), &level.GetInvisibleBalls()}) {
      // An update may change the level's list, so the loop walks a copy, whose pointers also keep
      // the balls alive.
      const CLevel::BallList snapshot = *balls;
      for (const CBallPtrT& ball : snapshot) ball->UpdateAll();
    }
    for (const CEffectPtrT& effect : level.GetEffects()) {
      // An effect that finishes inside its own Update is still listed after this pass and is
      // removed only by the next Tick. Tests that wait for removal therefore need one frame more
      // than those that wait for IsFinished.
      if (effect->IsFinished()) {
        level.RemoveEffect(effect.get());
      } else {
        effect->Update();
      }
    }
  }
  // Compares pointers, so another effect's icon with the same picture does not count.
  static bool OnPanel(CLevel& level, const CIconObjectPtrT& icon) {
    for (const CIconObjectPtrT& shown : level.GetBonusIconsPanel()->GetIcons())
      if (shown == icon) return true;
    return false;
  }
  static bool ListedIn(const CLevel& level, const CEffect* effect) {
    for (const CEffectPtrT& listed : level.GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
  // Gives null both when the ball has no effect of that name and when the effect found is not a
  // timer effect.
  static CTimerEffect* BallEffect(const CBallPtrT& ball, const wchar_t* name) {
    return dynamic_cast<CTimerEffect*>(ball->FindEffect(name));
  }
};

TEST_F(BallsModifyLevel, FireFinishesRailAndReachesEveryBallInPlayAndHeld) {
  CLevel& level = RealLevel();
  const CBallPtrT playing = BallIn(level);
  const CBallPtrT held = BallIn(level);
  // The hidden ball is in the invisible list, which the level effect has to serve as well as the
  // list of balls in play.
  level.HideBall(held);
  ASSERT_EQ(level.GetInvisibleBalls().size(), 1u);
  const auto rail = LevelEffect("level_rail_ball_effect", "rail_ball_effect");
  ASSERT_TRUE(level.AddEffect(rail));
  EXPECT_TRUE(OnPanel(level, rail->GetIcon()));
  EXPECT_FLOAT_EQ(rail->GetRemainingTime(), 5000.0f);
  for (const CBallPtrT& ball : {playing, held}) {
    ASSERT_NE(BallEffect(ball, L"rail_ball_effect"), nullptr);
    EXPECT_TRUE(ball->HasFlag(CBall::BallFlagPassBricks));
  }
  Tick(level);

  const auto fire = LevelEffect("level_fire_ball_effect", "fire_ball_effect");
  ASSERT_TRUE(level.AddEffect(fire));
  // The rail effect is finished by the attachment itself, before any frame has run. It stays in
  // the level's list until the Tick below.
  EXPECT_TRUE(rail->IsFinished());
  EXPECT_FLOAT_EQ(fire->GetRemainingTime(), 3000.0f);
  for (const CBallPtrT& ball : {playing, held}) {
    // The finished rail effect can still be found on the ball, but the flag it had set is already
    // gone.
    EXPECT_TRUE(BallEffect(ball, L"rail_ball_effect")->IsFinished());
    ASSERT_NE(dynamic_cast<CExplosiveBallEffect*>(ball->FindEffect(L"fire_ball_effect")), nullptr);
    EXPECT_FALSE(ball->HasFlag(CBall::BallFlagPassBricks));
  }
  Tick(level);
  EXPECT_FALSE(ListedIn(level, rail.get()));
  EXPECT_NE(rail->GetIcon()->GetFlags() & CIconObject::FlagHiding, 0);  // the rail's icon leaves
  EXPECT_EQ(fire->GetIcon()->GetFlags() & CIconObject::FlagHiding, 0);
  EXPECT_TRUE(OnPanel(level, fire->GetIcon()));
  EXPECT_FALSE(fire->IsFinished());
}

TEST_F(BallsModifyLevel, ItRunsWhileSomeBallCarriesTheEffectAndShowsTheSecondsLeft) {
  CLevel& level = RealLevel();
  const CBallPtrT lost = BallIn(level);
  const CBallPtrT kept = BallIn(level);
  const auto fire = LevelEffect("level_fire_ball_effect", "fire_ball_effect");
  ASSERT_TRUE(level.AddEffect(fire));
  // Ten frames of 20 ms take 200 ms from 3000, which leaves 2800 ms, shown as 2.8 seconds.
  for (int frame = 0; frame < 10; ++frame) Tick(level);
  EXPECT_NEAR(fire->GetIcon()->GetValue(), 2.8f, 1e-3f);
  // Losing one of two carriers must not end the level effect, because the other ball still has it.
  lost->SetDead(true);
  level.SweepDeadObjects();
  ASSERT_EQ(level.GetBalls().size(), 1u);
  for (int frame = 0; frame < 50; ++frame) {
    Tick(level);
    ASSERT_FALSE(fire->IsFinished()) << "frame " << frame;
    EXPECT_NEAR(fire->GetIcon()->GetValue(), fire->GetRemainingTime() / 1000.0f, 1e-4f);
  }
  // Fifty more frames are another 1000 ms: 2.8 - 1.0 = 1.8 seconds.
  EXPECT_NEAR(fire->GetIcon()->GetValue(), 1.8f, 1e-3f);
  // The last ball's effect is cancelled by another state: no ball carries it any longer.
  ASSERT_TRUE(kept->AddBallEffect(As<CBallEffect>(Loaded(L"rail_ball_effect", "name=\"rail_ball_effect\" time=\"100\""))));
  Tick(level);
  Tick(level);
  // The end may fall in either of the two frames, so both outcomes are accepted: finished but
  // still listed, or already removed.
  EXPECT_TRUE(fire->IsFinished() || !ListedIn(level, fire.get()));
  Tick(level);
  EXPECT_FALSE(ListedIn(level, fire.get()));
  EXPECT_NE(fire->GetIcon()->GetFlags() & CIconObject::FlagHiding, 0);
}

TEST_F(BallsModifyLevel, ItEndsWithItsTimeWhenTheBallsEffectsEnd) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto fire = LevelEffect("level_fire_ball_effect", "fire_ball_effect");
  ASSERT_TRUE(level.AddEffect(fire));
  int frames = 0;
  // The limit of 400 frames turns an effect that never ends into a failed check instead of a
  // hanging test.
  while (ListedIn(level, fire.get()) && frames < 400) {
    Tick(level);
    ++frames;
  }
  // 3000 ms at 20 ms a frame is 150 frames. Up to two more are allowed for noticing the end and
  // for dropping the finished effect from the list.
  EXPECT_GE(frames, 150);
  EXPECT_LE(frames, 152);
}

TEST_F(BallsModifyLevel, ASecondOfTheSameNameAddsItsTimeAndIsNotListed) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto first = LevelEffect("level_fire_ball_effect", "fire_ball_effect");
  ASSERT_TRUE(level.AddEffect(first));
  for (int frame = 0; frame < 5; ++frame) Tick(level);
  ASSERT_NEAR(first->GetRemainingTime(), 2900.0f, 1e-2f);
  const auto second = LevelEffect("level_fire_ball_effect", "fire_ball_effect");
  // False here means merged, not failed: the newcomer is finished at once and its 3000 ms go to
  // the running effect, 2900 + 3000 = 5900.
  EXPECT_FALSE(level.AddEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FALSE(ListedIn(level, second.get()));
  EXPECT_NEAR(first->GetRemainingTime(), 5900.0f, 1e-2f);
  // The ball's own effect has to grow by the same amount, or it would end before the level effect
  // does.
  EXPECT_NEAR(BallEffect(ball, L"fire_ball_effect")->GetRemainingTime(), 5900.0f, 1e-2f);
  EXPECT_EQ(level.GetBonusIconsPanel()->GetIcons().size(), 1u);  // the running one keeps its icon
  EXPECT_FALSE(OnPanel(level, second->GetIcon()));
  Tick(level);
  EXPECT_FALSE(first->IsFinished());
}

TEST_F(BallsModifyLevel, AnotherKindUnderTheSameNameIsNotProlonged) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const boost::intrusive_ptr<ForeignLevelEffect> foreign(new ForeignLevelEffect(L"level_fire_ball_effect"));
  ASSERT_TRUE(level.AddEffect(foreign));
  const auto fire = LevelEffect("level_fire_ball_effect", "fire_ball_effect");
  // A shared name is not enough to merge. The running effect is of another class, so the new one
  // is attached beside it with its own time.
  EXPECT_TRUE(level.AddEffect(fire));
  EXPECT_TRUE(ListedIn(level, fire.get()));
  EXPECT_FALSE(fire->IsFinished());
  EXPECT_FLOAT_EQ(fire->GetRemainingTime(), 3000.0f);
  EXPECT_TRUE(OnPanel(level, fire->GetIcon()));
  EXPECT_FALSE(foreign->IsFinished());
  Tick(level);
  EXPECT_EQ(foreign->updates, 1);
  EXPECT_FALSE(fire->IsFinished());
}

TEST_F(BallsModifyLevel, WithoutADescriptionEachBallIsLoggedAndTheEffectEndsAtItsFirstUpdate) {
  CLevel& level = RealLevel();
  const CBallPtrT a = BallIn(level);
  const CBallPtrT b = BallIn(level);
  // The capture must exist before AddEffect, since the missing description is reported while the
  // effect is being attached.
  wz::test::LogCapture log;
  const auto missing = LevelEffect("level_air_ball_effect", "no_such_ball");
  ASSERT_TRUE(level.AddEffect(missing));
  int lines = 0;
  // Each comparison adds 0 or 1, so this counts the records that name the missing id, one for each
  // of the two balls.
  for (const auto& record : log.Records()) lines += record.text.find(L"no_such_ball_impl") != std::wstring::npos;
  EXPECT_EQ(lines, 2);
  EXPECT_FLOAT_EQ(missing->GetRemainingTime(), 0.0f);
  Tick(level);
  EXPECT_TRUE(missing->IsFinished());

  // A level without balls: attached, over at the first update.
  const auto lonely = LevelEffect("level_rail_ball_effect", "rail_ball_effect");
  a->SetDead(true);
  b->SetDead(true);
  level.SweepDeadObjects();
  ASSERT_TRUE(level.AddEffect(lonely));
  Tick(level);
  EXPECT_TRUE(lonely->IsFinished());
  // Only a level takes it.
  const CBallPtrT ball = BallIn(level);
  EXPECT_FALSE(ball->AddEffect(LevelEffect("level_fire_ball_effect", "fire_ball_effect")));
}

TEST_F(BallsModifyLevel, DamagedBallEffectDescriptionsEndQuietly) {
  // Three kinds of damage: numbers that are negative or not numbers, a description whose name
  // differs from the one asked for, and a description that is not a ball effect at all.
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
         "<effect id=\"bad_air_impl\" type=\"air_ball_effect\" name=\"bad_air\" time=\"nan\""
         " min_effect_radius=\"-5\" max_effect_radius=\"nan\" apply_force_period=\"-1\"/>"
         "<effect id=\"odd_impl\" type=\"air_ball_effect\" name=\"not_odd\" time=\"500\"/>"
         "<effect id=\"plain_impl\" type=\"particle_effect\" name=\"plain\"/>");
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(300.0f, 300.0f));
  for (const char* name : {"bad_air", "odd", "plain"}) {
    const auto effect = LevelEffect("ball_bonus", name);
    // The result is left unchecked because the level may take or refuse such an effect. What
    // counts is that it is over within three frames.
    level.AddEffect(effect);
    for (int frame = 0; frame < 3; ++frame) Tick(level);
    EXPECT_TRUE(effect->IsFinished() || !ListedIn(level, effect.get())) << name;
    // The brick is there to reveal a bad radius or period: a force computed from nan would show up
    // in its velocity.
    EXPECT_TRUE(Finite(brick->GetBody().GetVelocity())) << name;
  }
}

}  // namespace
}  // namespace q5::test
