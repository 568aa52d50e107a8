#pragma once
// Draws an image effect data's texture centred on the owner, scaled by the owner's scale, turned
// by its rotation and tinted by its colour: before the owner (under it) when the data's pre_draw
// is false, after it (over it) when true. Nothing in the shadow pass.
//
// Main thread only.

#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/ImageEffectData.h"

namespace q5 {

class CImageEffectRenderer : public CBaseEffectRenderer {
 public:
  explicit CImageEffectRenderer(const boost::intrusive_ptr<CImageEffectData>& data);

  CBaseEffectDataPtrT GetData() const override { return m_Data; }
  void PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                const EffectLightListT& lights) override;
  void PostDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                 const EffectLightListT& lights) override;

 private:
  void Draw(wz::graphics::CRenderer* renderer, const EffectOwnerState& state, bool pass) const;

  boost::intrusive_ptr<CImageEffectData> m_Data;
};

}  // namespace q5
