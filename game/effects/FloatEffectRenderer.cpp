/*
 * Turns the time of a private timer into a point on a circle and moves the renderer there before
 * the owner is drawn. Both passes go through Move, which asks GetOffset for the displacement.
 * Period, amplitude and direction are read from the data on every call, so edits need no new
 * renderer.
 */
#include "game/effects/FloatEffectRenderer.h"

#include <cmath>

#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectRendererHelpers.h"

namespace q5 {

CFloatEffectRenderer::CFloatEffectRenderer(const boost::intrusive_ptr<CFloatEffectData>& data,
                                           wz::core::CTimer* parentTimer)
    : CBaseEffectRenderer(data), m_Timer(AttachOwnTimer(parentTimer)), m_Data(data) {}

// Gives back the timer that the constructor attached; m_Timer must not be used afterwards.
CFloatEffectRenderer::~CFloatEffectRenderer() { ReleaseOwnTimer(m_Timer); }

void CFloatEffectRenderer::PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& /*state*/,
                                    const EffectLightListT& /*lights*/) {
  Move(renderer);
}

void CFloatEffectRenderer::PreDraw0(wz::graphics::CRenderer* renderer) { Move(renderer); }

wz::misc::Vector<float> CFloatEffectRenderer::GetOffset() const {
  const int period = m_Data ? m_Data->GetPeriod() : 0;
  const float amplitude = m_Data ? m_Data->GetAmplitude() : 0.0f;
  // A period of 0 (or below) would divide by zero: such data (from a level or template file, or a
  // script) do not move the owner.
  if (period <= 0 || !std::isfinite(amplitude)) return wz::misc::Vector<float>(0.0f, 0.0f);
  const float t = m_Timer ? m_Timer->GetTime() : 0.0f;
  // m_Data is set from here on, since null data gave a period of 0 and returned above.
  const long long sign = m_Data->GetClockwise() ? 1 : -1;
  // Taking the remainder in whole numbers keeps the angle within one turn however long the timer
  // has run. With period 1000 and time 1250.7, d is 250 when clockwise, the angle is about 1.57
  // and the offset about (0, amplitude); otherwise d is -250 and the offset about (0, -amplitude).
  const long long d = sign * (TruncToInt64(t) % period);
  const float angle = (static_cast<float>(d) / static_cast<float>(period)) * 3.1415f * 2.0f;
  return wz::misc::Vector<float>(amplitude * std::cos(angle), amplitude * std::sin(angle));
}

void CFloatEffectRenderer::Move(wz::graphics::CRenderer* renderer) const {
  if (!m_Data || !renderer) return;
  const wz::misc::Vector<float> offset = GetOffset();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(offset.X, offset.Y));
}

}  // namespace q5
