#pragma once
// Adds or removes widget flags once `delay` milliseconds of the effect's clock have passed since
// it was attached; then it is dead.

#include "framework/gui/Effect.h"

namespace wz::gui {

class CFlagsChangeEffect : public CEffect {
 public:
  CFlagsChangeEffect(unsigned flags, bool add, float delay, wz::core::CTimer* parentTimer);

  void InitWidget(CBaseWidget& widget) override;
  void UpdateWidget(CBaseWidget& widget) override;

 private:
  unsigned m_Flags;
  bool m_Add;
  float m_Time;
  CEffectClock m_Clock;
};

}  // namespace wz::gui
