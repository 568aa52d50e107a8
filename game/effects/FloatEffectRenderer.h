#pragma once
// Makes the owner and its shadow float on a small circle: before the owner draws in either pass,
// moves the renderer's transform by the amplitude along a circle, one turn per period of its own
// timer (under "visual_effects_timer", so pausing that group stops floating). The pass's pop
// restores the transform.
//
// Main thread only.

#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/FloatEffectData.h"

namespace wz::core {
class CTimer;
}

namespace q5 {

class CFloatEffectRenderer : public CBaseEffectRenderer {
 public:
  // Its own timer under `parentTimer` (the root timer when null).
  CFloatEffectRenderer(const boost::intrusive_ptr<CFloatEffectData>& data, wz::core::CTimer* parentTimer);
  ~CFloatEffectRenderer() override;

  CBaseEffectDataPtrT GetData() const override { return m_Data; }
  void PreDraw1(wz::graphics::CRenderer* renderer, const EffectOwnerState& state,
                const EffectLightListT& lights) override;
  void PreDraw0(wz::graphics::CRenderer* renderer) override;
  // The displacement at the timer's present time; (0, 0) for a period of 0 or less.
  wz::misc::Vector<float> GetOffset() const;
  wz::core::CTimer* GetTimer() const { return m_Timer; }

 private:
  void Move(wz::graphics::CRenderer* renderer) const;

  wz::core::CTimer* m_Timer = nullptr;
  boost::intrusive_ptr<CFloatEffectData> m_Data;
};

}  // namespace q5
