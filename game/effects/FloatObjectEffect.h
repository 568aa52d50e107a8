#pragma once
// The float object effect ("float_object_effect"): makes its owner hover by shifting the owner's
// drawing, in both passes, around a circle of the given amplitude that it goes round once per
// period. The shift is left on the renderer: the owner's pass pops it after the owner and its
// later hooks have been drawn, so two such effects add their shifts. Its private timer, under
// "bonus_main_timer", counts up from a random phase.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "framework/core/Vector.h"
#include "game/effects/TimerEffect.h"

namespace q5 {

class CFloatObjectEffect : public CTimerEffect {
 public:
  explicit CFloatObjectEffect(const std::wstring& name = std::wstring());
  ~CFloatObjectEffect() override;

  // "period" (ms), "amplitude" and "clockwise", each when present; then the name. True only with
  // a period above 0. The timed effect's "time" is not read: the timer counts up.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Shift the owner's drawing.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  void PreDraw0(wz::graphics::CRenderer* renderer) override;
  // A random phase in [0, period), then the countdown's start. Refused without a period above 0,
  // which has no phase and no circle.
  bool OnAttach() override;

  // The shift at the private timer's present time.
  wz::misc::Vector<float> GetOffset() const;
  std::int32_t GetPeriod() const { return m_Period; }
  float GetAmplitude() const { return m_Amplitude; }
  bool IsClockwise() const { return m_Clockwise; }

 private:
  std::int32_t m_Period = 0;
  float m_Amplitude = 0.0f;
  bool m_Clockwise = true;
};

}  // namespace q5
