// The timed widget effects on the application clock: the colour change, the move and the removal.
#include <gtest/gtest.h>

#include "framework/core/Timer.h"
#include "framework/gui/Widget.h"
#include "game/ui/ColorChangeEffect.h"
#include "game/ui/PositionChangeEffect.h"
#include "game/ui/RemoveWidgetEffect.h"
#include "tests/ui/UiRig.h"

namespace {

using wz::graphics::Color;
using wz::gui::CBaseWidget;
using wz::gui::CWidget;
using wz::gui::CWidgetPtrT;

// Comparing text checks four channels at once and shows them in a failure. Alpha comes first here,
// while the Color constructor takes it last.
std::string Text(const Color& c) {
  return std::to_string(c.a) + " " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

// `dead` is the effect's state after the single update made at `at`.
struct ColorCase {
  const char* name;
  float duration, delay;
  double at;  // ms after the effect was added
  Color expected;
  bool dead;
};

TEST(ColorChangeEffect, RunsFromTheColourAtInitToTheTarget) {
  // White to (0, 0, 0, 0), added at t = 1000.
  const ColorCase cases[] = {
      {"before the delay", 1000, 500, 0, Color(255, 255, 255, 255), false},
      {"at the end of the delay", 1000, 500, 499, Color(255, 255, 255, 255), false},
      {"at the start", 1000, 500, 500, Color(255, 255, 255, 255), false},
      {"halfway", 1000, 500, 1000, Color(127, 127, 127, 127), false},
      {"just before the end (255 x 1/1000 truncates to 0)", 1000, 500, 1499, Color(0, 0, 0, 0), false},
      {"at the end", 1000, 500, 1500, Color(0, 0, 0, 0), true},
      {"after the end", 1000, 500, 4000, Color(0, 0, 0, 0), true},
      {"no duration, no delay", 0, 0, 0, Color(0, 0, 0, 0), true},
      {"no duration, during the delay", 0, 300, 299, Color(255, 255, 255, 255), false},
      {"no duration, after the delay", 0, 300, 300, Color(0, 0, 0, 0), true},
  };
  for (const ColorCase& c : cases) {
    // The rig must exist before the effect is added, because the effect takes its time from the
    // application services that the rig installs. A new one per row also sets the clock back.
    q5::test::UiRig rig;
    rig.At(1000);
    CWidgetPtrT widget(new CWidget(L"w", 0, 0));
    // Set before AddEffect, which is the moment the start colour is taken.
    widget->SetColor(Color(255, 255, 255, 255));
    q5::CColorChangeEffectPtrT effect(new q5::CColorChangeEffect(Color(0, 0, 0, 0), c.duration, c.delay));
    widget->AddEffect(effect);
    rig.At(1000 + c.at);
    widget->Update();
    EXPECT_EQ(Text(widget->GetColor()), Text(c.expected)) << c.name;
    EXPECT_EQ(effect->IsDead(), c.dead) << c.name;
    // The effect list is checked only after a second update, which gives the widget a pass to drop
    // an effect that ended in the first.
    widget->Update();
    EXPECT_EQ(widget->GetEffects().empty(), c.dead) << c.name << ": the widget drops the effect once dead";
  }
}

TEST(ColorChangeEffect, StartsFromTheColourItWasAddedWith) {
  q5::test::UiRig rig;
  CWidgetPtrT widget(new CWidget(L"w", 0, 0));
  widget->SetColor(Color(200, 100, 0, 255));
  widget->AddEffect(wz::gui::CEffectPtrT(new q5::CColorChangeEffect(Color(0, 0, 200, 255), 100, 0)));
  widget->SetColor(Color(1, 2, 3, 4));  // later code changes the colour
  rig.At(50);
  widget->Update();
  // Halfway from (200, 100, 0) to (0, 0, 200) is (100, 50, 100). Starting from the later colour
  // (1, 2, 3) would give a red of 0.
  EXPECT_EQ(Text(widget->GetColor()), Text(Color(100, 50, 100, 255)));
}

TEST(ColorChangeEffect, TargetPassesThroughItsArgbForm) {
  // Channels outside 0..255 keep their low eight bits, as the packed form does.
  q5::CColorChangeEffect effect(Color(256 + 10, -1, 300, 511), 0, 0);
  EXPECT_EQ(Text(effect.GetTarget()), Text(Color(10, 255, 44, 255)));
}

TEST(ColorChangeEffect, RunsWhileTheGameIsPaused) {
  q5::test::UiRig rig;
  // Both timers below the root are held while the clock moves on; reaching 100 of 200 at half time
  // shows that the effect follows neither.
  rig.Timer(L"game")->Pause(true);
  rig.Timer(L"main")->Pause(true);
  CWidgetPtrT widget(new CWidget(L"w", 0, 0));
  widget->SetColor(Color(0, 0, 0, 0));
  widget->AddEffect(wz::gui::CEffectPtrT(new q5::CColorChangeEffect(Color(200, 200, 200, 200), 1000, 0)));
  rig.At(500);
  widget->Update();
  EXPECT_EQ(Text(widget->GetColor()), Text(Color(100, 100, 100, 100)));
}

TEST(PositionChangeEffect, MovesLinearlyInFloats) {
  // `at` counts from the moment the effect is added, as in the colour cases. The last row is 1 ms
  // into a duration of 3, so 100 / 3 must survive as a fraction and not be rounded to a whole
  // pixel.
  struct Case {
    const char* name;
    float duration, delay;
    double at;
    float x, y;
    bool dead;
  } const cases[] = {
      {"at once", 1000, 0, 0, 0, 0, false},
      {"a quarter", 1000, 0, 250, 25, 0, false},
      {"halfway", 1000, 0, 500, 50, 0, false},
      {"at the end", 1000, 0, 1000, 100, 0, true},
      {"in the delay", 1000, 200, 199, 0, 0, false},
      {"a third after the delay", 3, 200, 201, 33.333336f, 0, false},
  };
  for (const Case& c : cases) {
    q5::test::UiRig rig;
    // A start other than zero shows that time is measured from the adding and not from the clock's
    // origin.
    rig.At(70);
    CWidgetPtrT widget(new CWidget(L"w", 0, 0));
    wz::gui::CEffectPtrT effect(new q5::CPositionChangeEffect(wz::misc::Vector<float>(100, 0), c.duration, c.delay));
    widget->AddEffect(effect);
    rig.At(70 + c.at);
    widget->Update();
    EXPECT_FLOAT_EQ(widget->GetOffset().X, c.x) << c.name;
    EXPECT_FLOAT_EQ(widget->GetOffset().Y, c.y) << c.name;
    EXPECT_EQ(effect->IsDead(), c.dead) << c.name;
  }
}

TEST(RemoveWidgetEffect, MarksTheWidgetDeadAfterTheDelayAndItsOwnerDropsIt) {
  q5::test::UiRig rig;
  rig.At(100);
  CWidgetPtrT owner(new CWidget(L"owner", 0, 0));
  CWidgetPtrT widget(new CWidget(L"w", 0, 0));
  owner->AddWidget(widget);
  // Added at 100 with a delay of 300, so 399 is the last millisecond of life and 400 the first of
  // death.
  wz::gui::CEffectPtrT effect(new q5::CRemoveWidgetEffect(300));
  widget->AddEffect(effect);
  rig.At(399);
  owner->Update();
  EXPECT_EQ(widget->GetFlags() & CBaseWidget::FlagDead, 0u);
  EXPECT_FALSE(effect->IsDead());
  rig.At(400);
  owner->Update();
  // Compared as a whole word: any other flag the widget had is gone too.
  EXPECT_EQ(widget->GetFlags(), static_cast<unsigned>(CBaseWidget::FlagDead));
  EXPECT_TRUE(effect->IsDead());
  // Marking and dropping take separate updates of the owner. `widget` still holds a reference, so
  // its parent link can be read afterwards.
  owner->Update();
  EXPECT_TRUE(owner->GetWidgets().empty());
  EXPECT_EQ(widget->GetParent(), nullptr);
}

}  // namespace
