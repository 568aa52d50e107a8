#pragma once
// Removes its widget after a delay on the application clock: the widget gets the dead flag (its
// owner drops it at its next update) and the effect dies.
//
// Owned by the widget it is added to. Main thread only.

#include "framework/gui/Effect.h"

namespace q5 {

class CRemoveWidgetEffect : public wz::gui::CEffect {
 public:
  explicit CRemoveWidgetEffect(float delay) : m_Delay(delay) {}

  void InitWidget(wz::gui::CBaseWidget& widget) override;
  void UpdateWidget(wz::gui::CBaseWidget& widget) override;

  float GetDelay() const { return m_Delay; }

 private:
  float m_Start = 0.0f;
  float m_Delay;
};

typedef boost::intrusive_ptr<CRemoveWidgetEffect> CRemoveWidgetEffectPtrT;

}  // namespace q5
