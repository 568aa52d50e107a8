// The rigid-body layer on the real engine: stepping, scale, pair flags, events.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/Physics.h"

using wz::physics::CActor;
using wz::physics::ContactEvent;
using wz::physics::CWorld;
using wz::physics::TriggerEvent;
using wz::physics::Vec2;

namespace {

// The two vectors run in parallel, and each frame needs its expected count at the same index.
struct StepCase {
  const char* name;
  std::vector<double> frames;     // seconds
  std::vector<int> expectedSteps;
};

// With a 10 ms sub-step, 25 ms runs two and carries 5 ms into the next frame. A 200 ms frame would
// need twenty but runs eight; the following 20 ms frame runs just two, which shows that the rest
// was dropped and not owed. A negative or NaN frame must leave the accumulator usable, so the 10
// ms after them still gives one step.
TEST(PhysicsLayer, SubStepsComeFromTheAccumulator) {
  const StepCase cases[] = {
      {"20 ms frames", {0.02, 0.02, 0.02, 0.02}, {2, 2, 2, 2}},
      {"25 then 15 ms", {0.025, 0.015}, {2, 2}},
      {"200 ms drops the excess", {0.2, 0.02}, {8, 2}},
      {"short frames carry", {0.004, 0.004, 0.004}, {0, 0, 1}},
      {"negative and NaN are nothing", {-1.0, std::nan(""), 0.01}, {0, 0, 1}},
  };
  for (const StepCase& c : cases) {
    CWorld world;
    for (std::size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_EQ(world.Step(c.frames[i]), c.expectedSteps[i]) << c.name << ", frame " << i;
  }
}

TEST(PhysicsLayer, PixelsRoundTripAndMotionKeepsTheScale) {
  CWorld world;
  CActor* a = world.CreateActor(nullptr, 1.0f, 0.0f);
  // Includes the origin, a negative coordinate and fractions, which would expose an offset or lost
  // precision in the conversion between pixels and engine units.
  const Vec2 points[] = {{0.0f, 0.0f}, {123.456f, 654.321f}, {-20.5f, 1000.25f}, {1023.999f, 767.001f}};
  for (const Vec2& p : points) {
    world.SetPosition(a, p);
    EXPECT_NEAR(world.GetPosition(a).x, p.x, 1e-3);
    EXPECT_NEAR(world.GetPosition(a).y, p.y, 1e-3);
  }
  world.SetPosition(a, Vec2{100.0f, 100.0f});
  world.SetVelocity(a, Vec2{300.0f, 0.0f});
  for (int frame = 1; frame <= 5; ++frame) {
    world.Step(0.02);
    // 300 px/s over 20 ms is 6 px a frame, with neither gravity nor damping to alter it.
    EXPECT_NEAR(world.GetPosition(a).x, 100.0f + 6.0f * frame, 1e-3) << "frame " << frame;
    EXPECT_NEAR(world.GetVelocity(a).x, 300.0f, 1e-3);
  }
}

// The change in speed is the impulse divided by the mass: 100 / 2 = 50, then -100 / 4 = -25 after
// the mass is changed. The second impulse acts along y, so the speed left from the first does not
// enter the result.
TEST(PhysicsLayer, ImpulseAndForceFollowTheMass) {
  CWorld world;
  CActor* a = world.CreateActor(nullptr, 2.0f, 0.0f);
  world.SetCircle(a, 20.0f);
  world.ApplyImpulse(a, Vec2{100.0f, 0.0f}, world.GetPosition(a));
  EXPECT_NEAR(world.GetVelocity(a).x, 50.0f, 1e-3);
  EXPECT_NEAR(world.GetVelocity(a).y, 0.0f, 1e-3);
  world.SetMass(a, 4.0f);
  world.ApplyImpulse(a, Vec2{0.0f, -100.0f}, world.GetPosition(a));
  EXPECT_NEAR(world.GetVelocity(a).y, -25.0f, 1e-3);
}

TEST(PhysicsLayer, SpeedIsCappedAtTenThousandPixelsPerSecond) {
  CWorld world;
  CActor* a = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetVelocity(a, Vec2{50000.0f, 0.0f});
  world.Step(0.01);
  // One 10 ms step at the cap covers 100 px; at the requested speed it would have covered 500.
  EXPECT_NEAR(world.GetPosition(a).x, 100.0f, 1e-2);
}

// Two circles flying at each other along x.
struct Collision {
  CWorld world;
  CActor* a;
  CActor* b;
  Collision() {
    // The user pointers are only distinct tags made from integers and must never be dereferenced.
    a = world.CreateActor(reinterpret_cast<void*>(1), 1.0f, 0.0f);
    b = world.CreateActor(reinterpret_cast<void*>(2), 1.0f, 0.0f);
    world.SetCircle(a, 20.0f);
    world.SetCircle(b, 20.0f);
    world.SetPosition(a, Vec2{100.0f, 100.0f});
    world.SetPosition(b, Vec2{160.0f, 100.0f});
    world.SetVelocity(a, Vec2{300.0f, 0.0f});
    world.SetVelocity(b, Vec2{-300.0f, 0.0f});
  }
  // The gap of 40 px closes after about 67 ms, so ten frames cover the approach, the contact and
  // the time after it.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) world.Step(0.02);
  }
};

TEST(PhysicsLayer, PairFlagsDecideCollisionAndReport) {
  struct Case {
    const char* name;
    int flags;
    bool bounces;
    bool reported;
  } cases[] = {
      {"no flags: collide, silent", 0, true, false},
      {"notify: collide, reported", wz::physics::PairNotify, true, true},
      {"ignore: pass", wz::physics::PairIgnore, false, false},
  };
  for (const Case& c : cases) {
    Collision s;
    s.world.SetPairFlags(s.a, s.b, c.flags);
    // Set as (a, b) and read as (b, a), since the flags belong to the unordered pair.
    EXPECT_EQ(s.world.GetPairFlags(s.b, s.a), c.flags) << c.name;
    s.Run(10);
    EXPECT_EQ(s.world.GetVelocity(s.a).x < 0.0f, c.bounces) << c.name;
    const std::vector<ContactEvent> events = s.world.TakeContacts();
    // One report for the whole touch. As an assertion it also protects the access to the first
    // event below.
    ASSERT_EQ(events.size(), c.reported ? 1u : 0u) << c.name;
    if (!c.reported) continue;
    const ContactEvent& e = events[0];
    // The order of the two actors in an event is not fixed, so the expected signs are chosen by
    // which one came first.
    const bool aFirst = e.actorA == s.world.GetId(s.a);
    EXPECT_TRUE(e.hasPoint);
    // Both circles move at the same speed, so they meet midway between 100 and 160.
    EXPECT_NEAR(e.point.x, 130.0f, 2.0f) << c.name;
    // From the second body to the first; velocities before the answer.
    EXPECT_NEAR(e.normal.x, aFirst ? -1.0f : 1.0f, 1e-3) << c.name;
    EXPECT_NEAR(e.velocityA.x, aFirst ? 300.0f : -300.0f, 1e-2) << c.name;
  }
}

// Both switches let the actors pass through each other. Disabling collision also removes the
// report, even with the notify flag set, while disabling the response keeps it.
TEST(PhysicsLayer, CollisionDisabledAndResponseDisabled) {
  {
    Collision s;
    s.world.SetCollisionDisabled(s.b, true);
    s.world.SetPairFlags(s.a, s.b, wz::physics::PairNotify);
    s.Run(10);
    EXPECT_GT(s.world.GetVelocity(s.a).x, 0.0f);
    EXPECT_TRUE(s.world.TakeContacts().empty());
  }
  {
    Collision s;
    s.world.SetResponseDisabled(s.b, true);
    s.world.SetPairFlags(s.a, s.b, wz::physics::PairNotify);
    s.Run(10);
    EXPECT_GT(s.world.GetVelocity(s.a).x, 0.0f);
    EXPECT_EQ(s.world.TakeContacts().size(), 1u);
  }
}

// The pair is dropped only when both actors carry the flag; one alone changes nothing. This holds
// for sensors too, which then notice nothing.
TEST(PhysicsLayer, ActorsThatPassPeersNeverTouchEachOtherOnly) {
  struct Case {
    const char* name;
    bool aPasses;
    bool bPasses;
    bool sensor;  // b is a sensor
    bool touch;
  } cases[] = {
      {"neither passes: they bounce", false, false, false, true},
      {"one passes: they bounce", true, false, false, true},
      {"both pass: they cross", true, true, false, false},
      {"both pass, b a sensor: no enter", true, true, true, false},
      {"only the sensor passes: it notices a", false, true, true, true},
  };
  for (const Case& c : cases) {
    Collision s;
    s.world.SetPassesPeers(s.a, c.aPasses);
    s.world.SetPassesPeers(s.b, c.bPasses);
    s.world.SetSensor(s.b, c.sensor);
    s.Run(10);
    const bool bounced = s.world.GetVelocity(s.a).x < 0.0f;
    EXPECT_EQ(bounced, c.touch && !c.sensor) << c.name;
    int enters = 0;
    for (const TriggerEvent& e : s.world.TakeTriggers()) enters += e.status == wz::physics::TriggerEnter ? 1 : 0;
    EXPECT_EQ(enters, c.touch && c.sensor ? 1 : 0) << c.name;
    if (c.aPasses && c.bPasses) {
      // The pair must be absent from the engine altogether, not merely ignored after it was made.
      EXPECT_EQ(s.world.GetContactCount(), 0u) << c.name << ": no pair is made";
    }
  }
  // Raised while two actors already touch, the pair goes at the next step.
  Collision s;
  s.world.SetSensor(s.b, true);
  s.world.SetVelocity(s.a, Vec2{});
  s.world.SetVelocity(s.b, Vec2{});
  // Centres 5 px apart with a diameter of 20 px, so the circles overlap. The sensor does not push
  // back and both speeds are zero, so the touch lasts until the flags end it.
  s.world.SetPosition(s.b, Vec2{105.0f, 100.0f});
  s.Run(1);
  EXPECT_EQ(s.world.GetContactCount(), 1u);
  s.world.SetPassesPeers(s.a, true);
  s.world.SetPassesPeers(s.b, true);
  s.Run(1);
  EXPECT_EQ(s.world.GetContactCount(), 0u);
}

// An id must stay dead after its actor is destroyed. The next actor gets another one and does not
// inherit the flags stored for the old pair.
TEST(PhysicsLayer, DestroyedActorIsNotFoundAndErasesItsPairs) {
  Collision s;
  s.world.SetPairFlags(s.a, s.b, wz::physics::PairIgnore);
  const std::uint64_t id = s.world.GetId(s.b);
  EXPECT_EQ(s.world.Find(id), s.b);
  s.world.DestroyActor(s.b);
  EXPECT_EQ(s.world.Find(id), nullptr);
  CActor* c = s.world.CreateActor(nullptr, 1.0f, 0.0f);
  EXPECT_NE(s.world.GetId(c), id);
  EXPECT_EQ(s.world.GetPairFlags(s.a, c), 0);
}

// At 6000 px/s the ball moves 60 px in a 10 ms sub-step, but it overlaps the sensor only while its
// centre is between 480 and 520. Checking positions at the ends of sub-steps would miss it from
// some starts. Ten offsets of 6 px cover one whole sub-step of travel.
TEST(PhysicsLayer, FastBulletEntersAThinSensorFromEveryOffset) {
  for (int offset = 0; offset < 10; ++offset) {
    CWorld world;
    CActor* sensor = world.CreateActor(nullptr, 1.0f, 0.8f);
    world.SetKinematic(sensor, true);
    world.SetBox(sensor, 20.0f, 200.0f);
    world.SetSensor(sensor, true);
    world.SetPosition(sensor, Vec2{500.0f, 300.0f});
    CActor* ball = world.CreateActor(nullptr, 1.0f, 0.0f);
    world.SetCircle(ball, 20.0f);
    world.SetBullet(ball, true);
    world.SetPosition(ball, Vec2{300.0f + 6.0f * offset, 300.0f});
    world.SetVelocity(ball, Vec2{6000.0f, 0.0f});
    int enters = 0;
    int stays = 0;
    for (int frame = 0; frame < 5; ++frame) {
      world.Step(0.02);
      for (const TriggerEvent& e : world.TakeTriggers()) {
        EXPECT_EQ(e.trigger, world.GetId(sensor));
        EXPECT_EQ(e.other, world.GetId(ball));
        (e.status == wz::physics::TriggerEnter ? enters : stays)++;
      }
    }
    EXPECT_EQ(enters, 1) << "offset " << offset;
    EXPECT_EQ(stays, 0) << "offset " << offset;
    // Five frames carry the ball 600 px, so it must come out far beyond the sensor without being
    // slowed or stopped.
    EXPECT_GT(world.GetPosition(ball).x, 600.0f) << "offset " << offset;
  }
}

TEST(PhysicsLayer, KinematicMoveReachesItsTargetAndPushes) {
  CWorld world;
  CActor* brick = world.CreateActor(nullptr, 1.0f, 0.8f);
  world.SetBox(brick, 50.0f, 26.0f);
  world.SetKinematic(brick, true);
  world.SetPosition(brick, Vec2{100.0f, 100.0f});
  CActor* ball = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetCircle(ball, 20.0f);
  world.SetPosition(ball, Vec2{145.0f, 100.0f});
  // The brick's right face goes from 125 to 155 and sweeps over the ball, whose left edge is at
  // 135. The target is reached over the frame's two sub-steps, after which the brick stands still.
  world.MoveKinematic(brick, Vec2{130.0f, 100.0f});
  EXPECT_EQ(world.Step(0.02), 2);
  EXPECT_NEAR(world.GetPosition(brick).x, 130.0f, 1e-3);
  EXPECT_NEAR(world.GetVelocity(brick).x, 0.0f, 1e-6);
  EXPECT_GT(world.GetVelocity(ball).x, 0.0f);
  // A move waits for a frame that steps.
  world.MoveKinematic(brick, Vec2{140.0f, 100.0f});
  // 4 ms is too short for a sub-step, so the target stays pending. The next frame brings the sum
  // to 24 ms, runs two sub-steps and completes the move.
  EXPECT_EQ(world.Step(0.004), 0);
  EXPECT_NEAR(world.GetPosition(brick).x, 130.0f, 1e-3);
  world.Step(0.02);
  EXPECT_NEAR(world.GetPosition(brick).x, 140.0f, 1e-3);
}

}  // namespace

namespace {

TEST(PhysicsLayer, TinyAndNanShapesStayHalfAPixel) {
  CWorld world;
  CActor* a = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetPosition(a, Vec2{100.0f, 100.0f});
  CActor* b = world.CreateActor(nullptr, 1.0f, 0.0f);
  // The sensor's left edge is at x = 102, so a shape of half a pixel at x = 100 stays clear of it.
  world.SetCircle(b, 2.0f);
  world.SetSensor(b, true);
  world.SetPosition(b, Vec2{103.0f, 100.0f});
  // A degenerate triangle or box must not turn into the engine's fallback shape (a 100 px box),
  // which would reach the sensor 3 px away.
  const struct {
    const char* name;
    // 0 sets a triangle, 1 a square box and 2 a circle.
    int kind;
    float size;
  } cases[] = {{"triangle 0", 0, 0.0f}, {"triangle NaN", 0, std::nanf("")}, {"box 0", 1, 0.0f}, {"circle NaN", 2, std::nanf("")}};
  for (const auto& c : cases) {
    if (c.kind == 0) world.SetTriangle(a, c.size);
    if (c.kind == 1) world.SetBox(a, c.size, c.size);
    if (c.kind == 2) world.SetCircle(a, c.size);
    world.Step(0.01);
    // The same actor takes each shape in turn in one world, so an empty list here also means that
    // no earlier case left a touch behind.
    EXPECT_TRUE(world.TakeTriggers().empty()) << c.name;
    EXPECT_NEAR(world.GetPosition(a).x, 100.0f, 1e-3) << c.name;
  }
}

}  // namespace
