#pragma once
// What one hit does to a brick's hit points, when the plain rule (one hit point per hit) does not
// hold. The brick owns it through a shared pointer and asks it from its hit and from the ball's
// choice of sound. The only kind, the hard side, lives with the brick.
//
// Main thread only (hits arrive inside the physics fetch).

#include <memory>

#include "framework/core/Vector.h"

namespace q5 {

class CBrick;

class CBrickHpStrategy {
 public:
  virtual ~CBrickHpStrategy() = default;

  // One hit at the contact point (level coordinates).
  virtual void Hit(CBrick& brick, const wz::misc::Vector<float>& point) = 0;
  // Whether the point lies on the brick's hard side.
  virtual bool IsHardSideHit(const CBrick& /*brick*/, const wz::misc::Vector<float>& /*point*/) const {
    return false;
  }
};

// The hard side with the number of hard-side hits that kill the brick: 0 and 1 kill at the first,
// a negative count ignores every hit. (A template's count is at least 1.)
std::shared_ptr<CBrickHpStrategy> MakeHardSideStrategy(int hits);

}  // namespace q5
