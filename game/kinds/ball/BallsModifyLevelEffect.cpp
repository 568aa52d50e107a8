/*
 * Gives each ball of the level its own instance of a timed ball effect and keeps a matching
 * countdown for the level as a whole. OnAttach finishes the rival level effects, serves the balls,
 * and only then either hands its time to a running effect of the same kind or starts its own timer
 * and icon. Update polls the balls to decide whether the level effect still has a reason to live.
 * The timer is created paused with the object and starts to run only on a successful attach.
 */
#include "game/kinds/ball/BallsModifyLevelEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/effects/TimerEffect.h"
#include "game/objects/Ball.h"
#include "game/objects/BallEffect.h"
#include "game/play/Level.h"
#include "game/ui/BonusIconsPanel.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CBallsModifyLevelEffect> g_BallsModifyLevelEffectRegistrar(L"ball_modify_effect");

// Returns null when the time manager or "bonus_main_timer" is missing. The effect then reads a
// remaining time of 0 and finishes at its first update.
wz::core::CTimer* NewPausedTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) timer->Pause(true);
  return timer;
}

}  // namespace

const wchar_t* const CBallsModifyLevelEffect::kLevelNames[kLevelNameCount] = {
    L"level_vacuum_ball_effect", L"level_air_ball_effect", L"level_plasma_ball_effect",
    L"level_fire_ball_effect",   L"level_rail_ball_effect",
};

CBallsModifyLevelEffect::CBallsModifyLevelEffect(const std::wstring& name) : CEffect(name), m_Timer(NewPausedTimer()) {}

CBallsModifyLevelEffect::~CBallsModifyLevelEffect() = default;

bool CBallsModifyLevelEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"ball_effect_name")) m_BallEffectName = group.GetValue(L"ball_effect_name");
  m_Icon = new CIconObject();
  m_Icon->Load(group);
  CEffect::Load(group);
  return true;
}

// Null both without an owner and with an owner that is no level, so callers need just one check.
CLevel* CBallsModifyLevelEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

float CBallsModifyLevelEffect::GetRemainingTime() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

void CBallsModifyLevelEffect::AddRemainingTime(float ms) {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->SetTime(SaturatingAdd(timer->GetTime(), ms));
}

void CBallsModifyLevelEffect::FinishOtherLevelEffects() { FinishEffectsByName(kLevelNames, kLevelNameCount); }

CBallsModifyLevelEffect* CBallsModifyLevelEffect::FindRunningSameKind() const {
  const CLevel* level = GetLevel();
  if (!level) return nullptr;
  // An effect of another kind that carries this name is not one to prolong, nor is one that has
  // finished (its time would be lost with it).
  for (const CEffectPtrT& effect : level->GetEffects()) {
    if (effect.get() == this || effect->IsFinished() || effect->GetName() != GetName()) continue;
    if (auto* same = dynamic_cast<CBallsModifyLevelEffect*>(effect.get())) return same;
  }
  return nullptr;
}

bool CBallsModifyLevelEffect::OnAttach() {
  CLevel* level = GetLevel();
  if (!level) return false;
  FinishOtherLevelEffects();

  // Holds the duration of the last effect made, not a sum: two balls given 10000 ms each leave
  // 10000 here. It stays 0 when no ball received an effect, and the next update then finishes this
  // one.
  float given = 0.0f;
  // The suffix belongs to the description's id only. The effect on the ball must carry the plain
  // m_BallEffectName, since SomeBallCarriesEffect looks it up by that.
  const std::wstring id = m_BallEffectName + L"_impl";
  for (const CLevel::BallList* balls : {&level->GetBalls(), &level->GetInvisibleBalls()}) {
    // A copy: attaching may change what the ball lists hold.
    const CLevel::BallList snapshot = *balls;
    for (const CBallPtrT& ball : snapshot) {
      const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
      const CBallEffectPtrT effect(dynamic_cast<CBallEffect*>(made.get()));
      // Nothing made (the factory has logged why), or a description of no ball effect: skipped.
      if (!effect) continue;
      // Read before the effect is handed over, because attaching may merge it into one the ball
      // already carries.
      given = effect->GetRemainingTime();
      ball->AddBallEffect(effect);
    }
  }

  // Checked after the balls are served, so a repeated bonus lengthens the ball effects as well as
  // the level's countdown: 4000 ms left plus 10000 given makes 14000.
  if (CBallsModifyLevelEffect* running = FindRunningSameKind()) {
    running->AddRemainingTime(given);
    SetFinished(true);
    return false;
  }
  if (m_Icon) level->GetBonusIconsPanel()->ShowIcon(m_Icon);
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(given);
    // A factor of -1 makes the timer run down from the time just set.
    timer->SetK(-1.0f);
    while (timer->IsPaused()) timer->Pause(false);
  }
  return true;
}

bool CBallsModifyLevelEffect::SomeBallCarriesEffect(const CLevel& level, float remaining) const {
  for (const CLevel::BallList* balls : {&level.GetBalls(), &level.GetInvisibleBalls()}) {
    for (const CBallPtrT& ball : *balls) {
      const auto* effect = dynamic_cast<const CTimerEffect*>(ball->FindEffect(m_BallEffectName));
      // A ball whose effect has less time left than the level's does not count: 2900 ms against
      // 3000 fails, 3000 against 3000 passes.
      if (effect && effect->GetRemainingTime() >= remaining) return true;
    }
  }
  return false;
}

void CBallsModifyLevelEffect::Update() {
  const float remaining = GetRemainingTime();
  const CLevel* level = GetLevel();
  // Written as a negated comparison so that a NaN time also ends the effect. The level is tested
  // before it is dereferenced.
  if (!(remaining > 0.0f) || !level || !SomeBallCarriesEffect(*level, remaining)) {
    SetFinished(true);
    return;
  }
  if (m_Icon) m_Icon->SetValue(remaining / 1000.0f);
}

void CBallsModifyLevelEffect::OnDetach() {
  CLevel* level = GetLevel();
  if (m_Icon && level) level->GetBonusIconsPanel()->HideIcon(m_Icon);
}

}  // namespace q5
