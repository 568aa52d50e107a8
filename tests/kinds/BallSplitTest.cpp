// The ball split: the hand-out to one ball or to all, merging (never into a spent split), the
// split at the first update in play, the spread of the new balls, the ball limit, the visual and
// its cached description.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/kinds/level/BallSplitEffect.h"
#include "tests/kinds/LevelBallBonusScene.h"

namespace q5::test {
namespace {

// The tests drive a split in two steps. An effect loaded from a description goes to the level,
// which finishes it inside AddEffect and leaves a separate split waiting on the chosen balls. The
// new balls and the visual appear when LevelFrame next updates a ball in play, so a waiting split
// is looked at between the two calls and the ball list after the second.
class BallSplit : public LevelBallBonusScene {
 protected:
  static CEffectPtrT LevelSplit(int count, bool all, const char* extra = "") {
    return Loaded(L"ball_split_effect", "new_balls_num=\"" + std::to_string(count) + "\" apply_to_all_bals=\"" +
                                            (all ? "true" : "false") + "\" new_direction_step_angle=\"15\" " + extra);
  }
  // Finished splits are skipped because a spent one stays in the ball's list until its next
  // update. Null therefore means that nothing is waiting, not that the list is empty. The ball
  // owns the result, so fetch it again after a frame instead of keeping the pointer.
  static CBallSplitEffect* Pending(const CBallPtrT& ball) {
    for (const CEffectPtrT& effect : ball->GetEffects()) {
      auto* split = dynamic_cast<CBallSplitEffect*>(effect.get());
      if (split && !split->IsFinished()) return split;
    }
    return nullptr;
  }
  // Tests compare this count before and after a frame, so systems already in the level don't
  // matter.
  static std::size_t Systems(const CLevel& level) { return level.GetParticleSystems().size(); }
};

TEST_F(BallSplit, ThreeNewBallsFromABallMovingRightPointAtAQuarterTurnEach) {
  SetBallLimit("10");
  CLevel& level = FreshLevel();
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 1.0f, 0.0f);
  const float speed = ball->GetSpeed();
  const std::size_t systems = Systems(level);
  const CEffectPtrT split = LevelSplit(3, false);
  ASSERT_TRUE(level.AddEffect(split));
  // The level's effect is done as soon as it has handed out the split. What waits on the ball is
  // another object with its own finished state, which is why both are checked.
  EXPECT_TRUE(split->IsFinished());
  ASSERT_NE(Pending(ball), nullptr);
  EXPECT_EQ(Pending(ball)->GetCount(), 3);
  EXPECT_FLOAT_EQ(Pending(ball)->GetStepAngle(), 15.0f);
  EXPECT_FALSE(Pending(ball)->IsMultiply());
  LevelFrame(level);

  ASSERT_EQ(level.GetBalls().size(), 4u);
  EXPECT_EQ(Pending(ball), nullptr);
  const Vector<float> d = ball->GetDirection();
  EXPECT_NEAR(d.X, 1.0f, 1e-4f);
  std::vector<double> turns;
  for (const CBallPtrT& other : level.GetBalls()) {
    if (other == ball) continue;
    turns.push_back(TurnDegrees(d, other->GetDirection()));
    EXPECT_NEAR(other->GetSpeed(), speed, 1e-3f);
    EXPECT_NEAR(other->GetPos().X, 300.0f, 0.5f);
  }
  ASSERT_EQ(turns.size(), 3u);
  // The full turn is shared by the old ball and the three new ones, 360 / 4 = 90 degrees apart,
  // even though the description asks for a step of 15. With 6.283 as the full turn the last ball
  // lands at 3 x 6.283 / 4 = 4.71225 rad, about 269.992 degrees, well inside the tolerance.
  const double expected[] = {90.0, 180.0, 270.0};
  for (int i = 0; i < 3; ++i) {
    // 6.283 for a full turn leaves the turns a few thousandths of a degree short.
    EXPECT_NEAR(turns[static_cast<std::size_t>(i)], expected[i], 0.06) << i;
  }
  // Unit directions within 1e-3 of the exact quarter turns: down, left, up.
  auto it = std::next(level.GetBalls().begin());
  // The comparison goes by position: the old ball must come first in the level's list and the new
  // ones after it in the order of their turns. Y grows downwards, so the first quarter turn from
  // the right points down.
  const float want[3][2] = {{0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
  for (int i = 0; i < 3; ++i, ++it) {
    EXPECT_NEAR((*it)->GetDirection().X, want[i][0], 1e-3f) << i;
    EXPECT_NEAR((*it)->GetDirection().Y, want[i][1], 1e-3f) << i;
  }
  // The visual at the ball's place, on its layer.
  ASSERT_EQ(Systems(level), systems + 1);
  const CCompositeParticleSystemPtrT& visual = level.GetParticleSystems().back();
  EXPECT_EQ(visual->GetLayer(), CBallSplitEffect::kVisualLayer);
  EXPECT_NEAR(visual->GetPosition().X, 300.0f, 0.5f);
  EXPECT_NEAR(visual->GetPosition().Y, 300.0f, 0.5f);
  EXPECT_EQ(visual->GetSystemCount(), 1);
}

// Counts, limits and ball lists: how many balls a split leaves in play and whether it shows.
TEST_F(BallSplit, TheNewBallsStayWithinTheLimit) {
  struct Case {
    const char* name;
    // Null stands for a description without the limit.
    const char* limit;
    int balls;
    int count;
    // Counts the balls already there as well as the new ones.
    std::size_t after;
    bool visual;
  };
  // The limit caps the total, not the new balls: with 3 in play and a limit of 5, a split of 3
  // adds only 2, and the huge count adds 12 - 1 = 11. A missing limit works like 0, so nothing is
  // added, but the ball already there stays.
  const Case cases[] = {
      {"no new balls", "10", 1, 0, 1, false},
      {"negative count", "10", 1, -4, 1, false},
      {"at the limit", "3", 3, 2, 3, false},
      {"two under the limit", "5", 3, 3, 5, true},
      {"a limit of 0 in the data", "0", 1, 3, 1, false},
      {"no limit in the data", nullptr, 1, 3, 1, false},
      {"negative limit (the level takes no ball)", "-2", 1, 3, 0, false},
      {"huge count", "12", 1, 2000000000, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBallLimit(c.limit);
    CLevel& level = FreshLevel();
    std::vector<CBallPtrT> balls;
    for (int i = 0; i < c.balls; ++i) balls.push_back(BallAt(level, 200.0f + 50.0f * static_cast<float>(i), 300.0f, 1.0f, -1.0f));
    const std::size_t systems = Systems(level);
    const CEffectPtrT split = LevelSplit(c.count, false);
    ASSERT_TRUE(level.AddEffect(split));
    EXPECT_TRUE(split->IsFinished());
    LevelFrame(level);
    // The first frame does the split; the second would expose a spent split that acted again.
    LevelFrame(level);
    EXPECT_EQ(level.GetBalls().size(), c.after);
    // The counts are unsigned, so a level that lost systems would give a huge difference and fail
    // here too.
    EXPECT_EQ(Systems(level) - systems, c.visual ? 1u : 0u);
    // The vector keeps the first ball alive even where the level refused it, so this check also
    // holds for the negative limit.
    EXPECT_EQ(Pending(balls.front()), nullptr);
    for (const CBallPtrT& ball : level.GetBalls()) {
      EXPECT_TRUE(std::isfinite(ball->GetDirection().X) && std::isfinite(ball->GetDirection().Y));
    }
  }
}

TEST_F(BallSplit, SplitsOnOneBallAddUpAndSplitsOnEveryBallMultiply) {
  // Well above every total reached here, so that the sums and products are not cut off by the
  // limit.
  SetBallLimit("40");
  {
    CLevel& level = FreshLevel();
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
    ASSERT_TRUE(level.AddEffect(LevelSplit(2, false)));
    ASSERT_TRUE(level.AddEffect(LevelSplit(2, false)));
    ASSERT_NE(Pending(ball), nullptr);
    // One split is waiting with 2 + 2 = 4 new balls; with the old ball that makes 5 after the
    // frame.
    EXPECT_EQ(Pending(ball)->GetCount(), 4);
    LevelFrame(level);
    EXPECT_EQ(level.GetBalls().size(), 5u);
  }

  CLevel& second = FreshLevel();
  const CBallPtrT one = BallAt(second, 300.0f, 300.0f, 0.0f, -1.0f);
  ASSERT_TRUE(second.AddEffect(LevelSplit(2, true)));
  ASSERT_TRUE(second.AddEffect(LevelSplit(2, true)));
  ASSERT_NE(Pending(one), nullptr);
  EXPECT_TRUE(Pending(one)->IsMultiply());
  // Two splits of 2 on every ball merge to 3 x 3 = 9 new balls, so 10 are in play afterwards. This
  // is one more than when a frame passes between them, where 1 ball becomes 3 and then 9.
  EXPECT_EQ(Pending(one)->GetCount(), 9);
  LevelFrame(second);
  EXPECT_EQ(second.GetBalls().size(), 10u);
}

// A split that has happened stays listed on its ball until the ball's next update; a split given
// in between goes to the balls as they are, and none of it is lost to the spent one.
TEST_F(BallSplit, ASplitInTheFrameAfterASplitSplitsAgain) {
  struct Case {
    const char* name;
    bool firstAll;
    bool secondAll;
    // The first split always leaves 3 balls. A second one on a single ball adds 2 and gives 5; on
    // every ball it turns each of the 3 into 3 and gives 9.
    std::size_t after;
  };
  const Case cases[] = {
      {"one ball, then one ball", false, false, 5},
      {"every ball, then every ball", true, true, 9},
      {"one ball, then every ball", false, true, 9},
      {"every ball, then one ball", true, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBallLimit("40");
    CLevel& level = FreshLevel();
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
    ASSERT_TRUE(level.AddEffect(LevelSplit(2, c.firstAll)));
    // Exactly one frame, so that the spent split is still listed when the second one arrives.
    // Another frame here would remove it and the case would no longer be tested.
    LevelFrame(level);
    ASSERT_EQ(level.GetBalls().size(), 3u);
    ASSERT_TRUE(level.AddEffect(LevelSplit(2, c.secondAll)));
    // One frame is enough for the second split; the others show that the total then stays put.
    for (int frame = 0; frame < 3; ++frame) LevelFrame(level);
    EXPECT_EQ(level.GetBalls().size(), c.after);
    EXPECT_EQ(Pending(ball), nullptr);
  }
}

TEST_F(BallSplit, EveryBallSplitsInPlayAndHeldOutOfPlayWhenItComesBack) {
  SetBallLimit("20");
  CLevel& level = FreshLevel();
  const CBallPtrT playing = BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
  const CBallPtrT hidden = BallAt(level, 500.0f, 300.0f, 0.0f, -1.0f);
  // Hidden before the hand-out, to show that the level also reaches balls that are out of play.
  level.HideBall(hidden);
  ASSERT_TRUE(level.AddEffect(LevelSplit(1, true)));
  ASSERT_NE(Pending(playing), nullptr);
  ASSERT_NE(Pending(hidden), nullptr);
  LevelFrame(level);
  // The hidden ball is not in this list: these are the playing ball and its one new ball.
  EXPECT_EQ(level.GetBalls().size(), 2u);
  EXPECT_NE(Pending(hidden), nullptr);
  level.ShowBall(hidden);
  LevelFrame(level);
  // The two from before, the ball that came back and its new one. The playing ball has spent its
  // split and adds nothing more.
  EXPECT_EQ(level.GetBalls().size(), 4u);
  EXPECT_EQ(Pending(hidden), nullptr);
}

TEST_F(BallSplit, ABallHeldOnTheBoardSplitsWhenLaunched) {
  SetBallLimit("10");
  CLevel& level = FreshLevel();
  const CBallPtrT ball = BallAt(level, 300.0f, 600.0f, 0.0f, -1.0f);
  ball->RaiseFlag(CBall::BallFlagStopped);
  ASSERT_TRUE(level.AddEffect(LevelSplit(2, false)));
  // Updates alone don't use up the split: while the ball is stopped it stays waiting, however many
  // frames pass.
  for (int frame = 0; frame < 3; ++frame) LevelFrame(level);
  EXPECT_EQ(level.GetBalls().size(), 1u);
  ASSERT_NE(Pending(ball), nullptr);
  ball->ClearFlag(CBall::BallFlagStopped);
  ball->SetDirection(0.0f, -1.0f);
  LevelFrame(level);
  EXPECT_EQ(level.GetBalls().size(), 3u);
}

TEST_F(BallSplit, WithoutBallsNothingHappensAndOnlyBallsOfALevelTakeTheSplit) {
  SetBallLimit("10");
  CLevel& level = FreshLevel();
  const CEffectPtrT split = LevelSplit(3, true);
  // Accepted and finished although no ball could take it. The level does not keep it for later, so
  // the ball added further down is not split by it.
  EXPECT_TRUE(level.AddEffect(split));
  EXPECT_TRUE(split->IsFinished());
  LevelFrame(level);
  EXPECT_TRUE(level.GetBalls().empty());

  // The level's side on a ball, the ball's side on a brick or on a ball outside a level.
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 1.0f, 0.0f);
  EXPECT_FALSE(ball->AddEffect(LevelSplit(3, true)));
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(100.0f, 100.0f));
  EXPECT_FALSE(brick->AddEffect(CEffectPtrT(new CBallSplitEffect(2, 0.0f, false, L"ball_split_effect"))));
  CBallPtrT loose(new CBall(nullptr));
  ASSERT_TRUE(loose->LoadTemplate(Template(L"bare_ball")));
  EXPECT_FALSE(loose->AddEffect(CEffectPtrT(new CBallSplitEffect(2, 0.0f, false, L"ball_split_effect"))));
  EXPECT_EQ(level.GetBalls().size(), 1u);
}

// The visual's description is held by the effects, not borrowed: replacing the effect
// descriptions (a reload of the file) leaves the cached one usable.
TEST_F(BallSplit, TheCachedVisualSurvivesAReloadOfTheEffectDescriptions) {
  SetBallLimit("10");
  CLevel& level = FreshLevel();
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 1.0f, 0.0f);
  ASSERT_TRUE(level.AddEffect(LevelSplit(1, false)));
  ASSERT_NE(CBallSplitEffect::GetCachedVisual(), nullptr);
  wz::core::CSettingsGroup* effects = wz::core::GetAppSettings().GetChildRef(L"Effects");
  // Loops until no description with this id is left, since a second one could otherwise still
  // supply the visual.
  while (wz::core::CSettingsGroup* old = effects->GetChildByAttributeRef(L"effect", L"id", L"BallSplitEffect"))
    effects->RemoveChild(old);
  // Something else takes the freed memory.
  for (int i = 0; i < 50; ++i)
    AddXml(*effects, "<effect id=\"filler" + std::to_string(i) + "\"><particle id=\"flame\"/><particle id=\"x\"/></effect>");
  const std::size_t systems = Systems(level);
  // The split was already waiting before the descriptions were removed, so the visual is built
  // here from what the effects kept.
  LevelFrame(level);
  EXPECT_EQ(level.GetBalls().size(), 2u);
  ASSERT_EQ(Systems(level), systems + 1);
  // Each filler describes two particles, which helps tell the original description from memory
  // that was reused.
  EXPECT_EQ(level.GetParticleSystems().back()->GetSystemCount(), 1);
}

TEST_F(BallSplit, DamagedDescriptionsNeitherCrashNorExceedTheLimit) {
  // Among these are a count too large for a 32-bit int and an angle beyond the range of float,
  // next to text that is no number at all.
  const char* const attributes[] = {
      "new_balls_num=\"-7\" new_direction_step_angle=\"nan\"",
      "new_balls_num=\"abc\" new_direction_step_angle=\"inf\" apply_to_all_bals=\"maybe\"",
      "new_balls_num=\"99999999999999\" apply_to_all_bals=\"true\"",
      "new_balls_num=\"3\" new_direction_step_angle=\"-1e39\" apply_to_all_bals=\"true\"",
      "",
  };
  for (const char* text : attributes) {
    SCOPED_TRACE(text);
    SetBallLimit("6");
    CLevel& level = FreshLevel();
    BallAt(level, 300.0f, 300.0f, 1.0f, 0.5f);
    // A ball without a direction gives the spread nothing to turn, and the new balls must still
    // get finite directions.
    BallAt(level, 400.0f, 300.0f, 0.0f, 0.0f);
    const CEffectPtrT split = Loaded(L"ball_split_effect", text);
    ASSERT_NE(split, nullptr);
    level.AddEffect(split);
    // The second copy makes damaged values go through merging as well as through loading.
    level.AddEffect(Loaded(L"ball_split_effect", text));
    for (int frame = 0; frame < 3; ++frame) LevelFrame(level);
    // Only the upper bound is checked, because how many balls a damaged description yields is not
    // fixed here.
    EXPECT_LE(level.GetBalls().size(), 6u);
    for (const CBallPtrT& ball : level.GetBalls()) {
      EXPECT_TRUE(std::isfinite(ball->GetDirection().X) && std::isfinite(ball->GetDirection().Y));
    }
  }
}

}  // namespace
}  // namespace q5::test
