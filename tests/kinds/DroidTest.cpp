// The droid bonus on a running level with the real physics engine: its lifetime and merging, the
// droid's catches and dip, its steering under the lowest falling ball, its blinking, and damaged
// definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/board/DroidEffect.h"
#include "tests/kinds/DroidScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using DroidEffectPtrT = boost::intrusive_ptr<CDroidEffect>;

class Droid : public DroidKindsScene {
 protected:
  // A droid effect of that definition on the board; null when the board refused it.
  DroidEffectPtrT Attach(const std::string& attributes = "time=\"10000\"", const char* name = "droid") {
    DroidEffectPtrT effect =
        Make<CDroidEffect>("droid_effect", "<effect name=\"" + std::string(name) + "\" " + attributes + "/>");
    if (!effect || !board->AddBoardEffect(effect)) return nullptr;
    return effect;
  }
  bool Listed(const CDroid* droid) const {
    for (const CTriggerObjectPtrT& object : level->GetTriggerObjects())
      if (object.get() == droid) return true;
    return false;
  }
};

TEST_F(Droid, LivesItsScaledTimeAndStartsUnderTheBoardAsABoxOfItsSize) {
  const DroidEffectPtrT effect = Attach();
  ASSERT_NE(effect, nullptr);
  EXPECT_FLOAT_EQ(effect->GetLifetime(), 5000.0f);  // 10000 x "green_bonuses_koef" 0.5
  const CDroidPtrT droid = effect->GetDroid();
  ASSERT_NE(droid, nullptr);
  EXPECT_TRUE(Listed(droid.get()));
  EXPECT_EQ(droid->GetLevel(), level.get());
  EXPECT_FLOAT_EQ(droid->GetPos().X, 512.0f);
  EXPECT_FLOAT_EQ(droid->GetPos().Y, 703.0f);
  EXPECT_EQ(droid->GetBody().GetKind(), CPhysicsBody::KindBox);
  EXPECT_EQ(droid->GetBody().GetSize(), Vector<float>(150.0f, 40.0f));
  EXPECT_TRUE(droid->GetBody().HasFlag(CPhysicsBody::FlagUndamped | CPhysicsBody::FlagTrigger));

  for (int i = 0; i < 250; ++i) LevelFrame();  // 5000 ms: not more than the lifetime yet
  EXPECT_FALSE(effect->IsFinished());
  EXPECT_FALSE(droid->IsDead());
  LevelFrame();
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_TRUE(droid->IsDead());
  EXPECT_FALSE(Listed(droid.get()));
  LevelFrame();
  EXPECT_TRUE(board->GetEffects().empty());
}

TEST_F(Droid, ASecondDroidAddsItsScaledTimeToTheRunningOne) {
  const DroidEffectPtrT first = Attach();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 10; ++i) LevelFrame();
  const DroidEffectPtrT second = Make<CDroidEffect>("droid_effect", "<effect name=\"droid\" time=\"4000\"/>");
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_EQ(second->GetDroid(), nullptr);
  EXPECT_FLOAT_EQ(first->GetLifetime(), 7000.0f);
  EXPECT_EQ(level->GetTriggerObjects().size(), 1u);

  // A droid of another name runs beside it.
  EXPECT_NE(Attach("time=\"1000\"", "other droid"), nullptr);
  EXPECT_EQ(level->GetTriggerObjects().size(), 2u);
}

TEST_F(Droid, ANewDroidIsNotMergedIntoOneThatHasFinished) {
  const DroidEffectPtrT first = Attach("time=\"100\"");
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 10 && !first->IsFinished(); ++i) LevelFrame();
  ASSERT_TRUE(first->IsFinished());
  ASSERT_EQ(board->GetEffects().size(), 1u);
  // It is still listed on the board until the board's next update: the new time must not go with it.
  const DroidEffectPtrT second = Attach();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsFinished());
  LevelFrame();
  EXPECT_FALSE(second->IsFinished());
  EXPECT_FALSE(second->GetDroid()->IsDead());
}

TEST_F(Droid, WithoutATimeItEndsAtItsFirstFrame) {
  const DroidEffectPtrT effect = Attach("");
  ASSERT_NE(effect, nullptr);
  EXPECT_FLOAT_EQ(effect->GetLifetime(), 0.0f);
  LevelFrame();
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_TRUE(effect->GetDroid()->IsDead());
}

TEST_F(Droid, OnlyABoardInALevelTakesIt) {
  const DroidEffectPtrT effect = Make<CDroidEffect>("droid_effect", "<effect name=\"droid\" time=\"1000\"/>");
  EXPECT_FALSE(level->AddEffect(effect));
  CBoardPtrT alone = MakeBoard();
  const DroidEffectPtrT other = Make<CDroidEffect>("droid_effect", "<effect name=\"droid\" time=\"1000\"/>");
  EXPECT_FALSE(alone->AddBoardEffect(other));
  EXPECT_TRUE(level->GetTriggerObjects().empty());
}

TEST_F(Droid, CatchesOnlyFreeFallingBallsAndSendsThemUpByTheBoardsRule) {
  const DroidEffectPtrT effect = Attach();
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  droid->SetPos(300.0f, 703.0f);
  struct Case {
    const char* name;
    float vx, vy;
    bool held;
    bool caught;
  } const cases[] = {
      {"moving up", 0.3f, -1.0f, false, false},
      {"moving sideways", 1.0f, 0.0f, false, false},
      {"held on the board", 0.0f, 1.0f, true, false},
      {"falling", 0.2f, 1.0f, false, true},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = AddBall(320.0f, 690.0f, c.vx, c.vy);
    if (c.held) ball->RaiseFlag(CBall::BallFlagStopped);
    const int plays = Plays();
    const Vector<float> before = ball->GetDirection();
    droid->OnBallEnter(ball.get());
    EXPECT_EQ(Plays(), plays + (c.caught ? 1 : 0)) << c.name;
    EXPECT_EQ(droid->GetPendingBalls().size(), c.caught ? 1u : 0u) << c.name;
    const Vector<float> expected = board->GetBounceDirection(Vector<float>(320.0f, 680.0f), droid->GetPos());
    LevelFrame();
    if (c.caught) {
      // On the board's top at its own x, leaving as the board would send it from the droid's centre.
      EXPECT_FLOAT_EQ(ball->GetPos().X, 320.0f) << c.name;
      EXPECT_FLOAT_EQ(ball->GetPos().Y, 700.0f - (40.0f + 20.0f) / 2.0f) << c.name;
      EXPECT_NEAR(ball->GetDirection().X, expected.X, 1e-4f) << c.name;
      EXPECT_NEAR(ball->GetDirection().Y, expected.Y, 1e-4f) << c.name;
      EXPECT_LT(ball->GetDirection().Y, 0.0f) << c.name;
    } else {
      EXPECT_NEAR(ball->GetDirection().X, before.X, 1e-4f) << c.name;
      EXPECT_NEAR(ball->GetDirection().Y, before.Y, 1e-4f) << c.name;
    }
    ball->SetDead(true);
    level->SweepDeadObjects();
  }

  // A ball that is not in play is not caught, only heard.
  CBallPtrT stray(new CBall(nullptr));
  stray->SetSpeed(300.0f);
  stray->SetDirection(0.0f, 1.0f);
  const int plays = Plays();
  droid->OnBallEnter(stray.get());
  EXPECT_EQ(Plays(), plays + 1);
  EXPECT_TRUE(droid->GetPendingBalls().empty());
}

TEST_F(Droid, ABoardThatDiedIsForgottenAndTheBallOnlyHeard) {
  const DroidEffectPtrT effect = Attach();
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  const CBallPtrT ball = AddBall(500.0f, 690.0f, 0.0f, 1.0f);
  board->SetDead(true);
  const int plays = Plays();
  droid->OnBallEnter(ball.get());
  EXPECT_EQ(Plays(), plays + 1);
  EXPECT_EQ(droid->GetBoard(), nullptr);
  EXPECT_TRUE(droid->GetPendingBalls().empty());
  const Vector<float> before = ball->GetPos();
  droid->UpdateAll();
  EXPECT_EQ(ball->GetPos(), before);
}

TEST_F(Droid, AFallingBallEnteringThroughThePhysicsIsCaught) {
  const DroidEffectPtrT effect = Attach();
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  // The board stands aside; the droid waits at x 800 and a ball falls onto it.
  board->SetPos(150.0f, 700.0f);
  droid->SetPos(800.0f, 703.0f);
  const CBallPtrT ball = AddBall(800.0f, 600.0f, 0.0f, 1.0f);
  for (int i = 0; i < 40 && droid->GetPendingBalls().empty(); ++i) PhysicsStep();
  ASSERT_EQ(droid->GetPendingBalls().size(), 1u);
  LevelFrame();
  EXPECT_FLOAT_EQ(ball->GetPos().Y, 670.0f);
  EXPECT_LT(ball->GetDirection().Y, -0.9f);  // the droid's centre: straight up
  EXPECT_EQ(droid->GetDipState(), CDroid::DipDown);
}

TEST_F(Droid, TheDipCarriesTimeOverAndSetsTheDroidsHeight) {
  const DroidEffectPtrT effect = Attach();
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  EXPECT_FLOAT_EQ(droid->GetBaseY(), 701.0f);
  const CBallPtrT ball = AddBall(500.0f, 690.0f, 0.0f, 1.0f);
  droid->OnBallEnter(ball.get());
  // 500 ms: 20 down at 0.05 takes 400, the other 100 bring it up by 3.
  LevelFrame(500.0);
  EXPECT_FLOAT_EQ(droid->GetDip(), 17.0f);
  EXPECT_EQ(droid->GetDipState(), CDroid::DipUp);
  EXPECT_FLOAT_EQ(droid->GetPos().Y, 701.0f + 17.0f + 3.0f);
  LevelFrame(500.0);
  EXPECT_FLOAT_EQ(droid->GetDip(), 2.0f);
  LevelFrame(100.0);
  EXPECT_FLOAT_EQ(droid->GetDip(), 0.0f);
  EXPECT_EQ(droid->GetDipState(), CDroid::DipRest);
  EXPECT_FLOAT_EQ(droid->GetPos().Y, 704.0f);
}

TEST_F(Droid, FollowsTheLowestFallingBallWithinTheLevelAtItsSpeed) {
  const DroidEffectPtrT effect = Attach("time=\"100000\"");
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  struct Case {
    const char* name;
    float y;
    bool followed;
  } const cases[] = {
      {"above the level", -10.0f, false},
      {"between -1 and 0", -0.5f, false},
      {"less than 5 above the board's top", 676.0f, false},
      {"more than 5 above the board's top", 674.0f, true},
      {"in the middle", 300.0f, true},
  };
  for (const Case& c : cases) {
    droid->SetPos(512.0f, 703.0f);
    const CBallPtrT ball = AddBall(10.0f, c.y, 0.0f, 1.0f);
    float x = droid->GetPos().X;
    for (int i = 0; i < 20; ++i) {
      LevelFrame();
      // At most 2000 x 20 / 1000 a frame.
      EXPECT_LE(std::fabs(droid->GetPos().X - x), 40.0f + 0.01f) << c.name;
      x = droid->GetPos().X;
    }
    // The ball at x 10: the droid stops with its half-width inside the level.
    EXPECT_FLOAT_EQ(droid->GetPos().X, c.followed ? 75.0f : 512.0f) << c.name;
    EXPECT_EQ(effect->GetTrackedBall() == ball, c.followed) << c.name;
    ball->SetDead(true);
    level->SweepDeadObjects();
  }

  // Of two falling balls the lower one; the right edge holds the droid too. A held one is not followed.
  droid->SetPos(512.0f, 703.0f);
  const CBallPtrT upper = AddBall(100.0f, 300.0f, 0.0f, 1.0f);
  const CBallPtrT held = AddBall(300.0f, 600.0f, 0.0f, 1.0f);
  held->RaiseFlag(CBall::BallFlagStopped);
  const CBallPtrT lower = AddBall(1020.0f, 500.0f, 0.0f, 1.0f);
  for (int i = 0; i < 20; ++i) LevelFrame();
  EXPECT_EQ(effect->GetTrackedBall(), lower);
  EXPECT_FLOAT_EQ(droid->GetPos().X, 1024.0f - 75.0f);
}

TEST_F(Droid, TheLandingPointChangesOnANewBallAfterEachCatchAndAtTheRepointTimes) {
  const DroidEffectPtrT effect =
      Attach("time=\"100000\" min_repoint_interval=\"1000\" max_repoint_interval=\"1000\" work_surface_part=\"0.8\"");
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  LevelFrame();  // the first repoint time (0) has passed
  EXPECT_FLOAT_EQ(effect->GetNextRepointTime(), 1000.0f);
  float target = droid->GetTargetOffset();
  EXPECT_LE(std::fabs(target), 0.8f);
  LevelFrame();
  EXPECT_EQ(droid->GetTargetOffset(), target) << "no reason to change";

  const CBallPtrT first = AddBall(400.0f, 300.0f, 0.0f, 1.0f);
  LevelFrame();
  EXPECT_NE(droid->GetTargetOffset(), target) << "a new ball";
  target = droid->GetTargetOffset();
  LevelFrame();
  EXPECT_EQ(droid->GetTargetOffset(), target) << "the same ball";

  const CBallPtrT caught = AddBall(500.0f, 690.0f, 0.0f, 1.0f);
  droid->OnBallEnter(caught.get());
  // Held from now on, so it is never followed: the change comes from the catch alone.
  caught->RaiseFlag(CBall::BallFlagStopped);
  LevelFrame();
  EXPECT_NE(droid->GetTargetOffset(), target) << "a catch";
  target = droid->GetTargetOffset();

  while (effect->GetElapsed() <= 1000.0f) {
    EXPECT_EQ(droid->GetTargetOffset(), target) << "before the repoint time";
    LevelFrame();
  }
  EXPECT_NE(droid->GetTargetOffset(), target) << "the repoint time";
  EXPECT_FLOAT_EQ(effect->GetNextRepointTime(), 2000.0f);

  // The current offset follows the target at 0.5 of the half-width per second.
  const float gap = std::fabs(droid->GetTargetOffset() - droid->GetCurrentOffset());
  LevelFrame(100.0);
  const float moved = gap - std::fabs(droid->GetTargetOffset() - droid->GetCurrentOffset());
  EXPECT_NEAR(moved, std::min(gap, 0.05f), 1e-5f);
}

// The droid drawn alone: the test board's middle top piece (magenta) at the droid, over black.
TEST_F(Droid, BlinksInItsLastSecondsWithTheAlphasOfItsDefinition) {
  // 20000 x 0.5: a lifetime of 10000.
  const DroidEffectPtrT effect = Attach(
      "time=\"20000\" blink_time=\"4000\" blink_show_time=\"200\" blink_invisible_time=\"200\""
      " visible_alpha=\"220\" invisible_alpha=\"70\" max_droid_speed=\"0\"");
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  droid->SetPos(300.0f, 703.0f);
  struct Case {
    double frame;  // ms
    float left;
    int alpha;
  } const cases[] = {
      {5000.0, 5000.0f, 220}, {1000.0, 4000.0f, 220}, {50.0, 3950.0f, 220},
      {151.0, 3799.0f, 70},   {99.0, 3700.0f, 70},   {1.0, 3699.0f, 70},
      {100.0, 3599.0f, 220},
  };
  for (const Case& c : cases) {
    LevelFrame(c.frame);
    EXPECT_FLOAT_EQ(effect->GetLifetime() - effect->GetElapsed(), c.left);
    EXPECT_FLOAT_EQ(effect->GetDrawAlpha(), static_cast<float>(c.alpha)) << c.left;
    const std::vector<std::uint32_t> pixels = Frame([&] { effect->PreDraw1(renderer.get()); });
    // Magenta (255, 0, 255) in the colour (250, 250, 250, alpha) over black.
    const std::uint32_t p = At(pixels, 300, 703 - 20 + 6);
    const int red = static_cast<int>((p >> 16) & 0xFF);
    EXPECT_NEAR(red, 250 * c.alpha / 255, 3) << c.left;
    EXPECT_EQ(p & 0xFF00u, 0u) << c.left;
  }
}

TEST_F(Droid, DamagedDefinitionsNeverCrashOrMoveAnythingToANonFinitePlace) {
  const char* const definitions[] = {
      "time=\"nan\" max_droid_speed=\"nan\" vertical_offset=\"nan\"",
      "time=\"1e38\" max_droid_speed=\"-5\" blink_time=\"1e38\" blink_show_time=\"0\" blink_invisible_time=\"0\"",
      "time=\"3e38\" max_droid_speed=\"3e38\" min_repoint_interval=\"0\" max_repoint_interval=\"0\""
      " visible_alpha=\"1e30\" invisible_alpha=\"-1e30\"",
      "time=\"1e9\" work_surface_part=\"1e30\" blink_time=\"2e9\" blink_show_time=\"-300\" blink_invisible_time=\"1e20\"",
      "time=\"-100\" min_repoint_interval=\"-1e38\" max_repoint_interval=\"1e38\" vertical_offset=\"-1e6\"",
      "time=\"inf\" work_surface_part=\"-inf\" max_droid_speed=\"1e-30\"",
  };
  for (const char* definition : definitions) {
    const DroidEffectPtrT effect = Attach(definition);
    ASSERT_NE(effect, nullptr) << definition;
    const CDroidPtrT droid = effect->GetDroid();
    const CBallPtrT a = AddBall(200.0f, 300.0f, 0.3f, 1.0f);
    const CBallPtrT b = AddBall(900.0f, 500.0f, -0.3f, 1.0f);
    for (int i = 0; i < 200 && !effect->IsFinished(); ++i) {
      if (i % 25 == 0) droid->OnBallEnter(i % 50 == 0 ? a.get() : b.get());
      PhysicsStep();
      LevelFrame();
      ASSERT_TRUE(Finite(droid->GetPos())) << definition;
      ASSERT_TRUE(std::isfinite(droid->GetDip())) << definition;
      ASSERT_TRUE(std::isfinite(effect->GetDrawAlpha())) << definition;
      for (const CBallPtrT& ball : {a, b}) {
        ASSERT_TRUE(Finite(ball->GetPos())) << definition;
        ASSERT_TRUE(Finite(ball->GetDirection())) << definition;
      }
      if (i % 10 == 0) Frame([&] { effect->PreDraw1(renderer.get()); });
    }
    effect->SetFinished(true);
    for (const CBallPtrT& ball : {a, b}) ball->SetDead(true);
    LevelFrame();
    LevelFrame();
  }
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// The whole loop: physics steps and level frames, the board away at the left end, balls falling
// slantwise from the right: the droid heads for each and sends it back up before it is lost.
TEST_F(Droid, ItFollowsFallingBallsAndCatchesThemBeforeTheyAreLost) {
  const DroidEffectPtrT effect = Attach("time=\"100000\" max_droid_speed=\"600\"");
  ASSERT_NE(effect, nullptr);
  board->SetPos(75.0f, 700.0f);
  struct Case {
    float x, vx;
  } const cases[] = {{700.0f, -0.5f}, {900.0f, -0.2f}, {300.0f, 0.6f}, {1000.0f, 0.0f}, {500.0f, 0.9f}};
  for (const Case& c : cases) {
    const CBallPtrT ball = AddBall(c.x, 300.0f, c.vx, 1.0f);
    bool rose = false;
    for (int i = 0; i < 200 && !rose; ++i) {
      PhysicsStep();
      LevelFrame();
      rose = ball->GetDirection().Y < 0.0f;
      ASSERT_LT(ball->GetPos().Y, 740.0f) << c.x << " lost at frame " << i << ", droid at "
                                          << effect->GetDroid()->GetPos().X;
    }
    EXPECT_TRUE(rose) << c.x;
    EXPECT_FLOAT_EQ(ball->GetPos().Y, 670.0f) << c.x;
    ball->SetDead(true);
    level->SweepDeadObjects();
  }
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// The level lets its board go (a life lost) and nothing else holds it: the board's end detaches
// the droid effect, and the droid, still listed until the level's next sweep, forgets the board.
TEST_F(Droid, ADroidOutlivingItsBoardNeverReachesIt) {
  DroidEffectPtrT effect = Attach();
  ASSERT_NE(effect, nullptr);
  const CDroidPtrT droid = effect->GetDroid();
  effect.reset();
  const CBallPtrT ball = AddBall(500.0f, 690.0f, 0.0f, 1.0f);
  droid->OnBallEnter(ball.get());
  ASSERT_EQ(droid->GetPendingBalls().size(), 1u);
  level->RemoveBoard();
  board.reset();
  EXPECT_TRUE(droid->IsDead());
  EXPECT_EQ(droid->GetBoard(), nullptr);
  const Vector<float> before = ball->GetPos();
  rig.Advance(20.0);
  droid->UpdateAll();
  droid->OnBallEnter(ball.get());
  EXPECT_EQ(ball->GetPos(), before);
  EXPECT_TRUE(droid->GetPendingBalls().empty());
  level->SweepDeadObjects();
  EXPECT_TRUE(level->GetTriggerObjects().empty());
}

}  // namespace
}  // namespace q5::test
