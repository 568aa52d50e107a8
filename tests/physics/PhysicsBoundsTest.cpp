// The rigid-body layer's door and safety nets on the real engine: values beyond what the engine
// handles, states that stop being finite, crowded places, the group filter and the sub-step
// accumulator.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/physics/Physics.h"

namespace {

using wz::physics::CActor;
using wz::physics::CWorld;
using wz::physics::Vec2;

// The layer's warnings while it exists.
class Warnings {
 public:
  // The sink is a plain function pointer with no context argument, so the lines reach the object
  // through the static pointer. That pointer is set before the sink is installed, because a
  // warning arriving earlier would write through null. Only one Warnings may exist at a time: a
  // second one would take over the pointer, and its destructor would silence the first.
  Warnings() {
    s_Lines = &m_Lines;
    wz::physics::SetWarningSink(&Take);
  }
  // Undone in reverse: the sink goes first, so no warning can arrive once the pointer is null.
  ~Warnings() {
    wz::physics::SetWarningSink(nullptr);
    s_Lines = nullptr;
  }
  // Counts the lines that contain the part, not its occurrences, so a line holding it twice counts
  // once.
  int Count(const std::string& part) const {
    int count = 0;
    for (const std::string& line : m_Lines) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  const std::vector<std::string>& Lines() const { return m_Lines; }

 private:
  // Builds a std::string from the text, so the caller's buffer need not outlive the call.
  static void Take(const char* text) { s_Lines->push_back(text); }
  static std::vector<std::string>* s_Lines;
  std::vector<std::string> m_Lines;
};

std::vector<std::string>* Warnings::s_Lines = nullptr;

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The playfield's four walls as the physics manager builds them.
void AddWalls(CWorld& world) {
  // Taken as a half extent, this puts each wall's inner face on the playfield's edge: the left box
  // spans x from -5000 to 0 and the right one from 1024 to 6024.
  const float t = 2500.0f;
  // Far longer than the field, so the walls overlap at the corners and leave no gap there.
  const float l = 20000.0f;
  world.CreateStaticBox(Vec2{-t, 0.0f}, Vec2{t, l});
  world.CreateStaticBox(Vec2{1024.0f + t, 0.0f}, Vec2{t, l});
  world.CreateStaticBox(Vec2{0.0f, -t}, Vec2{l, t});
  world.CreateStaticBox(Vec2{0.0f, 768.0f + t}, Vec2{l, t});
}

// A circle 20 px across with mass 1, flagged as a bullet. The world keeps the actor, so the
// returned pointer is good only while that world lives.
CActor* Ball(CWorld& world, Vec2 at, Vec2 velocity) {
  CActor* ball = world.CreateActor(nullptr, 1.0f, 0.0f);
  world.SetCircle(ball, 20.0f);
  world.SetBullet(ball, true);
  world.SetPosition(ball, at);
  world.SetVelocity(ball, velocity);
  return ball;
}

// Each oversized or nearly weightless brick must be limited when it is set, so that the solver
// never meets it. The balls then run into it for 100 frames of 20 ms, two seconds in all, and
// everything has to stay finite.
TEST(PhysicsBounds, HugeOrWeightlessBricksBesideBallsKeepEveryoneFinite) {
  // The widths straddle the range of a float: 1e19 squared is 1e38 and still fits, while 1e20
  // squared overflows to infinity. The mass of 1e-38 lies below the smallest normal float, and its
  // inverse is close to the largest one.
  const struct {
    const char* name;
    std::function<void(CWorld&, CActor*)> shape;
    const char* warning;
  } cases[] = {
      {"box 1e19 wide", [](CWorld& w, CActor* a) { w.SetBox(a, 1e19f, 20.0f); }, "CWorld::SetBox: size 1e+19 beyond"},
      {"box 1e20 wide", [](CWorld& w, CActor* a) { w.SetBox(a, 1e20f, 20.0f); }, "CWorld::SetBox: size 1e+20 beyond"},
      {"box 3e38 wide", [](CWorld& w, CActor* a) { w.SetBox(a, 3e38f, 20.0f); }, "CWorld::SetBox: size 3e+38 beyond"},
      {"box 1e25 wide", [](CWorld& w, CActor* a) { w.SetBox(a, 1e25f, 20.0f); }, "CWorld::SetBox: size 1e+25 beyond"},
      {"mass 1e-38",
       [](CWorld& w, CActor* a) {
         w.SetBox(a, 50.0f, 20.0f);
         w.SetMass(a, 1e-38f);
       },
       "CWorld::SetMass: 1e-38 outside"},
      {"circle 1e30 across", [](CWorld& w, CActor* a) { w.SetCircle(a, 1e30f); }, "CWorld::SetCircle: size 1e+30 beyond"},
      {"triangle of side 1e20", [](CWorld& w, CActor* a) { w.SetTriangle(a, 1e20f); }, "CWorld::SetTriangle: size 1e+20 beyond"},
  };
  for (const auto& c : cases) {
    // Declared before the world and so destroyed after it, which keeps the sink in place for the
    // world's whole life.
    Warnings warnings;
    CWorld world;
    AddWalls(world);
    CActor* brick = world.CreateActor(nullptr, 1.0f, 0.8f);
    c.shape(world, brick);
    world.SetPosition(brick, Vec2{500.0f, 300.0f});
    // Balls fly at it from above, from below and along it, one grazing its end.
    const CActor* balls[] = {
        Ball(world, Vec2{500.0f, 200.0f}, Vec2{0.0f, 400.0f}), Ball(world, Vec2{480.0f, 420.0f}, Vec2{30.0f, -600.0f}),
        Ball(world, Vec2{100.0f, 280.0f}, Vec2{900.0f, 20.0f}), Ball(world, Vec2{530.0f, 360.0f}, Vec2{-250.0f, -300.0f})};
    for (int frame = 0; frame < 100; ++frame) {
      world.Step(0.02);
      world.TakeContacts();
    }
    for (const CActor* ball : balls) {
      EXPECT_TRUE(Finite(world.GetPosition(ball))) << c.name;
      EXPECT_TRUE(Finite(world.GetVelocity(ball))) << c.name;
    }
    EXPECT_TRUE(Finite(world.GetPosition(brick))) << c.name;
    // Exactly one: the limit is reported when the value is set and not again during the frames
    // that follow.
    EXPECT_EQ(warnings.Count(c.warning), 1) << c.name;
    // The repair after a step must not have been needed; limiting the value on entry has to be
    // enough by itself.
    EXPECT_EQ(warnings.Count("not finite after a step"), 0) << c.name;
  }
}

// Finite values out of range are pulled to the limit, while NaN and infinity are refused and leave
// the old value standing. Each case applies one bad value to a resting actor of mass 1 at (100,
// 100), then checks the resulting state and the one warning, which quotes the value as the caller
// gave it.
TEST(PhysicsBounds, ValuesBeyondTheLimitsAreTakenAtTheLimitAndNonNumbersRefused) {
  // Finite as a float, so it takes the path of the limit and not that of the refusal.
  const float big = 1e30f;
  const float nan = std::nanf("");
  const struct {
    const char* name;
    std::function<void(CWorld&, CActor*)> apply;
    std::function<bool(CWorld&, CActor*)> holds;
    const char* warning;
  } cases[] = {
      {"place far away", [&](CWorld& w, CActor* a) { w.SetPosition(a, Vec2{big, -big}); },
       [](CWorld& w, CActor* a) {
         // Each coordinate is limited by itself and keeps its sign, and the limit comes back
         // exactly through the unit conversion.
         return w.GetPosition(a).x == CWorld::kMaxCoordinate && w.GetPosition(a).y == -CWorld::kMaxCoordinate;
       },
       "CWorld::SetPosition: (1e+30, -1e+30) beyond"},
      {"place not a number", [&](CWorld& w, CActor* a) { w.SetPosition(a, Vec2{nan, 10.0f}); },
       [](CWorld& w, CActor* a) { return w.GetPosition(a).x == 100.0f; }, "CWorld::SetPosition: (nan, 10) refused"},
      {"speed", [&](CWorld& w, CActor* a) { w.SetVelocity(a, Vec2{0.0f, -big}); },
       [](CWorld& w, CActor* a) { return std::fabs(w.GetVelocity(a).y + CWorld::kMaxSpeed) < 1.0f; },
       "CWorld::SetVelocity: (0, -1e+30) longer than"},
      {"speed not a number", [&](CWorld& w, CActor* a) { w.SetVelocity(a, Vec2{INFINITY, 0.0f}); },
       [](CWorld& w, CActor* a) { return w.GetVelocity(a).x == 0.0f; }, "CWorld::SetVelocity: (inf, 0) refused"},
      {"rotation speed", [&](CWorld& w, CActor* a) { w.SetAngularVelocity(a, big); },
       [](CWorld& w, CActor* a) { return w.GetAngularVelocity(a) == CWorld::kMaxAngularSpeed; },
       "CWorld::SetAngularVelocity: 1e+30 outside"},
      {"angle not a number", [&](CWorld& w, CActor* a) { w.SetAngle(a, nan); },
       [](CWorld& w, CActor* a) { return w.GetAngle(a) == 0.0f; }, "CWorld::SetAngle: nan refused"},
      {"impulse", [&](CWorld& w, CActor* a) { w.ApplyImpulse(a, Vec2{big, 0.0f}, w.GetPosition(a)); },
       [](CWorld& w, CActor* a) { return std::fabs(w.GetVelocity(a).x - CWorld::kMaxSpeed) < 1.0f; },
       "CWorld::ApplyImpulse: (1e+30, 0) longer than"},
      {"mass nearly 0",
       [&](CWorld& w, CActor* a) {
         w.SetMass(a, 1e-38f);
         // The mass is read back through its effect: an impulse of 1 must give a speed of 1 /
         // kMinMass. Applying it at the actor's own position keeps it from adding spin.
         w.ApplyImpulse(a, Vec2{1.0f, 0.0f}, w.GetPosition(a));
       },
       [](CWorld& w, CActor* a) { return std::fabs(w.GetVelocity(a).x - 1.0f / CWorld::kMinMass) < 0.01f; },
       "CWorld::SetMass: 1e-38 outside"},
      {"mass enormous",
       [&](CWorld& w, CActor* a) {
         w.SetMass(a, big);
         // Large enough for the quotient by kMaxMass to show. Had the mass of 1e30 been accepted,
         // the speed would be about 1e-24 and no different from none.
         w.ApplyImpulse(a, Vec2{1e6f, 0.0f}, w.GetPosition(a));
       },
       [](CWorld& w, CActor* a) { return std::fabs(w.GetVelocity(a).x - 1e6f / CWorld::kMaxMass) < 1e-4f; },
       "CWorld::SetMass: 1e+30 outside"},
      {"mass not a number", [&](CWorld& w, CActor* a) { w.SetMass(a, nan); w.ApplyImpulse(a, Vec2{2.0f, 0.0f}, w.GetPosition(a)); },
       [](CWorld& w, CActor* a) { return std::fabs(w.GetVelocity(a).x - 2.0f) < 1e-4f; }, "CWorld::SetMass: mass nan refused"},
      {"kinematic target far away",
       [&](CWorld& w, CActor* a) {
         w.SetKinematic(a, true);
         w.MoveKinematic(a, Vec2{-big, 100.0f});
         // A kinematic target takes effect only in a step, so the step belongs to the action and
         // the check can read the position afterwards.
         w.Step(0.02);
       },
       [](CWorld& w, CActor* a) { return w.GetPosition(a).x == -CWorld::kMaxCoordinate; },
       "CWorld::MoveKinematic: (-1e+30, 100) beyond"},
      {"joint anchor not a number",
       [&](CWorld& w, CActor* a) { EXPECT_EQ(w.CreateGroundRevolute(a, Vec2{nan, 0.0f}), nullptr); },
       [](CWorld& w, CActor*) { return w.GetJointCount() == 0; }, "CWorld::CreateGroundRevolute: (nan, 0) refused"},
  };
  for (const auto& c : cases) {
    Warnings warnings;
    CWorld world;
    CActor* actor = world.CreateActor(nullptr, 1.0f, 0.0f);
    world.SetBox(actor, 20.0f, 20.0f);
    // Gives the refusal cases a known earlier value: a refused position must still read x = 100.
    world.SetPosition(actor, Vec2{100.0f, 100.0f});
    c.apply(world, actor);
    EXPECT_TRUE(c.holds(world, actor)) << c.name;
    // On a mismatch the first captured line is printed, which shows at once whether the wording
    // differs or no warning came.
    EXPECT_EQ(warnings.Count(c.warning), 1) << c.name << ": " << (warnings.Lines().empty() ? "" : warnings.Lines()[0]);
    // A limited value must also survive stepping, not just read back correctly.
    for (int frame = 0; frame < 5; ++frame) world.Step(0.02);
    EXPECT_TRUE(Finite(world.GetPosition(actor))) << c.name;
  }
}

// The net behind the setters: when a step ends with a non-finite state, the actor returns to its
// last good position with zero velocity. The bad velocity has to be injected through the unchecked
// test setter, since SetVelocity would refuse it.
TEST(PhysicsBounds, AnActorThatTurnsNonFiniteIsPutBackAtRestWithOneWarning) {
  Warnings warnings;
  CWorld world;
  CActor* broken = Ball(world, Vec2{100.0f, 100.0f}, Vec2{300.0f, 0.0f});
  // 60 px below a ball 20 px across, so the two never touch and any disturbance would have to come
  // from the repair.
  CActor* neighbour = Ball(world, Vec2{100.0f, 160.0f}, Vec2{300.0f, 0.0f});
  world.Step(0.02);
  // The last good place: 300 px/s for 20 ms moves the ball 6 px, from 100 to 106.
  const Vec2 last = world.GetPosition(broken);
  EXPECT_NEAR(last.x, 106.0f, 1e-3);
  // Two incidents in a row show that the repair works repeatedly, while the count below shows that
  // the warning comes only once.
  for (int incident = 0; incident < 2; ++incident) {
    world.SetVelocityUncheckedForTest(broken, Vec2{std::nanf(""), INFINITY});
    world.Step(0.02);
    // Compared exactly, because the stored position is restored and nothing is recomputed that
    // could round differently.
    EXPECT_EQ(world.GetPosition(broken).x, last.x) << incident;
    EXPECT_EQ(world.GetPosition(broken).y, last.y) << incident;
    EXPECT_EQ(world.GetVelocity(broken).x, 0.0f) << incident;
    EXPECT_EQ(world.GetVelocity(broken).y, 0.0f) << incident;
  }
  EXPECT_EQ(warnings.Count("not finite after a step, put back at (106, 100)"), 1);
  // The neighbour went on undisturbed; the repaired actor moves again when told.
  EXPECT_NEAR(world.GetPosition(neighbour).x, 118.0f, 1e-3);
  world.SetVelocity(broken, Vec2{0.0f, 300.0f});
  world.Step(0.02);
  EXPECT_NEAR(world.GetPosition(broken).y, 106.0f, 1e-3);
}

// Shapes piled on one place enter the engine only up to kMaxCrowd, which bounds the number of
// contact pairs. Scenes with many bodies that do not pile up must lose none.
TEST(PhysicsBounds, ACrowdedPlaceTakesNoMoreShapesThanTheLimit) {
  const struct {
    const char* name;
    int count;
    std::function<void(CWorld&, CActor*, int)> place;
    // -1 means the exact number is left open and only some shapes have to be kept out.
    int expectedInEngine;
  } cases[] = {
      {"1,000 bricks at one spot", 1000,
       [](CWorld& w, CActor* a, int) {
         w.SetBox(a, 20.0f, 10.0f);
         w.SetPosition(a, Vec2{300.0f, 300.0f});
       },
       CWorld::kMaxCrowd},
      {"1,000 bricks a hundredth of a pixel apart", 1000,
       [](CWorld& w, CActor* a, int i) {
         w.SetBox(a, 20.0f, 10.0f);
         // The last brick stands at 309.99, less than 10 px from the first, so with a width of 20
         // px they all overlap although no two share a position.
         w.SetPosition(a, Vec2{300.0f + 0.01f * static_cast<float>(i), 300.0f});
       },
       -1},
      {"2,000 bricks on a grid", 2000,
       [](CWorld& w, CActor* a, int i) {
         w.SetBox(a, 20.0f, 10.0f);
         // Bricks of 20 by 10 px at a spacing of 24 by 14 leave gaps of 4 px both ways. Index 1999
         // falls in column 25 of row 47, at y = 666.
         w.SetPosition(a, Vec2{12.0f + 24.0f * static_cast<float>(i % 42), 8.0f + 14.0f * static_cast<float>(i / 42)});
       },
       2000},
      {"one large sensor over 999 small bodies", 1000,
       [](CWorld& w, CActor* a, int i) {
         // The sensor arrives in the middle of the sequence, after 500 circles and before 499
         // more. It covers every one of them, yet all 1,000 shapes must get in: lying over many
         // spread-out bodies does not make a crowd.
         if (i == 500) {
           w.SetBox(a, 1000.0f, 700.0f);
           w.SetSensor(a, true);
           w.SetPosition(a, Vec2{500.0f, 350.0f});
           return;
         }
         w.SetCircle(a, 8.0f);
         w.SetPosition(a, Vec2{20.0f + 30.0f * static_cast<float>(i % 32), 20.0f + 20.0f * static_cast<float>(i / 32)});
       },
       1000},
  };
  for (const auto& c : cases) {
    Warnings warnings;
    CWorld world;
    std::vector<CActor*> actors;
    for (int i = 0; i < c.count; ++i) {
      actors.push_back(world.CreateActor(nullptr, 1.0f, 0.8f));
      c.place(world, actors.back(), i);
    }
    // Admission is judged after a step, once all the placements have been made.
    world.Step(0.02);
    int inEngine = 0;
    for (const CActor* actor : actors) inEngine += world.HasShapeInEngine(actor) ? 1 : 0;
    if (c.expectedInEngine >= 0) {
      EXPECT_EQ(inEngine, c.expectedInEngine) << c.name;
    } else {
      EXPECT_LT(inEngine, c.count) << c.name;
    }
    // Each shape meets at most a bounded number of others: the engine's pairs stay linear.
    EXPECT_LE(world.GetContactCount(), static_cast<std::size_t>(c.count) * 4 * CWorld::kMaxCrowd) << c.name;
    // One line sums up the step however many shapes were refused, and there is none when all got
    // in.
    EXPECT_EQ(warnings.Count("shapes kept out"), inEngine < c.count ? 1 : 0) << c.name;
    // Nothing is asserted about these frames; they only have to run with shapes still kept out.
    for (int frame = 0; frame < 3; ++frame) world.Step(0.02);
  }
}

// A refused shape is not retried while it stands still. A new position or a new shape makes it a
// candidate again at the next step, and an admitted shape can be put out again the same way.
TEST(PhysicsBounds, AShapeKeptOutEntersOnceMovedOrReshapedAndFromThereCollides) {
  CWorld world;
  std::vector<CActor*> actors;
  // The <= makes one actor more than the limit, so exactly the last one is left over.
  for (int i = 0; i <= CWorld::kMaxCrowd; ++i) {
    actors.push_back(world.CreateActor(nullptr, 1.0f, 0.8f));
    // Kinematic actors are not pushed apart by their overlap, so the crowd stays where it was put.
    world.SetKinematic(actors.back(), true);
    world.SetBox(actors.back(), 20.0f, 20.0f);
    world.SetPosition(actors.back(), Vec2{300.0f, 300.0f});
  }
  world.Step(0.02);
  CActor* out = actors.back();
  // An assertion that ends the test, since everything below depends on this actor being the one
  // kept out.
  ASSERT_FALSE(world.HasShapeInEngine(out));
  world.Step(0.02);
  EXPECT_FALSE(world.HasShapeInEngine(out)) << "not tried again where it stands";
  world.SetPosition(out, Vec2{600.0f, 300.0f});
  world.Step(0.02);
  EXPECT_TRUE(world.HasShapeInEngine(out));
  // The ball has 40 px to go before it meets the box's left face at x = 590. At 12 px a frame that
  // takes four frames, so ten leave time for the bounce.
  CActor* ball = Ball(world, Vec2{540.0f, 300.0f}, Vec2{600.0f, 0.0f});
  for (int frame = 0; frame < 10; ++frame) world.Step(0.02);
  EXPECT_LT(world.GetVelocity(ball).x, 0.0f) << "the moved actor collides";
  // Moved back into the crowd by the caller, it leaves the engine again.
  world.SetPosition(out, Vec2{300.0f, 300.0f});
  world.Step(0.02);
  EXPECT_FALSE(world.HasShapeInEngine(out));
  // A new shape tries again: the crowd is still there.
  world.SetBox(actors.front(), 10.0f, 10.0f);
  // Taking one member out frees a place. The reshaped actor has not moved, so it is the new shape
  // alone that gets it tried again, and the same step must already see the free place.
  world.SetPosition(actors.front(), Vec2{800.0f, 300.0f});
  world.SetBox(out, 30.0f, 30.0f);
  world.Step(0.02);
  EXPECT_TRUE(world.HasShapeInEngine(out)) << "a place left free";
}

// Two circles flying at each other along x, in groups 1 and 2.
struct Approach {
  CWorld world;
  CActor* a;
  CActor* b;
  // The circles are 60 px apart and 20 px across, so the gap of 40 px closes at 600 px/s in about
  // 67 ms, during the fourth frame of 20 ms.
  Approach() {
    a = Ball(world, Vec2{100.0f, 100.0f}, Vec2{300.0f, 0.0f});
    b = Ball(world, Vec2{160.0f, 100.0f}, Vec2{-300.0f, 0.0f});
    world.SetGroup(a, 1);
    world.SetGroup(b, 2);
  }
};

// The pair's own flags come first, then the actors' rules, then the rule between groups. When both
// actors have a rule the two are combined bit by bit, and the ignore bit then suppresses both the
// bounce and the report.
TEST(PhysicsBounds, GroupRulesActorRulesAndPairFlagsDecideInThatOrder) {
  using wz::physics::PairIgnore;
  using wz::physics::PairNotify;
  const struct {
    const char* name;
    int groupRule;
    int ruleOfA;  // A's rule against group 2; -1 none
    int ruleOfB;  // B's rule against group 1; -1 none
    int pairFlags;
    int expected;
  } cases[] = {
      {"nothing: collide silently", 0, -1, -1, 0, 0},
      {"group rule notify", PairNotify, -1, -1, 0, PairNotify},
      {"group rule ignore", PairIgnore, -1, -1, 0, PairIgnore},
      {"A's rule over the group rule", PairNotify, PairIgnore, -1, 0, PairIgnore},
      {"B's rule over the group rule", PairIgnore, -1, PairNotify, 0, PairNotify},
      {"both rules: ignoring wins", 0, PairNotify, PairIgnore, 0, PairIgnore | PairNotify},
      {"the pair's own flags over every rule", PairIgnore, PairIgnore, PairIgnore, PairNotify, PairNotify},
  };
  for (const auto& c : cases) {
    Approach s;
    s.world.SetGroupRule(1, 2, c.groupRule);
    // The rule is set only when the case has one, because 0 would itself be a rule.
    if (c.ruleOfA >= 0) s.world.SetActorGroupRule(s.a, 2, c.ruleOfA);
    if (c.ruleOfB >= 0) s.world.SetActorGroupRule(s.b, 1, c.ruleOfB);
    // Flags of 0 store nothing, so the rules still decide and the pair count checked below stays
    // at zero.
    s.world.SetPairFlags(s.a, s.b, c.pairFlags);
    EXPECT_EQ(s.world.GetPairFlags(s.a, s.b), c.expected) << c.name;
    // Asked the other way round, the answer must be the same.
    EXPECT_EQ(s.world.GetPairFlags(s.b, s.a), c.expected) << c.name;
    for (int frame = 0; frame < 10; ++frame) s.world.Step(0.02);
    // Actor a starts towards positive x, so a negative speed means it bounced.
    EXPECT_EQ(s.world.GetVelocity(s.a).x < 0.0f, (c.expected & PairIgnore) == 0) << c.name;
    const bool reported = (c.expected & PairNotify) != 0 && (c.expected & PairIgnore) == 0;
    EXPECT_EQ(s.world.TakeContacts().size(), reported ? 1u : 0u) << c.name;
    // Rules and groups are kept per actor, never per pair.
    EXPECT_EQ(s.world.GetPairFlagCount(), c.pairFlags != 0 ? 1u : 0u) << c.name;
  }
}

TEST(PhysicsBounds, AnIgnoreSetWhileTwoActorsTouchEndsThatTouch) {
  // A ball pressed onto a box by a steady force rests on it until the pair is ignored, by any of
  // the four ways; then it sinks through.
  const struct {
    const char* name;
    std::function<void(CWorld&, CActor* ball, CActor* box)> ignore;
  } cases[] = {
      {"pair flags", [](CWorld& w, CActor* ball, CActor* box) { w.SetPairFlags(ball, box, wz::physics::PairIgnore); }},
      {"the ball's rule against the box's group",
       [](CWorld& w, CActor* ball, CActor*) { w.SetActorGroupRule(ball, 3, wz::physics::PairIgnore); }},
      {"a rule between the groups", [](CWorld& w, CActor*, CActor*) { w.SetGroupRule(3, 4, wz::physics::PairIgnore); }},
      {"the ball moves to a group that ignores the box's",
       [](CWorld& w, CActor* ball, CActor*) {
         // The rule for group 5 exists before the ball joins it, so the change of group alone must
         // end the touch.
         w.SetGroupRule(3, 5, wz::physics::PairIgnore);
         w.SetGroup(ball, 5);
       }},
  };
  for (const auto& c : cases) {
    CWorld world;
    CActor* box = world.CreateActor(nullptr, 1.0f, 0.8f);
    world.SetKinematic(box, true);
    world.SetBox(box, 200.0f, 40.0f);
    world.SetPosition(box, Vec2{200.0f, 100.0f});
    world.SetGroup(box, 3);
    // The box's top face is at y = 80 and the ball's lower edge at 79, so it starts 1 px clear and
    // comes to rest near y = 70.
    CActor* ball = Ball(world, Vec2{200.0f, 69.0f}, Vec2{0.0f, 0.0f});
    world.SetGroup(ball, 4);
    world.SetGroupRule(3, 4, wz::physics::PairNotify);
    // The force is given before each step at the ball's current position, so it presses straight
    // down without turning it.
    auto press = [&](int frames) {
      for (int frame = 0; frame < frames; ++frame) {
        world.ApplyForce(ball, Vec2{0.0f, 1000.0f}, world.GetPosition(ball));
        world.Step(0.02);
      }
    };
    press(10);
    // Without contact, 1000 px/s² over 0.2 s would carry the ball about 20 px, to y = 89, so
    // staying below 80 proves that the box holds it.
    ASSERT_LT(world.GetPosition(ball).y, 80.0f) << c.name << ": rests on the box";
    ASSERT_GE(world.TakeContacts().size(), 1u) << c.name;
    c.ignore(world, ball, box);
    // In 0.6 s a free ball falls about 180 px, well past the box's centre at y = 100.
    press(30);
    EXPECT_GT(world.GetPosition(ball).y, 100.0f) << c.name << ": sinks through";
  }
}

// The counts follow from a 10 ms sub-step. A 15 ms frame runs one and leaves 5 ms; the next makes
// that 20 ms, runs two and leaves nothing, so the pattern repeats.
TEST(PhysicsBounds, FramesShorterThanASubStepCarryTheirRemainder) {
  const struct {
    const char* name;
    std::vector<double> frames;
    std::vector<int> expectedSteps;
  } cases[] = {
      {"two 15 ms frames", {0.015, 0.015}, {1, 2}},
      {"15, 15, 15, 15 ms", {0.015, 0.015, 0.015, 0.015}, {1, 2, 1, 2}},
      {"5 ms frames", {0.005, 0.005, 0.005}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    // A fresh world for each case, since the remainder is kept in the world.
    CWorld world;
    for (std::size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_EQ(world.Step(c.frames[i]), c.expectedSteps[i]) << c.name << ", frame " << i;
  }
}

}  // namespace
