#pragma once
// The rigid-body layer: one 2-D world of actors (bodies with at most one shape), static walls,
// joints, collision groups with their rules, per-pair flags and the touch events of a step.
// Callers speak in playfield pixels with y growing downwards; the conversion to the engine's
// metres happens here and nowhere else.
//
// Stepping runs fixed 0.01 s sub-steps out of an accumulator. While the engine steps, its
// callbacks only record; the caller takes the recorded contact and trigger events after Step
// returns, when the world may be changed again. Events name actors by id, so an event whose actor
// was destroyed in the meantime is recognised (Find answers null).
//
// Every value that enters the layer is bounded to what the engine handles (the k... limits
// below): a value that is not a number is refused, one beyond a limit is taken at the limit, and
// either is reported through the warning sink. A shape reaches the engine at the next step that
// takes any; one whose place is already crowded by kMaxCrowd shapes stays out (the actor keeps
// moving without touching anything) until it is moved or given a new shape. After every sub-step
// an actor whose state is no longer finite is put back at its last finite place, at rest.
//
// The world owns every actor and joint it creates; callers hold plain handles that stay valid
// until they destroy them or the world goes. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

namespace wz::physics {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

class CActor;
class CJoint;

// Pair flags between two actors.
enum PairFlags : int {
  PairIgnore = 1,  // no collision, no report
  PairNotify = 2,  // report the start of each touch
};

// Trigger statuses.
enum TriggerStatus : int {
  TriggerEnter = 1,
  TriggerStay = 4,
};

// The start of a touch between two actors whose pair asks for it.
struct ContactEvent {
  std::uint64_t actorA = 0;
  std::uint64_t actorB = 0;
  bool hasPoint = false;
  Vec2 point;      // the last point of the manifold
  Vec2 normal;     // unit normal from B to A
  Vec2 velocityA;  // linear velocities when the touch began (before the solver answers it)
  Vec2 velocityB;
};

// One per (trigger actor, other actor) and frame: enter when the touch began in the frame,
// stay when it was already going on.
struct TriggerEvent {
  std::uint64_t trigger = 0;
  std::uint64_t other = 0;
  int status = TriggerStay;
};

// Receives the layer's warnings, one line each. Without one they go to standard error.
using WarningSink = void (*)(const char* text);
void SetWarningSink(WarningSink sink);

class CWorld {
 public:
  static constexpr float kPixelsPerMetre = 50.0f;
  static constexpr double kSubStep = 0.01;
  static constexpr int kMaxSubSteps = 8;

  // What the engine is given, in pixels, seconds and the caller's mass units. Coordinates and
  // sizes stay where single-precision metres still resolve a fraction of the engine's contact
  // tolerance; masses keep the inverse mass and inertia finite; speeds stay far above the
  // engine's own cap of 200 m/s per sub-step.
  static constexpr float kMaxExtent = 100000.0f;      // box side, circle diameter, triangle side
  static constexpr float kMaxCoordinate = 100000.0f;  // |x| and |y| of places, targets, anchors
  static constexpr float kMinMass = 0.001f;
  static constexpr float kMaxMass = 1.0e6f;
  static constexpr float kMaxSpeed = 1.0e6f;          // px/s
  static constexpr float kMaxAngularSpeed = 1.0e4f;   // rad/s
  static constexpr float kMaxImpulse = 1.0e9f;        // impulses and forces
  static constexpr float kMaxDamping = 1000.0f;
  // Shapes that may share a place: two shapes share it when each one's box holds the other's
  // centre. A shape that would be the next one there is kept out of the engine.
  static constexpr int kMaxCrowd = 64;

  // Gravity 0, no sleeping.
  CWorld();
  ~CWorld();
  CWorld(const CWorld&) = delete;
  CWorld& operator=(const CWorld&) = delete;

  // A dynamic actor with a 2 x 2 box, the mass and the damping, carrying the caller's pointer.
  CActor* CreateActor(void* user, float mass, float damping);
  // A static box (a wall) of the given centre and half-extents, carrying no user pointer.
  CActor* CreateStaticBox(Vec2 centre, Vec2 halfExtents);
  // Destroys the actor's joints, its pair flags and the actor.
  void DestroyActor(CActor* actor);

  std::uint64_t GetId(const CActor* actor) const;
  // The live actor of the id, or null.
  CActor* Find(std::uint64_t id) const;
  void* GetUser(const CActor* actor) const;
  std::size_t GetActorCount() const;
  // The engine's contacts (touching or not) after the last step.
  std::size_t GetContactCount() const;
  // False while the actor's shape waits for the next step or is kept out for crowding.
  bool HasShapeInEngine(const CActor* actor) const;

  // Shapes, centred on the actor's origin. Each replaces the actor's shape; touches going on
  // with the old shape continue without a second start or enter. A circle or polygon shape in
  // the engine given a new one of its kind (a resize) stays in the engine, changed in place.
  void SetBox(CActor* actor, float width, float height);
  void SetCircle(CActor* actor, float diameter);
  // The equilateral triangle of the side with its apex upwards (towards smaller y), centroid on
  // the origin.
  void SetTriangle(CActor* actor, float side);

  // The mass is the caller's; the rotational inertia follows from the shape.
  void SetMass(CActor* actor, float mass);
  void SetDamping(CActor* actor, float damping);
  // Kinematic: moves only by its velocity and by MoveKinematic; pushes dynamic actors. The
  // velocities are zeroed when it is raised and the mass is applied again when it is cleared.
  void SetKinematic(CActor* actor, bool on);
  bool IsKinematic(const CActor* actor) const;
  // Whether the engine steps the actor. A kinematic actor at rest (no velocity, no move pending)
  // goes to sleep after a sub-step and costs the steps nothing; a touch by a moving actor, a
  // velocity, a move or becoming dynamic wakes it. Other actors never sleep.
  bool IsAwake(const CActor* actor) const;
  // The shape (and every later one) notices touches instead of colliding.
  void SetSensor(CActor* actor, bool on);
  // Touches are found and reported but not answered.
  void SetResponseDisabled(CActor* actor, bool on);
  // No touches with anything.
  void SetCollisionDisabled(CActor* actor, bool on);
  // No touches with the other actors that pass their peers (bullets through one another): the
  // engine never pairs them, so many such actors in one place cost no contacts.
  void SetPassesPeers(CActor* actor, bool on);
  // Continuous collision against moving actors and sweeps through sensors.
  void SetBullet(CActor* actor, bool on);
  void SetFixedRotation(CActor* actor, bool on);

  Vec2 GetPosition(const CActor* actor) const;
  // Moves at once (cancels a pending kinematic move).
  void SetPosition(CActor* actor, Vec2 position);
  float GetAngle(const CActor* actor) const;
  void SetAngle(CActor* actor, float radians);
  Vec2 GetVelocity(const CActor* actor) const;
  void SetVelocity(CActor* actor, Vec2 velocity);
  float GetAngularVelocity(const CActor* actor) const;
  void SetAngularVelocity(CActor* actor, float radiansPerSecond);
  void ApplyImpulse(CActor* actor, Vec2 impulse, Vec2 point);
  void ApplyForce(CActor* actor, Vec2 force, Vec2 point);
  // A kinematic actor reaches the target by a velocity over the sub-steps of the next Step that
  // takes any, then is put exactly there and stops.
  void MoveKinematic(CActor* actor, Vec2 target);

  // Collision groups and their rules (PairFlags bits; 0 removes a rule). What a pair of actors
  // does is read when the engine meets the pair: the flags set for that pair alone, else the
  // rules either actor holds against the other's group (combined: ignore wins), else the rule
  // between their groups, else nothing (collide unreported). Every change lets the engine filter
  // the affected pairs again.
  void SetGroup(CActor* actor, int group);
  int GetGroup(const CActor* actor) const;
  void SetGroupRule(int groupA, int groupB, int flags);
  // A rule between the actor and every member of the group.
  void SetActorGroupRule(CActor* actor, int group, int flags);
  // Flags of one pair, above every rule; 0 removes the entry.
  void SetPairFlags(CActor* a, CActor* b, int flags);
  // What the pair does now.
  int GetPairFlags(const CActor* a, const CActor* b) const;
  // Pairs that hold flags of their own.
  std::size_t GetPairFlagCount() const;

  // Joints. Ground joints hold an actor to the world. An anchor that is not a number is refused
  // (null).
  CJoint* CreateGroundRevolute(CActor* actor, Vec2 anchor);
  CJoint* CreateGroundPrismatic(CActor* actor, Vec2 anchor, Vec2 axis);
  CJoint* CreateWeld(CActor* a, CActor* b, Vec2 anchor);
  CJoint* CreateRevolute(CActor* a, CActor* b, Vec2 anchor, bool collideConnected);
  void DestroyJoint(CJoint* joint);
  std::size_t GetJointCount() const;

  // Adds the seconds to the accumulator and runs floor(acc / 0.01) sub-steps, at most 8; the
  // remainder is carried, time beyond 8 sub-steps is dropped. Returns the sub-steps run.
  int Step(double seconds);
  // The events recorded since the last take, in the order they happened.
  std::vector<ContactEvent> TakeContacts();
  std::vector<TriggerEvent> TakeTriggers();

  // Tests only: a velocity given to the engine unchecked, as an engine fault would leave it.
  void SetVelocityUncheckedForTest(CActor* actor, Vec2 velocity);

  // Conversions, the only place where the scale lives.
  static float ToMetres(float pixels) { return pixels / kPixelsPerMetre; }
  static float ToPixels(float metres) { return metres * kPixelsPerMetre; }

  struct Impl;

 private:
  std::unique_ptr<Impl> m_Impl;
};

}  // namespace wz::physics
