/*
 * Checks how key states become spans, how a time picks a span and a blend factor, how key states
 * are read and written as XML, and how the clock runs under each behaviour. Recorder notes the
 * arguments of each ApplyStates call, so a test can compare the states shown with the object's own
 * by address. Clock tests step ManualTime in milliseconds and then call UpdateAnimation; others
 * call ApplyTime with seconds and leave the clock alone. ManualTime has to exist before an object,
 * or its animation gets no timer. The span tests work on a bare CAnimation.
 */
#include "game/level/AnimatedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "framework/core/Timer.h"
#include "tests/level/AnimationTestSupport.h"

namespace {

using q5::AnimatedObjectStatePtrT;
using q5::CAnimatedObject;
using q5::CAnimatedObjectState;
using q5::CAnimation;
using q5::SimpleAnimation;
using q5::test::ManualTime;
using q5::test::ParsedXml;
using q5::test::WrittenText;

// An animated kind that makes plain key states and records what it is asked to show.
class Recorder : public CAnimatedObject {
 public:
  // The states are borrowed from the object; second is null where the span holds its first state.
  struct Call {
    CAnimatedObjectState* first;
    CAnimatedObjectState* second;
    float k;
  };
  // Even with a null parent the animation gets a timer of its own, provided a time manager exists
  // at this moment.
  explicit Recorder(wz::core::CTimer* parent = nullptr) : CAnimatedObject(parent) {}
  AnimatedObjectStatePtrT CreateState() override { return new CAnimatedObjectState; }
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override {
    calls.push_back({first, second, k});
    return true;
  }
  std::vector<Call> calls;
};

// A kind that makes no key states itself (as object groups and level images).
class Plain : public CAnimatedObject {
 public:
  Plain() : CAnimatedObject(nullptr) {}
};

// A key state outside any animation. The flag says whether the span that starts at it blends
// towards the next state or holds; false means hold.
AnimatedObjectStatePtrT State(float time, bool begin = false) {
  AnimatedObjectStatePtrT s(new CAnimatedObjectState);
  s->SetTime(time);
  s->SetBeginAnimation(begin);
  return s;
}

std::vector<float> Times(const CAnimation& animation) {
  std::vector<float> times;
  for (const AnimatedObjectStatePtrT& s : animation.GetKeyStates()) times.push_back(s->GetTime());
  return times;
}

// Spans as pairs of key-state times.
std::vector<std::pair<float, float>> SpanTimes(const CAnimation& animation) {
  std::vector<std::pair<float, float>> spans;
  for (const q5::SimpleAnimationPtrT& s : animation.GetSpans())
    spans.emplace_back(s->GetFirst()->GetTime(), s->GetSecond()->GetTime());
  return spans;
}

using Spans = std::vector<std::pair<float, float>>;

// ---------------------------------------------------------------------------------------------
// Applying times

TEST(AnimatedObject, TheFirstApplyTimeAppliesAnyTimeAndRepeatsAreFree) {
  ManualTime time;
  // An object remembers the time it applied last and answers false, without a call, to a request
  // very close to it: 0.0009 counts as the same time, 0.002 does not. Near 1000 floats are about
  // 0.00006 apart, so the offsets still make a difference there.
  for (float t : {0.0f, 5.0f, -3.0f, 1000.0f}) {
    Recorder object;
    object.AddKeyState(0.0f);
    EXPECT_TRUE(object.ApplyTime(t)) << t;
    EXPECT_FALSE(object.ApplyTime(t + 0.0009f)) << t;
    EXPECT_FALSE(object.ApplyTime(t - 0.0009f)) << t;
    EXPECT_EQ(object.calls.size(), 1u) << t;
    EXPECT_TRUE(object.ApplyTime(t + 0.002f)) << t;
    EXPECT_EQ(object.calls.size(), 2u) << t;
  }
  // An applied time of -1 means that nothing has been applied yet.
  Recorder minusOne;
  minusOne.AddKeyState(0.0f);
  EXPECT_TRUE(minusOne.ApplyTime(-1.0f));
  // The call before recorded -1 as the applied time, the same value as the mark for nothing
  // applied, so the repeat is not skipped.
  EXPECT_TRUE(minusOne.ApplyTime(-1.0f));
  Recorder empty;
  EXPECT_FALSE(empty.ApplyTime(1.0f));
  EXPECT_TRUE(empty.calls.empty());
}

TEST(AnimatedObject, SpansBlendOrHoldByTheBeginFlag) {
  ManualTime time;
  // The first key state is at 0, so blending at 0.5 towards 2 gives k = 0.5 / 2 = 0.25. With the
  // flag off the second state is null. For states 0.0005 apart k is 0, not 0.0002 / 0.0005 = 0.4,
  // though the second is still passed. Before the first state that one comes twice; after the last
  // the second is null, as the last state's own flag is off.
  struct Case {
    const char* name;
    float second;  // time of the second key state
    bool begin;
    float t;
    int first;   // index of the key state applied first
    int blend;   // index of the second one, -1 for null
    float k;
  } cases[] = {
      {"blend", 2.0f, true, 0.5f, 0, 1, 0.25f},
      {"hold", 2.0f, false, 0.5f, 0, -1, 0.0f},
      {"close together", 0.0005f, true, 0.0002f, 0, 1, 0.0f},
      {"after the last", 2.0f, true, 3.0f, 1, -1, 0.0f},
      {"before the first", 2.0f, true, -1.0f, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Recorder object;
    object.AddKeyState(0.0f);
    object.AddKeyState(c.second);
    object.GetKeyStates()[0]->SetBeginAnimation(c.begin);
    ASSERT_TRUE(object.ApplyTime(c.t)) << c.name;
    ASSERT_EQ(object.calls.size(), 1u) << c.name;
    const Recorder::Call& call = object.calls[0];
    EXPECT_EQ(call.first, object.GetKeyStates()[c.first].get()) << c.name;
    EXPECT_EQ(call.second, c.blend < 0 ? nullptr : object.GetKeyStates()[c.blend].get()) << c.name;
    EXPECT_FLOAT_EQ(call.k, c.k) << c.name;
  }
}

TEST(AnimatedObject, AFirstKeyStateLaterThanZeroIsShownUnchangedBeforeIt) {
  ManualTime time;
  Recorder object;
  object.AddKeyState(1.0f);
  object.AddKeyState(2.0f);
  object.GetKeyStates()[0]->SetBeginAnimation(true);
  // The first state comes with k 0 in spite of its begin flag; carrying the blend backwards from
  // the span 1 to 2 would give k = (0 - 1) / (2 - 1) = -1 at time 0.
  for (float t : {0.0f, 0.5f, 0.99f}) {
    object.calls.clear();
    ASSERT_TRUE(object.ApplyTime(t)) << t;
    ASSERT_EQ(object.calls.size(), 1u);
    EXPECT_EQ(object.calls[0].first, object.GetKeyStates()[0].get()) << t;
    EXPECT_EQ(object.calls[0].k, 0.0f) << t;
  }
}

TEST(AnimatedObject, StopShowsTimeZeroOnlyWhenItWasNotShownLast) {
  ManualTime time;
  Recorder object;
  object.AddKeyState(0.0f);
  object.AddKeyState(2.0f);
  ASSERT_TRUE(object.ApplyTime(0.0f));
  object.StopAnimation();
  EXPECT_EQ(object.calls.size(), 1u);
  EXPECT_TRUE(object.GetAnimation().IsStopped());
  object.ResetAppliedTime();
  EXPECT_EQ(object.GetAppliedTime(), -1.0f);
  EXPECT_TRUE(object.ApplyTime(0.0f));
  EXPECT_EQ(object.calls.size(), 2u);
}

TEST(AnimatedObject, AddKeyStateStoresThePathLocation) {
  ManualTime time;
  Recorder object;
  object.SetPathLocation(q5::CPathLocation(3, 0.5f));
  object.AddKeyState(1.0f);
  ASSERT_EQ(object.GetKeyStateCount(), 1);
  EXPECT_EQ(object.GetKeyStates()[0]->GetPathLocation(), q5::CPathLocation(3, 0.5f));
  // The lookup by time has a tolerance: 0.0005 off still finds the state, 0.002 off does not.
  EXPECT_EQ(object.FindKeyStateAt(1.0005f), object.GetKeyStates()[0].get());
  EXPECT_EQ(object.FindKeyStateAt(1.002f), nullptr);
  q5::CPath path;
  // The answer tells whether the path changed. The path is declared after the object and so
  // destroyed before it; the final SetPath(nullptr) leaves the object no pointer to it.
  EXPECT_TRUE(object.SetPath(&path));
  EXPECT_FALSE(object.SetPath(&path));
  EXPECT_EQ(object.GetPath(), &path);
  EXPECT_TRUE(object.SetPath(nullptr));
}

// Kinds without key states of their own ignore key states (no null dereference).
TEST(AnimatedObject, KindsWithoutKeyStatesIgnoreThem) {
  ManualTime time;
  Plain plain;
  plain.AddKeyState(1.0f);
  ParsedXml xml("<object><state t=\"1\"/><state t=\"2\"/></object>");
  plain.Load(&xml.Element());
  EXPECT_EQ(plain.GetKeyStateCount(), 0);
  EXPECT_FALSE(plain.RemoveKeyState(nullptr));
  EXPECT_FALSE(plain.UpdateAnimation());  // nothing to apply; the animation pauses itself
  // The update before paused the animation, and one that is not playing answers true, as a stopped
  // one does.
  EXPECT_TRUE(plain.UpdateAnimation());
}

// ---------------------------------------------------------------------------------------------
// Key-state XML

TEST(KeyStateXml, LongAndShortForms) {
  // Where both forms are given, the long names win. An empty time still counts as given: t 3 and
  // ba 1 beside it are not read, which leaves 0 and false. A begin flag of 7 is as true as 1. The
  // coefficient is brought into 0 to 1 (1.5 becomes 1, -0.5 becomes 0), but the point index is
  // kept as it is, even -1.
  struct Case {
    const char* element;
    float time;
    bool begin;
    int point;
    float coefficient;
  } cases[] = {
      {"<s time=\"1.5\" t=\"9\" begin_anim=\"1\" ba=\"0\" path_point=\"3\" pp=\"7\" path_coefficient=\"0.25\" "
       "pc=\"0.75\"/>",
       1.5f, true, 3, 0.25f},
      {"<s t=\"2\" ba=\"1\" pp=\"4\" pc=\"1.5\"/>", 2.0f, true, 4, 1.0f},
      {"<s t=\"2\" ba=\"7\" pp=\"-1\" pc=\"-0.5\"/>", 2.0f, true, -1, 0.0f},
      {"<s time=\"\" t=\"3\" ba=\"1\"/>", 0.0f, false, 0, 0.0f},
      {"<s/>", 0.0f, false, 0, 0.0f},
  };
  for (const Case& c : cases) {
    ParsedXml xml(c.element);
    ASSERT_TRUE(xml.IsOk()) << c.element;
    CAnimatedObjectState state;
    // A value that Load has to replace: a missing time reads as 0 and does not keep 42.
    state.SetTime(42.0f);
    state.Load(&xml.Element());
    EXPECT_EQ(state.GetTime(), c.time) << c.element;
    EXPECT_EQ(state.IsBeginAnimation(), c.begin) << c.element;
    EXPECT_EQ(state.GetPathLocation().GetIndex(), c.point) << c.element;
    EXPECT_EQ(state.GetPathLocation().GetCoefficient(), c.coefficient) << c.element;
  }
  CAnimatedObjectState untouched;
  untouched.SetTime(4.0f);
  untouched.Load(nullptr);
  EXPECT_EQ(untouched.GetTime(), 4.0f);
}

TEST(KeyStateXml, SaveWritesTheShortFormAndReadsBack) {
  CAnimatedObjectState state;
  state.SetTime(1.5f);
  state.SetBeginAnimation(true);
  state.SetPathLocation(q5::CPathLocation(-2, 0.25f));
  EXPECT_EQ(WrittenText([&](wz::misc::CXmlElement& root) {
              wz::misc::CXmlElement element(&root, "state");
              state.Save(element);
              element.Flush();
            }),
            "<root >\n<state t=\"1.500\" ba=\"1\" pp=\"-2\" pc=\"0.250\" />\n</root>\n");

  struct Case {
    float time;
    bool begin;
    int point;
    float coefficient;
  } cases[] = {{1.234f, true, 5, 0.333f}, {0.0f, false, 0, 1.0f}, {-7.5f, true, 2, 0.0f}, {3600.125f, false, 12, 0.5f}};
  for (const Case& c : cases) {
    CAnimatedObjectState out;
    out.SetTime(c.time);
    out.SetBeginAnimation(c.begin);
    out.SetPathLocation(q5::CPathLocation(c.point, c.coefficient));
    // The state is saved onto the root itself, so the parsed root can be handed straight to Load.
    // Rounding to three decimals can move a value by about 0.0005, hence the tolerance of 0.001
    // below.
    ParsedXml xml(WrittenText([&](wz::misc::CXmlElement& root) { out.Save(root); }));
    ASSERT_TRUE(xml.IsOk());
    CAnimatedObjectState in;
    in.Load(&xml.Element());
    EXPECT_NEAR(in.GetTime(), c.time, 0.001f) << c.time;
    EXPECT_EQ(in.IsBeginAnimation(), c.begin) << c.time;
    EXPECT_EQ(in.GetPathLocation().GetIndex(), c.point) << c.time;
    EXPECT_NEAR(in.GetPathLocation().GetCoefficient(), c.coefficient, 0.001f) << c.time;
  }
  CAnimatedObjectState copy;
  copy.CopyFrom(state);
  EXPECT_EQ(copy.GetTime(), 1.5f);
  EXPECT_TRUE(copy.IsBeginAnimation());
  EXPECT_EQ(copy.GetPathLocation(), q5::CPathLocation(-2, 0.25f));
}

TEST(KeyStateXml, TheFirstStateFoundDepthFirstAndItsLaterStateSiblingsAreRead) {
  ManualTime time;
  // The search goes down through group and inner and finds t 3 first. From there just the siblings
  // after it count, so 9, one level up, and 5, at the top, are left out. A single state makes no
  // span.
  ParsedXml xml(
      "<object><animation behavior=\"pingpong\"/>"
      "<group><other/><inner><state t=\"3\"/><junk t=\"1\"/></inner><state t=\"9\"/></group>"
      "<state t=\"5\"/></object>");
  ASSERT_TRUE(xml.IsOk());
  Recorder object;
  object.Load(&xml.Element());
  // The sibling of another name is no key state.
  EXPECT_EQ(Times(object.GetAnimation()), (std::vector<float>{3.0f}));
  EXPECT_EQ(SpanTimes(object.GetAnimation()), Spans{});
  EXPECT_EQ(object.GetAnimationBehavior(), CAnimatedObject::AnimPingPong);
}

TEST(KeyStateXml, StatesOutOfTimeOrderPlayInOrder) {
  ManualTime time;
  ParsedXml xml("<object><state t=\"2\" ba=\"1\"/><state t=\"0\" ba=\"1\"/><state t=\"1\" ba=\"1\"/></object>");
  Recorder object;
  object.Load(&xml.Element());
  EXPECT_EQ(Times(object.GetAnimation()), (std::vector<float>{0.0f, 1.0f, 2.0f}));
  EXPECT_EQ(SpanTimes(object.GetAnimation()), (Spans{{0.0f, 1.0f}, {1.0f, 2.0f}}));
  // The times jump back and forth, so the lookup cannot rely on moving forward from the last span.
  // 1.5 falls between 1 and 2: k = (1.5 - 1) / (2 - 1) = 0.5. 2.5 lies after the end and shows the
  // last state with k 0.
  struct Step {
    float t;
    float first;
    float k;
  } steps[] = {{0.25f, 0.0f, 0.25f}, {1.5f, 1.0f, 0.5f}, {0.75f, 0.0f, 0.75f}, {2.5f, 2.0f, 0.0f}};
  for (const Step& s : steps) {
    object.calls.clear();
    ASSERT_TRUE(object.ApplyTime(s.t)) << s.t;
    ASSERT_EQ(object.calls.size(), 1u);
    EXPECT_EQ(object.calls[0].first->GetTime(), s.first) << s.t;
    EXPECT_FLOAT_EQ(object.calls[0].k, s.k) << s.t;
  }
}

TEST(AnimationXml, BehaviourNames) {
  // An animation element without a known name gives loop (1), and the digit 2 is no name. Without
  // the element, or with it nested deeper, the inverse (3) set before Load stays: unlike key
  // states, it is looked for among the direct children.
  struct Case {
    const char* object;
    int behavior;
  } cases[] = {
      {"<o><animation behavior=\"one\"/></o>", 0},     {"<o><animation behavior=\"loop\"/></o>", 1},
      {"<o><animation behavior=\"pingpong\"/></o>", 2}, {"<o><animation behavior=\"inverse\"/></o>", 3},
      {"<o><animation behavior=\"Loop\"/></o>", 1},    {"<o><animation/></o>", 1},
      {"<o><animation behavior=\"2\"/></o>", 1},       {"<o/>", 3},
      {"<o><x><animation behavior=\"one\"/></x></o>", 3},
  };
  ManualTime time;
  for (const Case& c : cases) {
    ParsedXml xml(c.object);
    ASSERT_TRUE(xml.IsOk()) << c.object;
    Recorder object;
    object.SetAnimationBehavior(CAnimatedObject::AnimInverse);
    object.Load(&xml.Element());
    EXPECT_EQ(object.GetAnimationBehavior(), c.behavior) << c.object;
  }
  Recorder fresh;
  EXPECT_EQ(fresh.GetAnimationBehavior(), CAnimatedObject::AnimOne);
  fresh.Load(nullptr);
  EXPECT_EQ(fresh.GetAnimationBehavior(), CAnimatedObject::AnimOne);
}

// ---------------------------------------------------------------------------------------------
// Clock and behaviours

TEST(Animation, BehavioursRunBetweenZeroAndTheLastKeyState) {
  // The last key state is at 2 s. Loop shows 2.0 and then starts again at exactly 0, dropping the
  // rest of the step. Inverse counts down from the end and goes from 0 back to 2. Pingpong shows
  // each end twice, once on arriving and once on turning. The unknown behaviour 7 runs as loop.
  struct Case {
    int behavior;
    std::vector<float> times;  // animation time after each 0.5 s frame
  } cases[] = {
      {CAnimatedObject::AnimLoop, {0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f}},
      {CAnimatedObject::AnimOne, {0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 2.0f, 2.0f}},
      {CAnimatedObject::AnimInverse, {1.5f, 1.0f, 0.5f, 0.0f, 2.0f, 1.5f, 1.0f}},
      {CAnimatedObject::AnimPingPong, {0.5f, 1.0f, 1.5f, 2.0f, 2.0f, 1.5f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f}},
      {7, {0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    ManualTime time;
    Recorder object;
    object.AddKeyState(0.0f);
    object.AddKeyState(2.0f);
    object.SetAnimationBehavior(c.behavior);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      time.Step(500);
      object.UpdateAnimation();
      EXPECT_FLOAT_EQ(object.GetAnimation().GetTime(), c.times[i]) << "behaviour " << c.behavior << ", frame " << i;
    }
  }
}

TEST(Animation, OnePausesAtTheEndAndPlayReplaysFromZero) {
  ManualTime time;
  Recorder object;
  object.AddKeyState(0.0f);
  object.AddKeyState(2.0f);
  for (int i = 0; i < 5; ++i) {
    time.Step(500);
    object.UpdateAnimation();
  }
  EXPECT_EQ(object.GetAnimation().GetPlayState(), CAnimation::Paused);
  // The timer is already back at zero while the animation time stays at the end, so the last state
  // remains the current one and the next play starts from the beginning.
  EXPECT_EQ(object.GetAnimation().GetTimer()->GetTime(), 0.0f);
  EXPECT_EQ(object.GetAnimation().GetTime(), 2.0f);
  object.PlayAnimation();
  time.Step(500);
  object.UpdateAnimation();
  EXPECT_EQ(object.GetAnimation().GetTime(), 0.5f);
}

TEST(Animation, StopInTheBackwardHalfMakesTheNextPlayRunForward) {
  ManualTime time;
  Recorder object;
  object.AddKeyState(0.0f);
  object.AddKeyState(2.0f);
  object.SetAnimationBehavior(CAnimatedObject::AnimPingPong);
  // The frames give 0.5, 1.0, 1.5, 2.0, 2.0, 1.5: the fifth turns and the sixth runs back.
  for (int i = 0; i < 6; ++i) {
    time.Step(500);
    object.UpdateAnimation();
  }
  ASSERT_EQ(object.GetAnimation().GetTime(), 1.5f);  // on the way back
  object.StopAnimation();
  EXPECT_EQ(object.GetAnimation().GetTime(), 0.0f);
  time.Step(500);
  EXPECT_TRUE(object.UpdateAnimation());
  EXPECT_EQ(object.GetAnimation().GetTime(), 0.0f);
  object.PlayAnimation();
  // Had the backward direction outlived the stop, the time would not rise from 0 here.
  for (float expected : {0.5f, 1.0f}) {
    time.Step(500);
    object.UpdateAnimation();
    EXPECT_EQ(object.GetAnimation().GetTime(), expected);
  }
}

TEST(Animation, ThePauseCountIsRaisedOnceWhilePausedOrStopped) {
  ManualTime time;
  Recorder object;
  CAnimation& animation = object.GetAnimation();
  wz::core::CTimer* timer = animation.GetTimer();
  ASSERT_NE(timer, nullptr);
  // The steps run on one object, each from the state the one before left. The timer counts pauses,
  // so a count raised twice would need lowering twice; here one play is enough after two pauses
  // and two stops. Pausing a stopped animation leaves it stopped.
  struct Step {
    const char* action;
    int pauseCount;
    int state;
  } steps[] = {
      {"pause", 1, CAnimation::Paused},   {"pause", 1, CAnimation::Paused},   {"stop", 1, CAnimation::Stopped},
      {"stop", 1, CAnimation::Stopped},   {"pause", 1, CAnimation::Stopped},  {"play", 0, CAnimation::Playing},
      {"play", 0, CAnimation::Playing},   {"stop", 1, CAnimation::Stopped},   {"play", 0, CAnimation::Playing},
  };
  for (const Step& s : steps) {
    const std::string action = s.action;
    if (action == "pause") object.PauseAnimation();
    if (action == "stop") object.StopAnimation();
    if (action == "play") object.PlayAnimation();
    EXPECT_EQ(timer->GetPauseCount(), s.pauseCount) << action;
    EXPECT_EQ(animation.GetPlayState(), s.state) << action;
  }
}

TEST(Animation, PausingTheParentTimerStopsTheTimeAndKeepsThePlayState) {
  ManualTime time;
  wz::core::CTimer* parent = time.GetTimeManager().AttachTimer(L"animation_timer", nullptr);
  Recorder object(parent);
  ASSERT_EQ(object.GetAnimation().GetTimer()->GetParent(), parent);
  object.AddKeyState(0.0f);
  object.AddKeyState(2.0f);
  time.Step(500);
  object.UpdateAnimation();
  // The animation's timer stands still with its parent, yet the animation counts as playing: its
  // play state follows its own pause and stop, not the parent's.
  parent->Pause(true);
  for (int i = 0; i < 2; ++i) {
    time.Step(500);
    object.UpdateAnimation();
    EXPECT_EQ(object.GetAnimation().GetTime(), 0.5f);
    EXPECT_FALSE(object.GetAnimation().IsNotPlaying());
  }
  parent->Pause(false);
  time.Step(500);
  object.UpdateAnimation();
  EXPECT_EQ(object.GetAnimation().GetTime(), 1.0f);
}

TEST(Animation, AnEmptyAnimationPausesItselfUntilPlay) {
  ManualTime time;
  Recorder object;
  time.Step(500);
  // The update finds no key states, answers false, pauses the animation and clears its active
  // flag.
  EXPECT_FALSE(object.UpdateAnimation());
  EXPECT_EQ(object.GetAnimation().GetPlayState(), CAnimation::Paused);
  EXPECT_FALSE(object.GetAnimation().IsActive());
  object.AddKeyState(0.0f);
  object.AddKeyState(2.0f);
  // Adding a state sets the flag again but does not resume the animation; that takes
  // PlayAnimation.
  EXPECT_TRUE(object.GetAnimation().IsActive());
  time.Step(500);
  EXPECT_TRUE(object.UpdateAnimation());
  EXPECT_EQ(object.GetAnimation().GetPlayState(), CAnimation::Paused);
  EXPECT_EQ(object.GetAnimation().GetTime(), 0.0f);
  object.PlayAnimation();
  time.Step(500);
  object.UpdateAnimation();
  EXPECT_EQ(object.GetAnimation().GetTime(), 0.5f);
  // Cleared key states leave the flag until the next update finds the list empty.
  object.ClearKeyStates();
  EXPECT_TRUE(object.GetAnimation().IsActive());
  EXPECT_TRUE(object.GetSpans().empty());
  time.Step(500);
  object.UpdateAnimation();
  EXPECT_FALSE(object.GetAnimation().IsActive());
  EXPECT_EQ(object.GetAnimation().GetPlayState(), CAnimation::Paused);
}

TEST(Animation, CopiesShareKeyStatesAndCloneTheTimer) {
  ManualTime time;
  wz::core::CTimer* parent = time.GetTimeManager().AttachTimer(L"animation_timer", nullptr);
  Recorder object(parent);
  object.AddKeyState(0.0f);
  object.AddKeyState(2.0f);
  time.Step(500);
  object.UpdateAnimation();
  object.PauseAnimation();
  {
    Recorder copy(object);
    wz::core::CTimer* timer = copy.GetAnimation().GetTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_NE(timer, object.GetAnimation().GetTimer());
    EXPECT_EQ(timer->GetParent(), parent);
    // The timer counts milliseconds, the animation time seconds. The clone takes over both the
    // time and the pause count of the source.
    EXPECT_EQ(timer->GetTime(), 500.0f);
    EXPECT_EQ(timer->GetPauseCount(), 1);
    // The same state objects, not copies of them: a change made through one animation shows in the
    // other.
    EXPECT_EQ(copy.GetKeyStates()[1].get(), object.GetKeyStates()[1].get());
    EXPECT_EQ(copy.GetAppliedTime(), object.GetAppliedTime());
    copy.PlayAnimation();
    time.Step(500);
    copy.UpdateAnimation();
    EXPECT_EQ(copy.GetAnimation().GetTime(), 1.0f);
    EXPECT_EQ(object.GetAnimation().GetTime(), 0.5f);
  }
  // The copy took its own timer with it; the source's still runs.
  object.PlayAnimation();
  time.Step(500);
  object.UpdateAnimation();
  EXPECT_EQ(object.GetAnimation().GetTime(), 1.0f);
}

TEST(Animation, WithoutATimeManagerTheAnimationStaysAtZero) {
  // No ManualTime here, so there is no time manager and the timer is null; update, pause, stop and
  // play have to do without it.
  Recorder object;
  EXPECT_EQ(object.GetAnimation().GetTimer(), nullptr);
  object.AddKeyState(0.0f);
  object.AddKeyState(1.0f);
  object.UpdateAnimation();
  object.PauseAnimation();
  object.StopAnimation();
  object.PlayAnimation();
  EXPECT_EQ(object.GetAnimation().GetTime(), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Key states and spans

TEST(Animation, AddingAKeyStateInsideASpanSplitsIt) {
  for (bool begin : {true, false}) {
    CAnimation animation(nullptr);
    animation.AddKeyState(State(0.0f, begin));
    animation.AddKeyState(State(2.0f));
    // Starts with the opposite flag; adding it overwrites that with the flag of the span it
    // splits, so both halves blend or hold as the whole did.
    AnimatedObjectStatePtrT middle = State(1.0f, !begin);
    animation.AddKeyState(middle);
    EXPECT_EQ(SpanTimes(animation), (Spans{{0.0f, 1.0f}, {1.0f, 2.0f}})) << begin;
    EXPECT_EQ(middle->IsBeginAnimation(), begin);
  }
  // The order of adding does not matter, and n states give n - 1 spans. Equal times make spans of
  // no length, such as 1 to 1. In the case with two states at 2, the one at 1 splits 0 to 2 and
  // leaves 2 to 2 alone.
  struct Case {
    std::vector<float> added;
    Spans spans;
  } cases[] = {
      {{0.0f, 1.0f, 2.0f}, {{0.0f, 1.0f}, {1.0f, 2.0f}}},
      {{2.0f, 1.0f, 0.0f}, {{0.0f, 1.0f}, {1.0f, 2.0f}}},
      {{1.0f, 3.0f, 0.0f, 2.0f}, {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 3.0f}}},
      {{1.0f, 1.0f}, {{1.0f, 1.0f}}},
      {{1.0f, 1.0f, 1.0f, 0.0f}, {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}},
      {{0.0f, 2.0f, 2.0f, 1.0f}, {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 2.0f}}},
      {{5.0f}, {}},
  };
  for (const Case& c : cases) {
    CAnimation animation(nullptr);
    for (float t : c.added) animation.AddKeyState(State(t));
    EXPECT_EQ(SpanTimes(animation), c.spans) << c.added.size();
  }
}

TEST(Animation, AHundredThousandKeyStatesInTimeOrderMakeOneSpanBetweenEachTwo) {
  // As a file lists them: in time order, every tenth time twice.
  CAnimation animation(nullptr);
  std::vector<float> times;
  // i - i / 10 gives 9 for both i = 9 and i = 10, then 18 for 19 and 20, up to 90000; a float
  // holds these whole numbers exactly.
  for (int i = 0; i < 100000; ++i) times.push_back(static_cast<float>(i - i / 10));
  for (float t : times) animation.AddKeyState(State(t));
  ASSERT_EQ(Times(animation), times);
  Spans expected;
  for (std::size_t i = 1; i < times.size(); ++i) expected.emplace_back(times[i - 1], times[i]);
  EXPECT_EQ(SpanTimes(animation), expected);
  // One more inside the range still splits its span.
  animation.AddKeyState(State(100.5f));
  // The time 100 occurs once in the list (99 and 108 are the doubled ones near it), so the search
  // has one place to find. The span 100 to 101 becomes 100 to 100.5 and 100.5 to 101, one span
  // more in all.
  const Spans spans = SpanTimes(animation);
  ASSERT_EQ(spans.size(), expected.size() + 1);
  const auto split = std::find(spans.begin(), spans.end(), std::make_pair(100.0f, 100.5f));
  ASSERT_NE(split, spans.end());
  EXPECT_EQ(*(split + 1), std::make_pair(100.5f, 101.0f));
}

TEST(Animation, RemovingKeyStatesJoinsTheirSpans) {
  // Removing the middle state joins 0 to 1 and 1 to 2 into 0 to 2; removing an end state just
  // drops its span.
  struct Case {
    int remove;
    Spans spans;
  } cases[] = {{1, {{0.0f, 2.0f}}}, {2, {{0.0f, 1.0f}}}, {0, {{1.0f, 2.0f}}}};
  for (const Case& c : cases) {
    CAnimation animation(nullptr);
    std::vector<AnimatedObjectStatePtrT> states = {State(0.0f), State(1.0f), State(2.0f)};
    for (const AnimatedObjectStatePtrT& s : states) animation.AddKeyState(s);
    EXPECT_TRUE(animation.RemoveKeyState(states[c.remove].get())) << c.remove;
    EXPECT_EQ(SpanTimes(animation), c.spans) << c.remove;
    EXPECT_EQ(animation.GetKeyStateCount(), 2);
  }
  CAnimation animation(nullptr);
  AnimatedObjectStatePtrT only = State(1.0f);
  animation.AddKeyState(only);
  // Has the same time as the state in the animation but is another object: removal goes by
  // address, not by time.
  AnimatedObjectStatePtrT stranger = State(1.0f);
  EXPECT_FALSE(animation.RemoveKeyState(nullptr));
  EXPECT_FALSE(animation.RemoveKeyState(stranger.get()));
  EXPECT_TRUE(animation.RemoveKeyState(only.get()));
  // Removing the last state clears the flag at once, whereas ClearKeyStates leaves that to the
  // next update.
  EXPECT_FALSE(animation.IsActive());
  EXPECT_FALSE(animation.RemoveKeyState(only.get()));
}

TEST(Animation, FindSpanAnswersTheEndKeyStatesTwiceOutsideTheSpans) {
  CAnimation animation(nullptr);
  EXPECT_EQ(animation.FindSpan(0.0f), nullptr);
  AnimatedObjectStatePtrT a = State(1.0f), b = State(2.0f), c = State(3.0f);
  animation.AddKeyState(a);
  struct Case {
    float t;
    CAnimatedObjectState* first;
    CAnimatedObjectState* second;
  };
  for (const Case& x : {Case{0.0f, a.get(), a.get()}, Case{5.0f, a.get(), a.get()}}) {
    SimpleAnimation* span = animation.FindSpan(x.t);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->GetFirst(), x.first) << "single, " << x.t;
    EXPECT_EQ(span->GetSecond(), x.second) << "single, " << x.t;
  }
  animation.AddKeyState(b);
  animation.AddKeyState(c);
  // A time on a key state belongs to the span that begins there: 2 gives b and c, not a and b. No
  // span begins at the last one, 3, so c comes twice.
  for (const Case& x : {Case{0.5f, a.get(), a.get()}, Case{1.0f, a.get(), b.get()}, Case{1.5f, a.get(), b.get()},
                        Case{2.0f, b.get(), c.get()}, Case{3.0f, c.get(), c.get()}, Case{9.0f, c.get(), c.get()}}) {
    SimpleAnimation* span = animation.FindSpan(x.t);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->GetFirst(), x.first) << x.t;
    EXPECT_EQ(span->GetSecond(), x.second) << x.t;
  }
  // SetSpanAnimated / SetSpanStill work on the span's first key state.
  SimpleAnimation* span = animation.FindSpan(1.5f);
  // The flag lives in the key state, so the change shows in a itself. A null span is accepted as
  // well.
  CAnimation::SetSpanAnimated(span);
  EXPECT_TRUE(a->IsBeginAnimation());
  CAnimation::SetSpanStill(span);
  EXPECT_FALSE(a->IsBeginAnimation());
  CAnimation::SetSpanAnimated(nullptr);
}

// Ten key states added out of order: each time on a key state and between two finds the span that
// begins at or before it and ends after it, the last one's time and later the last key state.
TEST(Animation, FindSpanOverManyKeyStatesAddedOutOfOrder) {
  CAnimation animation(nullptr);
  std::vector<AnimatedObjectStatePtrT> states;
  for (int i = 0; i < 10; ++i) states.push_back(State(static_cast<float>(i)));
  for (int i : {4, 0, 9, 2, 7, 1, 8, 3, 6, 5}) animation.AddKeyState(states[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 9; ++i) {
    // nextafter gives the largest float below the next key state, which must still fall into this
    // span: its end is exclusive.
    for (const float t : {static_cast<float>(i), static_cast<float>(i) + 0.5f, std::nextafter(i + 1.0f, 0.0f)}) {
      SimpleAnimation* span = animation.FindSpan(t);
      ASSERT_NE(span, nullptr) << t;
      EXPECT_EQ(span->GetFirst(), states[static_cast<std::size_t>(i)].get()) << t;
      EXPECT_EQ(span->GetSecond(), states[static_cast<std::size_t>(i) + 1].get()) << t;
    }
  }
  for (const float t : {9.0f, 12.0f}) {
    SimpleAnimation* span = animation.FindSpan(t);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->GetFirst(), states[9].get()) << t;
    EXPECT_EQ(span->GetSecond(), states[9].get()) << t;
  }
  EXPECT_EQ(animation.FindSpan(-1.0f)->GetFirst(), states[0].get());
}

// An answer of FindSpan that an editor holds stays as it was when another animation looks up a
// span.
TEST(Animation, EachAnimationHasItsOwnScratchSpan) {
  CAnimation first(nullptr);
  CAnimation second(nullptr);
  AnimatedObjectStatePtrT a = State(1.0f), b = State(4.0f);
  first.AddKeyState(a);
  second.AddKeyState(b);
  // With one key state there are no listed spans, so the answer is a scratch span that belongs to
  // the animation. Were it shared, the lookup in second would turn the first state of held into b.
  SimpleAnimation* held = first.FindSpan(0.0f);
  ASSERT_NE(held, nullptr);
  SimpleAnimation* other = second.FindSpan(0.0f);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(held, other);
  EXPECT_EQ(held->GetFirst(), a.get());
  EXPECT_EQ(other->GetFirst(), b.get());
  CAnimation copy(first);
  EXPECT_NE(copy.FindSpan(0.0f), held);
}

}  // namespace
