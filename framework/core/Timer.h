#pragma once
// A node of the time manager's tree of named timers. Each frame a timer takes its parent's delta,
// scales it by k (or stops it while paused), adds it to its total time and passes its own delta
// on to its children, so pausing or slowing a timer does the same to everything below it.
// Timers belong to their CTimeManager, which creates and deletes them.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace wz::core {

class CTimeManager;

class CTimer {
 public:
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  const std::wstring& GetId() const { return m_Name; }
  // A new child timer: the manager's AttachTimer with this timer as the parent.
  CTimer* AttachTimer(const std::wstring& id);
  // The child of that name, or null (also for an empty name).
  CTimer* GetChildTimer(const std::wstring& id) const;

  // Pauses nest: each Pause(true) needs its own Pause(false); a resume never goes below 0.
  void Pause(bool pause);
  bool IsPaused() const { return m_PauseCount != 0; }
  // How many resumes this timer still waits for.
  int GetPauseCount() const { return m_PauseCount; }
  // The timer above this one; null for the root and for a detached timer.
  CTimer* GetParent() const { return m_Parent; }

  float GetK() const { return m_K; }
  void SetK(float k) { m_K = k; }
  // The total time in milliseconds.
  float GetTime() const { return m_TotalTime; }
  void SetTime(float time) { m_TotalTime = time; }
  // This frame's delta in milliseconds (0 while this timer or one above it is paused).
  float GetFrameDelta() const { return m_FrameDelta; }

  // Removes this timer and everything below it from the manager and deletes them.
  void Destroy();
  // Moves this timer (with its subtree) under `parent`; null detaches it from the tree. A move
  // under itself or one of its own descendants, or under another manager's timer, is refused,
  // since it would cut the subtree off in a loop.
  void SetParent(CTimer* parent);
  // A new unnamed copy of this timer and its whole subtree (pause count, total time, frame delta
  // and k) under `parent`, or under this timer's own parent when `parent` is null.
  CTimer* Clone(CTimer* parent);

 private:
  friend class CTimeManager;

  CTimer(CTimeManager& manager, const std::wstring& name, CTimer* parent);
  ~CTimer() = default;

  void Update(float parentDelta);
  void LinkChild(CTimer* child);
  void UnlinkChild(CTimer* child);
  bool IsSelfOrAncestorOf(const CTimer* timer) const;

  CTimeManager& m_Manager;
  std::wstring m_Name;
  std::map<std::wstring, CTimer*> m_NamedChildren;
  // In no particular order: a child leaves by taking the last one's place, so that a frame's walk
  // over thousands of timers is a walk over an array.
  std::vector<CTimer*> m_Children;
  std::size_t m_ChildIndex = 0;  // this timer's place in its parent's m_Children
  int m_PauseCount = 0;
  float m_TotalTime = 0.0f;
  float m_FrameDelta = 0.0f;
  float m_K = 1.0f;
  CTimer* m_Parent = nullptr;
};

}  // namespace wz::core
