#pragma once
// Base for projectiles that fly across the field and strike bricks (lasers, rockets, cannon and
// plasma shots). It is a trigger object with an undamped body that keeps its launch velocity and
// faces along it; it dies 20 units beyond the field. Bullets never interact with each other (the
// engine is told not to pair them, since split fragments start at one spot). Subclasses supply
// the picture and the hit behaviour.
//
// Makers construct a bullet, place it (SetPos), launch it (SetVelocity) and hand it to the level
// (CLevel::AddTriggerObject); the level updates, draws and sweeps it. OnBrickEnter runs inside the
// physics fetch, so kinds only record hits or change hit points there; removal is by the dead flag.
//
// Main thread only.

#include "framework/core/Vector.h"
#include "game/level/TriggerObject.h"

namespace q5 {

class CBullet : public CTriggerObject {
 public:
  // The trigger body with the no-damping and pass-peers flags raised.
  CBullet();
  ~CBullet() override = default;

  // Each kind draws itself; bullets cast no shadow.
  void Draw(wz::graphics::CRenderer* /*renderer*/) override {}
  void DrawShadow(wz::graphics::CRenderer* /*renderer*/) override {}
  // The leaving test: dead beyond -20 .. W + 20 and -20 .. H + 20 of the level's rectangle size.
  void Update() override;
  wz::misc::Vector<float> GetPos() const override { return GetBody().GetPosition(); }

  virtual void SetPos(float x, float y);
  virtual wz::misc::Vector<float> GetVelocity() const { return GetBody().GetVelocity(); }
  // Sets the velocity and turns the body along it: left 0, up pi/2, right pi, down -pi/2; at
  // rest as if moving up.
  virtual void SetVelocity(float vx, float vy);

 protected:
  // True when the position lies outside the playfield and its margin (false without a level).
  bool IsOutside() const;
};

using CBulletPtrT = boost::intrusive_ptr<CBullet>;

}  // namespace q5
