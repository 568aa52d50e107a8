#pragma once
// Draws the particle systems of a particle effect data around its owner: the composite loaded
// from the definition in "Effects" named by the data's particle id, its origin at the owner's
// position, scaled by the owner's scale, turned with the owner only when the data are relative,
// tinted by the owner's colour; before the owner (under it) when the data's pre_draw is false,
// after it (over it) when true. Finished when every system has finished.
//
// The particle effect data (game/effects) make this renderer through the maker this file
// registers when the game objects are linked.
//
// Main thread only.

#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/ParticleEffectData.h"
#include "game/objects/CompositeParticleSystem.h"

namespace wz::core {
class CTimer;
}

namespace q5 {

class CParticleEffectRenderer : public CBaseEffectRenderer {
 public:
  // Loads the composite from the data's definition (an absent one leaves it empty) and gives its
  // systems timers under `parentTimer` (the root timer when null).
  CParticleEffectRenderer(const CParticleEffectDataPtrT& data, wz::core::CTimer* parentTimer);

  CBaseEffectDataPtrT GetData() const override { return m_Data; }
  // The composite's update: true when all its systems have finished.
  bool Update(EffectOwnerState& state) override;
  void PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                const EffectLightListT& lights) override;
  void PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                 const EffectLightListT& lights) override;
  CCompositeParticleSystem& GetParticleSystem() { return m_ParticleSystem; }

 private:
  void Draw(wz::graphics::CRenderer* renderer, const EffectOwnerState& state, bool pass);

  CCompositeParticleSystem m_ParticleSystem;
  CParticleEffectDataPtrT m_Data;
};

}  // namespace q5
