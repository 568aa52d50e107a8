// The life loss on a board of a running level with real physics: the other effects of the board
// end, the board turns faint and lets balls and bonuses through, names are compared exactly (the
// empty one included), a second one is refused, and the detach gives everything back.

#include <gtest/gtest.h>

#include <string>

#include "game/kinds/board/LifeLossEffect.h"
#include "game/objects/Bonus.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

class LifeLossScene : public KindsScene {
 protected:
  void SetUp() override {
    KindsScene::SetUp();
    const std::string entries = "<bonus id=\"A\"/>";
    if (wz::core::CSettingsGroup* bonuses = rig.GetSettings().GetChildRef(L"Bonuses"))
      AddXml(*bonuses, entries);
    else
      ASSERT_TRUE(Load("<Bonuses>" + entries + "</Bonuses>"));
  }
  boost::intrusive_ptr<CLifeLossEffect> LifeLoss(const std::string& attributes = "name=\"life_loss\"") {
    return Make<CLifeLossEffect>("<effect type=\"life_loss_effect\" bonus_id=\"loss_icon\" " + attributes + "/>");
  }
  CEffectPtrT Plain(const wchar_t* name) {
    CEffectPtrT effect(new CEffect(name));
    EXPECT_TRUE(board->AddEffect(effect));
    return effect;
  }
  bool Listed(const CEffect* effect) const {
    for (const CEffectPtrT& listed : board->GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
  // A ball dropped from above the board's middle, and a bonus beside it, over 40 frames of play:
  // whether the ball came back up, and whether the bonus was caught.
  std::pair<bool, bool> DropOnBoard() {
    const CBallPtrT ball = AddBall(400.0f, 600.0f, 0.0f, 1.0f, 300.0f);
    CBonusPtrT bonus(new CBonus(level.get(), L"A", Vector<float>(380.0f, 620.0f), 300.0f));
    level->AddBonus(bonus);
    bool bounced = false;
    for (int i = 0; i < 40; ++i) {
      PlayFrame();
      bounced = bounced || ball->GetVel().Y < 0.0f;
    }
    const bool caught = bonus->IsCaught();
    // Out of the way of the next drop.
    ball->SetPos(900.0f, 100.0f);
    ball->SetSpeed(0.0f);
    bonus->SetPos(950.0f, 100.0f);
    bonus->SetVelocity(0.0f, 0.0f);
    return {bounced, caught};
  }
};

TEST_F(LifeLossScene, EveryOtherEffectEndsTheBoardFadesAndLetsBallsAndBonusesThrough) {
  const CEffectPtrT other = Plain(L"other");
  const CEffectPtrT unnamed = Plain(L"");
  const CEffectPtrT same = Plain(L"life_loss");
  board->SetAlpha(30.0f);
  // Removed first, so the same-named one does not refuse it.
  ASSERT_TRUE(board->RemoveEffect(same.get()));
  const auto loss = LifeLoss();
  ASSERT_TRUE(board->AddBoardEffect(loss));
  EXPECT_TRUE(other->IsFinished());
  EXPECT_TRUE(unnamed->IsFinished());
  EXPECT_FALSE(loss->IsFinished());
  EXPECT_FLOAT_EQ(board->GetAlpha(), 100.0f);
  BoardFrame();
  EXPECT_FALSE(Listed(other.get())) << "dropped at the board's next update";
  EXPECT_FALSE(Listed(unnamed.get()));
  EXPECT_TRUE(Listed(loss.get()));
  EXPECT_TRUE(level->GetBonusIconsPanel()->GetIcons().empty()) << "no icon shown";

  const auto [bounced, caught] = DropOnBoard();
  EXPECT_FALSE(bounced) << "the ball falls through the board";
  EXPECT_FALSE(caught) << "no bonus is caught";

  // Detached: full opacity and contact, whatever the alpha was before.
  ASSERT_TRUE(board->RemoveEffect(loss.get()));
  EXPECT_FLOAT_EQ(board->GetAlpha(), 255.0f);
  const auto [bouncedAfter, caughtAfter] = DropOnBoard();
  EXPECT_TRUE(bouncedAfter);
  EXPECT_TRUE(caughtAfter);
  EXPECT_TRUE(level->GetBonusIconsPanel()->GetIcons().empty());
}

TEST_F(LifeLossScene, ANameAlreadyOnTheBoardRefusesTheAttachEvenTheEmptyOne) {
  struct Case {
    const char* attributes;
    const wchar_t* name;
  };
  const Case cases[] = {{"name=\"life_loss\"", L"life_loss"}, {"", L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    for (const CEffectPtrT& effect : board->GetEffects()) board->RemoveEffect(effect.get());
    const CEffectPtrT other = Plain(L"other");
    const CEffectPtrT present = Plain(c.name);
    const auto loss = LifeLoss(c.attributes);
    ASSERT_EQ(loss->GetName(), c.name);
    EXPECT_FALSE(board->AddBoardEffect(loss));
    EXPECT_TRUE(loss->IsFinished());
    EXPECT_FALSE(present->IsFinished());
    EXPECT_FALSE(other->IsFinished()) << "nothing else is touched";
    EXPECT_FLOAT_EQ(board->GetAlpha(), 255.0f);
    EXPECT_TRUE(board->GetBoardEffects().empty());
  }
}

TEST_F(LifeLossScene, ASecondLifeLossOfTheSameNameIsRefusedAndTheFirstStays) {
  const auto first = LifeLoss();
  ASSERT_TRUE(board->AddBoardEffect(first));
  const auto second = LifeLoss();
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FALSE(first->IsFinished());
  BoardFrame();
  EXPECT_TRUE(Listed(first.get()));
  EXPECT_FLOAT_EQ(board->GetAlpha(), 100.0f);
}

TEST_F(LifeLossScene, TheFaintAlphaComesFromTheElement) {
  struct Case {
    const char* attributes;
    float alpha;
  };
  const Case cases[] = {{"name=\"a\"", 100.0f},
                        {"name=\"b\" dead_board_alpha=\"60\"", 60.0f},
                        {"name=\"c\" dead_board_alpha=\"nan\"", 100.0f},
                        {"name=\"d\" dead_board_alpha=\"400\"", 255.0f},
                        {"name=\"e\" dead_board_alpha=\"1e38\"", 255.0f},
                        {"name=\"f\" dead_board_alpha=\"-1e38\"", 0.0f},
                        {"name=\"g\" dead_board_alpha=\"2147483648\"", 255.0f},
                        {"name=\"h\" dead_board_alpha=\"inf\"", 100.0f},
                        {"name=\"i\" dead_board_alpha=\"-inf\"", 100.0f},
                        {"name=\"j\" dead_board_alpha=\"\"", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    for (const CEffectPtrT& effect : board->GetEffects()) board->RemoveEffect(effect.get());
    const auto loss = LifeLoss(c.attributes);
    ASSERT_TRUE(board->AddBoardEffect(loss));
    EXPECT_FLOAT_EQ(board->GetAlpha(), c.alpha);
  }
}

}  // namespace
}  // namespace q5::test
