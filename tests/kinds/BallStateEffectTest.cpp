// The state balls' base: cancelling other state effects, prolonging one of the same name, the
// look applied at attachment and put back at the end, clones, and the difficulty's duration factor.

#include <gtest/gtest.h>

#include "game/kinds/ball/BallStateEffect.h"
#include "tests/kinds/BallKindsScene.h"

namespace q5::test {
namespace {

// A state kind of the test's own: no look of its own unless described, the helpful duration factor.
class TestStateEffect : public CBallStateEffect {
 public:
  // The zero colour, empty texture name and null trail leave the ball's look alone until Load
  // reads something else. The name can also come from the description.
  explicit TestStateEffect(const std::wstring& name)
      : CBallStateEffect(name, false, false, wz::graphics::Color(0, 0, 0, 0), std::wstring(), nullptr) {}
  // The factor scales the time that the base has just read, so it has to come after the base's
  // Load. Where the difficulty has no such factor, the time becomes 0.
  bool Load(const wz::core::CSettingsGroup& group) override {
    const bool loaded = CBallStateEffect::Load(group);
    ApplyDurationFactor(L"green_bonuses_koef");
    return loaded;
  }
  // Makes a new effect under the same name and copies the running state into it, so a cloned ball
  // continues with the time that is left instead of the full duration.
  CBallEffectPtrT Clone() const override {
    boost::intrusive_ptr<TestStateEffect> copy(new TestStateEffect(GetName()));
    copy->CopyStateFrom(*this);
    return copy;
  }
};

// Another kind that happens to carry a state name.
class OtherStateEffect : public TestStateEffect {
 public:
  using TestStateEffect::TestStateEffect;
};

// Kind lets a test build two effects that differ only in class. The object starts without a name
// and gets it from the attributes in Load.
template <class Kind = TestStateEffect>
boost::intrusive_ptr<Kind> State(const std::string& attributes) {
  wz::core::CSettings description;
  // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and can't be used in
  // a function that returns one.
  EXPECT_TRUE(description.LoadXmlString("<?xml version=\"1.0\"?>\n<effect " + attributes + "/>"));
  boost::intrusive_ptr<Kind> effect(new Kind(std::wstring()));
  effect->Load(description.GetChild(L"effect"));
  return effect;
}

const char kFire[] =
    "name=\"fire_ball_effect\" time=\"3000\" light_color=\"#255 250 90 10\" ball_texture=\"fire_tex\""
    " trail_effect=\"fire_trail\"";
// The four numbers of a colour are alpha, red, green and blue, so this light is blue at 250.
// rail_behavior makes the ball pass through bricks.
const char kRail[] = "name=\"rail_ball_effect\" time=\"5000\" rail_behavior=\"true\" light_color=\"#255 0 0 250\"";

using StateEffects = BallKinds;

TEST_F(StateEffects, AStateOfAnotherNameCancelsTheRunningOneAndShowsItsOwnLook) {
  const CBallPtrT ball = MakeBall();
  const auto* fireTexture = scene.manager->GetTexture(L"fire_tex");
  ASSERT_NE(fireTexture, nullptr);
  const auto rail = State(kRail);
  ASSERT_TRUE(ball->AddBallEffect(rail));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagPassBricks));
  EXPECT_EQ(ball->GetLightColor().b, 250);
  // Taken with the rail already attached, so that later differences count only what the change to
  // fire hands over.
  const std::size_t handed = level.systems.size();

  const auto fire = State(kFire);
  ASSERT_TRUE(ball->AddBallEffect(fire));
  // Cancelling happens inside AddBallEffect: the rail is finished and its flag cleared before any
  // frame runs, though it leaves the ball's list only at the next one.
  EXPECT_TRUE(rail->IsFinished());
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagPassBricks));
  EXPECT_EQ(ball->GetLightColor().r, 250);
  EXPECT_EQ(ball->GetLightColor().g, 90);
  EXPECT_EQ(ball->GetImage().GetTexture(), fireTexture);
  EXPECT_NE(ball->GetParticleSystem().FindSystem(L"flame"), nullptr);
  EXPECT_EQ(ball->GetParticleSystem().FindSystem(L"trail"), nullptr);
  EXPECT_EQ(level.systems.size(), handed + 1);  // the rail's trail fades in the level

  // The cancelled rail leaves without putting the ball back.
  Frame({ball});
  EXPECT_FALSE(Listed(*ball, rail.get()));
  EXPECT_TRUE(Listed(*ball, fire.get()));
  EXPECT_EQ(ball->GetLightColor().r, 250);
  EXPECT_EQ(ball->GetImage().GetTexture(), fireTexture);
  EXPECT_NE(ball->GetParticleSystem().FindSystem(L"flame"), nullptr);

  // The same name again: time added, the newcomer never listed, the look unchanged.
  const float before = fire->GetRemainingTime();
  const auto again = State("name=\"fire_ball_effect\" time=\"1000\" light_color=\"#255 1 2 3\"");
  // False means here that the newcomer was not attached, yet its 1000 ms were used: they went to
  // the running effect, and the newcomer is marked finished.
  EXPECT_FALSE(ball->AddBallEffect(again));
  EXPECT_TRUE(again->IsFinished());
  EXPECT_FALSE(Listed(*ball, again.get()));
  EXPECT_NEAR(fire->GetRemainingTime(), before + 1000.0f, 0.01f);
  EXPECT_EQ(ball->GetLightColor().r, 250);
  EXPECT_EQ(level.systems.size(), handed + 1);

  // Of the same name but another kind: not merged, it attaches as if alone.
  const auto other = State<OtherStateEffect>("name=\"fire_ball_effect\" time=\"1000\" light_color=\"#255 1 2 3\"");
  // Merging needs the same class as well as the same name. Deriving from the running effect's
  // class is not enough.
  EXPECT_TRUE(ball->AddBallEffect(other));
  EXPECT_NEAR(fire->GetRemainingTime(), before + 1000.0f, 0.01f);
  EXPECT_EQ(ball->GetLightColor().r, 1);
}

TEST_F(StateEffects, TheCountdownsEndPutsTheBallBackInThatFrame) {
  const CBallPtrT ball = MakeBall();
  const auto* ownTexture = ball->GetImage().GetTexture();
  const wz::graphics::Color own = ball->GetDefaultLightColor();
  const auto state = State(
      "name=\"vacuum_ball_effect\" time=\"100\" rail_behavior=\"true\" ignore_bricks=\"true\""
      " light_color=\"#255 9 8 7\" ball_texture=\"fire_tex\" trail_effect=\"fire_trail\"");
  ASSERT_TRUE(ball->AddBallEffect(state));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagPassBricks));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagIgnoreBricks));
  // The ball's own colour is saved at attachment, which is what the end of the effect puts back.
  EXPECT_EQ(state->GetSavedLightColor().g, own.g);
  const std::size_t handed = level.systems.size();
  // Frames last 20 ms, so four of them leave 20 of the 100 ms and the look must still be in place.
  for (int frame = 0; frame < 4; ++frame) Frame({ball});
  EXPECT_FALSE(state->IsFinished());
  EXPECT_EQ(ball->GetLightColor().r, 9);
  Frame({ball});  // 100 ms
  // Everything below is checked without another frame: the update that ends the countdown also
  // restores the ball.
  ASSERT_TRUE(state->IsFinished());
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagPassBricks));
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagIgnoreBricks));
  EXPECT_EQ(ball->GetSecondBody(), nullptr);
  EXPECT_EQ(ball->GetLightColor().r, own.r);
  EXPECT_EQ(ball->GetLightColor().g, own.g);
  EXPECT_EQ(ball->GetImage().GetTexture(), ownTexture);
  EXPECT_NE(ball->GetParticleSystem().FindSystem(L"trail"), nullptr);
  EXPECT_EQ(ball->GetParticleSystem().FindSystem(L"flame"), nullptr);
  // Putting the ball's own trail back hands the fire trail to the level, which is the one extra
  // system.
  EXPECT_EQ(level.systems.size(), handed + 1);
}

TEST_F(StateEffects, AnAllZeroLightColourKeepsTheBallsOwn) {
  const CBallPtrT ball = MakeBall();
  const wz::graphics::Color own = ball->GetDefaultLightColor();
  // A missing colour and one of four zeros both mean that the effect brings no light of its own.
  for (const char* colour : {"", " light_color=\"#0 0 0 0\""}) {
    const auto state = State(std::string("name=\"air_ball_effect\" time=\"500\"") + colour);
    ASSERT_TRUE(ball->AddBallEffect(state)) << colour;
    EXPECT_EQ(ball->GetLightColor().r, own.r) << colour;
    EXPECT_EQ(ball->GetLightColor().g, own.g) << colour;
    EXPECT_EQ(ball->GetLightColor().b, own.b) << colour;
    // Ended and taken off before the next colour, because a running state of the same name would
    // absorb the newcomer and AddBallEffect would return false.
    state->SetFinished(true);
    Frame({ball});
  }
}

TEST_F(StateEffects, AClonedBallCarriesTheSameRemainingTimeAndLook) {
  const CBallPtrT ball = MakeBall();
  ASSERT_TRUE(ball->AddBallEffect(State(kFire)));
  // Ten frames of 20 ms use up 200 of the 3000 ms, so source and copy must both stand at 2800.
  for (int frame = 0; frame < 10; ++frame) Frame({ball});
  const auto* source = dynamic_cast<TestStateEffect*>(ball->FindEffect(L"fire_ball_effect"));
  ASSERT_NE(source, nullptr);
  const CBallPtrT clone = ball->Clone();
  auto* copy = dynamic_cast<TestStateEffect*>(clone->FindEffect(L"fire_ball_effect"));
  ASSERT_NE(copy, nullptr);
  // The clone needs an effect of its own; a shared one would be counted down twice in each frame.
  EXPECT_NE(copy, source);
  EXPECT_NEAR(copy->GetRemainingTime(), source->GetRemainingTime(), 0.01f);
  EXPECT_NEAR(copy->GetRemainingTime(), 2800.0f, 0.01f);
  EXPECT_EQ(clone->GetLightColor().r, 250);
  EXPECT_EQ(clone->GetImage().GetTexture(), scene.manager->GetTexture(L"fire_tex"));
  EXPECT_NE(clone->GetParticleSystem().FindSystem(L"flame"), nullptr);
  // Both count down on their own.
  Frame({ball, clone});
  EXPECT_NEAR(copy->GetRemainingTime(), 2780.0f, 0.01f);
  EXPECT_NEAR(source->GetRemainingTime(), 2780.0f, 0.01f);
}

TEST_F(StateEffects, WithoutTheHelpfulFactorAStateEffectEndsAtOnce) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal);  // no "normal" green factor
  const CBallPtrT ball = MakeBall();
  const auto rail = State(kRail);
  // The missing factor gives 5000 x 0 = 0 ms. The effect still attaches and sets its flag, and the
  // first frame ends it and clears the flag.
  EXPECT_FLOAT_EQ(rail->GetRemainingTime(), 0.0f);
  ASSERT_TRUE(ball->AddBallEffect(rail));
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagPassBricks));
  Frame({ball});
  EXPECT_TRUE(rail->IsFinished());
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagPassBricks));
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyHard);
  // Loads a new effect, because the factor is applied in Load and a later change of difficulty
  // doesn't reach effects that already exist. On hard the factor leaves the 5000 ms as they are.
  EXPECT_FLOAT_EQ(State(kRail)->GetRemainingTime(), 5000.0f);
}

TEST_F(StateEffects, AStateEffectIsRefusedByAnythingButABall) {
  const auto state = State(kFire);
  // The level turns the effect away and must not keep it in its list either.
  EXPECT_FALSE(level.AddEffect(state));
  EXPECT_TRUE(level.GetEffects().empty());
}

}  // namespace
}  // namespace q5::test
