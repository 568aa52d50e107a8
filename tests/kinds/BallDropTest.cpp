// Balls that drop bonuses and bricks at an interval until their count is reached: timing, counts,
// prolongation, clones, where a bonus brick lands and what it carries, and the debug cross.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "game/data/BrickTemplateRegistry.h"
#include "game/kinds/ball/BallDropEffects.h"
#include "tests/kinds/BallKindsScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

// The extra text goes inside the effect's tag after the other attributes, so it must itself be
// attribute text such as a sound. The fixed name "bonus_drop" is what FindEffect is asked for, and
// it makes a second effect from here "the same bonus" to a ball that already runs one.
boost::intrusive_ptr<CBonusDropBallEffect> BonusDrop(int count, int interval, const char* extra = "") {
  return BallKinds::As<CBonusDropBallEffect>(BallKinds::Loaded(
      L"bonus_drop_ball_effect", "name=\"bonus_drop\" bonus_id=\"bonus_a\" num_bonus_in_ball=\"" +
                                     std::to_string(count) + "\" time_interval=\"" + std::to_string(interval) +
                                     "\" bonus_fall_velocity=\"80\" " + extra));
}

// Needs the level's campaign to name a brick template, since the attributes here name none;
// RealLevel sets it.
boost::intrusive_ptr<CBonusBrickBallEffect> BonusBrick(int count, int interval) {
  return BallKinds::As<CBonusBrickBallEffect>(BallKinds::Loaded(
      L"bonus_brick_ball_effect", "name=\"bonus_brick\" sound=\"brick_2\" num_bonus_in_ball=\"" +
                                      std::to_string(count) + "\" time_interval=\"" + std::to_string(interval) + "\""));
}

// Adds three brick templates, one box, one disc and one triangle, to the balls' scene. They go
// into the shared registry, so they are cleared both before loading and after each test.
class BallDrops : public BallKinds {
 protected:
  void SetUp() override {
    BallKinds::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for here
    // before going on with a half-built scene.
    if (HasFatalFailure()) return;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // registry reads the file below.
    std::ofstream("bonus_bricks.xml")
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
           "<brick_template id=\"bonus_slab\" shape=\"0\" size=\"50 26\" max_hp=\"1\" physical_state=\"4\"/>"
           "<brick_template id=\"bonus_disc\" shape=\"2\" size=\"30 30\" max_hp=\"1\" physical_state=\"4\"/>"
           "<brick_template id=\"bonus_wedge\" shape=\"1\" size=\"40 40\" max_hp=\"1\" physical_state=\"4\"/>"
           "</BrickTemplates></setting></Q5Settings>";
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"bonus_bricks.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"bonus_slab"), nullptr);
  }
  void TearDown() override {
    // The registry outlives the fixture, so templates left in it would be seen by later tests.
    GetBrickTemplateRegistry().GetSettings().clear();
    BallKinds::TearDown();
  }
  // Counts exact matches in everything played since the scene began. Tests that run several cases
  // in one scene must therefore compare with a count taken beforehand.
  int Played(const char* name) const {
    int n = 0;
    for (const std::string& sound : Sounds()) n += sound == name;
    return n;
  }
};

// The first drop comes with the first update, not after a full interval. With 20 ms frames the
// drops fall at 20, 1020 and 2020 ms, which are frames 1, 51 and 101.
TEST_F(BallDrops, ThreeBonusesAtTheFirstUpdateAndOneAndTwoSecondsLaterThenFinished) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto drop = BonusDrop(3, 1000, "sound=\"brick_1\"");
  ASSERT_TRUE(ball->AddBallEffect(drop));
  // Frame number to the bonuses in the level by then. Each drop is checked on its own frame and on
  // the one before the next, so a drop one frame early or late fails.
  const std::map<int, int> expected = {{1, 1}, {50, 1}, {51, 2}, {100, 2}, {101, 3}, {160, 3}};
  for (int frame = 1; frame <= 160; ++frame) {
    Step(ball);
    const auto at = expected.find(frame);
    if (at != expected.end()) { EXPECT_EQ(level.EnumBonuses(), at->second) << "frame " << frame; }
    // The effect finishes in the very update that makes its last drop, without waiting for another
    // interval.
    if (frame == 101) { EXPECT_TRUE(drop->IsFinished()); }
    if (frame == 100) { EXPECT_FALSE(drop->IsFinished()); }
  }
  EXPECT_FALSE(Listed(*ball, drop.get()));
  EXPECT_EQ(Played("brick_1"), 3);
  const CBonus& first = *level.GetBonuses().front();
  EXPECT_EQ(first.GetLevel(), &level);
}

// The second effect is refused, yet its count is not lost: it is added to the running one, 3 + 2 =
// 5. The newcomer is marked finished and never enters the ball's list.
TEST_F(BallDrops, TheSameBonusAgainAddsToTheCountOfTheRunningStream) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto first = BonusDrop(3, 100);
  ASSERT_TRUE(ball->AddBallEffect(first));
  Step(ball);
  const auto second = BonusDrop(2, 100);
  EXPECT_FALSE(ball->AddBallEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FALSE(Listed(*ball, second.get()));
  EXPECT_EQ(first->GetCount(), 5);
  // An interval of 100 ms is five frames, so five drops need 21 updates; the 41 made here leave
  // room to show that no sixth follows.
  for (int frame = 0; frame < 40; ++frame) Step(ball);
  EXPECT_EQ(level.EnumBonuses(), 5);
  EXPECT_TRUE(first->IsFinished());
}

// Drops come at frames 1, 6, 11 and so on up to 51, which makes (51 - 1) / 5 + 1 = 11.
TEST_F(BallDrops, ACountOfZeroDropsEveryIntervalForAsLongAsTheBallLives) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto drop = BonusDrop(0, 100);
  ASSERT_TRUE(ball->AddBallEffect(drop));
  for (int frame = 0; frame < 51; ++frame) Step(ball);
  EXPECT_EQ(level.EnumBonuses(), 11);
  EXPECT_FALSE(drop->IsFinished());
}

// The level's AddEffect has to return false and also leave nothing behind that could be found by
// name.
TEST_F(BallDrops, OnlyABallTakesADroppingEffect) {
  CLevel& level = RealLevel();
  EXPECT_FALSE(level.AddEffect(BonusDrop(3, 100)));
  EXPECT_FALSE(level.AddEffect(BonusBrick(3, 100)));
  EXPECT_EQ(level.FindEffect(L"bonus_drop"), nullptr);
  EXPECT_EQ(level.FindEffect(L"bonus_brick"), nullptr);
}

// The clone's effect copies the progress as well as the settings: one of three is already dropped,
// so two are left. Its sound is emptied, which keeps the number of plays at one.
TEST_F(BallDrops, AClonedBallGoesOnWithTheRemainingCountSilently) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  ASSERT_TRUE(ball->AddBallEffect(BonusDrop(3, 100, "sound=\"brick_1\"")));
  Step(ball);
  ASSERT_EQ(Played("brick_1"), 1);
  const CBallPtrT clone = ball->Clone();
  // The counted pointer keeps the copy alive after the clone's list lets go of it, so that it can
  // still be asked whether it finished.
  const boost::intrusive_ptr<CBonusDropBallEffect> copy(dynamic_cast<CBonusDropBallEffect*>(clone->FindEffect(L"bonus_drop")));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDroppedCount(), 1);
  EXPECT_EQ(copy->GetCount(), 3);
  EXPECT_EQ(copy->GetBonusId(), L"bonus_a");
  EXPECT_FLOAT_EQ(copy->GetFallSpeed(), 80.0f);
  EXPECT_TRUE(copy->GetSound().empty());
  // Only the clone is updated. The original ball stands still at one drop, and the total of three
  // is its one plus the clone's two.
  for (int frame = 0; frame < 20; ++frame) Step(clone);
  EXPECT_TRUE(copy->IsFinished());
  EXPECT_EQ(level.EnumBonuses(), 3);  // one from the ball, two from its clone
  EXPECT_EQ(Played("brick_1"), 1);
}

// Where a brick of each shape lands behind a ball of diameter 20.
TEST_F(BallDrops, ABonusBrickLandsBehindTheBallAndCarriesTheLevelsChances) {
  struct Case {
    const char* what;
    const wchar_t* templateId;
    Vector<float> direction;
    Vector<float> offset;
  };
  // With a ball radius of 10, the box distances equal 1.8 * (half side + 10): 1.8 * 35 = 63 across
  // and 1.8 * 23 = 41.4 down. Each axis is scaled by its own part of the direction, so (0.6, 0.8)
  // gives 0.6 * 63 = 37.8 and 0.8 * 41.4 = 33.12. The disc lies at 1.5 * (15 + 10) = 37.5.
  const Case cases[] = {
      {"50 x 26 box, moving right", L"bonus_slab", {1.0f, 0.0f}, {-63.0f, 0.0f}},
      {"50 x 26 box, moving down-right", L"bonus_slab", {0.6f, 0.8f}, {-37.8f, -33.12f}},
      {"circle 30, moving up", L"bonus_disc", {0.0f, -1.0f}, {0.0f, 37.5f}},
      {"triangle 40, moving right", L"bonus_wedge", {1.0f, 0.0f}, {-75.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    CLevel& level = RealLevel("<brick_bonus id=\"bonus_a\" chance=\"10\"/><brick_bonus id=\"bonus_b\" chance=\"30\"/>",
                              c.templateId);
    const CBallPtrT ball = BallIn(level);
    // Size index 0 gives the diameter of 20 that the expected offsets are worked out for.
    ball->SetSize(0, true);
    ASSERT_FLOAT_EQ(ball->GetDiameter(), 20.0f);
    ball->SetPos(400.0f, 300.0f);
    ball->SetDirection(c.direction.X, c.direction.Y);
    // The sounds of earlier cases are still in the list, so each case measures from its own start.
    const int sounds = Played("brick_2");
    // The long interval leaves exactly one brick after a single update, although the count would
    // allow two.
    ASSERT_TRUE(ball->AddBallEffect(BonusBrick(2, 1000))) << c.what;
    Step(ball);
    ASSERT_EQ(level.EnumBricks(), 1) << c.what;
    const CBrick& brick = *level.GetBricks().front();
    // There at once: no physics step has run.
    EXPECT_EQ(brick.GetTemplate(), GetBrickTemplateRegistry().FindBrickTemplate(c.templateId).get()) << c.what;
    EXPECT_EQ(brick.GetLevel(), &level) << c.what;
    EXPECT_NEAR(brick.GetPos().X, 400.0f + c.offset.X, 0.05f) << c.what;
    EXPECT_NEAR(brick.GetPos().Y, 300.0f + c.offset.Y, 0.05f) << c.what;
    // The brick takes over the level's whole table with its chances unchanged, not one bonus
    // picked from it.
    EXPECT_EQ(brick.GetBonuses(), (std::map<std::wstring, float>{{L"bonus_a", 10.0f}, {L"bonus_b", 30.0f}})) << c.what;
    EXPECT_EQ(Played("brick_2"), sounds + 1) << c.what;
  }
}

// Behind a ball running along a wall, the place lies beyond the wall: the brick stays inside the
// playfield (1024 x 768), where a ball can still reach it.
TEST_F(BallDrops, ABonusBrickStaysInsideThePlayfield) {
  struct Case {
    const char* what;
    Vector<float> ball;
    Vector<float> direction;
    Vector<float> expected;
  };
  // The 50 x 26 slab is held half its size away from each edge, so its centre stays within 25 to
  // 999 across and 13 to 755 down. Along the top the wanted place is 12 - 41.4 = -29.4, which
  // becomes 13; along the right wall 1010 + 63 = 1073 becomes 999. In the open 300 - 41.4 = 258.6
  // is kept.
  const Case cases[] = {
      {"moving down along the top", {400.0f, 12.0f}, {0.0f, 1.0f}, {400.0f, 13.0f}},
      {"moving up along the bottom", {400.0f, 760.0f}, {0.0f, -1.0f}, {400.0f, 755.0f}},
      {"moving right along the left wall", {12.0f, 300.0f}, {1.0f, 0.0f}, {25.0f, 300.0f}},
      {"moving left along the right wall", {1010.0f, 300.0f}, {-1.0f, 0.0f}, {999.0f, 300.0f}},
      {"in the open", {400.0f, 300.0f}, {0.0f, 1.0f}, {400.0f, 258.6f}},
  };
  for (const Case& c : cases) {
    CLevel& level = RealLevel();
    const CBallPtrT ball = BallIn(level);
    ball->SetSize(0, true);
    ball->SetPos(c.ball.X, c.ball.Y);
    ball->SetDirection(c.direction.X, c.direction.Y);
    ASSERT_TRUE(ball->AddBallEffect(BonusBrick(1, 1000))) << c.what;
    Step(ball);
    ASSERT_EQ(level.EnumBricks(), 1) << c.what;
    EXPECT_NEAR(level.GetBricks().front()->GetPos().X, c.expected.X, 0.05f) << c.what;
    EXPECT_NEAR(level.GetBricks().front()->GetPos().Y, c.expected.Y, 0.05f) << c.what;
  }
}

// Checks the calculation alone, with no ball, level or playfield limits involved.
TEST_F(BallDrops, TheDropOffsetFollowsTheShape) {
  struct Case {
    int shape;
    Vector<float> size;
    Vector<float> direction;
    Vector<float> offset;
  };
  // The offset points against the direction: for the circle, -37.5 * (-0.6, 0.8) = (22.5, -30).
  const Case cases[] = {
      {CBrick::ShapeRectangle, {50.0f, 26.0f}, {1.0f, 0.0f}, {-63.0f, 0.0f}},
      {CBrick::ShapeCircle, {30.0f, 30.0f}, {-0.6f, 0.8f}, {22.5f, -30.0f}},
      {CBrick::ShapeTriangle, {40.0f, 34.6f}, {0.0f, 1.0f}, {0.0f, -75.0f}},
      // Any other shape keeps (r, r), and a ball at rest has no back.
      {0, {50.0f, 26.0f}, {1.0f, 0.0f}, {15.0f, 15.0f}},
      {CBrick::ShapeRectangle, {50.0f, 26.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const Vector<float> o = CBonusBrickBallEffect::DropOffset(c.shape, c.size, 20.0f, c.direction);
    EXPECT_NEAR(o.X, c.offset.X, 1e-3f) << "shape " << c.shape;
    EXPECT_NEAR(o.Y, c.offset.Y, 1e-3f) << "shape " << c.shape;
  }
}

// A brick whose build fails never joins the level, where it would lie unplaced and be needed to win.
TEST_F(BallDrops, ABrickThatCannotBeBuiltStaysOutOfTheLevel) {
  for (const wchar_t* templateId : {L"no_such_template", L""}) {
    CLevel& level = RealLevel("<brick_bonus id=\"bonus_a\" chance=\"10\"/>", templateId);
    const CBallPtrT ball = BallIn(level);
    const auto bricks = BonusBrick(2, 100);
    ASSERT_TRUE(ball->AddBallEffect(bricks));
    // The capture begins only now, so the message found below comes from the update and not from
    // building the level.
    wz::test::LogCapture log;
    const int sounds = Played("brick_2");
    // Taken after the ball was added, so an equal size later means that the failed brick left no
    // entry behind.
    const std::size_t drawn = level.GetDrawList().size();
    Step(ball);
    // A failed build still uses up one of the two drops, so the effect comes to its end instead of
    // trying for ever.
    EXPECT_EQ(bricks->GetDroppedCount(), 1);
    EXPECT_EQ(level.EnumBricks(), 0);
    EXPECT_EQ(level.GetDrawList().size(), drawn);
    EXPECT_TRUE(log.Contains(L"lua", 30, L"Brick without template!"));
    // The sound belongs to a brick that was really placed; a failed one is silent.
    EXPECT_EQ(Played("brick_2"), sounds);
  }
}

TEST_F(BallDrops, DebugRenderingCrossesADroppingBallInCyan) {
  const CBallPtrT ball = MakeBall(L"bare_ball");
  // An endless count keeps the effect running through all the frames drawn here; the ball is only
  // rendered, never updated.
  ASSERT_TRUE(ball->AddBallEffect(BonusDrop(0, 100000)));
  // Draws one frame with the setting given and counts cyan pixels at eight points around the
  // ball's centre at (200, 100). The nearest, 20 along each axis, is about 28.3 from the centre
  // and so clear of the picture's radius of 25.
  const auto cyanAt = [&](bool debug) {
    SetDebugRender(debug);
    const auto pixels = scene.Frame([&] { ball->Render(scene.renderer.get()); });
    int cyan = 0;
    // Along both diagonals, outside the ball's picture (radius 25).
    for (int d : {-24, -20, 20, 24}) {
      cyan += ParticleScene::At(pixels, 200 + d, 100 + d) == 0x00FFFFu;
      cyan += ParticleScene::At(pixels, 200 + d, 100 - d) == 0x00FFFFu;
    }
    return cyan;
  };
  EXPECT_EQ(cyanAt(false), 0);
  // Four distances on two diagonals: the cross must cover all eight points.
  EXPECT_EQ(cyanAt(true), 8);
  // Debug rendering is still on from the call above, so this frame has the cross in it too.
  const auto pixels = scene.Frame([&] { ball->Render(scene.renderer.get()); });
  EXPECT_NE(ParticleScene::At(pixels, 200 + 30, 100 + 30), 0x00FFFFu);  // 50 units wide, no more
  // The setting lives in the application's settings, not in this test, so it is turned off again.
  SetDebugRender(false);
}

}  // namespace
}  // namespace q5::test
