#pragma once
// The four-point polygon: float points 0 to 3 in order around the shape, in either winding.

#include "framework/core/Matrix.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"

namespace wz::misc {

template <unsigned int N>
class Poly;

template <>
class Poly<4> {
 public:
  // Four points (0, 0).
  Poly() = default;

  // Point i. An index above 3 refers to point 3 instead of memory past the polygon.
  const Vector<float>& Point(unsigned int i) const { return m_Points[i > 3 ? 3 : i]; }
  Vector<float>& Point(unsigned int i) { return m_Points[i > 3 ? 3 : i]; }

  // Whether (x, y) lies strictly inside: on the same side of all four edges, with the product of
  // the edge's and the reference edge's (2 to 3) cross products at least 0.001. A point on an edge
  // is outside. Holds for convex polygons of either winding.
  bool IsContains(float x, float y) const;
  // Axis-aligned box around the four corners, as (left, top, width, height).
  Rect<float> GetBoundingRect() const;
  // Whether one polygon holds the other or their outlines cross (strictly inside both edges).
  bool IsIntersects(const Poly& o) const;
  // Scales every point about the origin (0, 0).
  void Scale(float sx, float sy);

  Poly operator+(const Vector<float>& v) const;
  Poly operator+(const Vector<int>& v) const;
  Poly operator*(const Matrix<float>& m) const;
  Poly operator*(float s) const;
  // Every coordinate within 0.001 of the other's, point by point in index order.
  bool operator==(const Poly& o) const;
  bool operator!=(const Poly& o) const { return !(*this == o); }

 private:
  Vector<float> m_Points[4];
};

// The rectangle's corners clockwise from its origin (y down): top-left, top-right, bottom-right,
// bottom-left.
Poly<4> Poly4FromRect(const Rect<float>& r);
// The four points in argument order.
Poly<4> Poly4FromPoints(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2,
                        const Vector<float>& p3);

// The polygon's inside test for an integer point.
bool PointInQuad(const Poly<4>& quad, int x, int y);

}  // namespace wz::misc

using wz::misc::PointInQuad;
