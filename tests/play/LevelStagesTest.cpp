// The running level's stages: the title, the creation, play, the balls slowing to a stop, the finish
// captions' times and the end, on the hand-set clock of the test rig.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/data/Campaign.h"
#include "game/play/Level.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// Each row gives a format, a number, a name and the full title. The first %i or %d takes the
// number, a double percent sign becomes one, and other placeholders stay as text. For "%i-%i" with
// 4 the first becomes 4 and the second stays, giving "4-%i". The newline and the name follow even
// when the name is empty or the format has no placeholder.
TEST(LevelTitle, TheNumberGoesIntoTheFirstIntegerPlaceholderOnly) {
  const struct {
    const wchar_t* format;
    int number;
    const wchar_t* name;
    const wchar_t* expected;
  } cases[] = {
      {L"Level %i", 3, L"Forest", L"Level 3\nForest"},
      {L"Level %d of many", 12, L"", L"Level 12 of many\n"},
      {L"%s %i", 2, L"a%sb%n", L"%s 2\na%sb%n"},  // nothing else is formatted
      {L"100%% %i", 1, L"x", L"100% 1\nx"},
      {L"%i-%i", 4, L"y", L"4-%i\ny"},
      {L"no placeholder", 5, L"n", L"no placeholder\nn"},
      {L"ends in %", 5, L"n", L"ends in %\nn"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeLevelTitle(c.format, c.number, c.name), c.expected) << c.format;
  // A long name is kept whole.
  const std::wstring longName(1000, L'w');
  // "L1" and the newline make 3 characters, so the expected length is 1003; a fixed-size buffer
  // would cut it.
  EXPECT_EQ(ComposeLevelTitle(L"L%i", 1, longName).size(), 3u + longName.size());
}

// The declaration is put in front here, so callers pass elements alone. The content is added to
// the given group and nothing is removed first. A failed parse ends this helper with a failure but
// does not stop the calling test.
void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

class LevelStages : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    // The tests below count with these values: a win gives 500 points, the balls take 1000 ms to
    // stop, the finish caption stays 2000 ms and the campaign caption 3000 ms. The Constants group
    // must already exist, which the base set-up has to provide.
    AddXml(*root.GetChildRef(L"Constants"),
           "<level><finish_info win_score=\"500\"/>"
           "<finish_level_effect ball_stop_delay=\"1000\" final_effect_main_delay=\"2000\""
           " final_effect_main_camp_delay=\"3000\"/></level>");
    // The level finds this timer by name and slows it together with the balls, so a test can read
    // the slowing from its K factor.
    animationTimer = rig.GetTimeManager().AttachTimer(L"level_object_animation_timer", nullptr);
    // With three levels, index 2 is the last one of the campaign, which one outcome below depends
    // on.
    for (int i = 0; i < 3; ++i) campaign.AddLevel();
    player.SetCampaign(&campaign);
  }
  void TearDown() override {
    animationTimer->Destroy();
    ObjectScene::TearDown();
  }
  // The old settings group is removed before the new one is added, so repeated calls, as in the
  // outcome table, leave one group and the latest value counts.
  void EnableFinishEffect(bool on) {
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    if (wz::core::CSettingsGroup* old = root.GetChildRef(L"settings")) root.RemoveChild(old);
    AddXml(root, std::string("<settings enable_finish_level_effect=\"") + (on ? "true" : "false") + "\"/>");
  }
  // One frame: the clock moves on, then the level and its effects update.
  void Frame(CLevel& level, double ms = 20.0) {
    rig.Advance(ms);
    level.UpdateAll();
  }
  // Through the title and a creation that ends by itself, into play.
  void IntoPlay(CLevel& level) {
    level.AddEffect(CEffectPtrT(new CEffect(L"brick_creatiion_effect")));
    Frame(level);
    ASSERT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
    level.FindEffect(L"brick_creatiion_effect")->SetFinished(true);
    Frame(level);  // the effect goes after the stage step
    Frame(level);
    ASSERT_EQ(level.GetCurrentStage(), LevelStageGameplay);
  }
  // A brick counts as needed for the win unless FlagNotNeedToWin is set, so a plain one is enough.
  static CBrickPtrT NeededBrick() { return CBrickPtrT(new CBrick(nullptr)); }

  // Members are destroyed in reverse order, so the campaign, declared first, outlives the player
  // that was given its address.
  le::CCampaign campaign;
  CPlayer player;
  wz::core::CTimer* animationTimer = nullptr;
};

// The frames trace one win from title to end. Most steps take two frames, because the stage step
// runs before dead objects and finished effects are swept: the first frame sweeps, the second sees
// the change.
TEST_F(LevelStages, AWonLevelSlowsTheBallsToAStopWaitsForBonusesAndEndsAfterTheCaption) {
  EnableFinishEffect(true);
  CLevel level(player, false);
  level.SetName(L"Forest");
  level.AddEffect(CEffectPtrT(new CEffect(L"brick_creatiion_effect")));
  level.AddEffect(CEffectPtrT(new CEffect(L"board_creatiion_effect")));
  const CBrickPtrT brick = NeededBrick();
  level.AddBrick(brick);

  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
  EXPECT_NE(level.GetTitle().find(L"\nForest"), std::wstring::npos);
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
  // A click ends both creation effects.
  level.OnMouseDown(wz::misc::Vector<int>(1, 1), 0);
  Frame(level);
  EXPECT_EQ(level.FindEffect(L"brick_creatiion_effect"), nullptr);
  EXPECT_EQ(level.FindEffect(L"board_creatiion_effect"), nullptr);
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageGameplay);

  // A click during play is forgotten when the finish caption begins.
  level.OnMouseDown(wz::misc::Vector<int>(1, 1), 0);
  const CBallPtrT ball(new CBall(nullptr));
  level.AddBall(ball);
  CBonusPtrT bonus(new CBonus(nullptr));
  level.AddBonus(bonus);
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageGameplay);  // a needed brick is left
  brick->SetDead(true);
  Frame(level);  // the brick is swept
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageStopBalls);
  // The points arrive on entering the stopping stage, not at the end of the level; the last check
  // finds the score unchanged, so they are not added twice.
  EXPECT_EQ(player.GetScore(), 500);

  Frame(level, 500);
  // 500 of the 1000 ms have passed, so the balls and the animation timer both run at about half
  // speed.
  EXPECT_NEAR(ball->GetVelocityFactor(), 0.5f, 0.05f);
  EXPECT_NEAR(animationTimer->GetK(), 0.5f, 0.05f);
  Frame(level, 600);
  // The total is now 1100 ms, past the delay, and the factor rests at 0 instead of going negative.
  EXPECT_FLOAT_EQ(ball->GetVelocityFactor(), 0.0f);
  EXPECT_FLOAT_EQ(animationTimer->GetK(), 0.0f);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageStopBalls);  // the bonus still falls
  bonus->SetDead(true);
  Frame(level);
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageLevelFinishedText);

  Frame(level, 1000);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageLevelFinishedText);  // the old click was forgotten
  // The caption has been up for 2100 ms, which is past its 2000 ms.
  Frame(level, 1100);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageFadeOut);
  EXPECT_FALSE(level.IsComplete());
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageLevelFinished);
  EXPECT_TRUE(level.IsComplete());
  EXPECT_EQ(player.GetScore(), 500);
}

// The win's points join the player's score without leaving the int range.
TEST_F(LevelStages, AWinAtTheLargestScoreKeepsIt) {
  EnableFinishEffect(true);
  player.SetScore(INT_MAX - 10);
  player.SetLevelIndex(0);
  CLevel level(player, false);
  const CBallPtrT ball(new CBall(nullptr));
  level.AddBall(ball);
  CBrickPtrT spare(new CBrick(nullptr));
  spare->SetFlag(CBrick::FlagNotNeedToWin);
  level.AddBrick(spare);
  IntoPlay(level);
  Frame(level);
  EXPECT_EQ(player.GetScore(), INT_MAX);
}

// The stages are given as numbers: 3 is the stopping of the balls, 4 the finish caption, 5 the
// campaign caption and 7 the end. Each row is read twice, right after the win and again once 1100
// ms have gone by, when the 1000 ms stop is over.
TEST_F(LevelStages, OutcomesOfTheGameplayStep) {
  const struct {
    const char* what;
    bool finishEffect;
    bool editorPlayTest;
    bool neededBrick;
    bool complete;
    int levelIndex;
    int stageAfterWin;
    int score;
    int stageLater;
  } cases[] = {
      {"no needed brick: won at once", true, false, false, false, 0, 3, 500, 4},
      {"warp with bricks left: no score", true, false, true, true, 0, 3, 0, 4},
      {"finish effect off: straight to the end", false, false, false, false, 0, 7, 500, 7},
      {"last level: campaign caption", true, false, false, false, 2, 3, 500, 5},
      {"editor play test stays in the stopping stage", true, true, false, false, 0, 3, 500, 3},
  };
  for (const auto& c : cases) {
    EnableFinishEffect(c.finishEffect);
    player.SetScore(0);
    player.SetLevelIndex(c.levelIndex);
    CLevel level(player, c.editorPlayTest);
    const CBallPtrT ball(new CBall(nullptr));
    level.AddBall(ball);
    CBrickPtrT spare(new CBrick(nullptr));
    spare->SetFlag(CBrick::FlagNotNeedToWin);
    level.AddBrick(spare);
    if (c.neededBrick) level.AddBrick(NeededBrick());
    IntoPlay(level);
    // The request is made once play has begun, so the gameplay step is the one that handles it.
    // With a needed brick left, it ends the level without the 500 points.
    if (c.complete) level.SetComplete();
    Frame(level);
    EXPECT_EQ(level.GetCurrentStage(), c.stageAfterWin) << c.what;
    EXPECT_EQ(player.GetScore(), c.score) << c.what;
    Frame(level, 1100);
    Frame(level);
    EXPECT_EQ(level.GetCurrentStage(), c.stageLater) << c.what;
    EXPECT_EQ(level.IsComplete(), c.stageLater == 7) << c.what;
    // In these two cases the balls are not slowed at all, so the factor is still its starting 1.
    if (!c.finishEffect || c.editorPlayTest) {
      EXPECT_FLOAT_EQ(ball->GetVelocityFactor(), 1.0f) << c.what;
    }
  }
}

// The slowing starts from the first ball's 0.8 and is applied to every ball. Halfway through the
// delay both are at 0.4; the second ball, left at its default of 1, would be at 0.5 if it slowed
// from its own factor, which the 0.02 tolerance rules out.
TEST_F(LevelStages, AWinEndsTheNukeAndSlowsFromTheFirstBallsVelocityFactor) {
  EnableFinishEffect(true);
  CLevel level(player, false);
  const CBallPtrT first(new CBall(nullptr)), second(new CBall(nullptr));
  first->SetVelocityFactor(0.8f);
  level.AddBall(first);
  level.AddBall(second);
  IntoPlay(level);
  CEffectPtrT nuke(new CEffect(L"nuke_effect"));
  level.AddEffect(nuke);
  Frame(level);
  ASSERT_EQ(level.GetCurrentStage(), LevelStageStopBalls);
  // The test's own pointer keeps the effect alive, so its finished flag can be read although the
  // level has already dropped it.
  EXPECT_TRUE(nuke->IsFinished());
  EXPECT_EQ(level.FindEffect(L"nuke_effect"), nullptr);
  Frame(level, 500);
  EXPECT_NEAR(first->GetVelocityFactor(), 0.4f, 0.02f);
  EXPECT_NEAR(second->GetVelocityFactor(), 0.4f, 0.02f);
}

// Writes calls into the fixture's journal in the order they arrive, which lets one comparison
// check both the order and the count. The journal is borrowed and must outlive the ball. The
// override does not call the base class, so no trail is touched.
class EndBall : public CBall {
 public:
  EndBall(Journal* journal, const char* name) : CBall(nullptr), m_Journal(journal), m_Name(name) {}
  void PauseTrailEmission(bool suspend) override {
    m_Journal->push_back(m_Name + (suspend ? ".suspend" : ".resume"));
  }

 private:
  Journal* m_Journal;
  std::string m_Name;
};

// Shares the journal with the balls, so the board's entries and theirs fall into one sequence. A
// press is told apart by its X alone, and the tests number their presses that way.
class EndBoard : public CBoard {
 public:
  explicit EndBoard(Journal* journal) : CBoard(nullptr), m_Journal(journal) {}
  void OnLevelFinished() override { m_Journal->push_back("board.finished"); }
  void OnMouseDown(const wz::misc::Vector<int>& position) override {
    m_Journal->push_back("board.press " + std::to_string(position.X));
  }

 private:
  Journal* m_Journal;
};

// Presses 1, 2 and 4 reach the board in the title, play and stopping stages. Press 3 uses another
// button, and press 5 comes during the finish caption; neither is passed on.
TEST_F(LevelStages, TheBoardAndTheBallsHearOfTheEnd) {
  EnableFinishEffect(true);
  CLevel level(player, false);
  level.SetBoard(CBoardPtrT(new EndBoard(&journal)));
  level.OnMouseDown(wz::misc::Vector<int>(1, 0), 0);  // stage 0
  IntoPlay(level);
  level.OnMouseDown(wz::misc::Vector<int>(2, 0), 0);
  level.OnMouseDown(wz::misc::Vector<int>(3, 0), 1);  // not the left button
  const CBallPtrT shown(new EndBall(&journal, "shown"));
  const CBallPtrT hidden(new EndBall(&journal, "hidden"));
  level.AddBall(shown);
  level.AddBall(hidden);
  level.HideBall(hidden);
  Frame(level);  // no needed brick: won
  ASSERT_EQ(level.GetCurrentStage(), LevelStageStopBalls);
  level.OnMouseDown(wz::misc::Vector<int>(4, 0), 0);
  // After 850 ms the factor is 0.15, still above a tenth, so the journal holds nothing but
  // presses. The next 100 ms bring it to 0.05, and the trails are suspended.
  Frame(level, 850);
  EXPECT_EQ(journal, (Journal{"board.press 1", "board.press 2", "board.press 4"}));
  Frame(level, 100);  // the balls are below a tenth of their size
  Frame(level, 100);
  ASSERT_EQ(level.GetCurrentStage(), LevelStageLevelFinishedText);
  level.OnMouseDown(wz::misc::Vector<int>(5, 0), 0);
  // The hidden ball is told as well as the shown one, each once, and the board hears of the end
  // after both.
  EXPECT_EQ(journal, (Journal{"board.press 1", "board.press 2", "board.press 4", "shown.suspend", "hidden.suspend",
                              "board.finished"}));
}

// A level without bricks is won in its first gameplay step. The caption would last 2000 ms, so
// reaching the fade-out after one 20 ms frame is due to the click.
TEST_F(LevelStages, AClickInTheFinishCaptionSkipsToTheFadeOut) {
  EnableFinishEffect(true);
  CLevel level(player, false);
  IntoPlay(level);
  Frame(level);
  Frame(level, 1100);
  Frame(level);
  ASSERT_EQ(level.GetCurrentStage(), LevelStageLevelFinishedText);
  level.OnMouseDown(wz::misc::Vector<int>(0, 0), 0);
  Frame(level);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageFadeOut);
}

}  // namespace
}  // namespace q5::test
