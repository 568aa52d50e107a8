// The ball's heading: the image turned to face each direction, speeds and directions too large
// to square that still leave the ball moving at its limited speed, and directions and speeds that
// are not finite, which the ball refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "game/objects/Ball.h"
#include "tests/objects/BallScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class BallHeading : public BallScene {
 protected:
  // One 20 ms update without a physics step: acceleration and the speed limits.
  void Update(CBall& ball) {
    scene.rig.Advance(20.0);
    ball.Update();
  }
  static float Length(const Vector<float>& v) { return std::hypot(v.X, v.Y); }
};

TEST_F(BallHeading, TheImageTurnsToFaceTheDirection) {
  // Rows (vy, -vx, 0), (vx, vy, 0), (0, 0, 1) of the unit direction.
  struct Case {
    const char* name;
    float x, y;
    float m0, m1, m3, m4;
  } const cases[] = {
      {"right", 1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},      {"down", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
      {"left", -2.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f},      {"up", 0.0f, -3.0f, -1.0f, 0.0f, 0.0f, -1.0f},
      {"3 right, 4 down", 3.0f, 4.0f, 0.8f, -0.6f, 0.6f, 0.8f},
  };
  const CBallPtrT ball = MakeBall(L"bare_ball");
  for (const Case& c : cases) {
    ball->SetDirection(c.x, c.y);
    const float* m = ball->GetImageOrientation().m;
    EXPECT_NEAR(m[0], c.m0, 1e-6) << c.name;
    EXPECT_NEAR(m[1], c.m1, 1e-6) << c.name;
    EXPECT_NEAR(m[3], c.m3, 1e-6) << c.name;
    EXPECT_NEAR(m[4], c.m4, 1e-6) << c.name;
    EXPECT_FLOAT_EQ(m[2], 0.0f) << c.name;
    EXPECT_FLOAT_EQ(m[5], 0.0f) << c.name;
    EXPECT_FLOAT_EQ(m[8], 1.0f) << c.name;
    // The velocity points the same way, at the ball's speed.
    EXPECT_NEAR(ball->GetVel().X, c.m3 * 300.0f, 1e-3) << c.name;
    EXPECT_NEAR(ball->GetVel().Y, c.m4 * 300.0f, 1e-3) << c.name;
  }
}

TEST_F(BallHeading, SpeedsAndDirectionsTooLargeToSquareKeepTheBallMoving) {
  struct Case {
    const char* name;
    std::function<void(CBall&)> change;
    Vector<float> direction;
    float speed;  // after three updates: 300 accelerating by 2 each, or held to the maximum, 350
  } const cases[] = {
      {"speed 1e20", [](CBall& b) { b.SetSpeed(1e20f); }, {1.0f, 0.0f}, 350.0f},
      {"speed -1e20", [](CBall& b) { b.SetSpeed(-1e20f); }, {-1.0f, 0.0f}, 350.0f},
      {"speed 3e38", [](CBall& b) { b.SetSpeed(3e38f); }, {1.0f, 0.0f}, 350.0f},
      {"direction (1e20, 1e20)", [](CBall& b) { b.SetDirection(1e20f, 1e20f); }, {0.70710678f, 0.70710678f},
       306.0f},
      {"direction (-3e38, 0)", [](CBall& b) { b.SetDirection(-3e38f, 0.0f); }, {-1.0f, 0.0f}, 306.0f},
      {"speed 1e20, then direction (0, -1e30)",
       [](CBall& b) {
         b.SetSpeed(1e20f);
         b.SetDirection(0.0f, -1e30f);
       },
       {0.0f, -1.0f}, 350.0f},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = MakeBall(L"bare_ball");
    c.change(*ball);
    EXPECT_TRUE(std::isfinite(ball->GetVel().X) && std::isfinite(ball->GetVel().Y)) << c.name;
    EXPECT_NEAR(ball->GetDirection().X, c.direction.X, 1e-5) << c.name;
    EXPECT_NEAR(ball->GetDirection().Y, c.direction.Y, 1e-5) << c.name;
    // The updates go on from there; the body moves at the speed.
    for (int i = 0; i < 3; ++i) Update(*ball);
    EXPECT_NEAR(ball->GetSpeed(), c.speed, 1e-3) << c.name;
    EXPECT_NEAR(Length(ball->GetVel()), c.speed, 1e-2) << c.name;
    EXPECT_NEAR(Length(ball->GetBody().GetVelocity()), c.speed, 0.1) << c.name;
    EXPECT_NEAR(ball->GetDirection().X, c.direction.X, 1e-5) << c.name;
    EXPECT_NEAR(ball->GetDirection().Y, c.direction.Y, 1e-5) << c.name;
  }
}

TEST_F(BallHeading, DirectionsAndSpeedsThatAreNotFiniteAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(CBall&)> change;
  } const cases[] = {
      {"direction (NaN, 1)", [&](CBall& b) { b.SetDirection(nan, 1.0f); }},
      {"direction (inf, 0)", [&](CBall& b) { b.SetDirection(inf, 0.0f); }},
      {"direction (0, -inf)", [&](CBall& b) { b.SetDirection(0.0f, -inf); }},
      {"direction (NaN, NaN)", [&](CBall& b) { b.SetDirection(nan, nan); }},
      {"speed NaN", [&](CBall& b) { b.SetSpeed(nan); }},
      {"speed inf", [&](CBall& b) { b.SetSpeed(inf); }},
      {"speed -inf", [&](CBall& b) { b.SetSpeed(-inf); }},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = MakeBall(L"bare_ball");
    ball->SetDirection(0.0f, 1.0f);
    wz::test::LogCapture log;
    c.change(*ball);
    EXPECT_TRUE(log.ContainsText(L"is not finite: the ball keeps its own")) << c.name;
    EXPECT_FLOAT_EQ(ball->GetSpeed(), 300.0f) << c.name;
    EXPECT_NEAR(ball->GetVel().X, 0.0f, 1e-4) << c.name;
    EXPECT_NEAR(ball->GetVel().Y, 300.0f, 1e-3) << c.name;
    EXPECT_NEAR(ball->GetBody().GetVelocity().Y, 300.0f, 1e-2) << c.name;
    const float* m = ball->GetImageOrientation().m;
    EXPECT_NEAR(m[0], 1.0f, 1e-6) << c.name;
    EXPECT_NEAR(m[4], 1.0f, 1e-6) << c.name;
    Update(*ball);
    EXPECT_NEAR(ball->GetSpeed(), 302.0f, 1e-3) << c.name;
    EXPECT_NEAR(ball->GetVel().Y, 302.0f, 1e-3) << c.name;
  }
}

}  // namespace
}  // namespace q5::test
