/*
 * Fades a widget's colour to a target once a delay has passed, with InitWidget fixing the start
 * colour and time that UpdateWidget blends from until it marks the effect dead.
 */
#include "game/ui/ColorChangeEffect.h"

#include "framework/core/Vector.h"
#include "framework/gui/BaseWidget.h"
#include "game/ui/AppTime.h"

namespace q5 {

namespace {

int BlendChannel(int from, int to, float k) {
  // From 200 to 100 at k 0.25 gives 175.
  const int v = wz::misc::detail::TruncToInt(static_cast<float>(from) + static_cast<float>(to - from) * k);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

wz::graphics::Color BlendColor(const wz::graphics::Color& from, const wz::graphics::Color& to, float k) {
  return wz::graphics::Color(BlendChannel(from.r, to.r, k), BlendChannel(from.g, to.g, k),
                             BlendChannel(from.b, to.b, k), BlendChannel(from.a, to.a, k));
}

CColorChangeEffect::CColorChangeEffect(const wz::graphics::Color& target, float duration, float delay)
    : m_Target(wz::graphics::Color::FromPacked(target.GetPacked())), m_Start(delay), m_Duration(duration) {}

void CColorChangeEffect::InitWidget(wz::gui::CBaseWidget& widget) {
  CEffect::InitWidget(widget);
  m_StartColor = widget.GetColor();
  // Until now m_Start held just the delay; a second call would add the clock again.
  m_Start += GetAppTime();
}

void CColorChangeEffect::UpdateWidget(wz::gui::CBaseWidget& widget) {
  CEffect::UpdateWidget(widget);
  const float now = GetAppTime();
  // Tested first, so the fade ends on the exact target and a zero duration jumps there without
  // dividing.
  if (now >= m_Start + m_Duration) {
    widget.SetColor(m_Target);
    SetDead(true);
  } else if (m_Duration != 0.0f && now >= m_Start) {
    widget.SetColor(BlendColor(m_StartColor, m_Target, (now - m_Start) / m_Duration));
  }
}

}  // namespace q5
