#pragma once
// The level's shake: while its time runs down it moves the level's drawing along a circle (one
// turn per period, of the given radius) with a random jitter, through the level's view
// transform; at its end the transform is the identity again. Its timer hangs under the time
// manager's root, so pausing the game's groups does not stop it. Made by the nuke at its blast.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/TimerWrapper.h"
#include "game/effects/Effect.h"

namespace q5 {

class CShakeLevelEffect : public CEffect {
 public:
  // The timer is made paused; a period of 0 or less keeps the circle at its start (phase 0).
  CShakeLevelEffect(float duration, float radius, float period, float jitterX, float jitterY,
                    const std::wstring& name);

  // The timer counts the duration down.
  bool OnAttach() override;
  // The offset for the time left; identity and finished once it is used up.
  void Update() override;

  float GetRemainingTime() const;

 private:
  wz::core::CTimerWrapper m_Timer;
  float m_Period;
  float m_Radius;
  float m_JitterX;
  float m_JitterY;
  float m_Duration;
};

}  // namespace q5
