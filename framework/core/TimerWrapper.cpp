/*
 * Ties a timer's lifetime to its handle, cloning on copy and destroying on release or replacement.
 */
#include "framework/core/TimerWrapper.h"

namespace wz::core {

CTimerWrapper::CTimerWrapper(const CTimerWrapper& other)
    : m_Timer(other.m_Timer ? other.m_Timer->Clone(nullptr) : nullptr) {}

CTimerWrapper::~CTimerWrapper() {
  if (m_Timer) m_Timer->Destroy();
}

CTimerWrapper& CTimerWrapper::operator=(CTimer* timer) {
  if (timer == m_Timer) return *this;
  if (m_Timer) m_Timer->Destroy();
  m_Timer = timer;
  return *this;
}

CTimerWrapper& CTimerWrapper::operator=(const CTimerWrapper& other) {
  if (&other == this) return *this;
  // Cloned before the held timer is destroyed, as the source may lie in the subtree that goes with
  // it.
  CTimer* copy = other.m_Timer ? other.m_Timer->Clone(nullptr) : nullptr;
  if (m_Timer) m_Timer->Destroy();
  m_Timer = copy;
  return *this;
}

}  // namespace wz::core
