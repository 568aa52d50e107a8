// Crazy and angry balls: the swing's rate and sweep, the random turns near the bottom, their
// duration under the difficulty, prolongation, and the debug path. Also: the registered type names,
// and that an older effect of the same name but another kind is never taken for the newcomer's own.

#include <gtest/gtest.h>

#include <cmath>

#include "game/kinds/ball/BallDropEffects.h"
#include "game/kinds/ball/BallSizeSpeedEffects.h"
#include "game/kinds/ball/BallStateEffect.h"
#include "game/kinds/ball/CrazyAngryBallEffects.h"
#include "tests/kinds/BallKindsScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

float Heading(const CBall& ball) { return std::atan2(ball.GetVel().Y, ball.GetVel().X); }

boost::intrusive_ptr<CCrazyBallEffect> Crazy(int time) {
  return BallKinds::As<CCrazyBallEffect>(
      BallKinds::Loaded(L"crazy_ball_effect", "name=\"crazy\" time=\"" + std::to_string(time) + "\""));
}

boost::intrusive_ptr<CAngryBallEffect> Angry(const char* attributes) {
  return BallKinds::As<CAngryBallEffect>(
      BallKinds::Loaded(L"angry_ball_effect", std::string("name=\"angry\" ") + attributes));
}

using Steering = BallKinds;

TEST_F(Steering, ACrazyBallSweepsAQuarterTurnEachWayAtTheRateItsSpeedGives) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);  // factor 1, no speed cap
  const CBallPtrT ball = MakeBall();
  ball->SetDirection(1.0f, 0.0f);
  ball->SetSpeed(628.3f);
  const auto crazy = Crazy(5000);
  ASSERT_TRUE(ball->AddBallEffect(crazy));
  EXPECT_NEAR(Heading(*ball), -0.785375f, 1e-4f);  // turned by -A / 2
  // 2 ms frames: the turn per frame is 1.57075 x 0.6283 / (20 x 3.1415) rad/ms x 2 ms, first one
  // way, then back once 100 ms have swept the quarter turn.
  std::vector<float> headings{Heading(*ball)};
  for (int frame = 1; frame <= 110; ++frame) {
    Step(ball, 2.0);
    headings.push_back(Heading(*ball));
    EXPECT_NEAR(std::fabs(headings[frame] - headings[frame - 1]), 2.0f * 0.0157075f, 1e-4f) << "frame " << frame;
  }
  int reversal = 0;
  while (reversal + 1 < static_cast<int>(headings.size()) && headings[reversal + 1] > headings[reversal]) ++reversal;
  EXPECT_GE(reversal, 49);  // 98 to 100 ms: the flip comes with the frame that passes the edge
  EXPECT_LE(reversal, 50);
  EXPECT_NEAR(headings[static_cast<std::size_t>(reversal)], 0.785375f, 0.04f);
  EXPECT_NEAR(headings[static_cast<std::size_t>(reversal) + 50], -0.785375f, 0.07f);
  EXPECT_NEAR(ball->GetSpeed(), 628.3f, 0.01f);
  EXPECT_EQ(crazy->GetPath().size(), 110u);
}

TEST_F(Steering, ASecondCrazyEffectLengthensTheFirstAndTurnsNothing) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
  const CBallPtrT ball = MakeBall();
  ball->SetDirection(0.0f, -1.0f);
  const auto first = Crazy(1000);
  ASSERT_TRUE(ball->AddBallEffect(first));
  const float heading = Heading(*ball);
  const auto second = Crazy(700);
  EXPECT_FALSE(ball->AddBallEffect(second));
  EXPECT_FALSE(Listed(*ball, second.get()));
  EXPECT_FLOAT_EQ(Heading(*ball), heading);
  EXPECT_NEAR(first->GetRemainingTime(), 1700.0f, 0.01f);
}

TEST_F(Steering, ABallAtRestIsNotTurned) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
  const CBallPtrT ball = MakeBall();
  ball->SetSpeed(0.0f);
  ASSERT_FLOAT_EQ(ball->GetSpeed(), 0.0f);
  const auto crazy = Crazy(1000);
  ASSERT_TRUE(ball->AddBallEffect(crazy));
  for (int frame = 0; frame < 10; ++frame) Step(ball);
  EXPECT_FLOAT_EQ(ball->GetVel().X, 0.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().Y, 0.0f);
  EXPECT_FALSE(crazy->IsFinished());
}

TEST_F(Steering, TheHarmfulFactorSetsTheDurationOfBothKinds) {
  struct Case {
    const char* what;
    int difficulty;
    float expected;
  };
  const Case cases[] = {
      {"hard, factor 2", CDifficulty::DifficultyHard, 10000.0f},
      {"normal, factor 0.5", CDifficulty::DifficultyNormal, 2500.0f},
      {"easy, no factor: ends at once", CDifficulty::DifficultyEasy, 0.0f},
  };
  for (const Case& c : cases) {
    CDifficulty::Instance().SetDifficultyLevel(c.difficulty);
    EXPECT_FLOAT_EQ(Crazy(5000)->GetRemainingTime(), c.expected) << c.what;
    EXPECT_FLOAT_EQ(Angry("time=\"5000\"")->GetRemainingTime(), c.expected) << c.what;
  }
  // Lasting 10000 ms on "hard".
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyHard);
  const CBallPtrT ball = MakeBall();
  const auto crazy = Crazy(5000);
  ASSERT_TRUE(ball->AddBallEffect(crazy));
  for (int frame = 0; frame < 499; ++frame) Step(ball);
  EXPECT_FALSE(crazy->IsFinished());
  Step(ball);
  EXPECT_TRUE(crazy->IsFinished());
  // Without a factor: finished at the first update.
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyEasy);
  const auto brief = Crazy(5000);
  ASSERT_TRUE(ball->AddBallEffect(brief));
  Step(ball);
  EXPECT_TRUE(brief->IsFinished());
}

// Turns and random draws of an angry ball (300 / 300 ms, spread 0.4, active 100 above the bottom
// of a 768-high level) on 20 ms frames.
TEST_F(Steering, AnAngryBallTurnsOnlyNearTheBottomAndThenAtItsWaits) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
  const CBallPtrT ball = MakeBall();
  ball->SetDirection(1.0f, 0.0f);
  const auto angry = Angry(
      "time=\"10000\" min_change_direction_time=\"300\" max_change_direction_time=\"300\""
      " change_direction_spread=\"0.4\" effect_active_height=\"100\"");
  ASSERT_TRUE(ball->AddBallEffect(angry));

  // Above the zone: no turn and no draw.
  ball->SetPos(300.0f, 600.0f);
  wz::misc::SRand(7);
  const int firstDraw = wz::misc::Rand();
  wz::misc::SRand(7);
  float heading = Heading(*ball);
  for (int frame = 0; frame < 20; ++frame) Step(ball);
  EXPECT_FLOAT_EQ(Heading(*ball), heading);
  EXPECT_EQ(wz::misc::Rand(), firstDraw);

  // In the zone: a turn at the first update, then 300 ms apart; one draw every update, one more
  // for each turn's wait.
  ball->SetPos(300.0f, 700.0f);
  wz::misc::SRand(7);
  std::vector<int> turns;
  for (int frame = 1; frame <= 46; ++frame) {
    heading = Heading(*ball);
    Step(ball);
    const float turn = Heading(*ball) - heading;
    if (std::fabs(turn) > 1e-6f) turns.push_back(frame);
    EXPECT_LE(std::fabs(turn), 0.2f + 1e-5f) << "frame " << frame;
  }
  EXPECT_EQ(turns, (std::vector<int>{1, 16, 31, 46}));
  wz::misc::SRand(7);
  for (int draw = 0; draw < 46 + 4; ++draw) wz::misc::Rand();
  const int expected = wz::misc::Rand();
  // The sequence as the effect left it: replay it and compare the next number.
  wz::misc::SRand(7);
  ball->SetPos(300.0f, 700.0f);
  const auto again = Angry(
      "time=\"10000\" min_change_direction_time=\"300\" max_change_direction_time=\"300\""
      " change_direction_spread=\"0.4\" effect_active_height=\"100\"");
  const CBallPtrT other = MakeBall();
  other->SetPos(300.0f, 700.0f);
  ASSERT_TRUE(other->AddBallEffect(again));
  for (int frame = 0; frame < 46; ++frame) Step(other);
  EXPECT_EQ(wz::misc::Rand(), expected);
}

TEST_F(Steering, DebugRenderingDrawsTheRecordedPathInWhite) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
  const CBallPtrT ball = MakeBall(L"bare_ball");
  ball->SetSpeed(0.0f);  // the path is where the test puts the ball
  const auto crazy = Crazy(5000);
  const auto angry = Angry("time=\"5000\" effect_active_height=\"100\"");
  ASSERT_TRUE(ball->AddBallEffect(crazy));
  ASSERT_TRUE(ball->AddBallEffect(angry));
  for (const Vector<float>& p : {Vector<float>(40.0f, 40.0f), Vector<float>(360.0f, 40.0f),
                                 Vector<float>(360.0f, 160.0f)}) {
    ball->SetPos(p.X, p.Y);
    Step(ball);
  }
  const auto draw = [&](bool debug) {
    SetDebugRender(debug);
    return scene.Frame([&] {
      crazy->PostDraw1(scene.renderer.get());
      angry->PostDraw1(scene.renderer.get());
    });
  };
  const auto plain = draw(false);
  EXPECT_EQ(ParticleScene::Lit(plain).count, 0);
  const auto shown = draw(true);
  SetDebugRender(false);
  for (const Vector<int>& p : {Vector<int>(200, 40), Vector<int>(100, 40), Vector<int>(360, 100)})
    EXPECT_EQ(ParticleScene::At(shown, p.X, p.Y), 0xFFFFFFu) << p.X << "," << p.Y;
  EXPECT_EQ(ParticleScene::At(shown, 200, 100), 0u);
  // The active height's line lies at 768 - 100, below this 200-high frame: nothing else is lit.
  EXPECT_LT(ParticleScene::Lit(shown).count, 3 * (320 + 120));
}

TEST_F(Steering, AClonedCrazyBallKeepsItsSwingAndTurnsTheNewBall) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
  const CBallPtrT ball = MakeBall();
  ball->SetDirection(1.0f, 0.0f);
  ball->SetSpeed(628.3f);
  const auto crazy = Crazy(5000);
  ASSERT_TRUE(ball->AddBallEffect(crazy));
  for (int frame = 0; frame < 12; ++frame) Step(ball, 10.0);  // into the second sweep: A < 0
  ASSERT_LT(crazy->GetSwingAngle(), 0.0f);
  const float heading = Heading(*ball);
  const CBallPtrT clone = ball->Clone();
  auto* copy = dynamic_cast<CCrazyBallEffect*>(clone->FindEffect(L"crazy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->GetSwingAngle(), crazy->GetSwingAngle());
  EXPECT_FLOAT_EQ(copy->GetSwingPhase(), crazy->GetSwingPhase());
  EXPECT_TRUE(copy->GetPath().empty());
  EXPECT_NEAR(Heading(*clone), heading + 0.785375f, 1e-4f);  // turned by -A / 2 with A < 0
}

TEST_F(Steering, TheSixTypeNamesMakeTheirKinds) {
  struct Case {
    const wchar_t* type;
    bool (*is)(const CEffect*);
  };
  const Case cases[] = {
      {L"ball_change_size_effect", [](const CEffect* e) { return dynamic_cast<const CBallChangeSizeEffect*>(e) != nullptr; }},
      {L"ball_change_speed_effect", [](const CEffect* e) { return dynamic_cast<const CBallChangeSpeedEffect*>(e) != nullptr; }},
      {L"bonus_drop_ball_effect", [](const CEffect* e) { return dynamic_cast<const CBonusDropBallEffect*>(e) != nullptr; }},
      {L"bonus_brick_ball_effect", [](const CEffect* e) { return dynamic_cast<const CBonusBrickBallEffect*>(e) != nullptr; }},
      {L"crazy_ball_effect", [](const CEffect* e) { return dynamic_cast<const CCrazyBallEffect*>(e) != nullptr; }},
      {L"angry_ball_effect", [](const CEffect* e) { return dynamic_cast<const CAngryBallEffect*>(e) != nullptr; }},
  };
  for (const Case& c : cases) {
    const CEffectPtrT effect = CEffectsFactory::Instance().CreateByType(c.type, L"named");
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(c.is(effect.get()));
    EXPECT_EQ(effect->GetName(), L"named");
  }
  // Made by code only.
  EXPECT_EQ(CEffectsFactory::Instance().CreateByType(L"ball_incres_speed_effect", L""), nullptr);
}

// An older effect that only shares the newcomer's name is not merged into: the newcomer attaches
// as if alone and the older one keeps its own settings.
TEST_F(Steering, AnOlderEffectOfTheSameNameButAnotherKindIsLeftAlone) {
  CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
  struct Case {
    const wchar_t* type;
    const char* attributes;
  };
  const Case cases[] = {
      {L"ball_change_speed_effect", "name=\"shared\" time=\"500\" delta_speed=\"50\""},
      {L"bonus_drop_ball_effect", "name=\"shared\" bonus_id=\"x\" num_bonus_in_ball=\"2\" time_interval=\"100000\""},
      {L"bonus_brick_ball_effect", "name=\"shared\" num_bonus_in_ball=\"2\" time_interval=\"100000\""},
      {L"crazy_ball_effect", "name=\"shared\" time=\"500\""},
      {L"angry_ball_effect", "name=\"shared\" time=\"500\""},
  };
  for (const Case& older : cases) {
    for (const Case& newer : cases) {
      if (older.type == newer.type) continue;
      const std::string what = std::string(older.type, older.type + std::wcslen(older.type)) + " then " +
                               std::string(newer.type, newer.type + std::wcslen(newer.type));
      const CBallPtrT ball = MakeBall();
      const CEffectPtrT first = Loaded(older.type, older.attributes);
      ASSERT_TRUE(ball->AddBallEffect(As<CBallEffect>(first))) << what;
      const float time = As<CBallEffect>(first)->GetRemainingTime();
      const CEffectPtrT second = Loaded(newer.type, newer.attributes);
      EXPECT_TRUE(ball->AddBallEffect(As<CBallEffect>(second))) << what;
      EXPECT_FALSE(second->IsFinished()) << what;
      EXPECT_FALSE(first->IsFinished()) << what;
      EXPECT_FLOAT_EQ(As<CBallEffect>(first)->GetRemainingTime(), time) << what;
      if (auto drop = As<CDroppingBallEffect>(first)) { EXPECT_EQ(drop->GetCount(), 2) << what; }
    }
  }
}

}  // namespace
}  // namespace q5::test
