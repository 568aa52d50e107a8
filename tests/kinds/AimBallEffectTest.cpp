// The aim on a running level: where it aims, its time (scaled by the difficulty, prolonged by a
// second aim), the turn it gives every ball each frame, its picture; and damaged definitions of
// the three board kinds (aim, balls magnet, ball catcher) played for a few hundred frames.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/board/AimBallEffect.h"
#include "game/kinds/board/BallCatcherEffect.h"
#include "game/kinds/board/BallsMagnetEffect.h"
#include "tests/kinds/AimBallScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using AimPtr = boost::intrusive_ptr<CAimBallEffect>;

// The default argument gives the radius on which the turn of 0.0314 per frame is based; passing an
// empty string leaves the attribute out, so that the effect's own default can be tested. With the
// scene's factor of 0.5 the time of 10000 becomes 5000 ms.
std::string AimXml(const std::string& more = "path_radius=\"100\"") {
  return "<effect type=\"aim_ball_effect\" name=\"aim_ball_effect\" time=\"10000\" aim_image=\"end_mark\" "
         "bonus_id=\"none\" icon_pararm_type=\"time\" " + more + "/>";
}

// The signed angle from a to b, within (-pi, pi].
float Turn(const Vector<float>& a, const Vector<float>& b) {
  // The difference of two atan2 results can lie almost a full turn off, so it is wrapped: from 3.0
  // to -3.0 gives -6.0, which becomes 0.283, the short way round. As y grows downwards here, a
  // positive result is clockwise on the screen. A NaN passes both loops unchanged and then fails
  // the caller's EXPECT_NEAR.
  float d = std::atan2(b.Y, b.X) - std::atan2(a.Y, a.X);
  while (d > 3.14159265f) d -= 6.2831853f;
  while (d <= -3.14159265f) d += 6.2831853f;
  return d;
}

class AimBall : public KindsScene {};

TEST_F(AimBall, AimsAtTheBoardsTruncatedXAndHeight380UntilTheMouseMoves) {
  // The board is placed before the aim is added, because the starting aim point is taken from
  // where the board is at that moment. Its height of 700 has no influence on the 380.
  board->SetPos(412.7f, 700.0f);
  const AimPtr aim = Make<CAimBallEffect>(AimXml());
  ASSERT_TRUE(board->AddBoardEffect(aim));
  EXPECT_EQ(aim->GetAimPoint(), Vector<int>(412, 380));
  board->OnMouseMove(Vector<int>(300, 210));
  EXPECT_EQ(aim->GetAimPoint(), Vector<int>(300, 210));
}

TEST_F(AimBall, TheAimPointOfABoardAnywhereStaysWithinTheIntegers) {
  struct Case {
    float x;
    // A float beyond the int range must be limited before the cast, which is otherwise undefined.
    // Floats just below 2^31 lie 128 apart, so the largest one that fits is 2147483520, while
    // -2^31 is exact as a float. The -0.9 shows that the cast goes towards zero and not down to
    // -1.
    int aimX;
  } const cases[] = {{412.7f, 412}, {-0.9f, 0}, {3e9f, 2147483520}, {-3e9f, -2147483647 - 1}};
  for (const Case& c : cases) {
    board->SetPos(c.x, 700.0f);
    const AimPtr aim = Make<CAimBallEffect>(AimXml());
    ASSERT_TRUE(board->AddBoardEffect(aim)) << c.x;
    EXPECT_EQ(aim->GetAimPoint(), Vector<int>(c.aimX, 380)) << c.x;
    const auto magnet = Make<CBallsMagnetEffect>("<effect type=\"balls_magnet_effect\" name=\"m\"/>");
    ASSERT_TRUE(board->AddBoardEffect(magnet)) << c.x;
    // Unlike the aim with its fixed height, the magnet starts at the board's own height, 700.
    EXPECT_EQ(magnet->GetAimPoint(), Vector<int>(c.aimX, 700)) << c.x;
    // Both effects are ended and taken off so that the next case's aim attaches as a new one;
    // merged into an aim still running, it would be refused by AddBoardEffect and take no new aim
    // point.
    aim->SetFinished(true);
    magnet->SetFinished(true);
    board->RemoveAllEffects();
  }
}

TEST_F(AimBall, TheTimeIsScaledByTheDifficultyProlongedByASecondAimAndEndsAtZero) {
  const AimPtr aim = Make<CAimBallEffect>(AimXml());
  ASSERT_TRUE(board->AddBoardEffect(aim));
  EXPECT_FLOAT_EQ(aim->GetRemainingTime(), 5000.0f) << "10000 x green_bonuses_koef 0.5";
  ASSERT_EQ(level->GetBonusIconsPanel()->GetIcons().size(), 1u) << "the icon shows on attach";
  BoardFrame();
  // One frame of 20 ms leaves 4980 of the 5000 ms, which is 4.98 seconds.
  EXPECT_FLOAT_EQ(aim->GetIcon()->GetValue(), 4.98f) << "the icon shows seconds";

  const AimPtr second = Make<CAimBallEffect>(AimXml());
  EXPECT_FALSE(board->AddBoardEffect(second)) << "merged, not added";
  // The refused newcomer is finished at once, having handed its time over: 4980 + 5000 = 9980.
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FLOAT_EQ(aim->GetRemainingTime(), 9980.0f) << "its own time, scaled too";
  EXPECT_EQ(level->GetBonusIconsPanel()->GetIcons().size(), 1u);

  // The clock jumps in one long frame, 9980 - 9960 = 20, so the next frame lands exactly on zero
  // and shows that zero already counts as the end.
  BoardFrame(9960.0);
  EXPECT_FALSE(aim->IsFinished()) << "20 ms left";
  BoardFrame(20.0);
  EXPECT_TRUE(aim->IsFinished());
  // Reaching zero only marks the aim as finished; one more update is given for the board to let it
  // go before the icon is checked.
  BoardFrame(20.0);
  EXPECT_EQ(aim->GetIcon()->GetFlags(), CIconObject::FlagHiding) << "detached, its icon hidden";

  // An aim that ran out this frame is leaving: a new one stays on its own, with its own time.
  const AimPtr third = Make<CAimBallEffect>(AimXml());
  const AimPtr fourth = Make<CAimBallEffect>(AimXml());
  ASSERT_TRUE(board->AddBoardEffect(third));
  // Ended by hand with no frame in between, so the third aim has not yet been removed when the
  // fourth arrives. Were they merged, the fourth's time would be lost with the leaving aim.
  third->SetFinished(true);
  EXPECT_TRUE(board->AddBoardEffect(fourth));
  EXPECT_FLOAT_EQ(fourth->GetRemainingTime(), 5000.0f);
  EXPECT_FALSE(fourth->IsFinished());
}

TEST_F(AimBall, EveryBallTurnsByOmegaTimesTheFrameTowardsTheAimPoint) {
  // Path radius 100, speed 314: omega = 3.14 / (6.28 x 100 / 314) = 1.57; 20 ms: 0.0314 rad.
  const AimPtr aim = Make<CAimBallEffect>(AimXml());
  ASSERT_TRUE(board->AddBoardEffect(aim));
  struct Case {
    const char* name;
    Vector<float> position;
    Vector<float> direction;
    Vector<int> aimPoint;
    // The size of the turn is the same in each case and only the sign follows the aim. It is not
    // cut short near the line: 0.01 off it, the ball still turns 0.0314 and ends about 0.0214 on
    // the other side. The ball flying away has about 3.06 to go one way and 3.22 the other, and
    // takes the shorter.
    float turn;
  } const cases[] = {
      {"flying right, aim above", {400.0f, 500.0f}, {1.0f, 0.0f}, {400, 380}, -0.0314f},
      {"flying right, aim below", {400.0f, 500.0f}, {1.0f, 0.0f}, {400, 620}, 0.0314f},
      {"flying left, aim above", {400.0f, 500.0f}, {-1.0f, 0.0f}, {400, 380}, 0.0314f},
      {"flying left, aim below", {400.0f, 500.0f}, {-1.0f, 0.0f}, {400, 620}, -0.0314f},
      {"0.01 right of the aim line: turns past it", {400.0f, 500.0f}, {std::sin(0.01f), -std::cos(0.01f)}, {400, 380},
       -0.0314f},
      {"flying away from the aim", {400.0f, 500.0f}, {0.0f, 1.0f}, {390, 380}, 0.0314f},
      {"on the aim point: a quarter turn to go", {400.0f, 380.0f}, {1.0f, 0.0f}, {400, 380}, 0.0314f},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = AddBall(c.position.X, c.position.Y, c.direction.X, c.direction.Y, 314.0f);
    // The aim is told directly and not through the board, so the board stays where it is.
    // BoardFrame does not update the balls either, so each ball turns at the position given in the
    // table.
    aim->OnMouseMove(c.aimPoint);
    const Vector<float> before = ball->GetDirection();
    BoardFrame();
    EXPECT_NEAR(Turn(before, ball->GetDirection()), c.turn, 2e-5) << c.name;
    EXPECT_NEAR(ball->GetSpeed(), 314.0f, 1e-3) << c.name;
    // The ball is retired before the next case, so that each case is played with its own ball
    // alone.
    ball->SetDead(true);
    level->Update();
  }
}

// Zero, negative and NaN radii fall back to the default, as a missing attribute does. A NaN fails
// every ordered comparison, so a plain test for "zero or less" would let it through.
TEST_F(AimBall, APathRadiusOfZeroOrLessIsReadAs100AndABallAtRestIsNotTurned) {
  struct Case {
    const char* attribute;
    float radius;
  } const cases[] = {
      {"", 100.0f}, {"path_radius=\"0\"", 100.0f}, {"path_radius=\"-5\"", 100.0f},
      {"path_radius=\"nan\"", 100.0f}, {"path_radius=\"50\"", 50.0f},
  };
  for (const Case& c : cases) {
    const AimPtr aim = Make<CAimBallEffect>(AimXml(c.attribute));
    // Each case's aim gets a name of its own, so it is not taken for a second copy of an earlier
    // one. Widening the text char by char is enough because the attributes are plain ASCII.
    aim->SetName(L"aim " + std::wstring(c.attribute, c.attribute + std::string(c.attribute).size()));
    ASSERT_TRUE(board->AddBoardEffect(aim));
    EXPECT_FLOAT_EQ(aim->GetPathRadius(), c.radius) << c.attribute;
    aim->OnMouseMove(Vector<int>(400, 380));
    const CBallPtrT ball = AddBall(400.0f, 500.0f, 1.0f, 0.0f, 314.0f);
    // This ball has a direction but no speed, so its velocity is the zero vector. Normalising that
    // would divide zero by zero, hence the exact comparison with zero and the look into the log
    // below.
    const CBallPtrT resting = AddBall(300.0f, 500.0f, 1.0f, 0.0f, 0.0f);
    wz::test::LogCapture log;
    BoardFrame();
    // The turn is inversely proportional to the radius: at 50 the ball turns twice as far in a
    // frame, 0.0628 instead of 0.0314.
    EXPECT_NEAR(Turn(Vector<float>(1.0f, 0.0f), ball->GetDirection()), -0.0314f * 100.0f / c.radius, 2e-5)
        << c.attribute;
    EXPECT_EQ(resting->GetVel(), Vector<float>(0.0f, 0.0f)) << c.attribute;
    EXPECT_FALSE(log.ContainsText(L"not finite")) << c.attribute;
    aim->SetFinished(true);
    for (const CBallPtrT& b : {ball, resting}) b->SetDead(true);
    level->Update();
  }
}

TEST_F(AimBall, ThePictureIsCentredOnTheAimPointAndAddedToWhatIsBelow) {
  const AimPtr aim = Make<CAimBallEffect>(AimXml());
  ASSERT_TRUE(board->AddBoardEffect(aim));
  aim->OnMouseMove(Vector<int>(300, 200));
  // The green square gives the picture something to be added to: red over it must read FF8000 and
  // blue 0080FF, where ordinary blending of the opaque picture would hide the green. Only
  // PostDraw1 is called, so nothing else of the level gets into the pixels.
  const auto pixels = Frame([&] {
    wz::misc::Poly<4> square;
    square.Point(0) = Vector<float>(250.0f, 150.0f);
    square.Point(1) = Vector<float>(350.0f, 150.0f);
    square.Point(2) = Vector<float>(350.0f, 250.0f);
    square.Point(3) = Vector<float>(250.0f, 250.0f);
    renderer->RenderFilledPoly4(square, wz::graphics::Color(0, 128, 0, 255));
    aim->PostDraw1(renderer.get());
  });
  // 10 x 10 from (295, 195): red on the left half, blue on the right, over the green.
  EXPECT_EQ(At(pixels, 296, 200), 0xFF8000u);
  EXPECT_EQ(At(pixels, 303, 200), 0x0080FFu);
  // These three points lie just outside the picture to the left, to the right and above, and so
  // keep the bare green.
  EXPECT_EQ(At(pixels, 293, 200), 0x008000u);
  EXPECT_EQ(At(pixels, 306, 200), 0x008000u);
  EXPECT_EQ(At(pixels, 300, 193), 0x008000u);
  // The drawing must leave the renderer's matrix as it was, or whatever is drawn next would be
  // shifted.
  EXPECT_EQ(renderer->GetMatrix(), wz::misc::MatrixIdentity());
}

TEST_F(AimBall, DamagedDefinitionsOfTheThreeKindsNeverGiveABallADirectionThatIsNotFinite) {
  // The radii 1e-40 and 1e-45 are above zero, so a check for zero or less passes them, but
  // dividing by them overflows to infinity; values of 1e38 overflow once squared. The last
  // definition repeats the name and the largest slot count of the one before it, so that adding
  // the two would exceed an int.
  const char* const definitions[] = {
      "<effect type=\"aim_ball_effect\" name=\"a1\" time=\"100000\" path_radius=\"0\"/>",
      "<effect type=\"aim_ball_effect\" name=\"a2\" time=\"nan\" path_radius=\"-7\" aim_image=\"missing\"/>",
      "<effect type=\"aim_ball_effect\" name=\"a3\" time=\"1e38\" path_radius=\"1e-40\"/>",
      "<effect type=\"aim_ball_effect\" name=\"a4\" time=\"100000\" path_radius=\"1e38\"/>",
      "<effect type=\"balls_magnet_effect\" name=\"m1\" charge=\"nan\" path_radius=\"0\"/>",
      "<effect type=\"balls_magnet_effect\" name=\"m2\" charge=\"1e38\" charge_use_speed=\"-1e38\" path_radius=\"-1\""
      " bottom_height_limit=\"nan\" effect_system=\"missing\" effect_image_magnet=\"missing\"/>",
      "<effect type=\"balls_magnet_effect\" name=\"m3\" charge=\"1e38\" path_radius=\"1e-45\""
      " effect_image_offset=\"nan inf\"/>",
      "<effect type=\"ball_catcher_effect\" name=\"c1\" ball_slots_count=\"0\"/>",
      "<effect type=\"ball_catcher_effect\" name=\"c2\" ball_slots_count=\"-3\" effect_image_catcher=\"missing\"/>",
      "<effect type=\"ball_catcher_effect\" name=\"c3\" ball_slots_count=\"2147483647\"/>",
      "<effect type=\"ball_catcher_effect\" name=\"c3\" ball_slots_count=\"2147483647\"/>",
  };
  // Six balls spread from x 100 to 700 at three heights, with speeds from 200 to 700 and mixed
  // directions, the first and fourth going up; a seventh ball lies at rest.
  for (int i = 0; i < 6; ++i)
    AddBall(100.0f + 120.0f * static_cast<float>(i), 300.0f + 40.0f * static_cast<float>(i % 3),
            i % 2 ? 0.6f : -0.5f, i % 3 ? 1.0f : -1.0f, 200.0f + 100.0f * static_cast<float>(i));
  AddBall(500.0f, 400.0f, 1.0f, 0.0f, 0.0f);
  wz::test::LogCapture log;
  for (const char* xml : definitions) {
    const CEffectPtrT effect = CEffectsFactory::Instance().CreateFromElement(Element(xml));
    ASSERT_NE(effect, nullptr) << xml;
    // The result is left unchecked on purpose of the data: a newcomer that merges, as a second
    // catcher of the same name does, is refused. The new pointer takes its own reference before
    // the factory's goes out of scope.
    board->AddBoardEffect(CBoardEffectPtrT(static_cast<CBoardEffect*>(effect.get())));
  }
  // The 300 frames make 6 seconds. The button is held from frame 10 to 30 of each 50, so the
  // effects see both states, while the mouse runs diagonally from (0, 0) to (897, 598).
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 50 == 10) board->OnMouseDown(Vector<int>(frame, 0));
    if (frame % 50 == 30) board->OnMouseUp(Vector<int>(frame, 0));
    board->OnMouseMove(Vector<int>(3 * frame % 1024, 2 * frame % 768));
    PlayFrame();
    if (frame % 10 == 0) Frame([&] { level->Render(renderer.get()); });
    for (const CBallPtrT& ball : level->GetBalls()) {
      // Checked in every frame, so a failure names the first bad frame instead of a state that has
      // since spread to other values.
      const Vector<float> v = ball->GetVel();
      ASSERT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y)) << "frame " << frame;
      ASSERT_TRUE(std::isfinite(ball->GetPos().X) && std::isfinite(ball->GetPos().Y)) << "frame " << frame;
    }
  }
  // The velocities alone could look right if a bad direction was offered and turned away; the log
  // shows that none was offered at all.
  EXPECT_FALSE(log.ContainsText(L"not finite")) << "no direction that is not finite was offered";
  for (const CBoardEffectPtrT& effect : board->GetBoardEffects()) {
    if (auto* catcher = dynamic_cast<CBallCatcherEffect*>(effect.get())) {
      EXPECT_GE(catcher->GetSlotCount(), 1);
    }
  }
}

}  // namespace
}  // namespace q5::test
