#pragma once
// The laser bullet: a straight shot that destroys the first live brick it touches (immortal ones
// only stop it) and vanishes, drawn turned along its flight with a trail. The live count lets the
// laser shock cap the bullets in flight. Main thread only.

#include "framework/core/Vector.h"
#include "game/objects/Bullet.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CLaserBullet : public CBullet {
 public:
  // A box body of that size; the class-wide picture is loaded by the first bullet.
  explicit CLaserBullet(const wz::misc::Vector<float>& size);
  ~CLaserBullet() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  void Update() override;
  void OnRemove() override;
  void OnBrickEnter(CLevelObject* brick) override;

  // Laser bullets in existence.
  static int GetCount();
  // The class-wide picture's drawn size.
  static wz::misc::Vector<float> GetPictureSize();
  const CCompositeParticleSystem& GetTrail() const { return m_Trail; }

 private:
  CCompositeParticleSystem m_Trail;
};

}  // namespace q5
