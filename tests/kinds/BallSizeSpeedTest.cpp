// Size and speed effects on a ball: one size step over the effect's time, a speed ramp within the
// difficulty's limits and its re-targeting, and the direction changer's rising and falling boost.

#include <gtest/gtest.h>

#include <cmath>

#include "game/kinds/ball/BallSizeSpeedEffects.h"
#include "tests/kinds/BallKindsScene.h"

namespace q5::test {
namespace {

using SizeSpeed = BallKinds;

// The step is relative to the ball's size index at the time it is added; the effect itself only
// knows its direction and time.
boost::intrusive_ptr<CBallChangeSizeEffect> Size(bool grow, int time) {
  return BallKinds::As<CBallChangeSizeEffect>(BallKinds::Loaded(
      L"ball_change_size_effect", "time=\"" + std::to_string(time) + "\" grow=\"" + (grow ? "true" : "false") + "\""));
}

// The name decides how the effect meets others on the ball: the same name re-targets the running
// ramp, another name starts a ramp of its own.
boost::intrusive_ptr<CBallChangeSpeedEffect> Speed(const char* name, float delta, int time) {
  return BallKinds::As<CBallChangeSpeedEffect>(BallKinds::Loaded(
      L"ball_change_speed_effect", std::string("name=\"") + name + "\" time=\"" + std::to_string(time) +
                                       "\" delta_speed=\"" + std::to_string(delta) + "\""));
}

// A refusal must change nothing at all: not the index, the diameter or the effect list. Indexes 0
// and 4 are the two ends of the size table.
TEST_F(SizeSpeed, ASizeStepBeyondTheSmallestOrLargestIsRefused) {
  struct Case {
    const char* what;
    int index;
    bool grow;
  };
  const Case cases[] = {{"grow a giant", 4, true}, {"shrink a tiny", 0, false}};
  for (const Case& c : cases) {
    const CBallPtrT ball = MakeBall();
    ball->SetSize(c.index, true);
    const float diameter = ball->GetDiameter();
    const auto effect = Size(c.grow, 1000);
    EXPECT_FALSE(ball->AddEffect(effect)) << c.what;
    EXPECT_EQ(ball->GetSizeIndex(), c.index) << c.what;
    EXPECT_FLOAT_EQ(ball->GetDiameter(), diameter) << c.what;
    EXPECT_TRUE(ball->GetEffects().empty()) << c.what;
  }
}

TEST_F(SizeSpeed, AGrowingBallSlidesToTheNextSizeAndStaysThere) {
  const CBallPtrT ball = MakeBall();
  ASSERT_EQ(ball->GetSizeIndex(), 2);
  const auto grow = Size(true, 1000);
  ASSERT_TRUE(ball->AddEffect(grow));
  EXPECT_EQ(ball->GetSizeIndex(), 3);  // the index at once, the body later
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 50.0f);
  // Half the effect's time, so every value should be halfway. The particle scale follows the
  // diameter relative to the 50 the ball started with.
  for (int frame = 0; frame < 25; ++frame) Step(ball);  // 500 ms
  EXPECT_NEAR(ball->GetDiameter(), 60.0f, 0.01f);       // halfway from 50 to 70
  EXPECT_NEAR(ball->GetMass(), 2.5f, 0.01f);            // halfway from 2 to 3
  EXPECT_NEAR(ball->GetParticleSystem().GetSizeScale(), 60.0f / 50.0f, 1e-4f);
  for (int frame = 0; frame < 25; ++frame) Step(ball);
  EXPECT_TRUE(grow->IsFinished());
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 70.0f);
  EXPECT_FLOAT_EQ(ball->GetMass(), 3.0f);
  // Finishing and leaving the list are separate steps. Once the effect is gone the ball must keep
  // its new size by itself.
  for (int frame = 0; frame < 5; ++frame) Step(ball);
  EXPECT_TRUE(ball->GetEffects().empty());
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 70.0f);
  EXPECT_FLOAT_EQ(ball->GetParticleSystem().GetSizeScale(), 70.0f / 50.0f);

  // A second grow takes it on to "giant".
  ASSERT_TRUE(ball->AddEffect(Size(true, 200)));
  // 200 ms take ten frames; two more let the effect end.
  for (int frame = 0; frame < 12; ++frame) Step(ball);
  EXPECT_EQ(ball->GetSizeIndex(), 4);
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 100.0f);
  EXPECT_FALSE(ball->AddEffect(Size(true, 200)));
}

// Each grow moves the index at once, so the second starts from 3 and reaches 4 while the body is
// still at its first size. Both ramps run together, and 25 frames (500 ms) outlast their 400 ms.
TEST_F(SizeSpeed, TwoGrowsInARowTakeAMediumBallToGiant) {
  const CBallPtrT ball = MakeBall();
  ASSERT_TRUE(ball->AddEffect(Size(true, 400)));
  ASSERT_TRUE(ball->AddEffect(Size(true, 400)));
  EXPECT_EQ(ball->GetSizeIndex(), 4);
  for (int frame = 0; frame < 25; ++frame) Step(ball);
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 100.0f);
  EXPECT_FLOAT_EQ(ball->GetMass(), 4.0f);
}

// A ramp of no length reaches its end state at its first update instead of dividing 0 by 0 (its
// first update comes before any time has passed, as in the frame it was taken in).
TEST_F(SizeSpeed, ARampWithoutTimeEndsAtItsTargetAtOnce) {
  const CBallPtrT ball = MakeBall();
  const auto grow = Size(true, 0);
  ASSERT_TRUE(ball->AddEffect(grow));
  // Updates without advancing the clock, which a Step would do; that is what makes the elapsed
  // time 0 as well.
  ball->UpdateAll();
  EXPECT_TRUE(grow->IsFinished());
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 70.0f);
  EXPECT_FLOAT_EQ(ball->GetMass(), 3.0f);

  // 300 + 30 = 330 lies within the limits of 200 and 350, so the target is not clamped.
  const auto speed = Speed("speed_up", 30.0f, 0);
  ASSERT_TRUE(ball->AddBallEffect(speed));
  ball->UpdateAll();
  EXPECT_TRUE(speed->IsFinished());
  EXPECT_FLOAT_EQ(ball->GetSpeed(), 330.0f);
}

// The target is clamped when the effect is added: 300 + 100 = 400 becomes 350. The ramp then
// covers 50 units in 1000 ms, which gives 325 at frame 25.
TEST_F(SizeSpeed, ASpeedEffectRampsToItsClampedTargetAndAppliesTheLimitsAtTheTop) {
  const CBallPtrT ball = MakeBall();
  ASSERT_FLOAT_EQ(ball->GetSpeed(), 300.0f);
  const auto speed = Speed("speed_up", 100.0f, 1000);
  // The limits come from the difficulty "hard" and are known before the effect is on a ball.
  EXPECT_FLOAT_EQ(speed->GetMinSpeed(), 200.0f);
  EXPECT_FLOAT_EQ(speed->GetMaxSpeed(), 350.0f);
  ASSERT_TRUE(ball->AddBallEffect(speed));
  EXPECT_FLOAT_EQ(speed->GetTargetSpeed(), 350.0f);
  float last = ball->GetSpeed();
  for (int frame = 1; frame <= 52; ++frame) {
    Step(ball);
    const float now = ball->GetSpeed();
    EXPECT_GE(now, last) << "frame " << frame;
    // The level may be asked to apply its limits only once the ramp is at its top. Frame 49 gives
    // 349 and frame 50 gives 350, so 349.9 separates the two.
    EXPECT_EQ(level.limits > 0, now > 349.9f) << "frame " << frame << " speed " << now;
    if (frame == 25) { EXPECT_NEAR(now, 325.0f, 0.01f); }
    last = now;
  }
  EXPECT_FLOAT_EQ(ball->GetSpeed(), 350.0f);
  EXPECT_TRUE(speed->IsFinished());
}

// The new delta counts from the running ramp's target, not from the present speed: 340 - 100 =
// 240. The ramp itself restarts at the present 320 and takes over the newcomer's time of 400 ms.
TEST_F(SizeSpeed, TheSameSpeedBonusAgainRetargetsTheRunningRampFromThePresentSpeed) {
  const CBallPtrT ball = MakeBall();
  const auto first = Speed("speed_up", 40.0f, 1000);
  ASSERT_TRUE(ball->AddBallEffect(first));
  for (int frame = 0; frame < 25; ++frame) Step(ball);
  const float present = ball->GetSpeed();
  EXPECT_NEAR(present, 320.0f, 0.01f);
  const auto second = Speed("speed_up", -100.0f, 400);
  EXPECT_FALSE(ball->AddBallEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FALSE(Listed(*ball, second.get()));
  EXPECT_FLOAT_EQ(first->GetTargetSpeed(), 240.0f);
  EXPECT_FLOAT_EQ(first->GetStartSpeed(), present);
  EXPECT_FLOAT_EQ(first->GetDuration(), 400.0f);
  EXPECT_NEAR(first->GetRemainingTime(), 400.0f, 0.01f);
  for (int frame = 0; frame < 10; ++frame) Step(ball);
  EXPECT_NEAR(ball->GetSpeed(), 280.0f, 0.01f);  // halfway from 320 to 240

  // A change the limits swallow (within 0.01) leaves the ramp alone.
  const auto swallowed = Speed("speed_up", -1000.0f, 900);
  // This one has to be added first: it moves the target from 240 to 200, the lower limit, so that
  // the larger cut after it has nothing left to change.
  const auto floor = Speed("speed_up", -40.0f, 900);
  EXPECT_FALSE(ball->AddBallEffect(floor));
  EXPECT_FLOAT_EQ(first->GetTargetSpeed(), 200.0f);
  EXPECT_FALSE(ball->AddBallEffect(swallowed));
  EXPECT_FLOAT_EQ(first->GetTargetSpeed(), 200.0f);
  EXPECT_FLOAT_EQ(first->GetDuration(), 900.0f);
  EXPECT_NEAR(first->GetRemainingTime(), 900.0f, 0.01f);  // not restarted by the swallowed one
}

// Only limits that reach down to 0 let a delta clamp to within 0.01 of nothing: then the ramp
// holds the ball at the minimum.
TEST_F(SizeSpeed, AClampedDeltaWithinAHundredthHoldsTheBallAtTheMinimum) {
  // Comes before the ball and the effect are made, so that both meet the wide limits.
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);  // limits 0 and 10000
  const CBallPtrT ball = MakeBall();
  const auto none = Speed("speed_none", 0.005f, 500);
  ASSERT_TRUE(ball->AddBallEffect(none));
  EXPECT_FLOAT_EQ(none->GetTargetSpeed(), 0.0f);
  Step(ball);
  EXPECT_FLOAT_EQ(ball->GetSpeed(), 0.0f);
  // A name of its own keeps this from re-targeting the first ramp. The ball now stands at 0, and
  // 0.02 is above the threshold, so the target is an ordinary 0 + 0.02.
  const auto some = Speed("speed_some", 0.02f, 500);
  ASSERT_TRUE(ball->AddBallEffect(some));
  EXPECT_FLOAT_EQ(some->GetTargetSpeed(), 0.02f);
}

// After 200 ms the ramp from 300 to 350 is at 310 with 800 ms left. The clone must keep the
// original start as well: one more frame gives 300 + 50 * 0.22 = 311, whereas a ramp begun anew at
// 310 would give only 310.8.
TEST_F(SizeSpeed, AClonedSpeedEffectCarriesItsRamp) {
  const CBallPtrT ball = MakeBall();
  ASSERT_TRUE(ball->AddBallEffect(Speed("speed_up", 100.0f, 1000)));
  for (int frame = 0; frame < 10; ++frame) Step(ball);
  const CBallPtrT clone = ball->Clone();
  auto* copy = dynamic_cast<CBallChangeSpeedEffect*>(clone->FindEffect(L"speed_up"));
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->GetTargetSpeed(), 350.0f);
  EXPECT_FLOAT_EQ(copy->GetStartSpeed(), 300.0f);
  EXPECT_NEAR(copy->GetRemainingTime(), 800.0f, 0.01f);
  Step(clone);
  EXPECT_NEAR(clone->GetSpeed(), 311.0f, 0.01f);
}

// Boost at elapsed times of a T 1000, A 200, D 300, S 50 effect on 20 ms frames.
TEST_F(SizeSpeed, TheChangersBoostRisesHoldsAndFalls) {
  const CBallPtrT ball = MakeBall();
  // The arguments are the whole time, the boost, the rise and the fall, in that order.
  boost::intrusive_ptr<CIncressBallSpeedEffect> boost(
      new CIncressBallSpeedEffect(1000.0f, 50.0f, 200.0f, 300.0f, nullptr, L"ball_incres_speed_effect"));
  ASSERT_TRUE(ball->AddEffect(boost));
  struct Expect {
    int ms;
    float boost;
  };
  // The rise gives 50 * 20 / 200 = 5 after one frame. The fall begins at 1000 - 300 = 700 ms, so
  // at 720 ms 280 of its 300 ms are left: 50 * 280 / 300 = 46.67.
  const Expect table[] = {{20, 5.0f},    {100, 25.0f},  {200, 50.0f}, {400, 50.0f}, {700, 50.0f},
                          {720, 46.67f}, {860, 23.33f},  {1000, 0.0f}};
  // Runs on across the rows, so the table must be in rising order of time.
  int elapsed = 0;
  for (const Expect& e : table) {
    while (elapsed < e.ms) {
      Step(ball);
      elapsed += 20;
    }
    EXPECT_NEAR(ball->GetSpeedBoost(), e.boost, 0.01f) << e.ms << " ms";
    EXPECT_FALSE(boost->IsFinished()) << e.ms << " ms";
  }
  // At exactly 1000 ms the boost is already 0 but the effect still runs; it finishes in the frame
  // after.
  Step(ball);
  EXPECT_TRUE(boost->IsFinished());
  EXPECT_FLOAT_EQ(ball->GetSpeedBoost(), 0.0f);
}

// 200 + 300 is more than the whole 400 ms, so the constructor sets both to 0. The effect still
// runs its time, but adds nothing to the speed.
TEST_F(SizeSpeed, ARiseAndFallLongerThanTheWholeGiveNoBoost) {
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<CIncressBallSpeedEffect> boost(
      new CIncressBallSpeedEffect(400.0f, 50.0f, 200.0f, 300.0f, nullptr, L"ball_incres_speed_effect"));
  EXPECT_FLOAT_EQ(boost->GetAccelerationTime(), 0.0f);
  EXPECT_FLOAT_EQ(boost->GetDecelerationTime(), 0.0f);
  ASSERT_TRUE(ball->AddEffect(boost));
  // The bound of 25 frames (500 ms) keeps an effect that never finishes from hanging the test.
  for (int frame = 0; frame < 25 && !boost->IsFinished(); ++frame) {
    Step(ball);
    EXPECT_FLOAT_EQ(ball->GetSpeedBoost(), 0.0f) << "frame " << frame;
  }
  EXPECT_TRUE(boost->IsFinished());
}

TEST_F(SizeSpeed, TheChangersTrailFadesInTheLevelWhenTheEffectLeaves) {
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<CIncressBallSpeedEffect> boost(
      new CIncressBallSpeedEffect(100.0f, 50.0f, 20.0f, 20.0f, nullptr, L"ball_incres_speed_effect"));
  // The constructor itself builds the trail from the "DirectionChangerBallTrail" description,
  // before any ball is involved.
  ASSERT_EQ(boost->GetTrail().GetSystemCount(), 1);
  ASSERT_NE(boost->GetTrail().FindSystem(L"streak"), nullptr);
  ASSERT_TRUE(ball->AddEffect(boost));
  const std::size_t handed = level.systems.size();
  // The effect lasts 100 ms, or five frames; the others give it time to finish and leave the list.
  for (int frame = 0; frame < 8; ++frame) Step(ball);
  EXPECT_FALSE(Listed(*ball, boost.get()));
  ASSERT_EQ(level.systems.size(), handed + 1);
  const CCompositeParticleSystemPtrT& faded = level.systems.back();
  EXPECT_EQ(faded->GetLayer(), 200);
  // The level gets the trail with its emission stopped: no new particles appear and those alive
  // run out.
  EXPECT_TRUE(faded->IsEmissionPaused());
  EXPECT_NE(faded->FindSystem(L"streak"), nullptr);
  // On a ball outside a level nothing is handed over.
  const CBallPtrT loose = MakeBall(L"test_ball", false);
  boost::intrusive_ptr<CIncressBallSpeedEffect> other(
      new CIncressBallSpeedEffect(100.0f, 50.0f, 20.0f, 20.0f, nullptr, L"ball_incres_speed_effect"));
  ASSERT_TRUE(loose->AddEffect(other));
  // Takes the effect off while it is still running, which is the other way for it to leave a ball.
  loose->RemoveAllEffects();
  EXPECT_EQ(level.systems.size(), handed + 1);
}

}  // namespace
}  // namespace q5::test
