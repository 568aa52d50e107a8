#pragma once
// What the network client widgets (HTTP, SMTP) share between their worker and the main thread:
// the state and progress with their "changed" notifications, the abort and busy flags, and the
// worker thread itself. The worker writes state and progress; the main thread delivers one
// notification per state the worker went through (only the last one after a pause) and one for
// progress changes in between.
//
// The client owns its worker: StopWorker raises the abort flag and joins it, so a client is
// never destroyed under a running transfer.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wz::gui {

// The states shared by the HTTP and SMTP clients.
enum NetClientState : int {
  StateConnecting = 0,
  StateConnectingFailed = 1,
  StateConnectingSuccessful = 2,
  StateTransferring = 3,
  StateTransferringFailed = 4,
  StateTransferringSuccessful = 5,
  StateCancelled = 6,
};

class CNetClientCore {
 public:
  CNetClientCore() = default;
  ~CNetClientCore();  // StopWorker
  CNetClientCore(const CNetClientCore&) = delete;
  CNetClientCore& operator=(const CNetClientCore&) = delete;

  // Values of 7 and above change nothing. Stores the state, queues it and sets changed.
  void SetState(int state);
  // Stores the fraction clamped to 0..1 and sets changed.
  void SetProgress(float fraction);
  // The state; while a notification is delivered, the state it reports.
  int GetState() const;
  float GetProgress() const { return m_Progress.load(); }

  void SetPaused(bool paused);
  bool IsPaused() const { return m_Paused.load(); }
  // Main thread, once per frame: calls `notify` once for each state change since the last call
  // and once for a progress change without one. Nothing while paused.
  void Deliver(const std::function<void()>& notify);

  std::atomic<bool>& AbortFlag() { return m_Abort; }
  bool IsAbortRequested() const { return m_Abort.load(); }
  bool IsBusy() const { return m_Busy.load(); }
  // Sets busy unless it is set already: false when a transfer is still prepared or running.
  bool TryBeginBusy();
  void EndBusy() { m_Busy.store(false); }
  void ClearAbort() { m_Abort.store(false); }

  // Starts the worker (joining the previous, finished one first). Busy must be set.
  // False (busy cleared) when no thread can be started.
  bool StartWorker(std::function<void()> work);
  // Raises the abort flag and waits, sleeping `stepMs` at a time, until busy is clear.
  void Abort(int stepMs);
  // Abort, then joins the worker. Never call it from the worker itself.
  void StopWorker();

 private:
  static constexpr std::size_t kMaxQueued = 16;

  std::atomic<int> m_State{StateConnecting};
  std::atomic<float> m_Progress{0.0f};
  std::atomic<bool> m_Changed{false};
  std::atomic<bool> m_Paused{false};
  std::atomic<bool> m_Abort{false};
  std::atomic<bool> m_Busy{false};
  std::atomic<int> m_Reporting{-1};
  std::mutex m_QueueLock;
  std::vector<int> m_Queue;  // states not yet reported, oldest first
  std::thread m_Worker;
};

}  // namespace wz::gui
