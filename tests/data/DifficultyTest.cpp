// The difficulty and the constants that depend on it: each level reads its own attribute; absent,
// empty or garbled values and levels outside 0..3 read as 0 (or empty text).

#include <gtest/gtest.h>

#include <string>

#include "game/data/Difficulty.h"
#include "tests/effects/EffectRig.h"

namespace q5::test {
namespace {

class Difficulty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(
        "<Constants><difficulty_levels>"
        "<gems_for_getting_life easy=\"5\" normal=\"10\" hard=\"15\" expert=\"20\"/>"
        "<ball_max_speed easy=\"300.5\" normal=\"350\" hard=\"\" expert=\"fast\"/>"
        "</difficulty_levels></Constants>"));
  }
  // The instance is shared by the whole process, and the table below leaves it at level -1;
  // without this reset the next test would start there.
  void TearDown() override { CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal); }

  EffectRig rig;
};

TEST_F(Difficulty, ANewDifficultyIsNormal) {
  EXPECT_EQ(CDifficulty::Instance().GetDifficultyLevel(), CDifficulty::DifficultyNormal);
  EXPECT_EQ(CDifficulty::Instance().GetName(), L"Normal");
}

TEST_F(Difficulty, EachLevelReadsItsOwnAttribute) {
  // For `ball_max_speed` the hard attribute is empty and the expert one is the word "fast", so
  // both give 0, while the gems of the same levels still read 15 and 20. Levels 4 and -1 have no
  // attribute to read.
  const struct {
    int level;
    const wchar_t* name;
    int gems;
    const wchar_t* text;
    float speed;
  } cases[] = {
      {0, L"Easy", 5, L"5", 300.5f},  {1, L"Normal", 10, L"10", 350.0f}, {2, L"Hard", 15, L"15", 0.0f},
      {3, L"Expert", 20, L"20", 0.0f}, {4, L"", 0, L"", 0.0f},           {-1, L"", 0, L"", 0.0f},
  };
  CDifficulty& difficulty = CDifficulty::Instance();
  for (const auto& c : cases) {
    difficulty.SetDifficultyLevel(c.level);
    // A level out of range is stored as given and reads back as 4 or -1; the fallback to an empty
    // name and zeros happens in the lookups.
    EXPECT_EQ(difficulty.GetDifficultyLevel(), c.level);
    EXPECT_EQ(difficulty.GetName(), c.name) << c.level;
    EXPECT_EQ(difficulty.GetValue(L"gems_for_getting_life"), c.gems) << c.level;
    EXPECT_EQ(difficulty.GetText(L"gems_for_getting_life"), c.text) << c.level;
    EXPECT_FLOAT_EQ(GetDifficultyConstant(L"ball_max_speed"), c.speed) << c.level;
    EXPECT_FLOAT_EQ(GetDifficultyConstant(L"no_such_constant"), 0.0f) << c.level;
    EXPECT_EQ(difficulty.GetValue(L"no_such_constant"), 0) << c.level;
  }
}

}  // namespace
}  // namespace q5::test
