// The board size change on a board of a running level: one animated step per effect, refused at
// either end of the sizes, two steps in one frame, finished after its attach, and its loading rule.

#include <gtest/gtest.h>

#include <string>

#include "game/kinds/board/BoardChangeSizeEffect.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

// Puts size-change effects on a live board and follows two readings: the target state, which moves
// as soon as an effect is accepted, and the current state, which catches up only as board frames
// pass. The board tests first settle the board at a known size, then build an effect from XML, add
// it and compare both readings. The loading test leaves the board alone and feeds attribute
// strings straight to fresh effects.
class BoardChangeSizeScene : public KindsScene {
 protected:
  boost::intrusive_ptr<CBoardChangeSizeEffect> Step(bool grow) {
    return Make<CBoardChangeSizeEffect>(std::string("<effect type=\"board_change_size_effect\" name=\"size\" time=\"5\""
                                                    " grow=\"") + (grow ? "true" : "false") + "\"/>");
  }
  // The board settled at that size.
  void Settle(int size) {
    board->SetSizeState(size, true);
    // The limit of 100 frames lets a board that never arrives end in the assertion below instead
    // of looping forever.
    for (int i = 0; i < 100 && board->GetCurrentState() != size; ++i) BoardFrame(100.0);
    ASSERT_EQ(board->GetCurrentState(), size);
    BoardFrame(2000.0);
  }
  bool Listed(const CEffect* effect) const {
    for (const CEffectPtrT& listed : board->GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
};

TEST_F(BoardChangeSizeScene, OneStepPerEffectAndNoneBeyondTheEnds) {
  struct Case {
    int from;
    bool grow;
    bool accepted;
    int to;
  };
  // Sizes run from 0 to 4. Growing from 4 or shrinking from 0 is refused and leaves the target
  // where it was.
  const Case cases[] = {{2, true, true, 3}, {2, false, true, 1}, {4, true, false, 4},
                        {0, false, false, 0}, {0, true, true, 1}, {4, false, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.grow ? " grow" : " shrink"));
    Settle(c.from);
    // This reference keeps the effect alive after the board drops it, so its address can still be
    // looked up in the list.
    const auto step = Step(c.grow);
    EXPECT_EQ(board->AddEffect(step), c.accepted);
    EXPECT_EQ(board->GetTargetState(), c.to);
    if (!c.accepted) continue;
    EXPECT_TRUE(step->IsFinished()) << "done at its attach";
    BoardFrame();
    EXPECT_FALSE(Listed(step.get())) << "dropped at the board's next update";
  }
}

TEST_F(BoardChangeSizeScene, TheStepIsAnimatedAndTwoGrowsInOneFrameStepTwice) {
  Settle(2);
  const float width = board->GetSize().X;
  ASSERT_TRUE(board->AddEffect(Step(true)));
  ASSERT_TRUE(board->AddEffect(Step(true)));
  // The second step counts from the target, not from the current size: 2 to 3, then 3 to 4.
  // Counted from the current size, both would end at 3.
  EXPECT_EQ(board->GetTargetState(), 4);
  EXPECT_EQ(board->GetCurrentState(), 2) << "the transition runs on the board's clock";
  BoardFrame(20.0);
  const float early = board->GetSize().X;
  // The tolerance allows a width that has not visibly moved after 20 ms, but not a shrinking one.
  EXPECT_GT(early, width - 0.01f);
  for (int i = 0; i < 100 && board->GetCurrentState() != 4; ++i) BoardFrame(100.0);
  EXPECT_EQ(board->GetCurrentState(), 4);
  EXPECT_GT(board->GetSize().X, early);
}

TEST_F(BoardChangeSizeScene, ATimeAboveZeroIsNeededToLoad) {
  struct Case {
    const char* attributes;
    bool loads;
    bool grow;
  };
  // The time must be finite and above zero, however large: 1e38 loads, inf does not. Refused rows
  // carry no grow attribute, so their true is the default.
  const Case cases[] = {{"", false, true},
                        {"time=\"0\"", false, true},
                        {"time=\"-5\"", false, true},
                        {"time=\"nan\"", false, true},
                        {"time=\"inf\"", false, true},
                        {"time=\"\"", false, true},
                        {"time=\"-1e38\"", false, true},
                        {"time=\"1e38\"", true, true},
                        {"time=\"2147483648\" grow=\"false\"", true, false},
                        {"time=\"1\"", true, true},
                        {"time=\"1\" grow=\"false\"", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // A fresh effect per row keeps the name and direction of an earlier load out of the checks.
    boost::intrusive_ptr<CBoardChangeSizeEffect> step(new CBoardChangeSizeEffect());
    EXPECT_EQ(step->Load(Element(std::string("<effect name=\"size\" ") + c.attributes + "/>")), c.loads);
    EXPECT_EQ(step->GetName(), c.loads ? L"size" : L"") << "the name is read only by a load that succeeds";
    EXPECT_EQ(step->IsGrow(), c.grow);
  }
}

}  // namespace
}  // namespace q5::test
