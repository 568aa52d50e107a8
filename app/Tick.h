#pragma once
// The game's frame tick: a thread that signals an auto-reset event every 20 ms, and the wait for
// it that paces the frames at about 50 per second. Tests put a tick of their own in its place.
//
// Threads: Start, Wait, RequestStop and Join on the main thread; the tick thread only signals.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace q5 {

class ITick {
 public:
  virtual ~ITick() = default;
  virtual void Start() = 0;
  // Blocks until the next tick (no time limit).
  virtual void Wait() = 0;
  // Clears the run flag: the thread ends after at most one more period.
  virtual void RequestStop() = 0;
  // Waits for the thread to end.
  virtual void Join() = 0;
};

class CThreadTick : public ITick {
 public:
  explicit CThreadTick(int periodMs = 20) : m_PeriodMs(periodMs) {}
  ~CThreadTick() override;
  void Start() override;
  void Wait() override;
  void RequestStop() override;
  void Join() override;
  bool IsRunning() const { return m_Run.load(); }

 private:
  void ThreadProc();

  const int m_PeriodMs;
  // Main thread writes, tick thread reads.
  std::atomic<bool> m_Run{false};
  std::mutex m_Lock;
  std::condition_variable m_Signal;
  bool m_Signalled = false;
  std::thread m_Thread;
};

}  // namespace q5
