/*
 * Runs a particle system that follows its owner, and a fade-in that makes a brick appear. Both
 * advance in Update and mark themselves finished there; the drawing calls only use what Update
 * left behind. The fade-in moves from waiting to fading on one timer, which it sets back to 0 in
 * between.
 */
#include "game/objects/BrickOccurrenceEffects.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectOwner.h"
#include "game/level/LevelObject.h"
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

wz::core::CTimer* GroupTimer(const wchar_t* name) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(name) : nullptr;
}

wz::core::CTimer* NewChildOf(const wchar_t* group) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->AttachTimer(std::wstring(), time->GetTimer(group)) : nullptr;
}

}  // namespace

float FadeInAlpha(float elapsed, float time) {
  // The tests come first because clamp would let a result that is not a number through. For
  // example, 250 ms of 1000 give 63.75.
  if (!(time > 0.0f) || !std::isfinite(time) || !std::isfinite(elapsed)) return 255.0f;
  return std::clamp(elapsed / time * 255.0f, 0.0f, 255.0f);
}

CBrickParticleSystem::CBrickParticleSystem(const std::wstring& definitionId, const std::wstring& name)
    : CEffect(name) {
  if (const wz::core::CSettingsGroup* definition = FindEffectDefinition(definitionId)) {
    m_ParticleSystem.Load(*definition);
    m_ParticleSystem.AttachTimers(GroupTimer(L"visual_effects_timer"));
  } else {
    SetFinished(true);
  }
}

CBrickParticleSystem::~CBrickParticleSystem() = default;

void CBrickParticleSystem::Update() {
  // An owner that is not a level object has no position to follow, so the system stays where it
  // is.
  if (const auto* owner = dynamic_cast<const CLevelObject*>(GetOwner())) m_ParticleSystem.SetPosition(owner->GetPos());
  if (m_ParticleSystem.Update()) SetFinished(true);
}

void CBrickParticleSystem::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (renderer) m_ParticleSystem.Render(renderer);
}

void CBrickParticleSystem::OnDetach() {
  // An owner in the middle of its destruction is no level object any more: its kinds detach
  // their effects first thing, so this meets a whole one.
  const auto* owner = dynamic_cast<const CLevelObject*>(GetOwner());
  ILevelServices* services = owner ? ILevelServices::Of(owner->GetLevel()) : nullptr;
  // A system that has run out has no particles left, so a normal end hands nothing over.
  if (!services || m_ParticleSystem.GetParticleCount() == 0) return;
  // The system is a member and goes with this effect, so the level needs a copy of its own.
  CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(m_ParticleSystem));
  copy->PauseEmission(true);
  copy->HideStaticSystems(true);
  copy->SetLayer(owner->GetLayer());
  services->AddParticleSystem(copy);
}

CBrickOccurrenceEffect::CBrickOccurrenceEffect(float delay, float time)
    : m_Timer(NewChildOf(L"occurrence_timer")), m_Delay(delay), m_Time(time) {}

CBrickOccurrenceEffect::~CBrickOccurrenceEffect() = default;

void CBrickOccurrenceEffect::Update() {
  wz::core::CTimer* timer = m_Timer.Get();
  if (!timer) {
    // Without a clock there is nothing to wait for.
    m_Alpha = 255.0f;
    SetFinished(true);
    return;
  }
  float t = timer->GetTime();
  if (m_State == 0) {
    // A delay that is no number never ends a wait by comparison: it counts as none.
    if (m_Delay < t || !std::isfinite(m_Delay)) {
      m_State = 1;
      // The fade-in counts from the update that notices the end of the delay: with a delay of 500
      // noticed at 516 ms, the extra 16 ms are dropped and the alpha starts at 0.
      timer->SetTime(0.0f);
      t = 0.0f;
    }
  }
  // Not an else branch: the update that ends the wait also sets the first alpha. With a time of 0
  // that is 255 at once, and the effect finishes at a later update, when the clock has passed 0.
  if (m_State == 1) {
    m_Alpha = FadeInAlpha(t, m_Time);
    // Also ends a fade-in whose time is no number.
    if (!(t <= m_Time)) SetFinished(true);
  }
}

// The cast drops the fraction, so 63.75 draws as 63. Until the first update the alpha is 0 and the
// brick does not show.
void CBrickOccurrenceEffect::SetWhite(wz::graphics::CRenderer* renderer) const {
  if (renderer) renderer->SetColor(wz::graphics::Color(255, 255, 255, static_cast<int>(m_Alpha)));
}

void CBrickOccurrenceEffect::PreDraw1(wz::graphics::CRenderer* renderer) { SetWhite(renderer); }

void CBrickOccurrenceEffect::PreDraw0(wz::graphics::CRenderer* renderer) { SetWhite(renderer); }

}  // namespace q5
