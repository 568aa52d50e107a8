// The float object effect: loading needs a positive period, attaching draws a random phase (and
// is refused without a period), and the drawing hooks shift the owner around its circle, two
// effects adding their shifts.

#include "game/effects/FloatObjectEffect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectsFactory.h"
#include "tests/effects/EffectRig.h"
#include "tests/graphics/OffscreenHost.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class PlainOwner : public CEffectOwner {};

// Makes effects through the factory and measures their shift as a renderer transform. The rig is
// declared before the owner, so on teardown the owner and the effects it holds go first, while the
// timer tree they hang under still exists.
class FloatObject : public ::testing::Test {
 protected:
  // A float object effect made by the factory from an "effect" element with the attributes.
  boost::intrusive_ptr<CFloatObjectEffect> Make(const std::string& attributes, bool* loaded = nullptr) {
    // The tree dies when this method returns, so the effect cannot rely on its element after
    // loading.
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n<effect " + attributes + "/>"));
    CEffectPtrT effect = CEffectsFactory::Instance().CreateByType(L"float_object_effect", L"");
    auto* floating = dynamic_cast<CFloatObjectEffect*>(effect.get());
    EXPECT_NE(floating, nullptr);
    // The result is handed out instead of being checked, since several tests need an effect whose
    // loading failed.
    const bool result = floating && floating->Load(tree.GetFirstChild());
    if (loaded) *loaded = result;
    // The returned pointer takes its own reference before the local one is released, so the effect
    // survives the conversion from a raw pointer.
    return floating;
  }
  // Where the renderer's transform takes the origin after the effects' shadow or main pre-hooks.
  Vector<float> Shift(std::initializer_list<CFloatObjectEffect*> effects, bool shadow = false) {
    wz::test::OffscreenHost host(64, 64);
    wz::graphics::CRenderer renderer(&host);
    EXPECT_TRUE(renderer.InitWindow(false, true, 64, 64));
    renderer.PushState();
    // Only the pre-hooks run. The pushed state, not a matching post-hook, is what undoes their
    // shift.
    for (CFloatObjectEffect* e : effects) shadow ? e->PreDraw0(&renderer) : e->PreDraw1(&renderer);
    // Transforming the origin leaves just the translation, which is the sum of the shifts.
    const Vector<float> shifted = Vector<float>(0.0f, 0.0f) * renderer.GetStates().GetMatrix();
    renderer.PopState();
    // After the pop the origin must map to itself again, or one measurement would leak into the
    // next.
    EXPECT_EQ(Vector<float>(0.0f, 0.0f) * renderer.GetStates().GetMatrix(), Vector<float>(0.0f, 0.0f));
    return shifted;
  }

  EffectRig rig;
  boost::intrusive_ptr<CEffectOwner> owner = new PlainOwner;
};

TEST_F(FloatObject, LoadNeedsAPositivePeriod) {
  // Period and amplitude are kept even when loading fails: -250 is still reported as the period.
  // Text that is no number reads as 0, and so does 99999999999, which is beyond a 32-bit int. A
  // missing "clockwise" means true.
  const struct {
    const char* attributes;
    bool loaded;
    int period;
    float amplitude;
    bool clockwise;
  } cases[] = {
      {"period=\"1000\" amplitude=\"10\" clockwise=\"false\" name=\"hover\"", true, 1000, 10.0f, false},
      {"period=\"1\"", true, 1, 0.0f, true},
      {"amplitude=\"3\"", false, 0, 3.0f, true},
      {"period=\"0\" amplitude=\"3\"", false, 0, 3.0f, true},
      {"period=\"-250\"", false, -250, 0.0f, true},
      {"period=\"soon\" amplitude=\"nan\"", false, 0, 0.0f, true},
      {"period=\"99999999999\"", false, 0, 0.0f, true},
  };
  for (const auto& c : cases) {
    bool loaded = false;
    auto effect = Make(c.attributes, &loaded);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(loaded, c.loaded) << c.attributes;
    EXPECT_EQ(effect->GetPeriod(), c.period) << c.attributes;
    EXPECT_FLOAT_EQ(effect->GetAmplitude(), c.amplitude) << c.attributes;
    EXPECT_EQ(effect->IsClockwise(), c.clockwise) << c.attributes;
    // The name is read only with a usable period; "time" never is.
    EXPECT_EQ(effect->GetName(), c.loaded && std::string(c.attributes).find("hover") != std::string::npos
                                     ? L"hover" : L"") << c.attributes;
  }
}

// Ignoring the failed load does not help: the owner refuses the effect and its list stays empty.
TEST_F(FloatObject, WithoutAPeriodTheAttachmentIsRefused) {
  for (const char* attributes : {"amplitude=\"10\"", "period=\"0\"", "period=\"-3\""}) {
    auto effect = Make(attributes);
    EXPECT_FALSE(owner->AddEffect(effect)) << attributes;
    EXPECT_TRUE(owner->GetEffects().empty());
  }
}

TEST_F(FloatObject, AttachingDrawsAPhaseWithinThePeriod) {
  std::set<int> phases;
  for (int i = 0; i < 200; ++i) {
    // The period of 7 allows only the phases 0 to 6, and the time of 5000 would break the upper
    // bound below if it were read.
    auto effect = Make("period=\"7\" amplitude=\"1\" time=\"5000\"");
    ASSERT_TRUE(owner->AddEffect(effect));
    const float phase = effect->GetRemainingTime();
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 7.0f);
    // The phase is a whole number of milliseconds.
    EXPECT_EQ(phase, static_cast<float>(static_cast<int>(phase)));
    phases.insert(static_cast<int>(phase));
    // The timer counts up, at scale 1, under "bonus_main_timer".
    EXPECT_FLOAT_EQ(effect->GetTimer().Get()->GetK(), 1.0f);
    EXPECT_EQ(effect->GetTimer().Get()->GetParent(), rig.Timer(L"bonus_main_timer"));
  }
  // With 200 draws from seven values, more than three different ones are all but certain, while a
  // constant phase would fail.
  EXPECT_GT(phases.size(), 3u);
  owner->RemoveAllEffects();

  auto effect = Make("period=\"1000\" amplitude=\"10\"");
  ASSERT_TRUE(owner->AddEffect(effect));
  const float start = effect->GetRemainingTime();
  rig.Advance(40.0);
  owner->UpdateAll();
  // The time is not wrapped at the period: starting from 980 it must read 1020, not 20.
  EXPECT_FLOAT_EQ(effect->GetRemainingTime(), start + 40.0f);
  EXPECT_FALSE(effect->IsFinished());
}

TEST_F(FloatObject, ShiftsAroundTheCircleAndShiftsAdd) {
  auto clockwise = Make("period=\"1000\" amplitude=\"10\"");
  auto counter = Make("period=\"1000\" amplitude=\"10\" clockwise=\"false\"");
  ASSERT_TRUE(owner->AddEffect(clockwise));
  ASSERT_TRUE(owner->AddEffect(counter));
  // The angle is one turn times t / period and the shift is amplitude times (cos, sin), with the
  // second part negated when counter-clockwise. At 250 of 1000 that is a quarter turn, giving (0,
  // 10) or (0, -10). At 500.9 an uncut time would be off by about 0.057 in Y, well above the
  // tolerance of 0.001.
  const struct {
    float t;
    Vector<float> clockwise, counter;
  } cases[] = {
      {250.0f, {0.0f, 10.0f}, {0.0f, -10.0f}},
      {0.0f, {10.0f, 0.0f}, {10.0f, 0.0f}},
      {500.9f, {-10.0f, 0.0f}, {-10.0f, 0.0f}},  // the time is cut to whole milliseconds
      {1250.0f, {0.0f, 10.0f}, {0.0f, -10.0f}},  // one turn per period
  };
  for (const auto& c : cases) {
    // Overwrites the random phase drawn at attachment, which would make the expected positions
    // unknowable.
    clockwise->SetRemainingTime(c.t);
    counter->SetRemainingTime(c.t);
    // Both passes must shift alike, or the shadow would drift away from its object.
    for (bool shadow : {false, true}) {
      const Vector<float> a = Shift({clockwise.get()}, shadow);
      EXPECT_NEAR(a.X, c.clockwise.X, 1e-3f) << c.t;
      EXPECT_NEAR(a.Y, c.clockwise.Y, 1e-3f) << c.t;
      const Vector<float> b = Shift({counter.get()}, shadow);
      EXPECT_NEAR(b.X, c.counter.X, 1e-3f) << c.t;
      EXPECT_NEAR(b.Y, c.counter.Y, 1e-3f) << c.t;
      // At 250 the two vertical shifts cancel out; at 0 they add up to (20, 0).
      const Vector<float> both = Shift({clockwise.get(), counter.get()}, shadow);
      EXPECT_NEAR(both.X, c.clockwise.X + c.counter.X, 1e-3f) << c.t;
      EXPECT_NEAR(both.Y, c.clockwise.Y + c.counter.Y, 1e-3f) << c.t;
    }
  }
}

}  // namespace
}  // namespace q5::test
