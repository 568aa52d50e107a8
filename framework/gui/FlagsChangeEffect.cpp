/*
 * Turns the delay into a deadline on the effect's own clock and changes the flags at the first
 * update that reaches it.
 */
#include "framework/gui/FlagsChangeEffect.h"

#include "framework/gui/BaseWidget.h"

namespace wz::gui {

CFlagsChangeEffect::CFlagsChangeEffect(unsigned flags, bool add, float delay, wz::core::CTimer* parentTimer)
    : m_Flags(flags), m_Add(add), m_Time(delay), m_Clock(parentTimer) {}

// Attached at 200, a delay of 500 becomes a deadline of 700.
void CFlagsChangeEffect::InitWidget(CBaseWidget&) { m_Time += m_Clock.GetTime(); }

void CFlagsChangeEffect::UpdateWidget(CBaseWidget& widget) {
  if (m_Clock.GetTime() < m_Time) return;
  if (m_Add) widget.AddFlags(m_Flags);
  else widget.RemFlags(m_Flags);
  SetDead(true);
}

}  // namespace wz::gui
