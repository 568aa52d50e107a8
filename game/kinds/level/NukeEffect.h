#pragma once
// The nuke: a level effect in three phases on its timer (a child of "bonus_main_timer", counting
// up from 0 in each phase). It slows every ball, in play or waiting, to a stop over "pre_time";
// then the level shakes and an explosion goes off at every ball in play; the balls stay still for
// "nuke_time"; then they speed up again over "after_time" to their normal speed. The ball's speed
// factor is its velocity factor. A nuke arriving while one of its name is slowing or blasting is
// refused; one arriving during the speed-up replaces it. The level finishes "nuke_effect" when
// play ends.
//
// Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "game/effects/TimerEffect.h"

namespace q5 {

class CLevel;

class CNukeEffect : public CTimerEffect {
 public:
  enum Phase : int { PhaseSlowDown = 0, PhaseBlast = 1, PhaseSpeedUp = 2 };

  explicit CNukeEffect(const std::wstring& name);

  // Every key present ("time" is not read: the timer counts up); false when "pre_time" is not
  // above 0, else the name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The phase step of the frame.
  void Update() override;
  // Refused without a "pre_time" above 0, and beside a same-named nuke that is slowing or blasting; a same-named nuke speeding up
  // is finished. The timer starts at 0.
  bool OnAttach() override;

  int GetPhase() const { return m_Phase; }
  float GetShakeTime() const { return m_ShakeTime; }
  float GetShakeRadius() const { return m_ShakeRadius; }
  float GetShakePeriod() const { return m_ShakePeriod; }

 private:
  // The shake and one explosion at every ball in play.
  void Blast(CLevel& level);
  void SetBallFactor(CLevel& level, float factor);
  float Time() const;
  void RestartTime();

  float m_PreTime = 0.0f;
  float m_AfterTime = 0.0f;
  float m_NukeTime = 0.0f;
  // Absent, the shake has no length, no radius and no period.
  float m_ShakePeriod = 0.0f;
  float m_ShakeRadius = 0.0f;
  float m_ShakeTime = 0.0f;
  wz::misc::Vector<float> m_Jitter;
  std::wstring m_ExplosionId;
  std::wstring m_ExplosionSound;
  int m_Phase = PhaseSlowDown;
};

}  // namespace q5
