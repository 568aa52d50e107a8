// The ball catcher on a running level: catching in the board's ball hook, settling at the next
// update, riding with the board, releasing on a left press and on leaving the board, the slots,
// a second catcher and a balls magnet; and a ball that falls onto the board on the real physics.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game/kinds/board/BallCatcherEffect.h"
#include "game/kinds/board/BallsMagnetEffect.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

using CatcherPtr = boost::intrusive_ptr<CBallCatcherEffect>;

// The slot count is passed as text so that tests can also give zero, negative and very large
// values, just as a data file could.
std::string CatcherXml(const std::string& slots = "1") {
  return "<effect type=\"ball_catcher_effect\" name=\"ball_catcher_effect\" ball_slots_count=\"" + slots +
         "\" sound=\"catch\" effect_image_catcher=\"end_mark\" bonus_id=\"none\" icon_pararm_type=\"count\"/>";
}

// The test board with one size (150 x 40) whose top profile lies `common` board heights down.
std::string OffsetTemplate(const std::string& common) {
  // The three points are all at zero, so the surface is flat and only the common offset moves it:
  // 0.1 of the board's height of 40 is 4 units down.
  return "<board_template id=\"test_board\" left_side_image=\"left\" left_side_image_top=\"left_top\""
         " right_side_image=\"right\" right_side_image_top=\"right_top\"><offset_points common_offset_y=\"" +
         common + "\"><point x=\"0\" y=\"0\"/><point x=\"0.5\" y=\"0\"/><point x=\"1\" y=\"0\"/></offset_points>"
         "<states><state id=\"medium\" image=\"mid_medium\" image_top=\"mid_top_medium\"/></states></board_template>";
}

class BallCatcher : public KindsScene {
 protected:
  // For a catcher that is expected to stay on the board as a new one; a test of merging has to
  // call AddBoardEffect itself, as a merged catcher is refused.
  CatcherPtr Attach(const std::string& slots = "1") {
    const CatcherPtr catcher = Make<CBallCatcherEffect>(CatcherXml(slots));
    EXPECT_TRUE(board->AddBoardEffect(catcher));
    return catcher;
  }
  // A ball reaching the board at x (the board's own hook; the physics report calls it so).
  CBallPtrT Land(float x, float dx = 0.3f) {
    // At 655 the ball just touches the board: 700 less half the board's 40 and half the ball's 50.
    // Calling the hook directly leaves the physics out, so a test decides exactly when and in
    // which order balls arrive.
    const CBallPtrT ball = AddBall(x, 655.0f, dx, 1.0f, 314.0f);
    board->OnBallCollision(ball.get());
    return ball;
  }
};

TEST_F(BallCatcher, WithOneSlotTheFirstBallIsHeldAndSettledAtTheNextUpdateTheSecondBounces) {
  const CatcherPtr catcher = Attach();
  EXPECT_EQ(catcher->GetOrder(), 200);
  const CBallPtrT first = AddBall(420.0f, 655.0f, 0.3f, 1.0f, 314.0f);
  // Hidden particles and paused emission are set up beforehand so that settling can be seen to
  // undo both.
  first->RaiseFlag(CBall::BallFlagNoParticles);
  first->PauseParticleEmission(true);
  board->OnBallCollision(first.get());
  ASSERT_EQ(catcher->GetCaughtBalls().size(), 1u);
  // Between the catch and the next update the ball is only claimed: it points straight down and
  // takes up the slot, but is not yet stopped or settled.
  EXPECT_EQ(first->GetDirection(), Vector<float>(0.0f, 1.0f));
  EXPECT_FALSE(catcher->GetCaughtBalls().front().settled);
  EXPECT_FALSE(first->HasFlag(CBall::BallFlagStopped));

  const CBallPtrT second = Land(380.0f);
  EXPECT_EQ(catcher->GetCaughtBalls().size(), 1u) << "no free slot";
  EXPECT_NE(second->GetDirection(), Vector<float>(0.0f, 1.0f));

  // Sounds are counted from here, so earlier plays do not matter; the second frame below shows
  // that settling is not repeated for a ball already held.
  const int plays = Plays();
  BoardFrame();
  EXPECT_TRUE(catcher->GetCaughtBalls().front().settled);
  EXPECT_TRUE(first->HasFlag(CBall::BallFlagStopped));
  EXPECT_EQ(Plays(), plays + 1) << "the catch sound";
  EXPECT_FALSE(first->HasFlag(CBall::BallFlagNoParticles));
  EXPECT_FALSE(first->GetParticleSystem().IsEmissionPaused()) << "its particles shown";
  EXPECT_NEAR(first->GetPos().X, 420.0f, 1e-3);
  // The height is compared with the board's current one because the board dips under a landing
  // ball; -45 is half of 40 + 50, upwards.
  EXPECT_NEAR(first->GetPos().Y - board->GetPos().Y, -45.0f, 1e-3) << "on the dipping board";
  EXPECT_FLOAT_EQ(catcher->GetIcon()->GetValue(), 1.0f);
  EXPECT_EQ(level->GetBonusIconsPanel()->GetIcons().size(), 1u);
  BoardFrame();
  EXPECT_EQ(Plays(), plays + 1) << "settled once";

  // A ball that is not in play is never caught.
  const CatcherPtr wide = Make<CBallCatcherEffect>(CatcherXml("5"));
  // Five slots rule out a lack of room as the reason for the refusal, and the different name keeps
  // this catcher from merging into the first, which is still on the board.
  wide->SetName(L"wide");
  ASSERT_TRUE(board->AddBoardEffect(wide));
  // This ball is never added to the level, which is what makes it not in play.
  boost::intrusive_ptr<CBall> stray(new CBall(nullptr));
  board->OnBallCollision(stray.get());
  EXPECT_TRUE(wide->GetCaughtBalls().empty());
}

TEST_F(BallCatcher, HeldBallsSitOnTheSurfaceWhereTheyLandedOrAtTheEndBeyondIt) {
  // Board 150 x 40 at (400, 700) and dipping, ball 50: y = board y - (40 + 50) / 2 + offset.
  struct Case {
    const char* name;
    const char* common;
    float x;
    // Half the board's width is 75, so balls landing beyond the ends are held at 400 - 75 = 325 or
    // 400 + 75 = 475. A surface 4 lower gives -45 + 4 = -41, but one 4 higher stays at -45 and not
    // -49.
    Vector<float> held;
  } const cases[] = {
      {"middle, flat", "0", 430.0f, {430.0f, -45.0f}},
      {"beyond the left end", "0", 200.0f, {325.0f, -45.0f}},
      {"beyond the right end", "0", 640.0f, {475.0f, -45.0f}},
      {"the surface 4 down", "0.1", 430.0f, {430.0f, -41.0f}},
      {"the surface 4 up: not above the top", "-0.1", 430.0f, {430.0f, -45.0f}},
      {"the surface 4 down, right end", "0.1", 900.0f, {475.0f, -41.0f}},
  };
  for (const Case& c : cases) {
    Rebuild(OffsetTemplate(c.common));
    // The expected positions are all worked out for a width of 150, so another size would make
    // every case below meaningless.
    ASSERT_FLOAT_EQ(board->GetSize().X, 150.0f);
    const CatcherPtr catcher = Attach();
    const CBallPtrT ball = Land(c.x);
    BoardFrame();
    EXPECT_NEAR(ball->GetPos().X, c.held.X, 1e-3) << c.name;
    EXPECT_NEAR(ball->GetPos().Y - board->GetPos().Y, c.held.Y, 1e-3) << c.name;
    // The place on the board is kept as a share of its half width: landing at 430 gives 30 / 75 =
    // 0.4, and with the board at 600 the ball sits at 630. The ends are -1 and 1.
    const float relative = catcher->GetCaughtBalls().front().relative;
    board->SetPos(600.0f, 700.0f);
    BoardFrame();
    EXPECT_NEAR(ball->GetPos().X, 600.0f + 75.0f * relative, 1e-3) << c.name << ": rides with the board";
    EXPECT_NEAR(ball->GetPos().Y - board->GetPos().Y, c.held.Y, 1e-3) << c.name;
    // No frame is run after this move, so the ball must have been placed by the mouse handler
    // itself; otherwise it would trail the board until the next update.
    board->OnMouseMove(Vector<int>(100, 0));
    EXPECT_NEAR(ball->GetPos().X, board->GetPos().X + 75.0f * relative, 1e-3) << c.name << ": placed on the move";
  }
}

TEST_F(BallCatcher, ALeftPressReleasesEveryHeldBallUpwardsAndCatchesNothingUntilTheButtonIsUp) {
  const CatcherPtr catcher = Attach("2");
  const CBallPtrT middle = Land(400.0f);
  // Landing at 700, far past the right end, the ball is held at 475, where the board sends balls
  // off at its flattest angle.
  const CBallPtrT end = Land(700.0f);
  BoardFrame();
  ASSERT_TRUE(middle->HasFlag(CBall::BallFlagStopped) && end->HasFlag(CBall::BallFlagStopped));
  // The press is only noted here and the balls leave in the next update, so both are still held
  // right after it.
  board->OnMouseDown(Vector<int>(0, 0));
  EXPECT_EQ(catcher->GetCaughtBalls().size(), 2u) << "released by the update";
  BoardFrame();
  EXPECT_TRUE(catcher->GetCaughtBalls().empty());
  struct Case {
    const char* name;
    const CBallPtrT& ball;
    Vector<float> position;
    Vector<float> direction;
  } const cases[] = {
      {"middle", middle, {400.0f, -46.0f}, {0.0f, -1.0f}},
      {"right end (min_angle 30)", end, {475.0f, -46.0f}, {0.866f, -0.5f}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.ball->HasFlag(CBall::BallFlagStopped)) << c.name;
    EXPECT_NEAR(c.ball->GetPos().X, c.position.X, 1e-3) << c.name;
    EXPECT_NEAR(c.ball->GetPos().Y - board->GetPos().Y, c.position.Y, 1e-3) << c.name << ": one unit up";
    EXPECT_NEAR(c.ball->GetDirection().X, c.direction.X, 1e-3) << c.name;
    EXPECT_NEAR(c.ball->GetDirection().Y, c.direction.Y, 1e-3) << c.name;
    EXPECT_NEAR(c.ball->GetSpeed(), 314.0f, 1e-3) << c.name << ": keeps its speed";
    // The body must get the velocity as well as the ball, or the physics would leave it lying
    // there: -314 for the middle ball and -157 for the end one.
    EXPECT_NEAR(c.ball->GetBody().GetVelocity().Y, 314.0f * c.direction.Y, 0.5f) << c.name << ": its body moves";
  }
  // While the button is still down the catcher takes nothing, so the balls just released cannot be
  // caught again straight away.
  const CBallPtrT during = Land(420.0f);
  EXPECT_TRUE(catcher->GetCaughtBalls().empty()) << "the button is down";
  board->OnMouseUp(Vector<int>(0, 0));
  const CBallPtrT after = Land(420.0f);
  EXPECT_EQ(catcher->GetCaughtBalls().size(), 1u) << "re-armed";
}

TEST_F(BallCatcher, LeavingTheBoardReleasesAndAMagnetEndsItAtOnce) {
  struct Case {
    const char* name;
    bool byMagnet;
  } const cases[] = {{"finished", false}, {"a balls magnet arrives", true}};
  for (const Case& c : cases) {
    Rebuild(BoardTemplate());
    const CatcherPtr catcher = Attach();
    const CBallPtrT ball = Land(400.0f);
    BoardFrame();
    ASSERT_TRUE(ball->HasFlag(CBall::BallFlagStopped)) << c.name;
    // The magnet ends the catcher from within AddBoardEffect, before any frame; the other case
    // ends it by hand. From there both take the same way: the next update lets the ball go upwards
    // and hides the icon.
    if (c.byMagnet) {
      const auto magnet = Make<CBallsMagnetEffect>("<effect type=\"balls_magnet_effect\" name=\"balls_magnet_effect\"/>");
      EXPECT_TRUE(board->AddBoardEffect(magnet)) << c.name;
    } else {
      catcher->SetFinished(true);
    }
    EXPECT_TRUE(catcher->IsFinished()) << c.name;
    BoardFrame();
    EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped)) << c.name;
    EXPECT_NEAR(ball->GetDirection().Y, -1.0f, 1e-3) << c.name;
    EXPECT_TRUE(catcher->GetCaughtBalls().empty()) << c.name;
    EXPECT_EQ(catcher->GetIcon()->GetFlags(), CIconObject::FlagHiding) << c.name;
  }
}

TEST_F(BallCatcher, ASecondCatcherAddsItsSlotsOrRevivesOneEndedThisFrame) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    bool firstEnded;
    // Slot counts below one are read as one before they are added, so "0" and "-4" give 1 + 1 = 2.
    // A catcher that has just ended takes the newcomer's 2 and does not add them to its old 3. The
    // last sum stops at INT_MAX instead of overflowing.
    int slots;
  } const cases[] = {
      {"added", "1", "2", false, 3},
      {"zero slots read as one", "0", "-4", false, 2},
      {"revived with the newcomer's slots", "3", "2", true, 2},
      {"no more than the integers hold", "2147483647", "2147483647", false, INT_MAX},
  };
  for (const Case& c : cases) {
    Rebuild(BoardTemplate());
    const CatcherPtr catcher = Attach(c.first);
    if (c.firstEnded) catcher->SetFinished(true);
    const CatcherPtr second = Make<CBallCatcherEffect>(CatcherXml(c.second));
    // The newcomer is refused in each case, the revival included: the catcher already on the board
    // goes on. The aim differs here, as a new one does not join an aim that has ended.
    EXPECT_FALSE(board->AddBoardEffect(second)) << c.name;
    EXPECT_TRUE(second->IsFinished()) << c.name;
    EXPECT_FALSE(catcher->IsFinished()) << c.name;
    EXPECT_EQ(catcher->GetSlotCount(), c.slots) << c.name;
  }
}

// The physics report bounces a ball that reaches the board and calls the board's hooks: the
// catcher's hold (straight down, (0, 1)) is what the ball keeps, not the bounce.
TEST_F(BallCatcher, TheCatchersDirectionStandsOverTheBoardsBounce) {
  const CatcherPtr catcher = Attach();
  const CBallPtrT ball = AddBall(430.0f, 680.0f, 0.3f, 1.0f, 314.0f);
  ball->GetBody().SetVelocity(0.0f, 300.0f);
  // The contact is reported by hand, with the ball overlapping the board and its body moving down;
  // the outcome is read only after EndFetch has closed the step.
  Report().OnTrigger(&board->GetBody(), &ball->GetBody(), q5::physics::TriggerEnter);
  EndFetch();
  ASSERT_EQ(catcher->GetCaughtBalls().size(), 1u);
  EXPECT_NEAR(ball->GetDirection().X, 0.0f, 1e-6f);
  EXPECT_NEAR(ball->GetDirection().Y, 1.0f, 1e-6f);

  // Without a free slot the next ball is bounced up as the board sends it.
  const CBallPtrT second = AddBall(380.0f, 680.0f, 0.3f, 1.0f, 314.0f);
  second->GetBody().SetVelocity(0.0f, 300.0f);
  Report().OnTrigger(&board->GetBody(), &second->GetBody(), q5::physics::TriggerEnter);
  EndFetch();
  EXPECT_EQ(catcher->GetCaughtBalls().size(), 1u);
  // The expected bounce is asked of the board for the same contact point, so the test does not
  // depend on the numbers of the bounce profile.
  const Vector<float> bounce = board->GetBounceDirection(Vector<float>(380.0f, 680.0f), board->GetPos());
  EXPECT_NEAR(second->GetDirection().X, bounce.X, 1e-4f);
  EXPECT_NEAR(second->GetDirection().Y, bounce.Y, 1e-4f);
  EXPECT_LT(second->GetDirection().Y, 0.0f);
}

TEST_F(BallCatcher, ThePicturesSitAtTheBoardsEnds) {
  const CatcherPtr catcher = Attach();
  const auto pixels = Frame([&] { catcher->PostDraw1(renderer.get()); });
  // The board's ends are at 325 and 475 and its top at 680. The left picture starts at 325 with
  // its red half outwards; the right one is mirrored and ends at 475, so its red half is outwards
  // too. The middle stays black.
  EXPECT_EQ(At(pixels, 326, 681), 0xFF0000u);
  EXPECT_EQ(At(pixels, 333, 681), 0x0000FFu);
  EXPECT_EQ(At(pixels, 474, 681), 0xFF0000u) << "mirrored at the right end";
  EXPECT_EQ(At(pixels, 466, 681), 0x0000FFu);
  EXPECT_EQ(At(pixels, 400, 681), 0u);
  EXPECT_EQ(renderer->GetMatrix(), wz::misc::MatrixIdentity());
}

TEST_F(BallCatcher, ABallFallingOntoTheBoardRidesWithItAndLeavesAfterAClick) {
  Attach();
  const CBallPtrT ball = AddBall(400.0f, 560.0f, 0.0f, 1.0f, 300.0f);
  int frames = 0;
  // The ball has 95 units to fall, from 560 to 655, at 300 a second or 6 a frame, so about 16
  // frames are enough; the limit of 50 keeps a ball that is never caught from looping forever.
  while (!ball->HasFlag(CBall::BallFlagStopped) && frames < 50) {
    PlayFrame();
    ++frames;
  }
  ASSERT_TRUE(ball->HasFlag(CBall::BallFlagStopped)) << "held within a second";
  for (int i = 0; i < 10; ++i) PlayFrame();
  EXPECT_NEAR(ball->GetPos().Y - board->GetPos().Y, -45.0f, 0.01f) << "resting on the board";
  board->OnMouseMove(Vector<int>(900, 0));
  PlayFrame();
  EXPECT_GT(board->GetPos().X, 700.0f);
  EXPECT_NEAR(ball->GetPos().X, board->GetPos().X, 0.01f) << "moved with the board";
  const float held = ball->GetPos().Y;
  board->OnMouseDown(Vector<int>(900, 0));
  // Ten frames at 6 units each carry the ball about 60 up, well past the 40 asked for. The button
  // stays down until it is clear, as letting go arms the catcher again.
  for (int i = 0; i < 10; ++i) PlayFrame();
  board->OnMouseUp(Vector<int>(900, 0));
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped));
  EXPECT_LT(ball->GetPos().Y, held - 40.0f) << "flew off";
  EXPECT_LT(ball->GetVel().Y, 0.0f);
  const float away = ball->GetPos().Y;
  // With the catcher armed again the ball must still be climbing: five frames give about 30 units,
  // more than the 20 asked for.
  for (int i = 0; i < 5; ++i) PlayFrame();
  EXPECT_LT(ball->GetPos().Y, away - 20.0f) << "and was not caught again";
}

}  // namespace
}  // namespace q5::test
