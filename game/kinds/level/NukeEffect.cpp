/*
 * Stops the balls, blasts, then brings them back to speed, as a small state machine stepped by
 * Update. Each phase compares the timer with its own length, and passing that length restarts the
 * timer and moves to the next phase. The ball factor is written anew on each update, so the phases
 * keep no speed of their own. OnAttach settles which of two nukes with the same name goes on, so
 * that they do not both write the factor.
 */
#include "game/kinds/level/NukeEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/level/ShakeLevelEffect.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CNukeEffect> g_NukeEffectRegistrar(L"nuke_effect");

}  // namespace

CNukeEffect::CNukeEffect(const std::wstring& name) : CTimerEffect(name, BonusTimer()) {}

bool CNukeEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadFloatAttribute(group, L"pre_time", m_PreTime);
  ReadFloatAttribute(group, L"after_time", m_AfterTime);
  ReadFloatAttribute(group, L"nuke_time", m_NukeTime);
  ReadFloatAttribute(group, L"sin_period", m_ShakePeriod);
  ReadFloatAttribute(group, L"sin_radius", m_ShakeRadius);
  ReadFloatAttribute(group, L"shake_time", m_ShakeTime);
  if (group.IsValue(L"random_offset_interval")) m_Jitter = ReadEffectVector(group, L"random_offset_interval");
  if (group.IsValue(L"explosion_effect")) m_ExplosionId = group.GetValue(L"explosion_effect");
  if (group.IsValue(L"explosion_sound_name")) m_ExplosionSound = group.GetValue(L"explosion_sound_name");
  // Tested before the base load, so a failed load leaves that undone. OnAttach tests the same
  // value again.
  if (!(m_PreTime > 0.0f)) return false;
  return CEffect::Load(group);
}

float CNukeEffect::Time() const { return GetRemainingTime(); }

void CNukeEffect::RestartTime() { SetRemainingTime(0.0f); }

bool CNukeEffect::OnAttach() {
  // Not loaded: the factory hands out an effect whatever its load said.
  if (!(m_PreTime > 0.0f)) {
    SetFinished(true);
    return false;
  }
  if (CEffectOwner* owner = GetOwner(); owner && !GetName().empty()) {
    for (const CEffectPtrT& listed : owner->GetEffects()) {
      if (listed.get() == this || listed->IsFinished() || listed->GetName() != GetName()) continue;
      auto* running = dynamic_cast<CNukeEffect*>(listed.get());
      if (!running) continue;
      // Only a nuke already speeding up gives way: it is finished here and this one starts from
      // its first phase.
      if (running->GetPhase() != PhaseSpeedUp) {
        SetFinished(true);
        return false;
      }
      running->SetFinished(true);
      break;
    }
  }
  if (wz::core::CTimer* timer = GetTimer().Get()) {
    timer->SetTime(0.0f);
    timer->SetK(1.0f);
  }
  return CTimerEffect::OnAttach();
}

void CNukeEffect::SetBallFactor(CLevel& level, float factor) {
  // The factor is set, not multiplied in, so writing it each frame does not build up. Waiting
  // balls get it too and enter play at the same pace as the rest.
  for (const CBallPtrT& ball : level.GetBalls()) ball->SetVelocityFactor(factor);
  for (const CBallPtrT& ball : level.GetInvisibleBalls()) ball->SetVelocityFactor(factor);
}

void CNukeEffect::Update() {
  auto* level = dynamic_cast<CLevel*>(GetOwner());
  // Without a level the phase does not advance.
  if (!level) return;
  const float t = Time();
  switch (m_Phase) {
    case PhaseSlowDown: {
      // With a "pre_time" of 2000 the factor is 0.75 at 500 and 0 at 2000. A late frame would take
      // it below 0 and turn the balls round, hence the clamp.
      float factor = m_PreTime > 0.001f ? (m_PreTime - t) / m_PreTime : 0.0f;
      if (factor < 0.0f) factor = 0.0f;
      SetBallFactor(*level, factor);
      if (t >= m_PreTime) {
        RestartTime();
        m_Phase = PhaseBlast;
        Blast(*level);
      }
      break;
    }
    case PhaseBlast:
      // Repeated each frame, so a ball added during the blast is stopped as well.
      SetBallFactor(*level, 0.0f);
      if (t >= m_NukeTime) {
        RestartTime();
        m_Phase = PhaseSpeedUp;
      }
      break;
    default: {
      // With an "after_time" of 1000 the factor is 0.25 at 250; a length near 0 gives full speed
      // at once.
      float factor = m_AfterTime > 0.001f ? t / m_AfterTime : 1.0f;
      // The last frame overshoots the phase; the balls keep their normal speed, not more.
      if (factor > 1.0f) factor = 1.0f;
      SetBallFactor(*level, factor);
      // By now the factor written above is 1, so the balls are left at normal speed when the
      // effect goes.
      if (t >= m_AfterTime) SetFinished(true);
      break;
    }
  }
}

void CNukeEffect::Blast(CLevel& level) {
  // The shake comes first because it does not depend on an explosion being named or found.
  level.AddEffect(CEffectPtrT(
      new CShakeLevelEffect(m_ShakeTime, m_ShakeRadius, m_ShakePeriod, m_Jitter.X, m_Jitter.Y, L"shake_level_effect")));
  if (m_ExplosionId.empty()) return;
  const wz::core::CSettingsGroup* element = FindEffectDefinition(m_ExplosionId);
  if (!element) return;
  // Adding explosions changes no ball list.
  for (const CBallPtrT& ball : level.GetBalls()) {
    const wz::misc::Vector<float> position = ball->GetPos();
    CExplosionEffectPtrT explosion(new CExplosionEffect(std::wstring()));
    explosion->Load(*element);
    explosion->SetPos(position);
    explosion->SetParticleLayer(240.0f);
    level.AddEffect(explosion);
    CPositionalSound::Instance().PlayAt(m_ExplosionSound, position);
  }
}

}  // namespace q5
