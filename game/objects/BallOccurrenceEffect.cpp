/*
 * Runs a two-stage appearance for a ball, a wait and then a fade-in, with particles drawn before
 * and after the ball itself. Update moves the particle systems and works out the alpha, which the
 * draw hooks then put into the renderer's colour. PreDraw1 saves the colour that PostDraw1 puts
 * back, so the two belong together around the ball's drawing.
 */
#include "game/objects/BallOccurrenceEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectOwner.h"
#include "game/level/AnimationXml.h"
#include "game/level/LevelObject.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

void LoadParticles(CCompositeParticleSystem& system, const std::wstring& id) {
  // An id without a definition loads the empty group, so the system is still loaded and its timers
  // are still attached.
  const wz::core::CSettingsGroup* definition = FindEffectDefinition(id);
  system.Load(definition ? *definition : wz::core::CSettingsGroup::GetEmptyGroup());
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  system.AttachTimers(time ? time->GetTimer(L"visual_effects_timer") : nullptr);
}

}  // namespace

CBallOccurrenceEffect::CBallOccurrenceEffect() : CEffect(L"ball_creation_effect") {
  if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
    m_Timer = time->AttachTimer(std::wstring(), time->GetTimer(L"occurrence_timer"));
  const wz::core::CSettingsGroup* creation = wz::core::GetConstants().GetChild(L"ball").GetChildRef(L"creation");
  // Both times stay 0 here, so the first Update that finds the clock above 0 starts the fade and a
  // later one finishes it.
  if (!creation) return;
  LoadParticles(m_PreDraw, creation->GetValue(L"pre_draw_effect"));
  LoadParticles(m_PostDraw, creation->GetValue(L"post_draw_effect"));
  m_CreationTime = ReadFloatAttribute(*creation, L"creation_time");
  m_PreCreationTime = ReadFloatAttribute(*creation, L"pre_creation_time");
}

CBallOccurrenceEffect::~CBallOccurrenceEffect() = default;

void CBallOccurrenceEffect::Update() {
  if (const auto* ball = dynamic_cast<const CLevelObject*>(GetOwner())) {
    m_PreDraw.SetPosition(ball->GetPos());
    m_PostDraw.SetPosition(ball->GetPos());
  }
  m_PreDraw.Update();
  m_PostDraw.Update();
  wz::core::CTimer* timer = m_Timer.Get();
  if (!timer) {
    // Without a clock there is nothing to wait for.
    m_Alpha = 255.0f;
    SetFinished(true);
    return;
  }
  float t = timer->GetTime();
  if (m_Stage == 0 && t > m_PreCreationTime) {
    m_Stage = 1;
    // The fade counts from 0, so the wait's overshoot is dropped: with a wait of 500 and the clock
    // at 516, the fade starts at 0, not at 16.
    timer->SetTime(0.0f);
    t = 0.0f;
  }
  if (m_Stage == 1) {
    // A creation time of 0 has nothing to divide by: that frame is drawn opaque.
    m_Alpha = FadeInAlpha(t, m_CreationTime);
    if (t > m_CreationTime) SetFinished(true);
  }
}

void CBallOccurrenceEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  m_PreDraw.Render(renderer);
  m_SavedColor = renderer->GetColor();
  // The alpha is replaced and the red, green and blue already set on the renderer are kept.
  wz::graphics::Color colour = m_SavedColor;
  colour.a = static_cast<int>(m_Alpha);
  renderer->SetColor(colour);
}

void CBallOccurrenceEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  renderer->SetColor(m_SavedColor);
  m_PostDraw.Render(renderer);
}

void CBallOccurrenceEffect::PreDraw0(wz::graphics::CRenderer* renderer) {
  if (renderer) renderer->SetColor(wz::graphics::Color(255, 255, 255, static_cast<int>(m_Alpha)));
}

void CBallOccurrenceEffect::ReleaseParticles() {
  const auto* ball = dynamic_cast<const CLevelObject*>(GetOwner());
  ILevelServices* services = ball ? ILevelServices::Of(ball->GetLevel()) : nullptr;
  if (!services) return;
  const struct {
    const CCompositeParticleSystem& system;
    int layer;
  } handed[] = {{m_PreDraw, 190}, {m_PostDraw, 210}};
  for (const auto& entry : handed) {
    // The level gets copies because the originals are members of this effect and go away with it.
    CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(entry.system));
    copy->PauseEmission(true);
    copy->SetLayer(entry.layer);
    services->AddParticleSystem(copy);
  }
}

}  // namespace q5
