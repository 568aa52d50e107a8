// The physics manager and bodies on the real engine: group rules through the world's filter
// (many bricks that ignore each other), rules set while bodies touch, the triangle's apex, the
// sphere's hit test, bounded sizes and masses, and sub-steps of short frames.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/Physics.h"
#include "tests/level/PhysicsScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using PhysicsRules = PhysicsScene;

TEST_F(PhysicsRules, HalfOfManyBricksIgnoringBricksAndBallsSetsNoPairByPair) {
  // 1,600 bricks of 20 x 10 on a grid, every second one not physical (it ignores bricks and
  // balls, as the brick's flags make it): the rules stay rules.
  std::vector<CPhysicsBody*> bricks;
  for (int i = 0; i < 1600; ++i) {
    CPhysicsBody* brick = Add();
    brick->SetBox(50.0f, 26.0f);
    brick->SetGroup(3);
    brick->SetBox(20.0f, 10.0f);
    brick->RaiseFlag(CPhysicsBody::FlagStatic);
    brick->SetPosition(12.0f + 25.0f * static_cast<float>(i % 40), 10.0f + 12.0f * static_cast<float>(i / 40), false);
    if (i % 2 == 1) {
      Manager().SetBodyGroupRule(brick, 4, 2);
      Manager().SetBodyGroupRule(brick, 3, 2);
      brick->SetGroup(7);
    }
    bricks.push_back(brick);
  }
  EXPECT_EQ(Manager().GetWorld()->GetPairFlagCount(), 0u);
  // A ball below a physical brick bounces off it with a report; one below a non-physical brick
  // passes it unreported.
  CPhysicsBody* bouncing = Ball(12.0f, 520.0f, 0.0f, -600.0f);
  CPhysicsBody* passing = Ball(37.0f, 520.0f, 0.0f, -600.0f);
  Frames(15);
  EXPECT_GT(bouncing->GetVelocity().Y, 0.0f);
  EXPECT_EQ(report.CountContacts(bouncing, bricks[1560]), 1);
  EXPECT_LT(passing->GetPosition().Y, 480.0f);
  EXPECT_EQ(report.CountContacts(passing, bricks[1561]), 0);
  EXPECT_EQ(Manager().GetWorld()->GetPairFlagCount(), 0u);
}

TEST_F(PhysicsRules, AnIgnoreRuleSetWhileBodiesTouchActsOnThatTouch) {
  // A body pressed onto a brick by a steady force rests on it until its rule ignores bricks.
  CPhysicsBody* brick = Brick(200.0f, 100.0f, 3, 200.0f, 40.0f);
  CPhysicsBody* gem = Moving(9, 200.0f, 69.0f, 0.0f, 0.0f);
  gem->SetSphere(20.0f);
  auto press = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      gem->AddForceAtPos(Vector<float>(0.0f, 1000.0f), gem->GetPosition());
      Frames(1);
    }
  };
  press(10);
  ASSERT_LT(gem->GetPosition().Y, 80.0f);
  Manager().SetBodyGroupRule(gem, 3, 2);
  press(30);
  EXPECT_GT(gem->GetPosition().Y, 100.0f);
  (void)brick;
}

TEST_F(PhysicsRules, ATriangleStandsOnItsBaseWithTheApexUpwards) {
  const struct {
    const char* name;
    float y;
    bool enters;
  } cases[] = {{"below the apex", 70.0f, true}, {"below the base", 130.0f, false}};
  for (const auto& c : cases) {
    report.Clear();
    CPhysicsBody* triangle = Add();
    triangle->SetPrism(60.0f);
    triangle->RaiseFlag(CPhysicsBody::FlagStatic);
    triangle->RaiseFlag(CPhysicsBody::FlagTrigger);
    triangle->SetPosition(100.0f, 100.0f, false);
    CPhysicsBody* probe = Add();
    probe->SetBox(2.0f, 2.0f);
    probe->SetPosition(100.0f, c.y, false);
    Frames(1);
    EXPECT_EQ(report.CountTriggers(triangle, probe, 1), c.enters ? 1 : 0) << c.name;
    Release(triangle);
    Release(probe);
  }
}

TEST_F(PhysicsRules, ASphereIsHitWithinTheRadiusPlusItsDiameter) {
  CPhysicsBody* sphere = Add();
  sphere->SetSphere(20.0f);
  sphere->SetPosition(100.0f, 100.0f, false);
  CPhysicsBody* box = Add();
  box->SetBox(60.0f, 20.0f);
  box->SetPosition(300.0f, 100.0f, false);
  const struct {
    const char* name;
    CPhysicsBody* body;
    Vector<float> point;
    float radius;
    bool hit;
  } cases[] = {
      {"sphere: 25 away, radius 6 (6 + 20 >= 25)", sphere, {125.0f, 100.0f}, 6.0f, true},
      {"sphere: 27 away, radius 6", sphere, {127.0f, 100.0f}, 6.0f, false},
      {"sphere: 20 away, radius 0", sphere, {100.0f, 120.0f}, 0.0f, true},
      {"sphere: 14 away on a diagonal, radius 0", sphere, {110.0f, 110.0f}, 0.0f, true},
      {"box: its centre counts", box, {300.0f, 100.0f}, 0.0f, true},
      {"box: 12 below the centre, radius 2", box, {300.0f, 112.0f}, 2.0f, true},
      {"box: 12 below the centre, radius 1.5", box, {300.0f, 112.0f}, 1.5f, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.body->HitTest(c.point, c.radius), c.hit) << c.name;
}

TEST_F(PhysicsRules, SizesAndMassesBeyondTheEnginesReachAreTakenAtItsLimits) {
  wz::test::LogCapture log;
  CPhysicsBody* body = Add();
  body->SetBox(1e19f, 20.0f);
  EXPECT_EQ(body->GetSize(), Vector<float>(wz::physics::CWorld::kMaxExtent, 20.0f));
  body->SetSphere(3e38f);
  EXPECT_EQ(body->GetSize().X, wz::physics::CWorld::kMaxExtent);
  body->SetMass(1e-38f);
  EXPECT_EQ(body->GetMass(), wz::physics::CWorld::kMinMass);
  body->SetMass(1e30f);
  EXPECT_EQ(body->GetMass(), wz::physics::CWorld::kMaxMass);
  EXPECT_TRUE(log.Contains(L"misc", 20, L"CPhysicsBody::SetBox: size 1e+19 beyond 100000, taken as 100000"));
  EXPECT_TRUE(log.Contains(L"misc", 20, L"CPhysicsBody::SetMass: mass 1e-38 taken as 0.001"));
  // The layer's own warnings reach the same channel.
  Manager().GetWorld()->SetVelocity(body->GetActor(), wz::physics::Vec2{std::nanf(""), 0.0f});
  EXPECT_TRUE(log.Contains(L"misc", 20, L"CWorld::SetVelocity: (nan, 0) refused"));
}

TEST_F(PhysicsRules, FramesOfFifteenMillisecondsCarryTheirRemainder) {
  const struct {
    const char* name;
    std::vector<float> frames;
    std::vector<int> subSteps;
  } cases[] = {
      {"15 ms twice", {15.0f, 15.0f}, {1, 2}},
      {"15 ms four times", {15.0f, 15.0f, 15.0f, 15.0f}, {1, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    Manager().CreateScene(&report);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      Manager().Simulate(c.frames[i]);
      Manager().FetchResults();
      EXPECT_EQ(Manager().GetLastSubSteps(), c.subSteps[i]) << c.name << ", frame " << i;
    }
  }
}

}  // namespace
}  // namespace q5::test
