// The board: the bounce rule and the report's conditions on a real board, the mouse mapping and
// its side sound, the size transitions and the dip on the board's timer, ignoring physics
// objects, the surface profile, board effects and their events, the drawing on the offscreen
// device, the flames, and templates that are missing or broken.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "framework/core/Timer.h"
#include "game/objects/BoardEffect.h"
#include "game/level/LevelLighting.h"
#include "tests/objects/BoardScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using BoardPtr = boost::intrusive_ptr<CBoard>;

// The board's body width at rest: the middle of the size and the two side pieces.
float BodyWidth(int size) { return BoardScene::kSizes[size] + 50.0f; }

// Adds nothing to BoardScene; gtest takes the suite name from it. The tested class is CBoard, so
// Board in this file means the fixture and not the game object.
class Board : public BoardScene {};

// The medium body is 150 wide, so around x 400 its ends lie at 325 and 475. At an end the ball
// leaves at min_angle above the horizontal: 30 degrees gives (cos 30, -sin 30) = (0.866, -0.5),
// and without the element the angle is 0 and the ball leaves flat, (1, 0). Hits beyond an end
// count as hits on that end.
TEST_F(Board, BallsLeaveByWhereTheyMeetTheBoard) {
  const BoardPtr board = MakeBoard();
  board->SetPos(400.0f, 700.0f);
  ASSERT_FLOAT_EQ(board->GetSize().X, BodyWidth(2));
  struct Case {
    const char* name;
    const char* bounce;
    float x;
    Vector<float> direction;
  } const cases[] = {
      {"centre", "<bounce min_angle=\"30\"/>", 400.0f, {0.0f, -1.0f}},
      {"right end", "<bounce min_angle=\"30\"/>", 475.0f, {0.866f, -0.5f}},
      {"beyond the right end", "<bounce min_angle=\"30\"/>", 600.0f, {0.866f, -0.5f}},
      {"left end", "<bounce min_angle=\"30\"/>", 325.0f, {-0.866f, -0.5f}},
      {"beyond the left end", "<bounce min_angle=\"30\"/>", 100.0f, {-0.866f, -0.5f}},
      {"no angle, right end", "", 475.0f, {1.0f, 0.0f}},
      {"no angle, left end", "", 325.0f, {-1.0f, 0.0f}},
      {"no angle, centre", "", 400.0f, {0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    // The board is made once, before the loop, so the cases hold because the angle is looked up in
    // the constants when the direction is asked for. A value cached at load time would fail from
    // the first case without an angle.
    SetBoardConstants(BoardConstants(c.bounce));
    const Vector<float> d = board->GetBounceDirection(Vector<float>(c.x, 650.0f), board->GetPos());
    EXPECT_NEAR(d.X, c.direction.X, 1e-4) << c.name;
    EXPECT_NEAR(d.Y, c.direction.Y, 1e-4) << c.name;
  }
}

// Covers each condition around its limit: 7 above the centre bounces and 5.5 does not, a rise of 1
// is still accepted and 1.5 is not, and a stopped ball is left alone. The status matters for the
// sparks but not for the bounce: TriggerStay bounces without them.
TEST_F(Board, OnlyBallsAboveTheBoardAndNotRisingBounceAndDipIt) {
  // 0.15 x 40 = 6 above the centre of the body.
  struct Case {
    const char* name;
    float y;
    // Vertical speed given to the physics body; y grows downwards, so a negative value rises.
    float vy;
    int flags;
    int status;
    bool bounced;
    bool sparks;
  } const cases[] = {
      {"7 above, falling", 693.0f, 300.0f, 0, q5::physics::TriggerEnter, true, true},
      {"staying inside", 693.0f, 300.0f, 0, q5::physics::TriggerStay, true, false},
      {"rising at 1", 693.0f, -1.0f, 0, q5::physics::TriggerEnter, true, true},
      {"5.5 above", 694.5f, 300.0f, 0, q5::physics::TriggerEnter, false, false},
      {"below", 705.0f, 300.0f, 0, q5::physics::TriggerEnter, false, false},
      {"rising faster", 693.0f, -1.5f, 0, q5::physics::TriggerEnter, false, false},
      {"stopped", 693.0f, 300.0f, CBall::BallFlagStopped, q5::physics::TriggerEnter, false, false},
  };
  for (const Case& c : cases) {
    journal.clear();
    // A new board for each case, since a dip started by one case would still be running in the
    // next and GetDipPhase could not tell them apart.
    const BoardPtr board = MakeBoard();
    board->SetPos(400.0f, 700.0f);
    boost::intrusive_ptr<RecBall> ball(new RecBall(&journal, "ball"));
    ball->SetPos(440.0f, c.y);
    ball->SetSpeed(300.0f);
    ball->SetDirection(0.0f, 1.0f);
    // The ball's own direction stays straight down at 300 while the body gets the case's speed.
    // The case "rising faster" is refused although the ball's direction points down, so the
    // condition reads the body's velocity.
    ball->GetBody().SetVelocity(0.0f, c.vy);
    ball->RaiseFlag(c.flags);
    const int plays = Plays();
    // Hands the contact straight to the report instead of running the simulation, so position,
    // speed and status are exactly those of the case.
    Report().OnTrigger(&board->GetBody(), &ball->GetBody(), c.status);
    EndFetch();
    EXPECT_EQ(board->GetDipPhase(), c.bounced ? 1 : 0) << c.name;
    EXPECT_EQ(Plays(), plays + (c.bounced ? 1 : 0)) << c.name;
    // The sparks appear at the ball's x and on the top edge of the body, 700 - 40 / 2 = 680,
    // whatever the ball's own height, with the normal pointing up.
    const Journal sparks = c.sparks ? Journal{"ball.sparks (440,680) (0,-1)"} : Journal{};
    EXPECT_EQ(journal, sparks) << c.name;
    if (c.bounced) {
      // The bounce replaces the direction and keeps the speed, so the new velocity is the unit
      // direction times 300. With x 440 the hit is right of the centre and both components are
      // tested.
      const Vector<float> d = board->GetBounceDirection(Vector<float>(440.0f, c.y), board->GetPos());
      EXPECT_NEAR(ball->GetVel().X, d.X * 300.0f, 1e-2) << c.name;
      EXPECT_NEAR(ball->GetVel().Y, d.Y * 300.0f, 1e-2) << c.name;
    } else {
      // A refused contact leaves the ball's velocity as it was set: straight down at 300.
      EXPECT_NEAR(ball->GetVel().Y, 300.0f, 1e-2) << c.name;
    }
  }
}

// The same rule through the real simulation. The ball's lower edge starts at 620 and the board's
// top edge is at 680, so it has 60 to fall before it touches. Overlapping the board for several
// frames must still give one bounce, one sound and one set of sparks.
TEST_F(Board, ABallFallingOntoTheBoardBouncesOnceAndDipsIt) {
  const BoardPtr board = MakeBoard();
  board->SetPos(400.0f, 700.0f);
  boost::intrusive_ptr<RecBall> ball(new RecBall(&journal, "ball"));
  ball->GetBody().SetSphere(20.0f);
  ball->SetPos(430.0f, 600.0f);
  ball->SetSpeed(300.0f);
  ball->SetDirection(0.0f, 1.0f);
  const int plays = Plays();
  for (int i = 0; i < 40; ++i) {
    // The order inside the loop matters: the physics step runs the report, the resulting velocity
    // is then copied to the body, and the board's update moves the dip on last.
    Frames(1);
    // The velocity the report gave inside the step reaches the body outside it.
    ball->GetBody().SetVelocity(ball->GetVel().X, ball->GetVel().Y);
    // The 40 calls move the board's clock by 800 ms, enough for the hit, the 400 ms fall of the
    // dip and part of its return.
    Step(*board, 20.0);
  }
  EXPECT_EQ(journal, Journal{"ball.sparks (430,680) (0,-1)"});
  EXPECT_EQ(Plays(), plays + 1);
  const Vector<float> d = board->GetBounceDirection(Vector<float>(430.0f, 680.0f), Vector<float>(400.0f, 700.0f));
  EXPECT_LT(ball->GetVel().Y, 0.0f);
  // Dividing by the speed of 300 turns the velocity back into a unit direction, so 0.05 is a
  // tolerance on the direction and not on the speed.
  EXPECT_NEAR(ball->GetVel().X / 300.0f, d.X, 0.05);
  EXPECT_LT(ball->GetPos().Y, 600.0f);
  // More than 400 ms after the hit the dip is on its way up.
  EXPECT_EQ(board->GetDipPhase(), 3);
  EXPECT_GT(board->GetDip(), 0.0f);
  // The dip is added to the resting height of 700, so it moves the board's real position and not
  // just its picture.
  EXPECT_FLOAT_EQ(board->GetPos().Y, 700.0f + board->GetDip());
}

// The limits are half the body width plus the margin from each side of the level. With width 1024
// and margin 0 that is 75 and 1024 - 75 = 949; a margin of 10 gives 85 and 939. Mouse positions
// outside the level, such as -300 and 5000, end on the same limits.
TEST_F(Board, TheMouseMapsOntoTheLevelWidthWithTheSideMargin) {
  RectServices level(1024.0f);
  const BoardPtr board = MakeBoard(BoardTemplate(), &level);
  struct Case {
    int mouse;
    float margin;
    float x;
  } const cases[] = {
      {0, 0.0f, 75.0f},    {1024, 0.0f, 949.0f}, {512, 0.0f, 512.0f}, {-300, 0.0f, 75.0f},
      {5000, 0.0f, 949.0f}, {0, 10.0f, 85.0f},   {1024, 10.0f, 939.0f}, {512, 10.0f, 512.0f},
  };
  for (const Case& c : cases) {
    // Set before the move, because the margin is applied when the mouse position is turned into a
    // board position.
    board->SetSideMargin(c.margin);
    board->OnMouseMove(Vector<int>(c.mouse, 300));
    EXPECT_FLOAT_EQ(board->GetPos().X, c.x) << c.mouse << " margin " << c.margin;
    // The mouse height is 300 in each case and must not reach the board, which stays at 700.
    EXPECT_FLOAT_EQ(board->GetPos().Y, 700.0f) << c.mouse;
  }
}

// A side sounds when it is reached and is silent until the board has clearly left it. Going 0, 1,
// 0 stays at one sound, while 0, 200, 0 gives a second; on the right 1023 does not count as
// leaving and 900 does.
TEST_F(Board, ReachingASidePlaysItsSoundOncePerReach) {
  RectServices level(1024.0f);
  const BoardPtr board = MakeBoard(BoardTemplate(), &level);
  // Puts the board in the middle before the sounds are counted, so the first move to 0 is a true
  // arrival at the side.
  board->OnMouseMove(Vector<int>(512, 300));
  struct Move {
    int mouse;
    // Running total since the start of the list, not the sounds of this one move.
    int sounds;
  } const moves[] = {{0, 1}, {0, 1}, {1, 1}, {0, 1}, {200, 1}, {0, 2}, {1024, 3}, {1024, 3}, {1023, 3}, {900, 3},
                     {1024, 4}};
  const int plays = Plays();
  int step = 0;
  for (const Move& m : moves) {
    board->OnMouseMove(Vector<int>(m.mouse, 300));
    EXPECT_EQ(Plays() - plays, m.sounds) << "move " << step << " to " << m.mouse;
    ++step;
  }
}

// A width of 0 or less leaves no valid range: for 0 the left limit would be 75 and the right one
// -75. The move is then ignored and no side sound is played; a board without a level behaves the
// same.
TEST_F(Board, WithoutALevelWidthTheMouseLeavesTheBoardStill) {
  for (float width : {0.0f, -10.0f}) {
    // Declared before the board so that it is destroyed after it; the board holds the level's
    // address, which is registered for as long as this object lives.
    RectServices level(width);
    const BoardPtr board = MakeBoard(BoardTemplate(), &level);
    const int plays = Plays();
    for (int mouse : {0, 100, 1024}) board->OnMouseMove(Vector<int>(mouse, 300));
    // 512 is where a newly loaded board stands, so this value means that no move was applied.
    EXPECT_FLOAT_EQ(board->GetPos().X, 512.0f) << width;
    EXPECT_EQ(Plays(), plays) << width;
  }
  const BoardPtr alone = MakeBoard();
  alone->OnMouseMove(Vector<int>(0, 0));
  EXPECT_FLOAT_EQ(alone->GetPos().X, 512.0f);
}

// Positions set directly, without the mouse, are brought back by the next update: 10 becomes 75
// and 1020 becomes 949. The physics body has to follow the corrected position, or balls would meet
// the board where it is not drawn.
TEST_F(Board, TheUpdateKeepsTheBoardInsideTheLevel) {
  RectServices level(1024.0f);
  const BoardPtr board = MakeBoard(BoardTemplate(), &level);
  struct Case {
    float x;
    float expected;
  } const cases[] = {{10.0f, 75.0f}, {1020.0f, 949.0f}, {300.0f, 300.0f}};
  for (const Case& c : cases) {
    board->SetPos(c.x, 700.0f);
    Step(*board, 20.0);
    EXPECT_FLOAT_EQ(board->GetPos().X, c.expected) << c.x;
    EXPECT_NEAR(board->GetBody().GetPosition().X, c.expected, 0.1) << c.x;
  }
}

// The width goes from 100 to 130 in three steps of 10, one for each full 100 ms: 50 ms gives 100,
// 100 ms gives 110, 250 ms gives 120 and 300 ms gives 130. At exactly 300 ms the state is still 2;
// it changes in the next update, when the time passes the delay.
TEST_F(Board, GrowingMovesInWholeFramesAndReachesTheSizeAfterItsDelay) {
  const BoardPtr board = MakeBoard();
  ASSERT_EQ(board->GetCurrentState(), 2);
  // "big" is a 4-frame strip of 400 ms: the transition out of "medium" lasts 300 ms in frames of 100.
  EXPECT_FLOAT_EQ(board->GetState(2).delay, 300.0f);
  EXPECT_EQ(board->GetState(2).frameCount, 4u);
  // The largest size has no next one to change into, so its delay is 0.
  EXPECT_FLOAT_EQ(board->GetState(4).delay, 0.0f);
  // With false the body keeps its medium size for now and follows the width during the updates;
  // with true it takes the target size at once, as the shrinking test shows.
  board->SetSizeState(3, false);
  EXPECT_FLOAT_EQ(board->GetSize().X, BodyWidth(2));
  struct Frame {
    double ms;
    int state;
    float transition;
    float width;
  } const frames[] = {
      {50.0, 2, 50.0f, 100.0f},  {50.0, 2, 100.0f, 110.0f}, {150.0, 2, 250.0f, 120.0f},
      {50.0, 2, 300.0f, 130.0f}, {20.0, 3, 0.0f, 130.0f},   {20.0, 3, 0.0f, 130.0f},
  };
  int i = 0;
  for (const Frame& f : frames) {
    Step(*board, f.ms);
    EXPECT_EQ(board->GetCurrentState(), f.state) << "frame " << i;
    EXPECT_NEAR(board->GetTransitionTime(), f.transition, 1e-3) << "frame " << i;
    EXPECT_NEAR(board->GetCurrentWidth(), f.width, 1e-3) << "frame " << i;
    // The body is the visible width plus two side pieces of 25. The tolerance of 0.11 is wider
    // than that of the width because the body may trail it slightly.
    EXPECT_NEAR(board->GetSize().X, f.width + 50.0f, 0.11) << "frame " << i;
    ++i;
  }
}

// The size change runs on bonus_main_timer. The 500 ms that pass during the pause are lost to it:
// the transition stays at 100 ms, and after the pause 100 + 250 = 350 ms passes the 300 ms delay
// and completes the change.
TEST_F(Board, APausedBonusTimerStopsTheChange) {
  const BoardPtr board = MakeBoard();
  board->SetSizeState(3, false);
  Step(*board, 100.0);
  wz::core::CTimer* bonus = rig.GetTimeManager().GetTimer(L"bonus_main_timer");
  bonus->Pause(true);
  Step(*board, 500.0);
  EXPECT_EQ(board->GetCurrentState(), 2);
  EXPECT_NEAR(board->GetTransitionTime(), 100.0f, 1e-3);
  bonus->Pause(false);
  Step(*board, 250.0);
  EXPECT_EQ(board->GetCurrentState(), 3);
}

// Shrinking uses the smaller state's transition in reverse. The state becomes 2 at once with its
// time at the end, 300, and the time runs down to 0: 300 gives width 130, 250 gives 120, 150 gives
// 110 and 50 gives 100. The last frame would go to -50 and is held at 0.
TEST_F(Board, ShrinkingPlaysTheTransitionBackwards) {
  const BoardPtr board = MakeBoard(BoardTemplate("size=\"big\""));
  ASSERT_EQ(board->GetCurrentState(), 3);
  board->SetSizeState(2, true);
  EXPECT_FLOAT_EQ(board->GetSize().X, BodyWidth(2));
  EXPECT_EQ(board->GetCurrentState(), 2);
  EXPECT_FLOAT_EQ(board->GetTransitionTime(), 300.0f);
  struct Frame {
    double ms;
    float width;
  } const frames[] = {{0.0, 130.0f}, {50.0, 120.0f}, {100.0, 110.0f}, {100.0, 100.0f}, {100.0, 100.0f}};
  for (const Frame& f : frames) {
    Step(*board, f.ms);
    EXPECT_NEAR(board->GetCurrentWidth(), f.width, 1e-3) << board->GetTransitionTime();
    EXPECT_EQ(board->GetCurrentState(), 2);
  }
  EXPECT_FLOAT_EQ(board->GetTransitionTime(), 0.0f);
}

// Four transitions of 300 ms lie between giant and tiny, 1200 ms in all; the 100 updates give 2000
// ms, so the board must have arrived and stayed.
TEST_F(Board, ShrinkingOverSeveralSizesEndsOnTheTarget) {
  const BoardPtr board = MakeBoard(BoardTemplate("size=\"giant\""));
  board->SetSizeState(0, true);
  for (int i = 0; i < 100; ++i) Step(*board, 20.0);
  EXPECT_EQ(board->GetCurrentState(), 0);
  EXPECT_FLOAT_EQ(board->GetTransitionTime(), 0.0f);
  EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 40.0f);
}

// Without to_next_state_delay the delay comes from the next size's strip, as small shows with 300.
// A missing, empty or unknown size attribute starts the board at medium, state 2.
TEST_F(Board, AStateDelayOverridesTheImagesAndAnUnknownSizeIsMedium) {
  std::string states;
  for (const char* size : {"tiny", "small", "medium", "big", "giant"}) {
    states += std::string("<state id=\"") + size + "\" image=\"mid_" + size + "\" image_top=\"mid_top_" + size + "\"";
    // Just one state gets the overrides, so the checks on small below also show that they do not
    // spread to its neighbours.
    if (std::string(size) == "medium") states += " to_next_state_delay=\"600\" width=\"90\"";
    states += "/>";
  }
  const BoardPtr board = MakeBoard(BoardTemplate("", states));
  EXPECT_FLOAT_EQ(board->GetState(2).delay, 600.0f);
  EXPECT_FLOAT_EQ(board->GetState(2).width, 90.0f);
  EXPECT_FLOAT_EQ(board->GetState(1).delay, 300.0f);
  board->SetSizeState(3, false);
  // The strip's 4 frames give 3 steps, so a 600 ms delay makes steps of 200 ms and 550 ms has
  // completed two. The width is then 90 + (130 - 90) * 400 / 600, about 116.7.
  Step(*board, 550.0);
  EXPECT_EQ(board->GetCurrentState(), 2);
  // Frames of 200 ms: two of them done.
  EXPECT_NEAR(board->GetCurrentWidth(), 90.0f + 40.0f * 400.0f / 600.0f, 1e-3);
  // Brings the time to 610 ms, past the delay of 600, so this update completes the change.
  Step(*board, 60.0);
  EXPECT_EQ(board->GetCurrentState(), 3);

  struct Start {
    const char* attribute;
    int state;
  } const starts[] = {{"", 2}, {"size=\"huge\"", 2}, {"size=\"\"", 2}, {"size=\"tiny\"", 0}, {"size=\"giant\"", 4}};
  for (const Start& s : starts) {
    const BoardPtr other = MakeBoard(BoardTemplate(s.attribute));
    EXPECT_EQ(other->GetCurrentState(), s.state) << s.attribute;
    // The target must match the starting state; otherwise the first update would begin a
    // transition nobody asked for.
    EXPECT_EQ(other->GetTargetState(), s.state) << s.attribute;
    EXPECT_FLOAT_EQ(other->GetCurrentWidth(), kSizes[s.state]) << s.attribute;
    EXPECT_FLOAT_EQ(other->GetSize().X, BodyWidth(s.state)) << s.attribute;
  }
}

TEST_F(Board, ALongFrameWhileShrinkingNeverLeavesTheFiveSizes) {
  // On the way to "small" one frame outlasts every remaining transition.
  const BoardPtr board = MakeBoard(BoardTemplate("size=\"giant\""));
  // Giant to small takes three transitions of 300 ms, 900 ms together, so a single frame of 5000
  // ms leaves time over after the last of them.
  board->SetSizeState(1, false);
  Step(*board, 5000.0);
  // Right after the long frame just the range is required, since the state is used as an index
  // into the five sizes. The exact target is checked after 50 more short updates.
  EXPECT_GE(board->GetCurrentState(), 0);
  EXPECT_LE(board->GetCurrentState(), 4);
  for (int i = 0; i < 50; ++i) Step(*board, 20.0);
  EXPECT_EQ(board->GetCurrentState(), 1);
  EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 70.0f);

  // No state has an image: every delay is 0 and the walk would run past "tiny" at once.
  const BoardPtr bare = MakeBoard("<board_template id=\"bare\"/>");
  // With all delays 0 no amount of time is used up by a transition, so the walk has to end on the
  // target state and not on the elapsed time.
  bare->SetSizeState(0, false);
  Step(*bare, 20.0);
  EXPECT_EQ(bare->GetCurrentState(), 0);
  EXPECT_FLOAT_EQ(bare->GetCurrentWidth(), 0.0f);
}

// The template gives all five states a delay, but that of giant is dropped: there is no sixth
// width for a transition to move towards.
TEST_F(Board, TheGiantKeepsNoTransitionOutOfIt) {
  std::string states;
  for (const char* size : {"tiny", "small", "medium", "big", "giant"})
    states += std::string("<state id=\"") + size + "\" image=\"mid_" + size + "\" to_next_state_delay=\"250\"/>";
  const BoardPtr board = MakeBoard(BoardTemplate("", states));
  EXPECT_FLOAT_EQ(board->GetState(3).delay, 250.0f);
  EXPECT_FLOAT_EQ(board->GetState(4).delay, 0.0f);
  // One long frame carries the board past "big" into "giant" with time left over.
  board->SetSizeState(3, false);
  // Of the 700 ms, 250 lead to big and another 250 to giant, leaving 200. The width must stay
  // between medium's 100 and giant's 160 before the board settles back on big.
  Step(*board, 700.0);
  EXPECT_LE(board->GetCurrentState(), 4);
  EXPECT_LE(board->GetCurrentWidth(), 160.0f);
  EXPECT_GE(board->GetCurrentWidth(), 100.0f);
  for (int i = 0; i < 50; ++i) Step(*board, 20.0);
  EXPECT_EQ(board->GetCurrentState(), 3);
  EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 130.0f);
}

// Sizes belong to the single board. Before a template is loaded each of the five is 50 x 40, and
// loading a template with other widths into one board must not change another.
TEST_F(Board, EachBoardHasItsOwnBodySizes) {
  const BoardPtr fresh(new CBoard(nullptr));
  ASSERT_EQ(fresh->GetBodySizes().size(), 5u);
  for (const Vector<float>& size : fresh->GetBodySizes()) {
    EXPECT_FLOAT_EQ(size.X, 50.0f);
    EXPECT_FLOAT_EQ(size.Y, 40.0f);
  }
  fresh->SetSizeState(4, true);
  EXPECT_FLOAT_EQ(fresh->GetSize().X, 50.0f);
  EXPECT_FLOAT_EQ(fresh->GetSize().Y, 40.0f);

  const BoardPtr first = MakeBoard();
  std::string wide;
  for (const char* size : {"tiny", "small", "medium", "big", "giant"})
    wide += std::string("<state id=\"") + size + "\" image=\"mid_" + size + "\" width=\"300\"/>";
  const BoardPtr second = MakeBoard(BoardTemplate("", wide));
  // Done after the second board has loaded its widths of 300; if the sizes were shared, this would
  // read 350 instead of 160 + 50 = 210.
  first->SetSizeState(4, true);
  EXPECT_FLOAT_EQ(first->GetSize().X, BodyWidth(4));
  second->SetSizeState(1, true);
  EXPECT_FLOAT_EQ(second->GetSize().X, 350.0f);
}

// The dip falls 20 in 400 ms, 0.05 per ms, and rises at 0.03 per ms, so the 300 ms frame ends at
// 20 and the next 100 ms bring it back to 17. A frame that crosses the lowest point is split: from
// 19, 20 ms reach 20 and the other 80 ms rise by 2.4, giving 17.6. A frame of 450 ms after a hit
// falls for 400 and rises 1.5, giving 18.5.
TEST_F(Board, TheDipFallsToItsMaximumAndRisesBack) {
  const BoardPtr board = MakeBoard();
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  board->OnBallCollision(ball.get());
  struct Frame {
    double ms;
    // A hit before this frame. During the rise it turns the board down again from where it is, 17
    // to 18, and does not restart from 0.
    bool hit;
    float dip;
    int phase;
  } const frames[] = {
      {100.0, false, 5.0f, 1},  {300.0, false, 20.0f, 3}, {100.0, false, 17.0f, 3},
      {20.0, true, 18.0f, 1},   {20.0, false, 19.0f, 1},  {100.0, false, 17.6f, 3},
      {1000.0, false, 0.0f, 0}, {20.0, false, 0.0f, 0},   {450.0, true, 18.5f, 3},
  };
  int i = 0;
  for (const Frame& f : frames) {
    if (f.hit) board->OnBallCollision(ball.get());
    Step(*board, f.ms);
    EXPECT_NEAR(board->GetDip(), f.dip, 1e-3) << "frame " << i;
    EXPECT_EQ(board->GetDipPhase(), f.phase) << "frame " << i;
    EXPECT_NEAR(board->GetPos().Y, 700.0f + f.dip, 1e-3) << "frame " << i;
    EXPECT_LE(board->GetDip(), 20.0f) << "frame " << i;
    ++i;
  }
}

// The ball above the centre and the bonus at 340 both lie within the body's span of 325 to 475, so
// both would meet it. With the flag set they pass without any journal entry; with it cleared the
// same drop on the same board is caught.
TEST_F(Board, IgnoringPhysicsObjectsLetsBallsAndBonusesThrough) {
  const BoardPtr board = MakeBoard();
  board->SetPos(400.0f, 700.0f);
  auto drop = [&](bool ignore) {
    // Set before the ball and bonus exist, so the whole fall happens under one setting.
    board->SetIgnorePhysObjects(ignore);
    journal.clear();
    boost::intrusive_ptr<RecBall> ball(new RecBall(&journal, "ball"));
    ball->GetBody().SetSphere(20.0f);
    ball->SetPos(400.0f, 620.0f);
    ball->SetSpeed(300.0f);
    ball->SetDirection(0.0f, 1.0f);
    boost::intrusive_ptr<RecBonus> bonus(new RecBonus(&journal));
    bonus->GetBody().SetBox(20.0f, 20.0f);
    bonus->GetBody().SetPosition(340.0f, 620.0f, false);
    bonus->GetBody().SetVelocity(0.0f, 300.0f);
    for (int i = 0; i < 25; ++i) {
      Frames(1);
      ball->GetBody().SetVelocity(ball->GetVel().X, ball->GetVel().Y);
    }
    // Returns a copy of the journal, since the next drop clears the shared one. The sign of the
    // vertical velocity tells falling, positive, from bounced.
    return std::make_pair(ball->GetVel().Y > 0.0f, journal);
  };
  const auto ignored = drop(true);
  EXPECT_TRUE(ignored.first);
  EXPECT_TRUE(ignored.second.empty()) << ::testing::PrintToString(ignored.second);
  const auto caught = drop(false);
  EXPECT_FALSE(caught.first);
  // At least one catch, because the bonus may be reported again while it overlaps the board; the
  // ball's sparks below must come exactly once.
  EXPECT_GE(std::count(caught.second.begin(), caught.second.end(), "bonus.caught"), 1)
      << ::testing::PrintToString(caught.second);
  EXPECT_EQ(std::count(caught.second.begin(), caught.second.end(), "ball.sparks (400,680) (0,-1)"), 1)
      << ::testing::PrintToString(caught.second);
}

// The points describe the left side piece: x runs over its 25 width, y is a share of the body's
// height of 40, and the right piece mirrors it. The point (0.5, 0.25) therefore gives 10 at q
// 12.5, half of that at 6.25, and the first segment carries on outside to -12 at q -15.
TEST_F(Board, TheSurfaceFollowsTheSidePiecesProfile) {
  // Puts the offsets in front of the states, which leaves the rest of the template the same for
  // all four boards.
  auto make = [&](const std::string& offsets) {
    std::string xml = BoardTemplate();
    xml.insert(xml.find("<states>"), offsets);
    return MakeBoard(xml);
  };
  const std::string three = "<point x=\"0\" y=\"0\"/><point x=\"0.5\" y=\"0.25\"/><point x=\"1\" y=\"0.5\"/>";
  const BoardPtr plain = make("<offset_points>" + three + "</offset_points>");
  // The common offset is added everywhere, in the middle too: 0.25 x 40 = 10, so 5 at q 6.25
  // becomes 15.
  const BoardPtr raised = make("<offset_points common_offset_y=\"0.25\">" + three + "</offset_points>");
  // Two points give no slope: the result is the first point's 0.3 x 40 = 12 both on the side piece
  // and in the middle.
  const BoardPtr two = make("<offset_points><point x=\"0\" y=\"0.3\"/><point x=\"1\" y=\"0.5\"/></offset_points>");
  const BoardPtr none = make("");
  // Medium: 25 + 100 + 25 = 150 wide; r = q / 75 - 1.
  auto r = [](float q) { return q / 75.0f - 1.0f; };
  struct Case {
    const char* name;
    const CBoard* board;
    float r;
    float offset;
  } const cases[] = {
      {"left end", plain.get(), -1.0f, 0.0f},
      {"q 6.25", plain.get(), r(6.25f), 5.0f},
      {"q 12.5", plain.get(), r(12.5f), 10.0f},
      {"q 25", plain.get(), r(25.0f), 0.0f},
      {"middle", plain.get(), 0.0f, 0.0f},
      {"right end", plain.get(), 1.0f, 0.0f},
      {"right, mirrored 6.25", plain.get(), r(150.0f - 6.25f), 5.0f},
      {"before the left end", plain.get(), r(-15.0f), -12.0f},
      {"raised left end", raised.get(), -1.0f, 10.0f},
      {"raised q 6.25", raised.get(), r(6.25f), 15.0f},
      {"raised middle", raised.get(), 0.3f, 10.0f},
      {"two points", two.get(), r(6.25f), 12.0f},
      {"two points, middle", two.get(), 0.0f, 12.0f},
      {"no points", none.get(), r(6.25f), 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.board->GetSurfaceOffset(c.r), c.offset, 1e-3) << c.name;
  EXPECT_EQ(plain->GetOffsetPoints().size(), 3u);
}

// A board effect that writes the hooks it hears into the journal.
class RecBoardEffect : public CBoardEffect {
 public:
  // The journal is not owned and must outlive the effect, since detaching writes to it as well.
  // The order is set before the effect is added, because it decides the place in the effect list.
  RecBoardEffect(Journal* journal, const char* name, std::int32_t order = 0, bool accept = true)
      : CBoardEffect(L"rec"), m_Journal(journal), m_Name(name), m_Accept(accept) {
    SetOrder(order);
  }
  // Returning false refuses the effect, and AddBoardEffect then reports false.
  bool OnAttach() override { return m_Accept; }
  void OnDetach() override { m_Journal->push_back(m_Name + ".detach"); }
  void OnMouseMove(const Vector<int>& p) override {
    // The cast relies on the owner being a CBoard, which holds here because these effects are
    // added to boards.
    const auto* board = static_cast<const CBoard*>(GetOwner());
    // Records the board's x beside the mouse's, so the journal shows that the board has already
    // moved when the hook is called: mouse 0 is heard at 75.
    m_Journal->push_back(m_Name + ".move " + std::to_string(p.X) + " at " +
                         std::to_string(static_cast<int>(board->GetPos().X)));
  }
  void OnMouseUp(const Vector<int>& p) override { m_Journal->push_back(m_Name + ".up " + std::to_string(p.X)); }
  void OnMouseDown(const Vector<int>& p) override { m_Journal->push_back(m_Name + ".down " + std::to_string(p.X)); }
  void OnBallHitBoard(CBall*) override {
    const auto* board = static_cast<const CBoard*>(GetOwner());
    // Phase 0 in the journal proves that the effects hear the hit before the dip starts.
    m_Journal->push_back(m_Name + ".ball phase " + std::to_string(board->GetDipPhase()));
  }
  void OnLevelFinished() override { m_Journal->push_back(m_Name + ".finished"); }

 private:
  Journal* m_Journal;
  std::string m_Name;
  bool m_Accept;
};

// Two lists with two orders: mouse, ball and level events follow the order of adding, a, b, early,
// while the effect list puts early first for its order of -5.
TEST_F(Board, BoardEffectsHearTheEventsInTheirOwnOrder) {
  RectServices level(1024.0f);
  const BoardPtr board = MakeBoard(BoardTemplate(), &level);
  const CBoardEffectPtrT a(new RecBoardEffect(&journal, "a"));
  const CBoardEffectPtrT b(new RecBoardEffect(&journal, "b"));
  const CBoardEffectPtrT early(new RecBoardEffect(&journal, "early", -5));
  const CBoardEffectPtrT plain(new RecBoardEffect(&journal, "plain"));
  const CBoardEffectPtrT refusing(new RecBoardEffect(&journal, "refusing", 0, false));
  EXPECT_TRUE(board->AddBoardEffect(a));
  EXPECT_TRUE(board->AddBoardEffect(b));
  EXPECT_TRUE(board->AddBoardEffect(early));
  // Added through AddEffect, it joins the effect list but not the board effects, so it hears none
  // of the events below although it has the hooks.
  EXPECT_TRUE(board->AddEffect(plain));
  // Three refusals: an effect that declines in OnAttach, one that is already on the board, and a
  // null pointer. None of them may leave an entry in either list.
  EXPECT_FALSE(board->AddBoardEffect(refusing));
  EXPECT_FALSE(board->AddBoardEffect(a));
  EXPECT_FALSE(board->AddBoardEffect(CBoardEffectPtrT()));
  ASSERT_EQ(board->GetBoardEffects(), (std::list<CBoardEffectPtrT>{a, b, early}));
  // Equal keys: the later one first in the effect list.
  ASSERT_EQ(board->GetEffects(), (CEffectOwner::EffectList{early, b, a, plain}));

  board->OnMouseMove(Vector<int>(0, 5));
  board->OnMouseDown(Vector<int>(1, 5));
  board->OnMouseUp(Vector<int>(2, 5));
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  board->OnBallCollision(ball.get());
  board->OnLevelFinished();
  EXPECT_EQ(journal, (Journal{"a.move 0 at 75", "b.move 0 at 75", "early.move 0 at 75", "a.down 1", "b.down 1",
                              "early.down 1", "a.up 2", "b.up 2", "early.up 2", "a.ball phase 0", "b.ball phase 0",
                              "early.ball phase 0", "a.finished", "b.finished", "early.finished"}));

  // A finished effect still hears the level's end, and leaves at the next mouse or ball event.
  journal.clear();
  a->SetFinished(true);
  board->OnLevelFinished();
  EXPECT_EQ(journal, (Journal{"a.finished", "b.finished", "early.finished"}));
}

// A finished effect leaves in two stages. The next mouse or ball event takes it out of the board
// effects before anything is sent, so it hears nothing; the effect list keeps it until the board's
// update, which detaches it.
TEST_F(Board, FinishedBoardEffectsLeaveBeforeMouseAndBallEvents) {
  RectServices level(1024.0f);
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  struct Event {
    const char* name;
    std::function<void(CBoard&)> send;
  } const events[] = {
      {"move", [](CBoard& board) { board.OnMouseMove(Vector<int>(3, 0)); }},
      {"down", [](CBoard& board) { board.OnMouseDown(Vector<int>(3, 0)); }},
      {"up", [](CBoard& board) { board.OnMouseUp(Vector<int>(3, 0)); }},
      {"ball", [&ball](CBoard& board) { board.OnBallCollision(ball.get()); }},
  };
  for (const Event& e : events) {
    const BoardPtr board = MakeBoard(BoardTemplate(), &level);
    const CBoardEffectPtrT done(new RecBoardEffect(&journal, "done"));
    const CBoardEffectPtrT going(new RecBoardEffect(&journal, "going"));
    ASSERT_TRUE(board->AddBoardEffect(done));
    ASSERT_TRUE(board->AddBoardEffect(going));
    done->SetFinished(true);
    // Drops whatever was written before the event, so that the journal holds the answers to this
    // event alone.
    journal.clear();
    e.send(*board);
    EXPECT_EQ(board->GetBoardEffects(), std::list<CBoardEffectPtrT>{going}) << e.name;
    // Must stop the test on failure, because the next check reads the first entry. That one
    // compares just the name, as the rest of the text differs from event to event.
    ASSERT_EQ(journal.size(), 1u) << e.name;
    EXPECT_EQ(journal[0].substr(0, 6), "going.") << e.name;
    // The effect list drops it at the board's next update, detaching it.
    journal.clear();
    Step(*board, 20.0);
    EXPECT_EQ(board->GetEffects(), CEffectOwner::EffectList{going}) << e.name;
    EXPECT_EQ(journal, Journal{"done.detach"}) << e.name;
    journal.clear();
  }
}

class BoardDrawing : public BoardScene {
 protected:
  // The base set-up has to run first: it loads the usual constants, and the board element is then
  // replaced before any board is made. The central system names an effect that the test data does
  // not define, and the flame list is left out.
  void SetUp() override {
    BoardScene::SetUp();
    // No particles over the pieces.
    SetBoardConstants(BoardConstants("", "", "none"));
  }
  std::vector<std::uint32_t> Draw(CBoard& board) {
    return Frame([&] { board.Render(renderer.get()); });
  }
};

// The upper pieces are 13 high and the lower ones 27, together the body's 40, from 680 to 719. A
// full dip of 20 moves the tops to 700..712, in front of the lower pieces, which stay: row 710
// changes to the top colour, 685 becomes empty, and 720 remains empty.
TEST_F(BoardDrawing, ThePiecesSitAroundTheMiddleAndTheTopsFollowTheDip) {
  const BoardPtr board = MakeBoard();
  // Lower band 693..719, top band 680..692; left piece from 512 - 50 - 25 = 437, right from 562.
  struct Probe {
    int x, y;
    std::uint32_t rest;
    std::uint32_t dipped;
  } const probes[] = {
      {437, 710, kLeftLower, kLeftTop},       {461, 710, kLeftLower, kLeftTop},      {436, 710, 0u, 0u},
      {440, 685, kLeftTop, 0u},               {440, 716, kLeftLower, kLeftLower},    {512, 710, kMiddleLower, kMiddleTop},
      {512, 685, kMiddleTop, 0u},             {512, 716, kMiddleLower, kMiddleLower}, {462, 700, kMiddleLower, kMiddleTop},
      {561, 700, kMiddleLower, kMiddleTop},   {562, 710, kRightLower, kRightTop},    {586, 710, kRightLower, kRightTop},
      {587, 710, 0u, 0u},                     {580, 685, kRightTop, 0u},             {580, 716, kRightLower, kRightLower},
      {512, 679, 0u, 0u},                     {512, 720, 0u, 0u},
  };
  const std::vector<std::uint32_t> rest = Draw(*board);
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  board->OnBallCollision(ball.get());
  // Exactly the time of the fall, so the dip is at its full 20 and has not begun to rise.
  Step(*board, 400.0);
  ASSERT_FLOAT_EQ(board->GetDip(), 20.0f);
  const std::vector<std::uint32_t> dipped = Draw(*board);
  for (const Probe& p : probes) {
    // The frame holds RGB without alpha, so the alpha byte of the expected colour is masked off.
    EXPECT_EQ(At(rest, p.x, p.y), p.rest & 0xFFFFFFu) << p.x << "," << p.y << " at rest";
    EXPECT_EQ(At(dipped, p.x, p.y), p.dipped & 0xFFFFFFu) << p.x << "," << p.y << " dipped";
  }
}

// At 150 of 300 ms one step is done and the width is 110. The left piece then starts at 512 - 55 -
// 25 = 432, and the pixel at 431 is still background.
TEST_F(BoardDrawing, TheMiddleShowsTheTransitionsFrameAndAlphaHalves) {
  const BoardPtr board = MakeBoard();
  board->SetSizeState(3, false);
  Step(*board, 150.0);
  // The "big" strip shows the transition's time; the side pieces sit at the width reached.
  const std::vector<std::uint32_t> growing = Draw(*board);
  EXPECT_FLOAT_EQ(board->GetState(3).image.GetTime(), 150.0f);
  EXPECT_FLOAT_EQ(board->GetState(3).topImage.GetTime(), 150.0f);
  EXPECT_EQ(At(growing, 512, 700), kMiddleLower & 0xFFFFFFu);
  EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 110.0f);
  EXPECT_EQ(At(growing, 512 - 55 - 25, 710), kLeftLower & 0xFFFFFFu);
  EXPECT_EQ(At(growing, 512 - 55 - 26, 710), 0u);

  board->SetAlpha(128.0f);
  const std::vector<std::uint32_t> faded = Draw(*board);
  const std::uint32_t red = At(faded, 440, 710);
  // Red sits in bits 16 to 23. Alpha 128 of 255 over black leaves about half of the full 255;
  // green and blue must stay 0.
  EXPECT_NEAR(static_cast<int>(red >> 16), 128, 2);
  EXPECT_EQ(red & 0xFFFFu, 0u);
  // A dead board draws nothing, even where its middle piece was.
  board->SetDead(true);
  EXPECT_EQ(At(Draw(*board), 512, 710), 0u);
}

TEST_F(BoardDrawing, TheShadowPassDrawsThePiecesShadowsThroughTheLevelsLight) {
  RectServices level(1024.0f);
  const BoardPtr board = MakeBoard(BoardTemplate(), &level);
  // Static storage lets the lambda below take its address without a capture and keeps the light
  // alive for as long as the lookup is installed.
  static CDirectionalLight light;
  light.SetDirection(Vector<float>(0.0f, 1.0f));
  light.SetShadowDistance(10.0f);
  light.SetShadowAlpha(255);
  // The lookup gets the level and ignores it, giving each level this one light. The board
  // therefore needs a level before its shadow pass can find any light.
  SetLevelLightsLookup([](const CLevel&) {
    LevelLights lights;
    lights.directional = &light;
    return lights;
  });
  const std::vector<std::uint32_t> pixels = Frame([&] {
    // A blue ground makes the black shadow visible; on the black background both would read 0. The
    // shadow is drawn before the board, which then covers all but the lowest 10 rows of it.
    renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f)),
                                wz::graphics::Color(0, 0, 255));
    board->RenderShadow(renderer.get());
    board->Render(renderer.get());
  });
  // The lookup is shared beyond this fixture, so it is removed before the checks and later tests
  // do not find this light.
  SetLevelLightsLookup(nullptr);
  // The pieces end at 719; their shadows 10 further down.
  EXPECT_EQ(At(pixels, 512, 719), kMiddleLower & 0xFFFFFFu);
  EXPECT_EQ(At(pixels, 512, 725), 0u);
  EXPECT_EQ(At(pixels, 440, 729), 0u);
  EXPECT_EQ(At(pixels, 580, 729), 0u);
  EXPECT_EQ(At(pixels, 512, 730), 0x0000FFu);
  EXPECT_EQ(At(pixels, 436, 725), 0x0000FFu);
}

// Uses the base fixture's constants as they are: one flame system and the central one.
class BoardFlames : public BoardScene {};

// Motion is counted against the movement: a step left by 1 gives +1 and feeds the right flame, a
// step right feeds the left one. The weaker flame goes to 0.1, half the minimum of 0.2, and the
// stronger one is held at the maximum of 3 however far the board jumps.
TEST_F(BoardFlames, TheFlameAgainstTheMotionBurnsStronger) {
  struct Case {
    const char* name;
    float move;  // x change before the second update
    // Frames of 0, 1 and 5 s give the same emission factors for the same step; a longer frame just
    // lowers the motion kept for the next update.
    double ms;   // that update's frame
    float left, right, motion;
  } const cases[] = {
      {"at rest", 0.0f, 0.0, 0.5f, 0.5f, 0.0f},
      {"moved left by 1", -1.0f, 0.0, 0.1f, 1.5f, 1.0f},
      {"moved right by 1", 1.0f, 0.0, 1.5f, 0.1f, -1.0f},
      {"moved left, 5 s frame", -1.0f, 5000.0, 0.1f, 1.5f, 0.125f},
      {"moved left, 1 s frame", -1.0f, 1000.0, 0.1f, 1.5f, 0.5f},
      {"far left", -100.0f, 0.0, 0.1f, 3.0f, 100.0f},
  };
  for (const Case& c : cases) {
    const BoardPtr board = MakeBoard();
    ASSERT_EQ(board->GetFlames().size(), 1u);
    Step(*board, 20.0);  // the first update sees no motion
    EXPECT_FLOAT_EQ(board->GetFlames()[0].motion, 0.0f) << c.name;
    // The movement is the difference between two updates, so the position is changed between them,
    // and the height is kept at 700.
    board->SetPos(board->GetPos().X + c.move, 700.0f);
    Step(*board, c.ms);
    const CBoardParticleSystems::Flame& flame = board->GetFlames()[0];
    EXPECT_NEAR(flame.left->GetEmissionFactor(), c.left, 1e-5) << c.name;
    EXPECT_NEAR(flame.right->GetEmissionFactor(), c.right, 1e-5) << c.name;
    EXPECT_NEAR(flame.motion, c.motion, 1e-5) << c.name;
  }
}

// The flames mirror each other: the right one takes the angle plus a quarter turn, the left one
// three quarters of a turn minus the angle.
TEST_F(BoardFlames, FlamesSitAtTheEndsAndPointOutwards) {
  const BoardPtr board = MakeBoard();
  board->SetPos(400.0f, 700.0f);
  Step(*board, 20.0);
  const CBoardParticleSystems::Flame& flame = board->GetFlames()[0];
  EXPECT_FLOAT_EQ(flame.right->GetSystem(0).GetParameters().Direction, 0.25f + 1.57f);
  EXPECT_FLOAT_EQ(flame.left->GetSystem(0).GetParameters().Direction, 4.71f - 0.25f);
  // Left top corner (325, 680); offset (5, 20).
  EXPECT_FLOAT_EQ(flame.left->GetPosition().X, 330.0f);
  // The x offset is mirrored too: the right edge at 475 minus 5.
  EXPECT_FLOAT_EQ(flame.right->GetPosition().X, 470.0f);
  EXPECT_FLOAT_EQ(flame.left->GetPosition().Y, 700.0f);
  // The dip lowers the board, not the flames.
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  board->OnBallCollision(ball.get());
  Step(*board, 200.0);
  // Half of the 400 ms fall, so the board now stands 10 lower and a flame tied to it would have
  // moved to 710.
  EXPECT_FLOAT_EQ(board->GetDip(), 10.0f);
  EXPECT_FLOAT_EQ(flame.left->GetPosition().Y, 700.0f);
  EXPECT_FLOAT_EQ(flame.right->GetPosition().Y, 700.0f);
  // The central system covers the board and emits.
  for (int i = 0; i < 10; ++i) Step(*board, 20.0);
  EXPECT_FLOAT_EQ(board->GetCentralSystem().GetPosition().X, 400.0f);
  EXPECT_GT(board->GetCentralSystem().GetParticleCount(), 0);
  EXPECT_GT(flame.left->GetParticleCount(), 0);
}

TEST_F(BoardFlames, WithoutFlameSystemsTheCentralSystemStillRuns) {
  // Replaced before the board is made, because the flame systems are set up while the template is
  // loaded.
  SetBoardConstants(BoardConstants("", ""));
  const BoardPtr board = MakeBoard();
  EXPECT_TRUE(board->GetFlames().empty());
  for (int i = 0; i < 10; ++i) Step(*board, 20.0);
  EXPECT_GT(board->GetCentralSystem().GetParticleCount(), 0);
}

// With the maximum equal to 1 the factors must stay finite and at most 1 at rest and when moving
// either way.
TEST_F(BoardFlames, AMaximumOfOneKeepsTheFlamesFinite) {
  // 19 is the length of the replaced attribute, max_flame_value="3" with its quotes. The position
  // comes from a second call of FlameSystem, which builds the same text, so it fits the first
  // string.
  SetBoardConstants(BoardConstants("", "<board_flame_systems>" + FlameSystem().replace(
                                               FlameSystem().find("max_flame_value=\"3\""), 19,
                                               "max_flame_value=\"1\"") +
                                               "</board_flame_systems>"));
  const BoardPtr board = MakeBoard();
  ASSERT_FLOAT_EQ(board->GetFlames()[0].maximum, 1.0f);
  for (float move : {0.0f, -1.0f, 3.0f}) {
    board->SetPos(board->GetPos().X + move, 700.0f);
    Step(*board, 20.0);
    const CBoardParticleSystems::Flame& flame = board->GetFlames()[0];
    EXPECT_TRUE(std::isfinite(flame.left->GetEmissionFactor())) << move;
    EXPECT_TRUE(std::isfinite(flame.right->GetEmissionFactor())) << move;
    EXPECT_LE(std::max(flame.left->GetEmissionFactor(), flame.right->GetEmissionFactor()), 1.0f) << move;
  }
}

// The first set has an unknown effect, text and nan for numbers, 1e39, which is beyond a float's
// range, and empty or foreign elements. The second has numbers that parse but make no sense, a
// negative and a huge factor, followed by two good systems.
TEST_F(BoardFlames, BrokenConstantsNeverBreakTheFlames) {
  const std::string cases[] = {
      "<board_flame_systems><system flame_system=\"nothing\" flame_offset=\"x y\" flame_angle=\"nan\""
      " sleep_koef=\"abc\" max_flame_value=\"1e39\" min_flame_value=\"-inf\"/><system/><other/>"
      "</board_flame_systems>",
      "<board_flame_systems><system flame_system=\"flame\" sleep_koef=\"-2\" stop_mul_koef=\"1e30\""
      " max_flame_value=\"3\" min_flame_value=\"0.2\"/>" + FlameSystem() + FlameSystem() + "</board_flame_systems>",
  };
  for (const std::string& flames : cases) {
    SetBoardConstants("<board central_particle_system=\"flame\" central_particle_system_offset=\"1 nan\">" +
                      flames + "</board>");
    const BoardPtr board = MakeBoard();
    for (int i = 0; i < 30; ++i) {
      // Steps between -5 and 5 in a fixed, uneven pattern, with frames of 20, 120 and 220 ms, so
      // the motion keeps changing its sign and size.
      board->SetPos(board->GetPos().X + static_cast<float>((i * 37) % 11) - 5.0f, 700.0f);
      Step(*board, 20.0 + 100.0 * (i % 3));
    }
    // Nonsense factors may put a flame out, never the particles beyond their capacity.
    for (const CBoardParticleSystems::Flame& flame : board->GetFlames())
      EXPECT_LE(flame.left->GetParticleCount() + flame.right->GetParticleCount(), 2 * 200) << flames;
    // The offset in these constants has two values instead of four and one of them is nan; none of
    // it may reach the rectangle.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(board->GetCentralRect()[i])) << flames;
    (void)Frame([&] { board->Render(renderer.get()); });
  }
}

// A null template returns false but leaves a usable board in state 2 with zero widths. The same
// board can then load a real template, which fills in what was missing.
TEST_F(Board, AMissingTemplateLoadsTheDefaultsAndSaysSo) {
  const BoardPtr board(new CBoard(nullptr));
  EXPECT_FALSE(board->LoadTemplate(nullptr));
  EXPECT_EQ(board->GetCurrentState(), 2);
  EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 0.0f);
  EXPECT_FLOAT_EQ(board->GetLeftSideWidth(), 0.0f);
  EXPECT_TRUE(board->LoadTemplate(&Element(BoardTemplate())));
  EXPECT_FLOAT_EQ(board->GetLeftSideWidth(), 25.0f);
  EXPECT_FLOAT_EQ(board->GetRightSideWidth(), 25.0f);
  // The height comes from the pos element of the constants, not from the template.
  EXPECT_FLOAT_EQ(board->GetPos().Y, 700.0f);
  EXPECT_EQ(board->GetLayer(), 205);
  EXPECT_EQ(board->GetBody().GetGroup(), 5);
  // As a trigger the body does not push balls away by itself; the bounce comes from the report's
  // trigger handling.
  EXPECT_TRUE(board->GetBody().HasFlag(CPhysicsBody::FlagTrigger));
}

// Each template is broken in its own way, such as a missing image, a negative delay, a state given
// twice or without an id, values that are not finite, or a huge negative width. Whatever is
// loaded, the state must stay within 0 to 4.
TEST_F(Board, BrokenTemplatesNeverBreakTheBoard) {
  const std::string cases[] = {
      "<board_template size=\"big\" left_side_image=\"nothing\"/>",
      "<board_template><states><state id=\"big\" image=\"mid_big\" width=\"abc\" to_next_state_delay=\"x\"/>"
      "</states></board_template>",
      "<board_template><states><state id=\"medium\" image=\"left\" to_next_state_delay=\"-5\"/>"
      "<state id=\"medium\" image=\"mid_big\"/><state/><state id=\"\"/></states></board_template>",
      "<board_template><offset_points common_offset_y=\"nan\"><point x=\"inf\" y=\"1e39\"/><point/><point x=\"1\"/>"
      "</offset_points></board_template>",
      "<board_template><states><state id=\"giant\" image=\"mid_giant\" width=\"-1e30\"/></states></board_template>",
  };
  wz::test::LogCapture capture;
  // A fixed seed, so a failing sequence comes back on the next run. The generator is shared by all
  // the templates, which gives each of them a different sequence.
  std::mt19937 random(7);
  for (const std::string& xml : cases) {
    const BoardPtr board = MakeBoard(xml);
    for (int i = 0; i < 40; ++i) {
      // Asks for sizes from -2 to 6, below and above the five real ones, at random with or without
      // taking the body size at once.
      board->SetSizeState(static_cast<int>(random() % 9) - 2, (random() & 1) != 0);
      // Frames from 0 to 1999 ms cover both an update without any time and one that outlasts
      // several transitions.
      Step(*board, static_cast<double>(random() % 2000));
      EXPECT_GE(board->GetCurrentState(), 0) << xml;
      EXPECT_LE(board->GetCurrentState(), 4) << xml;
      (void)board->GetSurfaceOffset(static_cast<float>(random() % 400) / 100.0f - 2.0f);
    }
    (void)Frame([&] { board->Render(renderer.get()); });
  }
}

}  // namespace
}  // namespace q5::test
