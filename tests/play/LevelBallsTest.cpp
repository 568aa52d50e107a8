// The running level's balls: the ball limit and its reward, hiding and showing balls, and the
// loss of a life when the last ball is gone.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "game/data/Campaign.h"
#include "game/play/Level.h"
#include "tests/objects/ObjectScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

// A level whose stage the test sets, as play would.
class StagedLevel : public CLevel {
 public:
  using CLevel::CLevel;
  void SetStage(int stage) { m_Stage = stage; }
};

class LevelBalls : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    wz::core::CSettingsGroup* constants = root.GetChildRef(L"Constants");
    ASSERT_NE(constants, nullptr);
    AddXml(*constants->GetChildRef(L"ball"),
           "<max_balls value=\"3\" score=\"100\" information_text=\"$1\"/><max_speed score=\"7\"/>");
    AddXml(*constants, "<live><sounds lose=\"life_lost\"/></live>");
    AddXml(root, "<Templates><board_template id=\"standard\"/></Templates>");
    AddXml(root, "<settings><gameplay immortal=\"false\"/></settings>");
    ASSERT_TRUE(rig.MakeSound(L"life_lost"));
  }
  void SetImmortal() {
    AddXml(wz::core::GetAppSettings(), "<settings><gameplay immortal=\"true\"/></settings>");
    // The first "settings" child is the one read: drop the older one.
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    root.RemoveChild(root.GetChildRef(L"settings"));
  }
  static CBallPtrT Ball() { return CBallPtrT(new CBall(nullptr)); }

  CPlayer player;
};

TEST_F(LevelBalls, TheBallLimitCountsInvisibleBallsAndRewardsOncePerLevel) {
  StagedLevel level(player, false);
  const CBallPtrT a = Ball(), b = Ball(), hidden = Ball(), refused = Ball();
  level.AddBall(a);
  level.AddBall(b);
  level.AddBall(hidden);
  EXPECT_EQ(player.GetScore(), 100);  // three balls reached the limit
  level.HideBall(hidden);
  EXPECT_EQ(level.GetInvisibleBalls().size(), 1u);
  EXPECT_EQ(level.GetDrawList().size(), 2u);

  // 2 in play + 1 invisible: the new ball is dropped.
  level.AddBall(refused);
  EXPECT_EQ(level.EnumBalls(), 2);
  EXPECT_EQ(refused->GetLevel(), nullptr);

  // ShowBall ignores the limit.
  const CBallPtrT extra = Ball();
  level.ShowBall(hidden);
  level.ShowBall(extra);
  EXPECT_EQ(level.EnumBalls(), 4);
  EXPECT_TRUE(level.GetInvisibleBalls().empty());
  EXPECT_EQ(level.GetDrawList().size(), 4u);

  // Back to 2 + 0: the ball is added, and the limit rewards nothing more in this level.
  for (const CBallPtrT& ball : {hidden, extra}) ball->SetDead(true);
  level.SweepDeadObjects();
  const CBallPtrT third = Ball();
  level.AddBall(third);
  EXPECT_EQ(level.EnumBalls(), 3);
  EXPECT_EQ(third->GetLevel(), &level);
  EXPECT_EQ(player.GetScore(), 100);

  level.ApplyBallLimits();
  level.ApplyBallLimits();
  EXPECT_EQ(player.GetScore(), 107);
}

// The limits' points join the player's score without leaving the int range.
TEST_F(LevelBalls, TheLimitsPointsKeepTheLargestScore) {
  StagedLevel level(player, false);
  player.SetScore(INT_MAX - 10);
  const CBallPtrT balls[] = {Ball(), Ball(), Ball()};
  for (const CBallPtrT& ball : balls) level.AddBall(ball);
  EXPECT_EQ(player.GetScore(), INT_MAX) << "the ball limit";
  player.SetScore(INT_MAX - 3);
  level.ApplyBallLimits();
  EXPECT_EQ(player.GetScore(), INT_MAX) << "the speed limit";
}

TEST_F(LevelBalls, ABallIsLostOnlyWithABoardAndNoBallWaitingOnIt) {
  StagedLevel level(player, false);
  EXPECT_FALSE(level.IsBallLost());  // no board
  level.SetBoard(CBoardPtrT(new CBoard(nullptr)));
  EXPECT_TRUE(level.IsBallLost());
  level.GetBoard()->AddEffect(CEffectPtrT(new CEffect(L"start_level_board_effect")));
  EXPECT_FALSE(level.IsBallLost());
  level.GetBoard()->RemoveAllEffects();
  const CBallPtrT ball = Ball();
  level.AddBall(ball);
  EXPECT_FALSE(level.IsBallLost());
  level.HideBall(ball);
  EXPECT_FALSE(level.IsBallLost());
}

TEST_F(LevelBalls, LosingTheLastBallCostsALifeDuringPlayOnly) {
  struct Case {
    const char* what;
    int stage;
    bool immortal;
    int lives;
    int livesAfter;
    bool newBoard;
    int sounds;
  };
  const Case cases[] = {
      {"one life left: sound, 0 lives, new board", 2, false, 1, 0, true, 1},
      {"no life left: silent, -1, no board", 2, false, 0, -1, false, 0},
      {"game already over: nothing", 2, false, -1, -1, false, 0},
      {"finishing stage: nothing", 3, false, 2, 2, false, 0},
      {"creation stage: nothing", 1, false, 2, 2, false, 0},
      // Last: the setting stays on for the rest of the test.
      {"immortal: lives kept, board replaced", 2, true, 1, 1, true, 0},
  };
  for (const Case& c : cases) {
    if (c.immortal) SetImmortal();
    player.SetLives(c.lives);
    StagedLevel level(player, false);
    level.SetStage(c.stage);
    CBoardPtrT old(new CBoard(nullptr));
    level.SetBoard(old);
    const int before = Plays();
    level.CheckLifeLoss();
    EXPECT_EQ(player.GetLives(), c.livesAfter) << c.what;
    EXPECT_EQ(level.GetBoard() != old.get(), c.newBoard) << c.what;
    EXPECT_EQ(Plays() - before, c.sounds) << c.what;
    if (c.newBoard) {
      ASSERT_NE(level.GetBoard(), nullptr) << c.what;
      EXPECT_NE(level.GetBoard()->FindEffect(L"start_level_board_effect"), nullptr) << c.what;
      EXPECT_EQ(level.GetBoard()->GetLevel(), &level) << c.what;
      EXPECT_EQ(level.GetDrawList(), CLevel::DrawList{level.GetBoard()}) << c.what;
      // The ball waits on the new board: no second loss.
      level.CheckLifeLoss();
      EXPECT_EQ(player.GetLives(), c.livesAfter) << c.what;
    }
  }
}

TEST_F(LevelBalls, AnUnknownBoardTemplateIsLoggedAndTheBoardStaysUnloaded) {
  wz::test::LogCapture log;
  le::CCampaign campaign;
  campaign.SetBoardTemplateId(L"golden");
  player.SetCampaign(&campaign);
  StagedLevel level(player, false);
  level.CreateBallOnBoard();
  ASSERT_NE(level.GetBoard(), nullptr);
  EXPECT_EQ(level.GetBoard()->GetLevel(), nullptr);
  EXPECT_NE(level.GetBoard()->FindEffect(L"start_level_board_effect"), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot load board template \"golden\"!"));
}

}  // namespace
}  // namespace q5::test
