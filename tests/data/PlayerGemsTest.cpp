// Gems buy lives: one for each multiple of the difficulty's "gems_for_getting_life" that a rise
// of the count passes; none without a rate; the message of a bought life.

#include <gtest/gtest.h>

#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "tests/effects/EffectRig.h"

namespace q5::test {
namespace {

class PlayerGems : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(
        "<Constants><difficulty_levels>"
        "<gems_for_getting_life easy=\"0\" normal=\"10\" hard=\"\" expert=\"-3\"/>"
        "</difficulty_levels><live><gem text=\"A life for %i gems, %s and %n stay\"/></live></Constants>"));
  }
  void TearDown() override { CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal); }

  EffectRig rig;
};

TEST_F(PlayerGems, RisesPastMultiplesBuyOneLifeEach) {
  const struct {
    int from, to;
    bool award;
    int lives;
  } cases[] = {
      {9, 10, true, 1}, {25, 31, true, 1}, {9, 30, true, 3}, {25, 29, true, 0}, {31, 25, true, 0},
      {30, 30, true, 0}, {9, 30, false, 0}, {5, -4, true, 0}, {0, 10, true, 1},
  };
  for (const auto& c : cases) {
    CPlayer player;
    player.SetLives(2);
    player.SetGems(c.from, false);
    EXPECT_EQ(player.SetGems(c.to, c.award), c.lives) << c.from << " -> " << c.to;
    EXPECT_EQ(player.GetLives(), 2 + c.lives) << c.from << " -> " << c.to;
    EXPECT_EQ(player.GetGems(), c.to) << "stored in every case";
  }
}

TEST_F(PlayerGems, NoRateBuysNothing) {
  // Easy has 0, hard is empty, expert negative, and a level outside 0..3 names no attribute: the
  // division by the rate used to fault.
  for (int difficulty : {0, 2, 3, 7}) {
    CDifficulty::Instance().SetDifficultyLevel(difficulty);
    CPlayer player;
    player.SetGems(9, false);
    EXPECT_EQ(player.SetGems(30, true), 0) << difficulty;
    EXPECT_EQ(player.GetLives(), 0) << difficulty;
    EXPECT_EQ(player.GetGems(), 30) << difficulty;
  }
}

TEST_F(PlayerGems, TheMessageReplacesOnlyTheFirstInteger) {
  EXPECT_EQ(GetGemLifeMessage(), L"A life for 10 gems, %s and %n stay");
}

}  // namespace
}  // namespace q5::test
