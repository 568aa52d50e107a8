// Gems buy lives: one for each multiple of the difficulty's "gems_for_getting_life" that a rise
// of the count passes; none without a rate; the message of a bought life; what the owner hears.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Writes down what the player reports.
class PlayerGemsOwner : public IPlayerOwner {
 public:
  void UpdateHud() override { ++huds; }
  void StartGemToLifeEffect(int lives) override { effects.push_back(lives); }
  void ShowInfoText(const std::wstring& text) override { texts.push_back(text); }

  int huds = 0;
  std::vector<int> effects;
  std::vector<std::wstring> texts;
};

TEST_F(PlayerGems, TheOwnerGivesTheLivesBoughtAndShowsTheMessage) {
  const struct {
    int from, to;
    bool award;
    int lives;
  } cases[] = {
      {25, 31, true, 1}, {25, 29, true, 0}, {9, 30, true, 3}, {31, 25, true, 0},
      {30, 30, true, 0}, {9, 30, false, 0}, {5, -4, true, 0},
  };
  for (const auto& c : cases) {
    PlayerGemsOwner owner;
    CPlayer player(&owner);
    player.SetLives(2);
    player.SetGems(c.from, false);
    owner = PlayerGemsOwner();
    EXPECT_EQ(player.SetGems(c.to, c.award), c.lives) << c.from << " -> " << c.to;
    // The owner flies the lives in; the player does not add them itself.
    EXPECT_EQ(player.GetLives(), 2) << c.from << " -> " << c.to;
    EXPECT_EQ(player.GetGems(), c.to);
    EXPECT_EQ(owner.huds, 1) << c.from << " -> " << c.to;
    if (c.lives > 0) {
      EXPECT_EQ(owner.effects, std::vector<int>{c.lives}) << c.from << " -> " << c.to;
      EXPECT_EQ(owner.texts, std::vector<std::wstring>{L"A life for 10 gems, %s and %n stay"});
    } else {
      EXPECT_TRUE(owner.effects.empty()) << c.from << " -> " << c.to;
      EXPECT_TRUE(owner.texts.empty()) << c.from << " -> " << c.to;
    }
  }
}

TEST_F(PlayerGems, EverySetterRefreshesTheOwnersHud) {
  PlayerGemsOwner owner;
  CPlayer player(&owner);
  EXPECT_EQ(player.GetOwner(), &owner);
  EXPECT_EQ(player.GetLives() + player.GetGems() + player.GetScore() + player.GetLevelIndex(), 0);
  EXPECT_EQ(player.GetCampaign(), nullptr);
  player.SetLives(3);
  player.SetScore(120);
  player.SetLevelIndex(4);
  player.SetGems(2, false);
  EXPECT_EQ(owner.huds, 4);
  EXPECT_EQ(player.GetLives(), 3);
  EXPECT_EQ(player.GetScore(), 120);
  EXPECT_EQ(player.GetLevelIndex(), 4);
  EXPECT_EQ(player.GetGems(), 2);
}

TEST_F(PlayerGems, TheMessageReplacesOnlyTheFirstInteger) {
  EXPECT_EQ(GetGemLifeMessage(), L"A life for 10 gems, %s and %n stay");
}

}  // namespace
}  // namespace q5::test
