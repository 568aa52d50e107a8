/*
 * Carries a transfer's state from the worker to the owner's callback. SetState queues the states
 * under a lock, and Deliver takes the whole queue and replays it in order, setting m_Reporting so
 * that GetState inside the callback answers with the state being told, not the newest. Busy must
 * be claimed through TryBeginBusy before StartWorker.
 */
#include "framework/gui/NetClientStatus.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace wz::gui {

CNetClientCore::~CNetClientCore() { StopWorker(); }

void CNetClientCore::SetState(int state) {
  if (state >= 7) return;
  m_State.store(state);
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    // With 16 states waiting, the oldest gives way, so the newest are kept.
    if (m_Queue.size() >= kMaxQueued) m_Queue.erase(m_Queue.begin());
    m_Queue.push_back(state);
  }
  m_Changed.store(true);
}

void CNetClientCore::SetProgress(float fraction) {
  m_Progress.store(std::clamp(fraction, 0.0f, 1.0f));
  m_Changed.store(true);
}

int CNetClientCore::GetState() const {
  const int reporting = m_Reporting.load();
  return reporting >= 0 ? reporting : m_State.load();
}

void CNetClientCore::SetPaused(bool paused) {
  if (!paused && m_Paused.load()) {
    // What happened while paused is told once, with the last state.
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_Queue.size() > 1) m_Queue.erase(m_Queue.begin(), m_Queue.end() - 1);
  }
  m_Paused.store(paused);
}

void CNetClientCore::Deliver(const std::function<void()>& notify) {
  if (m_Paused.load()) return;
  std::vector<int> states;
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    // Swapping empties the queue in one step and lets notify run unlocked, so a callback may call
    // SetState without deadlock.
    states.swap(m_Queue);
  }
  const bool changed = m_Changed.exchange(false);
  if (states.empty()) {
    if (changed) notify();
    return;
  }
  for (int state : states) {
    m_Reporting.store(state);
    notify();
  }
  m_Reporting.store(-1);
}

bool CNetClientCore::TryBeginBusy() {
  bool expected = false;
  return m_Busy.compare_exchange_strong(expected, true);
}

bool CNetClientCore::StartWorker(std::function<void()> work) {
  // Assigning to a std::thread that is still joinable terminates the program, even when its
  // function has returned.
  if (m_Worker.joinable()) m_Worker.join();
  try {
    m_Worker = std::thread(std::move(work));
  } catch (const std::system_error&) {
    m_Busy.store(false);
    return false;
  }
  return true;
}

void CNetClientCore::Abort(int stepMs) {
  m_Abort.store(true);
  while (m_Busy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
}

void CNetClientCore::StopWorker() {
  m_Abort.store(true);
  if (m_Worker.joinable()) m_Worker.join();
  m_Busy.store(false);
}

}  // namespace wz::gui
