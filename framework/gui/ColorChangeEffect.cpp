/*
 * Blends a widget's colour towards a target by the effect clock: InitWidget records the start time
 * and colour, and each UpdateWidget computes the colour afresh from those, so rounding does not
 * build up.
 */
#include "framework/gui/ColorChangeEffect.h"

#include "framework/core/Vector.h"
#include "framework/gui/BaseWidget.h"

namespace wz::gui {

namespace {

// Linear blend of one channel: from 200 to 100 at k = 0.25 gives 175.
int Between(int from, int to, float k) {
  return wz::misc::detail::TruncToInt(static_cast<float>(from) + static_cast<float>(to - from) * k);
}

}  // namespace

CColorChangeEffect::CColorChangeEffect(const wz::graphics::Color& target, float duration, float delay,
                                       wz::core::CTimer* parentTimer)
    : m_Target(target), m_Delay(delay), m_StartTime(delay), m_Duration(duration), m_Clock(parentTimer) {}

void CColorChangeEffect::InitWidget(CBaseWidget& widget) {
  // Each call starts the change anew from now: a second InitWidget does not add the time again.
  m_StartTime = m_Clock.GetTime() + m_Delay;
  m_Start = widget.GetColor();
}

void CColorChangeEffect::UpdateWidget(CBaseWidget& widget) {
  const float t = m_Clock.GetTime();
  if (t < m_StartTime + m_Duration) {
    // During the delay the widget's colour is left untouched.
    if (m_Duration != 0.0f && t >= m_StartTime) {
      const float k = (t - m_StartTime) / m_Duration;
      widget.SetColor(wz::graphics::Color(Between(m_Start.r, m_Target.r, k), Between(m_Start.g, m_Target.g, k),
                                          Between(m_Start.b, m_Target.b, k), Between(m_Start.a, m_Target.a, k)));
    }
    return;
  }
  // The exact target is written once the time is up, however late this update comes.
  widget.SetColor(m_Target);
  SetDead(true);
}

}  // namespace wz::gui
