// Scripted brick motion on "animation_timer" with the real physics: a static brick follows its
// move or turn one step after each update; a force pushes a dynamic one harder with each step.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/core/Timer.h"
#include "game/level/AnimatedObjectState.h"
#include "game/objects/BrickMotionEffects.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// The motion effects take their time from "animation_timer", so the fixture attaches that timer
// before any brick is given a motion.
class BrickMotion : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    animation = rig.GetTimeManager().AttachTimer(L"animation_timer", nullptr);
  }
  // Bricks start out non-static, and moves and turns are refused on those, so the state is set
  // here, after the position.
  CBrickPtrT StaticBrick(float x, float y) {
    CBrickPtrT brick(new CBrick(nullptr));
    brick->GetBody().SetPosition(x, y, false);
    brick->SetPhysicalState(CPhysicsBody::PhysicalStatic);
    return brick;
  }
  // Time passes, the brick's effects place it, and the physics step carries it there.
  void Step(CBrick& brick, float ms) {
    // The order matters: the update reads the new time, and the frame after it carries the body to
    // the place the update chose. With the frame first, the checks would see the previous step.
    rig.Advance(ms);
    brick.UpdateAll();
    Frames(1);
  }
  // Gives null when no effect has that name or when it is not a motion, so callers that use the
  // result directly rely on the motion being attached.
  static CBrickMotionEffect* Motion(const CBrick& brick, const wchar_t* name) {
    return dynamic_cast<CBrickMotionEffect*>(brick.FindEffect(name));
  }
  void At(const CBrick& brick, float x, float y, const char* when) {
    EXPECT_NEAR(brick.GetPos().X, x, 0.2f) << when;
    EXPECT_NEAR(brick.GetPos().Y, y, 0.2f) << when;
  }

  // Not owned by the fixture; kept so that a test can pause the motions.
  wz::core::CTimer* animation = nullptr;
};

TEST_F(BrickMotion, MoveToSlidesAStaticBrickAndEnds) {
  CBrickPtrT brick = StaticBrick(0, 0);
  ASSERT_TRUE(brick->MoveTo(100, 200, 1000));
  EXPECT_TRUE(brick->IsMoving());
  Step(*brick, 500);
  At(*brick, 50, 100, "half way");
  Step(*brick, 500);
  At(*brick, 100, 200, "at the end");
  // The effect that reached its end is still attached and only marked as finished. The next
  // UpdateAll drops it, so IsMoving stays true for one update longer than the motion.
  EXPECT_TRUE(Motion(*brick, L"brick_move_effect_from_script")->IsFinished());
  brick->UpdateAll();
  EXPECT_FALSE(brick->IsMoving());
}

TEST_F(BrickMotion, ASecondMoveReplacesTheFirstAndStartsWhereTheBrickIs) {
  CBrickPtrT brick = StaticBrick(0, 0);
  ASSERT_TRUE(brick->MoveTo(100, 200, 1000));
  Step(*brick, 500);
  ASSERT_TRUE(brick->MoveTo(0, 0, 1000));
  // Both moves share one name, and the newer one replaces the older, so two targets do not pull at
  // the brick.
  EXPECT_EQ(brick->GetEffects().size(), 1u);
  Step(*brick, 500);
  // The new move starts from (50, 100), where the first was cut off. Half of the way to (0, 0) is
  // (25, 50).
  At(*brick, 25, 50, "half way back from (50, 100)");
  // The delta counts from the current place and not from the target of the running move: 25 + 10
  // gives 35, and y stays 50.
  EXPECT_TRUE(brick->MoveByDelta(10, 0, 0));
  Step(*brick, 0);
  At(*brick, 35, 50, "a delta from where it is");
  // Takes effect at once, without waiting for an update as a finished move does.
  brick->StopMoving();
  EXPECT_FALSE(brick->IsMoving());
}

TEST_F(BrickMotion, TimeZeroPlacesTheBrickAtTheEnd) {
  CBrickPtrT brick = StaticBrick(0, 0);
  // A duration of 0 must not lead to a division by it: the first update places the brick at the
  // target and finishes the move.
  ASSERT_TRUE(brick->MoveTo(100, 200, 0));
  Step(*brick, 0);
  At(*brick, 100, 200, "a move of no time");
  EXPECT_TRUE(Motion(*brick, L"brick_move_effect_from_script")->IsFinished());
  ASSERT_TRUE(brick->Rotate(100, 100, 90, 0, false));
  Step(*brick, 0);
  // The offset from the centre is (0, 100). A positive quarter turn makes (x, y) into (-y, x),
  // here (-100, 0), so the brick lands at (0, 100).
  At(*brick, 0, 100, "a turn of no time: (100, 200) a quarter about (100, 100)");
  EXPECT_TRUE(Motion(*brick, L"brick_rotate_effect_from_script")->IsFinished());
}

TEST_F(BrickMotion, RotateSwingsAboutTheCentreAndTurnsOnlyWhenAsked) {
  CBrickPtrT kept = StaticBrick(200, 100);
  // The last argument says whether the brick itself turns. With false it travels along the circle
  // of radius 100 and keeps its angle of 0.
  ASSERT_TRUE(kept->Rotate(100, 100, 90, 1000, false));
  Step(*kept, 500);
  // After 500 of 1000 ms the turn is 45 degrees, and 100 * cos 45 is 70.71 on both axes.
  At(*kept, 100 + 70.71f, 100 + 70.71f, "an eighth of a turn");
  Step(*kept, 500);
  At(*kept, 100, 200, "a quarter");
  EXPECT_NEAR(kept->GetAngle(), 0.0f, 1e-4f);
  EXPECT_TRUE(kept->IsRotating());
  kept->UpdateAll();
  EXPECT_FALSE(kept->IsRotating());

  CBrickPtrT turned = StaticBrick(200, 100);
  ASSERT_TRUE(turned->Rotate(100, 100, 90, 1000, true));
  Step(*turned, 1000);
  At(*turned, 100, 200, "a quarter, turning");
  // 90 degrees at about 0.0174528 radians each. This is slightly below pi / 2, and the tolerance
  // covers the difference.
  EXPECT_NEAR(turned->GetAngle(), 1.57075f, 1e-4f);
}

TEST_F(BrickMotion, NonStaticBricksRefuseMovesAndTurns) {
  CBrickPtrT brick(new CBrick(nullptr));
  brick->GetBody().SetPosition(100, 100, false);
  // The text comes back through an optional last argument, and it names the call that was refused.
  std::string refusal;
  EXPECT_FALSE(brick->MoveTo(1, 2, 100, &refusal));
  EXPECT_EQ(refusal, "Cannot use \"MoveTo\" on non-static brick!");
  EXPECT_FALSE(brick->MoveByDelta(1, 2, 100, &refusal));
  EXPECT_EQ(refusal, "Cannot use \"MoveByDelta\" on non-static brick!");
  EXPECT_FALSE(brick->Rotate(1, 2, 90, 100, true, &refusal));
  EXPECT_EQ(refusal, "Cannot use \"Rotate\" on non-static brick!");
  EXPECT_TRUE(brick->GetEffects().empty());
  EXPECT_TRUE(brick->ApplyForceOverTime(1, 0, 10, 100)) << "forces need a moving brick";
}

TEST_F(BrickMotion, ValuesBeyondReachAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CBrickPtrT brick = StaticBrick(100, 100);
  const struct {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so one table can hold calls of
    // different shapes. Each puts the bad value in one argument and keeps the others valid, which
    // pins a refusal to that argument.
    bool (*call)(CBrick&, float, std::string*);
  } calls[] = {
      {"MoveTo x", [](CBrick& b, float v, std::string* r) { return b.MoveTo(v, 0, 100, r); }},
      {"MoveTo y", [](CBrick& b, float v, std::string* r) { return b.MoveTo(0, v, 100, r); }},
      {"MoveTo time", [](CBrick& b, float v, std::string* r) { return b.MoveTo(0, 0, v, r); }},
      {"MoveByDelta dx", [](CBrick& b, float v, std::string* r) { return b.MoveByDelta(v, 0, 100, r); }},
      {"MoveByDelta time", [](CBrick& b, float v, std::string* r) { return b.MoveByDelta(0, 0, v, r); }},
      {"Rotate cx", [](CBrick& b, float v, std::string* r) { return b.Rotate(v, 0, 90, 100, true, r); }},
      {"Rotate cy", [](CBrick& b, float v, std::string* r) { return b.Rotate(0, v, 90, 100, true, r); }},
      {"Rotate angle", [](CBrick& b, float v, std::string* r) { return b.Rotate(0, 0, v, 100, true, r); }},
      {"Rotate time", [](CBrick& b, float v, std::string* r) { return b.Rotate(0, 0, 90, v, true, r); }},
      {"force", [](CBrick& b, float v, std::string* r) { return b.ApplyForceOverTime(v, 0, 10, 100, r); }},
      {"force time", [](CBrick& b, float v, std::string* r) { return b.ApplyForceOverTime(1, 0, 10, v, r); }},
  };
  for (const auto& c : calls) {
    // 1e20 is finite, so a check for NaN and infinity alone would let it through; the range has to
    // be limited as well.
    for (const float bad : {nan, inf, -inf, 1e20f}) {
      std::string refusal;
      EXPECT_FALSE(c.call(*brick, bad, &refusal)) << c.name << " " << bad;
      EXPECT_NE(refusal.find("Cannot use"), std::string::npos) << c.name << " " << bad;
    }
  }
  // A refused call must leave nothing attached, not even an effect that would do nothing.
  EXPECT_TRUE(brick->GetEffects().empty());
  Frames(1);
  At(*brick, 100, 100, "untouched");
}

TEST_F(BrickMotion, ForceGrowsByWholeStepsUntilTheCountdownEnds) {
  CBrickPtrT zero(new CBrick(nullptr));
  // A step of 0 cannot divide the time into steps, so the effect falls back to 5.
  ASSERT_TRUE(zero->ApplyForceOverTime(1, 0, 0, 100));
  auto* defaulted =
      dynamic_cast<CBrickApplyForceOverTimeEffect*>(zero->FindEffect(L"brick_apply_force_effect_from_script"));
  ASSERT_NE(defaulted, nullptr);
  EXPECT_EQ(defaulted->GetStep(), 5);

  // An undamped brick away from the walls: each step's change of speed measures that update's
  // push, at the centre, so it does not turn.
  CBrickPtrT brick(new CBrick(nullptr));
  brick->GetBody().SetPosition(500, 300, false);
  brick->GetBody().RaiseFlag(CPhysicsBody::FlagUndamped);
  ASSERT_TRUE(brick->ApplyForceOverTime(1000, 0, 100, 1000));
  // The update applies the force and the physics frame inside Step turns it into speed, so the
  // difference belongs to that one update.
  auto push = [&](float ms) {
    const float before = brick->GetBody().GetVelocity().X;
    Step(*brick, ms);
    return brick->GetBody().GetVelocity().X - before;
  };
  EXPECT_NEAR(push(50), 0.0f, 1e-4f) << "no whole step yet";
  const float first = push(50);  // 100 ms: multiplier 0.1
  ASSERT_GT(first, 0.0f);
  // Each 100 ms adds one step of 0.1, so the push of step k is k times the first. The tolerance
  // grows with k to stay at one percent.
  for (int k = 2; k <= 9; ++k) EXPECT_NEAR(push(100) / first, static_cast<float>(k), 0.01f * k) << "step " << k;
  EXPECT_NEAR(push(100) / first, 10.0f, 0.1f) << "the last update pushes with 1.0";
  // 50 + 50 + 8 * 100 + 100 ms make up the full 1000, so the countdown ends in the same update
  // that gives the strongest push.
  EXPECT_TRUE(brick->FindEffect(L"brick_apply_force_effect_from_script")->IsFinished());
  EXPECT_NEAR(brick->GetBody().GetAngularVelocity(), 0.0f, 1e-4f);
  brick->UpdateAll();
  EXPECT_FALSE(brick->IsApplyingForce());
}

TEST_F(BrickMotion, PausingTheAnimationTimerPausesEveryMotion) {
  CBrickPtrT brick = StaticBrick(100, 100);
  ASSERT_TRUE(brick->MoveTo(200, 100, 1000));
  ASSERT_TRUE(brick->Rotate(0, 0, 90, 1000, true));
  ASSERT_TRUE(brick->ApplyForceOverTime(1, 0, 10, 1000));
  ASSERT_EQ(brick->GetEffects().size(), 3u);
  // No update of the brick runs in this test: the effects' own timers advance with the time
  // manager.
  rig.Advance(100);
  animation->Pause(true);
  // These 400 ms must be lost to all three motions; otherwise they would show 500, 500 and 500.
  rig.Advance(400);
  const struct {
    const wchar_t* name;
    float time;  // the force counts down
  } held[] = {{L"brick_move_effect_from_script", 100.0f},
              {L"brick_rotate_effect_from_script", 100.0f},
              {L"brick_apply_force_effect_from_script", 900.0f}};
  for (const auto& h : held) EXPECT_NEAR(Motion(*brick, h.name)->GetTimer()->GetTime(), h.time, 0.01f) << "paused";
  animation->Pause(false);
  // 100 ms before the pause and 100 after it make 200, so the paused time is not caught up later.
  rig.Advance(100);
  EXPECT_NEAR(Motion(*brick, L"brick_move_effect_from_script")->GetTimer()->GetTime(), 200.0f, 0.01f);
}

TEST_F(BrickMotion, AttachingStopsTheKeyStateAnimation) {
  CBrickPtrT brick = StaticBrick(100, 100);
  brick->PlayAnimation();
  // Without this check the test would also pass if the animation had never started.
  ASSERT_FALSE(brick->GetAnimation().IsNotPlaying());
  ASSERT_TRUE(brick->MoveTo(200, 100, 1000));
  EXPECT_TRUE(brick->GetAnimation().IsStopped());
  // Started again, so that the force too has a running animation to stop.
  brick->PlayAnimation();
  ASSERT_TRUE(brick->ApplyForceOverTime(1, 0, 10, 1000));
  EXPECT_TRUE(brick->GetAnimation().IsStopped());
}

TEST_F(BrickMotion, OnlyABrickTakesAMotion) {
  CEffectOwner owner;
  // A refused effect is held by nothing but the temporary pointer, and goes with it.
  EXPECT_FALSE(owner.AddEffect(CEffectPtrT(new CBrickMoveEffect(L"m", 1, 2, 100))));
  EXPECT_FALSE(owner.AddEffect(CEffectPtrT(new CBrickRotateEffect(L"r", 1, 2, 1, 100, true))));
  EXPECT_FALSE(owner.AddEffect(CEffectPtrT(new CBrickApplyForceOverTimeEffect(L"f", 1, 2, 10, 100))));
  EXPECT_TRUE(owner.GetEffects().empty());
}

}  // namespace
}  // namespace q5::test
