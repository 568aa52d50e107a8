#pragma once
// Makes the owner phase in and out by setting the alpha of its drawing state each frame from its
// own timer (under "bonus_main_timer", so pausing that group stops phasing). Each half-cycle lasts
// one period: the alpha holds, then in the last alpha-change-time milliseconds moves from 255 to
// the data's alpha (or back), and at the end of the period the phased flag flips.
//
// Main thread only.

#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/PhasingEffectData.h"

namespace wz::core {
class CTimer;
}

namespace q5 {

class CPhasingEffectRenderer : public CBaseEffectRenderer {
 public:
  // Its own timer, started at 0, under `parentTimer` (the root timer when null).
  CPhasingEffectRenderer(const boost::intrusive_ptr<CPhasingEffectData>& data, wz::core::CTimer* parentTimer);
  ~CPhasingEffectRenderer() override;

  CBaseEffectDataPtrT GetData() const override { return m_Data; }
  // Sets the state's alpha; never finishes.
  bool Update(EffectOwnerState& state) override;
  // True during the half-cycles that start at the data's alpha.
  bool IsPhased() const { return m_Phased; }
  int GetCurrentAlpha() const { return m_CurrentAlpha; }
  wz::core::CTimer* GetTimer() const { return m_Timer; }

 private:
  bool m_Phased = false;
  wz::core::CTimer* m_Timer = nullptr;
  boost::intrusive_ptr<CPhasingEffectData> m_Data;
  int m_CurrentAlpha = 255;
};

}  // namespace q5
