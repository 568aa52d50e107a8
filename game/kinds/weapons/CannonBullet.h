#pragma once
// The cannon bullet: notes the last live brick it touched during the physics fetch and, at its
// next update, pushes that brick upwards, plays the hit sound, hits it once, leaves a hit
// particle system and vanishes; it is not drawn while the hit waits. Main thread only.

#include "framework/core/Vector.h"
#include "game/objects/Brick.h"
#include "game/objects/Bullet.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CCannonBullet : public CBullet {
 public:
  explicit CCannonBullet(const wz::misc::Vector<float>& size);
  ~CCannonBullet() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void Update() override;
  void OnRemove() override;
  void OnBrickEnter(CLevelObject* brick) override;

  const CBrickPtrT& GetHitBrick() const { return m_HitBrick; }
  const wz::misc::Vector<float>& GetHitPosition() const { return m_HitPosition; }
  const CCompositeParticleSystem& GetParticles() const { return m_Particles; }
  static float GetHitImpulse();

 private:
  CBrickPtrT m_HitBrick;
  wz::misc::Vector<float> m_HitPosition;
  CCompositeParticleSystem m_Particles;
};

}  // namespace q5
