// Entrance and exit portals on a running level: the hand-over, the hold out of play, the release
// at the exit, the entrance's reload, the scales of their effects, the exit looked up by id.

#include <cmath>

#include "framework/core/Timer.h"
#include "tests/kinds/PortalsHoleScene.h"

namespace q5::test {

using Portal72 = SpecialKinds72;

namespace {

// The tests using this pair put a ball on the entrance, call OnBallEnter themselves and then run
// LevelFrame, in which the queued ball passes to the exit. The records name no exit, so SetExitId
// has to come before the ball enters. Both portals stand at height 300, which leaves X to tell
// which one the ball is at: 200 or 600.
const char kPair[] =
    "<special_object tepmlate=\"sp72_entrance\" id=\"in\" pos=\"200 300\"/>"
    "<special_object tepmlate=\"sp72_exit\" id=\"out\" pos=\"600 300\"/>";

// Compares addresses only: the ball pointer converts to its CRenderable base before the
// comparison, so the result tells whether this very ball is drawn, not one like it.
bool InDrawList(const CLevel& level, const CBall* ball) {
  for (const CRenderable* each : level.GetDrawList())
    if (each == ball) return true;
  return false;
}

}  // namespace

TEST_F(Portal72, WithTheDefaultsTheBallIsHeldOneSecondAtTheExitAndTheEntranceReloadsOneSecond) {
  CLevel& level = LevelWith(kPair);
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  CExitPortal* exit = Special<CExitPortal>(level);
  ASSERT_NE(entrance, nullptr);
  ASSERT_NE(exit, nullptr);
  entrance->SetExitId(L"out");
  // A unit direction (0.36 + 0.64 = 1) off both axes, so swapped components or a flipped sign at
  // the exit would show in the final direction checks.
  const CBallPtrT ball = BallAt(level, 200.0f, 300.0f, 0.6f, -0.8f);
  // Copied before the ball enters, because the hold stops the ball and its velocity could not be
  // read back afterwards.
  const wz::misc::Vector<float> velocity = ball->GetBody().GetVelocity();
  // Entering only queues the ball at the entrance; the teleport itself waits for the next level
  // frame.
  entrance->OnBallEnter(ball.get());
  ASSERT_EQ(entrance->GetQueue().size(), 1u);
  LevelFrame(level);
  ASSERT_EQ(exit->GetQueue().size(), 1u);
  // The release time is the exit timer's value at the hand-over plus the default hold of 1000 ms,
  // so subtracting the hold gives the moment the ball arrived.
  const float handOver = exit->GetQueue().front().releaseTime - 1000.0f;
  EXPECT_EQ(entrance->GetState(), CEntrancePortal::StateReloading);
  // Held: out of play among the held balls, not drawn by the level, stopped, ignoring bricks,
  // at the exit, where the entrance's sound was heard.
  EXPECT_FALSE(Holds(level.GetBalls(), ball.get()));
  EXPECT_TRUE(Holds(level.GetInvisibleBalls(), ball.get()));
  EXPECT_FALSE(InDrawList(level, ball.get()));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagStopped));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagIgnoreBricks));
  EXPECT_NEAR(ball->GetPos().X, 600.0f, 0.2f);
  EXPECT_NEAR(ball->GetPos().Y, 300.0f, 0.2f);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
  EXPECT_EQ(Count(Sounds(), "brick_2"), 0);

  // The cap of 100 frames, 2000 ms, ends the loop if the ball is never released.
  int frames = 0;
  while (exit->GetQueue().size() == 1u && frames < 100) {
    LevelFrame(level);
    ++frames;
    const float passed = exit->GetExitTimer()->GetTime() - handOver;
    // The boundary belongs to the hold: with exactly 1000 ms passed the ball is still queued, and
    // the release needs a later frame.
    if (exit->GetQueue().empty())
      EXPECT_GT(passed, 1000.0f) << "released only once the time has passed";
    else
      EXPECT_LE(passed, 1000.0f) << "held until the first frame beyond the time";
    EXPECT_NEAR(ball->GetPos().X, 600.0f, 0.2f);
  }
  // At 20 ms a frame, 50 frames reach 1000 ms and the 51st goes beyond it. Both counts pass, since
  // rounding in the float times may tip the 50th frame over the limit.
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 51);
  EXPECT_TRUE(Holds(level.GetBalls(), ball.get()));
  EXPECT_FALSE(Holds(level.GetInvisibleBalls(), ball.get()));
  EXPECT_TRUE(InDrawList(level, ball.get()));
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped | CBall::BallFlagIgnoreBricks | CBall::BallFlagInvisible));
  EXPECT_EQ(Count(Sounds(), "brick_2"), 1);
  // Spread 0: the direction it went in with.
  const wz::misc::Vector<float> out = ball->GetBody().GetVelocity();
  // The cross product is zero for parallel vectors. Its tolerance grows with the squared speed, so
  // at an unchanged speed it limits the sine of the angle to about 0.001. Opposite vectors would
  // pass too, which is why the dot product must also be positive.
  EXPECT_NEAR(out.X * velocity.Y - out.Y * velocity.X, 0.0f, 1e-3f * (velocity.X * velocity.X + velocity.Y * velocity.Y));
  EXPECT_GT(out.X * velocity.X + out.Y * velocity.Y, 0.0f);
  // 1000 ms after handing a ball over, the entrance is ready for the next.
  EXPECT_EQ(entrance->GetState(), CEntrancePortal::StateReady);
}

TEST_F(Portal72, TheEntranceIsReadyAgainWhenItsTimerReachesTheReloadTime) {
  CLevel& level = LevelWith(kPair);
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  ASSERT_NE(entrance, nullptr);
  entrance->SetExitId(L"out");
  const CBallPtrT ball = BallAt(level, 200.0f, 300.0f);
  entrance->OnBallEnter(ball.get());
  LevelFrame(level);
  ASSERT_EQ(entrance->GetState(), CEntrancePortal::StateReloading);
  // 48 frames add 960 ms to the timer since the hand-over, just short of the 1000 ms reload.
  for (int i = 0; i < 48; ++i) LevelFrame(level);
  EXPECT_EQ(entrance->GetState(), CEntrancePortal::StateReloading);
  const CBallPtrT other = BallAt(level, 200.0f, 300.0f);
  // A ball offered during the reload is turned away at once; it is not queued for the moment the
  // entrance becomes ready.
  entrance->OnBallEnter(other.get());
  EXPECT_TRUE(entrance->GetQueue().empty()) << "reloading: nothing taken";
  for (int i = 0; i < 3 && entrance->GetState() != CEntrancePortal::StateReady; ++i) {
    // Read before the frame, because before + 20 is then the time that frame reaches. The entrance
    // may become ready on reaching 1000 ms, unlike the exit, which releases only beyond its time;
    // the 0.01 allows for rounding.
    const float before = entrance->GetEntranceTimer()->GetTime();
    LevelFrame(level);
    if (entrance->GetState() == CEntrancePortal::StateReady) { EXPECT_GE(before + 20.0f, 1000.0f - 0.01f); }
  }
  // Needed after the loop, which also ends when three more frames pass without the entrance
  // becoming ready.
  EXPECT_EQ(entrance->GetState(), CEntrancePortal::StateReady);
}

TEST_F(Portal72, OfTwoBallsInAFrameOnlyTheFirstIsTeleportedAndTheOtherStaysInPlay) {
  CLevel& level = LevelWith(kPair);
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  CExitPortal* exit = Special<CExitPortal>(level);
  ASSERT_NE(entrance, nullptr);
  ASSERT_NE(exit, nullptr);
  entrance->SetExitId(L"out");
  const CBallPtrT first = BallAt(level, 200.0f, 300.0f);
  const CBallPtrT second = BallAt(level, 205.0f, 300.0f);
  entrance->OnBallEnter(first.get());
  // Both balls enter before any frame runs, so one frame has to deal with two candidates.
  entrance->OnBallEnter(second.get());
  LevelFrame(level);
  ASSERT_EQ(exit->GetQueue().size(), 1u);
  EXPECT_EQ(exit->GetQueue().front().ball, first);
  // The ball that was not taken is dropped from the queue as well; left there, it would be
  // teleported after the reload even if it had long moved away.
  EXPECT_TRUE(entrance->GetQueue().empty());
  EXPECT_TRUE(Holds(level.GetBalls(), second.get()));
  EXPECT_NEAR(second->GetPos().X, 205.0f, 0.2f);
  EXPECT_FALSE(second->HasFlag(CBall::BallFlagStopped));
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
}

TEST_F(Portal72, TwoEntrancesFeedOneExitQueueAndEachReleaseRestartsTheCloseCountdown) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp72_entrance\" id=\"a\" pos=\"100 300\"/>"
      "<special_object tepmlate=\"sp72_entrance\" id=\"b\" pos=\"300 300\"/>"
      "<special_object tepmlate=\"sp72_exit\" id=\"out\" pos=\"600 300\"/>");
  CEntrancePortal* a = Special<CEntrancePortal>(level, 0);
  CEntrancePortal* b = Special<CEntrancePortal>(level, 1);
  CExitPortal* exit = Special<CExitPortal>(level);
  ASSERT_TRUE(a && b && exit);
  a->SetExitId(L"out");
  b->SetExitId(L"out");
  const CBallPtrT early = BallAt(level, 100.0f, 300.0f);
  a->OnBallEnter(early.get());
  // The first of these ten frames hands the early ball over. The late one follows in the eleventh
  // frame, ten frames or 200 ms later, and the release times keep that gap.
  for (int i = 0; i < 10; ++i) LevelFrame(level);
  const CBallPtrT late = BallAt(level, 300.0f, 300.0f);
  b->OnBallEnter(late.get());
  LevelFrame(level);
  ASSERT_EQ(exit->GetQueue().size(), 2u);
  const float gap = exit->GetQueue()[1].releaseTime - exit->GetQueue()[0].releaseTime;
  EXPECT_NEAR(gap, 200.0f, 0.5f);
  int released = 0;
  for (int i = 0; i < 80 && released < 2; ++i) {
    // The queue's size on both sides of a frame shows whether that frame released a ball and that
    // it released just one.
    const std::size_t before = exit->GetQueue().size();
    LevelFrame(level);
    if (exit->GetQueue().size() < before) {
      ++released;
      // The second release comes about 200 ms after the first, when a countdown left running would
      // be near 600 ms. Finding 800 both times proves the restart.
      EXPECT_NEAR(exit->GetCloseCountdown(), 800.0f, 0.01f) << "release " << released;
      EXPECT_EQ(exit->GetQueue().size(), 2u - static_cast<std::size_t>(released)) << "one at a time";
    }
  }
  EXPECT_EQ(released, 2);
  EXPECT_TRUE(Holds(level.GetBalls(), early.get()));
  EXPECT_TRUE(Holds(level.GetBalls(), late.get()));
  EXPECT_EQ(Count(Sounds(), "brick_2"), 2);
}

TEST_F(Portal72, AnUnknownExitIdTeleportsNothingPlaysNothingAndStillReloads) {
  CLevel& level = LevelWith(kPair);
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  ASSERT_NE(entrance, nullptr);
  entrance->SetExitId(L"nowhere");
  const CBallPtrT ball = BallAt(level, 200.0f, 300.0f);
  entrance->OnBallEnter(ball.get());
  LevelFrame(level);
  // With no exit to go to, the ball must not be hidden or stopped first: it would be lost out of
  // play with nothing to release it.
  EXPECT_TRUE(Holds(level.GetBalls(), ball.get()));
  EXPECT_TRUE(level.GetInvisibleBalls().empty());
  EXPECT_NEAR(ball->GetPos().X, 200.0f, 0.2f);
  EXPECT_TRUE(Sounds().empty());
  // The reload follows the attempt, not its success, so a wrong id still costs the entrance its
  // waiting time.
  EXPECT_EQ(entrance->GetState(), CEntrancePortal::StateReloading);
}

// The id names a transformer first and then two exits: the ball goes to the first exit only,
// and leaves play once.
TEST_F(Portal72, TheBallGoesOnlyToTheFirstExitPortalCarryingTheId) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp72_exit\" id=\"out\" pos=\"500 300\"/>"
      "<special_object tepmlate=\"sp72_exit\" id=\"out\" pos=\"600 300\"/>"
      "<special_object tepmlate=\"sp71_transformer\" id=\"out\" pos=\"700 500\"/>"
      "<special_object tepmlate=\"sp72_entrance\" id=\"in\" pos=\"200 300\"/>");
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  // Found by walking the level's own object list, because the order of that list, not the order of
  // the records above, decides which exit counts as the first.
  CExitPortal* first = nullptr;
  for (const CSpecialObjectPtrT& object : level.GetSpecialObjects())
    if (!first) first = dynamic_cast<CExitPortal*>(object.get());
  CExitPortal* second = Special<CExitPortal>(level, 1);
  ASSERT_TRUE(entrance && first && second);
  entrance->SetExitId(L"out");
  const CBallPtrT ball = BallAt(level, 200.0f, 300.0f);
  entrance->OnBallEnter(ball.get());
  LevelFrame(level);
  EXPECT_EQ(first->GetQueue().size(), 1u);
  EXPECT_TRUE(second->GetQueue().empty());
  // A single entry among the held balls shows that the ball was taken out of play once, although
  // two exits carry the id.
  EXPECT_EQ(level.GetInvisibleBalls().size(), 1u);
  EXPECT_NEAR(ball->GetPos().X, first->GetPos().X, 0.2f);
}

TEST_F(Portal72, TheExitIdComesFromTheRecordsPortalParametersAndIsEmptyWithoutThem) {
  // Both entrances write exit_portal, but only the first uses a template id whose level records
  // carry portal parameters; for the second the attribute is ignored.
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"entrance_portal_special_object\" id=\"in\" pos=\"200 300\" exit_portal=\"out\"/>"
      "<special_object tepmlate=\"sp72_entrance\" id=\"plain\" pos=\"300 300\" exit_portal=\"out\"/>"
      "<special_object tepmlate=\"sp72_exit\" id=\"out\" pos=\"600 300\"/>");
  CEntrancePortal* withParameters = nullptr;
  CEntrancePortal* without = nullptr;
  // Told apart by id, so the test does not depend on the order in which the level lists its
  // objects.
  for (const CSpecialObjectPtrT& object : level.GetSpecialObjects())
    if (auto* entrance = dynamic_cast<CEntrancePortal*>(object.get()))
      (entrance->GetId() == L"in" ? withParameters : without) = entrance;
  ASSERT_TRUE(withParameters && without);
  EXPECT_EQ(withParameters->GetExitId(), L"out");
  EXPECT_EQ(without->GetExitId(), L"");
  // Taken up through the real physics and carried to the exit.
  const CBallPtrT ball = BallAt(level, 200.0f, 200.0f, 0.0f, 1.0f);
  // The ball starts 100 above the entrance and moves down onto it. OnBallEnter is not called here,
  // so the frames must include the physics step that brings the two into contact.
  for (int i = 0; i < 60 && level.GetInvisibleBalls().empty(); ++i) PhysicsFrame(level);
  ASSERT_EQ(level.GetInvisibleBalls().size(), 1u);
  EXPECT_NEAR(ball->GetPos().X, 600.0f, 0.2f);
}

// One moment after the hand-over and the entrance's scale expected then.
struct ScaleCase {
  float ms;  // after the hand-over
  float entrance;
};

TEST_F(Portal72, TheEntranceClosesAfterATeleportAndOpensOverTheEndOfItsReload) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp72_entrance_scaled\" id=\"in\" pos=\"200 300\"/>"
      "<special_object tepmlate=\"sp72_exit\" id=\"out\" pos=\"600 300\"/>");
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  ASSERT_NE(entrance, nullptr);
  entrance->SetExitId(L"out");
  LevelFrame(level);
  EXPECT_FLOAT_EQ(entrance->GetCurrentScale(), 1.5f) << "ready";
  const CBallPtrT ball = BallAt(level, 200.0f, 300.0f);
  entrance->OnBallEnter(ball.get());
  LevelFrame(level);
  EXPECT_FLOAT_EQ(entrance->GetCurrentScale(), 1.5f) << "right after the teleport";
  // Closing takes the scale from 1.5 to 0.5 in 700 ms, and opening fills the last 700 ms of the
  // 2000 ms reload, from 1300 on. A straight ramp gives 1.5 - 340/700 = 1.014 at 340 ms and 0.5 +
  // 340/700 = 0.986 at 1640 ms, both within 0.02 of 1.
  const ScaleCase cases[] = {{340.0f, 1.0f}, {1000.0f, 0.5f}, {1640.0f, 1.0f}, {2000.0f, 1.5f}, {2200.0f, 1.5f}};
  // Carried over from case to case, so the cases must stay in rising order: 340 ms takes 17 frames
  // and 1000 ms another 33.
  float at = 0.0f;
  for (const ScaleCase& c : cases) {
    // The timer starts at the hand-over's frame: 20 ms frames up to the case.
    while (at < c.ms - 0.5f) {
      LevelFrame(level);
      at += 20.0f;
    }
    const float t = entrance->GetEntranceTimer()->GetTime();
    EXPECT_NEAR(entrance->GetCurrentScale(), c.entrance, 0.02f) << "at " << c.ms << " (timer " << t << ")";
  }
  EXPECT_EQ(entrance->GetState(), CEntrancePortal::StateReady);
}

TEST_F(Portal72, TheExitOpensBeforeAReleaseStaysOpenAndClosesAfter) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp72_entrance\" id=\"in\" pos=\"200 300\"/>"
      "<special_object tepmlate=\"sp72_exit_scaled\" id=\"out\" pos=\"600 300\"/>");
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  CExitPortal* exit = Special<CExitPortal>(level);
  ASSERT_TRUE(entrance && exit);
  entrance->SetExitId(L"out");
  LevelFrame(level);
  EXPECT_FLOAT_EQ(exit->GetCurrentScale(), 0.5f) << "closed";
  const CBallPtrT ball = BallAt(level, 200.0f, 300.0f);
  entrance->OnBallEnter(ball.get());
  LevelFrame(level);
  ASSERT_EQ(exit->GetQueue().size(), 1u);
  // Read while the ball is queued, since its entry and the release time in it are gone after the
  // release.
  const float release = exit->GetQueue().front().releaseTime;
  float lastHeld = 0.0f;
  while (!exit->GetQueue().empty()) {
    LevelFrame(level);
    const float left = release - exit->GetExitTimer()->GetTime();
    // The checks below hold only while the ball waits; the release's own frame is judged after the
    // loop.
    if (exit->GetQueue().empty()) break;
    // The last value kept comes from the frame that lands on the release time with 0 ms left. One
    // frame earlier a straight ramp would only have reached 0.5 + 680/700 = 1.471.
    lastHeld = exit->GetCurrentScale();
    if (left >= 700.0f) { EXPECT_FLOAT_EQ(exit->GetCurrentScale(), 0.5f) << left; }
    // With 340 ms left the opening has run for 360 of its 700 ms: 0.5 + 360/700 = 1.014.
    if (std::fabs(left - 340.0f) < 1.0f) { EXPECT_NEAR(exit->GetCurrentScale(), 1.0f, 0.02f); }
  }
  EXPECT_FLOAT_EQ(lastHeld, 1.5f) << "fully open at the release time";
  EXPECT_FLOAT_EQ(exit->GetCurrentScale(), 1.5f) << "the release's frame";
  // Open for 100 ms, then closing over 700 ms.
  for (int i = 0; i < 5; ++i) LevelFrame(level);
  EXPECT_FLOAT_EQ(exit->GetCurrentScale(), 1.5f);
  // 18 frames are 360 ms of closing: 1.5 - 360/700 = 0.986. The next 18 bring it to 720 ms, past
  // the 700, where the scale must stop at 0.5.
  for (int i = 0; i < 18; ++i) LevelFrame(level);
  EXPECT_NEAR(exit->GetCurrentScale(), 1.0f, 0.02f);
  for (int i = 0; i < 18; ++i) LevelFrame(level);
  EXPECT_FLOAT_EQ(exit->GetCurrentScale(), 0.5f);
}

TEST_F(Portal72, AWideExitSpreadTurnsTheBallWithinHalfItsWidth) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp72_entrance\" id=\"in\" pos=\"200 300\"/>"
      "<special_object tepmlate=\"sp72_exit_wide\" id=\"out\" pos=\"600 300\"/>");
  CEntrancePortal* entrance = Special<CEntrancePortal>(level);
  CExitPortal* exit = Special<CExitPortal>(level);
  ASSERT_TRUE(entrance && exit);
  entrance->SetExitId(L"out");
  float widest = 0.0f;
  for (int n = 0; n < 12; ++n) {
    const CBallPtrT ball = BallAt(level, 200.0f, 300.0f, 1.0f, 0.0f);
    // Given straight to the exit with a time of 0, the ball leaves in the very next frame, and the
    // twelve tries need not wait for an entrance to reload.
    exit->ReceiveBall(ball, 0.0f);
    LevelFrame(level);
    ASSERT_TRUE(exit->GetQueue().empty());
    const wz::misc::Vector<float> d = ball->GetDirection();
    // The ball went in along +X, so the angle of its new direction is the turn itself. The spread
    // of 1.5708 is the full width, which leaves 0.7854 to either side.
    const float angle = std::fabs(std::atan2(d.Y, d.X));
    EXPECT_LE(angle, 0.7854f + 1e-3f);
    widest = std::max(widest, angle);
  }
  // Without this, an exit that ignored its spread would pass, because a turn of 0 lies within the
  // limit.
  EXPECT_GT(widest, 0.05f) << "turned at all";
}

}  // namespace q5::test
