#pragma once
// An owning handle of one timer: destroying the handle, or giving it another timer, destroys
// the timer it held together with its subtree. A copy holds a clone of the other's timer.

#include "framework/core/Timer.h"

namespace wz::core {

class CTimerWrapper {
 public:
  // Takes the timer over (null gives an empty handle).
  CTimerWrapper(CTimer* timer = nullptr) : m_Timer(timer) {}
  // Holds a new clone of the other's timer (empty when the other is empty).
  explicit CTimerWrapper(const CTimerWrapper& other);
  ~CTimerWrapper();

  // Destroys the held timer, then holds `timer`.
  CTimerWrapper& operator=(CTimer* timer);
  // Deep copy: this wrapper now holds a clone of the other's timer.
  CTimerWrapper& operator=(const CTimerWrapper& other);

  CTimer* Get() { return m_Timer; }
  const CTimer* Get() const { return m_Timer; }

 private:
  CTimer* m_Timer;
};

}  // namespace wz::core
