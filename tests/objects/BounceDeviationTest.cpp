// Bounces in a real scene carry the random deviation of the reflection: a ball that meets a wall
// or a brick head-on leaves turned from the exact reflection by up to the "bounce_random" angle
// (10 degrees in the test rig), to the side the reflection's rule gives, so that it does not fly
// back along the axis it came on.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

constexpr float kDegree = 0.017452778f;

using BounceDeviation = ObjectScene;

TEST_F(BounceDeviation, HeadOnBouncesOffWallsAndBricksLeaveTurned) {
  const struct {
    const char* name;
    Vector<float> start, direction;
    bool brick;  // a static brick at (400, 300), 100 x 40
    Vector<float> reflected;  // the exact reflection's direction
    // The side the turn goes to: the reflection lies on the normal, so the rule turns it by a
    // negative angle (clockwise on the screen, whose y axis points down).
    Vector<float> side;
  } cases[] = {
      {"left wall", {60.0f, 300.0f}, {-1.0f, 0.0f}, false, {1.0f, 0.0f}, {0.0f, 1.0f}},
      {"top wall", {400.0f, 60.0f}, {0.0f, -1.0f}, false, {0.0f, 1.0f}, {-1.0f, 0.0f}},
      {"brick from below", {400.0f, 380.0f}, {0.0f, -1.0f}, true, {0.0f, 1.0f}, {-1.0f, 0.0f}},
      {"brick from the right", {500.0f, 300.0f}, {-1.0f, 0.0f}, true, {1.0f, 0.0f}, {0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBrickPtrT brick;
    if (c.brick) {
      brick = new CBrick(nullptr);
      brick->GetBody().SetBox(100.0f, 40.0f);
      brick->GetBody().SetPhysicalState(CPhysicsBody::PhysicalStatic);
      brick->GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
      brick->GetBody().SetPosition(400.0f, 300.0f, false);
      brick->SetFlag(CBrick::FlagImmortal);
    }
    CBallPtrT ball(new CBall(nullptr));
    ball->GetBody().SetSphere(20.0f);
    ball->SetPos(c.start.X, c.start.Y);
    ball->SetSpeed(300.0f);
    ball->SetDirection(c.direction.X, c.direction.Y);
    Frames(15);  // one bounce, well before a second one
    const Vector<float> v = ball->GetVel();
    ASSERT_GT(v.Dot(c.reflected), 0.0f) << "no bounce: " << v.X << " " << v.Y;
    const double across = static_cast<double>(v.Dot(c.side));
    const double turn = std::atan2(across, static_cast<double>(v.Dot(c.reflected)));
    EXPECT_GT(turn, 0.0) << "the ball flies back along the axis, or turned to the wrong side: " << v.X << " " << v.Y;
    EXPECT_LE(turn, 10.0 * kDegree + 1e-4);
    ball.reset();
    brick.reset();
    Manager().ReleaseScene();
    Manager().CreateScene(&Report());
  }
}

}  // namespace
}  // namespace q5::test
