/*
 * Plays a clip of key states by turning the timer's reading into a clip time and applying the
 * state that belongs to it. GetTime does the mapping by type and direction; ApplyTime finds the
 * keys around the result, blends them into m_Current and passes that to ApplyState. UpdateState is
 * the step for each frame and does nothing while the clip time stands still. The code relies on
 * the keys being in ascending order of time, which InsertKeyState keeps.
 */
#include "framework/anim/AnimatedObject.h"

#include <cstdint>
#include <limits>
#include <string>

#include "framework/anim/ClipObjectState.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "framework/core/Vector.h"

namespace wz::misc::anim {

namespace {

// Clip times are computed in 64 bits (P + 1 and 2 P overflow an int for the largest key times)
// and then kept within the int range.
int SaturateToInt(std::int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Counted per thread: the walk to a clip time runs every frame, and a plain add costs nothing there.
thread_local unsigned long long t_KeyStateSteps = 0;

}  // namespace

unsigned long long KeyStateSteps() { return t_KeyStateSteps; }

template <class StateT>
CAnimatedObject<StateT>::CAnimatedObject() {
  Stop();
}

// m_Prev and m_Next are not copied, because they point into the other object's key list.
template <class StateT>
CAnimatedObject<StateT>::CAnimatedObject(const CAnimatedObject& other)
    : m_KeyStates(other.m_KeyStates),
      m_Type(other.m_Type),
      m_Direction(other.m_Direction),
      m_LastTime(other.m_LastTime),
      m_Current(other.m_Current),
      m_Timer(other.m_Timer) {}

template <class StateT>
CAnimatedObject<StateT>::~CAnimatedObject() {
  ClearKeyStates();
}

template <class StateT>
void CAnimatedObject<StateT>::Play() {
  if (m_Timer && m_Timer->IsPaused()) m_Timer->Pause(false);
}

template <class StateT>
void CAnimatedObject<StateT>::Pause() {
  if (m_Timer && !m_Timer->IsPaused()) m_Timer->Pause(true);
}

template <class StateT>
void CAnimatedObject<StateT>::Stop() {
  if (!m_Timer) return;
  m_Timer->SetTime(0.0f);
  if (!m_Timer->IsPaused()) m_Timer->Pause(true);
}

template <class StateT>
void CAnimatedObject<StateT>::SetAnimationType(AnimationTypes type) {
  // The unsigned comparison also turns negative values away; a rejected value leaves the current
  // type.
  if (static_cast<unsigned>(type) < 3u) m_Type = type;
}

template <class StateT>
void CAnimatedObject<StateT>::SetAnimationDirection(AnimationDirections direction) {
  if (static_cast<unsigned>(direction) < 2u) m_Direction = direction;
}

// P is the time of the last key. With P = 100, Once holds at 100; Loop wraps after P + 1 steps, so
// 100 still shows the last key and 101 gives 0; PingPong at 130 gives 70 forward and 30 backward.
// A P of 0 or less returns early, which also keeps 2 * P from being a zero divisor.
template <class StateT>
int CAnimatedObject<StateT>::GetTime() const {
  if (m_KeyStates.empty()) return 0;
  const std::int64_t p = m_KeyStates.back().Time;
  if (p <= 0) return 0;
  const std::int64_t t = wz::misc::detail::TruncToInt(m_Timer ? m_Timer->GetTime() : 0.0f);
  const bool backward = m_Direction == AnimationDirectionBackward;
  switch (m_Type) {
    case AnimationTypeOnce: {
      const std::int64_t r = t < 0 ? 0 : (t > p ? p : t);
      return SaturateToInt(backward ? p - r : r);
    }
    case AnimationTypeLoop: {
      const std::int64_t m = t % (p + 1);
      return SaturateToInt(backward ? p - m : m);
    }
    case AnimationTypePingPong: {
      const std::int64_t m = t % (2 * p);
      if (backward) return SaturateToInt(m <= p ? p - m : m - p);
      return SaturateToInt(m <= p ? m : 2 * p - m);
    }
  }
  return 0;
}

template <class StateT>
int CAnimatedObject<StateT>::GetPeriodTime() const {
  if (m_KeyStates.empty()) return 0;
  const std::int64_t p = m_KeyStates.back().Time;
  if (p <= 0) return 0;
  return SaturateToInt(m_Type == AnimationTypePingPong ? 2 * p : p);
}

template <class StateT>
void CAnimatedObject<StateT>::SetTime(int time, bool apply) {
  if (m_KeyStates.empty()) return;
  // This sets the timer, not the clip time: in a forward PingPong with P = 100, a time of 150
  // applies 50.
  if (m_Timer) m_Timer->SetTime(static_cast<float>(time));
  if (apply) ApplyTime(GetTime());
}

template <class StateT>
bool CAnimatedObject<StateT>::InsertKeyState(int time, bool interpolate, const StateT& state, bool apply) {
  auto place = m_KeyStates.begin();
  unsigned long long steps = 0;
  // Stops at the first later key, so inserting before it keeps the order. A time already taken is
  // refused and the list stays as it was.
  for (; place != m_KeyStates.end() && place->Time <= time; ++place, ++steps) {
    if (place->Time == time) {
      t_KeyStateSteps += steps;
      return false;
    }
  }
  t_KeyStateSteps += steps;
  KeyState key;
  key.Time = time;
  key.Interpolate = interpolate;
  key.State = state;
  m_KeyStates.insert(place, key);
  if (apply) ApplyTime(GetTime());
  return true;
}

template <class StateT>
bool CAnimatedObject<StateT>::DeleteKeyState(KeyState* key, bool apply) {
  for (auto it = m_KeyStates.begin(); it != m_KeyStates.end(); ++it) {
    if (&*it != key) continue;
    // The last application's references must not outlive the entry.
    if (m_Prev == key) m_Prev = nullptr;
    if (m_Next == key) m_Next = nullptr;
    m_KeyStates.erase(it);
    if (apply) ApplyTime(GetTime());
    return true;
  }
  return false;
}

template <class StateT>
typename CAnimatedObject<StateT>::KeyState* CAnimatedObject<StateT>::FindKeyState(int time) {
  for (KeyState& key : m_KeyStates) {
    if (key.Time == time) return &key;
  }
  return nullptr;
}

template <class StateT>
void CAnimatedObject<StateT>::ClearKeyStates() {
  m_KeyStates.clear();
  m_Prev = m_Next = nullptr;
  // Matches the 0 that GetTime returns without keys, so UpdateState has nothing to apply.
  m_LastTime = 0;
  Stop();
}

template <class StateT>
void CAnimatedObject<StateT>::UpdateState() {
  const int t = GetTime();
  // Key changes made without apply show only once the clip time differs from the last one applied.
  if (t != m_LastTime) ApplyTime(t);
}

template <class StateT>
void CAnimatedObject<StateT>::ApplyTime(int t) {
  m_LastTime = t;
  m_Prev = m_Next = nullptr;
  if (m_KeyStates.empty()) return;
  auto next = m_KeyStates.begin();
  unsigned long long steps = 0;
  // Finds the first key at or after t. Past the last key there is no m_Next and the last state
  // holds; at or before the first, both pointers name that key.
  for (; next != m_KeyStates.end() && next->Time < t; ++next) ++steps;
  t_KeyStateSteps += steps;
  if (next == m_KeyStates.end()) {
    m_Prev = &m_KeyStates.back();
  } else {
    m_Next = &*next;
    m_Prev = next == m_KeyStates.begin() ? m_Next : &*std::prev(next);
  }
  m_Current = m_Prev->State;
  if (m_Next && m_Prev->Interpolate) {
    // Keys at 100 and 200 with t = 150 give 0.5. Equal times mean both pointers name one key,
    // where the division would be 0 by 0. The differences are taken in double, as they could
    // overflow an int.
    const float k = m_Prev->Time == m_Next->Time
                        ? 0.0f
                        : static_cast<float>(static_cast<double>(t) - m_Prev->Time) /
                              static_cast<float>(static_cast<double>(m_Next->Time) - m_Prev->Time);
    InterpolateState(k, m_Current);
  }
  ApplyState(m_Current);
}

// The member definitions are visible only here, so another state type needs its own instantiation
// line.
template class CAnimatedObject<CClipObjectState>;

}  // namespace wz::misc::anim
