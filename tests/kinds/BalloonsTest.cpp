// The balloons: the upward turn of the balls, the green factor of its time, prolonging, the end
// without balls, and its visual scaled to each ball.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/level/BalloonsEffect.h"
#include "game/objects/Board.h"
#include "tests/kinds/LevelBallBonusScene.h"

namespace q5::test {
namespace {

class Balloons : public LevelBallBonusScene {
 protected:
  // The extra text is appended straight after a closing quote, so it has to begin with a space.
  // The speed is text so that a test can pass any value the description could hold.
  static boost::intrusive_ptr<CBalloonsEffect> Make(const std::string& speed = "3", const std::string& extra = "") {
    return As<CBalloonsEffect>(Loaded(L"balloons_effect", "name=\"balloons_effect\" time=\"5000\" up_rotation_speed=\"" +
                                                              speed + "\" effect_system=\"ball_cloud\"" + extra));
  }
};

// "up_rotation_speed" 3 and 20 ms frames: 0.06 radians a frame.
TEST_F(Balloons, BallsTurnTowardsStraightUp) {
  struct Case {
    const char* name;
    float dx, dy;
    float x, y;  // after one frame
  };
  // The angle is 3 radians a second times 0.02 s. Since y grows downwards, a ball flying right
  // ends at (cos 0.06, -sin 0.06), which is slightly upwards.
  const float a = 0.06f;
  // The last two cases start 0.03 radians from straight up, less than one step of 0.06. The turn
  // has to stop at the goal; a full step would carry the ball 0.03 past it to the other side.
  const Case cases[] = {
      {"straight down turns through the left", 0.0f, 1.0f, -std::sin(a), std::cos(a)},
      {"straight up stays", 0.0f, -1.0f, 0.0f, -1.0f},
      {"right turns up", 1.0f, 0.0f, std::cos(a), -std::sin(a)},
      {"left turns up", -1.0f, 0.0f, -std::cos(a), -std::sin(a)},
      {"just right of up goes straight up", std::sin(0.03f), -std::cos(0.03f), 0.0f, -1.0f},
      {"just left of up goes straight up", -std::sin(0.03f), -std::cos(0.03f), 0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLevel& level = FreshLevel();
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, c.dx, c.dy);
    // The turn may change only the direction, so the speed is noted first and compared after the
    // frame.
    const float speed = ball->GetSpeed();
    ASSERT_TRUE(level.AddEffect(Make()));
    LevelFrame(level);
    EXPECT_NEAR(ball->GetDirection().X, c.x, 1e-4f);
    EXPECT_NEAR(ball->GetDirection().Y, c.y, 1e-4f);
    EXPECT_NEAR(ball->GetSpeed(), speed, 1e-3f);
  }
}

// Straight down is equally far from up on both sides, and the turn goes through the left. X must
// then stay at or below zero to the end: a positive value would mean that the ball had swung past
// the top.
TEST_F(Balloons, ABallKeepsTurningUntilItGoesStraightUp) {
  CLevel& level = FreshLevel();
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, 1.0f);
  ASSERT_TRUE(level.AddEffect(Make()));
  LevelFrame(level);
  EXPECT_LT(ball->GetDirection().X, 0.0f);
  // Half a turn at 0.06 a frame: 53 frames.
  for (int frame = 0; frame < 60; ++frame) {
    LevelFrame(level);
    EXPECT_LE(ball->GetDirection().X, 0.0f) << frame;
  }
  EXPECT_NEAR(ball->GetDirection().X, 0.0f, 1e-6f);
  EXPECT_NEAR(ball->GetDirection().Y, -1.0f, 1e-6f);
}

TEST_F(Balloons, ABallAtRestIsLeftAloneAndWithoutSpeedNothingTurns) {
  {
    CLevel& level = FreshLevel();
    const CBallPtrT still = BallAt(level, 300.0f, 300.0f, 0.0f, 1.0f);
    // A ball without velocity has no direction to turn, and the effect must not set it moving.
    still->SetSpeed(0.0f);
    ASSERT_EQ(still->GetVel().X, 0.0f);
    const auto effect = Make();
    ASSERT_TRUE(level.AddEffect(effect));
    // The effect alone: the ball's own update would bring it up to its least speed.
    scene.rig.Advance(20.0);
    effect->Update();
    ASSERT_FALSE(effect->IsFinished());
    EXPECT_EQ(still->GetVel().X, 0.0f);
    EXPECT_EQ(still->GetVel().Y, 0.0f);
  }
  {
    CLevel& level = FreshLevel();
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.6f, 0.8f);
    // A rotation speed of zero is a valid description: the effect is accepted but turns no ball.
    ASSERT_TRUE(level.AddEffect(Make("0")));
    for (int frame = 0; frame < 5; ++frame) LevelFrame(level);
    EXPECT_NEAR(ball->GetDirection().X, 0.6f, 1e-5f);
    EXPECT_NEAR(ball->GetDirection().Y, 0.8f, 1e-5f);
  }
}

TEST_F(Balloons, AFrameTurningMoreThanHalfATurnSendsEveryBallStraightUp) {
  CLevel& level = FreshLevel();
  const CBallPtrT down = BallAt(level, 300.0f, 300.0f, 0.1f, 1.0f);
  const CBallPtrT right = BallAt(level, 400.0f, 300.0f, 1.0f, 0.0f);
  ASSERT_TRUE(level.AddEffect(Make()));
  LevelFrame(level, 1100.0);  // 3.3 radians
  for (const CBallPtrT& ball : {down, right}) {
    EXPECT_FLOAT_EQ(ball->GetDirection().X, 0.0f);
    EXPECT_FLOAT_EQ(ball->GetDirection().Y, -1.0f);
  }
}

// The described 5000 ms become 7500, a factor of 1.5. The second effect has been lengthened in the
// same way before it is merged, so the sum is 15000 and not 12500.
TEST_F(Balloons, ItsTimeIsGreenAndTheSameNameProlongsIt) {
  CLevel& level = FreshLevel();
  BallAt(level, 300.0f, 300.0f, 0.0f, 1.0f);
  const auto effect = Make();
  ASSERT_TRUE(level.AddEffect(effect));
  EXPECT_FLOAT_EQ(effect->GetRemainingTime(), 7500.0f);
  const auto again = Make();
  // The refusal means that the level keeps the running effect; the newcomer only hands over its
  // time and is finished.
  EXPECT_FALSE(level.AddEffect(again));
  EXPECT_TRUE(again->IsFinished());
  EXPECT_FLOAT_EQ(effect->GetRemainingTime(), 15000.0f);
  LevelFrame(level);
  // The icon shows seconds: 15000 ms less one frame of 20 ms is 14.98.
  EXPECT_NEAR(effect->GetIcon()->GetValue(), 14.98f, 1e-3f);
}

TEST_F(Balloons, ItEndsWhenNoBallIsLeftOrWaiting) {
  CLevel& level = FreshLevel();
  CBoardPtrT board(new CBoard(nullptr));
  level.SetBoard(board);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, 1.0f);
  const auto effect = Make();
  ASSERT_TRUE(level.AddEffect(effect));
  LevelFrame(level);
  EXPECT_FALSE(effect->IsFinished());
  // A hidden ball can still come back, so it keeps the effect alive although none is in play.
  level.HideBall(ball);
  LevelFrame(level);
  EXPECT_FALSE(effect->IsFinished());
  // The ball is marked dead and swept once while hidden and once more after being shown, so
  // neither list can still hold it. The assertion confirms that before the frame that has to end
  // the effect.
  ball->SetDead(true);
  level.SweepDeadObjects();
  level.ShowBall(ball);
  ball->SetDead(true);
  level.SweepDeadObjects();
  ASSERT_TRUE(level.GetBalls().empty() && level.GetInvisibleBalls().empty());
  LevelFrame(level);
  EXPECT_TRUE(effect->IsFinished());
}

// The visual (a dot of 4 at its origin) drawn with the offset (0, -40) of a "medium" ball (50):
// a "big" ball (70) carries it 1.4 times as far and as large.
TEST_F(Balloons, TheVisualIsScaledToEachBall) {
  // The two balls stand at x 100 and x 300, so splitting the picture at x 200 lets each visual be
  // measured on its own.
  CLevel& level = FreshLevel();
  const CBallPtrT medium = BallAt(level, 100.0f, 150.0f, 0.0f, -1.0f);
  medium->SetDiameter(50.0f);
  const CBallPtrT big = BallAt(level, 300.0f, 150.0f, 0.0f, -1.0f);
  big->SetDiameter(CBall::GetSizeValue(3));
  ASSERT_FLOAT_EQ(big->GetDiameter(), 70.0f);
  const auto effect = Make("3", " effect_image_offset=\"0 -40\"");
  ASSERT_TRUE(level.AddEffect(effect));
  // The offset is meant for a ball of this diameter, and other balls scale it by their own
  // diameter divided by 50.
  EXPECT_FLOAT_EQ(effect->GetReferenceDiameter(), 50.0f);
  const auto pixels = scene.Frame([&] { effect->PostDraw1(scene.renderer.get()); });
  const ParticleScene::Spot m = ParticleScene::Lit(pixels, 0, 200);
  const ParticleScene::Spot b = ParticleScene::Lit(pixels, 200, ParticleScene::kWidth);
  ASSERT_GT(m.count, 0);
  ASSERT_GT(b.count, 0);
  EXPECT_NEAR(m.x, 100.0, 3.0);
  EXPECT_NEAR(m.y, 110.0, 3.0);
  EXPECT_NEAR(b.x, 300.0, 3.0);
  // The scale is 70 / 50 = 1.4, so the offset of 40 becomes 56 and the dot lies at y 94.
  EXPECT_NEAR(b.y, 150.0 - 56.0, 3.0);
  EXPECT_GT(b.count, m.count);
}

// NaN, infinite, negative, huge, missing and absent values must neither stop the effect from
// loading nor reach a ball's direction.
TEST_F(Balloons, DamagedDescriptionsLeaveEveryDirectionFinite) {
  const char* const attributes[] = {
      "time=\"1000\" up_rotation_speed=\"nan\" effect_image_offset=\"nan inf\"",
      "time=\"1000\" up_rotation_speed=\"-3\"",
      "time=\"1000\" up_rotation_speed=\"1e38\"",
      "time=\"inf\" up_rotation_speed=\"-1e38\" effect_system=\"missing\" effect_image=\"missing\"",
      "",
  };
  for (const char* text : attributes) {
    SCOPED_TRACE(text);
    CLevel& level = FreshLevel();
    const CBallPtrT ball = BallAt(level, 300.0f, 100.0f, 0.3f, 1.0f);
    const CEffectPtrT effect = Loaded(L"balloons_effect", text);
    ASSERT_NE(effect, nullptr);
    // The result is deliberately left unchecked: whether such an effect is accepted does not
    // matter here, only what becomes of the ball.
    level.AddEffect(effect);
    for (int frame = 0; frame < 5; ++frame) LevelFrame(level);
    scene.Frame([&] { effect->PostDraw1(scene.renderer.get()); });
    EXPECT_TRUE(Finite(ball->GetDirection()));
    // A zero vector would pass as finite, so the length is checked too.
    EXPECT_NEAR(Length(ball->GetDirection()), 1.0f, 1e-3f);
  }
}

}  // namespace
}  // namespace q5::test
