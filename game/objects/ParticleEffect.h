#pragma once
// The particle effect ("particle_effect"): a composite particle system drawn before its owner's
// own drawing ("pre_draw") or after it, until every system has finished. The orientation turns
// the particles about the system's position (the ball sets it from a contact normal for its
// sparks). On a brick the particles fade with the brick's alpha, and a "relative" effect draws
// them in the brick's frame, so they follow its motion and turning.
//
// The effect owns the timer its systems' timers hang under (an unnamed child of "game", made
// when it is attached).
//
// Main thread only.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/effects/Effect.h"
#include "game/objects/CompositeParticleSystem.h"

class CPhysicsBody;

namespace q5 {

// The transform that puts particles into a brick's frame: the body's unit scale (its size
// relative to a 50 x 26 brick), then its centre (w / 2 and h / 1.5 for a prism, h / 2
// otherwise), then its world transform. Points go through the matrix left to right.
wz::misc::Matrix<float> BrickFrameTransform(const CPhysicsBody& body);
// The particles' alpha on a brick: rendererAlpha x brickAlpha / 255, truncated, within 0..255.
int BrickFadeAlpha(int rendererAlpha, int brickAlpha);

class CParticleEffect : public CEffect {
 public:
  explicit CParticleEffect(const std::wstring& name = std::wstring());
  ~CParticleEffect() override;

  // The element is the composite description; then "pre_draw" and "relative" when present, then
  // the name. True.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Drawn here when pre draw is set ...
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  // ... and here otherwise.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Steps the systems; finished when all have finished.
  void Update() override;
  // The systems get timers under a new unnamed child of "game". True.
  bool OnAttach() override;

  // Moves the particle system.
  void SetPos(const wz::misc::Vector<float>& position);
  void SetOrientation(const wz::misc::Matrix<float>& orientation) { m_Orientation = orientation; }
  const wz::misc::Matrix<float>& GetOrientation() const { return m_Orientation; }
  CCompositeParticleSystem& GetParticleSystem() { return m_ParticleSystem; }
  bool IsPreDraw() const { return m_PreDraw; }
  bool IsRelative() const { return m_Relative; }

 private:
  void DrawParticles(wz::graphics::CRenderer* renderer);

  // Before the particle system: the systems' timers hang under it, so they must go first.
  wz::core::CTimerWrapper m_Timer;
  CCompositeParticleSystem m_ParticleSystem;
  bool m_PreDraw = false;
  bool m_Relative = false;
  wz::misc::Matrix<float> m_Orientation;
};

using CParticleEffectPtrT = boost::intrusive_ptr<CParticleEffect>;

}  // namespace q5
