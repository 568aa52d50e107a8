/*
 * Time flows one way here: UpdateAnimation advances the animation, ApplyTime finds the span of key
 * states around the new time and computes a blend coefficient, and ApplyStates shows the result.
 * The last applied time is remembered to skip repeated work. Key states come either from
 * AddKeyState, which captures the object as it is now, or from Load. Both depend on CreateState,
 * so a kind that does not override it gets none.
 */
#include "game/level/AnimatedObject.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"

namespace q5 {

namespace {

// Without a parent the timer hangs under the time manager's root. With no manager either, the
// result is null.
wz::core::CTimer* MakeAnimationTimer(wz::core::CTimer* parent) {
  if (parent) return parent->AttachTimer(std::wstring());
  wz::core::CTimeManager* manager = wz::core::GetTimeManager();
  return manager ? manager->AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

CAnimatedObject::CAnimatedObject(wz::core::CTimer* parentTimer) : m_Animation(MakeAnimationTimer(parentTimer)) {}

// The path pointer is copied as it is, so both objects follow the same path, which must outlive
// them both.
CAnimatedObject::CAnimatedObject(const CAnimatedObject& other)
    : m_Animation(other.m_Animation),
      m_AppliedTime(other.m_AppliedTime),
      m_Path(other.m_Path),
      m_Snap(other.m_Snap),
      m_PathLocation(other.m_PathLocation) {}

void CAnimatedObject::AddKeyState(float time) {
  AnimatedObjectStatePtrT state = CreateState();
  if (!state) return;
  state->SetTime(time);
  // The time and properties are filled in before the animation receives the state, so it is
  // complete when added.
  StoreState(*state);
  m_Animation.AddKeyState(state);
}

bool CAnimatedObject::RemoveKeyState(CAnimatedObjectState* state) {
  if (!state) return false;
  return m_Animation.RemoveKeyState(state);
}

void CAnimatedObject::StoreState(CAnimatedObjectState& state) { state.SetPathLocation(m_PathLocation); }

void CAnimatedObject::Load(const wz::core::CSettingsGroup* element) {
  if (!element) return;
  m_Animation.Load(element->GetChildRef(L"animation"));
  const wz::core::CSettingsGroup* state = element->GetChildRef(L"state", true);
  for (; state; state = state->GetNextSiblingRef()) {
    // A sibling of another name among them is no key state.
    if (state->GetId() != L"state") continue;
    AnimatedObjectStatePtrT keyState = CreateState();
    // A kind that makes no key states keeps none from its element either.
    if (!keyState) return;
    keyState->Load(state);
    m_Animation.AddKeyState(keyState);
  }
}

AnimatedObjectStatePtrT CAnimatedObject::CreateState() { return AnimatedObjectStatePtrT(); }

bool CAnimatedObject::ApplyStates(CAnimatedObjectState*, CAnimatedObjectState*, float) { return true; }

void CAnimatedObject::StopAnimation() {
  // Stop comes first, because the time applied next is read from the stopped animation.
  m_Animation.Stop();
  ApplyTime(m_Animation.GetTime());
}

bool CAnimatedObject::UpdateAnimation() {
  if (m_Animation.IsNotPlaying()) return true;
  m_Animation.Update();
  return ApplyTime(m_Animation.GetTime());
}

bool CAnimatedObject::ApplyTime(float t) { return ApplyTime(t, static_cast<std::size_t>(-1)); }

bool CAnimatedObject::ApplyTime(float t, std::size_t hint) {
  // An applied time of -1 means nothing has been applied yet and bypasses the skip. Otherwise,
  // after 2.0 a request for 2.0005 returns false and changes nothing. After editing properties or
  // key states at an unchanged time, call ResetAppliedTime to have them shown.
  if (std::fabs(m_AppliedTime + 1.0f) >= 0.001f && std::fabs(m_AppliedTime - t) < 0.001f) return false;
  // Recorded before the span lookup, so a time without a span also counts as applied.
  m_AppliedTime = t;
  SimpleAnimation* span = hint == static_cast<std::size_t>(-1) ? m_Animation.FindSpan(t) : m_Animation.FindSpan(t, hint);
  if (!span) return false;
  CAnimatedObjectState* first = span->GetFirst();
  CAnimatedObjectState* second = span->GetSecond();
  float k = 0.0f;
  // A first state that begins no animation is shown alone, with k at 0. One that does must have a
  // second state, which is read unchecked.
  if (!first->IsBeginAnimation()) {
    second = nullptr;
  } else {
    const double length = static_cast<double>(second->GetTime()) - first->GetTime();
    // For states at 2 and 6 and a time of 3, k is 0.25. States closer than 0.001 leave k at 0,
    // which avoids dividing by almost nothing.
    if (std::fabs(length) >= 0.001) k = static_cast<float>((static_cast<double>(t) - first->GetTime()) / length);
  }
  return ApplyStates(first, second, k);
}

// Compares pointers only. Null is accepted and detaches the object, and the stored path location
// stays unchanged.
bool CAnimatedObject::SetPath(CPath* path) {
  if (path == m_Path) return false;
  m_Path = path;
  return true;
}

}  // namespace q5
