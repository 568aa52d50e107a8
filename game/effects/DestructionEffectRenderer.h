#pragma once
// Shows the particle part of destruction data through a particle renderer made from it; without
// particle data it draws nothing and never finishes.
//
// Main thread only.

#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/DestructionEffectData.h"

namespace q5 {

class CDestructionEffectRenderer : public CBaseEffectRenderer {
 public:
  explicit CDestructionEffectRenderer(const boost::intrusive_ptr<CDestructionEffectData>& data);

  CBaseEffectDataPtrT GetData() const override { return m_Data; }
  // The particle renderer's, or false without one.
  bool Update(EffectOwnerState& state) override;
  void PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                const EffectLightListT& lights) override;
  void PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                 const EffectLightListT& lights) override;
  const CBaseEffectRendererPtrT& GetParticleRenderer() const { return m_ParticleRenderer; }

 private:
  CBaseEffectRendererPtrT m_ParticleRenderer;
  boost::intrusive_ptr<CDestructionEffectData> m_Data;
};

}  // namespace q5
