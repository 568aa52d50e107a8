/*
 * Finds the shared bonus timer by name and hangs unnamed, paused children on it; a missing manager
 * or parent timer comes back as null instead of a child.
 */
#include "game/kinds/BonusClock.h"

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"

namespace q5 {

wz::core::CTimer* BonusTimer() {
  const wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"bonus_main_timer") : nullptr;
}

wz::core::CTimer* NewPausedBonusChild() {
  wz::core::CTimer* parent = BonusTimer();
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) timer->Pause(true);
  return timer;
}

}  // namespace q5
