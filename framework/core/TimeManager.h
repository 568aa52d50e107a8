#pragma once
// The time manager: owns the tree of timers, reads the clock once per frame and pushes the
// elapsed time down the tree from its root timer.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/Timer.h"

namespace wz::core {

class CTimeManager {
 public:
  // A clock reading in milliseconds, monotonic.
  using ClockSource = std::function<double()>;

  // Runs on the process clock (the monotonic steady clock), shared by every manager.
  CTimeManager();
  // Runs on the given clock (tests drive time by hand through it).
  explicit CTimeManager(ClockSource clock);
  ~CTimeManager();
  CTimeManager(const CTimeManager&) = delete;
  CTimeManager& operator=(const CTimeManager&) = delete;

  // Milliseconds since the clock was initialised.
  float GetTime() const;
  // The per-frame step: measures the time since the previous update and updates the tree.
  void Update();
  // Pauses or resumes the root timer. On the resume that ends the pause the time spent paused
  // is dropped, so it never reaches the timers as one frame's delta.
  void Pause(bool pause);

  // A new timer under `parent` (null: the root timer). Null when the name is not empty and
  // already taken (logged as a warning) or when the parent is not one of this manager's timers.
  CTimer* AttachTimer(const std::wstring& name, CTimer* parent);
  // The timer of that name anywhere in the tree, or null (also for an empty name).
  CTimer* GetTimer(const std::wstring& name) const;
  // Removes and deletes the timer and every timer below it; nothing for a timer this manager
  // does not hold.
  void RemoveTimer(const CTimer* timer);
  // How many timers the tree holds, the root included.
  std::size_t GetTimerCount() const { return m_Timers.size(); }
  // True when `timer` is one of this manager's timers (compared by address, never read).
  bool HoldsTimer(const CTimer* timer) const { return m_Timers.count(timer) != 0; }

 private:
  double ReadClock() const;

  ClockSource m_Clock;
  double m_BaseTime = 0.0;
  std::unordered_set<const CTimer*> m_Timers;  // every timer of the tree; the manager deletes them
  std::unordered_map<std::wstring, CTimer*> m_Names;
  CTimer* m_Root = nullptr;
  // Kept in double precision so that frame deltas stay exact however long the program runs.
  double m_LastTime = 0.0;
};

}  // namespace wz::core
