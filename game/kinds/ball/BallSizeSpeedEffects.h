#pragma once
// Timed ball effects that alter size or speed.
// - CBallChangeSizeEffect moves the ball one size step up or down, its diameter and mass sliding
//   over the effect's time; the new size stays. A timed effect in the ball's effect list only: it
//   is not cloned with the ball.
// - CBallChangeSpeedEffect slides the speed from its value at attach towards that value plus a
//   delta (clamped to the difficulty's limits) and leaves it there. Taking the same bonus again
//   restarts the ramp from the present speed.
// - CIncressBallSpeedEffect, made by code for a ball that passes a direction changer: a speed
//   boost that rises, holds and falls, with a particle trail under the ball that fades in the
//   level when the effect ends.
//
// Main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "game/effects/TimerEffect.h"
#include "game/objects/BallEffect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CBall;
class CBallDirectionChanger;

class CBallChangeSizeEffect : public CTimerEffect {
 public:
  // Counts down directly under "bonus_main_timer".
  explicit CBallChangeSizeEffect(const std::wstring& name);

  // "time" and "name", then "grow" when present. False for a time that is not above 0.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a ball and at the last size in the effect's direction; otherwise the
  // size index moves one step at once and the body follows in Update.
  bool OnAttach() override;
  // Diameter, mass and trail scale between the start and the target by the remaining share of
  // the time; exactly the target at the end.
  void Update() override;

  bool IsGrow() const { return m_Grow; }
  float GetDuration() const { return m_Duration; }

 private:
  CBall* GetBall() const;

  float m_StartDiameter = 0.0f;
  float m_TargetDiameter = 0.0f;
  float m_Duration = 0.0f;
  bool m_Grow = true;
  float m_StartMass = 0.0f;
  float m_TargetMass = 0.0f;
};

class CBallChangeSpeedEffect : public CBallEffect {
 public:
  // The limits are the difficulty's "ball_min_speed" and "ball_max_speed" at construction.
  explicit CBallChangeSpeedEffect(const std::wstring& name);

  // "time" and "name", then "delta_speed" when present. False for a time that is not above 0.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a ball. A running speed effect of this name and kind is re-targeted
  // (when the target moves by more than 0.01) and this one is refused.
  bool OnAttach() override;
  // The ramp; the level's ball limits once the speed is within 0.1 of the maximum.
  void Update() override;
  CBallEffectPtrT Clone() const override;

  // The minimum below it, else the maximum above it, else the speed.
  float ClampSpeed(float speed) const;

  float GetStartSpeed() const { return m_StartSpeed; }
  float GetTargetSpeed() const { return m_TargetSpeed; }
  float GetDuration() const { return m_Duration; }
  float GetDeltaSpeed() const { return m_DeltaSpeed; }
  float GetMinSpeed() const { return m_MinSpeed; }
  float GetMaxSpeed() const { return m_MaxSpeed; }

 private:
  float m_StartSpeed = 0.0f;
  float m_TargetSpeed = 0.0f;
  float m_Duration = 0.0f;
  float m_DeltaSpeed = 0.0f;
  float m_MinSpeed = 10.0f;
  float m_MaxSpeed = 1010.0f;
};

class CIncressBallSpeedEffect : public CEffect {
 public:
  // Total time, boost reached after the rise, rise and fall times (both 0 when they do not fit in
  // the total), the changer that made it. The trail is the "effect" "DirectionChangerBallTrail"
  // of "Effects", on timers under "bonus_main_timer". The private timer counts up from 0, paused
  // until attachment.
  CIncressBallSpeedEffect(float totalTime, float speedIncrease, float accelerationTime, float decelerationTime,
                          CBallDirectionChanger* changer, const std::wstring& name);
  ~CIncressBallSpeedEffect() override;

  CBallDirectionChanger* GetChanger() const { return m_Changer; }
  void SetChanger(CBallDirectionChanger* changer) { m_Changer = changer; }

  // Starts the private timer.
  bool OnAttach() override;
  // A fading copy of the trail goes to the ball's level, at layer 200.
  void OnDetach() override;
  // The trail, under the ball.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  // Rise, hold and fall of the ball's speed boost; finished once the elapsed time passes the
  // total.
  void Update() override;

  float GetTotalTime() const { return m_TotalTime; }
  float GetAccelerationTime() const { return m_AccelerationTime; }
  float GetDecelerationTime() const { return m_DecelerationTime; }
  float GetSpeedIncrease() const { return m_SpeedIncrease; }
  wz::core::CTimer* GetPrivateTimer() { return m_Timer.Get(); }
  CCompositeParticleSystem& GetTrail() { return *m_Trail; }

 private:
  CBall* GetBall() const;

  wz::core::CTimerWrapper m_Timer;
  float m_TotalTime;
  float m_AccelerationTime;
  float m_DecelerationTime;
  float m_SpeedIncrease;
  CCompositeParticleSystemPtrT m_Trail;
  CBallDirectionChanger* m_Changer;
};

}  // namespace q5
