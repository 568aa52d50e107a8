#pragma once
// Plane geometry of brick outlines: segment crossings and the outline corners of a brick's body,
// used by the brick's outline queries (weapons, explosions, joints).

#include "framework/core/Vector.h"

class CPhysicsBody;

namespace q5 {

// The crossing of segment p0-p1 with segment q0-q1, both ends included; `out` is the point on
// the first segment. Segments whose direction determinant is below 0.01 count as parallel and
// never cross. False, out unchanged, when they do not cross.
bool IntersectSegments(const wz::misc::Vector<float>& p0, const wz::misc::Vector<float>& p1,
                       const wz::misc::Vector<float>& q0, const wz::misc::Vector<float>& q1,
                       wz::misc::Vector<float>& out);
// Whether the value lies strictly between the two bounds, in either order.
bool IsStrictlyBetween(float value, float bound1, float bound2);
// The corners of a box (4, from the top-left corner clockwise on screen) or prism (3: base left,
// base right, apex) body in level coordinates, turned with the body; 0 for other kinds.
int GetOutlineCorners(const CPhysicsBody& body, wz::misc::Vector<float> (&corners)[4]);

}  // namespace q5
