/*
 * Maps quad coordinates to absolute points and back: GetAbsPos interpolates between the unturned
 * corners, then rotates around Pos; GetPolyPos must undo the rotation first and then solve for (u,
 * v).
 */
#include "framework/core/Location.h"

#include "framework/core/Geometry.h"

namespace wz::misc {

Location::Location(const Poly<4>& poly) {
  GetLinesIntersect(poly.Point(0), poly.Point(2), poly.Point(1), poly.Point(3), Pos);
  for (unsigned int i = 0; i < 4; ++i) Contour.Point(i) = poly.Point(i) - Pos;
}

Vector<float> Location::GetAbsPos(const Vector<float>& uv) const {
  const Poly<4> corners = Contour + Pos;
  return InterpolateInQuad(corners, uv) * MatrixRotation(Angle, Pos.X, Pos.Y);
}

Vector<float> Location::GetPolyPos(const Vector<float>& p) const {
  const Poly<4> corners = Contour + Pos;
  return GetQuadCoords(corners, p * MatrixRotation(-Angle, Pos.X, Pos.Y));
}

}  // namespace wz::misc
