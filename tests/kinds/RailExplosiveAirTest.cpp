// The rail, explosive and air balls on a running level: what happens to the bricks they touch or
// pull, their durations, the flags they leave, their clones and damaged descriptions.

#include <gtest/gtest.h>

#include <string>

#include "game/kinds/ball/RailExplosiveAirBallEffects.h"
#include "game/objects/BrickFeedback.h"
#include "game/objects/CompositeParticleSystem.h"
#include "tests/kinds/RailAirScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Puts each ball effect on a ball in a running level and then either hands the ball a brick
// contact through Touch or lets time run with Frame and Step. The contact path goes through the
// ball, so the flags an effect set when it was added decide whether the brick is hit, passed or
// killed. The timed tests read the effect's state back from the same object that was given to the
// ball. Bricks come from the scene as plain records or templates, which decides whether they are
// physical, static or shaking.
class RailExplosiveAir : public RailAirKinds {
 protected:
  // The ball's contact with the brick, as the physics report hands it over (the ball's own
  // flags decide what follows).
  static void Touch(const CBallPtrT& ball, const CBrickPtrT& brick) {
    // The contact point is the brick's centre and not the rim, so a test that expects the burst
    // elsewhere proves that the effect works the place out itself.
    ball->OnBrickContact(brick.get(), brick->GetPos(), Vector<float>(0.0f, 1.0f));
  }
  // The green factor of "normal" (which the scene leaves without one), and that difficulty.
  void SetGreenFactor(const wchar_t* value) {
    // The chain dereferences each result, so both groups have to be in the settings before this is
    // called.
    wz::core::CSettingsGroup* levels =
        wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"difficulty_levels");
    SetAttribute(*levels->GetChildRef(L"green_bonuses_koef"), L"normal", value);
    // The factor is stored under "normal", so that difficulty has to be the chosen one for the
    // factor to count.
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal);
  }
};

TEST_F(RailExplosiveAir, ARailBallKillsABrickAtOnceSilentlyWithABurstOnItsRimFacingIt) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  ball->GetBody().SetPosition(500.0f, 400.0f, false);
  ASSERT_TRUE(ball->AddBallEffect(As<CBallEffect>(Loaded(L"rail_ball_effect", "name=\"rail_ball_effect\" time=\"1000\""))));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagPassBricks));
  // Checked on its own first, so that a burst description that did not load is told apart from a
  // burst that was not made.
  ASSERT_NE(CRailBallEffect::GetBurstDescription(), nullptr);
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(500.0f, 300.0f), false);
  ASSERT_EQ(brick->GetHp(), 3);
  // Counted before the touch, because the level may already hold systems; the checks below look
  // for exactly one more.
  const std::size_t systems = level.GetParticleSystems().size();
  Touch(ball, brick);
  EXPECT_EQ(brick->GetHp(), 0);
  EXPECT_TRUE(brick->IsDead());
  EXPECT_TRUE(Sounds().empty());
  // The burst must be the newest system, since back() is read as the burst right after. With the
  // ball at y 400 and the brick at y 300, it belongs at 400 - 25 = 375.
  ASSERT_EQ(level.GetParticleSystems().size(), systems + 1);
  const CCompositeParticleSystem& burst = *level.GetParticleSystems().back();
  EXPECT_NEAR(burst.GetPosition().X, 500.0f, 1e-3f);
  EXPECT_NEAR(burst.GetPosition().Y, 375.0f, 1e-3f);  // the rim, 25 above the centre
  EXPECT_EQ(burst.GetLayer(), 190);
  // A dead brick is left alone.
  Touch(ball, brick);
  // The count must stay at one burst, so a second contact with a brick that is already dead has no
  // effect.
  EXPECT_EQ(level.GetParticleSystems().size(), systems + 1);
}

TEST_F(RailExplosiveAir, ARailBallSetsAPhysicalBrickDeadAndOnlyShakesAnImmortalOne) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  ASSERT_TRUE(ball->AddBallEffect(As<CBallEffect>(Loaded(L"rail_ball_effect", "name=\"rail_ball_effect\" time=\"1000\""))));
  // State 0 is dynamic, which together with the template's mass makes this a physical brick. Its
  // death is set directly, so its 3 hit points must still be there afterwards.
  const CBrickPtrT physical = TemplateBrick(level, L"loose", Vector<float>(300.0f, 100.0f), 0);
  ASSERT_TRUE(physical->IsPhysicalBrick());
  Touch(ball, physical);
  EXPECT_TRUE(physical->IsDead());
  EXPECT_EQ(physical->GetHp(), 3);  // not through the hit points

  const CBrickPtrT immortal = TemplateBrick(level, L"shaky", Vector<float>(600.0f, 100.0f), CPhysicsBody::PhysicalStatic);
  // The flag is set only after the brick was made from its template, which gives it the shaking
  // feedback. The feedback is what shows that the contact reached the brick at all, since neither
  // its life nor its hit points change.
  immortal->SetFlag(CBrick::FlagImmortal);
  auto* shake = dynamic_cast<CPosFeedback*>(immortal->GetFeedbackStrategy());
  ASSERT_NE(shake, nullptr);
  // The state is 0 before the touch, so the 1 read afterwards can only come from this contact.
  ASSERT_EQ(shake->GetState(), 0);
  Touch(ball, immortal);
  EXPECT_EQ(shake->GetState(), 1);
  EXPECT_FALSE(immortal->IsDead());
  EXPECT_EQ(immortal->GetHp(), 3);
}

TEST_F(RailExplosiveAir, RailAndExplosiveLastTheirTimeByTheGreenFactorTheAirBallItsOwnTime) {
  SetGreenFactor(L"1.5");
  // With the factor 1.5 a time of 1000 becomes 1000 * 1.5 = 1500 for the rail and explosive kinds,
  // while the air ball keeps its 1000.
  const struct Case {
    const wchar_t* type;
    float remaining;
  } cases[] = {{L"rail_ball_effect", 1500.0f}, {L"explosive_ball_effect", 1500.0f}, {L"air_ball_effect", 1000.0f}};
  for (const Case& c : cases) {
    // The effect is not put on a ball, so the scaling has to be done by the time loading ends.
    const auto effect = As<CTimerEffect>(Loaded(c.type, "time=\"1000\""));
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(effect->GetRemainingTime(), c.remaining) << (c.remaining > 1000.0f ? "scaled kind" : "air");
  }
}

TEST_F(RailExplosiveAir, AnExplosiveBallGivesEachBrickItsExplosionAndKillsItButNotAnImmortalOne) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto fire = As<CExplosiveBallEffect>(
      Loaded(L"explosive_ball_effect", "name=\"fire_ball_effect\" time=\"1000\" explosion_effect=\"blast_a\""));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->GetExplosionEffectId(), L"blast_a");
  ASSERT_TRUE(ball->AddBallEffect(fire));
  // Two bricks are touched in a row by the same ball, to show that the effect makes a new
  // explosion for each one and does not hand the same object to both.
  const CBrickPtrT first = LevelBrick(level, Vector<float>(300.0f, 100.0f), false);
  const CBrickPtrT second = LevelBrick(level, Vector<float>(320.0f, 100.0f), false);
  Touch(ball, first);
  Touch(ball, second);
  for (const CBrickPtrT& brick : {first, second}) {
    EXPECT_TRUE(brick->IsDead());
    ASSERT_NE(brick->GetDestructionEffect(), nullptr);
  }
  EXPECT_NE(first->GetDestructionEffect(), second->GetDestructionEffect());
  EXPECT_FALSE(Sounds().empty());  // the ball still hits and sounds

  // An immortal brick must neither die nor be left holding an explosion, which could otherwise go
  // off later.
  const CBrickPtrT immortal = LevelBrick(level, Vector<float>(600.0f, 100.0f), false, CBrick::FlagImmortal);
  Touch(ball, immortal);
  EXPECT_FALSE(immortal->IsDead());
  EXPECT_EQ(immortal->GetDestructionEffect(), nullptr);

  // An unknown explosion: logged; the brick dies without the destruction effect it had.
  const auto unknown = As<CExplosiveBallEffect>(
      Loaded(L"explosive_ball_effect", "name=\"fire_ball_effect\" time=\"1000\" explosion_effect=\"no_such_blast\""));
  const CBallPtrT other = BallIn(level);
  ASSERT_TRUE(other->AddBallEffect(unknown));
  const CBrickPtrT marked = LevelBrick(level, Vector<float>(700.0f, 100.0f), false);
  // The brick gets another destruction effect first. Without it the null expected at the end would
  // prove nothing, as a new brick has none.
  marked->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(L"blast_b"));
  ASSERT_NE(marked->GetDestructionEffect(), nullptr);
  // The capture has to exist before the collision, or the message naming the unknown id would be
  // missed.
  wz::test::LogCapture log;
  // Called on the effect itself and not through the ball, so the death and the cleared destruction
  // effect are its own work.
  unknown->OnBallCollision(marked.get(), Vector<float>());
  EXPECT_TRUE(log.ContainsText(L"no_such_blast"));
  EXPECT_TRUE(marked->IsDead());
  EXPECT_EQ(marked->GetDestructionEffect(), nullptr);
}

TEST_F(RailExplosiveAir, AnAirBallPassesThroughTheBricksItPullsAndClearsItsFlagAtTheEnd) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  ball->GetBody().SetPosition(500.0f, 600.0f, false);
  ball->SetDirection(0.0f, -1.0f);
  const auto air = As<CAirBallEffect>(Loaded(L"air_ball_effect",
      "name=\"air_ball_effect\" time=\"1500\" min_effect_radius=\"0\" max_effect_radius=\"200\""
      " min_radius_force=\"400\" max_radius_force=\"100\" apply_force_period=\"20\""));
  ASSERT_TRUE(ball->AddBallEffect(air));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagIgnoreBricks));
  // The wall stands right in the ball's way, while the loose brick is 120 to the side of it and
  // within the outer radius of 200 once the ball comes near.
  const CBrickPtrT wall = LevelBrick(level, Vector<float>(500.0f, 400.0f), false);
  const CBrickPtrT loose = LevelBrick(level, Vector<float>(620.0f, 350.0f));
  const float before = std::fabs(loose->GetPos().X - 500.0f);
  bool passed = false;
  for (int frame = 0; frame < 60 && !air->IsFinished(); ++frame) {
    Frame({ball});
    // Latched, because the ball may have turned back by the time the loop ends. The wall reaches
    // from 395 to 405, so a centre above 380 is beyond it.
    passed = passed || ball->GetPos().Y < 380.0f;
  }
  EXPECT_TRUE(passed);
  EXPECT_FALSE(wall->IsDead());
  EXPECT_EQ(wall->GetHp(), 3);
  // The loose brick began 120 from the ball's line, so it must now be nearer than 119; the margin
  // of 1 keeps rounding from counting as a pull.
  EXPECT_LT(std::fabs(loose->GetPos().X - 500.0f), before - 1.0f);
  // The frame limit lets an effect that does not finish fail the check below and not hang the
  // test.
  for (int frame = 0; frame < 60 && !air->IsFinished(); ++frame) Frame({ball});
  EXPECT_TRUE(air->IsFinished());
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagIgnoreBricks));
}

TEST_F(RailExplosiveAir, AClonedAirBallKeepsTheAccumulatedTimeAndAppliesInTheSameFrames) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto air = As<CAirBallEffect>(Loaded(L"air_ball_effect",
      "name=\"air_ball_effect\" time=\"5000\" min_effect_radius=\"0\" max_effect_radius=\"100\""
      " min_radius_force=\"10\" max_radius_force=\"10\" apply_force_period=\"100\""));
  ASSERT_TRUE(ball->AddBallEffect(air));
  for (int frame = 0; frame < 3; ++frame) Step(ball);
  // Three steps of 20 ms leave 60 of the 100 ms period used. Cloning in the middle of a period
  // matters: a copy that began again at 0 would fall out of step.
  ASSERT_NEAR(air->GetField().GetAccumulatedTime(), 60.0f, 1e-3f);
  const CBallPtrT clone = ball->Clone();
  auto* copy = dynamic_cast<CAirBallEffect*>(clone->FindEffect(L"air_ball_effect"));
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->GetField().GetAccumulatedTime(), 60.0f);
  EXPECT_FLOAT_EQ(copy->GetField().GetPeriod(), 100.0f);
  EXPECT_FLOAT_EQ(copy->GetField().GetOuterRadius(), 100.0f);
  int applications = 0;
  for (int frame = 0; frame < 12; ++frame) {
    // The clock moves once for both balls, so the original and the clone see the same elapsed time
    // in their updates.
    scene.rig.Advance(20.0);
    ball->UpdateAll();
    clone->UpdateAll();
    EXPECT_EQ(copy->GetField().GetPendingPeriods(), air->GetField().GetPendingPeriods()) << "frame " << frame;
    EXPECT_FLOAT_EQ(copy->GetField().GetAccumulatedTime(), air->GetField().GetAccumulatedTime()) << "frame " << frame;
    // Counted on the original alone, as the clone was just found equal. From 60 ms, twelve frames
    // of 20 ms reach 300, so the force falls due in frames 1, 6 and 11.
    applications += air->GetField().GetPendingPeriods();
  }
  EXPECT_EQ(applications, 3);  // at 100, 200 and 300 ms
}

TEST_F(RailExplosiveAir, DamagedDescriptionsNeitherCrashNorMoveABodyByANonFiniteForce) {
  CLevel& level = RealLevel();
  // One brick serves all the air cases, so a velocity or position spoiled by one case would also
  // show in the next. It starts about 28 from the ball, within the radius of 100 in the last case.
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(520.0f, 380.0f));
  // The forces of 3e38 lie just under the largest float, about 3.4e38, so even doubling one gives
  // infinity.
  const char* const cases[] = {
      "name=\"air_ball_effect\" time=\"nan\" min_effect_radius=\"nan\" apply_force_period=\"-3\"",
      "name=\"air_ball_effect\" time=\"400\" min_effect_radius=\"-50\" max_effect_radius=\"-10\""
      " min_radius_force=\"3e38\" max_radius_force=\"-3e38\" apply_force_period=\"0\"",
      "name=\"air_ball_effect\" time=\"-100\" max_mass_apply_koef=\"nan\" max_radius_force=\"x\"",
      "time=\"400\" min_effect_radius=\"0\" max_effect_radius=\"100\" max_radius_force=\"3e38\"",
  };
  for (const char* attributes : cases) {
    const CBallPtrT ball = BallIn(level);
    ball->GetBody().SetPosition(500.0f, 400.0f, false);
    // Whether the ball takes the damaged effect is left open; what counts is that the brick's
    // motion stays finite.
    ball->AddBallEffect(As<CBallEffect>(Loaded(L"air_ball_effect", attributes)));
    for (int frame = 0; frame < 10; ++frame) Frame({ball});
    EXPECT_TRUE(Finite(brick->GetBody().GetVelocity())) << attributes;
    EXPECT_TRUE(Finite(brick->GetPos())) << attributes;
  }
  // The explosion is missing in one case and empty in the other, and the brick must still die.
  for (const char* attributes : {"name=\"fire_ball_effect\" time=\"400\"", "time=\"nan\" explosion_effect=\"\""}) {
    const CBallPtrT ball = BallIn(level);
    ball->AddBallEffect(As<CBallEffect>(Loaded(L"explosive_ball_effect", attributes)));
    const CBrickPtrT target = LevelBrick(level, Vector<float>(100.0f, 100.0f), false);
    Touch(ball, target);
    EXPECT_TRUE(target->IsDead()) << attributes;
    // One more frame runs with the dead brick in the level, which must go through as well.
    Frame({ball});
  }
}

}  // namespace
}  // namespace q5::test
