#pragma once
// Plane geometry for the framework: a few records and free functions for projecting a point onto
// a line, line intersections, points on a cubic Bezier curve, angles between rays, and mapping
// between a rectangle and an arbitrary four-cornered quad. Comparisons with zero allow 0.001 of
// slack, and everything is computed in float.

#include <utility>

#include "framework/core/Location.h"
#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"

namespace wz::misc {

// Projects p orthogonally onto the infinite line a-b.
Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p);

// The point of the segment from a to b nearest to p.
Vector<float> GetSegmentClosestPoint(const Vector<float>& a, const Vector<float>& b,
                                     const Vector<float>& p);

// Intersects the infinite lines a-b and c-d into `out`. Near-parallel lines (both vertical, both
// horizontal, or slopes within 0.001) give false and leave `out` untouched.
bool GetLinesIntersect(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                       const Vector<float>& d, Vector<float>& out);

// Whether p lies strictly between a and b: nearer to each of them than they are to each other.
bool IsPointBetween(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b);

// Whether the segments a-b and c-d cross strictly inside both; out receives the crossing of the
// lines whenever they cross.
bool GetSegmentsIntersect(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                          const Vector<float>& d, Vector<float>& out);

// The cubic Bezier point at t (not clamped). The end points come first, then the control point
// of the start and that of the end.
Vector<float> GetBezierPos(const Vector<float>& start, const Vector<float>& end,
                           const Vector<float>& startControl, const Vector<float>& endControl,
                           float t);

// Signed angle between the rays vertex->a and vertex->b. It fails, giving (false, 0), if a or
// b is nearer than 0.001 to vertex; otherwise (true, theta), theta in [-pi, pi], negative when
// cross(a - vertex, b - vertex) > 0. Turning the ray to a by minus the result gives the ray to b.
std::pair<bool, float> GetAngle(const Vector<float>& vertex, const Vector<float>& a,
                                const Vector<float>& b);

// The bilinear point of the quad at (u, v): corner 0 at (0, 0), 1 at (1, 0), 2 at (1, 1), 3 at
// (0, 1), found as the crossing of the two iso-lines.
Vector<float> InterpolateInQuad(const Poly<4>& quad, const Vector<float>& uv);

// Solves for t so that p is on the segment joining lerp(a, b, t) and lerp(c, d, t), i.e. p's
// coordinate along a-b inside the bilinear patch spanned by the two edges.
float GetQuadCoord(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                   const Vector<float>& d, const Vector<float>& p);

// The (u, v) of p in the quad: the inverse of InterpolateInQuad.
Vector<float> GetQuadCoords(const Poly<4>& quad, const Vector<float>& p);

}  // namespace wz::misc

// The framework's code and scripts name these helpers without a namespace as well.
using wz::misc::GetAngle;
using wz::misc::GetBezierPos;
using wz::misc::GetLinesIntersect;
using wz::misc::GetOrthogonalPos;
using wz::misc::GetQuadCoord;
using wz::misc::GetQuadCoords;
using wz::misc::GetSegmentClosestPoint;
using wz::misc::GetSegmentsIntersect;
using wz::misc::InterpolateInQuad;
using wz::misc::IsPointBetween;
