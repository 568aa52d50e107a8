#pragma once
// Displays, where it sits, one particle effect from the "Effects" settings (counter sparks, menu
// ornaments). Registered in the widget factory as "particle_widget";
// the screen names the effect by "particle_system_id". The effect is pre-warmed by ten seconds
// when loaded, so its first drawn frame already shows it running.
//
// The particles run on an unnamed timer of the widget's own (under the time manager's root until
// SetParentTimer moves it), so pausing a window's timer freezes them.
//
// Main thread only.

#include "framework/core/TimerWrapper.h"
#include "framework/gui/Widget.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CParticleWidget : public wz::gui::CWidget {
 public:
  // Empty id, layer 0, broadcast mask 8; an empty composite; a new timer under the root.
  CParticleWidget();
  ~CParticleWidget() override;

  // The widget's own attributes, then the effect of "particle_system_id" (none found: nothing is
  // drawn), restarted on the widget's timer and run ahead by 10000 ms in 10 ms steps.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  // Live particles of every system.
  unsigned GetParticleCount() const;
  // True: no new particles; the live ones run out their lives. False: emission again.
  void SetEmissionPaused(bool paused);
  // Moves the widget's timer under `parent` (null: the root).
  void SetParentTimer(wz::core::CTimer* parent);
  // Every system in burst mode emits its burst at its next update.
  void Burst();
  CCompositeParticleSystem& GetParticles() { return m_Particles; }
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

  // The composite at the widget's offset, in the owner's coordinates; the children are not drawn.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Moves the composite to the widget's offset and updates it.
  void DoUpdate() override;

 private:
  // Declared first: destroyed after the composite, whose timers hang below it.
  wz::core::CTimerWrapper m_Timer;
  CCompositeParticleSystem m_Particles;
};

}  // namespace q5
