/*
 * Looks the timer up by name on each call and keeps no pointer, so callers must allow for null.
 */
#include "game/objects/AnimationTimer.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"

namespace q5 {

wz::core::CTimer* GetObjectAnimationTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"animation_timer") : nullptr;
}

}  // namespace q5
