/*
 * Holds one timer per object, attaching it on construction, cloning it on copy and destroying it
 * with the holder.
 */
#include "framework/anim/OwnTimer.h"

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"

namespace wz::misc::anim {

COwnTimer::COwnTimer() {
  wz::core::CTimeManager* manager = wz::core::GetTimeManager();
  if (manager) m_Timer = manager->AttachTimer(std::wstring(), nullptr);
}

COwnTimer::COwnTimer(const COwnTimer& other) {
  if (other.m_Timer) m_Timer = other.m_Timer->Clone(nullptr);
}

COwnTimer& COwnTimer::operator=(const COwnTimer& other) {
  if (this == &other) return *this;
  // The clone is made before the old timer is destroyed, so if cloning throws, this holder still
  // has a valid timer.
  wz::core::CTimer* copy = other.m_Timer ? other.m_Timer->Clone(nullptr) : nullptr;
  if (m_Timer) m_Timer->Destroy();
  m_Timer = copy;
  return *this;
}

COwnTimer::~COwnTimer() {
  if (m_Timer) m_Timer->Destroy();
}

}  // namespace wz::misc::anim
