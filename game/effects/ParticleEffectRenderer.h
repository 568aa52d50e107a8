/*
 * Shares ownership of particle effect data through a counted pointer of the exact type, so the
 * data outlive the renderer, and returns them from GetData as base data.
 */
#pragma once
// TEMPORARY until the composite particle system lands.
#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/ParticleEffectData.h"
namespace wz::core { class CTimer; }
namespace q5 {
class CParticleEffectRenderer : public CBaseEffectRenderer {
 public:
  CParticleEffectRenderer(const boost::intrusive_ptr<CParticleEffectData>& data, wz::core::CTimer*)
      : CBaseEffectRenderer(data), m_Data(data) {}
  CBaseEffectDataPtrT GetData() const override { return m_Data; }
 private:
  boost::intrusive_ptr<CParticleEffectData> m_Data;
};
}  // namespace q5
