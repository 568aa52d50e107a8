/*
 * Gives ball effects a timer of their own, scales their durations by difficulty and lets a new
 * effect hand its time to an older one of the same kind. The group timer lives in the first base
 * class, so it exists before the timed effect's constructor receives it. Merging searches the
 * owner's effect list, so it finds nothing until the effect has an owner and a name.
 */
#include "game/objects/BallEffect.h"

#include <typeinfo>

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectReaders.h"
#include "game/objects/Ball.h"

namespace q5 {

namespace detail {

BallEffectTimer::BallEffectTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  if (parent) group = parent->AttachTimer(std::wstring());
}

}  // namespace detail

CBallEffect::CBallEffect(const std::wstring& name) : CTimerEffect(name, group.Get()) {}

CBallEffect::~CBallEffect() = default;

void CBallEffect::OnBallCollision(CBrick* /*brick*/, const wz::misc::Vector<float>& /*point*/) {}

void CBallEffect::CopySettingsFrom(const CBallEffect& other) {
  CTimerEffect::CopySettingsFrom(other);
  wz::core::CTimer* countdown = GetTimer().Get();
  if (countdown && group.Get()) countdown->SetParent(group.Get());
}

CBall* CBallEffect::GetBall() const { return dynamic_cast<CBall*>(GetOwner()); }

CBallEffect* CBallEffect::FindRunningSameKind() const {
  const CEffectOwner* owner = GetOwner();
  if (!owner || GetName().empty()) return nullptr;
  for (const CEffectPtrT& listed : owner->GetEffects()) {
    CEffect* effect = listed.get();
    if (effect == this || effect->IsFinished() || effect->GetName() != GetName()) continue;
    if (typeid(*effect) != typeid(*this)) continue;
    return static_cast<CBallEffect*>(effect);
  }
  return nullptr;
}

bool CBallEffect::MergeIntoSameKind() {
  CBallEffect* older = FindRunningSameKind();
  if (!older) return false;
  // Two huge times must not sum to infinity: such a state would never run out.
  older->SetRemainingTime(SaturatingAdd(older->GetRemainingTime(), GetRemainingTime()));
  // Finishing this effect keeps its time from counting twice: with 3000 left on the older one and
  // 2000 here, the older one runs on with 5000.
  SetFinished(true);
  return true;
}

void CBallEffect::ApplyDurationFactor(const std::wstring& constant) {
  SetRemainingTime(GetRemainingTime() * GetDifficultyConstant(constant));
}

}  // namespace q5
