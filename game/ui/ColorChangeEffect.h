#pragma once
// A linear colour change of a widget on the application clock: after the delay the widget's
// colour moves channel by channel from the colour it had when the effect was added to the target,
// over the duration; in the frame the end is reached the exact target is set and the effect dies.
// The target is kept through its 32-bit ARGB form, so channels are taken modulo 256.
//
// Owned by the widget it is added to (AddEffect), which drops it once dead. Main thread only.

#include "framework/base/Color.h"
#include "framework/gui/Effect.h"

namespace q5 {

class CColorChangeEffect : public wz::gui::CEffect {
 public:
  CColorChangeEffect(const wz::graphics::Color& target, float duration, float delay);

  void InitWidget(wz::gui::CBaseWidget& widget) override;
  void UpdateWidget(wz::gui::CBaseWidget& widget) override;

  const wz::graphics::Color& GetTarget() const { return m_Target; }
  const wz::graphics::Color& GetStartColor() const { return m_StartColor; }
  float GetStart() const { return m_Start; }
  float GetDuration() const { return m_Duration; }

 private:
  wz::graphics::Color m_Target;
  wz::graphics::Color m_StartColor{0, 0, 0, 0};
  float m_Start;  // the delay until InitWidget adds the time it was added at
  float m_Duration;
};

typedef boost::intrusive_ptr<CColorChangeEffect> CColorChangeEffectPtrT;

// Channel by channel from `from` towards `to` by the fraction k, each truncated towards zero and
// kept within 0..255.
wz::graphics::Color BlendColor(const wz::graphics::Color& from, const wz::graphics::Color& to, float k);

}  // namespace q5
