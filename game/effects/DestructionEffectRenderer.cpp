/*
 * Forwards the update and both drawing hooks to one nested renderer, which the constructor makes
 * from the particle data; where none was made, the hooks do nothing.
 */
#include "game/effects/DestructionEffectRenderer.h"


namespace q5 {

// The renderer is made in the body because m_ParticleRenderer is declared before m_Data: an
// initializer for it would run while m_Data is still unset.
CDestructionEffectRenderer::CDestructionEffectRenderer(const boost::intrusive_ptr<CDestructionEffectData>& data)
    : CBaseEffectRenderer(data), m_Data(data) {
  // Only a particle renderer counts: without one registered there is none.
  if (m_Data && m_Data->GetParticleData()) m_ParticleRenderer = CreateParticleRenderer(m_Data->GetParticleData(), nullptr);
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
