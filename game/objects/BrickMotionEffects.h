#pragma once
// Scripted motion of a brick, each on its own child timer of "animation_timer" (created paused,
// started on attach), so pausing the animation timer group pauses every scripted motion. On
// attach an effect finishes the brick's running effect of the same name and stops the brick's
// key-state animation; only a brick takes them. Times are milliseconds of the effect's timer.
//
// The time manager must outlive the effects. Main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/effects/Effect.h"

namespace q5 {

class CBrick;

// Shared attach rule and timer of the three motions.
class CBrickMotionEffect : public CEffect {
 public:
  explicit CBrickMotionEffect(const std::wstring& name);
  ~CBrickMotionEffect() override = default;

  bool OnAttach() override;

  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

 protected:
  CBrick* Brick() const;
  // The brick's state taken when the motion starts, after its animation stopped.
  virtual void Start(CBrick* brick) = 0;
  // The time since the start; without a timer (no running application) the motion is over.
  float Elapsed(float time) const;

  wz::core::CTimerWrapper m_Timer;
};

// Slides the brick in a straight line from where it is to the target; a time of 0 places it at
// the target at once.
class CBrickMoveEffect : public CBrickMotionEffect {
 public:
  CBrickMoveEffect(const std::wstring& name, float x, float y, float time);
  void Update() override;

 private:
  void Start(CBrick* brick) override;

  wz::misc::Vector<float> m_Start;
  wz::misc::Vector<float> m_Target;
  float m_Time;
};

// Swings the brick about a centre by an angle (radians); with `turnItself` it also turns by it.
class CBrickRotateEffect : public CBrickMotionEffect {
 public:
  CBrickRotateEffect(const std::wstring& name, float cx, float cy, float angle, float time, bool turnItself);
  void Update() override;

 private:
  void Start(CBrick* brick) override;

  wz::misc::Vector<float> m_Start;
  wz::misc::Vector<float> m_Centre;
  float m_Angle;
  float m_Time;
  bool m_TurnItself;
  float m_StartAngle = 0.0f;
};

// Pushes the brick at its centre every update with force x n x step / 1000, n the whole steps
// since the start, until the time has run out (the timer counts down). A step of 0 is 5 ms.
class CBrickApplyForceOverTimeEffect : public CBrickMotionEffect {
 public:
  CBrickApplyForceOverTimeEffect(const std::wstring& name, float fx, float fy, int step, float time);
  void Update() override;
  int GetStep() const { return m_Step; }

 private:
  void Start(CBrick* brick) override;

  wz::misc::Vector<float> m_Force;
  int m_Step;
  float m_Time;
};

}  // namespace q5
