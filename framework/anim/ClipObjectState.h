#pragma once
// The look of one clip object at one instant: what a key state stores and what the blending of
// two key states produces. Plain value record; scripts read and write the fields by these names.

#include "framework/base/Color.h"
#include "framework/core/Poly.h"
#include "framework/core/Vector.h"

namespace wz::misc::anim {

struct CClipObjectState {
  wz::misc::Vector<float> Pos;
  // Place on the object's path as a fraction of its length: 0 at the first point, 1 at the end.
  float Coef = 0.0f;
  // The outline, corners relative to Pos.
  wz::misc::Poly<4> Poly;
  float Angle = 0.0f;  // radians
  wz::graphics::Color Color{255, 255, 255, 255};
  // Bit 1 mirrors horizontally, bit 2 vertically.
  int FlipFlags = 0;
};

}  // namespace wz::misc::anim
