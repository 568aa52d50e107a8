// The radial force field: reading its keys (damaged ones included), counting whole periods, and
// the force the bricks of a running level get through their bodies.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "game/kinds/level/RadialForceField.h"
#include "tests/kinds/RailAirScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Sends the attributes through the real XML parser and Load, so tests see keys as a level file
// would give them. Load is expected to succeed for damaged numbers too. The checks are EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
CRadialForceField Field(const std::string& attributes) {
  wz::core::CSettings description;
  EXPECT_TRUE(description.LoadXmlString("<?xml version=\"1.0\"?>\n<effect " + attributes + "/>"));
  CRadialForceField field;
  EXPECT_TRUE(field.Load(description.GetChild(L"effect")));
  return field;
}

// One brick where it stands now.
std::vector<CLevel::BrickPosition> Only(const CBrickPtrT& brick) { return {{brick.get(), brick->GetPos()}}; }

using RadialField = RailAirKinds;

// The fields of a frame share one reading of the bricks' places; it is read again once the
// bricks may have moved (a physics step, a level update) or the list changed.
TEST_F(RadialField, BrickPositionsAreReadOnceAndAgainAfterAStepAnUpdateOrANewBrick) {
  CLevel& level = RealLevel();
  const CBrickPtrT first = LevelBrick(level, Vector<float>(300.0f, 300.0f));
  // Points into the level's own reading, so it is fetched again after every change to the list
  // instead of being kept.
  const std::vector<CLevel::BrickPosition>* read = &level.GetBrickPositions();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].brick, first.get());
  // Moved without a step: the frame's reading stands.
  first->GetBody().SetPosition(320.0f, 300.0f, false);
  // The body already stands at 320, yet the reading still says 300: fields applied within one
  // frame all work from the same places.
  EXPECT_FLOAT_EQ(level.GetBrickPositions()[0].position.X, 300.0f);
  Physics();
  EXPECT_NEAR(level.GetBrickPositions()[0].position.X, 320.0f, 0.5f) << "read again after a step";
  first->GetBody().SetPosition(340.0f, 300.0f, false);
  // No physics step runs here, so the level update alone must make the reading stale.
  level.Update();
  EXPECT_NEAR(level.GetBrickPositions()[0].position.X, 340.0f, 0.5f) << "read again after an update";
  const CBrickPtrT second = LevelBrick(level, Vector<float>(400.0f, 300.0f));
  read = &level.GetBrickPositions();
  ASSERT_EQ(read->size(), 2u) << "a new brick joins the reading";
  EXPECT_EQ((*read)[1].brick, second.get());
  EXPECT_FLOAT_EQ((*read)[1].position.X, 400.0f);
  // A dead brick leaves the list at the sweep, and the reading with it.
  first->SetDead(true);
  // SetDead only marks the brick; the sweep takes it off the list, and the second brick then moves
  // up to index 0.
  level.SweepDeadObjects();
  read = &level.GetBrickPositions();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].brick, second.get());
}

TEST_F(RadialField, KeysReadWithAShortPeriodRaisedAndDamagedNumbersKeptAsAbsent) {
  // Without keys the period is 1 and the rest 0. A period of 0 or less is raised to 0.1 without a
  // warning, and a negative force is valid. Text, nan, inf and 1e40, which is beyond the range of
  // a float, leave the default in place and log a warning.
  const struct Case {
    const char* attributes;
    float period, outer, innerForce;
    bool warned;
  } cases[] = {
      {"", 1.0f, 0.0f, 0.0f, false},
      {"apply_force_period=\"0\"", 0.1f, 0.0f, 0.0f, false},
      {"apply_force_period=\"-50\"", 0.1f, 0.0f, 0.0f, false},
      {"apply_force_period=\"250\" max_effect_radius=\"80\" min_radius_force=\"-3\"", 250.0f, 80.0f, -3.0f, false},
      {"apply_force_period=\"nan\"", 1.0f, 0.0f, 0.0f, true},
      {"apply_force_period=\"inf\"", 1.0f, 0.0f, 0.0f, true},
      {"max_effect_radius=\"wide\"", 1.0f, 0.0f, 0.0f, true},
      {"min_radius_force=\"1e40\"", 1.0f, 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so a warning from an earlier one cannot count for this one.
    wz::test::LogCapture log;
    const CRadialForceField field = Field(c.attributes);
    EXPECT_FLOAT_EQ(field.GetPeriod(), c.period) << c.attributes;
    EXPECT_FLOAT_EQ(field.GetOuterRadius(), c.outer) << c.attributes;
    EXPECT_FLOAT_EQ(field.GetInnerForce(), c.innerForce) << c.attributes;
    EXPECT_EQ(log.ContainsText(L"Radial force field"), c.warned) << c.attributes;
  }
}

TEST_F(RadialField, WholePeriodsAreCountedAndTheRestKept) {
  CRadialForceField hundred = Field("apply_force_period=\"100\"");
  // At 40 ms a frame the sum runs 40, 80, 120: one period, 20 left. Then 60 and 100: another
  // period, 0 left, and 40 again.
  const bool expected[] = {false, false, true, false, true, false};
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_EQ(hundred.Tick(40.0f), expected[frame]) << "frame " << frame + 1;
    // The pending count belongs to the latest Tick only and falls back to 0 in a frame that
    // completes no period.
    EXPECT_EQ(hundred.GetPendingPeriods(), expected[frame] ? 1 : 0) << "frame " << frame + 1;
  }
  CRadialForceField ten = Field("apply_force_period=\"10\"");
  EXPECT_TRUE(ten.Tick(-35.0f));  // a countdown's delta counts by its size
  // A size of 35 holds three periods of 10 and leaves 5.
  EXPECT_EQ(ten.GetPendingPeriods(), 3);
  EXPECT_NEAR(ten.GetAccumulatedTime(), 5.0f, 1e-4f);
  // Huge deltas stay within the count's range.
  CRadialForceField fast;
  // Converting so large a quotient to an integer type that cannot hold it is undefined in C++, so
  // the count has to be limited first. A positive count and a finite rest show that it was.
  EXPECT_TRUE(fast.Tick(3.0e38f));
  EXPECT_GT(fast.GetPendingPeriods(), 0);
  EXPECT_TRUE(std::isfinite(fast.GetAccumulatedTime()));
}

TEST_F(RadialField, BricksInTheRingGetTheForceOfTheirDistanceTowardTheBall) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);  // medium: diameter 50
  ball->GetBody().SetPosition(500.0f, 400.0f, false);
  const float r = ball->GetDiameter() / 2.0f;
  // The radii in the keys are measured from the ball's surface, so its radius is added to both.
  ASSERT_FLOAT_EQ(r, 25.0f);
  // Inner edge at 25 + 20 = 45 (force 100), outer at 25 + 120 = 145 (force 300).
  CRadialForceField field = Field(
      "min_effect_radius=\"20\" max_effect_radius=\"120\" min_radius_force=\"100\" max_radius_force=\"300\""
      " apply_force_period=\"20\"");
  // The distances to the ball are 45, 95, 145, 154 and 30. The first and third lie exactly on the
  // edges, which belong to the ring; 95 is halfway, for a force of 200; 154 and 30 fall outside
  // and get nothing.
  const CBrickPtrT inner = LevelBrick(level, Vector<float>(545.0f, 400.0f));
  const CBrickPtrT middle = LevelBrick(level, Vector<float>(500.0f, 495.0f));
  const CBrickPtrT outer = LevelBrick(level, Vector<float>(355.0f, 400.0f));
  const CBrickPtrT beyond = LevelBrick(level, Vector<float>(500.0f, 246.0f));
  const CBrickPtrT within = LevelBrick(level, Vector<float>(500.0f, 430.0f));
  // Tick has to come before ApplyToBricks, which applies the force once for each period that Tick
  // counted.
  ASSERT_TRUE(field.Tick(20.0f));
  field.ApplyToBricks(*ball, level.GetBrickPositions());
  Physics();
  // The inner brick got a force of 100, so this is the speed one unit of force gives. Dividing by
  // it turns the other speeds back into forces without knowing a brick's mass.
  const float unit = Length(inner->GetBody().GetVelocity()) / 100.0f;
  ASSERT_GT(unit, 0.0f);
  EXPECT_LT(inner->GetBody().GetVelocity().X, 0.0f);  // pulled toward the ball
  EXPECT_GT(outer->GetBody().GetVelocity().X, 0.0f);
  EXPECT_LT(middle->GetBody().GetVelocity().Y, 0.0f);
  EXPECT_NEAR(Length(middle->GetBody().GetVelocity()) / unit, 200.0f, 0.5f);
  EXPECT_NEAR(Length(outer->GetBody().GetVelocity()) / unit, 300.0f, 0.5f);
  EXPECT_FLOAT_EQ(Length(beyond->GetBody().GetVelocity()), 0.0f);
  EXPECT_FLOAT_EQ(Length(within->GetBody().GetVelocity()), 0.0f);

  // Three periods in one frame: three times the push; a negative force pushes away.
  const CBrickPtrT second = LevelBrick(level, Vector<float>(545.0f, 300.0f));
  (void)second;
  CRadialForceField pushing = Field(
      "min_effect_radius=\"20\" max_effect_radius=\"120\" min_radius_force=\"-100\" max_radius_force=\"-100\""
      " apply_force_period=\"10\"");
  const CBrickPtrT pushed = LevelBrick(level, Vector<float>(600.0f, 400.0f));
  // 35 ms hold three periods of 10, so the force of -100 counts as 300. The brick stands 100 to
  // the right of the ball, inside the ring, and being pushed away means a positive X.
  ASSERT_TRUE(pushing.Tick(35.0f));
  pushing.ApplyToBricks(*ball, Only(pushed));
  Physics();
  EXPECT_GT(pushed->GetBody().GetVelocity().X, 0.0f);
  EXPECT_NEAR(Length(pushed->GetBody().GetVelocity()) / unit, 300.0f, 1.0f);
}

TEST_F(RadialField, EqualRadiiMoveNothingAndTheBallsMassScalesTheForce) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  ball->GetBody().SetPosition(500.0f, 400.0f, false);
  // A ring of no width leaves nothing to divide by when the force is interpolated between its
  // edges. The brick stands exactly on it, at 25 + 50 = 75, and must still get no force.
  CRadialForceField flat = Field("min_effect_radius=\"50\" max_effect_radius=\"50\" min_radius_force=\"100\""
                                 " max_radius_force=\"100\"");
  const CBrickPtrT onEdge = LevelBrick(level, Vector<float>(575.0f, 400.0f));
  // Five periods of the default 1 ms are pending, so the brick's rest cannot come from a lack of
  // periods.
  ASSERT_TRUE(flat.Tick(5.0f));
  flat.ApplyToBricks(*ball, level.GetBrickPositions());
  Physics();
  EXPECT_FLOAT_EQ(Length(onEdge->GetBody().GetVelocity()), 0.0f);

  const CRadialForceField scaled = Field("max_mass_apply_koef=\"0.5\"");
  // The medium ball, size 2, is the reference with a scale of 1. With a coefficient of 0.5 the
  // scale stays between 0.5 and 1.5: both smaller sizes get 0.5, and the larger ones rise in steps
  // of 0.25.
  const struct Case {
    int size;
    float scale;
  } cases[] = {{0, 0.5f}, {1, 0.5f}, {2, 1.0f}, {3, 1.25f}, {4, 1.5f}};
  for (const Case& c : cases) {
    ball->SetMass(CBall::GetSizeMass(c.size));
    EXPECT_FLOAT_EQ(scaled.MassScale(*ball), c.scale) << "size " << c.size;
  }
  // Through the bodies: a giant ball's pull is 1.5 times a medium one's at the same distance.
  CRadialForceField pull = Field("min_effect_radius=\"0\" max_effect_radius=\"200\" min_radius_force=\"100\""
                                 " max_radius_force=\"100\" max_mass_apply_koef=\"0.5\" apply_force_period=\"20\"");
  // One Tick serves both calls below: applying the force does not use up the pending periods.
  ASSERT_TRUE(pull.Tick(20.0f));
  const CBrickPtrT a = LevelBrick(level, Vector<float>(500.0f, 250.0f));
  const CBrickPtrT b = LevelBrick(level, Vector<float>(500.0f, 550.0f));
  // The mass counts at the moment of ApplyToBricks, so one ball can stand in for two sizes before
  // a single physics step. Both bricks are 150 away, and the ratio of their speeds cancels their
  // own mass.
  ball->SetMass(CBall::GetSizeMass(2));
  pull.ApplyToBricks(*ball, Only(a));
  ball->SetMass(CBall::GetSizeMass(4));
  pull.ApplyToBricks(*ball, Only(b));
  Physics();
  EXPECT_NEAR(Length(b->GetBody().GetVelocity()) / Length(a->GetBody().GetVelocity()), 1.5f, 1e-3f);
}

TEST_F(RadialField, DamagedDescriptionsNeverGiveABodyANonFiniteForce) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  ball->GetBody().SetPosition(500.0f, 400.0f, false);
  const CBrickPtrT near = LevelBrick(level, Vector<float>(540.0f, 400.0f));
  const CBrickPtrT far = LevelBrick(level, Vector<float>(900.0f, 400.0f));
  // Each line aims at another way to leave the finite range: keys that are no numbers, negative
  // radii in reverse order, forces whose difference of 6e38 overflows a float, a ring almost
  // without width, and a damaged period and coefficient.
  const char* const cases[] = {
      "min_effect_radius=\"nan\" max_effect_radius=\"nan\" min_radius_force=\"nan\" max_radius_force=\"nan\"",
      "min_effect_radius=\"-100\" max_effect_radius=\"-400\" min_radius_force=\"10\" max_radius_force=\"20\"",
      "min_effect_radius=\"0\" max_effect_radius=\"1000\" min_radius_force=\"3e38\" max_radius_force=\"-3e38\""
      " max_mass_apply_koef=\"3e38\" apply_force_period=\"-1\"",
      "min_effect_radius=\"0\" max_effect_radius=\"0.00001\" min_radius_force=\"1\" max_radius_force=\"3e38\"",
      "apply_force_period=\"text\" max_mass_apply_koef=\"inf\"",
  };
  for (const char* attributes : cases) {
    CRadialForceField field = Field(attributes);
    // A long delta piles up many periods, which multiplies the force further. The result is not
    // checked, since only finite motion matters here.
    field.Tick(1000.0f);
    field.ApplyToBricks(*ball, level.GetBrickPositions());
    Physics();
    // The same two bricks serve all cases, so a non-finite velocity could carry over into later
    // ones; the first case reported is the one to look at.
    EXPECT_TRUE(Finite(near->GetBody().GetVelocity())) << attributes;
    EXPECT_TRUE(Finite(far->GetBody().GetVelocity())) << attributes;
    EXPECT_TRUE(Finite(near->GetPos())) << attributes;
  }
}

}  // namespace
}  // namespace q5::test
