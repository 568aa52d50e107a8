#include "app/Tick.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace q5 {

CThreadTick::~CThreadTick() {
  RequestStop();
  Join();
}

void CThreadTick::Start() {
  if (m_Thread.joinable()) return;
  m_Run.store(true);
  m_Thread = std::thread([this] { ThreadProc(); });
  // The highest round-robin priority where the process may raise it; an ordinary user may not,
  // and the thread then keeps the normal priority.
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_RR);
  pthread_setschedparam(m_Thread.native_handle(), SCHED_RR, &param);
}

void CThreadTick::ThreadProc() {
  while (m_Run.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_PeriodMs));
    if (!m_Run.load()) break;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Signalled = true;
    }
    m_Signal.notify_one();
  }
}

void CThreadTick::Wait() {
  std::unique_lock<std::mutex> lock(m_Lock);
  // After the stop no tick comes any more: the wait returns at once instead of hanging.
  m_Signal.wait(lock, [this] { return m_Signalled || !m_Run.load(); });
  m_Signalled = false;
}

void CThreadTick::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Run.store(false);
  }
  m_Signal.notify_all();
}

void CThreadTick::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

}  // namespace q5
