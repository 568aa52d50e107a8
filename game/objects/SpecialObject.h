#pragma once
// The base of the level's special objects (portals, black holes, generators, transformers,
// direction changers): trigger objects the level keeps in lists of their own. The falling gem
// (Gem.h) is a trigger object too.
// A special object carries the animated-object mix-in on the timer "animation_timer", so it can
// follow key states and a path; each kind applies the states to itself.
//
// Main thread only.

#include "game/level/AnimatedObject.h"
#include "game/level/TriggerObject.h"
#include "game/objects/Gem.h"

namespace q5 {

class CSpecialObject : public CTriggerObject, public CAnimatedObject {
 public:
  // Layer 150.
  CSpecialObject();
  ~CSpecialObject() override;

  // Moves the body.
  void SetPos(float x, float y) { GetBody().SetPosition(x, y, true); }
  wz::misc::Vector<float> GetPos() const override { return GetBody().GetPosition(); }
  virtual void SetPosV(const wz::misc::Vector<float>& position) { SetPos(position.X, position.Y); }
  // Kinds that turn say so; the base stands still.
  virtual void SetAngle(float /*angle*/) {}
  virtual float GetAngle() const { return 0.0f; }
  // The level's per-frame call: the object's update and effects, then its animation.
  virtual void UpdateWithAnimation();
};
using CSpecialObjectPtrT = boost::intrusive_ptr<CSpecialObject>;

}  // namespace q5
