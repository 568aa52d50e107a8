#pragma once
// A linear move of a widget on the application clock: after the delay its offset moves from the
// offset it had when the effect was added to the target, over the duration (in floats); in the
// frame the end is reached the exact target is set and the effect dies.
//
// Owned by the widget it is added to. Main thread only.

#include "framework/core/Vector.h"
#include "framework/gui/Effect.h"

namespace q5 {

class CPositionChangeEffect : public wz::gui::CEffect {
 public:
  CPositionChangeEffect(const wz::misc::Vector<float>& target, float duration, float delay);

  void InitWidget(wz::gui::CBaseWidget& widget) override;
  void UpdateWidget(wz::gui::CBaseWidget& widget) override;

 private:
  wz::misc::Vector<float> m_Target;
  wz::misc::Vector<float> m_StartOffset;
  float m_Start;  // the delay until InitWidget adds the time it was added at
  float m_Duration;
};

typedef boost::intrusive_ptr<CPositionChangeEffect> CPositionChangeEffectPtrT;

}  // namespace q5
