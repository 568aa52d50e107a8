// The X error handler's rules, handed errors directly (no display): which errors count as the loss
// of one of the layer's windows, and how many refused requests are kept for the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/WindowInternal.h"

namespace {

using namespace wz::window::detail;

// The X protocol's error codes.
constexpr int kBadWindow = 3;
constexpr int kBadMatch = 8;
constexpr int kBadDrawable = 9;

TEST(XErrors, OnlyAGoneErrorAboutAWatchedWindowIsItsLoss) {
  constexpr unsigned long kWatched = 0x2a00007;
  constexpr unsigned long kOther = 0x3c00001;
  WatchXWindow(kWatched);
  TakeWindowLoss();
  TakeRefusals();
  const struct {
    const char* name;
    int code;
    unsigned long resource;
    bool lost;
  } cases[] = {
      {"BadWindow on a watched window", kBadWindow, kWatched, true},
      {"BadDrawable on a watched window", kBadDrawable, kWatched, true},
      {"BadWindow on a window the layer does not own", kBadWindow, kOther, false},
      {"BadDrawable on a window the layer does not own", kBadDrawable, kOther, false},
      {"another error on a watched window", kBadMatch, kWatched, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkWindowLoss(c.code, c.resource), c.lost) << c.name;
    EXPECT_EQ(TakeWindowLoss(), c.lost) << c.name;
    EXPECT_FALSE(TakeWindowLoss()) << c.name << ": reported once";
  }
  EXPECT_TRUE(TakeRefusals().empty());
}

TEST(XErrors, RefusedRequestsAreKeptUpToACapAndTheRestCounted) {
  TakeRefusals();
  for (int i = 0; i < 70; ++i) NoteRefusal("refusal " + std::to_string(i));
  const std::vector<std::string> taken = TakeRefusals();
  ASSERT_EQ(taken.size(), 65u);
  EXPECT_EQ(taken.front(), "refusal 0");
  EXPECT_EQ(taken[63], "refusal 63");
  EXPECT_EQ(taken.back(), "... and 6 more refused requests");
  // Taken: the next ones start afresh.
  NoteRefusal("one more");
  EXPECT_EQ(TakeRefusals(), std::vector<std::string>{"one more"});
  EXPECT_TRUE(TakeRefusals().empty());
}

}  // namespace
