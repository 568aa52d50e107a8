/*
 * Gives an effect its own timer, taken from the given parent, else from the application's time
 * manager, else none at all.
 */
#include "framework/gui/Effect.h"

#include "framework/core/ApplicationServices.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"

namespace wz::gui {

namespace {

wz::core::CTimer* MakeTimer(wz::core::CTimer* parent) {
  if (parent) return parent->AttachTimer(std::wstring());
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  return services ? services->GetTimeManager().AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

CEffectClock::CEffectClock(wz::core::CTimer* parent) : m_Timer(MakeTimer(parent)) {}

// The timer is missing when MakeTimer found neither a parent nor services.
float CEffectClock::GetTime() const { return m_Timer.Get() ? m_Timer.Get()->GetTime() : 0.0f; }

}  // namespace wz::gui
