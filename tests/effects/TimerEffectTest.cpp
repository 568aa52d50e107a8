// Timed effects: the countdown on a private timer under a group timer, its start at attachment,
// pausing with the group, prolongation by name and copying another effect's timing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/TimerEffect.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

// A timed effect on "bonus_main_timer" that counts its main-pass draws.
class Countdown : public CTimerEffect {
 public:
  explicit Countdown(const std::wstring& name = std::wstring(), wz::core::CTimer* parent = nullptr)
      : CTimerEffect(name, parent) {}
  void PreDraw1(wz::graphics::CRenderer*) override { ++draws; }
  void Update() override {
    ++updates;
    CTimerEffect::Update();
  }
  int draws = 0;
  int updates = 0;
};

// A kind that does not stack: a newcomer prolongs the running effect of its name.
class Crazy : public CTimerEffect {
 public:
  Crazy(const std::wstring& name, wz::core::CTimer* parent) : CTimerEffect(name, parent) {}
  bool OnAttach() override {
    if (!CTimerEffect::OnAttach()) return false;
    return MergeIntoExisting() == nullptr;
  }
};

class TimedEffects : public ::testing::Test {
 protected:
  wz::core::CTimer* Bonus() { return rig.Timer(L"bonus_main_timer"); }
  // A countdown on "bonus_main_timer" loaded from `<effect .../>` with the attributes given.
  boost::intrusive_ptr<Countdown> Loaded(const std::string& attributes) {
    wz::core::CSettings xml;
    EXPECT_TRUE(xml.LoadXmlString("<?xml version=\"1.0\"?>\n<effect " + attributes + "/>"));
    boost::intrusive_ptr<Countdown> effect(new Countdown(std::wstring(), Bonus()));
    EXPECT_TRUE(effect->Load(xml.GetChild(L"effect")));
    return effect;
  }
  boost::intrusive_ptr<Crazy> MakeCrazy(float remaining) {
    boost::intrusive_ptr<Crazy> effect(new Crazy(L"crazy", Bonus()));
    effect->GetTimer().Get()->SetK(-1.0f);
    effect->SetRemainingTime(remaining);
    return effect;
  }
  bool Listed(const CEffect* effect) const {
    for (const CEffectPtrT& e : owner->GetEffects())
      if (e.get() == effect) return true;
    return false;
  }

  q5::test::EffectRig rig;
  CEffectOwnerPtrT owner = new CEffectOwner();
  wz::graphics::CRenderer renderer{nullptr};
};

TEST_F(TimedEffects, ATimeCountsDownOnTheParentsDeltasAndEndsInTheFrameItReachesZero) {
  auto effect = Loaded("time=\"1000\" name=\"slow\"");
  EXPECT_EQ(effect->GetName(), L"slow");
  EXPECT_FLOAT_EQ(effect->GetRemainingTime(), 1000.0f);
  EXPECT_EQ(effect->GetTimer().Get()->GetParent(), Bonus());
  ASSERT_TRUE(owner->AddEffect(effect));
  // One frame: the timer tree, then the owner's update, then drawing.
  struct Frame {
    double ms;
    float remaining;
    bool finished;
    bool listed;  // after the frame's update
    int draws;    // in all, after the frame's drawing
  } const frames[] = {
      {300, 700, false, true, 1},
      {300, 400, false, true, 2},
      {400, 0, true, true, 3},  // reaches 0: finished, still drawn in this frame
      {16, -16, true, false, 3},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << "remaining " << f.remaining);
    rig.Advance(f.ms);
    owner->UpdateAll();
    owner->Render(&renderer);
    EXPECT_FLOAT_EQ(effect->GetRemainingTime(), f.remaining);
    EXPECT_EQ(effect->IsFinished(), f.finished);
    EXPECT_EQ(Listed(effect.get()), f.listed);
    EXPECT_EQ(effect->draws, f.draws);
  }
  EXPECT_EQ(effect->updates, 3);
}

TEST_F(TimedEffects, WithoutATimeTheEffectEndsAtItsFirstUpdateAfterAttaching) {
  for (const char* attributes : {"", "time=\"\"", "time=\"0\"", "time=\"-5\""}) {
    SCOPED_TRACE(attributes);
    auto effect = Loaded(attributes);
    ASSERT_TRUE(owner->AddEffect(effect));
    owner->UpdateAll();
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_EQ(effect->updates, 1);
    owner->UpdateAll();
    EXPECT_FALSE(Listed(effect.get()));
  }
}

TEST_F(TimedEffects, OnlyAnAttachedEffectCountsAndItsGroupPausesIt) {
  auto waiting = Loaded("time=\"1000\"");
  auto running = Loaded("time=\"1000\"");
  ASSERT_TRUE(owner->AddEffect(running));
  struct Step {
    const wchar_t* pause;   // the group timer paused before the frame
    const wchar_t* resume;  // the group timer resumed before the frame
    float remaining;
  } const steps[] = {
      {nullptr, nullptr, 800},
      {L"bonus_main_timer", nullptr, 800},
      {nullptr, nullptr, 800},
      {nullptr, L"bonus_main_timer", 600},
      {L"game", nullptr, 600},  // an ancestor of the group
      {nullptr, L"game", 400},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "remaining " << s.remaining);
    if (s.pause) rig.Timer(s.pause)->Pause(true);
    if (s.resume) rig.Timer(s.resume)->Pause(false);
    rig.Advance(200);
    owner->UpdateAll();
    EXPECT_FLOAT_EQ(running->GetRemainingTime(), s.remaining);
    EXPECT_FALSE(running->IsFinished());
    EXPECT_FLOAT_EQ(waiting->GetRemainingTime(), 1000.0f);
  }
}

TEST_F(TimedEffects, AnEffectMadeByCodeWithoutLoadCountsUp) {
  // Its first update before any time passed finds no time left.
  boost::intrusive_ptr<Countdown> early(new Countdown(L"early", Bonus()));
  ASSERT_TRUE(owner->AddEffect(early));
  owner->UpdateAll();
  EXPECT_TRUE(early->IsFinished());

  boost::intrusive_ptr<Countdown> late(new Countdown(L"late", Bonus()));
  EXPECT_FLOAT_EQ(late->GetRemainingTime(), 0.0f);
  EXPECT_FLOAT_EQ(late->GetTimer().Get()->GetK(), 1.0f);
  ASSERT_TRUE(owner->AddEffect(late));
  for (int frame = 1; frame <= 3; ++frame) {
    rig.Advance(100);
    owner->UpdateAll();
    EXPECT_FLOAT_EQ(late->GetRemainingTime(), 100.0f * frame);
    EXPECT_FALSE(late->IsFinished());
  }
}

TEST_F(TimedEffects, WithoutAParentTheTimerHangsUnderTheRoot) {
  Countdown effect(L"x", nullptr);
  wz::core::CTimer* timer = effect.GetTimer().Get();
  ASSERT_NE(timer, nullptr);
  ASSERT_NE(timer->GetParent(), nullptr);
  EXPECT_EQ(timer->GetParent()->GetParent(), nullptr);  // the root
  EXPECT_EQ(timer->GetId(), L"");
  EXPECT_TRUE(timer->IsPaused());
}

TEST_F(TimedEffects, ANewcomerProlongsTheRunningEffectOfItsName) {
  auto older = MakeCrazy(3000);
  ASSERT_TRUE(owner->AddEffect(older));
  auto newcomer = MakeCrazy(2000);
  EXPECT_FALSE(owner->AddEffect(newcomer));
  EXPECT_FLOAT_EQ(older->GetRemainingTime(), 5000.0f);
  EXPECT_FALSE(older->IsFinished());
  EXPECT_TRUE(newcomer->IsFinished());
  EXPECT_FALSE(Listed(newcomer.get()));
  EXPECT_EQ(owner->GetEffects().size(), 1u);
  // The older one ends at the summed time.
  rig.Advance(4999);
  owner->UpdateAll();
  EXPECT_FALSE(older->IsFinished());
  rig.Advance(1);
  owner->UpdateAll();
  EXPECT_TRUE(older->IsFinished());
}

TEST_F(TimedEffects, ANewcomerStartsAfreshWhenNoRunningEffectHasItsName) {
  // An effect of another name, or of no name, is never merged into.
  boost::intrusive_ptr<Crazy> other(new Crazy(L"angry", Bonus()));
  ASSERT_TRUE(owner->AddEffect(other));
  auto crazy = MakeCrazy(1000);
  EXPECT_TRUE(owner->AddEffect(crazy));
  boost::intrusive_ptr<Crazy> unnamed1(new Crazy(L"", Bonus()));
  boost::intrusive_ptr<Crazy> unnamed2(new Crazy(L"", Bonus()));
  EXPECT_TRUE(owner->AddEffect(unnamed1));
  EXPECT_TRUE(owner->AddEffect(unnamed2));
  // Never attached: no owner to look in.
  EXPECT_EQ(MakeCrazy(10)->MergeIntoExisting(), nullptr);

  // An effect that has finished leaves at the owner's next update: a newcomer taken in the
  // same frame runs on its own instead of vanishing with it.
  crazy->SetFinished(true);
  auto newcomer = MakeCrazy(2000);
  EXPECT_TRUE(owner->AddEffect(newcomer));
  EXPECT_FALSE(newcomer->IsFinished());
  owner->UpdateAll();
  EXPECT_FALSE(Listed(crazy.get()));
  EXPECT_TRUE(Listed(newcomer.get()));
  EXPECT_FLOAT_EQ(newcomer->GetRemainingTime(), 2000.0f);
}

TEST_F(TimedEffects, ACopyTakesTheTimingNameAndStateWithATimerOfItsOwn) {
  auto source = Loaded("time=\"1000\" name=\"fast\"");
  ASSERT_TRUE(owner->AddEffect(source));
  rig.Advance(250);
  source->SetFinished(true);

  Countdown copy(L"before", rig.Timer(L"visual_effects_timer"));
  copy.CopySettingsFrom(*source);
  EXPECT_EQ(copy.GetName(), L"fast");
  EXPECT_TRUE(copy.IsFinished());
  EXPECT_FLOAT_EQ(copy.GetRemainingTime(), 750.0f);
  ASSERT_NE(copy.GetTimer().Get(), source->GetTimer().Get());
  EXPECT_EQ(copy.GetTimer().Get()->GetParent(), Bonus());
  EXPECT_FLOAT_EQ(copy.GetTimer().Get()->GetK(), -1.0f);
  EXPECT_FALSE(copy.GetTimer().Get()->IsPaused());  // the source was running

  // Running one down leaves the other.
  source->GetTimer().Get()->Pause(true);
  rig.Advance(100);
  EXPECT_FLOAT_EQ(copy.GetRemainingTime(), 650.0f);
  EXPECT_FLOAT_EQ(source->GetRemainingTime(), 750.0f);
  copy.SetRemainingTime(5);
  EXPECT_FLOAT_EQ(source->GetRemainingTime(), 750.0f);

  // A copy of a running effect that is not finished is not finished either.
  Countdown fresh(L"", Bonus());
  Countdown unfinished(L"", Bonus());
  unfinished.SetFinished(true);
  unfinished.CopySettingsFrom(fresh);
  EXPECT_FALSE(unfinished.IsFinished());
  EXPECT_TRUE(unfinished.GetTimer().Get()->IsPaused());
}

TEST(TimedEffectsWithoutApplication, WithoutATimerNoTimeIsLeft) {
  // No parent and no application: no timer.
  boost::intrusive_ptr<Countdown> lone(new Countdown(L"lone", nullptr));
  EXPECT_EQ(lone->GetTimer().Get(), nullptr);
  lone->SetRemainingTime(100);
  EXPECT_FLOAT_EQ(lone->GetRemainingTime(), 0.0f);
  CEffectOwnerPtrT owner = new CEffectOwner();
  ASSERT_TRUE(owner->AddEffect(lone));
  owner->UpdateAll();
  EXPECT_TRUE(lone->IsFinished());
  owner->UpdateAll();

  q5::test::EffectRig rig;
  Countdown timed(L"timed", rig.Timer(L"bonus_main_timer"));
  timed.CopySettingsFrom(*lone);
  EXPECT_EQ(timed.GetTimer().Get(), nullptr);
  EXPECT_EQ(timed.GetName(), L"lone");
}

TEST_F(TimedEffects, TimesThatDoNotReadAreLoggedAndReadAsZero) {
  wz::test::LogCapture log;
  struct Case {
    const char* time;
    float remaining;
    bool logged;
  } const cases[] = {
      {"250.5", 250.5f, false}, {" 40", 0.0f, true}, {"1e3", 1000.0f, false}, {"-5", -5.0f, false},
      {"abc", 0.0f, true},      {"nan", 0.0f, true},   {"inf", 0.0f, true},     {"1e40", 0.0f, true},
      {"12 ms", 0.0f, true},    {"0x10", 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    log.Clear();
    auto effect = Loaded(std::string("time=\"") + c.time + "\"");
    EXPECT_FLOAT_EQ(effect->GetRemainingTime(), c.remaining);
    const std::wstring text = L"Effect \"effect\": attribute \"time\" is not a finite number (\"" +
                              std::wstring(c.time, c.time + std::strlen(c.time)) + L"\"), read as 0";
    EXPECT_EQ(log.Contains(L"lua", 20, text), c.logged);
  }
}

}  // namespace
}  // namespace q5
