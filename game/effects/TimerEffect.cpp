/*
 * Counts an effect's lifetime down on a timer of its own. The constructor creates the timer
 * paused, Load sets the time and makes it run backwards, OnAttach releases it, and Update finishes
 * the effect once nothing is left. A kind can call MergeIntoExisting to hand its time to a running
 * effect instead of starting a second one.
 */
#include "game/effects/TimerEffect.h"

#include "framework/core/ApplicationServices.h"
#include "framework/core/TimeManager.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectReaders.h"

namespace q5 {

namespace {

wz::core::CTimer* MakePrivateTimer(wz::core::CTimer* parent) {
  if (parent) return parent->AttachTimer(std::wstring());
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  return services ? services->GetTimeManager().AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

CTimerEffect::CTimerEffect(const std::wstring& name, wz::core::CTimer* parent)
    : CEffect(name), m_Timer(MakePrivateTimer(parent)) {
  // Holds the time still between loading and attachment, so waiting costs the effect nothing.
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(true);
}

bool CTimerEffect::Load(const wz::core::CSettingsGroup& group) {
  const float time = ReadEffectFloat(group, L"time");
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(time);
    // A scale of -1 makes the time fall as the parent's rises: loaded with 5000, it reaches 0
    // after 5000 milliseconds of parent time.
    timer->SetK(-1.0f);
  }
  return CEffect::Load(group);
}

void CTimerEffect::Update() {
  // The time can step past zero between two updates, hence not an equality test. Without a timer
  // it reads 0 and the effect finishes at its first update.
  if (GetRemainingTime() <= 0.0f) SetFinished(true);
  CEffect::Update();
}

bool CTimerEffect::OnAttach() {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  return CEffect::OnAttach();
}

float CTimerEffect::GetRemainingTime() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

void CTimerEffect::SetRemainingTime(float milliseconds) {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->SetTime(milliseconds);
}

CTimerEffect* CTimerEffect::MergeIntoExisting() {
  CEffectOwner* owner = GetOwner();
  // Unnamed effects do not merge, or unrelated ones would count as the same kind.
  if (!owner || GetName().empty()) return nullptr;
  // A finished effect of the name leaves at the owner's next update: merging into it would
  // lose the newcomer's time with it.
  for (const CEffectPtrT& listed : owner->GetEffects()) {
    if (listed.get() == this || listed->IsFinished() || listed->GetName() != GetName()) continue;
    auto* older = dynamic_cast<CTimerEffect*>(listed.get());
    // An effect of the same name that is not timed is passed over and the search goes on.
    if (!older) continue;
    // With 3000 left on the older effect and 5000 on this one, the older continues with 8000.
    older->SetRemainingTime(SaturatingAdd(older->GetRemainingTime(), GetRemainingTime()));
    SetFinished(true);
    return older;
  }
  return nullptr;
}

void CTimerEffect::CopySettingsFrom(const CTimerEffect& other) {
  m_Timer = other.m_Timer;
  SetFinished(other.IsFinished());
  SetName(other.GetName());
}

}  // namespace q5
