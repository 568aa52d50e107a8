/*
 * Loads a particle picture and, on attach, hands a copy of it to the level that owns the effect.
 */
#include "game/kinds/level/LevelParticleEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/TimeManager.h"
#include "game/play/Level.h"

namespace q5 {

CLevelParticleEffect::CLevelParticleEffect(const std::wstring& name) : CEffect(name) {}

bool CLevelParticleEffect::Load(const wz::core::CSettingsGroup& group) {
  m_Picture.Load(group);
  return CEffect::Load(group);
}

bool CLevelParticleEffect::OnAttach() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  m_Picture.AttachTimers(time ? time->GetTimer(L"game") : nullptr);
  m_Picture.RestartAll();
  if (auto* level = dynamic_cast<CLevel*>(GetOwner())) {
    // Copied only after the timers are attached and restarted; the layer is set on the copy, so
    // the prototype keeps its own.
    CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(m_Picture));
    copy->SetLayer(static_cast<int>(m_Layer));
    level->AddParticleSystem(copy);
  }
  return true;
}

}  // namespace q5
