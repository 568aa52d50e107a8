#pragma once
// The rocket: accelerates along its flight, passes bricks that ignore balls, and at the first
// other live brick destroys it and sets off its explosion (when it has one), stops its sound and
// vanishes. Drawn upright over its flame. Main thread only.

#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/objects/Bullet.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CRocket : public CBullet {
 public:
  // A box body of that size; `explosion` (may be null) is the element a hit sets off, held so
  // that it outlives a reload of the effects file; `soundHandle` is the sound that plays for this
  // rocket.
  CRocket(const wz::misc::Vector<float>& size, const wz::core::SettingsGroupPtrT& explosion, int soundHandle);
  ~CRocket() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  // Speed gained by the rocket's own clock, then the leaving test, then the flame.
  void Update() override;
  void OnRemove() override;
  void OnBrickEnter(CLevelObject* brick) override;

  // Level units per second squared.
  void SetAcceleration(float acceleration) { m_Acceleration = acceleration; }
  float GetAcceleration() const { return m_Acceleration; }
  const wz::core::SettingsGroupPtrT& GetExplosion() const { return m_Explosion; }
  int GetSoundHandle() const { return m_SoundHandle; }
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }
  const CCompositeParticleSystem& GetFlame() const { return m_Flame; }

 private:
  wz::core::CTimerWrapper m_Timer;
  float m_Acceleration = 0.0f;
  CCompositeParticleSystem m_Flame;
  int m_SoundHandle;
  wz::core::SettingsGroupPtrT m_Explosion;
};

}  // namespace q5
