#pragma once
// Recolours a widget from its colour when attached to a target colour, channel by channel, on
// the same schedule as the position effect (delay, then duration); then it is dead.

#include "framework/base/Color.h"
#include "framework/gui/Effect.h"

namespace wz::gui {

class CColorChangeEffect : public CEffect {
 public:
  CColorChangeEffect(const wz::graphics::Color& target, float duration, float delay, wz::core::CTimer* parentTimer);

  void InitWidget(CBaseWidget& widget) override;
  void UpdateWidget(CBaseWidget& widget) override;

 private:
  wz::graphics::Color m_Target;
  wz::graphics::Color m_Start;
  float m_Delay;
  float m_StartTime = 0.0f;
  float m_Duration;
  CEffectClock m_Clock;
};

}  // namespace wz::gui
