// The gem on the real physics scene: its size change, gravity and walls, the catch (gems, lives,
// score, panel, sound, burst), the loss below the level and the first-gem hint.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "game/objects/Gem.h"
#include "tests/objects/BonusScene.h"

namespace q5::test {
namespace {

using Gem = BonusScene;

// Throws gems into a fake level and follows them until they are caught or lost. This helper places
// and restarts the gem before giving it the level and announcing it as added, and the tests start
// from that state. They then move time with the rig and call Update, or cause a catch by calling
// OnBoardEnter, by reporting a trigger or by running the physics. Results are read from the shared
// level's player, systems and label, so tests with several rows reset what they compare. A size of
// 0 gives the default size.
CGemPtrT Throw(FakeLevel& level, float size, Vector<float> at = Vector<float>(400.0f, 300.0f)) {
  CGemPtrT gem(new CGem(L"", size));
  gem->SetPos(at.X, at.Y);
  gem->Restart(nullptr);
  gem->SetLevel(level.Level());
  gem->OnAddedToLevel();
  return gem;
}

// The size moves linearly from the thrown size to the default 20: 40 halfway through the delay is
// 30, and 10 after a quarter is 12.5. With a delay of 0.001 or less the default applies at once,
// even with no time elapsed.
TEST_F(Gem, TakesTheDefaultSizeOverItsDelay) {
  const struct {
    float size, delay;
    double at;
    float expected;
  } cases[] = {
      {0.0f, 1000.0f, 0.0, 20.0f},    {0.0f, 1000.0f, 500.0, 20.0f},  {40.0f, 1000.0f, 0.0, 40.0f},
      {40.0f, 1000.0f, 500.0, 30.0f}, {40.0f, 1000.0f, 1000.0, 20.0f}, {10.0f, 1000.0f, 250.0, 12.5f},
      {40.0f, 0.001f, 0.0, 20.0f},     {40.0f, 0.0f, 0.0, 20.0f},       {40.0f, -5.0f, 0.0, 20.0f},
  };
  for (const auto& c : cases) {
    // Swaps the first "1000" in the constants' text for this row's delay, so the text must contain
    // one, or replace throws. to_string writes six decimals, which keeps 0.001 from becoming 0.
    SetConstant(GemConstants("").replace(GemConstants("").find("1000"), 4, std::to_string(c.delay)));
    CGemPtrT gem = Throw(level, c.size);
    rig.Advance(c.at);
    gem->Update();
    EXPECT_NEAR(gem->GetSize(), c.expected, 1e-3) << c.size << " after " << c.at << " of " << c.delay;
    // The physics body has to follow the gem's size, within a wider tolerance of 0.1.
    EXPECT_NEAR(gem->GetBody().GetSize().X, c.expected, 0.1) << c.size << " after " << c.at;
  }
}

TEST_F(Gem, FallsAndBouncesOffTheSidesAndTheTopButNotTheBottom) {
  CGemPtrT gem = Throw(level, 0.0f);
  rig.Advance(20.0);
  gem->Update();
  EXPECT_NEAR(gem->GetVelocity().Y, 10.0f, 1e-3) << "500 a second, 20 ms";
  // Half the default size of 20. A gem past a wall is put back so that its edge touches it, and
  // the velocity component into the wall changes sign.
  const float r = 10.0f;
  const struct {
    Vector<float> at, velocity, position;
    float vx, vy;
  } cases[] = {
      {{4.0f, 300.0f}, {-30.0f, 0.0f}, {r, 300.0f}, 30.0f, 0.0f},
      {{798.0f, 300.0f}, {30.0f, 0.0f}, {800.0f - r, 300.0f}, -30.0f, 0.0f},
      {{400.0f, 2.0f}, {0.0f, -30.0f}, {400.0f, r}, 0.0f, 30.0f},
  };
  // These constants hold only the default size, so each row sees the bounce alone.
  SetConstant("<gems><sizes def_size=\"20\"/></gems>");
  for (const auto& c : cases) {
    CGemPtrT moving = Throw(level, 0.0f, c.at);
    moving->SetVelocity(c.velocity.X, c.velocity.Y);
    moving->Update();
    EXPECT_NEAR(moving->GetPos().X, c.position.X, 1e-3) << Text(c.at);
    EXPECT_NEAR(moving->GetPos().Y, c.position.Y, 1e-3) << Text(c.at);
    EXPECT_NEAR(moving->GetVelocity().X, c.vx, 1e-3) << Text(c.at);
    EXPECT_NEAR(moving->GetVelocity().Y, c.vy, 1e-3) << Text(c.at);
  }
  // The gem is lost once its upper edge reaches 600: at 609.5 the edge is at 599.5 and it lives,
  // at 610 it is gone.
  CGemPtrT low = Throw(level, 0.0f, Vector<float>(400.0f, 609.5f));
  low->Update();
  EXPECT_FALSE(low->IsDead());
  low->SetPos(400.0f, 610.0f);
  low->Update();
  EXPECT_TRUE(low->IsDead()) << "lost below the level";
  EXPECT_EQ(level.player.GetGems(), 0) << "without a catch";
}

TEST_F(Gem, ACatchGivesOneGemThePointsAndItsEffectsOnce) {
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  CGemPtrT gem = Throw(level, 0.0f);
  // Both counts are taken after the throw, so what the throw itself adds is not mistaken for the
  // catch's sound or burst.
  const int plays = Plays();
  const std::size_t systems = level.systems.size();
  // The same contact arrives twice, as a physics report and as a direct call, before the fetch
  // ends. The totals below allow for one catch only.
  Report().OnTrigger(&gem->GetBody(), &board->GetBody(), q5::physics::TriggerEnter);
  gem->OnBoardEnter(board.get());
  EndFetch();
  EXPECT_TRUE(gem->IsDead());
  EXPECT_EQ(level.player.GetGems(), 1);
  EXPECT_EQ(level.player.GetScore(), 50);
  EXPECT_EQ(label->GetText(), L"Gem +50");
  EXPECT_EQ(Plays(), plays + 1);
  EXPECT_EQ(level.systems.size(), systems + 1) << "the burst";
}

// The catch's points join the player's score without leaving the int range.
TEST_F(Gem, ACatchAtTheLargestScoreKeepsIt) {
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  CGemPtrT gem = Throw(level, 0.0f);
  // Leaves room for 10 points while a catch gives 50, so a plain addition would overflow; the
  // score has to stop at INT_MAX.
  level.player.SetScore(INT_MAX - 10);
  Report().OnTrigger(&gem->GetBody(), &board->GetBody(), q5::physics::TriggerEnter);
  gem->OnBoardEnter(board.get());
  EndFetch();
  EXPECT_EQ(level.player.GetScore(), INT_MAX);
}

TEST_F(Gem, AGemItsTrailAndItsCatchBurstLeaveNoTimerBehind) {
  wz::core::CTimeManager& time = rig.GetTimeManager();
  const std::size_t before = time.GetTimerCount();
  for (int round = 0; round < 3; ++round) {
    CGemPtrT gem = Throw(level, 0.0f);
    // Throw has already restarted the gem, so this second restart also checks that whatever the
    // first one started does not leave its timer behind.
    gem->Restart(nullptr);
    gem->OnBoardEnter(nullptr);
    gem->OnRemove();
  }
  ASSERT_FALSE(level.systems.empty()) << "the bursts and the trails";
  // The level still holds the particle systems and lights after the gems are gone, so they are
  // released before the timers are counted.
  level.systems.clear();
  level.lights.clear();
  EXPECT_EQ(time.GetTimerCount(), before);
}

// A life comes with each tenth gem of the running total, not of the catches: 9 + 1 reaches 10 and
// buys one, 8 + 1 does not, and 18 + 2 reaches 20.
TEST_F(Gem, CatchesBuyLivesAtTheDifficultysRate) {
  const struct {
    int from, catches, lives;
  } cases[] = {{9, 1, 1}, {8, 1, 0}, {18, 2, 1}, {0, 10, 1}};
  for (const auto& c : cases) {
    level.player.SetLives(3);
    level.player.SetGems(c.from, false);
    // The temporary pointer keeps each gem alive until its call returns.
    for (int i = 0; i < c.catches; ++i) Throw(level, 0.0f)->OnBoardEnter(nullptr);
    EXPECT_EQ(level.player.GetLives(), 3 + c.lives) << c.from << " + " << c.catches;
    EXPECT_EQ(level.player.GetGems(), c.from + c.catches);
    // Checked only in rows that buy a life, since the label is shared and may still show an
    // earlier text.
    if (c.lives) { EXPECT_EQ(label->GetText(), L"A life for 10 gems"); }
  }
  // Without a rate no life is bought.
  SetConstant("<difficulty_levels/>");
  // The total reaches 10 again, but with no rate in the constants the lives stay at 3.
  level.player.SetLives(3);
  level.player.SetGems(9, false);
  Throw(level, 0.0f)->OnBoardEnter(nullptr);
  EXPECT_EQ(level.player.GetLives(), 3);
}

TEST_F(Gem, ShrinkingInsideTheBoardIsCaughtOnce) {
  // A real board-sized trigger partner: the gem shrinks (its shape rebuilt each frame) while inside.
  boost::intrusive_ptr<RecBoard> board(new RecBoard(&journal));
  // The box is centred where Throw puts a gem by default, so the gem starts inside it.
  board->GetBody().SetBox(200.0f, 30.0f);
  board->GetBody().SetPosition(400.0f, 300.0f, false);
  CGemPtrT gem = Throw(level, 60.0f);
  for (int frame = 0; frame < 10; ++frame) {
    rig.Advance(20.0);
    gem->Update();
    // Cleared after Update and before the physics step, so that gravity does not carry the gem out
    // of the board.
    gem->SetVelocity(0.0f, 0.0f);
    // Here the contact comes from the physics itself. The loop runs on after the catch, so a
    // reshaped body that entered again would raise the totals.
    Frames(1);
  }
  EXPECT_EQ(level.player.GetGems(), 1);
  EXPECT_EQ(level.player.GetScore(), 50);
}

TEST_F(Gem, TheFirstGemHintIsShownOncePerProfileWhileFalling) {
  PausingWindow& game = OpenGameWindow();
  CProfile* profile = CProfileManager::Instance().CreateProfile(L"p", true);
  CGemPtrT gem = Throw(level, 0.0f);
  // Negative y is upward. The hint waits until the gem falls, so the first update must open
  // nothing.
  gem->SetVelocity(0.0f, -200.0f);
  SetConstant("<gems><sizes def_size=\"20\"/></gems>");
  gem->Update();
  EXPECT_EQ(game.GetChildWindow(), nullptr) << "rising: no hint";
  gem->SetVelocity(0.0f, 50.0f);
  gem->Update();
  ASSERT_NE(game.GetChildWindow(), nullptr);
  EXPECT_TRUE(profile->HasAction(L"first_gem"));
  auto* hint = dynamic_cast<CBubbleHelpWindow*>(game.GetChildWindow());
  ASSERT_NE(hint, nullptr);
  auto* text = dynamic_cast<wz::gui::CLabelWidget*>(hint->GetWidget(L"bonus_info_label", true));
  ASSERT_NE(text, nullptr);
  // Only the first "%i" takes the number; the label's text was once a printf format.
  EXPECT_EQ(text->GetText(), L"Get 10 gems (%s, %n, %i)");
  // One entry for each change of pause: opening the hint pauses the game, and closing it with
  // escape resumes it.
  EXPECT_EQ(game.pauses, std::vector<bool>({true}));
  hint->OnChildAction(L"key_down_escape", nullptr);
  EXPECT_EQ(game.pauses, std::vector<bool>({true, false}));
  EXPECT_TRUE(hint->GetFlags() & wz::gui::CBaseWidget::FlagDead);
  // Once per profile.
  CGemPtrT second = Throw(level, 0.0f);
  second->SetVelocity(0.0f, 50.0f);
  game.GetChildWindow()->AddFlags(0);
  // The closed hint may still be attached, so the pointers are compared instead of expecting null;
  // a new hint would change the pointer.
  const wz::gui::CBaseWindow* shown = game.GetChildWindow();
  second->Update();
  EXPECT_EQ(game.GetChildWindow(), shown);
}

}  // namespace
}  // namespace q5::test
