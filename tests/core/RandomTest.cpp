#include "framework/core/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using wz::misc::Rand;
using wz::misc::SRand;

TEST(Random, LinearCongruentialSequence) {
  // state = state * 214013 + 2531011; the result is bits 16 to 30 of the new state.
  SRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(Rand(), value);
  SRand(1);
  EXPECT_EQ(Rand(), 41) << "seeding starts the sequence again";
}

TEST(Random, StaysInRangeAndCoversIt) {
  SRand(12345);
  int lowest = wz::misc::kRandMax;
  int highest = 0;
  std::set<int> seen;
  for (int i = 0; i < 200000; ++i) {
    int value = Rand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    seen.insert(value);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 32767);
  EXPECT_GT(seen.size(), 32000u);
}

}  // namespace
