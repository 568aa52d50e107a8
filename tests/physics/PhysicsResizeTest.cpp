// Resizing a shape that is in the engine: it stays there, touches going on are not reported
// again, a grown shape reaches what it now overlaps, the inertia follows the new size, and a
// crowded place still keeps a reshaped actor out.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/physics/Physics.h"

namespace {

using wz::physics::CActor;
using wz::physics::ContactEvent;
using wz::physics::CWorld;
using wz::physics::TriggerEnter;
using wz::physics::TriggerEvent;
using wz::physics::Vec2;

struct Kind {
  const char* name;
  std::function<void(CWorld&, CActor*, float)> shape;  // a shape of the given size
};

const Kind kKinds[] = {
    {"circle", [](CWorld& w, CActor* a, float size) { w.SetCircle(a, size); }},
    {"box", [](CWorld& w, CActor* a, float size) { w.SetBox(a, size, size / 2.0f); }},
    {"triangle", [](CWorld& w, CActor* a, float size) { w.SetTriangle(a, size); }},
};

struct Counts {
  int enters = 0;
  int stays = 0;
};

Counts TakeTriggers(CWorld& world) {
  Counts counts;
  for (const TriggerEvent& e : world.TakeTriggers()) (e.status == TriggerEnter ? counts.enters : counts.stays)++;
  return counts;
}

// A kinematic sensor box of the size at the place.
CActor* Sensor(CWorld& world, Vec2 at, float width, float height) {
  CActor* sensor = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetKinematic(sensor, true);
  world.SetBox(sensor, width, height);
  world.SetSensor(sensor, true);
  world.SetPosition(sensor, at);
  return sensor;
}

TEST(PhysicsResize, AResizedShapeStaysInTheEngineAndItsTouchGoesOnWithoutASecondEnter) {
  for (const Kind& kind : kKinds) {
    CWorld world;
    Sensor(world, Vec2{300.0f, 300.0f}, 200.0f, 200.0f);
    CActor* gem = world.CreateActor(nullptr, 1.0f, 0.0f);
    kind.shape(world, gem, 40.0f);
    world.SetPosition(gem, Vec2{300.0f, 300.0f});
    world.Step(0.02);
    EXPECT_EQ(TakeTriggers(world).enters, 1) << kind.name;
    // Shrinking by 0.4 a frame, then growing back.
    Counts total;
    for (int frame = 1; frame <= 100; ++frame) {
      const float size = frame <= 50 ? 40.0f - 0.4f * frame : 20.0f + 0.4f * (frame - 50);
      kind.shape(world, gem, size);
      ASSERT_TRUE(world.HasShapeInEngine(gem)) << kind.name << ", frame " << frame << ": taken out by a resize";
      world.Step(0.02);
      const Counts counts = TakeTriggers(world);
      total.enters += counts.enters;
      total.stays += counts.stays;
    }
    EXPECT_EQ(total.enters, 0) << kind.name;
    EXPECT_EQ(total.stays, 100) << kind.name;
  }
}

TEST(PhysicsResize, AGrownShapeReachesWhatItNowOverlapsAndAShrunkOneLetsGo) {
  for (const Kind& kind : kKinds) {
    CWorld world;
    // The sensor's near side is 25 px from the shape's centre: out of reach of a 10 px shape (and
    // of the engine's margin around it), inside a 200 px one.
    Sensor(world, Vec2{335.0f, 300.0f}, 20.0f, 200.0f);
    CActor* gem = world.CreateActor(nullptr, 1.0f, 0.0f);
    kind.shape(world, gem, 10.0f);
    world.SetPosition(gem, Vec2{300.0f, 300.0f});
    world.Step(0.02);
    world.Step(0.02);
    EXPECT_EQ(TakeTriggers(world).enters, 0) << kind.name;
    // Frames of one sub-step: the touch is reported in the frame of the resize.
    for (int round = 0; round < 2; ++round) {
      kind.shape(world, gem, 200.0f);
      world.Step(0.01);
      const Counts grown = TakeTriggers(world);
      EXPECT_EQ(grown.enters, 1) << kind.name << ", round " << round;
      EXPECT_EQ(grown.stays, 0) << kind.name << ", round " << round;
      kind.shape(world, gem, 10.0f);
      world.Step(0.01);
      const Counts shrunk = TakeTriggers(world);
      EXPECT_EQ(shrunk.enters + shrunk.stays, 0) << kind.name << ", round " << round;
    }
  }
}

TEST(PhysicsResize, ASolidTouchGoingOnStartsOnceWhileResized) {
  for (const Kind& kind : kKinds) {
    CWorld world;
    // A wall whose left side is at x 340; the shape's touches are reported and not answered.
    world.CreateStaticBox(Vec2{390.0f, 300.0f}, Vec2{50.0f, 200.0f});
    CActor* gem = world.CreateActor(nullptr, 1.0f, 0.0f);
    kind.shape(world, gem, 10.0f);
    world.SetPosition(gem, Vec2{300.0f, 300.0f});
    world.SetResponseDisabled(gem, true);
    world.SetActorGroupRule(gem, 0, wz::physics::PairNotify);
    world.Step(0.02);
    EXPECT_TRUE(world.TakeContacts().empty()) << kind.name;
    std::size_t starts = 0;
    for (int frame = 0; frame < 20; ++frame) {
      kind.shape(world, gem, 120.0f + 2.0f * static_cast<float>(frame % 5));
      world.Step(0.02);
      starts += world.TakeContacts().size();
    }
    EXPECT_EQ(starts, 1u) << kind.name;
    kind.shape(world, gem, 10.0f);
    world.Step(0.02);
    kind.shape(world, gem, 120.0f);
    world.Step(0.02);
    EXPECT_EQ(world.TakeContacts().size(), 1u) << kind.name << ": a new touch after letting go";
  }
}

TEST(PhysicsResize, TheTurnOfAResizedShapeFollowsItsNewSize) {
  for (const Kind& kind : kKinds) {
    CWorld world;
    CActor* resized = world.CreateActor(nullptr, 2.0f, 0.0f);
    kind.shape(world, resized, 20.0f);
    world.SetPosition(resized, Vec2{200.0f, 300.0f});
    CActor* fresh = world.CreateActor(nullptr, 2.0f, 0.0f);
    kind.shape(world, fresh, 60.0f);
    world.SetPosition(fresh, Vec2{600.0f, 300.0f});
    world.Step(0.02);
    kind.shape(world, resized, 60.0f);
    for (CActor* actor : {resized, fresh}) {
      const Vec2 at = world.GetPosition(actor);
      world.ApplyImpulse(actor, Vec2{0.0f, 100.0f}, Vec2{at.x + 10.0f, at.y});
    }
    EXPECT_GT(world.GetAngularVelocity(fresh), 0.0f) << kind.name;
    EXPECT_NEAR(world.GetAngularVelocity(resized), world.GetAngularVelocity(fresh),
                1e-4f * world.GetAngularVelocity(fresh))
        << kind.name;
    EXPECT_NEAR(world.GetVelocity(resized).y, world.GetVelocity(fresh).y, 1e-3f) << kind.name;
  }
}

TEST(PhysicsResize, AShapeResizedInACrowdIsKeptOutAsANewShapeIs) {
  CWorld world;
  std::vector<CActor*> crowd;
  for (int i = 0; i < CWorld::kMaxCrowd; ++i) {
    crowd.push_back(world.CreateActor(nullptr, 1.0f, 0.0f));
    world.SetKinematic(crowd.back(), true);
    world.SetBox(crowd.back(), 20.0f, 20.0f);
    world.SetPosition(crowd.back(), Vec2{300.0f, 300.0f});
  }
  CActor* gem = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetKinematic(gem, true);
  world.SetBox(gem, 20.0f, 20.0f);
  world.SetPosition(gem, Vec2{330.0f, 300.0f});
  world.Step(0.02);
  for (const CActor* actor : crowd) ASSERT_TRUE(world.HasShapeInEngine(actor));
  ASSERT_TRUE(world.HasShapeInEngine(gem));
  // It glides into the crowd (a move by velocity is not checked), then is resized there.
  world.SetVelocity(gem, Vec2{-1500.0f, 0.0f});
  world.Step(0.02);
  world.SetVelocity(gem, Vec2{});
  ASSERT_NEAR(world.GetPosition(gem).x, 300.0f, 0.01f);
  world.Step(0.02);
  ASSERT_TRUE(world.HasShapeInEngine(gem));
  world.SetBox(gem, 18.0f, 18.0f);
  world.Step(0.02);
  EXPECT_FALSE(world.HasShapeInEngine(gem));
}

}  // namespace
