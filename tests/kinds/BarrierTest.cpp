// The barrier: its lines, the bounce on the topmost shown line, merging by name, the bursts and
// the sound, the end with its leftover particles, the icon and the picture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/level/BarrierEffect.h"
#include "game/ui/BonusIconsPanel.h"
#include "tests/kinds/LevelBallBonusScene.h"

namespace q5::test {
namespace {

// Builds barriers from descriptions and small balls at chosen heights, then lets LevelFrame decide
// whether a ball bounces. The geometry is the same in most tests: the level's bottom is at 768, so
// a first height of 100 and a spacing of 70 put the lines at 668, 598 and 528.
class Barrier : public LevelBallBonusScene {
 protected:
  // An empty extra leaves out the burst description, and another name keeps two barriers from
  // merging. The barrier is not attached yet.
  static boost::intrusive_ptr<CBarrierEffect> Make(const std::string& extra = " ball_hit_particle_system=\"barrier_burst\"",
                                                   const char* name = "barrier") {
    return As<CBarrierEffect>(Loaded(L"barrier_effect",
                                     std::string("name=\"") + name +
                                         "\" sound=\"bounce\" first_barrier_height=\"100\" between_barriers_space=\"70\""
                                         " num_showed_barriers=\"3\" particle_system=\"barrier_line\"" + extra));
  }
  // A ball of diameter 20 at the position, moving along the direction.
  CBallPtrT SmallBall(CLevel& level, float x, float y, float dx, float dy) {
    CBallPtrT ball = BallAt(level, x, y, dx, dy);
    // A radius of 10 makes the sums easy: the lower edge of the ball is at y + 10.
    ball->SetDiameter(20.0f);
    return ball;
  }
  // Counts over all sounds recorded so far, so a test that runs several levels takes the number
  // before the frame and compares the difference.
  int Bounces() const {
    int count = 0;
    for (const std::string& name : Sounds()) count += name == "bounce";
    return count;
  }
};

TEST_F(Barrier, LinesStandAboveTheBottomAndFiveBonusesShowThreeUntilTwoAreLeft) {
  CLevel& level = FreshLevel();
  const auto barrier = Make();
  ASSERT_TRUE(level.AddEffect(barrier));
  EXPECT_EQ(barrier->GetBarriersLeft(), 1);
  EXPECT_EQ(barrier->GetShownLineCount(), 1);
  // Each further barrier of the same name is refused, finished, and counted on the first one: 1 +
  // 4 = 5.
  for (int i = 0; i < 4; ++i) {
    const auto again = Make();
    EXPECT_FALSE(level.AddEffect(again));
    EXPECT_TRUE(again->IsFinished());
  }
  EXPECT_EQ(barrier->GetBarriersLeft(), 5);
  // Five barriers are left but the description allows three lines, so there are three line
  // systems.
  ASSERT_EQ(barrier->GetLineSystems().size(), 3u);
  const float lines[] = {668.0f, 598.0f, 528.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(barrier->GetLineY(i), lines[i]);
    EXPECT_NEAR(barrier->GetLineSystems()[static_cast<std::size_t>(i)]->GetPosition().Y, lines[i], 1e-3f);
  }
  LevelFrame(level);
  // The icon shows the barriers left, not the lines shown.
  EXPECT_FLOAT_EQ(barrier->GetIcon()->GetValue(), 5.0f);

  // One falling ball a frame, put just below the topmost shown line each time.
  const CBallPtrT ball = SmallBall(level, 300.0f, 100.0f, 0.0f, 1.0f);
  // The shown lines are the smaller of 3 and the barriers left. The four bounces leave 4, 3, 2 and
  // 1, hence 3, 3, 2 and 1 lines.
  const int shownAfter[] = {3, 3, 2, 1};
  // Before the bounces 5, 4, 3 and 2 barriers are left, so the top line stays at 528 until only
  // two lines remain, and is then 598.
  const float topBefore[] = {528.0f, 528.0f, 528.0f, 598.0f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Puts the lower edge half a unit past the line: for 528 the ball is at 518.5 and its edge at
    // 528.5.
    ball->SetPos(300.0f, topBefore[i] - 10.0f + 0.5f);
    ball->SetDirection(0.0f, 1.0f);
    LevelFrame(level);
    EXPECT_LT(ball->GetVel().Y, 0.0f);
    EXPECT_EQ(barrier->GetBarriersLeft(), 4 - i);
    EXPECT_EQ(barrier->GetShownLineCount(), shownAfter[i]);
    // Line systems emit while their line is shown.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(barrier->GetLineSystems()[static_cast<std::size_t>(k)]->IsEmissionPaused(), k >= shownAfter[i]) << k;
  }
  EXPECT_EQ(Bounces(), 4);
}

// One barrier, a ball of diameter 20: the line is at 668, so the ball bounces once its y
// passes 658 while it moves down.
TEST_F(Barrier, OnlyAFallingBallPastTheLineBounces) {
  struct Case {
    const char* name;
    float y;
    float dx, dy;
    bool bounces;
  };
  // The limit itself does not count as past: at 658 the edge is exactly on the line and nothing
  // happens. There is no lower limit, so a ball at 760 is still turned back.
  const Case cases[] = {
      {"falling, above", 657.5f, 0.3f, 1.0f, false},
      {"falling, at 658", 658.0f, 0.3f, 1.0f, false},
      {"falling, past", 658.5f, 0.3f, 1.0f, true},
      {"falling, far below", 760.0f, -0.6f, 1.0f, true},
      {"rising, past", 700.0f, 0.3f, -1.0f, false},
      {"sideways, past", 700.0f, 1.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own level and barrier, since a bounce uses the barrier up.
    CLevel& level = FreshLevel();
    const auto barrier = Make();
    ASSERT_TRUE(level.AddEffect(barrier));
    const CBallPtrT ball = SmallBall(level, 300.0f, c.y, c.dx, c.dy);
    const Vector<float> before = ball->GetVel();
    LevelFrame(level);
    if (c.bounces) {
      // Only the vertical part is reversed. The sideways speed stays, whichever its sign.
      EXPECT_NEAR(ball->GetVel().X, before.X, 1e-3f);
      EXPECT_NEAR(ball->GetVel().Y, -before.Y, 1e-3f);
      EXPECT_EQ(barrier->GetBarriersLeft(), 0);
    } else {
      EXPECT_NEAR(ball->GetVel().X, before.X, 1e-3f);
      EXPECT_NEAR(ball->GetVel().Y, before.Y, 1e-3f);
      EXPECT_EQ(barrier->GetBarriersLeft(), 1);
    }
  }
}

TEST_F(Barrier, TwoBallsInOneFrameUseTwoBarriersAndTheLastBarrierOnlyOne) {
  {
    CLevel& level = FreshLevel();
    const auto barrier = Make();
    ASSERT_TRUE(level.AddEffect(barrier));
    // The second barrier merges into the first, which makes two barriers and two lines.
    ASSERT_FALSE(level.AddEffect(Make()));
    // Two lines (668 and 598): the top one bounces the first ball, then the lower one is the top.
    const CBallPtrT first = SmallBall(level, 200.0f, 700.0f, 0.0f, 1.0f);
    const CBallPtrT second = SmallBall(level, 400.0f, 700.0f, 0.0f, 1.0f);
    LevelFrame(level);
    EXPECT_LT(first->GetVel().Y, 0.0f);
    EXPECT_LT(second->GetVel().Y, 0.0f);
    EXPECT_EQ(barrier->GetBarriersLeft(), 0);
  }
  {
    CLevel& level = FreshLevel();
    const auto barrier = Make();
    ASSERT_TRUE(level.AddEffect(barrier));
    const CBallPtrT first = SmallBall(level, 200.0f, 700.0f, 0.0f, 1.0f);
    const CBallPtrT second = SmallBall(level, 400.0f, 700.0f, 0.0f, 1.0f);
    // The bounces of the first block are already in the sound list, so the count starts from here.
    const int sounds = Bounces();
    LevelFrame(level);
    EXPECT_LT(first->GetVel().Y, 0.0f);
    // The ball added first takes the only barrier. The second is just as far past the line but
    // finds none left and keeps falling.
    EXPECT_GT(second->GetVel().Y, 0.0f);
    EXPECT_EQ(Bounces(), sounds + 1);
  }
}

TEST_F(Barrier, ABarrierOfAnotherNameRunsBesideTheFirst) {
  CLevel& level = FreshLevel();
  const auto one = Make();
  const auto other = Make(" ball_hit_particle_system=\"barrier_burst\"", "second_barrier");
  ASSERT_TRUE(level.AddEffect(one));
  ASSERT_TRUE(level.AddEffect(other));
  EXPECT_EQ(one->GetBarriersLeft(), 1);
  EXPECT_EQ(other->GetBarriersLeft(), 1);
  const CBallPtrT ball = SmallBall(level, 300.0f, 700.0f, 0.0f, 1.0f);
  LevelFrame(level);
  // The first uses its barrier, the second sees the ball rising.
  EXPECT_EQ(one->GetBarriersLeft() + other->GetBarriersLeft(), 1);
  EXPECT_LT(ball->GetVel().Y, 0.0f);
}

TEST_F(Barrier, ABounceBurstsWhereTheLineIsUnlessNoBurstIsDescribed) {
  for (const bool described : {true, false}) {
    SCOPED_TRACE(described);
    CLevel& level = FreshLevel();
    // Without the attribute there is no burst, but the bounce and its sound must remain.
    const auto barrier = Make(described ? " ball_hit_particle_system=\"barrier_burst\"" : "");
    ASSERT_TRUE(level.AddEffect(barrier));
    SmallBall(level, 321.0f, 700.0f, 0.0f, 1.0f);
    // Taken after the barrier is attached, so that only systems added by the bounce itself make a
    // difference.
    const std::size_t systems = level.GetParticleSystems().size();
    const int sounds = Bounces();
    LevelFrame(level);
    EXPECT_EQ(Bounces(), sounds + 1);
    if (!described) {
      EXPECT_EQ(level.GetParticleSystems().size(), systems);
      continue;
    }
    ASSERT_EQ(level.GetParticleSystems().size(), systems + 1);
    const CCompositeParticleSystemPtrT& burst = level.GetParticleSystems().back();
    EXPECT_EQ(burst->GetLayer(), CBarrierEffect::kBurstLayer);
    // The burst takes its x from the ball and its y from the line: 668, although the ball is at
    // 700.
    EXPECT_NEAR(burst->GetPosition().X, 321.0f, 1e-3f);
    EXPECT_NEAR(burst->GetPosition().Y, 668.0f, 1e-3f);
  }
}

TEST_F(Barrier, WithNoBarrierLeftItEndsAtItsNextUpdateAndLeavesItsLowestLineToTheLevel) {
  CLevel& level = FreshLevel();
  // With no burst described, the leftover line is the only particle system the level can gain
  // here.
  const auto barrier = Make("");
  ASSERT_TRUE(level.AddEffect(barrier));
  bool shown = false;
  for (const CIconObjectPtrT& icon : level.GetBonusIconsPanel()->GetIcons()) shown = shown || icon == barrier->GetIcon();
  EXPECT_TRUE(shown);
  // The line has emitted for a while.
  for (int frame = 0; frame < 10; ++frame) LevelFrame(level);
  SmallBall(level, 300.0f, 700.0f, 0.0f, 1.0f);
  LevelFrame(level);
  EXPECT_EQ(barrier->GetBarriersLeft(), 0);
  // The bounce that uses the last barrier does not end the effect. That happens in the update of
  // the following frame.
  EXPECT_FALSE(barrier->IsFinished());
  const std::size_t systems = level.GetParticleSystems().size();
  LevelFrame(level);
  EXPECT_TRUE(barrier->IsFinished());
  ASSERT_EQ(level.GetParticleSystems().size(), systems + 1);
  const CCompositeParticleSystemPtrT& leftover = level.GetParticleSystems().back();
  EXPECT_EQ(leftover->GetLayer(), CBarrierEffect::kLeftoverLayer);
  // The leftover no longer emits but still has particles, so the line fades out instead of
  // vanishing with its barrier.
  EXPECT_TRUE(leftover->IsEmissionPaused());
  EXPECT_GT(leftover->GetParticleCount(), 0);
  // One more frame is needed because the finished effect is removed from the level's list only
  // after the frame in which it ended.
  LevelFrame(level);
  EXPECT_FALSE(ListedOn(level, barrier.get()));
  EXPECT_NE(barrier->GetIcon()->GetFlags() & CIconObject::FlagHiding, 0);
}

// On a level of the scene's size (400 x 200) the one line stands at 100 and its picture, 8 x 2,
// is stretched over the width 6 below it.
TEST_F(Barrier, ItsPictureSpansTheLevelAtTheShownLines) {
  scene.AddTexture("bar_tex", 8, 2, 0xFF00FFFFu);
  CLevel& level = FreshLevel();
  // The size must be set before the barrier is attached. No height is described, so the default of
  // 100 applies: 200 - 100 = 100.
  level.SetRect(0.0f, 0.0f, 400.0f, 200.0f);
  const auto barrier = As<CBarrierEffect>(Loaded(
      L"barrier_effect", "name=\"barrier\" barrier_image=\"bar_tex\" image_offset=\"5 6\" num_showed_barriers=\"2\""));
  ASSERT_TRUE(level.AddEffect(barrier));
  const auto pixels = scene.Frame([&] { barrier->PreDraw1(scene.renderer.get()); });
  // Both edges and the middle are probed. The picture covers x = 1 even though the first offset is
  // 5, so that offset does not shift it sideways.
  for (int x : {1, 200, 398}) {
    EXPECT_EQ(ParticleScene::At(pixels, x, 106), 0x00FFFFu) << x;
    EXPECT_EQ(ParticleScene::At(pixels, x, 104), 0u) << x;
    EXPECT_EQ(ParticleScene::At(pixels, x, 36), 0u) << x;  // the second line is not shown
  }
}

TEST_F(Barrier, DamagedDescriptionsNeitherCrashNorBendDirectionsOutOfShape) {
  // The texts cover negative and huge counts, values that are not numbers or do not fit a float,
  // names of things that do not exist, and no attributes at all, not even a name.
  const char* const attributes[] = {
      "num_showed_barriers=\"-3\" first_barrier_height=\"nan\" between_barriers_space=\"0\"",
      "num_showed_barriers=\"0\" between_barriers_space=\"-1e39\" image_offset=\"nan x\"",
      "num_showed_barriers=\"2000000000\" particle_system=\"missing\" ball_hit_particle_system=\"missing\"",
      "first_barrier_height=\"inf\" particle_system_height=\"-5\" barrier_image=\"nothing\"",
      "",
  };
  for (const char* text : attributes) {
    SCOPED_TRACE(text);
    CLevel& level = FreshLevel();
    const auto barrier = As<CBarrierEffect>(Loaded(L"barrier_effect", text));
    ASSERT_NE(barrier, nullptr);
    // Whatever count is described, -3 or 2000000000, the number of lines is held within these two
    // limits.
    EXPECT_GE(barrier->GetMaxShownLines(), CBarrierEffect::kMinShownLines);
    EXPECT_LE(barrier->GetMaxShownLines(), CBarrierEffect::kMaxShownLines);
    level.AddEffect(barrier);
    const CBallPtrT ball = SmallBall(level, 300.0f, 700.0f, 0.2f, 1.0f);
    for (int frame = 0; frame < 3; ++frame) LevelFrame(level);
    // Drawing is tried as well, because a bad offset or a missing picture would only matter there.
    scene.Frame([&] { barrier->PreDraw1(scene.renderer.get()); });
    EXPECT_TRUE(std::isfinite(ball->GetDirection().X) && std::isfinite(ball->GetDirection().Y));
  }
}

}  // namespace
}  // namespace q5::test
