/*
 * Ties a level object to an actor in the physics world: shape, mass, flags, group and joint state
 * are stored here and pushed to the actor, while position, velocity and angle are read back from
 * it. Values are screened for size, range or finiteness on the way in. Without an actor, setters
 * change at most the stored fields, and getters answer from those or with zero. Joints are
 * anchored where the body stands when they are built, so a teleport, a turn or a change of state
 * ends in RebuildJoints. SyncAfterStep belongs after a world step, as it corrects restrained
 * bodies and records the position they fall back to.
 */
#include "game/level/PhysicsBody.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Log.h"
#include "framework/graphics/Renderer.h"
#include "game/level/PhysicsManager.h"
#include "platform/physics/Physics.h"

using wz::misc::Vector;
using wz::physics::CWorld;
using wz::physics::Vec2;

namespace {

// Damping an actor gets when FlagUndamped is cleared; raising that flag sets 0 instead.
constexpr float kDamping = 0.8f;

// Dereferences the manager's world without a null check, so members call it only after testing
// m_Actor. Keep that order in new code.
CWorld& World() { return *CPhysicsManager::Instance().GetWorld(); }

// Sizes below a pixel (and NaN) become a pixel: the engine cannot build smaller shapes; sizes
// beyond the layer's largest extent become that extent.
float CheckedSize(float value, const wchar_t* operation) {
  if (value >= 1.0f && value <= CWorld::kMaxExtent) return value;
  // Positive infinity fails the isfinite test and drops through to the last branch, so it becomes
  // 1 and not the maximum extent.
  if (value > CWorld::kMaxExtent && std::isfinite(value)) {
    wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning, L"%s: size %g beyond %g, taken as %g", operation,
                        static_cast<double>(value), static_cast<double>(CWorld::kMaxExtent),
                        static_cast<double>(CWorld::kMaxExtent));
    return CWorld::kMaxExtent;
  }
  wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning,
                      value >= 1.0f ? L"%s: size %f not finite, taken as 1" : L"%s: size %f below 1, taken as 1",
                      operation, static_cast<double>(value));
  return 1.0f;
}

// The engine stops the process on a position, speed or axis that is not a finite number, so such
// values (from level data, say) are refused here.
bool Finite(float x, float y, const wchar_t* operation) {
  // Callers with a single number to check pass 0 for y. On false the caller returns at once and
  // the body keeps its old value.
  if (std::isfinite(x) && std::isfinite(y)) return true;
  wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning, L"%s: (%f, %f) refused", operation,
                      static_cast<double>(x), static_cast<double>(y));
  return false;
}

// Turns v about the origin; with y pointing down, as the outlines use it, a positive angle looks
// clockwise. (1, 0) turned by a quarter becomes (0, 1).
Vector<float> Rotate(const Vector<float>& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vector<float>(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// The z component of the 3D cross product: its sign tells on which side of a the vector b lies,
// its size is the area of the parallelogram they span.
float Cross(const Vector<float>& a, const Vector<float>& b) { return a.X * b.Y - a.Y * b.X; }

// Distance from p to the segment ab; beyond an end it is the distance to the nearer end.
float EdgeDistance(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b) {
  const Vector<float> ab = b - a;
  const float length = std::sqrt(ab.ModSqr());
  // The two dot products have the same sign only when p projects outside the segment. For a = (0,
  // 0), b = (10, 0), p = (13, 4) gives 130 * 30, so the nearer end counts: distance 5. p = (5, 4)
  // gives 50 * -50, so the perpendicular counts: 40 / 10 = 4. The length test keeps a zero-length
  // edge out of the division below.
  if ((p - a).Dot(ab) * ab.Dot(p - b) > 0.001f || length <= 0.0f) {
    return std::sqrt(std::fmin((p - a).ModSqr(), (p - b).ModSqr()));
  }
  return std::fabs(Cross(p - a, ab)) / length;
}

}  // namespace

CPhysicsBody::CPhysicsBody(q5::CLevelObject* owner) : m_Owner(owner) {
  m_Actor = CPhysicsManager::Instance().CreateActor(this);
}

// The joints go first, while m_Actor is still set: ReleaseJoints does nothing without it.
CPhysicsBody::~CPhysicsBody() {
  ReleaseJoints();
  CPhysicsManager::Instance().ReleaseBody(this);
}

// Forgets the actor and joint handles without calling the world. From then on the members that
// need an actor return early, GetPosition answers m_LastPosition and GetAngle answers
// m_Orientation.
void CPhysicsBody::MakeInert() {
  m_Actor = nullptr;
  m_StateJoint = nullptr;
  m_RestraintJoint = nullptr;
}

// Takes over the other body's state but keeps this body's own actor. The state fields are assigned
// directly, so no joints are built from half-copied data; RebuildJoints at the end does it once,
// with position, angle and state all in place.
void CPhysicsBody::CopyFrom(q5::CLevelObject* owner, const CPhysicsBody& other) {
  m_Owner = owner;
  m_PhysicalState = other.m_PhysicalState;
  m_RestraintDirection = other.m_RestraintDirection;
  m_LastPosition = other.m_LastPosition;
  m_Orientation = other.m_Orientation;
  SetShape(other.m_Kind, other.GetSize());
  SetMass(other.m_Mass);
  SetGroup(other.m_Group);
  if (m_Actor) {
    const Vector<float> position = other.GetPosition();
    // Written straight to the world: the member SetPosition would skip moves under 0.1 and rebuild
    // the joints too early.
    World().SetPosition(m_Actor, Vec2{position.X, position.Y});
    World().SetAngle(m_Actor, other.GetAngle());
    if (!IsStatic()) {
      const Vector<float> velocity = other.GetVelocity();
      World().SetVelocity(m_Actor, Vec2{velocity.X, velocity.Y});
      World().SetAngularVelocity(m_Actor, other.GetAngularVelocity());
    }
  }
  // RaiseFlag and ClearFlag skip bits that already have the wanted value, so only the differences
  // reach the actor.
  for (unsigned i = 0; i < 32; ++i) {
    const int bit = static_cast<int>(1u << i);
    if (other.HasFlag(bit)) {
      RaiseFlag(bit);
    } else {
      ClearFlag(bit);
    }
  }
  RebuildJoints();
}

// For a prism or sphere only size.X counts. An unknown kind leaves the current shape as it is.
void CPhysicsBody::SetShape(int kind, const Vector<float>& size) {
  switch (kind) {
    case KindBox:
      SetBox(size.X, size.Y);
      break;
    case KindPrism:
      SetPrism(size.X);
      break;
    case KindSphere:
      SetSphere(size.X);
      break;
    default:
      break;
  }
}

void CPhysicsBody::SetBox(float width, float height) {
  m_Kind = KindBox;
  m_Width = CheckedSize(width, L"CPhysicsBody::SetBox");
  m_Height = CheckedSize(height, L"CPhysicsBody::SetBox");
  CreateShape();
}

void CPhysicsBody::SetPrism(float side) {
  m_Kind = KindPrism;
  m_Width = CheckedSize(side, L"CPhysicsBody::SetPrism");
  // Height of an equilateral triangle: a side of 60 gives about 51.96. It is derived from the
  // checked side, so the two always agree, and GetOriginOffset and GetOutline rely on that.
  m_Height = m_Width * std::sqrt(3.0f) / 2.0f;
  CreateShape();
}

void CPhysicsBody::SetSphere(float diameter) {
  m_Kind = KindSphere;
  m_Width = m_Height = CheckedSize(diameter, L"CPhysicsBody::SetSphere");
  CreateShape();
}

// Sends the stored kind and sizes to the actor, so the setters must fill those fields before
// calling it.
void CPhysicsBody::CreateShape() {
  if (!m_Actor) return;
  switch (m_Kind) {
    case KindBox:
      World().SetBox(m_Actor, m_Width, m_Height);
      break;
    case KindPrism:
      World().SetTriangle(m_Actor, m_Width);
      break;
    case KindSphere:
      World().SetCircle(m_Actor, m_Width);
      break;
    default:
      return;
  }
}

void CPhysicsBody::Resize(const Vector<float>& size) {
  // Changes under 0.1 do not rebuild the shape. Height is compared for boxes only, since the other
  // kinds derive it from the width. A NaN size fails the comparison and reaches CheckedSize.
  if (std::fabs(m_Width - size.X) < 0.1f && (m_Kind != KindBox || std::fabs(m_Height - size.Y) < 0.1f)) return;
  SetShape(m_Kind, size);
}

void CPhysicsBody::SetMass(float mass) {
  // Written as a negation so that NaN is refused along with zero and negative masses.
  if (!(mass > 0.0f)) {
    wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning, L"CPhysicsBody::SetMass: mass %f refused",
                        static_cast<double>(mass));
    return;
  }
  // The engine's inverse mass and inertia stay finite only within the layer's limits.
  if (mass < CWorld::kMinMass || mass > CWorld::kMaxMass) {
    const float bounded = std::clamp(mass, CWorld::kMinMass, CWorld::kMaxMass);
    wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning, L"CPhysicsBody::SetMass: mass %g taken as %g",
                        static_cast<double>(mass), static_cast<double>(bounded));
    mass = bounded;
  }
  // Compared after clamping, so asking again for an out-of-range mass does not set the actor's
  // mass a second time.
  if (std::fabs(mass - m_Mass) < 0.001f) return;
  m_Mass = mass;
  if (m_Actor) World().SetMass(m_Actor, mass);
}

// Scale relative to 50 by 26 for a box and to 50 both ways for the other kinds: a box of 100 by 52
// gives (2, 2), a sphere of diameter 25 gives (0.5, 0.5).
Vector<float> CPhysicsBody::GetDrawScale() const {
  if (m_Kind == KindBox) return Vector<float>(m_Width / 50.0f, m_Height / 26.0f);
  return Vector<float>(m_Width / 50.0f, m_Width / 50.0f);
}

// From the top left corner of the unrotated bounding box to the body's origin. A prism's origin is
// its centroid, two thirds of the height below the apex: for a side of 60 the offset is about (30,
// 34.64). It must match GetOutline, or the drawn image and the outline drift apart.
Vector<float> CPhysicsBody::GetOriginOffset() const {
  if (m_Kind == KindPrism) return Vector<float>(m_Width / 2.0f, m_Height / 1.5f);
  return Vector<float>(m_Width / 2.0f, m_Height / 2.0f);
}

void CPhysicsBody::GetTransform(wz::misc::Matrix<float>& out) const {
  // Translation(-offset) x rotation x translation(position), without the two full products
  // (every frame for every brick drawn): the same operations on the elements that are not 0 or 1,
  // in the same order, so the same bits.
  const Vector<float> offset = GetOriginOffset();
  const Vector<float> position = GetPosition();
  const float angle = GetAngle();
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The rotated negative offset. With offset (25, 13) and a quarter turn (c = 0, s = 1) it is (13,
  // -25), which makes the local point (25, 13) land on the body's position.
  const float x = -offset.X * c + -offset.Y * -s;
  const float y = -offset.X * s + -offset.Y * c;
  out = wz::misc::Matrix<float>(c, s, 0.0f, -s, c, 0.0f, x + position.X, y + position.Y, 1.0f);
}

Vector<float> CPhysicsBody::GetPosition() const {
  if (!m_Actor) return m_LastPosition;
  const Vec2 p = World().GetPosition(m_Actor);
  return Vector<float>(p.x, p.y);
}

Vector<float> CPhysicsBody::GetVelocity() const {
  if (!m_Actor) return Vector<float>();
  const Vec2 v = World().GetVelocity(m_Actor);
  return Vector<float>(v.x, v.y);
}

void CPhysicsBody::SetPosition(float x, float y, bool move) {
  if (!m_Actor || !Finite(x, y, L"CPhysicsBody::SetPosition")) return;
  const Vec2 p = World().GetPosition(m_Actor);
  // Moves under 0.1 on both axes are dropped, which also spares the joint rebuild.
  if (std::fabs(p.x - x) < 0.1f && std::fabs(p.y - y) < 0.1f) return;
  // Here the world moves the kinematic actor itself, so m_LastPosition is left for SyncAfterStep
  // to refresh and the joints are not rebuilt.
  if (move && IsStatic()) {
    World().MoveKinematic(m_Actor, Vec2{x, y});
    return;
  }
  World().SetPosition(m_Actor, Vec2{x, y});
  // The layer takes places beyond its limits at the limit.
  m_LastPosition = Vector<float>(std::clamp(x, -CWorld::kMaxCoordinate, CWorld::kMaxCoordinate),
                                 std::clamp(y, -CWorld::kMaxCoordinate, CWorld::kMaxCoordinate));
  // The old joint is anchored at the place just left and would hold the body there.
  RebuildJoints();
}

void CPhysicsBody::SetVelocity(float x, float y) {
  if (!m_Actor || IsStatic() || !Finite(x, y, L"CPhysicsBody::SetVelocity")) return;
  World().SetVelocity(m_Actor, Vec2{x, y});
}

// A kinematic actor moves only through SetPosition, so it takes no rotation speed either.
void CPhysicsBody::SetAngularVelocity(float z) {
  if (!m_Actor || IsStatic() || !Finite(z, 0.0f, L"CPhysicsBody::SetAngularVelocity")) return;
  World().SetAngularVelocity(m_Actor, z);
}

float CPhysicsBody::GetAngularVelocity() const { return m_Actor ? World().GetAngularVelocity(m_Actor) : 0.0f; }

float CPhysicsBody::GetAngle() const { return m_Actor ? World().GetAngle(m_Actor) : m_Orientation; }

wz::misc::Matrix<float> CPhysicsBody::GetOrientation() const { return wz::misc::MatrixRotation(GetAngle()); }

void CPhysicsBody::SetOrientation(const wz::misc::Matrix<float>& m) {
  // Reads the angle from the first two elements, cosine and sine; a common positive scale on both
  // cancels out.
  const float angle = std::atan2(m.m[1], m.m[0]);
  if (!Finite(angle, 0.0f, L"CPhysicsBody::SetOrientation")) return;
  // Stored even without an actor, because GetAngle then answers it and SyncAfterStep turns
  // restrained bodies back to it.
  m_Orientation = angle;
  if (!m_Actor) return;
  World().SetAngle(m_Actor, m_Orientation);
  // The slide axis depends on the angle, so a restrained body needs a new joint after a turn.
  RebuildJoints();
}

void CPhysicsBody::AddImpulseAtPos(const Vector<float>& impulse, const Vector<float>& position) {
  if (!m_Actor || IsStatic() || !Finite(impulse.X, impulse.Y, L"CPhysicsBody::AddImpulseAtPos") ||
      !Finite(position.X, position.Y, L"CPhysicsBody::AddImpulseAtPos"))
    return;
  World().ApplyImpulse(m_Actor, Vec2{impulse.X, impulse.Y}, Vec2{position.X, position.Y});
}

void CPhysicsBody::AddForceAtPos(const Vector<float>& force, const Vector<float>& position) {
  if (!m_Actor || IsStatic() || !Finite(force.X, force.Y, L"CPhysicsBody::AddForceAtPos") ||
      !Finite(position.X, position.Y, L"CPhysicsBody::AddForceAtPos"))
    return;
  World().ApplyForce(m_Actor, Vec2{force.X, force.Y}, Vec2{position.X, position.Y});
}

// Takes a mask of one or more bits. Each bit that really changes is passed on singly, because
// ApplyFlag switches on exact single-bit values.
void CPhysicsBody::RaiseFlag(int bit) {
  for (unsigned i = 0; i < 32; ++i) {
    const int one = static_cast<int>(1u << i);
    if ((bit & one) == 0 || (m_Flags & one) != 0) continue;
    m_Flags |= one;
    ApplyFlag(one, true);
  }
}

void CPhysicsBody::ClearFlag(int bit) {
  for (unsigned i = 0; i < 32; ++i) {
    const int one = static_cast<int>(1u << i);
    if ((bit & one) == 0 || (m_Flags & one) == 0) continue;
    m_Flags &= ~one;
    ApplyFlag(one, false);
  }
}

// Bits without a case here live only in m_Flags and have no effect on the actor.
void CPhysicsBody::ApplyFlag(int bit, bool on) {
  if (!m_Actor) return;
  switch (bit) {
    case FlagUndamped:
      World().SetDamping(m_Actor, on ? 0.0f : kDamping);
      break;
    case FlagStatic:
      World().SetKinematic(m_Actor, on);
      break;
    case FlagNoResponse:
      World().SetResponseDisabled(m_Actor, on);
      break;
    case FlagTrigger:
      World().SetSensor(m_Actor, on);
      break;
    case FlagNoCollision:
      World().SetCollisionDisabled(m_Actor, on);
      break;
    case FlagPassesPeers:
      World().SetPassesPeers(m_Actor, on);
      break;
    default:
      break;
  }
}

void CPhysicsBody::SetGroup(int group) {
  const int old = m_Group;
  m_Group = group;
  // The manager gets the old group as an argument, since m_Group already holds the new one.
  CPhysicsManager::Instance().ChangeBodyGroup(this, old);
}

void CPhysicsBody::SetPhysicalState(int state) {
  if (state == m_PhysicalState) return;
  m_PhysicalState = state;
  RebuildJoints();
}

void CPhysicsBody::SetRestraintDirection(const Vector<float>& direction) {
  if (!Finite(direction.X, direction.Y, L"CPhysicsBody::SetRestraintDirection")) return;
  Vector<float> d = direction;
  const float length = std::sqrt(d.ModSqr());
  // Normalised, so (3, 4) becomes (0.6, 0.8); a vector too short to have a direction becomes (1,
  // 0) and avoids a division by almost zero.
  d = length < 0.00001f ? Vector<float>(1.0f, 0.0f) : d / length;
  if (std::fabs(d.X - m_RestraintDirection.X) < 0.005f && std::fabs(d.Y - m_RestraintDirection.Y) < 0.005f) return;
  m_RestraintDirection = d;
  RebuildJoints();
}

void CPhysicsBody::ReleaseJoints() {
  if (!m_Actor) return;
  if (m_StateJoint) World().DestroyJoint(m_StateJoint);
  if (m_RestraintJoint) World().DestroyJoint(m_RestraintJoint);
  m_StateJoint = nullptr;
  m_RestraintJoint = nullptr;
}

// State 1 turns about a pin at its position; 2 moves without turning; 3 slides only along the
// restraint direction turned by its angle; other states are free.
void CPhysicsBody::RebuildJoints() {
  if (!m_Actor) return;
  ReleaseJoints();
  // Set on every rebuild and not only when wanted, so that leaving state 2 or 3 lets the body turn
  // again.
  World().SetFixedRotation(m_Actor, m_PhysicalState == PhysicalNoRotation || m_PhysicalState == PhysicalRestrained);
  const Vec2 position = World().GetPosition(m_Actor);
  if (m_PhysicalState == PhysicalNoMovement) {
    m_StateJoint = World().CreateGroundRevolute(m_Actor, position);
  } else if (m_PhysicalState == PhysicalRestrained) {
    // The direction is relative to the body: (1, 0) on a body turned by a quarter slides along (0,
    // 1).
    const Vector<float> axis = Rotate(m_RestraintDirection, GetAngle());
    m_RestraintJoint = World().CreateGroundPrismatic(m_Actor, position, Vec2{axis.X, axis.Y});
  }
}

void CPhysicsBody::SyncAfterStep() {
  if (!m_Actor) return;
  if (!IsStatic() && m_PhysicalState == PhysicalRestrained) {
    // Undoes any turn the step left, so the axis below is computed from the stored angle.
    World().SetAngle(m_Actor, m_Orientation);
    const Vector<float> axis = Rotate(m_RestraintDirection, m_Orientation);
    // A negative dot product means the body slides against its direction. It is put back to where
    // the previous sync recorded it and stopped, so the restraint works one way only.
    if (GetVelocity().Dot(axis) < 0.0f) {
      SetPosition(m_LastPosition.X, m_LastPosition.Y, false);
      World().SetVelocity(m_Actor, Vec2{0.0f, 0.0f});
    }
  }
  // Must come last: the correction above still needs the position from the previous step.
  m_LastPosition = GetPosition();
}

// Corners relative to the body's origin, unrotated and in order around the shape, so that callers
// can join corner i to (i + 1) % count. Returns the number filled in; 0 for a sphere or a body
// without a shape, whose corners stay untouched.
int CPhysicsBody::GetOutline(Vector<float> (&corners)[4]) const {
  const float w = m_Width / 2.0f;
  if (m_Kind == KindBox) {
    const float h = m_Height / 2.0f;
    corners[0] = Vector<float>(-w, -h);
    corners[1] = Vector<float>(w, -h);
    corners[2] = Vector<float>(w, h);
    corners[3] = Vector<float>(-w, h);
    return 4;
  }
  if (m_Kind == KindPrism) {
    // As the world builds the shape: base below, apex above, centroid at the origin.
    const float h = m_Height;
    // For a side of 60 the base lies at y = 17.32 and the apex at -34.64, so the three y values
    // add up to 0.
    corners[0] = Vector<float>(-w, h / 3.0f);
    corners[1] = Vector<float>(w, h / 3.0f);
    corners[2] = Vector<float>(0.0f, -2.0f * h / 3.0f);
    return 3;
  }
  return 0;
}

bool CPhysicsBody::IsAsleep() const {
  CWorld* world = CPhysicsManager::Instance().GetWorld();
  return m_Actor && world && !world->IsAwake(m_Actor);
}

bool CPhysicsBody::HitTest(const Vector<float>& point, float radius) const {
  const Vector<float> position = GetPosition();
  if (m_Kind == KindSphere) {
    // The reach counts the full diameter, not the radius.
    const float reach = radius + m_Width;
    return (point - position).ModSqr() <= reach * reach;
  }
  Vector<float> corners[4];
  const int count = GetOutline(corners);
  if (count == 0) return false;
  const float angle = GetAngle();
  for (int i = 0; i < count; ++i) corners[i] = Rotate(corners[i], angle) + position;
  bool anyPositive = false;
  bool anyNegative = false;
  float nearest = INFINITY;
  for (int i = 0; i < count; ++i) {
    const Vector<float>& a = corners[i];
    const Vector<float>& b = corners[(i + 1) % count];
    // A point inside a convex outline is on the same side of every edge, whichever way the corners
    // run; 0, on the edge's line, fits either side. For an unrotated box of 20 by 20 at the
    // origin, (14, 0) gives 200 for the top edge but -80 for the right one: outside, at distance
    // 4, so it hits from a radius of 4 up.
    const float side = Cross(b - a, point - a);
    anyPositive = anyPositive || side > 0.0f;
    anyNegative = anyNegative || side < 0.0f;
    nearest = std::fmin(nearest, EdgeDistance(point, a, b));
  }
  const bool inside = !(anyPositive && anyNegative);
  return inside || nearest <= radius;
}

bool CPhysicsBody::IsNearOutline(const Vector<float>& point, float distance) const {
  const Vector<float> position = GetPosition();
  if (m_Kind == KindSphere) {
    const float reach = m_Width / 2.0f + distance;
    return (point - position).ModSqr() <= reach * reach;
  }
  Vector<float> corners[4];
  const int count = GetOutline(corners);
  const float angle = GetAngle();
  for (int i = 0; i < count; ++i) corners[i] = Rotate(corners[i], angle) + position;
  for (int i = 0; i < count; ++i) {
    // Measures to the edges only, so a point deep inside a box or prism, farther than `distance`
    // from each edge, does not count.
    if (EdgeDistance(point, corners[i], corners[(i + 1) % count]) <= distance) return true;
  }
  return false;
}

void CPhysicsBody::DebugDraw(wz::graphics::CRenderer* renderer) const {
  if (!renderer) return;
  const wz::graphics::Color white = wz::graphics::Color::FromPacked(0xFFFFFFFF);
  const Vector<float> position = GetPosition();
  const float angle = GetAngle();
  if (m_Kind == KindSphere) {
    const float r = m_Width / 2.0f;
    const float toRadians = 3.1415f / 180.0f;
    // Eight chords stand in for the circle, with their ends on it, so the drawn shape runs
    // slightly inside the real one: with r = 50 the middle of a chord is about 46.2 from the
    // centre. The chords turn with the body, which makes its rotation visible.
    for (int i = 0; i < 8; ++i) {
      const float a0 = static_cast<float>(i * 45) * toRadians;
      const float a1 = static_cast<float>((i + 1) * 45) * toRadians;
      const Vector<float> p0 = Rotate(Vector<float>(r * std::cos(a0), r * std::sin(a0)), angle) + position;
      const Vector<float> p1 = Rotate(Vector<float>(r * std::cos(a1), r * std::sin(a1)), angle) + position;
      renderer->RenderLine(p0, p1, white);
    }
    return;
  }
  Vector<float> corners[4];
  const int count = GetOutline(corners);
  for (int i = 0; i < count; ++i) {
    const Vector<float> a = Rotate(corners[i], angle) + position;
    const Vector<float> b = Rotate(corners[(i + 1) % count], angle) + position;
    renderer->RenderLine(a, b, white);
  }
}
