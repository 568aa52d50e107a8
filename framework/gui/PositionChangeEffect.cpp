/*
 * Slides a widget in a straight line between two offsets. InitWidget records the start time and
 * offset that UpdateWidget interpolates from, so it must run first.
 */
#include "framework/gui/PositionChangeEffect.h"

#include "framework/gui/BaseWidget.h"

namespace wz::gui {

CPositionChangeEffect::CPositionChangeEffect(const wz::misc::Vector<float>& target, float duration, float delay,
                                             wz::core::CTimer* parentTimer)
    : m_Target(target), m_Delay(delay), m_StartTime(delay), m_Duration(duration), m_Clock(parentTimer) {}

void CPositionChangeEffect::InitWidget(CBaseWidget& widget) {
  // Each call starts the change anew from now: a second InitWidget does not add the time again.
  m_StartTime = m_Clock.GetTime() + m_Delay;
  m_Start = widget.GetOffset();
}

void CPositionChangeEffect::UpdateWidget(CBaseWidget& widget) {
  const float t = m_Clock.GetTime();
  if (t < m_StartTime + m_Duration) {
    if (m_Duration != 0.0f && t >= m_StartTime) {
      // Moving X from 100 to 300 over 200 ms, 50 ms in: k = 0.25 and X = 150. A zero duration
      // skips this and jumps to the target after the delay.
      const float k = (t - m_StartTime) / m_Duration;
      widget.SetOffset(m_Start.X + (m_Target.X - m_Start.X) * k, m_Start.Y + (m_Target.Y - m_Start.Y) * k);
    }
    return;
  }
  widget.SetOffset(m_Target.X, m_Target.Y);
  SetDead(true);
}

}  // namespace wz::gui
