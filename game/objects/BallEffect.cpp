#include "game/objects/BallEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"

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

}  // namespace q5
