#pragma once
// A level object's presence in the physics scene: a single actor with a single shape, wrapped so
// that the game deals only in 2-D playfield pixels. Besides the actor it holds what the game
// queries and changes: the shape and its size, mass, flags, collision group, the physical state
// and the joints that enforce it, the allowed direction of movement, the previous position and
// the angle. Its level object owns it and is pointed back to without ownership. It must be
// destroyed before the scene; if the scene goes first, or there never was one, the body has no
// actor and all its operations do nothing.
//
// Main thread only.

#include "framework/core/Matrix.h"
#include "framework/core/Vector.h"

namespace q5 {
class CLevelObject;
}
namespace wz::graphics {
class CRenderer;
}
namespace wz::physics {
class CActor;
class CJoint;
}  // namespace wz::physics

class CPhysicsBody {
 public:
  enum Kind : int { KindNone = 0, KindBox = 1, KindPrism = 2, KindSphere = 3 };
  enum Flag : int {
    FlagUndamped = 1,
    FlagStatic = 2,            // kinematic
    FlagNoResponse = 4,        // touches found and reported, not answered
    FlagTrigger = 8,
    FlagNoCollision = 16,
    FlagPassesPeers = 32,      // no touches with other bodies that raise it
  };
  enum PhysicalState : int {
    PhysicalDynamic = 0,
    PhysicalNoMovement = 1,
    PhysicalNoRotation = 2,
    PhysicalRestrained = 3,
    PhysicalStatic = 4,
  };

  explicit CPhysicsBody(q5::CLevelObject* owner);
  ~CPhysicsBody();
  CPhysicsBody(const CPhysicsBody&) = delete;
  CPhysicsBody& operator=(const CPhysicsBody&) = delete;

  void CopyFrom(q5::CLevelObject* owner, const CPhysicsBody& other);

  // Shape. Sizes below 1 px are taken as 1 px, sizes beyond the layer's largest extent as that
  // extent (logged).
  void SetShape(int kind, const wz::misc::Vector<float>& size);
  void SetBox(float width, float height);
  void SetPrism(float side);
  void SetSphere(float diameter);
  void Resize(const wz::misc::Vector<float>& size);
  int GetKind() const { return m_Kind; }
  wz::misc::Vector<float> GetSize() const { return wz::misc::Vector<float>(m_Width, m_Height); }
  float GetMass() const { return m_Mass; }
  // A mass that is not above 0 (or not a number) is refused, one outside the layer's limits is
  // taken at the limit (logged).
  void SetMass(float mass);
  wz::misc::Vector<float> GetDrawScale() const;
  wz::misc::Vector<float> GetOriginOffset() const;
  void GetTransform(wz::misc::Matrix<float>& out) const;

  // Motion.
  wz::misc::Vector<float> GetPosition() const;
  wz::misc::Vector<float> GetVelocity() const;
  void SetPosition(float x, float y, bool move);
  void SetVelocity(float x, float y);
  void SetAngularVelocity(float z);
  float GetAngularVelocity() const;
  wz::misc::Matrix<float> GetOrientation() const;
  void SetOrientation(const wz::misc::Matrix<float>& m);
  void AddImpulseAtPos(const wz::misc::Vector<float>& impulse, const wz::misc::Vector<float>& position);
  void AddForceAtPos(const wz::misc::Vector<float>& force, const wz::misc::Vector<float>& position);
  wz::misc::Vector<float> GetLastPosition() const { return m_LastPosition; }

  void RaiseFlag(int bit);
  void ClearFlag(int bit);
  bool HasFlag(int mask) const { return (m_Flags & mask) != 0; }
  bool IsStatic() const { return HasFlag(FlagStatic); }
  // Whether the engine leaves the body out of its steps: a static body at rest sleeps until a
  // touch, a velocity or a move wakes it. False without a body in the engine.
  bool IsAsleep() const;

  void SetGroup(int group);
  int GetGroup() const { return m_Group; }

  void SetPhysicalState(int state);
  int GetPhysicalState() const { return m_PhysicalState; }
  void SetRestraintDirection(const wz::misc::Vector<float>& direction);
  wz::misc::Vector<float> GetRestraintDirection() const { return m_RestraintDirection; }

  // A sphere is hit within radius + diameter of its centre; a box or prism when the point lies
  // inside its outline or within radius of an edge.
  bool HitTest(const wz::misc::Vector<float>& point, float radius) const;
  // Whether the point lies within `distance` of the outline: a sphere within radius + distance
  // of its centre; a box or prism within distance of one of its turned edges (a point deep
  // inside is not near).
  bool IsNearOutline(const wz::misc::Vector<float>& point, float distance) const;
  // After each fetch: restrained bodies keep their orientation and never move backwards; the
  // last position becomes the current one.
  void SyncAfterStep();
  void DebugDraw(wz::graphics::CRenderer* renderer) const;

  q5::CLevelObject* GetOwner() const { return m_Owner; }
  wz::physics::CActor* GetActor() const { return m_Actor; }
  bool IsInert() const { return m_Actor == nullptr; }
  // The scene went: the actor and the joints no longer exist.
  void MakeInert();

 private:
  void ApplyFlag(int bit, bool on);
  void CreateShape();
  void RebuildJoints();
  void ReleaseJoints();
  float GetAngle() const;
  // The outline corners in the body's frame (box four, prism three); false for other kinds.
  int GetOutline(wz::misc::Vector<float> (&corners)[4]) const;

  int m_Kind = KindNone;
  wz::physics::CActor* m_Actor = nullptr;
  float m_Width = 0.0f;
  float m_Height = 0.0f;
  float m_Mass = 1.0f;
  int m_Flags = 0;
  int m_Group = 0;
  wz::physics::CJoint* m_StateJoint = nullptr;
  wz::physics::CJoint* m_RestraintJoint = nullptr;
  int m_PhysicalState = PhysicalDynamic;
  wz::misc::Vector<float> m_RestraintDirection{1.0f, 0.0f};
  wz::misc::Vector<float> m_LastPosition;
  float m_Orientation = 0.0f;  // radians, the last orientation set
  q5::CLevelObject* m_Owner = nullptr;
};
