// The ball transformer and the ball generator on a running level: balls taken up, effects given,
// clones made, held and released, reloads on "bonus_main_timer", the ball limit.

#include <cmath>

#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/kinds/ball/BallSizeSpeedEffects.h"
#include "tests/kinds/SpecialObjectsScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Null comes back both for a ball with no effect and for one with several, so a single null check
// in a test rules out a missing effect and a doubled one. The pointer is borrowed: the ball's own
// list owns the effect.
const CBallEffect* OnlyBallEffect(const CBall& ball) {
  return ball.GetBallEffects().size() == 1 ? ball.GetBallEffects().front().get() : nullptr;
}

// Takes its ball out of play from inside the ball's own update, as a ball carried off does.
class HideOwnBall71 : public CBallEffect {
 public:
  // The level is kept as a bare pointer, so it has to outlive every ball that carries this effect.
  explicit HideOwnBall71(CLevel* level) : CBallEffect(L"hide_own_ball"), m_Level(level) {}
  void Update() override {
    CBallEffect::Update();
    // The effect acts once. Without m_Done a later update would try to hide a ball that is already
    // out of play, and the flag is set before HideBall so that it already holds if the call leads
    // back here.
    if (CBall* ball = GetBall(); ball && !m_Done) {
      m_Done = true;
      m_Level->HideBall(CBallPtrT(ball));
    }
  }
  // A clone starts with m_Done false, so it hides the ball it is given even when the effect it
  // came from has already acted.
  CBallEffectPtrT Clone() const override { return new HideOwnBall71(m_Level); }

 private:
  CLevel* m_Level;
  bool m_Done = false;
};

}  // namespace

using Transformer71 = SpecialKinds71;
using Generator71 = SpecialKinds71;

// Both balls enter before the level is updated, so they compete for the same frame. Serving the
// first puts the transformer to sleep, and the second gets nothing, neither now nor later.
TEST_F(Transformer71, OfTwoBallsInAFrameOnlyTheFirstGetsTheImplEffectForItsOwnTime) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_transformer\" id=\"t\" pos=\"300 300\"/>");
  CBallTransformer* transformer = Special<CBallTransformer>(level);
  ASSERT_NE(transformer, nullptr);
  const CBallPtrT first = BallAt(level, 300.0f, 300.0f);
  const CBallPtrT second = BallAt(level, 300.0f, 300.0f);
  transformer->OnBallEnter(first.get());
  transformer->OnBallEnter(second.get());
  LevelFrame(level);
  const CBallEffect* given = OnlyBallEffect(*first);
  ASSERT_NE(given, nullptr);
  // The concrete type shows which effect was given; the remaining time below shows whose duration
  // was used.
  EXPECT_NE(dynamic_cast<const CBallChangeSpeedEffect*>(given), nullptr);
  // The description says 3000 ms ("speed_up" itself 500): the transformer's 10000 wins.
  EXPECT_GT(given->GetRemainingTime(), 9000.0f);
  EXPECT_TRUE(second->GetBallEffects().empty());
  EXPECT_FALSE(transformer->IsReady());
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
  // Sleeping: a ball entering now is not queued, and nothing is given later.
  const CBallPtrT third = BallAt(level, 300.0f, 300.0f);
  // Entering is refused at the door while the transformer sleeps, so the empty queue is enough to
  // show that no effect can follow after the reload.
  transformer->OnBallEnter(third.get());
  EXPECT_TRUE(transformer->GetQueue().empty());
}

// A frame is 20 ms. The frame that gives the effect leaves the reload timer at 0, so 100 more
// frames bring it to 2000 ms and the 101st to 2020 ms. The comparison with the reload time is
// strict, so only the last one wakes the transformer.
TEST_F(Transformer71, IsReadyAgainOnTheFirstFrameBeyondItsReloadTime) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_transformer\" id=\"t\" pos=\"300 300\"/>");
  CBallTransformer* transformer = Special<CBallTransformer>(level);
  ASSERT_NE(transformer, nullptr);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f);
  transformer->OnBallEnter(ball.get());
  LevelFrame(level);
  ASSERT_FALSE(transformer->IsReady());
  // Exactly 2000 ms is not beyond the reload time.
  for (int i = 0; i < 100; ++i) LevelFrame(level);
  // This pins the timer to the boundary itself. Without it, the check that the transformer still
  // sleeps could pass merely because the timer was running late.
  ASSERT_NEAR(transformer->GetReloadTimer()->GetTime(), 2000.0f, 0.01f);
  EXPECT_FALSE(transformer->IsReady());
  EXPECT_EQ(Count(Sounds(), "brick_2"), 0);
  LevelFrame(level);
  EXPECT_TRUE(transformer->IsReady());
  EXPECT_EQ(Count(Sounds(), "brick_2"), 1) << "restore sound";
  EXPECT_TRUE(transformer->GetRegenerationSystem().IsRestarted());
}

// The reload is measured on "bonus_main_timer" and not on the level's frames, so whatever pauses
// that timer also holds the reload where it is.
TEST_F(Transformer71, PausingTheBonusTimerStopsTheReload) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_transformer\" id=\"t\" pos=\"300 300\"/>");
  CBallTransformer* transformer = Special<CBallTransformer>(level);
  ASSERT_NE(transformer, nullptr);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f);
  transformer->OnBallEnter(ball.get());
  LevelFrame(level);
  scene.Time().GetTimer(L"bonus_main_timer")->Pause(true);
  // 150 frames are 3000 ms, well past the 2000 ms reload, so a reload that ignored the pause would
  // have ended here.
  for (int i = 0; i < 150; ++i) LevelFrame(level);
  EXPECT_FALSE(transformer->IsReady());
  scene.Time().GetTimer(L"bonus_main_timer")->Pause(false);
  // 101 frames make 2020 ms, the shortest run that goes beyond the reload time when none of it has
  // been used up before the pause.
  for (int i = 0; i < 101; ++i) LevelFrame(level);
  EXPECT_TRUE(transformer->IsReady());
}

// Sleep follows only from an effect really given. When the ball cannot be given one, the
// transformer must not spend its reload on it and stays ready for the next ball.
TEST_F(Transformer71, AnEffectThatIsMissingOrNotABallEffectLeavesTheBallAndTheTransformerReady) {
  for (const char* id : {"sp71_bad_effect", "sp71_missing_effect"}) {
    CLevel& level = LevelWith(std::string("<special_object tepmlate=\"") + id + "\" id=\"t\" pos=\"300 300\"/>");
    CBallTransformer* transformer = Special<CBallTransformer>(level);
    ASSERT_NE(transformer, nullptr) << id;
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f);
    transformer->OnBallEnter(ball.get());
    LevelFrame(level);
    EXPECT_TRUE(ball->GetBallEffects().empty()) << id;
    EXPECT_TRUE(transformer->IsReady()) << id;
  }
}

// Being in play is what counts, not merely existing: one ball belongs to the level but is hidden,
// the other was never added to it.
TEST_F(Transformer71, ABallNotInPlayIsIgnoredByEveryKind) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp71_transformer\" id=\"t\" pos=\"300 300\"/>"
      "<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  const CBallPtrT held = BallAt(level, 300.0f, 300.0f);
  level.HideBall(held);
  // The ball knows the level through its constructor but is in none of the level's lists, so a
  // check of the ball's own level pointer would not be enough to turn it away.
  CBallPtrT stranger(new CBall(&level));
  // The calls go through the base type, so each object answers with its own OnBallEnter and both
  // kinds meet both balls.
  for (const CSpecialObjectPtrT& object : level.GetSpecialObjects()) {
    object->OnBallEnter(held.get());
    object->OnBallEnter(stranger.get());
  }
  EXPECT_TRUE(Special<CBallTransformer>(level)->GetQueue().empty());
  EXPECT_TRUE(Special<CBallGenerator>(level)->GetQueue().empty());
}

// Here nobody calls OnBallEnter by hand: the ball flies down from 100 above the centre and the
// contact has to come from the physics.
TEST_F(Transformer71, ABallEnteringThroughThePhysicsIsTransformedAndAPathMovesTheSystems) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp71_transformer\" id=\"t\" pos=\"300 300\">"
      "<anim beh=\"1\"><state t=\"0\" ba=\"1\" ps=\"300 300\" sz=\"40 40\"/><state t=\"10\" ps=\"400 300\" sz=\"40 40\"/>"
      "</anim></special_object>");
  CBallTransformer* transformer = Special<CBallTransformer>(level);
  ASSERT_NE(transformer, nullptr);
  const CBallPtrT ball = BallAt(level, 300.0f, 200.0f, 0.0f, 1.0f);
  // The loop stops at the first effect and gives up after 60 frames, so a contact that never comes
  // fails the check below instead of hanging the test.
  for (int i = 0; i < 60 && ball->GetBallEffects().empty(); ++i) {
    // The clock moves first, then the physics step is run and its results are fetched, and only
    // then is the level updated, so a contact from this step can be served in the same frame.
    scene.rig.Advance(20.0);
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
    level.Update();
  }
  EXPECT_EQ(ball->GetBallEffects().size(), 1u);
  for (int i = 0; i < 50; ++i) {
    LevelFrame(level);
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
  }
  EXPECT_GT(transformer->GetAppliedTime(), 0.5f) << "the animation runs";
  ASSERT_EQ(transformer->GetKeyStateCount(), 2);
  // The key states are held by a base type. The cast reaches the position and also proves that the
  // description produced states of the control kind.
  const auto* last = dynamic_cast<const le::CControlState*>(transformer->GetKeyStates().back().get());
  ASSERT_NE(last, nullptr);
  EXPECT_NEAR(last->GetPosition().X, 400.0f, 0.01f);
  // The path leads from x 300 at t 0 to x 400 at t 10, so 305 is a twentieth of the way: far
  // enough to show movement without depending on how many frames the ball needed to arrive.
  const float x = transformer->GetPos().X;
  EXPECT_GT(x, 305.0f) << "the key states move it";
  // All three systems are compared, not just the one for the current state, so that a change of
  // state never shows a system left behind at an old place.
  EXPECT_NEAR(transformer->GetReadySystem().GetPosition().X, x, 0.01f);
  EXPECT_NEAR(transformer->GetSleepSystem().GetPosition().X, x, 0.01f);
  EXPECT_NEAR(transformer->GetRegenerationSystem().GetPosition().X, x, 0.01f);
}

// Unlike the transformer, the generator keeps the latest ball to enter: the second replaces the
// first in the queue instead of waiting behind it.
TEST_F(Generator71, TheLaterOfTwoBallsIsClonedHeldAtTheCentreAndReleasedAlongItsDirection) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  CBallGenerator* generator = Special<CBallGenerator>(level);
  ASSERT_NE(generator, nullptr);
  const CBallPtrT first = BallAt(level, 500.0f, 300.0f, 1.0f, 0.0f);
  const CBallPtrT second = BallAt(level, 500.0f, 300.0f, 0.6f, -0.8f);
  generator->OnBallEnter(first.get());
  generator->OnBallEnter(second.get());
  ASSERT_EQ(generator->GetQueue().size(), 1u);
  EXPECT_EQ(generator->GetQueue().front(), second);
  LevelFrame(level);
  ASSERT_EQ(generator->GetState(), CBallGenerator::StateCreating);
  const CBallPtrT clone = generator->GetClone();
  ASSERT_NE(clone, nullptr);
  // The clone is already a ball of the level, but it sits in the invisible list, so the number in
  // play stays at 2 until the release.
  ASSERT_EQ(level.GetInvisibleBalls().size(), 1u);
  EXPECT_EQ(level.GetInvisibleBalls().front(), clone);
  EXPECT_EQ(level.EnumBalls(), 2);
  EXPECT_TRUE(clone->HasFlag(CBall::BallFlagStopped));
  EXPECT_TRUE(clone->HasFlag(CBall::BallFlagNoParticles));
  EXPECT_TRUE(clone->GetParticleSystem().IsEmissionPaused());
  EXPECT_EQ(Count(Sounds(), "brick_3"), 1);
  // Held at the centre while the clock runs.
  int frames = 1;
  // The count starts at 1 for the frame that made the clone, which left the state timer at 0.
  // Fifty more frames reach 1000 ms, and 51 in all shows that reaching the time is enough here,
  // whereas the transformer has to go beyond it. The bound of 200 ends the loop if the release
  // never comes.
  while (generator->GetState() == CBallGenerator::StateCreating && frames < 200) {
    EXPECT_NEAR(clone->GetPos().X, 500.0f, 0.2f);
    // Progress is the share of the 1000 ms that has passed, for example 0.5 after 500 ms.
    EXPECT_NEAR(generator->GetCreateProgress(), generator->GetStateTimer()->GetTime() / 1000.0f, 1e-4f);
    LevelFrame(level);
    ++frames;
  }
  EXPECT_EQ(frames, 51) << "released once 1000 ms have passed";
  EXPECT_EQ(generator->GetState(), CBallGenerator::StateSleeping);
  EXPECT_EQ(level.EnumBalls(), 3);
  EXPECT_TRUE(level.GetInvisibleBalls().empty());
  // Everything that was switched off for the hold has to be undone at the release, or the ball
  // would stay in play frozen or without its particles.
  EXPECT_FALSE(clone->HasFlag(CBall::BallFlagStopped | CBall::BallFlagNoParticles));
  EXPECT_FALSE(clone->GetParticleSystem().IsEmissionPaused());
  // The direction is that of the second ball, which confirms from the outside which ball was
  // cloned.
  EXPECT_NEAR(clone->GetDirection().X, 0.6f, 1e-4f);
  EXPECT_NEAR(clone->GetDirection().Y, -0.8f, 1e-4f);
  EXPECT_EQ(generator->GetCreateProgress(), 0.0f);
  // Counting starts from zero this time, because the frame of the release belongs to the loop
  // above and has already started the sleep.
  frames = 0;
  while (generator->GetState() == CBallGenerator::StateSleeping && frames < 200) {
    LevelFrame(level);
    ++frames;
  }
  EXPECT_EQ(frames, 100) << "ready again 2000 ms after the release";
}

// A clone being held counts towards the limit, but the score for reaching it is given only when
// the clone comes into play.
TEST_F(Generator71, AtTheBallLimitItClonesOnceAndTellsTheLevelAtTheRelease) {
  // The constants are extended before the level is built, so that the generator created with it
  // finds them.
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball"),
         "<max_balls value=\"30\" score=\"7\" information_text=\"limit\"/>");
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  CBallGenerator* generator = Special<CBallGenerator>(level);
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->GetBallLimit(), 30);
  std::vector<CBallPtrT> balls;
  // The 29 balls stand at x 100 to 380 and y 600, away from the generator at (500, 300), so only
  // the direct calls below make a ball enter.
  for (int i = 0; i < 29; ++i) balls.push_back(BallAt(level, 100.0f + 10.0f * static_cast<float>(i), 600.0f));
  ASSERT_EQ(level.EnumBalls(), 29);
  const int score = m_Player.GetScore();
  generator->OnBallEnter(balls[0].get());
  LevelFrame(level);
  ASSERT_EQ(generator->GetState(), CBallGenerator::StateCreating);
  // Held out of play, the clone counts: the limit is reached and nothing more is taken up.
  generator->OnBallEnter(balls[1].get());
  EXPECT_TRUE(generator->GetQueue().empty());
  // With the frame above this makes 50, one short of the 51 that a release takes. The score must
  // still be unchanged here and rise by 7 in the next frame.
  for (int i = 0; i < 49; ++i) LevelFrame(level);
  EXPECT_EQ(m_Player.GetScore(), score) << "not before the release";
  LevelFrame(level);
  EXPECT_EQ(level.EnumBalls(), 30);
  EXPECT_EQ(m_Player.GetScore(), score + 7);
}

// The limit is checked again when a queued ball is about to be cloned. The first ball enters while
// only one is in play and is accepted; the second then fills the limit of 2, and the first has to
// wait without being dropped.
TEST_F(Generator71, AQueuedBallWaitsWhileTheLimitIsReached) {
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball"), "<max_balls value=\"2\"/>");
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  CBallGenerator* generator = Special<CBallGenerator>(level);
  ASSERT_NE(generator, nullptr);
  const CBallPtrT a = BallAt(level, 500.0f, 300.0f);
  generator->OnBallEnter(a.get());
  const CBallPtrT b = BallAt(level, 100.0f, 300.0f);
  ASSERT_EQ(level.EnumBalls(), 2);
  for (int i = 0; i < 5; ++i) LevelFrame(level);
  EXPECT_EQ(generator->GetState(), CBallGenerator::StateReady);
  EXPECT_EQ(generator->GetQueue().size(), 1u);
  b->SetDead(true);
  LevelFrame(level);  // the sweep takes the lost ball out
  // The place became free in the sweep of the frame before, and the ball that kept waiting is
  // cloned now without entering again.
  LevelFrame(level);
  EXPECT_EQ(generator->GetState(), CBallGenerator::StateCreating);
}

// The counterpart of a ball that waits: here the limit is reached before the ball enters, so it is
// not even queued and would have to enter again later.
TEST_F(Generator71, AReadyGeneratorAtTheBallLimitTakesNoBallUp) {
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball"), "<max_balls value=\"2\"/>");
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  CBallGenerator* generator = Special<CBallGenerator>(level);
  ASSERT_NE(generator, nullptr);
  const CBallPtrT a = BallAt(level, 500.0f, 300.0f);
  const CBallPtrT b = BallAt(level, 100.0f, 300.0f);
  ASSERT_EQ(level.EnumBalls(), 2);
  ASSERT_EQ(generator->GetState(), CBallGenerator::StateReady);
  generator->OnBallEnter(a.get());
  EXPECT_TRUE(generator->GetQueue().empty());
  for (int i = 0; i < 5; ++i) LevelFrame(level);
  EXPECT_EQ(generator->GetState(), CBallGenerator::StateReady);
  EXPECT_TRUE(generator->GetQueue().empty());
}

// Text that is not a number must leave the default in force; read as 0 it would stop the generator
// from ever cloning. No level is needed, since the limit is known once the object is created.
TEST_F(Generator71, ANonNumericBallLimitKeepsThirty) {
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball"), "<max_balls value=\"many\"/>");
  const CSpecialObjectPtrT object = CSpecialObjectsFactory::Instance().CreateById(L"sp71_generator");
  // The cast pointer is borrowed; the smart pointer above keeps the object alive.
  auto* generator = dynamic_cast<CBallGenerator*>(object.get());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->GetBallLimit(), 30);
}

TEST_F(Generator71, RadialBallsComeOneAFrameAndSetTheCentralAlphaOutsideCreating) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  CBallGenerator* generator = Special<CBallGenerator>(level);
  ASSERT_NE(generator, nullptr);
  std::size_t previous = 0;
  bool removed = false;
  for (int i = 0; i < 100; ++i) {
    LevelFrame(level);
    const std::size_t now = generator->GetRadialBalls().size();
    // The sizes are unsigned, so the growth is checked by adding to the old count; a subtraction
    // would wrap round when a ball has been removed.
    EXPECT_LE(now, previous + 1);
    // A drop in the count is certain proof of a removal. A ball that leaves in the same frame as
    // another arrives goes unnoticed, which is why many frames are watched.
    if (now < previous) removed = true;
    previous = now;
    EXPECT_LE(now, 10u);
  }
  EXPECT_TRUE(removed) << "radial balls reach the centre";
  EXPECT_EQ(generator->GetCentralAlpha(), generator->GetCentralStartAlpha());
  EXPECT_EQ(generator->GetState(), CBallGenerator::StateReady);
}

TEST_F(Generator71, PausingTheBonusTimerStopsCloning) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 300\"/>");
  CBallGenerator* generator = Special<CBallGenerator>(level);
  ASSERT_NE(generator, nullptr);
  const CBallPtrT ball = BallAt(level, 500.0f, 300.0f);
  generator->OnBallEnter(ball.get());
  LevelFrame(level);
  ASSERT_EQ(generator->GetState(), CBallGenerator::StateCreating);
  scene.Time().GetTimer(L"bonus_main_timer")->Pause(true);
  // 100 frames are 2000 ms, twice the time a clone is held, so only the pause can explain that it
  // has not been released.
  for (int i = 0; i < 100; ++i) LevelFrame(level);
  EXPECT_EQ(generator->GetState(), CBallGenerator::StateCreating);
  EXPECT_EQ(level.EnumBalls(), 1);
}

// The effect moves its ball from one list to the other while the level is still walking through
// the balls. The second ball stands behind it in that walk, so an iterator broken by the removal
// would show here.
TEST_F(Generator71, ABallTakenOutOfPlayDuringTheLevelsUpdateLeavesTheWalkIntact) {
  CLevel& level = LevelWith("");
  const CBallPtrT first = BallAt(level, 100.0f, 300.0f);
  const CBallPtrT second = BallAt(level, 200.0f, 300.0f);
  ASSERT_TRUE(first->AddBallEffect(new HideOwnBall71(&level)));
  LevelFrame(level);
  EXPECT_EQ(level.EnumBalls(), 1);
  EXPECT_EQ(level.GetInvisibleBalls().size(), 1u);
}

}  // namespace q5::test
