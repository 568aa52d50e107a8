// The running level's messages in the information panel: the win with its score, the warp, and
// the ball and speed limits once per level.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/Window.h"
#include "game/play/Level.h"
#include "game/ui/InfoPanel.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// Runs a real CLevel frame by frame and reads what it writes into one label, which the fixture
// puts in a window and hands to CInfoPanel. AddXml parses small fragments into the application
// settings, so the texts and scores are in place before a test body builds its level. Each test
// then checks the label together with the player's score, because a message and its points have to
// arrive together.
void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

class LevelMessages : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    wz::core::CSettingsGroup* constants = root.GetChildRef(L"Constants");
    ASSERT_NE(constants, nullptr);
    // The score beside a text fills its %i, so win_score 500 reads "Won: 500"; the warp text has
    // no placeholder and pays nothing.
    AddXml(*constants, "<level><finish_info win_score=\"500\" win_text=\"Won: %i\" warp_text=\"Warp!\"/></level>");
    AddXml(*constants->GetChildRef(L"ball"),
           "<max_balls value=\"2\" score=\"100\" information_text=\"Balls %i\"/>"
           "<max_speed score=\"7\" information_text=\"Speed %i\"/>");
    AddXml(root, "<settings enable_finish_level_effect=\"false\"/>");
    window = new wz::gui::CWindow();
    label = new wz::gui::CLabelWidget(nullptr, L"", L"information_value", 0, 0);
    window->AddWidget(label);
    CInfoPanel::SetWindow(window.get());
  }
  void TearDown() override {
    // The panel was given a raw pointer, so it is detached before the fixture's window member is
    // released.
    CInfoPanel::SetWindow(nullptr);
    ObjectScene::TearDown();
  }
  void Frame(CLevel& level) {
    rig.Advance(20.0);
    level.UpdateAll();
  }
  void IntoPlay(CLevel& level) {
    Frame(level);
    // One frame is not enough: the level passes through an earlier stage first and reaches
    // gameplay with the second.
    Frame(level);
    ASSERT_EQ(level.GetCurrentStage(), LevelStageGameplay);
  }

  CPlayer player;
  wz::gui::CWindowPtrT window;
  wz::gui::CLabelWidgetPtrT label;
};

TEST_F(LevelMessages, AWonLevelShowsItsWinTextWithTheScore) {
  CLevel level(player, false);
  CBrickPtrT spare(new CBrick(nullptr));
  // The only brick does not count towards the win, so nothing holds it back and it comes with the
  // first frame after gameplay begins.
  spare->SetFlag(CBrick::FlagNotNeedToWin);
  level.AddBrick(spare);
  IntoPlay(level);
  EXPECT_EQ(label->GetText(), L"");
  Frame(level);
  EXPECT_EQ(label->GetText(), L"Won: 500");
  EXPECT_EQ(player.GetScore(), 500);
}

TEST_F(LevelMessages, AWarpShowsTheWarpTextWithoutScore) {
  CLevel level(player, false);
  // This brick lacks FlagNotNeedToWin and stays alive, so the level cannot win by itself and only
  // SetComplete ends it.
  level.AddBrick(CBrickPtrT(new CBrick(nullptr)));
  Frame(level);
  Frame(level);
  ASSERT_EQ(level.GetCurrentStage(), LevelStageGameplay);
  EXPECT_EQ(label->GetText(), L"");
  level.SetComplete();
  Frame(level);
  EXPECT_EQ(label->GetText(), L"Warp!");
  EXPECT_EQ(player.GetScore(), 0);
}

TEST_F(LevelMessages, TheLimitsAreShownOncePerLevel) {
  CLevel level(player, false);
  level.AddBall(CBallPtrT(new CBall(nullptr)));
  EXPECT_EQ(label->GetText(), L"");
  const CBallPtrT second(new CBall(nullptr));
  // max_balls is 2: the first ball left the count at 1 and the label empty, this one reaches the
  // limit and pays 100.
  level.AddBall(second);
  EXPECT_EQ(label->GetText(), L"Balls 100");
  EXPECT_EQ(player.GetScore(), 100);
  // Emptied by hand so that a second showing of the same message would be noticed.
  label->SetText(L"");
  second->SetDead(true);
  level.SweepDeadObjects();
  level.AddBall(CBallPtrT(new CBall(nullptr)));
  EXPECT_EQ(level.EnumBalls(), 2);
  EXPECT_EQ(label->GetText(), L"") << "the ball limit is shown once";

  level.ApplyBallLimits();
  EXPECT_EQ(label->GetText(), L"Speed 7");
  label->SetText(L"");
  level.ApplyBallLimits();
  EXPECT_EQ(label->GetText(), L"");
  // 100 for the balls plus 7 for the speed; repeating either limit paid nothing more.
  EXPECT_EQ(player.GetScore(), 107);
}

}  // namespace
}  // namespace q5::test
