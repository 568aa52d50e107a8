/*
 * Plays a composite particle system described by effect data, and registers the function that
 * makes such renderers. The constructor loads the composite before it attaches the timers; Update
 * then steps it, and both draw hooks go through Draw, which lets just one of them paint.
 */
#include "game/objects/ParticleEffectRenderer.h"

#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"

namespace q5 {

namespace {

CBaseEffectRendererPtrT MakeParticleRenderer(const CParticleEffectDataPtrT& data, wz::core::CTimer* parentTimer) {
  return new CParticleEffectRenderer(data, parentTimer);
}

// Registers the maker from a static object: the objects library is linked whole.
const bool g_Registered = (SetParticleRendererMaker(&MakeParticleRenderer), true);

}  // namespace

CParticleEffectRenderer::CParticleEffectRenderer(const CParticleEffectDataPtrT& data, wz::core::CTimer* parentTimer)
    : CBaseEffectRenderer(data), m_Data(data) {
  if (const wz::core::CSettingsGroup* definition = m_Data ? FindEffectDefinition(m_Data->GetParticleId()) : nullptr)
    m_ParticleSystem.Load(*definition);
  m_ParticleSystem.AttachTimers(parentTimer);
}

bool CParticleEffectRenderer::Update(EffectOwnerState& /*state*/) { return m_ParticleSystem.Update(); }

void CParticleEffectRenderer::PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                                       const EffectLightListT& /*lights*/) {
  Draw(renderer, state, false);
}

void CParticleEffectRenderer::PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                                        const EffectLightListT& /*lights*/) {
  Draw(renderer, state, true);
}

// False comes from PreDraw1 and true from PostDraw1, and pre_draw must equal it: data with
// pre_draw true are drawn after the owner, the reverse of CParticleEffect.
void CParticleEffectRenderer::Draw(wz::graphics::CRenderer* renderer, const EffectOwnerState& state, bool pass) {
  if (!m_Data || m_Data->GetPreDraw() != pass || !renderer) return;
  CRendererStateGuard guard(renderer);
  // The changes go to a copy, so the owner's state keeps its size and rotation.
  EffectOwnerState local = state;
  local.size = wz::misc::Vector<float>(0.0f, 0.0f);
  if (!m_Data->GetRelative()) local.rotation = wz::misc::MatrixIdentity();
  ApplyOwnerState(renderer, local);
  m_ParticleSystem.Render(renderer);
}

}  // namespace q5
