#include "game/effects/PhasingEffectRenderer.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Timer.h"
#include "game/effects/EffectRendererHelpers.h"

namespace q5 {

CPhasingEffectRenderer::CPhasingEffectRenderer(const boost::intrusive_ptr<CPhasingEffectData>& data,
                                               wz::core::CTimer* parentTimer)
    : CBaseEffectRenderer(data), m_Timer(AttachOwnTimer(parentTimer)), m_Data(data) {}

CPhasingEffectRenderer::~CPhasingEffectRenderer() { ReleaseOwnTimer(m_Timer); }

bool CPhasingEffectRenderer::Update(EffectOwnerState& state) {
  if (!m_Data || !m_Timer) {
    state.color.a = m_CurrentAlpha;
    return false;
  }
  const float period = m_Data->GetPeriod();
  const float change = m_Data->GetAlphaChangeTime();
  const float alpha = static_cast<float>(m_Data->GetAlpha());
  const float t = m_Timer->GetTime();
  // The period is used as a whole number of milliseconds below: one under 1 (or a value that is
  // no number) would divide by zero, so such data do not phase at all.
  const long long wholePeriod = TruncToInt64(period);
  if (wholePeriod == 0 || !std::isfinite(period) || !std::isfinite(change) || !std::isfinite(t)) {
    state.color.a = m_CurrentAlpha;
    return false;
  }
  if (t < period - change) {
    state.color.a = m_CurrentAlpha;
    return false;
  }
  if (t >= period) {
    const long long whole = TruncToInt64(t);
    if ((whole / wholePeriod) % 2 != 0) m_Phased = !m_Phased;
    // The alpha of the data is any integer a file or script gave; the owner's colour takes a channel.
    m_CurrentAlpha = m_Phased ? std::clamp(m_Data->GetAlpha(), 0, 255) : 255;
    state.color.a = m_CurrentAlpha;
    m_Timer->SetTime(static_cast<float>(whole % wholePeriod));
    return false;
  }
  const float f = (period - t) / change;
  const float h = m_Phased ? 255.0f - (255.0f - alpha) * f : alpha + (255.0f - alpha) * f;
  m_CurrentAlpha = ClampToByte(h);
  state.color.a = m_CurrentAlpha;
  return false;
}

}  // namespace q5
