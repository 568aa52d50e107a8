#pragma once
// Renders the image effect's texture at the owner's centre with the owner's scale, rotation and
// tint, underneath the owner or, with pre_draw set, on top of it. It draws no shadow.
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
