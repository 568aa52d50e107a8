#pragma once
// Moves a widget from where it stands when attached to a target offset: the move starts `delay`
// milliseconds after attaching and lasts `duration` milliseconds of the effect's clock; then the
// widget stands at the target and the effect is dead.

#include "framework/core/Vector.h"
#include "framework/gui/Effect.h"

namespace wz::gui {

class CPositionChangeEffect : public CEffect {
 public:
  CPositionChangeEffect(const wz::misc::Vector<float>& target, float duration, float delay,
                        wz::core::CTimer* parentTimer);

  void InitWidget(CBaseWidget& widget) override;
  void UpdateWidget(CBaseWidget& widget) override;

 private:
  wz::misc::Vector<float> m_Target;
  wz::misc::Vector<float> m_Start;
  float m_Delay;
  float m_StartTime = 0.0f;
  float m_Duration;
  CEffectClock m_Clock;
};

}  // namespace wz::gui
