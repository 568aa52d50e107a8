#pragma once
// Makes a new ball appear: for a wait only its particles show (one composite system drawn under
// the ball, one over it), then the ball fades in from transparent to opaque. Its clock is an
// unnamed child of "occurrence_timer" that runs from construction, so time before the effect is
// attached counts toward the wait. Named "ball_creation_effect"; made by code only. Launching the
// ball before it is done calls ReleaseParticles (the level inherits the particles) and ends it.
//
// Settings: Constants > "ball" > "creation": "pre_draw_effect" and "post_draw_effect" (ids of
// "effect" entries of "Effects"), "pre_creation_time" and "creation_time" in milliseconds; without
// them the ball shows at once.
//
// Held by the ball's effect list; main thread only.

#include "framework/base/Color.h"
#include "framework/core/TimerWrapper.h"
#include "game/effects/Effect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CBallOccurrenceEffect : public CEffect {
 public:
  CBallOccurrenceEffect();
  ~CBallOccurrenceEffect() override;

  // The particles follow the ball; the wait, then the fade-in, then finished.
  void Update() override;
  // The under particles, then the renderer's colour at the ball's alpha for the ball's drawing.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  // The colour back, then the over particles.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The shadow fades with the ball.
  void PreDraw0(wz::graphics::CRenderer* renderer) override;

  // Copies of both systems, emitting no more, go to the ball's level at layers 190 (under) and
  // 210 (over); the effect's own systems stay as they are. Nothing outside a level.
  void ReleaseParticles();

  // 0 waiting, 1 appearing.
  int GetStage() const { return m_Stage; }
  float GetAlpha() const { return m_Alpha; }
  float GetPreCreationTime() const { return m_PreCreationTime; }
  float GetCreationTime() const { return m_CreationTime; }
  CCompositeParticleSystem& GetPreDrawParticles() { return m_PreDraw; }
  CCompositeParticleSystem& GetPostDrawParticles() { return m_PostDraw; }

 private:
  CCompositeParticleSystem m_PreDraw;
  CCompositeParticleSystem m_PostDraw;
  int m_Stage = 0;
  wz::core::CTimerWrapper m_Timer;
  float m_PreCreationTime = 0.0f;
  float m_CreationTime = 0.0f;
  float m_Alpha = 0.0f;
  wz::graphics::Color m_SavedColor{255, 255, 255, 255};
};

}  // namespace q5
