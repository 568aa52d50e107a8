/*
 * Computes a widget's offset from absolute application time rather than by adding steps, so a long
 * frame does not lengthen the move.
 */
#include "game/ui/PositionChangeEffect.h"

#include "framework/gui/BaseWidget.h"
#include "game/ui/AppTime.h"

namespace q5 {

CPositionChangeEffect::CPositionChangeEffect(const wz::misc::Vector<float>& target, float duration, float delay)
    : m_Target(target), m_Start(delay), m_Duration(duration) {}

void CPositionChangeEffect::InitWidget(wz::gui::CBaseWidget& widget) {
  CEffect::InitWidget(widget);
  m_StartOffset = widget.GetOffset();
  m_Start += GetAppTime();
}

void CPositionChangeEffect::UpdateWidget(wz::gui::CBaseWidget& widget) {
  CEffect::UpdateWidget(widget);
  const float now = GetAppTime();
  // Tested first, so a zero duration jumps straight to the target once the delay is over and never
  // reaches the division.
  if (now >= m_Start + m_Duration) {
    widget.SetOffset(m_Target.X, m_Target.Y);
    SetDead(true);
  } else if (m_Duration != 0.0f && now >= m_Start) {
    // With start 2, duration 4 and now 3, k is 0.25, so a move from 10 to 30 stands at 15.
    const float k = (now - m_Start) / m_Duration;
    widget.SetOffset(m_StartOffset.X + (m_Target.X - m_StartOffset.X) * k,
                     m_StartOffset.Y + (m_Target.Y - m_StartOffset.Y) * k);
  }
}

}  // namespace q5
