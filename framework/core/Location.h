#pragma once
// A shape put somewhere: Contour holds its points relative to Pos, and on screen point i sits at
// Pos + Contour[i] turned by Angle (radians) around Pos. Poly coordinates (u, v) interpolate
// bilinearly between the corners: corners 0, 1, 2, 3 are at (0, 0), (1, 0), (1, 1), (0, 1).

#include "framework/core/Poly.h"
#include "framework/core/Vector.h"

namespace wz::misc {

struct Location {
  Vector<float> Pos;
  Poly<4> Contour;
  float Angle = 0.0f;

  // Everything zero.
  Location() = default;
  // Pos is the crossing of the polygon's diagonals ((0, 0) when they do not cross), the contour is
  // the polygon relative to it, Angle 0. A rectangle's polygon gives its centre as Pos.
  Location(const Poly<4>& poly);

  // The absolute point at poly coordinates uv.
  Vector<float> GetAbsPos(const Vector<float>& uv) const;
  // The poly coordinates of the absolute point p: the inverse of GetAbsPos. For a point inside a
  // convex location both lie in [0, 1].
  Vector<float> GetPolyPos(const Vector<float>& p) const;
};

}  // namespace wz::misc
