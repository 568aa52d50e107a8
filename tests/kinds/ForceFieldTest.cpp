// The force-field bonus on a running level with the real physics engine: its countdown and
// merging, the two wall zones acting on the balls in the column above the board, its particle
// walls and pictures, and damaged definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/board/ForceFieldEffect.h"
#include "tests/kinds/DroidScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;
using FieldPtrT = boost::intrusive_ptr<CForceFieldlEffect>;

// Needed to bring differences of angles back into half a turn either way.
constexpr float kPi = 3.14159265f;

// Y grows downwards, so a ball flying up and right along (1, -1) has the angle -pi/4. The result
// jumps from pi to -pi at the left, so two angles must not be subtracted without wrapping.
float Angle(const Vector<float>& v) { return std::atan2(v.Y, v.X); }

// The board stands at (512, 700), 150 x 40: walls at 437 and 587, its top at 680.
class ForceField : public DroidKindsScene {
 protected:
  // The definitions name this sound, and the tests count its plays to tell a reflection from a
  // turn.
  void SetUp() override {
    DroidKindsScene::SetUp();
    ASSERT_TRUE(rig.MakeSound(L"field_hit"));
  }
  // Null means that the board did not take the effect, which also happens when it was merged into
  // a running field. The default attributes give a border of 50 and a turn of 2 radians per
  // second.
  FieldPtrT Attach(const std::string& attributes = "time=\"10000\" border_width=\"50\" ball_rotation_speed=\"2\"",
                   const char* name = "field") {
    FieldPtrT effect = Make<CForceFieldlEffect>(
        "force_field_effect", "<effect name=\"" + std::string(name) + "\" sound=\"field_hit\" " + attributes + "/>");
    if (!effect || !board->AddBoardEffect(effect)) return nullptr;
    return effect;
  }
};

// Merging keeps the first effect and only adds time to it: after ten frames of 20 ms 4800 remain,
// and 2000 from the second make 6800. The second is refused by the board and marked finished, so
// it never acts itself.
TEST_F(ForceField, CountsItsScaledTimeDownAndASecondFieldAddsItsOwn) {
  const FieldPtrT field = Attach();
  ASSERT_NE(field, nullptr);
  EXPECT_FLOAT_EQ(field->GetRemainingTime(), 5000.0f);  // 10000 x "green_bonuses_koef" 0.5
  for (int i = 0; i < 10; ++i) LevelFrame();
  EXPECT_FLOAT_EQ(field->GetRemainingTime(), 4800.0f);

  const FieldPtrT second = Make<CForceFieldlEffect>("force_field_effect", "<effect name=\"field\" time=\"4000\"/>");
  EXPECT_FLOAT_EQ(second->GetRemainingTime(), 2000.0f);
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FLOAT_EQ(field->GetRemainingTime(), 6800.0f);

  // 6800 is 340 frames. After 339 of them 20 ms are left, the next one ends the field, and the one
  // after that takes it off the board.
  for (int i = 0; i < 339; ++i) LevelFrame();
  EXPECT_FALSE(field->IsFinished());
  LevelFrame();
  EXPECT_TRUE(field->IsFinished());
  LevelFrame();
  EXPECT_TRUE(board->GetEffects().empty());
}

// The scaled time is 50, so the first field ends in its third frame.
TEST_F(ForceField, ANewFieldIsNotMergedIntoOneThatHasFinished) {
  const FieldPtrT first = Attach("time=\"100\"");
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 10 && !first->IsFinished(); ++i) LevelFrame();
  ASSERT_TRUE(first->IsFinished());
  // The finished field is still on the board here, which is the state that matters: adding time to
  // it would lose the new bonus, as the next frame removes it.
  ASSERT_EQ(board->GetEffects().size(), 1u);
  const FieldPtrT second = Attach();
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->GetRemainingTime(), 5000.0f);
  LevelFrame();
  EXPECT_FALSE(second->IsFinished());
}

// A missing time counts as no time left, so the field is accepted and then ends in its first
// frame. The level refuses the effect because it needs a board to stand on.
TEST_F(ForceField, WithoutATimeItEndsAtOnceAndOnlyABoardTakesIt) {
  const FieldPtrT field = Attach("");
  ASSERT_NE(field, nullptr);
  LevelFrame();
  EXPECT_TRUE(field->IsFinished());
  const FieldPtrT other = Make<CForceFieldlEffect>("force_field_effect", "<effect time=\"1000\"/>");
  EXPECT_FALSE(level->AddEffect(other));
}

// A zone treats a ball by its sideways motion. Into the wall, X is mirrored and the sound plays;
// away from it, the direction turns one step towards the diagonal on the ball's own vertical side.
// A ball flying exactly sideways has no such side and is left alone.
TEST_F(ForceField, ReflectsBallsMovingIntoAWallAndTurnsThoseNearItTowardsTheDiagonal) {
  const FieldPtrT field = Attach();
  ASSERT_NE(field, nullptr);
  // One frame of 20 ms at 2 radians per second: a turn of 0.04.
  const float step = 0.04f;
  enum Outcome { Untouched, Reflected, Turned };
  struct Case {
    const char* name;
    float x, y, vx, vy;
    Outcome outcome;
    float targetAngle;  // for a turn
  } const cases[] = {
      {"beside the board", 600.0f, 400.0f, -1.0f, -0.5f, Untouched, 0.0f},
      {"left of the board", 430.0f, 400.0f, -1.0f, -0.5f, Untouched, 0.0f},
      {"below the board's top", 450.0f, 685.0f, -1.0f, -0.5f, Untouched, 0.0f},
      {"in the middle", 512.0f, 400.0f, -1.0f, -0.5f, Untouched, 0.0f},
      {"left zone, into the wall", 450.0f, 400.0f, -1.0f, -0.5f, Reflected, 0.0f},
      {"left zone, up and right", 450.0f, 400.0f, 0.2f, -1.0f, Turned, Angle(Vector<float>(1.0f, -1.0f))},
      {"left zone, down and right", 450.0f, 400.0f, 0.2f, 1.0f, Turned, Angle(Vector<float>(1.0f, 1.0f))},
      {"left zone, sideways away", 450.0f, 400.0f, 1.0f, 0.0f, Untouched, 0.0f},
      {"left zone edge", 496.0f, 400.0f, -1.0f, -0.5f, Reflected, 0.0f},
      {"past the left zone", 498.0f, 400.0f, -1.0f, -0.5f, Untouched, 0.0f},
      {"right zone, into the wall", 570.0f, 400.0f, 1.0f, 0.5f, Reflected, 0.0f},
      {"right zone, up and left", 570.0f, 400.0f, -0.2f, -1.0f, Turned, Angle(Vector<float>(-1.0f, -1.0f))},
      {"right zone, down and left", 570.0f, 400.0f, -0.2f, 1.0f, Turned, Angle(Vector<float>(-1.0f, 1.0f))},
      {"right zone, sideways away", 570.0f, 400.0f, -1.0f, 0.0f, Untouched, 0.0f},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = AddBall(c.x, c.y, c.vx, c.vy);
    // The direction is read back from the ball because the speeds in the table are not of length
    // 1.
    const Vector<float> before = ball->GetDirection();
    const int plays = Plays();
    LevelFrame();
    const Vector<float> after = ball->GetDirection();
    EXPECT_EQ(Plays(), plays + (c.outcome == Reflected ? 1 : 0)) << c.name;
    switch (c.outcome) {
      case Untouched:
        EXPECT_NEAR(after.X, before.X, 1e-5f) << c.name;
        EXPECT_NEAR(after.Y, before.Y, 1e-5f) << c.name;
        break;
      case Reflected:
        EXPECT_NEAR(after.X, -before.X, 1e-5f) << c.name;
        EXPECT_NEAR(after.Y, before.Y, 1e-5f) << c.name;
        break;
      case Turned: {
        // The remainder wraps the difference into half a turn: angles of 3 and -3 differ by 6, but
        // the real gap is about 0.28. A gap that shrinks by exactly one step proves both the size
        // of the turn and its sense.
        const float gapBefore = std::fabs(std::remainder(Angle(before) - c.targetAngle, 2.0f * kPi));
        const float gapAfter = std::fabs(std::remainder(Angle(after) - c.targetAngle, 2.0f * kPi));
        EXPECT_NEAR(gapBefore - gapAfter, step, 1e-4f) << c.name;
        EXPECT_NEAR(std::hypot(after.X, after.Y), 1.0f, 1e-4f) << c.name;
        break;
      }
    }
    // The ball is swept away so that it cannot add a sound or a collision to the next case.
    ball->SetDead(true);
    level->SweepDeadObjects();
  }
}

// The free ball starts about 0.735 radians from the diagonal, roughly 19 steps of 0.04, so 40
// frames are enough to arrive and show that it stays there.
TEST_F(ForceField, ABallNearAWallEndsUpOnItsDiagonalAndAHeldBallIsLeftAlone) {
  const FieldPtrT field = Attach();
  ASSERT_NE(field, nullptr);
  const CBallPtrT held = AddBall(450.0f, 400.0f, -1.0f, -0.2f);
  // This ball moves into the wall and would be reflected in the first frame if the flag were
  // ignored.
  held->RaiseFlag(CBall::BallFlagStopped);
  const Vector<float> heldDirection = held->GetDirection();
  const CBallPtrT ball = AddBall(450.0f, 400.0f, 0.05f, -1.0f);
  for (int i = 0; i < 40; ++i) {
    // The ball is put back each frame so that it cannot leave the zone before it has turned.
    ball->SetPos(450.0f, 400.0f);
    LevelFrame();
  }
  // It may overshoot by less than one step and come back: within a step of the diagonal.
  EXPECT_NEAR(Angle(ball->GetDirection()), Angle(Vector<float>(1.0f, -1.0f)), 0.04f + 1e-4f);
  EXPECT_EQ(held->GetDirection(), heldDirection);
}

TEST_F(ForceField, OnABoardNarrowerThanABallAndTwoBordersBothZonesActAndTheRightTargetWins) {
  // The "tiny" size: 40 + 2 x 25 = 90 wide, walls at 467 and 557.
  level->RemoveBoard();
  board = MakeBoard(BoardTemplate("size=\"tiny\""));
  level->SetBoard(board);
  board->SetPos(512.0f, 700.0f);
  // The overlap of the zones depends on this width, so the test stops if the template gives
  // another.
  ASSERT_FLOAT_EQ(board->GetSize().X, 90.0f);
  const FieldPtrT field = Attach();
  ASSERT_NE(field, nullptr);
  // Both zones hold x 512. Each zone reads the velocity of the frame's start; a target set by
  // either is applied after both, to the direction of the frame's start.
  struct Case {
    const char* name;
    float vx, vy;
    bool reflected;
    float targetX;  // the diagonal turned towards: (targetX, -1)
  } const cases[] = {
      {"up and right: the right wall reflects, the left zone's target turns", 0.3f, -1.0f, true, 1.0f},
      {"up and left: the left wall reflects, the right zone's target turns", -0.3f, -1.0f, true, -1.0f},
      {"straight up: both set a target, the right one wins", 0.0f, -1.0f, false, -1.0f},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = AddBall(512.0f, 400.0f, c.vx, c.vy);
    const Vector<float> before = ball->GetDirection();
    const int plays = Plays();
    LevelFrame();
    EXPECT_EQ(Plays(), plays + (c.reflected ? 1 : 0)) << c.name;
    const float target = Angle(Vector<float>(c.targetX, -1.0f));
    const float gapBefore = std::fabs(std::remainder(Angle(before) - target, 2.0f * kPi));
    const float gapAfter = std::fabs(std::remainder(Angle(ball->GetDirection()) - target, 2.0f * kPi));
    // Measured from the direction before the frame. Had the mirrored one been kept, the gap in the
    // first two cases would have grown instead of shrinking by 0.04.
    EXPECT_NEAR(gapBefore - gapAfter, 0.04f, 1e-4f) << c.name;
    ball->SetDead(true);
    level->SweepDeadObjects();
  }
}

// The emitter's height depends on where the board's top was at attach, while its sideways position
// is worked out again as the board moves.
TEST_F(ForceField, ParticleWallsAreSizedFromTheBoardsTopAtAttachAndTurnedOutwards) {
  const FieldPtrT field = Attach(
      "time=\"10000\" field_particle_system=\"flame\" field_particle_system_width=\"274\""
      " field_particle_offsets=\"-266 265 4 -265\"");
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->GetLeftParticles().GetSystemCount(), 1);
  ASSERT_EQ(field->GetRightParticles().GetSystemCount(), 1);
  // (274 + 266 + 4, 680 - 265 - 265)
  EXPECT_EQ(field->GetEmitterSize(), Vector<float>(544.0f, 150.0f));
  EXPECT_FLOAT_EQ(field->GetLeftParticles().GetSystem(0).GetParameters().EmitterAngle, 1.57f);
  EXPECT_FLOAT_EQ(field->GetRightParticles().GetSystem(0).GetParameters().EmitterAngle, -1.57f);
  EXPECT_EQ(field->GetLeftParticles().GetSystem(0).GetParameters().EmitterSize, Vector<float>(544.0f, 150.0f));

  // The board moves and rises: the walls follow sideways, the emitters keep their size.
  board->SetPos(300.0f, 650.0f);
  LevelFrame();
  EXPECT_EQ(field->GetEmitterSize(), Vector<float>(544.0f, 150.0f));
  EXPECT_EQ(field->GetLeftParticles().GetPosition(), Vector<float>(225.0f + 1.0f - 266.0f + 272.0f, 265.0f + 75.0f));
  EXPECT_EQ(field->GetRightParticles().GetPosition(), Vector<float>(375.0f + 266.0f - 272.0f, 265.0f + 75.0f));
}

// The wall picture is the test board's red left piece (25 x 27), stretched from the level's top to
// 10 below the board's top, mirrored on the left; drawn alone over black.
TEST_F(ForceField, TheWallPicturesRiseFromTheBoardsEndsToTheTop) {
  const FieldPtrT field = Attach("time=\"10000\" field_image_id=\"left\"");
  ASSERT_NE(field, nullptr);
  board->SetPos(400.0f, 700.0f);  // walls at 325 and 475
  LevelFrame();
  const std::vector<std::uint32_t> pixels = Frame([&] { field->PreDraw1(renderer.get()); });
  const std::uint32_t red = 0xFF0000u;
  struct Probe {
    int x, y;
    // The left picture covers x 325 to 350, the right one 450 to 475, and both end at y 690. The
    // probes keep at least 2 pixels from these edges, inside and outside, so rounding at an edge
    // cannot change the result.
    bool wall;
  } const probes[] = {
      {327, 2, true},    {327, 400, true},  {348, 688, true},  {327, 692, false}, {352, 400, false},
      {322, 400, false}, {473, 2, true},    {452, 688, true},  {448, 400, false}, {478, 400, false},
      {400, 400, false},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(At(pixels, p.x, p.y) == red, p.wall) << p.x << "," << p.y << ": " << std::hex << At(pixels, p.x, p.y);
}

// A bad number could enter through the countdown, the turn or the zone width, and would then
// spread from the direction to the velocity and the position, so all three are checked after each
// frame.
TEST_F(ForceField, DamagedDefinitionsNeverCrashOrTurnABallToANonFiniteDirection) {
  const char* const definitions[] = {
      "time=\"nan\" ball_rotation_speed=\"nan\" border_width=\"-50\"",
      "time=\"1e38\" ball_rotation_speed=\"3e38\" border_width=\"1e38\" field_particle_offsets=\"nan inf 1e38 x\"",
      "time=\"3e38\" ball_rotation_speed=\"-3e38\" field_particle_system=\"flame\" field_particle_system_width=\"1e38\"",
      "time=\"-100\" ball_rotation_speed=\"1e-30\" field_image_offset=\"nan 1e38\" field_image_id=\"left\"",
      "time=\"inf\" border_width=\"inf\" ball_rotation_speed=\"-inf\" field_particle_offsets=\"1 2\"",
  };
  for (const char* definition : definitions) {
    const FieldPtrT field = Attach(definition);
    ASSERT_NE(field, nullptr) << definition;
    // This catches a negative border and also a NaN, because a comparison with NaN is false.
    EXPECT_GE(field->GetBorderWidth(), 0.0f) << definition;
    // One ball for each zone and one in the middle, which a very wide border would bring into both
    // zones.
    const CBallPtrT a = AddBall(450.0f, 300.0f, -0.3f, -1.0f);
    const CBallPtrT b = AddBall(570.0f, 500.0f, 0.3f, 1.0f);
    const CBallPtrT c = AddBall(512.0f, 200.0f, 0.0f, -1.0f);
    for (int i = 0; i < 100 && !field->IsFinished(); ++i) {
      // The physics step carries the ball's velocity into its position, where a non-finite value
      // would show.
      PhysicsStep();
      LevelFrame();
      for (const CBallPtrT& ball : {a, b, c}) {
        ASSERT_TRUE(Finite(ball->GetPos())) << definition;
        ASSERT_TRUE(Finite(ball->GetDirection())) << definition;
        ASSERT_TRUE(Finite(ball->GetVel())) << definition;
      }
      if (i % 10 == 0) Frame([&] { field->PreDraw1(renderer.get()); });
    }
    // A field with a huge time never ends by itself. Left running, it would absorb the next
    // definition's field, and Attach would return null.
    field->SetFinished(true);
    for (const CBallPtrT& ball : {a, b, c}) ball->SetDead(true);
    LevelFrame();
    LevelFrame();
  }
}

}  // namespace
}  // namespace q5::test
