// The timed widget effects on a hand-driven clock: position and colour schedules, the flags
// effect, paused and scaled parent timers, and dead effects leaving at the next update.
#include <gtest/gtest.h>

#include "framework/core/Timer.h"
#include "framework/gui/ColorChangeEffect.h"
#include "framework/gui/FlagsChangeEffect.h"
#include "framework/gui/PositionChangeEffect.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CBaseWidget;
using wz::misc::Vector;
using wz::test::Probe;
using wz::test::ProbePtr;

// Moves a hand-set clock under timed effects on probe widgets, so expected values follow from
// exact milliseconds. At sets the time and runs the timers, and the widget's Update then brings
// its effects to that time, so the two are called in this order. Time counts from the attachment
// and the delay passes before the change begins: with delay 500 and duration 1000, 1000 ms is half
// way, which gives 50 of 100.
TEST(WidgetEffects, PositionFollowsItsScheduleThenTheEffectIsGone) {
  wz::test::TestServices services;
  ProbePtr w = new Probe(L"w");
  wz::gui::CEffectPtrT effect = new wz::gui::CPositionChangeEffect(Vector<float>(100, 0), 1000, 500, nullptr);
  services.At(200);  // time before attaching does not count
  w->AddEffect(effect);
  struct Step {
    double at;  // since attaching
    Vector<float> offset;
    bool dead;
  } const steps[] = {
      {0, {0, 0}, false}, {500, {0, 0}, false}, {1000, {50, 0}, false}, {1250, {75, 0}, false}, {1500, {100, 0}, true},
  };
  for (const Step& s : steps) {
    services.At(200 + s.at);
    w->Update();
    EXPECT_EQ(w->GetOffset(), s.offset) << "at " << s.at;
    EXPECT_EQ(effect->IsDead(), s.dead) << "at " << s.at;
  }
  // The Update that finishes the effect leaves it in the list; the next one removes it, even
  // though the clock has not moved.
  EXPECT_EQ(w->GetEffects().size(), 1u);
  w->Update();
  EXPECT_TRUE(w->GetEffects().empty());
}

TEST(WidgetEffects, ColourChannelsAreTruncatedAndZeroDurationJumps) {
  wz::test::TestServices services;
  ProbePtr w = new Probe(L"w");
  w->AddEffect(new wz::gui::CColorChangeEffect(wz::graphics::Color(0, 0, 0, 0), 1000, 0, nullptr));
  services.At(500);
  w->Update();
  EXPECT_EQ(w->GetColor().GetPacked(), 0x7F7F7F7Fu);  // 127.5 truncated
  services.At(1000);
  w->Update();
  EXPECT_EQ(w->GetColor().GetPacked(), 0u);

  ProbePtr jump = new Probe(L"jump");
  // Attached at 1000 with delay 100, so the jump is due at 1100 and 1050 still shows the initial
  // white.
  jump->AddEffect(new wz::gui::CColorChangeEffect(wz::graphics::Color(10, 20, 30, 40), 0, 100, nullptr));
  services.At(1050);
  jump->Update();
  EXPECT_EQ(jump->GetColor().GetPacked(), 0xFFFFFFFFu);
  services.At(1100);
  jump->Update();
  EXPECT_EQ(jump->GetColor().GetPacked(), wz::graphics::Color(10, 20, 30, 40).GetPacked());
}

TEST(WidgetEffects, FlagsEffectActsAtTheFirstUpdateAfterItsTime) {
  wz::test::TestServices services;
  ProbePtr w = new Probe(L"w");
  wz::gui::CEffectPtrT hide = new wz::gui::CFlagsChangeEffect(CBaseWidget::FlagHidden, true, 0, nullptr);
  w->AddEffect(hide);
  EXPECT_EQ(w->GetFlags(), 0u);
  w->Update();
  EXPECT_EQ(w->GetFlags(), unsigned(CBaseWidget::FlagHidden));
  EXPECT_TRUE(hide->IsDead());
  // The clock still stands at 0, so the effect is due at 300.
  w->AddEffect(new wz::gui::CFlagsChangeEffect(CBaseWidget::FlagHidden, false, 300, nullptr));
  services.At(299);
  w->Update();
  EXPECT_EQ(w->GetFlags(), unsigned(CBaseWidget::FlagHidden));
  services.At(300);
  w->Update();
  EXPECT_EQ(w->GetFlags(), 0u);
}

TEST(WidgetEffects, APausedParentFreezesAndAScaledOneSpeedsUp) {
  wz::test::TestServices services;
  wz::core::CTimer* parent = services.timeManager.AttachTimer(L"effects", nullptr);
  ProbePtr w = new Probe(L"w");
  w->AddEffect(new wz::gui::CPositionChangeEffect(Vector<float>(100, 0), 1000, 0, parent));
  services.At(200);
  w->Update();
  EXPECT_EQ(w->GetOffset(), Vector<float>(20, 0));
  parent->Pause(true);
  services.At(700);
  w->Update();
  EXPECT_EQ(w->GetOffset(), Vector<float>(20, 0));
  parent->Pause(false);
  // The doubled speed counts from 700: the 100 ms up to 800 advance the effect by 200. With the
  // 200 from before the pause that makes 400 of 1000, so the offset is 40; the 500 ms of the pause
  // add nothing.
  parent->SetK(2.0f);
  services.At(800);
  w->Update();
  EXPECT_EQ(w->GetOffset(), Vector<float>(40, 0));
}

}  // namespace
