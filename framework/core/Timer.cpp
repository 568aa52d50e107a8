/*
 * Passes each frame's delta down a tree of timers and keeps the links of that tree. Creation and
 * removal go through the manager, while moving a timer is done here by unlinking it from one
 * parent and linking it to another. A child's stored index must match its slot in the parent's
 * array, which LinkChild and UnlinkChild maintain together.
 */
#include "framework/core/Timer.h"

#include <vector>

#include "framework/core/TimeManager.h"

namespace wz::core {

namespace {

// The state of a subtree, taken before cloning so that a clone placed inside the subtree it
// copies is not copied again.
struct TimerImage {
  int pauseCount;
  float totalTime;
  float frameDelta;
  float k;
  std::vector<TimerImage> children;
};

}  // namespace

CTimer::CTimer(CTimeManager& manager, const std::wstring& name, CTimer* parent)
    : m_Manager(manager), m_Name(name), m_Parent(parent) {}

CTimer* CTimer::AttachTimer(const std::wstring& id) { return m_Manager.AttachTimer(id, this); }

CTimer* CTimer::GetChildTimer(const std::wstring& id) const {
  if (id.empty()) return nullptr;
  auto found = m_NamedChildren.find(id);
  return found == m_NamedChildren.end() ? nullptr : found->second;
}

void CTimer::Pause(bool pause) {
  if (pause)
    ++m_PauseCount;
  else if (m_PauseCount > 0)
    --m_PauseCount;
}

void CTimer::Destroy() { m_Manager.RemoveTimer(this); }

void CTimer::SetParent(CTimer* parent) {
  if (parent && (&parent->m_Manager != &m_Manager || IsSelfOrAncestorOf(parent))) return;
  // Unlinking comes first because it finds the slot through m_ChildIndex, which LinkChild
  // overwrites.
  if (m_Parent) m_Parent->UnlinkChild(this);
  m_Parent = parent;
  if (parent) parent->LinkChild(this);
}

CTimer* CTimer::Clone(CTimer* parent) {
  struct Copier {
    static TimerImage Take(const CTimer& timer) {
      TimerImage image{timer.m_PauseCount, timer.m_TotalTime, timer.m_FrameDelta, timer.m_K, {}};
      image.children.reserve(timer.m_Children.size());
      for (const CTimer* child : timer.m_Children) image.children.push_back(Take(*child));
      return image;
    }
    static CTimer* Build(CTimeManager& manager, const TimerImage& image, CTimer* parent) {
      // The empty name keeps the clone from being refused, since the manager rejects a name
      // already taken.
      CTimer* timer = manager.AttachTimer(std::wstring(), parent);
      if (!timer) return nullptr;
      for (const TimerImage& child : image.children) Build(manager, child, timer);
      timer->m_PauseCount = image.pauseCount;
      timer->m_TotalTime = image.totalTime;
      timer->m_FrameDelta = image.frameDelta;
      timer->m_K = image.k;
      return timer;
    }
  };
  const TimerImage image = Copier::Take(*this);
  return Copier::Build(m_Manager, image, parent ? parent : m_Parent);
}

void CTimer::Update(float parentDelta) {
  // With k 0.5, a parent delta of 16 gives 8, and a child with k 2 gets 16 again. A paused timer
  // hands down 0, which stops its subtree without touching the children's pause counts.
  m_FrameDelta = m_PauseCount != 0 ? 0.0f : m_K * parentDelta;
  m_TotalTime += m_FrameDelta;
  for (CTimer* child : m_Children) child->Update(m_FrameDelta);
}

void CTimer::LinkChild(CTimer* child) {
  child->m_ChildIndex = m_Children.size();
  m_Children.push_back(child);
  if (!child->m_Name.empty()) m_NamedChildren[child->m_Name] = child;
}

void CTimer::UnlinkChild(CTimer* child) {
  const std::size_t i = child->m_ChildIndex;
  if (i < m_Children.size() && m_Children[i] == child) {
    // Removing B from A, B, C, D moves D into slot 1 and gives it index 1. A child already last is
    // written over itself, then popped.
    CTimer* last = m_Children.back();
    m_Children[i] = last;
    last->m_ChildIndex = i;
    m_Children.pop_back();
  }
  auto named = m_NamedChildren.find(child->m_Name);
  // The entry may belong to a later child linked under the same name, so it goes only if it is
  // this one.
  if (named != m_NamedChildren.end() && named->second == child) m_NamedChildren.erase(named);
}

bool CTimer::IsSelfOrAncestorOf(const CTimer* timer) const {
  for (; timer; timer = timer->m_Parent)
    if (timer == this) return true;
  return false;
}

}  // namespace wz::core
