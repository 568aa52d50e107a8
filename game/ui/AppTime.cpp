/*
 * Asks for the time manager on each call, so no pointer is kept.
 */
#include "game/ui/AppTime.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"

namespace q5 {

float GetAppTime() {
  const wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTime() : 0.0f;
}

}  // namespace q5
