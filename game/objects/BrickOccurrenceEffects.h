#pragma once
// Two passing decorations of a brick.
//
// CBrickParticleSystem runs a composite particle system, defined by an "effect" entry of
// "Effects", at the brick's position until its particles are spent; when it leaves the brick
// early (the brick destroyed, the effect removed) with particles still alive, a copy that emits
// no more is handed to the level at the brick's last position and layer, so those particles die
// out in place. An unknown definition finishes at once and draws nothing.
//
// CBrickOccurrenceEffect makes a brick appear: invisible during a delay, then faded in linearly
// over a duration. Both are milliseconds of its own child of
// "occurrence_timer", running from construction, so pausing that group holds every fade-in. It
// sets the renderer's colour, which the brick's own drawing combines with its colour.
//
// Held by the brick's effect list; main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "game/effects/Effect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CBrickParticleSystem : public CEffect {
 public:
  // The systems run on timers under "visual_effects_timer".
  CBrickParticleSystem(const std::wstring& definitionId, const std::wstring& name);
  ~CBrickParticleSystem() override;

  // Follows the owner's position; finished when every system has finished.
  void Update() override;
  // Drawn over the owner.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Hands the live particles to the owner's level.
  void OnDetach() override;

  CCompositeParticleSystem& GetParticleSystem() { return m_ParticleSystem; }

 private:
  CCompositeParticleSystem m_ParticleSystem;
};

class CBrickOccurrenceEffect : public CEffect {
 public:
  // Unnamed; a time of 0 (or one that is no number) shows the brick at once after the delay.
  CBrickOccurrenceEffect(float delay, float time);
  ~CBrickOccurrenceEffect() override;

  void Update() override;
  // White at the current alpha, in both passes.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  void PreDraw0(wz::graphics::CRenderer* renderer) override;

  // 0 waiting, 1 fading in.
  int GetState() const { return m_State; }
  float GetAlpha() const { return m_Alpha; }
  // The wait before the fade-in starts, in ms of the effect's clock.
  void SetDelay(float delay) { m_Delay = delay; }
  float GetDelay() const { return m_Delay; }

 private:
  void SetWhite(wz::graphics::CRenderer* renderer) const;

  int m_State = 0;
  wz::core::CTimerWrapper m_Timer;
  float m_Delay;
  float m_Time;
  float m_Alpha = 0.0f;
};

using CBrickOccurrenceEffectPtrT = boost::intrusive_ptr<CBrickOccurrenceEffect>;

// The alpha of a fade-in `elapsed` milliseconds into `time`: 0..255, and 255 for a time that is
// not positive or values that are no numbers (nothing to divide by).
float FadeInAlpha(float elapsed, float time);

}  // namespace q5
