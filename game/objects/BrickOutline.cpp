/*
 * Finds where lines meet a brick's outline and uses that to join two bricks. Boxes and prisms are
 * reduced to corners in level coordinates whose edges are tested one by one, while circles are
 * solved directly. Connect takes the outline points of two bricks that face each other and puts
 * the joint's anchor halfway between them.
 */
#include "game/objects/BrickOutline.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/Brick.h"
#include "game/objects/BrickConnectionEffect.h"

namespace q5 {

using wz::misc::Vector;

// Solves p0 + s (p1 - p0) = q0 + u (q1 - q0) for s and u; both must lie in [0, 1], ends included.
// For (0, 0)-(10, 0) and (4, -5)-(4, 5), den is -100, s 0.4 and u 0.5, which gives (4, 0). `out`
// is written only on success.
bool IntersectSegments(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& q0,
                       const Vector<float>& q1, Vector<float>& out) {
  const float den = (p1.X - p0.X) * (q0.Y - q1.Y) - (q0.X - q1.X) * (p1.Y - p0.Y);
  // Near 0 for parallel segments, so two that lie on top of each other report no crossing. The
  // negated test also turns away values that are not numbers.
  if (!(std::fabs(den) >= 0.01f)) return false;
  const float s = ((q0.X - p0.X) * (q0.Y - q1.Y) - (q0.X - q1.X) * (q0.Y - p0.Y)) / den;
  if (!(s >= 0.0f && s <= 1.0f)) return false;
  const float u = ((p1.X - p0.X) * (q0.Y - p0.Y) - (q0.X - p0.X) * (p1.Y - p0.Y)) / den;
  if (!(u >= 0.0f && u <= 1.0f)) return false;
  out = p0 + (p1 - p0) * s;
  return true;
}

// The bounds may come in either order, and a value equal to one of them is not between.
bool IsStrictlyBetween(float value, float bound1, float bound2) {
  return (bound1 < value && value < bound2) || (bound2 < value && value < bound1);
}

// Corners follow one another around the outline, so neighbours in the array, and the last with the
// first, form the edges. Other kinds of body give 0 and leave the array alone.
int GetOutlineCorners(const CPhysicsBody& body, Vector<float> (&corners)[4]) {
  const Vector<float> size = body.GetSize();
  const float w = size.X;
  const float h = size.Y;
  int count = 0;
  if (body.GetKind() == CPhysicsBody::KindBox) {
    corners[0] = Vector<float>(-w / 2.0f, -h / 2.0f);
    corners[1] = Vector<float>(w / 2.0f, -h / 2.0f);
    corners[2] = Vector<float>(w / 2.0f, h / 2.0f);
    corners[3] = Vector<float>(-w / 2.0f, h / 2.0f);
    count = 4;
  } else if (body.GetKind() == CPhysicsBody::KindPrism) {
    // The body's position is the triangle's centroid: with a height of 30 the base lies at y = 10
    // and the tip at -20, which average to 0.
    corners[0] = Vector<float>(-w / 2.0f, h / 3.0f);
    corners[1] = Vector<float>(w / 2.0f, h / 3.0f);
    corners[2] = Vector<float>(0.0f, -2.0f * h / 3.0f);
    count = 3;
  }
  if (count == 0) return 0;
  const wz::misc::Matrix<float> orientation = body.GetOrientation();
  const Vector<float> position = body.GetPosition();
  // The turn comes before the shift; the other way round the corners would swing about the level's
  // origin.
  for (int i = 0; i < count; ++i) corners[i] = corners[i] * orientation + position;
  return count;
}

namespace {

// The smallest t in [0, 1] at which a + t (b - a) lies on the circle; false for none or a
// segment of no length.
bool IntersectCircle(const Vector<float>& centre, float radius, const Vector<float>& a, const Vector<float>& b,
                     Vector<float>& out) {
  const Vector<float> d = b - a;
  const Vector<float> f = a - centre;
  const float dd = d.Dot(d);
  if (!(dd > 0.0f)) return false;
  const float half = f.Dot(d);
  const float c = f.Dot(f) - radius * radius;
  // A quadratic in t with half the usual middle term, so no factors of 2 and 4 appear. For radius
  // 5 at the origin and a segment from (-10, 0) to (10, 0), dd is 400, half -200, c 75 and root
  // 100, so t is 0.25 and the point (-5, 0).
  const float disc = half * half - dd * c;
  if (!(disc >= 0.0f)) return false;
  const float root = std::sqrt(disc);
  // Entering first; from inside the circle the only crossing ahead is the exit.
  for (const float t : {(-half - root) / dd, (-half + root) / dd}) {
    if (t >= 0.0f && t <= 1.0f) {
      out = a + d * t;
      return true;
    }
  }
  return false;
}

// Whether the segment passes within `radius` of the point (with a little room for rounding).
bool PassesWithin(const Vector<float>& point, float radius, const Vector<float>& a, const Vector<float>& b) {
  const Vector<float> d = b - a;
  const float dd = d.Dot(d);
  // The clamp keeps the nearest point on the segment itself, not on the line beyond its ends; a
  // segment of no length is treated as the point a.
  const float t = dd > 0.0f ? std::clamp((point - a).Dot(d) / dd, 0.0f, 1.0f) : 0.0f;
  const Vector<float> gap = a + d * t - point;
  const float reach = radius * 1.001f + 0.01f;
  return !(gap.Dot(gap) > reach * reach);
}

}  // namespace

bool CBrick::IntersectSegment(const Vector<float>& a, const Vector<float>& b, Vector<float>& out) const {
  const Vector<float> size = m_Body.GetSize();
  if (GetShape() == ShapeCircle) return IntersectCircle(GetPos(), size.X / 2.0f, a, b, out);
  // Most segments pass far from a brick: none of its edges can cross one that stays outside the
  // circle through its corners.
  const float cornerReach = std::sqrt(size.X * size.X / 4.0f + size.Y * size.Y / 4.0f);
  if (!PassesWithin(GetPos(), cornerReach, a, b)) return false;
  Vector<float> corners[4];
  const int count = GetOutlineCorners(m_Body, corners);
  bool found = false;
  float nearest = 0.0f;
  for (int i = 0; i < count; ++i) {
    Vector<float> point;
    // Pairs each corner with the one before it; adding count keeps the index from going negative,
    // and corner 0 pairs with the last, closing the outline.
    if (!IntersectSegments(corners[i], corners[(i + count - 1) % count], a, b, point)) continue;
    // Squared distances order the crossings just as well and save the root.
    const float distance = (point - a).ModSqr();
    if (!found || distance < nearest) {
      nearest = distance;
      out = point;
      found = true;
    }
  }
  return found;
}

// A circle only needs a direction, so a target inside it still gives a point. For corners the line
// from centre to target has to cross an edge, so a target inside the outline gives false.
bool CBrick::FindOutlinePoint(const Vector<float>& target, Vector<float>& out) const {
  const Vector<float> centre = GetPos();
  if (GetShape() == ShapeCircle) {
    const Vector<float> d = target - centre;
    const float length = std::sqrt(d.ModSqr());
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    out = centre + d * (m_Body.GetSize().X / 2.0f / length);
    return true;
  }
  Vector<float> corners[4];
  const int count = GetOutlineCorners(m_Body, corners);
  bool found = false;
  float nearest = 0.0f;
  for (int i = 0; i < count; ++i) {
    Vector<float> point;
    if (!IntersectSegments(corners[i], corners[(i + count - 1) % count], centre, target, point)) continue;
    const float distance = (point - centre).ModSqr();
    if (!found || distance < nearest) {
      nearest = distance;
      out = point;
      found = true;
    }
  }
  return found;
}

bool CBrick::ContainsPoint(const Vector<float>& point, float distance) const {
  return m_Body.IsNearOutline(point, distance);
}

bool CBrick::Connect(CBrick* other, bool fixed, const std::shared_ptr<const void>& hold) {
  if (!other || other == this) return false;
  // Counts as success although no joint is made, as neither brick is moved by the physics.
  if (GetPhysicalState() == CPhysicsBody::PhysicalStatic && other->GetPhysicalState() == CPhysicsBody::PhysicalStatic)
    return true;
  Vector<float> anchor;
  if (fixed) {
    // A fixed joint needs no outline points and gets no sign effect, so it also works for bricks
    // that overlap.
    anchor = (GetPos() + other->GetPos()) * 0.5f;
  } else {
    Vector<float> p;
    Vector<float> q;
    // Fails before anything is added, for instance when the centre of one box lies inside the
    // other.
    if (!FindOutlinePoint(other->GetPos(), p) || !other->FindOutlinePoint(GetPos(), q)) return false;
    anchor = (p + q) * 0.5f;
    // Turning back by the brick's angle gives the anchor's offset in the brick's own unturned
    // frame.
    const Vector<float> local = (anchor - GetPos()) * wz::misc::MatrixRotation(-GetAngle());
    const std::wstring image = wz::core::GetConstants().GetChild(L"brick_connection").GetValue(L"image");
    CEffectPtrT sign(new CBrickConnectionEffect(other, local, image));
    sign->HoldScriptMemory(hold);
    AddEffect(sign);
  }
  CPhysicsManager::Instance().JoinBodies(&m_Body, &other->m_Body, fixed, anchor, hold);
  return true;
}

}  // namespace q5
