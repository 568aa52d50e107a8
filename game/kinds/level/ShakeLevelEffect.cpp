/*
 * Turns the time left on a countdown timer into a level offset on each update: a point on a circle
 * plus random jitter. The constructor makes the timer and holds it paused, OnAttach loads the
 * duration and starts it, and Update reads it until nothing is left, then resets the level's
 * transform and marks the effect finished.
 */
#include "game/kinds/level/ShakeLevelEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/TimeManager.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

// Without a time manager the result is null; the time left then reads as 0, so the first Update
// ends the effect.
wz::core::CTimer* MakeRootChild() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

CShakeLevelEffect::CShakeLevelEffect(float duration, float radius, float period, float jitterX, float jitterY,
                                     const std::wstring& name)
    : CEffect(name),
      m_Timer(MakeRootChild()),
      m_Period(period),
      m_Radius(radius),
      m_JitterX(jitterX),
      m_JitterY(jitterY),
      m_Duration(duration) {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(true);
}

bool CShakeLevelEffect::OnAttach() {
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(m_Duration);
    timer->SetK(-1.0f);
    timer->Pause(false);
  }
  return true;
}

float CShakeLevelEffect::GetRemainingTime() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

void CShakeLevelEffect::Update() {
  auto* level = dynamic_cast<CLevel*>(GetOwner());
  const float t = GetRemainingTime();
  // Written as a negation so that a NaN time also ends the effect.
  if (!(t > 0.0f)) {
    if (level) level->SetTransform(wz::misc::MatrixIdentity());
    SetFinished(true);
    return;
  }
  // 6.28 for a turn, as the shake has always used; no period leaves the phase at 0.
  const double phase = m_Period > 0.0f ? std::fmod(static_cast<double>(t), m_Period) / m_Period * 6.28 : 0.0;
  const double ry = static_cast<double>(wz::misc::Rand()) / wz::misc::kRandMax;
  // The jitter is centred on the circle: with m_JitterY at 4 it runs from +2 (ry 0) down to -2 (ry
  // 1).
  const double y = std::sin(phase) * m_Radius + m_JitterY / 2.0 - ry * m_JitterY;
  const double rx = static_cast<double>(wz::misc::Rand()) / wz::misc::kRandMax;
  const double x = std::cos(phase) * m_Radius + m_JitterX / 2.0 - rx * m_JitterX;
  float fx = static_cast<float>(x);
  float fy = static_cast<float>(y);
  // Values read from data are finite, but their sums can still overflow a float.
  if (!std::isfinite(fx) || !std::isfinite(fy)) fx = fy = 0.0f;
  if (level) level->SetTransform(wz::misc::MatrixTranslation(fx, fy));
}

}  // namespace q5
