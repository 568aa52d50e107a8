#include "game/effects/DestructionEffectRenderer.h"

#include "game/effects/ParticleEffectRenderer.h"

namespace q5 {

CDestructionEffectRenderer::CDestructionEffectRenderer(const boost::intrusive_ptr<CDestructionEffectData>& data)
    : CBaseEffectRenderer(data), m_Data(data) {
  if (!m_Data || !m_Data->GetParticleData()) return;
  CBaseEffectRendererPtrT made = m_Data->GetParticleData()->CreateRenderer();
  // Only a particle renderer counts.
  if (dynamic_cast<CParticleEffectRenderer*>(made.get())) m_ParticleRenderer = made;
}

bool CDestructionEffectRenderer::Update(EffectOwnerState& state) {
  return m_ParticleRenderer ? m_ParticleRenderer->Update(state) : false;
}

void CDestructionEffectRenderer::PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                                          const EffectLightListT& lights) {
  if (m_ParticleRenderer) m_ParticleRenderer->PreDraw1(renderer, state, lights);
}

void CDestructionEffectRenderer::PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                                           const EffectLightListT& lights) {
  if (m_ParticleRenderer) m_ParticleRenderer->PostDraw1(renderer, state, lights);
}

}  // namespace q5
