/*
 * Keeps a tree of timers under one unnamed root and drives it from a clock. Update passes the root
 * the time since the previous reading. m_Timers owns the timers, while m_Names finds the named
 * ones. Once the root is removed, Update and Pause no longer reach a timer.
 */
#include "framework/core/TimeManager.h"

#include <vector>

#include "framework/core/Log.h"
#include "platform/os/Clock.h"

namespace wz::core {

namespace {

// The process clock's reading at its first use: every manager on the process clock counts
// from the same point.
double ProcessBaseTime() {
  static const double base = wz::os::SteadyMilliseconds();
  return base;
}

}  // namespace

CTimeManager::CTimeManager() : m_Clock(&wz::os::SteadyMilliseconds), m_BaseTime(ProcessBaseTime()) {
  LogPrintW(GetCoreLog(), LogInfo, L"Time system choose %s", wz::os::SteadyClockName());
  // The shared base may lie far back. For a manager made 5000 ms after it and updated 16 ms later,
  // the first delta is 16, not 5016.
  m_LastTime = ReadClock();
  m_Root = AttachTimer(std::wstring(), nullptr);
}

CTimeManager::CTimeManager(ClockSource clock) : m_Clock(std::move(clock)), m_BaseTime(m_Clock()) {
  m_Root = AttachTimer(std::wstring(), nullptr);
}

CTimeManager::~CTimeManager() {
  for (const CTimer* timer : m_Timers) delete timer;
}

double CTimeManager::ReadClock() const { return m_Clock() - m_BaseTime; }

float CTimeManager::GetTime() const { return static_cast<float>(ReadClock()); }

void CTimeManager::Update() {
  const double now = ReadClock();
  // Subtracting in double before narrowing keeps small deltas precise, however long the clock has
  // run.
  const float delta = static_cast<float>(now - m_LastTime);
  m_LastTime = now;
  if (m_Root) m_Root->Update(delta);
}

void CTimeManager::Pause(bool pause) {
  if (!m_Root) return;
  const bool wasPaused = m_Root->IsPaused();
  m_Root->Pause(pause);
  // Restarting the interval on resume keeps paused time out of the next delta.
  if (wasPaused && !m_Root->IsPaused()) m_LastTime = ReadClock();
}

CTimer* CTimeManager::AttachTimer(const std::wstring& name, CTimer* parent) {
  if (!name.empty() && m_Names.count(name)) {
    LogPrintW(GetCoreLog(), LogWarning, L"Timer with id=\"%s\" already exist!", name.c_str());
    return nullptr;
  }
  if (!parent) parent = m_Root;
  if (parent && !m_Timers.count(parent)) return nullptr;
  CTimer* timer = new CTimer(*this, name, parent);
  m_Timers.insert(timer);
  if (!name.empty()) m_Names[name] = timer;
  if (parent) parent->LinkChild(timer);
  return timer;
}

CTimer* CTimeManager::GetTimer(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  auto found = m_Names.find(name);
  return found == m_Names.end() ? nullptr : found->second;
}

void CTimeManager::RemoveTimer(const CTimer* timer) {
  // The lookup uses only the pointer's value, so a null or already removed timer is ignored.
  auto held = m_Timers.find(timer);
  if (held == m_Timers.end()) return;
  CTimer* target = const_cast<CTimer*>(*held);
  auto named = m_Names.find(target->m_Name);
  if (named != m_Names.end() && named->second == target) m_Names.erase(named);
  if (target->m_Parent && m_Timers.count(target->m_Parent)) target->m_Parent->UnlinkChild(target);
  // Each child's removal unlinks it from this timer, so the loop needs a copy. The target stays in
  // m_Timers until then because the child checks its parent there.
  const std::vector<CTimer*> children(target->m_Children.begin(), target->m_Children.end());
  for (CTimer* child : children) RemoveTimer(child);
  m_Timers.erase(target);
  if (target == m_Root) m_Root = nullptr;
  delete target;
}

}  // namespace wz::core
