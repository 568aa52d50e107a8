// Kinematic actors at rest sleep between touches: the engine leaves them out of its steps, and
// what moves into them still collides and is reported as if they were awake.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/Physics.h"

using wz::physics::CActor;
using wz::physics::ContactEvent;
using wz::physics::CWorld;
using wz::physics::Vec2;

namespace {

// A still brick: kinematic, 50 x 26, at the place.
CActor* StillBrick(CWorld& world, Vec2 at) {
  CActor* brick = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetBox(brick, 50.0f, 26.0f);
  world.SetKinematic(brick, true);
  world.SetPosition(brick, at);
  return brick;
}

// A ball of diameter 16 flying at the velocity, a bullet, reporting its touches with the brick.
CActor* Ball(CWorld& world, Vec2 at, Vec2 velocity) {
  CActor* ball = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetCircle(ball, 16.0f);
  world.SetBullet(ball, true);
  world.SetPosition(ball, at);
  world.SetVelocity(ball, velocity);
  return ball;
}

struct Flight {
  std::vector<Vec2> places;
  std::vector<Vec2> velocities;
  int touches = 0;
};

// Frames of 20 ms of a ball flying into a brick: the brick kinematic (sleeping once at rest) or a
// static box, the reference that never takes part in a step.
Flight Fly(bool kinematic, Vec2 from, Vec2 velocity, int frames) {
  CWorld world;
  const Vec2 brickAt{300.0f, 200.0f};
  CActor* brick = kinematic ? StillBrick(world, brickAt) : world.CreateStaticBox(brickAt, Vec2{25.0f, 13.0f});
  CActor* ball = Ball(world, from, velocity);
  world.SetPairFlags(ball, brick, wz::physics::PairNotify);
  Flight flight;
  for (int frame = 0; frame < frames; ++frame) {
    world.Step(0.02);
    flight.places.push_back(world.GetPosition(ball));
    flight.velocities.push_back(world.GetVelocity(ball));
    for (const ContactEvent& e : world.TakeContacts())
      flight.touches += (e.actorA == world.GetId(ball) || e.actorB == world.GetId(ball)) ? 1 : 0;
  }
  return flight;
}

TEST(PhysicsSleep, AKinematicActorAtRestSleepsAndWakesForVelocitiesAndMoves) {
  CWorld world;
  CActor* brick = StillBrick(world, Vec2{100.0f, 100.0f});
  world.Step(0.02);
  EXPECT_FALSE(world.IsAwake(brick)) << "at rest after a step";

  world.SetVelocity(brick, Vec2{50.0f, 0.0f});
  EXPECT_TRUE(world.IsAwake(brick)) << "a velocity wakes it";
  world.Step(0.02);
  EXPECT_TRUE(world.IsAwake(brick)) << "moving";
  EXPECT_NEAR(world.GetPosition(brick).x, 101.0f, 1e-3);
  world.SetVelocity(brick, Vec2{0.0f, 0.0f});
  world.Step(0.02);
  EXPECT_FALSE(world.IsAwake(brick)) << "stopped";

  world.MoveKinematic(brick, Vec2{130.0f, 100.0f});
  world.Step(0.02);
  EXPECT_NEAR(world.GetPosition(brick).x, 130.0f, 1e-3) << "a move wakes it and arrives";
  world.Step(0.02);
  EXPECT_FALSE(world.IsAwake(brick)) << "at rest after its move";

  world.SetKinematic(brick, false);
  EXPECT_TRUE(world.IsAwake(brick)) << "a dynamic actor";
  world.Step(0.02);
  EXPECT_TRUE(world.IsAwake(brick)) << "dynamic actors never sleep";
}

TEST(PhysicsSleep, BallsBounceOffSleepingBricksAsOffWallsAndTheTouchesAreReported) {
  struct Case {
    const char* name;
    Vec2 from, velocity;
  };
  const Case cases[] = {
      {"from below, straight", {300.0f, 400.0f}, {0.0f, -300.0f}},
      {"from below, slanted", {200.0f, 420.0f}, {150.0f, -300.0f}},
      {"from the side, fast", {0.0f, 200.0f}, {1500.0f, 0.0f}},
      {"onto a corner", {400.0f, 330.0f}, {-200.0f, -240.0f}},
  };
  for (const Case& c : cases) {
    const Flight asleep = Fly(true, c.from, c.velocity, 80);
    const Flight wall = Fly(false, c.from, c.velocity, 80);
    EXPECT_EQ(asleep.touches, 1) << c.name;
    EXPECT_EQ(wall.touches, 1) << c.name;
    for (std::size_t i = 0; i < asleep.places.size(); ++i) {
      EXPECT_NEAR(asleep.places[i].x, wall.places[i].x, 1e-3) << c.name << ", frame " << i;
      EXPECT_NEAR(asleep.places[i].y, wall.places[i].y, 1e-3) << c.name << ", frame " << i;
      EXPECT_NEAR(asleep.velocities[i].x, wall.velocities[i].x, 1e-3) << c.name << ", frame " << i;
      EXPECT_NEAR(asleep.velocities[i].y, wall.velocities[i].y, 1e-3) << c.name << ", frame " << i;
    }
    // It did bounce: the last velocity is not the first.
    EXPECT_GT(std::fabs(asleep.velocities.back().x - c.velocity.x) + std::fabs(asleep.velocities.back().y - c.velocity.y),
              1.0f)
        << c.name;
  }
}

TEST(PhysicsSleep, ABrickWokenByATouchSleepsAgainAndStaysInPlace) {
  CWorld world;
  CActor* brick = StillBrick(world, Vec2{300.0f, 200.0f});
  CActor* ball = Ball(world, Vec2{300.0f, 260.0f}, Vec2{0.0f, -300.0f});
  world.Step(0.02);
  EXPECT_FALSE(world.IsAwake(brick));
  for (int frame = 0; frame < 20; ++frame) world.Step(0.02);
  EXPECT_GT(world.GetVelocity(ball).y, 0.0f) << "bounced";
  EXPECT_FALSE(world.IsAwake(brick)) << "asleep again after the touch";
  EXPECT_NEAR(world.GetPosition(brick).x, 300.0f, 1e-4);
  EXPECT_NEAR(world.GetPosition(brick).y, 200.0f, 1e-4);
}

}  // namespace
