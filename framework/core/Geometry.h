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

// The foot of the perpendicular from p onto the line through a and b.
Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p);

// The point of the segment from a to b nearest to p.
Vector<float> GetSegmentClosestPoint(const Vector<float>& a, const Vector<float>& b,
                                     const Vector<float>& p);

// The crossing of the line through a and b with the line through c and d (lines, not segments),
// written into out. False for two vertical lines, two horizontal lines, or slopes that differ by
// less than 0.001; out is then left as it was.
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

// The signed angle at vertex between the rays to a and to b. It fails, giving (false, 0), if a or
// b is nearer than 0.001 to vertex; otherwise (true, theta), theta in [-pi, pi], negative when
// cross(a - vertex, b - vertex) > 0. Turning the ray to a by minus the result gives the ray to b.
std::pair<bool, float> GetAngle(const Vector<float>& vertex, const Vector<float>& a,
                                const Vector<float>& b);

// The bilinear point of the quad at (u, v): corner 0 at (0, 0), 1 at (1, 0), 2 at (1, 1), 3 at
// (0, 1), found as the crossing of the two iso-lines.
Vector<float> InterpolateInQuad(const Poly<4>& quad, const Vector<float>& uv);

// The parameter t along a to b (and c to d) such that p lies on the segment from a + t (b - a) to
// c + t (d - c): the coordinate of p in the bilinear patch with a at 0 and b at 1.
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
