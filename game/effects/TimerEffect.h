#pragma once
// Base for effects that expire: a private timer runs the remaining time down and the effect
// finishes at zero. That timer hangs under a group timer (for example
// "bonus_main_timer"), so pausing the group stops the countdown. It stays paused until the
// effect is attached. Kinds that must not stack (taking the same bonus twice) merge a newcomer
// into the running effect of the same name instead.
//
// The time manager, and the parent timer, must outlive the effect: its destruction destroys the
// private timer. Main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "game/effects/Effect.h"

namespace q5 {

class CTimerEffect : public CEffect {
 public:
  // The private timer is created unnamed under `parent` (null: the time manager's root timer),
  // paused, with time 0 and scale 1. Without a parent and without a running application there
  // is no private timer: the effect then reads as having no time left.
  CTimerEffect(const std::wstring& name, wz::core::CTimer* parent);
  ~CTimerEffect() override = default;

  // "time" (milliseconds, 0 when absent) becomes the remaining time and the timer runs down;
  // then the name, as CEffect::Load.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Finishes the effect when no time is left.
  void Update() override;
  // Starts the countdown.
  bool OnAttach() override;

  wz::core::CTimerWrapper& GetTimer() { return m_Timer; }
  const wz::core::CTimerWrapper& GetTimer() const { return m_Timer; }
  // The private timer's time in milliseconds (0 without a timer).
  float GetRemainingTime() const;
  void SetRemainingTime(float milliseconds);

  // Prolongation, called from a kind's OnAttach (the owner is set, this effect not yet listed):
  // the owner's first running timed effect of this effect's name gets this effect's remaining
  // time added, and this effect finishes. Returns that effect, or null when there is none
  // (nothing changes); the kind's OnAttach then refuses when an effect was returned.
  CTimerEffect* MergeIntoExisting();
  // Takes the other's timing (a clone of its timer under the same parent), finished flag and name.
  void CopySettingsFrom(const CTimerEffect& other);

 private:
  wz::core::CTimerWrapper m_Timer;
};

}  // namespace q5
