/*
 * Turns timer milliseconds into animation time and finds the two key states around a given time.
 * Update, run once per frame, sets the time that GetTime returns; FindSpan answers for whatever
 * time its caller passes. AddKeyState and RemoveKeyState edit two lists together, the sorted key
 * states and the spans joining neighbours. Spans hold plain pointers, so they must let go of a key
 * state before the list releases it.
 */
#include "game/level/Animation.h"

#include <algorithm>
#include <cmath>

#include "framework/core/SettingsGroup.h"
#include "framework/core/Timer.h"

namespace q5 {

CAnimation::CAnimation(wz::core::CTimer* timer) : m_Timer(timer), m_Scratch(new SimpleAnimation) {}

// The copied lists point at the same key states and spans as the source's; only the timer clone
// and the scratch span are new.
CAnimation::CAnimation(const CAnimation& other)
    : m_PlayState(other.m_PlayState),
      m_KeyStates(other.m_KeyStates),
      m_Spans(other.m_Spans),
      m_Behavior(other.m_Behavior),
      m_Timer(other.m_Timer ? other.m_Timer->Clone(nullptr) : nullptr),
      m_Direction(other.m_Direction),
      m_Time(other.m_Time),
      m_Active(other.m_Active),
      m_Scratch(new SimpleAnimation) {}

CAnimation::~CAnimation() {
  if (m_Timer) m_Timer->Destroy();
  // Spans go first because they point at key states without owning them.
  m_Spans.clear();
  m_KeyStates.clear();
}

void CAnimation::Load(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  // An unrecognised word also ends up here, whereas an animation that is never loaded starts with
  // BehaviorOne.
  m_Behavior = BehaviorLoop;
  const std::wstring& behavior = element->GetValue(L"behavior");
  if (behavior == L"one")
    m_Behavior = BehaviorOne;
  else if (behavior == L"loop")
    m_Behavior = BehaviorLoop;
  else if (behavior == L"pingpong")
    m_Behavior = BehaviorPingPong;
  else if (behavior == L"inverse")
    m_Behavior = BehaviorInverse;
}

void CAnimation::PauseTimer(bool pause) {
  if (m_Timer) m_Timer->Pause(pause);
}

void CAnimation::Play() {
  if (m_PlayState == Playing) return;
  PauseTimer(false);
  m_PlayState = Playing;
}

void CAnimation::Pause() {
  if (m_PlayState != Playing) return;
  PauseTimer(true);
  m_PlayState = Paused;
}

void CAnimation::Stop() {
  if (m_PlayState != Stopped) {
    if (m_Timer) m_Timer->SetTime(0.0f);
    // A paused animation has already paused its timer; pausing again would leave one pause over
    // after the single release in Play.
    if (m_PlayState == Playing) PauseTimer(true);
    m_Direction = 1;
    m_PlayState = Stopped;
  }
  m_Time = 0.0f;
}

void CAnimation::Update() {
  if (!m_Active || m_PlayState != Playing) return;
  const float a = static_cast<float>((m_Timer ? m_Timer->GetTime() : 0.0f) / 1000.0);
  if (m_KeyStates.empty()) {
    if (m_Timer) m_Timer->SetTime(0.0f);
    Pause();
    m_Active = false;
    m_Time = 0.0f;
    return;
  }
  const float last = m_KeyStates.back()->GetTime();
  if (a <= last) {
    // With the last key state at 4 s and the timer at 1 s, a backward run gives 3 s.
    const bool backwards = m_Behavior == BehaviorInverse || (m_Behavior == BehaviorPingPong && m_Direction == -1);
    m_Time = backwards ? last - a : a;
    return;
  }
  // The time past the end is dropped, not carried over. For ping-pong with last = 2 and a = 2.03,
  // the timer restarts at 0, the direction becomes -1 and the time is 2; later frames count down
  // as 2 - a.
  if (m_Timer) m_Timer->SetTime(0.0f);
  switch (m_Behavior) {
    case BehaviorOne:
      Pause();
      m_Time = last;
      break;
    case BehaviorPingPong:
      m_Direction = -m_Direction;
      m_Time = m_Direction == -1 ? last : 0.0f;
      break;
    case BehaviorInverse:
      m_Time = last;
      break;
    default:
      m_Time = 0.0f;
      break;
  }
}

namespace {
thread_local unsigned long long t_AddWalkSteps = 0;
}  // namespace

unsigned long long CAnimation::GetAddWalkSteps() { return t_AddWalkSteps; }

bool CAnimation::AddKeyState(const AnimatedObjectStatePtrT& state) {
  if (!state) return false;
  const float time = state->GetTime();
  // Key states read from a file come in time order: one at or after the last is appended without
  // a walk, so loading n states stays linear.
  const bool last = m_KeyStates.empty() || !(m_KeyStates.back()->GetTime() > time);
  std::size_t at = last ? m_KeyStates.size() : 0;
  const std::size_t from = at;
  while (at < m_KeyStates.size() && !(m_KeyStates[at]->GetTime() > time)) ++at;
  t_AddWalkSteps += at - from;
  m_KeyStates.insert(m_KeyStates.begin() + static_cast<std::ptrdiff_t>(at), state);
  CAnimatedObjectState::Changed();

  if (m_KeyStates.size() > 1) {
    CAnimatedObjectState* s = state.get();
    // An appended state starts no span before an existing one and falls inside none.
    for (std::size_t i = 0; !last && i < m_Spans.size(); ++i) {
      ++t_AddWalkSteps;
      SimpleAnimation& span = *m_Spans[i];
      const float firstTime = span.GetFirst()->GetTime();
      if (firstTime > time) {
        m_Spans.insert(m_Spans.begin() + static_cast<std::ptrdiff_t>(i), new SimpleAnimation(s, span.GetFirst()));
        m_Active = true;
        return true;
      }
      if (firstTime < time && time < span.GetSecond()->GetTime()) {
        // Splits the span: with key states at 0 and 4, one added at 1 gives 0 to 1 and 1 to 4. The
        // first half must be built before SetFirst replaces the start it reads.
        SimpleAnimationPtrT added(new SimpleAnimation(span.GetFirst(), s));
        span.SetFirst(s);
        // Both halves keep blending or holding as the whole span did, whatever flag the new state
        // came with.
        s->SetBeginAnimation(added->GetFirst()->IsBeginAnimation());
        m_Spans.insert(m_Spans.begin() + static_cast<std::ptrdiff_t>(i), added);
        m_Active = true;
        return true;
      }
    }
    // The first span takes its ends from the sorted list, since the new state may be the earlier
    // of the two. An appended state is joined to its predecessor: 5 after 0 and 2 adds 2 to 5.
    if (m_Spans.empty() || at == 0)
      m_Spans.push_back(new SimpleAnimation(m_KeyStates[0].get(), m_KeyStates[1].get()));
    else
      m_Spans.push_back(new SimpleAnimation(m_KeyStates[at - 1].get(), s));
  }
  m_Active = true;
  return true;
}

bool CAnimation::RemoveKeyState(CAnimatedObjectState* state) {
  if (!state) return false;
  std::size_t at = 0;
  while (at < m_KeyStates.size() && m_KeyStates[at].get() != state) ++at;
  if (at == m_KeyStates.size()) return false;
  for (std::size_t i = 0; i < m_Spans.size(); ++i) {
    if (m_Spans[i]->GetFirst() != state) continue;
    // Closes the gap: removing 1 from key states 0, 1 and 4 stretches the span 0 to 1 into 0 to 4
    // before the span 1 to 4 is erased.
    if (i > 0) m_Spans[i - 1]->SetSecond(m_Spans[i]->GetSecond());
    m_Spans.erase(m_Spans.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  if (!m_Spans.empty() && m_Spans.back()->GetSecond() == state) m_Spans.pop_back();
  m_KeyStates.erase(m_KeyStates.begin() + static_cast<std::ptrdiff_t>(at));
  CAnimatedObjectState::Changed();
  m_Active = !m_KeyStates.empty();
  return true;
}

SimpleAnimation* CAnimation::FindSpan(float time, std::size_t hint) {
  // Span i joins key states i and i + 1, which lie in time order: the first key state after the
  // time, found by bisection, ends the span holding the time (none before the first key state or
  // from the last on). The hinted span answers when its two key states hold the time between them
  // as the bisection's would. Should the spans not pair up so, the walk over them answers.
  if (hint < m_Spans.size() && hint + 1 < m_KeyStates.size()) {
    SimpleAnimation* span = m_Spans[hint].get();
    const CAnimatedObjectState* first = m_KeyStates[hint].get();
    const CAnimatedObjectState* second = m_KeyStates[hint + 1].get();
    if (!(first->GetTime() > time) && second->GetTime() > time && span->GetFirst() == first &&
        span->GetSecond() == second)
      return span;
  }
  const auto next = std::partition_point(m_KeyStates.begin(), m_KeyStates.end(),
                                         [time](const AnimatedObjectStatePtrT& state) { return !(state->GetTime() > time); });
  // Counts the key states at or before the time, so a span includes its start but not its end.
  // With 0, 2 and 5, time 2 gives 2 and picks span 1 (2 to 5); time 5 gives 3 and falls through to
  // the scratch span.
  const std::size_t at = static_cast<std::size_t>(next - m_KeyStates.begin());
  if (at > 0 && at < m_KeyStates.size()) {
    SimpleAnimation* span = at - 1 < m_Spans.size() ? m_Spans[at - 1].get() : nullptr;
    if (span && span->GetFirst() == m_KeyStates[at - 1].get() && span->GetSecond() == m_KeyStates[at].get()) {
      m_LastSpan = at - 1;
      return span;
    }
    for (const SimpleAnimationPtrT& each : m_Spans)
      if (each->GetFirst()->GetTime() <= time && each->GetSecond()->GetTime() > time) return each.get();
  }
  CAnimatedObjectState* only = nullptr;
  if (m_Spans.empty()) {
    if (m_KeyStates.empty()) return nullptr;
    only = m_KeyStates.front().get();
  } else if (!(time < m_Spans.back()->GetSecond()->GetTime())) {
    only = m_Spans.back()->GetSecond();
  } else if (!(time > m_Spans.front()->GetFirst()->GetTime())) {
    only = m_Spans.front()->GetFirst();
  } else {
    return nullptr;
  }
  // The same state at both ends means there is nothing to blend. The next such lookup on this
  // animation overwrites this span, so callers should not keep it.
  m_Scratch->SetFirst(only);
  m_Scratch->SetSecond(only);
  return m_Scratch.get();
}

CAnimatedObjectState* CAnimation::FindKeyStateAt(float time) const {
  // Returns the earliest match, not the nearest: with states at 1.0 and 1.0008, asking for 1.0008
  // gives the one at 1.0.
  for (const AnimatedObjectStatePtrT& state : m_KeyStates)
    if (std::fabs(state->GetTime() - time) < 0.001f) return state.get();
  return nullptr;
}

void CAnimation::ClearKeyStates() {
  m_Spans.clear();
  m_KeyStates.clear();
  CAnimatedObjectState::Changed();
}

void CAnimation::SetSpanAnimated(SimpleAnimation* span) {
  // The flag lives in the key state, so the change shows in every animation that shares it.
  if (span && span->GetFirst()) span->GetFirst()->SetBeginAnimation(true);
}

void CAnimation::SetSpanStill(SimpleAnimation* span) {
  if (span && span->GetFirst()) span->GetFirst()->SetBeginAnimation(false);
}

}  // namespace q5
