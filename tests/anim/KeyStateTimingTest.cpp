// Clip objects' key states and timing: the clip time of each animation type and direction, the
// period, the play controls on a clock the test moves, the key-state list, and a property test
// of the clip time over random key times (negative ones too), types and timer times.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>

#include "tests/anim/AnimTestSupport.h"

namespace {

using wz::misc::anim::CClipObject;
using wz::misc::anim::CClipObjectState;
using Types = CClipObject::AnimationTypes;
using Directions = CClipObject::AnimationDirections;
// Checks how a clip object turns timer time into clip time, and when it applies a state from its
// keys. The timer follows a clock moved by services.At; type, direction and the last key's time
// then map the timer to the time GetTime returns. UpdateState applies a state only when that time
// differs from the last one applied, whereas SetTime and the key-list calls take a flag that asks
// for it. The tests read the object's applied counter and its pos to tell a changed time from an
// applied state.
constexpr Types kOnce = CClipObject::AnimationTypeOnce;
constexpr Types kLoop = CClipObject::AnimationTypeLoop;
constexpr Types kPingPong = CClipObject::AnimationTypePingPong;
constexpr Directions kForward = CClipObject::AnimationDirectionForward;
constexpr Directions kBackward = CClipObject::AnimationDirectionBackward;

// Only X differs between keys, so the applied X shows which key, or which mix of two, was used.
CClipObjectState At(float x) {
  CClipObjectState state;
  state.Pos = wz::misc::Vector<float>(x, 0.0f);
  return state;
}

class ClipKeyStateTiming : public ::testing::Test {
 protected:
  // Objects are locals of the test bodies, so they are gone before the services whose time manager
  // drives them.
  wz::test::TestServices services;
};

struct ClipTimeCase {
  Types type;
  Directions direction;
  int timer;
  int expected;
};

TEST_F(ClipKeyStateTiming, ClipTimeOfTypesAndDirectionsWithLastKeyAt1000) {
  // With P = 1000, loop takes the timer modulo P + 1, so 1000 is still shown and 1001 gives 0.
  // Ping-pong takes it modulo 2 P and folds the upper half back: 1500 gives 2000 - 1500 = 500.
  // Once stops at P. Backward is P minus the forward time: for loop at 1300, 1300 - 1001 = 299 and
  // 1000 - 299 = 701.
  const ClipTimeCase cases[] = {
      {kLoop, kForward, 0, 0},           {kLoop, kForward, 1000, 1000},    {kLoop, kForward, 1001, 0},
      {kLoop, kForward, 2001, 1000},     {kLoop, kForward, 2002, 0},       {kLoop, kBackward, 0, 1000},
      {kLoop, kBackward, 1001, 1000},    {kLoop, kBackward, 1300, 701},    {kPingPong, kForward, 700, 700},
      {kPingPong, kForward, 1500, 500},  {kPingPong, kForward, 2000, 0},   {kPingPong, kForward, 2300, 300},
      {kPingPong, kBackward, 0, 1000},   {kPingPong, kBackward, 1500, 500}, {kPingPong, kBackward, 300, 700},
      {kOnce, kForward, 400, 400},       {kOnce, kForward, 1000, 1000},    {kOnce, kForward, 5000, 1000},
      {kOnce, kBackward, 0, 1000},       {kOnce, kBackward, 400, 600},     {kOnce, kBackward, 5000, 0},
  };
  for (const ClipTimeCase& c : cases) {
    wz::test::TestObject object;
    object.InsertKeyState(0, true, At(0), false);
    object.InsertKeyState(1000, false, At(1), false);
    object.SetAnimationType(c.type);
    object.SetAnimationDirection(c.direction);
    // The false flag sets the timer without applying a state; the object is never played, so the
    // clock has no part in the result.
    object.SetTime(c.timer, false);
    EXPECT_EQ(object.GetTime(), c.expected) << "type " << c.type << " direction " << c.direction << " timer " << c.timer;
  }
}

TEST_F(ClipKeyStateTiming, PeriodIsTheLastKeyTimeDoubledForPingPong) {
  wz::test::TestObject object;
  EXPECT_EQ(object.GetPeriodTime(), 0);
  object.InsertKeyState(250, false, At(0), false);
  object.InsertKeyState(1000, false, At(0), false);
  // Only the last key counts, not the one at 250. Loop reports 1000 here, although its clip time
  // starts over after 1001 ms.
  const std::pair<Types, int> cases[] = {{kOnce, 1000}, {kLoop, 1000}, {kPingPong, 2000}};
  for (const auto& [type, period] : cases) {
    object.SetAnimationType(type);
    EXPECT_EQ(object.GetPeriodTime(), period) << "type " << type;
  }
}

TEST_F(ClipKeyStateTiming, TypeAndDirectionOutOfRangeAreIgnored) {
  wz::test::TestObject object;
  object.SetAnimationType(kPingPong);
  // Setting a valid value first gives the refused ones something to overwrite: an out-of-range
  // value must leave the earlier choice, not clamp or reset it.
  object.SetAnimationType(static_cast<Types>(3));
  object.SetAnimationType(static_cast<Types>(-1));
  EXPECT_EQ(object.GetAnimationType(), kPingPong);
  object.SetAnimationDirection(kBackward);
  object.SetAnimationDirection(static_cast<Directions>(2));
  EXPECT_EQ(object.GetAnimationDirection(), kBackward);
}

TEST_F(ClipKeyStateTiming, NewObjectIsStoppedAndPlayPauseStopDriveItsOwnTimer) {
  wz::test::TestObject object;
  object.InsertKeyState(0, true, At(0), false);
  object.InsertKeyState(1000, false, At(1000), false);
  // The clock moves before Play so that time from before the start would show: played at 100 and
  // read at 400, the object must give 300, not 400.
  services.At(100);
  EXPECT_EQ(object.GetTime(), 0) << "made stopped";
  object.Play();
  services.At(400);
  EXPECT_EQ(object.GetTime(), 300);
  object.Play();  // a second Play takes no further pause step off
  object.Pause();
  services.At(600);
  EXPECT_EQ(object.GetTime(), 300) << "paused";
  object.Pause();
  object.Play();
  // Resumed at clock 600 with 300 on the timer, so 50 ms later it is 350. Pauses do not add up; a
  // counted pause would still hold it at 300.
  services.At(650);
  EXPECT_EQ(object.GetTime(), 350) << "one Play resumes after two Pauses";
  object.Stop();
  EXPECT_EQ(object.GetTime(), 0);
  services.At(900);
  EXPECT_EQ(object.GetTime(), 0) << "stopped";
  EXPECT_EQ(object.applied, 0) << "the controls apply nothing";
  // Stop rewound the timer, so this run counts from clock 900: at 1000 the clip time is 100, and X
  // is a tenth of the way to 1000. Only UpdateState brings the state to the object.
  object.Play();
  services.At(1000);
  object.UpdateState();
  EXPECT_EQ(object.applied, 1);
  EXPECT_FLOAT_EQ(object.pos.X, 100.0f);
}

TEST_F(ClipKeyStateTiming, PausingTheRootTimerHoldsEveryObject) {
  wz::test::TestObject object;
  object.InsertKeyState(1000, false, At(0), false);
  object.Play();
  services.At(100);
  // The object itself is still playing; its timer stands because the one above it does. The 400 ms
  // of the pause are lost to it, so clock 600 gives 100 + 100 = 200.
  services.timeManager.Pause(true);
  services.At(500);
  EXPECT_EQ(object.GetTime(), 100);
  services.timeManager.Pause(false);
  services.At(600);
  EXPECT_EQ(object.GetTime(), 200);
}

TEST_F(ClipKeyStateTiming, UpdateStateAppliesOnlyWhenTheClipTimeChanged) {
  wz::test::TestObject object;
  object.InsertKeyState(0, true, At(0), false);
  object.InsertKeyState(1000, false, At(1000), false);
  object.Play();
  object.UpdateState();
  EXPECT_EQ(object.applied, 0) << "clip time 0 is the last applied time of a new object";
  services.At(10);
  object.UpdateState();
  // The second call at the same clock time finds clip time 10 already applied and does nothing, so
  // the counter stays at 1.
  object.UpdateState();
  EXPECT_EQ(object.applied, 1);
  EXPECT_FLOAT_EQ(object.pos.X, 10.0f);
}

// With the last key at 0, each timer value maps to clip time 0, which equals a new object's last
// applied time, so UpdateState never sees a change. SetTime with true applies regardless of that
// comparison.
TEST_F(ClipKeyStateTiming, OneKeyAtZeroIsAppliedOnlyWhenAsked) {
  wz::test::TestObject object;
  object.InsertKeyState(0, false, At(42), false);
  object.Play();
  for (int ms = 100; ms <= 500; ms += 100) {
    services.At(ms);
    object.UpdateState();
  }
  EXPECT_EQ(object.GetTime(), 0);
  EXPECT_EQ(object.applied, 0);
  object.SetTime(300, true);
  EXPECT_EQ(object.applied, 1);
  EXPECT_FLOAT_EQ(object.pos.X, 42.0f);
}

TEST_F(ClipKeyStateTiming, WithoutKeyStatesNothingIsAppliedAndTheTimerIsLeftAlone) {
  wz::test::TestObject object;
  object.SetTime(700, true);
  EXPECT_EQ(object.GetTime(), 0);
  EXPECT_EQ(object.GetPeriodTime(), 0);
  object.UpdateState();
  // Applying directly must also cope with an empty key list, where there is no key to take a state
  // from.
  object.ApplyTime(5);
  EXPECT_EQ(object.applied, 0);
  // Had SetTime set the timer, the clip time would now be 700.
  object.InsertKeyState(1000, false, At(0), false);
  EXPECT_EQ(object.GetTime(), 0);
}

TEST_F(ClipKeyStateTiming, KeyStatesStayInTimeOrderAndDuplicatesAreRefused) {
  wz::test::TestObject object;
  for (int time : {500, 100, 900, 300}) EXPECT_TRUE(object.InsertKeyState(time, false, At(time), false));
  // The refused key differs from the kept one in interpolation flag and X, and asks to be applied,
  // so a replacement or a stray application would show in the checks below.
  EXPECT_FALSE(object.InsertKeyState(300, true, At(-1), true));
  EXPECT_EQ(object.applied, 0) << "a refused insertion applies nothing";
  // Stops on a wrong count, because the loop below indexes the four-entry array by the number of
  // keys it walks.
  ASSERT_EQ(object.EnumKeyStates(), 4u);
  const int order[] = {100, 300, 500, 900};
  int i = 0;
  for (auto it = object.GetKeyStates(); !it.IsEnd(); it.Next(), ++i) EXPECT_EQ(it.Get().Time, order[i]);
  CClipObject::KeyState* kept = object.FindKeyState(300);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->Interpolate);
  EXPECT_FLOAT_EQ(kept->State.Pos.X, 300.0f);
  // The lookup needs the exact time and does not return the nearest key.
  EXPECT_EQ(object.FindKeyState(301), nullptr);
}

TEST_F(ClipKeyStateTiming, DeleteKeyStateTakesOnlyItsOwnEntries) {
  wz::test::TestObject object;
  wz::test::TestObject other;
  object.InsertKeyState(0, true, At(0), false);
  object.InsertKeyState(100, false, At(100), false);
  other.InsertKeyState(100, false, At(100), false);
  // Puts the object between its two keys, with the key at 100 as the next one and X at 50.
  object.SetTime(50, true);
  // The other object's key has the same time as one of this object's, so refusing it shows that
  // entries are matched by identity and not by time.
  EXPECT_FALSE(object.DeleteKeyState(other.FindKeyState(100), true));
  EXPECT_FALSE(object.DeleteKeyState(nullptr, true));
  EXPECT_EQ(object.EnumKeyStates(), 2u);
  // The deleted key was the next one of the last application; applying again must not read it.
  EXPECT_TRUE(object.DeleteKeyState(object.FindKeyState(100), true));
  // The key at 0 is now the last, so clip time falls from 50 to 0, and the re-application asked
  // for by the flag moves X from 50 to 0.
  EXPECT_EQ(object.EnumKeyStates(), 1u);
  EXPECT_FLOAT_EQ(object.pos.X, 0.0f);
}

TEST_F(ClipKeyStateTiming, ClearKeyStatesStopsAndForgetsTheLastTime) {
  wz::test::TestObject object;
  object.InsertKeyState(0, true, At(0), false);
  object.InsertKeyState(1000, false, At(1000), false);
  object.Play();
  services.At(300);
  object.UpdateState();
  // Called while playing with 300 as the last applied time, so both the running timer and that
  // remembered time have something to lose.
  object.ClearKeyStates();
  EXPECT_EQ(object.EnumKeyStates(), 0u);
  object.InsertKeyState(0, true, At(0), false);
  object.InsertKeyState(1000, false, At(1000), false);
  services.At(800);
  EXPECT_EQ(object.GetTime(), 0) << "stopped";
  // Clip time is 0 after the stop. Had the last applied time stayed at 300, UpdateState would see
  // a change and raise the counter.
  const int applied = object.applied;
  object.UpdateState();
  EXPECT_EQ(object.applied, applied) << "last applied time back at 0";
}

// The clip time over random key times, types, directions and timer times. Properties: a last key
// at or before 0 gives 0; a timer at 0 or later gives a time within 0..P where forward and
// backward add up to P; loop repeats every P + 1 ms and ping-pong every 2 P ms; once follows the timer up
// to P. The sanitizers check that no arithmetic overflows.
TEST_F(ClipKeyStateTiming, ClipTimePropertiesOverRandomKeysTypesAndTimes) {
  // The fixed seed repeats the same draws on each run of a build, so a failure can be reproduced.
  std::mt19937 random(109);
  std::uniform_int_distribution<int> anyInt(INT_MIN, INT_MAX);
  std::uniform_int_distribution<int> small(-2000, 3000);
  std::uniform_int_distribution<int> pick(0, 9);
  // Half the draws are extremes, values next to zero or any int; the rest stay small, so that
  // timers often pass the last key and wrap.
  auto keyTime = [&] {
    switch (pick(random)) {
      case 0: return INT_MAX;
      case 1: return INT_MIN;
      case 2: return -1;
      case 3: return 0;
      case 4: return anyInt(random);
      default: return small(random);
    }
  };
  for (int round = 0; round < 400; ++round) {
    wz::test::TestObject object;
    const int keys = 1 + pick(random) % 4;
    for (int k = 0; k < keys; ++k) object.InsertKeyState(keyTime(), pick(random) % 2 == 0, At(0), false);
    // Read from the list and not from the drawn values, since a duplicate draw is refused. The
    // list is in time order, so the final entry is the last key.
    int last = INT_MIN;
    for (auto it = object.GetKeyStates(); !it.IsEnd(); it.Next()) last = it.Get().Time;
    // Kept in 64 bits because P can be INT_MAX, and P + 1 and 2 P below would not fit an int. A
    // negative last key counts as 0.
    const std::int64_t p = std::max(last, 0);
    const Types type = static_cast<Types>(pick(random) % 3);
    object.SetAnimationType(type);
    // Sets direction and timer anew on each call, so the calls can come in any order, but each one
    // overwrites the object's state; results are held in locals.
    auto clipTime = [&](Directions direction, int timer) {
      object.SetAnimationDirection(direction);
      object.SetTime(timer, false);
      return object.GetTime();
    };
    for (int step = 0; step < 20; ++step) {
      // Timer times a float holds exactly, so that the periods can be compared.
      const int timer = pick(random) < 2 ? anyInt(random) / 256 : small(random) * 7;
      const int forward = clipTime(kForward, timer);
      const int backward = clipTime(kBackward, timer);
      const std::string where = "keys up to " + std::to_string(last) + ", type " + std::to_string(type) +
                                ", timer " + std::to_string(timer);
      // With P = 0 there is nothing to repeat, and the ping-pong period would be 0, so the
      // remaining properties are skipped.
      if (p == 0) {
        EXPECT_EQ(forward, 0) << where;
        EXPECT_EQ(backward, 0) << where;
        continue;
      }
      if (timer >= 0) {
        EXPECT_TRUE(forward >= 0 && forward <= p) << where << ": " << forward;
        EXPECT_TRUE(backward >= 0 && backward <= p) << where << ": " << backward;
        // For loop with P = 1000 and timer 1300 this is 299 + 701. The sum is formed in 64 bits
        // before the comparison.
        EXPECT_EQ(std::int64_t{forward} + backward, p) << where;
      }
      if (type == kOnce) {
        // Checked for negative timers too, which once must hold at 0.
        EXPECT_EQ(forward, std::clamp<std::int64_t>(timer, 0, p)) << where;
      }
      const std::int64_t period = type == kLoop ? p + 1 : 2 * p;
      // The shifted timer has to stay below 2^24, up to which a float holds each integer exactly;
      // the bound also keeps the cast to int in range when P is huge.
      if (type != kOnce && timer >= 0 && timer + period < (1 << 24)) {
        EXPECT_EQ(clipTime(kForward, static_cast<int>(timer + period)), forward) << where;
      }
    }
  }
}

}  // namespace
