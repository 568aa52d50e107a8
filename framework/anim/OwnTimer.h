#pragma once
// A timer that belongs to one clip object alone: an unnamed child of the root timer of the
// running application's time manager, destroyed with its holder. A copy gets a timer of its own,
// started at the original's time with the same pause count, so that copies run side by side and
// destroying one never stops another. Without a time manager there is no timer: the time reads 0
// and pausing does nothing. Every holder must go before the time manager does. Main thread only.

#include "framework/core/Timer.h"

namespace wz::misc::anim {

class COwnTimer {
 public:
  COwnTimer();
  COwnTimer(const COwnTimer& other);
  COwnTimer& operator=(const COwnTimer& other);
  ~COwnTimer();

  wz::core::CTimer* get() const { return m_Timer; }
  wz::core::CTimer* operator->() const { return m_Timer; }
  explicit operator bool() const { return m_Timer != nullptr; }

 private:
  wz::core::CTimer* m_Timer = nullptr;
};

}  // namespace wz::misc::anim
