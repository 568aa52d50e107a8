#include "platform/physics/Physics.h"

#include <box2d/b2_distance.h>
#include <box2d/b2_timer.h>
#include <box2d/box2d.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

// Box2D times every island of every step for its profile (b2World::GetProfile), which nothing here
// reads: five clock reads an island, each up to 100 ns on a virtual machine's clock, a few percent
// of a frame of a thousand balls. These definitions take the place of the library's (it calls its
// timer through its linkage table, which binds to the program's own first): they read the coarse
// monotonic clock, a few nanoseconds a read, so that the profile stays right to that clock's tick.
namespace {
unsigned long long CoarseMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000000ull +
         static_cast<unsigned long long>(now.tv_nsec) / 1000ull;
}
}  // namespace

b2Timer::b2Timer() { Reset(); }

void b2Timer::Reset() {
  const unsigned long long now = CoarseMicroseconds();
  m_start_sec = now / 1000000ull;
  m_start_usec = now % 1000000ull;
}

float b2Timer::GetMilliseconds() const {
  const unsigned long long start = m_start_sec * 1000000ull + m_start_usec;
  return static_cast<float>(CoarseMicroseconds() - start) / 1000.0f;
}

namespace wz::physics {

namespace {

constexpr float kScale = CWorld::kPixelsPerMetre;
constexpr float kFriction = 0.5f;
constexpr float kRestitution = 1.0f;
constexpr float kRestitutionThreshold = 2.0f / kScale;  // 2 px/s
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Half a pixel: the engine cannot build polygons much smaller (it merges points closer than a
// quarter of its linear slop).
constexpr float kMinExtent = 0.5f / kScale;
// A refused actor is tried again once it has moved this far (px).
constexpr float kCrowdRetryDistance = 0.5f;
// Group rules between small group numbers live in a table; others in a map.
constexpr int kTableGroups = 16;

WarningSink g_Sink = nullptr;

void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Warn(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_Sink) {
    g_Sink(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A shape's size within the largest extent; not a number becomes 0 (the smallest shape).
float BoundSize(float pixels, const char* operation) {
  if (!std::isfinite(pixels)) {
    Warn("%s: size %g not finite, taken as %g", operation, static_cast<double>(pixels),
         static_cast<double>(kMinExtent * kScale));
    return 0.0f;
  }
  if (pixels <= CWorld::kMaxExtent) return pixels;
  Warn("%s: size %g beyond %g, taken as %g", operation, static_cast<double>(pixels),
       static_cast<double>(CWorld::kMaxExtent), static_cast<double>(CWorld::kMaxExtent));
  return CWorld::kMaxExtent;
}

// A length in metres for a shape, never below what the engine can build.
float ToMetresExtent(float pixels) {
  const float metres = pixels / kScale;
  return metres > kMinExtent ? metres : kMinExtent;
}

// A place within the coordinate limits; false (refused) when not a number.
bool BoundPlace(Vec2& p, const char* operation) {
  if (!Finite(p)) {
    Warn("%s: (%g, %g) refused", operation, static_cast<double>(p.x), static_cast<double>(p.y));
    return false;
  }
  const float limit = CWorld::kMaxCoordinate;
  if (std::fabs(p.x) <= limit && std::fabs(p.y) <= limit) return true;
  const Vec2 bounded{std::clamp(p.x, -limit, limit), std::clamp(p.y, -limit, limit)};
  Warn("%s: (%g, %g) beyond %g, taken as (%g, %g)", operation, static_cast<double>(p.x), static_cast<double>(p.y),
       static_cast<double>(limit), static_cast<double>(bounded.x), static_cast<double>(bounded.y));
  p = bounded;
  return true;
}

// The vector shortened to the limit, its direction kept, with the warning. Out of line: a caller
// whose vector is within the limit keeps it in registers. (Were its address taken, an optimised
// build could convert it with a four-lane vector operation whose unused lanes are read from stale
// stack memory; a denormal or a signalling NaN there made every call a slow microcode assist.)
[[gnu::noinline, gnu::cold]] Vec2 Shorten(Vec2 v, float limit, const char* operation) {
  const double length = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
  const double k = limit / length;
  const Vec2 bounded{static_cast<float>(v.x * k), static_cast<float>(v.y * k)};
  Warn("%s: (%g, %g) longer than %g, taken as (%g, %g)", operation, static_cast<double>(v.x),
       static_cast<double>(v.y), static_cast<double>(limit), static_cast<double>(bounded.x),
       static_cast<double>(bounded.y));
  return bounded;
}

[[gnu::noinline, gnu::cold]] void RefuseVector(Vec2 v, const char* operation) {
  Warn("%s: (%g, %g) refused", operation, static_cast<double>(v.x), static_cast<double>(v.y));
}

// A vector no longer than the limit (its direction kept); false (refused) when not a number.
// The squares of floats are exact in double, so the test needs no root.
bool BoundLength(Vec2& v, float limit, const char* operation) {
  if (!Finite(v)) {
    RefuseVector(v, operation);
    return false;
  }
  const double x = v.x;
  const double y = v.y;
  const double bound = limit;
  if (x * x + y * y <= bound * bound) return true;
  v = Shorten(v, limit, operation);
  return true;
}

// A number within [low, high]; false (refused) when not a number.
bool BoundValue(float& value, float low, float high, const char* operation) {
  if (!std::isfinite(value)) {
    Warn("%s: %g refused", operation, static_cast<double>(value));
    return false;
  }
  if (value >= low && value <= high) return true;
  const float bounded = std::clamp(value, low, high);
  Warn("%s: %g outside %g..%g, taken as %g", operation, static_cast<double>(value), static_cast<double>(low),
       static_cast<double>(high), static_cast<double>(bounded));
  value = bounded;
  return true;
}

// A mass within the limits; false (refused) when not a number or not above 0.
bool BoundMass(float& mass, const char* operation) {
  if (!(mass > 0.0f)) {
    Warn("%s: mass %g refused", operation, static_cast<double>(mass));
    return false;
  }
  return BoundValue(mass, CWorld::kMinMass, CWorld::kMaxMass, operation);
}

b2Vec2 ToB2(Vec2 v) { return b2Vec2(v.x / kScale, v.y / kScale); }
Vec2 FromB2(const b2Vec2& v) { return Vec2{v.x * kScale, v.y * kScale}; }

using PairKey = std::pair<std::uint64_t, std::uint64_t>;

PairKey Unordered(std::uint64_t a, std::uint64_t b) { return a < b ? PairKey(a, b) : PairKey(b, a); }

struct GroupRule {
  int group;
  int flags;
};

}  // namespace

void SetWarningSink(WarningSink sink) { g_Sink = sink; }

class CActor {
 public:
  std::uint64_t id = 0;
  void* user = nullptr;
  b2Body* body = nullptr;
  // Null while the shape waits for the next step or is kept out for crowding.
  b2Fixture* fixture = nullptr;
  // The shape the fixture is built from.
  b2PolygonShape polygon;
  b2CircleShape circle;
  bool isCircle = false;
  bool waiting = false;    // in the admission queue
  bool crowded = false;    // kept out; tried again once moved
  bool placed = false;     // placed by the caller since the last step: its place is checked
  b2Vec2 crowdedAt;
  float mass = 1.0f;
  bool sensor = false;
  bool noResponse = false;
  bool noCollision = false;
  bool passesPeers = false;
  bool bullet = false;
  bool moving = false;  // a kinematic move is pending
  bool repaired = false;  // its state was put back once (reported once)
  b2Vec2 target;
  b2Vec2 safePosition;  // the last finite place
  float safeAngle = 0.0f;
  int group = 0;
  std::vector<GroupRule> rules;  // its own rules against groups
  std::unordered_map<CActor*, int> pairs;  // flags set for one pair
  std::vector<CJoint*> joints;

  const b2Shape& Shape() const {
    if (isCircle) return circle;
    return polygon;
  }
};

class CJoint {
 public:
  b2Joint* joint = nullptr;
  CActor* a = nullptr;
  CActor* b = nullptr;  // null for a ground joint
};

namespace {

CActor* ActorOf(const b2Body* body) { return reinterpret_cast<CActor*>(const_cast<b2Body*>(body)->GetUserData().pointer); }
CActor* ActorOf(const b2Fixture* fixture) { return ActorOf(fixture->GetBody()); }

b2AABB ShapeBox(const CActor* actor) {
  b2AABB box;
  actor->Shape().ComputeAABB(&box, actor->body->GetTransform(), 0);
  return box;
}

bool Holds(const b2AABB& box, const b2Vec2& p) {
  return p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y && p.y <= box.upperBound.y;
}

}  // namespace

struct CWorld::Impl : public b2ContactListener, public b2ContactFilter {
  b2World world{b2Vec2(0.0f, 0.0f)};
  b2Body* ground = nullptr;
  std::unordered_map<std::uint64_t, std::unique_ptr<CActor>> actors;
  std::unordered_map<CJoint*, std::unique_ptr<CJoint>> joints;
  std::uint64_t nextId = 1;
  double accumulator = 0.0;
  std::vector<ContactEvent> contacts;
  std::vector<PairKey> began;  // (trigger, other) whose touch began in the current frame
  std::vector<TriggerEvent> triggers;
  // Pairs that touched when one actor's shape was rebuilt: their next start is a continuation.
  std::set<PairKey> carried;
  std::vector<CActor*> moving;
  std::vector<CActor*> bullets;
  std::size_t sensors = 0;  // actors whose shapes are sensors
  // Actors by id whose shapes wait for the next step, whose places were set, that were kept out.
  std::vector<std::uint64_t> waiting;
  std::vector<std::uint64_t> placed;
  std::vector<std::uint64_t> crowded;
  std::size_t pairEntries = 0;  // pairs with flags of their own
  int tableRules[kTableGroups][kTableGroups] = {};
  std::map<std::pair<int, int>, int> otherRules;

  Impl() {
    world.SetAllowSleeping(false);
    world.SetContactListener(this);
    world.SetContactFilter(this);
    b2BodyDef def;
    ground = world.CreateBody(&def);
  }

  int GroupFlags(int a, int b) const {
    if (a >= 0 && a < kTableGroups && b >= 0 && b < kTableGroups) return tableRules[a][b];
    const auto it = otherRules.find(std::make_pair(a, b));
    return it == otherRules.end() ? 0 : it->second;
  }

  static const GroupRule* RuleOf(const CActor* actor, int group) {
    for (const GroupRule& rule : actor->rules) {
      if (rule.group == group) return &rule;
    }
    return nullptr;
  }

  // What the pair does: its own flags, else the actors' rules against each other's groups, else
  // the rule between the groups.
  int Flags(const CActor* a, const CActor* b) const {
    if (!a->pairs.empty()) {
      const auto it = a->pairs.find(const_cast<CActor*>(b));
      if (it != a->pairs.end()) return it->second;
    }
    const GroupRule* ofA = RuleOf(a, b->group);
    const GroupRule* ofB = RuleOf(b, a->group);
    if (ofA || ofB) return (ofA ? ofA->flags : 0) | (ofB ? ofB->flags : 0);
    return GroupFlags(a->group, b->group);
  }

  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
    CActor* a = ActorOf(fa);
    CActor* b = ActorOf(fb);
    if (!a || !b) return false;
    if (a->noCollision || b->noCollision) return false;
    if (a->passesPeers && b->passesPeers) return false;
    return (Flags(a, b) & PairIgnore) == 0;
  }

  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    CActor* a = ActorOf(fa);
    CActor* b = ActorOf(fb);
    if (!a || !b) return;
    if (carried.erase(Unordered(a->id, b->id)) != 0) return;
    if (fa->IsSensor() || fb->IsSensor()) {
      if (fa->IsSensor()) began.emplace_back(a->id, b->id);
      if (fb->IsSensor()) began.emplace_back(b->id, a->id);
      return;
    }
    if ((Flags(a, b) & PairNotify) == 0) return;
    ContactEvent e;
    e.actorA = a->id;
    e.actorB = b->id;
    const int count = contact->GetManifold()->pointCount;
    if (count > 0) {
      b2WorldManifold wm;
      contact->GetWorldManifold(&wm);
      e.hasPoint = true;
      e.point = FromB2(wm.points[count - 1]);
      e.normal = Vec2{-wm.normal.x, -wm.normal.y};
    }
    e.velocityA = FromB2(a->body->GetLinearVelocity());
    e.velocityB = FromB2(b->body->GetLinearVelocity());
    contacts.push_back(e);
  }

  void PreSolve(b2Contact* contact, const b2Manifold*) override {
    const CActor* a = ActorOf(contact->GetFixtureA());
    const CActor* b = ActorOf(contact->GetFixtureB());
    if ((a && a->noResponse) || (b && b->noResponse)) contact->SetEnabled(false);
  }

  // Remembers the pairs the actor touches now, so that rebuilding its contacts (a new shape, a
  // new body type) does not start them again.
  void CarryTouches(CActor* actor) {
    for (b2ContactEdge* e = actor->body->GetContactList(); e; e = e->next) {
      if (!e->contact->IsTouching()) continue;
      const CActor* other = ActorOf(e->other);
      if (other) carried.insert(Unordered(actor->id, other->id));
    }
  }

  void ApplyMass(CActor* actor) {
    b2Body* body = actor->body;
    if (body->GetType() != b2_dynamicBody) return;
    b2MassData md;
    md.mass = actor->mass;
    md.center.SetZero();
    md.I = 0.0f;
    b2MassData unit;
    actor->Shape().ComputeMass(&unit, 1.0f);
    md.center = unit.center;
    md.I = unit.mass > 0.0f ? unit.I * actor->mass / unit.mass : 0.0f;
    if (!std::isfinite(md.I)) md.I = 0.0f;
    body->SetMassData(&md);
  }

  // Takes the actor's fixture out of the engine (its shape is kept).
  void RemoveFixture(CActor* actor) {
    if (!actor->fixture) return;
    CarryTouches(actor);
    actor->body->DestroyFixture(actor->fixture);
    actor->fixture = nullptr;
    ApplyMass(actor);  // the engine recomputed the mass from the remaining fixtures
  }

  void Wait(CActor* actor) {
    actor->crowded = false;
    if (actor->waiting) return;
    actor->waiting = true;
    waiting.push_back(actor->id);
  }

  void ReplaceShape(CActor* actor) {
    RemoveFixture(actor);
    Wait(actor);
    ApplyMass(actor);
  }

  // Gives the actor its new shape. When its fixture is in the engine and of the same kind
  // (circle or polygon), the fixture's shape is changed in place and its broad-phase box brought
  // up to date: contacts going on stay as they are (no second start or enter), and the shape's
  // place is checked for crowding at the next step as a new shape's is. Otherwise the shape is
  // rebuilt at the next step (its fixture and contacts destroyed, the shape admitted again), as
  // a shape of another kind always is.
  void Reshape(CActor* actor) {
    b2Fixture* fixture = actor->fixture;
    if (!fixture || world.IsLocked() || fixture->GetType() != actor->Shape().m_type) {
      ReplaceShape(actor);
      return;
    }
    if (actor->isCircle) {
      *static_cast<b2CircleShape*>(fixture->GetShape()) = actor->circle;
    } else {
      *static_cast<b2PolygonShape*>(fixture->GetShape()) = actor->polygon;
    }
    ApplyMass(actor);
    // Setting the body where it is moves the fixture's proxy to the new shape's box, and lets
    // the next step look for the pairs a grown shape reaches.
    b2Body* body = actor->body;
    body->SetTransform(body->GetPosition(), body->GetAngle());
    Placed(actor);
  }

  void AddFixture(CActor* actor) {
    b2FixtureDef fd;
    fd.shape = &actor->Shape();
    fd.density = 0.0f;
    fd.friction = kFriction;
    fd.restitution = kRestitution;
    fd.restitutionThreshold = kRestitutionThreshold;
    fd.isSensor = actor->sensor;
    actor->fixture = actor->body->CreateFixture(&fd);
  }

  // True when kMaxCrowd shapes in the engine already share the actor's place.
  bool IsCrowded(const CActor* actor) const {
    struct Query : b2QueryCallback {
      const CActor* self = nullptr;
      b2AABB box;
      b2Vec2 centre;
      int count = 0;
      bool ReportFixture(b2Fixture* f) override {
        const CActor* other = ActorOf(f);
        if (!other || other == self || other->body->GetType() == b2_staticBody) return true;
        const b2AABB otherBox = ShapeBox(other);
        if (Holds(box, otherBox.GetCenter()) && Holds(otherBox, centre)) ++count;
        return count < CWorld::kMaxCrowd;
      }
    } query;
    query.self = actor;
    query.box = ShapeBox(actor);
    query.centre = query.box.GetCenter();
    world.QueryAABB(&query, query.box);
    return query.count >= CWorld::kMaxCrowd;
  }

  void KeepOut(CActor* actor) {
    RemoveFixture(actor);
    actor->crowded = true;
    actor->crowdedAt = actor->body->GetPosition();
    crowded.push_back(actor->id);
  }

  // Before a step: shapes that wait enter the engine unless their place is crowded; actors
  // placed by the caller leave it when they were put into a crowd; actors kept out that moved
  // are tried again.
  void Admit() {
    std::size_t refused = 0;
    b2Vec2 where(0.0f, 0.0f);
    const std::vector<std::uint64_t> retry = std::move(crowded);
    crowded.clear();
    for (std::uint64_t id : retry) {
      CActor* actor = Find(id);
      if (!actor || !actor->crowded || actor->waiting) continue;
      if (b2Distance(actor->body->GetPosition(), actor->crowdedAt) * kScale < kCrowdRetryDistance) {
        crowded.push_back(id);
        continue;
      }
      actor->crowded = false;
      Wait(actor);
    }
    for (std::uint64_t id : waiting) {
      CActor* actor = Find(id);
      if (!actor || !actor->waiting) continue;
      actor->waiting = false;
      actor->placed = false;
      if (actor->body->GetType() != b2_staticBody && IsCrowded(actor)) {
        KeepOut(actor);
        if (refused++ == 0) where = actor->body->GetPosition();
        continue;
      }
      AddFixture(actor);
    }
    waiting.clear();
    for (std::uint64_t id : placed) {
      CActor* actor = Find(id);
      if (!actor || !actor->placed) continue;
      actor->placed = false;
      if (!actor->fixture || actor->body->GetType() == b2_staticBody || !IsCrowded(actor)) continue;
      KeepOut(actor);
      if (refused++ == 0) where = actor->body->GetPosition();
    }
    placed.clear();
    if (refused > 0) {
      Warn("CWorld::Step: %zu shapes kept out, more than %d shapes share their places (the first at (%g, %g))",
           refused, CWorld::kMaxCrowd, static_cast<double>(where.x * kScale), static_cast<double>(where.y * kScale));
    }
  }

  void Placed(CActor* actor) {
    actor->safePosition = actor->body->GetPosition();
    actor->safeAngle = actor->body->GetAngle();
    if (actor->placed || !actor->fixture) return;
    actor->placed = true;
    placed.push_back(actor->id);
  }

  // After a sub-step: an actor whose state is no longer finite goes back to its last finite
  // place, at rest.
  // A kinematic actor left at rest then sleeps: the engine makes an island of every awake body
  // that is not static and times each island it solves, which for thousands of still bricks costs
  // more than the rest of the step.
  void Repair() {
    for (b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
      // A sleeping body did not move.
      if (body->GetType() == b2_staticBody || !body->IsAwake()) continue;
      CActor* actor = ActorOf(body);
      if (!actor) continue;
      const b2Vec2 p = body->GetPosition();
      const b2Vec2 v = body->GetLinearVelocity();
      const float a = body->GetAngle();
      const float w = body->GetAngularVelocity();
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(a) && std::isfinite(v.x) && std::isfinite(v.y) &&
          std::isfinite(w)) {
        actor->safePosition = p;
        actor->safeAngle = a;
        if (body->GetType() == b2_kinematicBody && !actor->moving && v.x == 0.0f && v.y == 0.0f && w == 0.0f)
          body->SetAwake(false);
        continue;
      }
      body->SetTransform(actor->safePosition, actor->safeAngle);
      body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
      body->SetAngularVelocity(0.0f);
      if (!actor->repaired) {
        Warn("CWorld::Step: actor %llu not finite after a step, put back at (%g, %g)",
             static_cast<unsigned long long>(actor->id), static_cast<double>(actor->safePosition.x * kScale),
             static_cast<double>(actor->safePosition.y * kScale));
      }
      actor->repaired = true;
    }
  }

  void Refilter(CActor* actor) {
    if (actor->fixture) actor->fixture->Refilter();
  }

  CActor* Find(std::uint64_t id) const {
    const auto it = actors.find(id);
    return it == actors.end() ? nullptr : it->second.get();
  }

  CActor* NewActor(b2Body* body, void* user) {
    auto owned = std::make_unique<CActor>();
    CActor* actor = owned.get();
    actor->id = nextId++;
    actor->user = user;
    actor->body = body;
    actor->safePosition = body->GetPosition();
    actor->safeAngle = body->GetAngle();
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(actor);
    actors.emplace(actor->id, std::move(owned));
    return actor;
  }

  CJoint* NewJoint(const b2JointDef& def, CActor* a, CActor* b) {
    auto owned = std::make_unique<CJoint>();
    CJoint* joint = owned.get();
    joint->joint = world.CreateJoint(&def);
    joint->a = a;
    joint->b = b;
    a->joints.push_back(joint);
    if (b) b->joints.push_back(joint);
    joints.emplace(joint, std::move(owned));
    return joint;
  }

  // Bullets sweep through sensors: a touch that begins and ends within one sub-step is found by
  // casting the bullet's shape along its path.
  struct Sweep {
    CActor* actor;
    b2Transform from;
  };

  void CollectSweeps(std::vector<Sweep>& sweeps) {
    sweeps.clear();
    if (sensors == 0) return;
    for (CActor* actor : bullets) {
      if (!actor->bullet || !actor->fixture || actor->sensor || actor->noCollision) continue;
      if (actor->body->GetType() != b2_dynamicBody) continue;
      sweeps.push_back(Sweep{actor, actor->body->GetTransform()});
    }
  }

  void RunSweeps(const std::vector<Sweep>& sweeps) {
    for (const Sweep& sweep : sweeps) {
      CActor* actor = sweep.actor;
      const b2Transform to = actor->body->GetTransform();
      const b2Vec2 translation = to.p - sweep.from.p;
      if (translation.LengthSquared() < 1e-12f) continue;
      const b2Shape* shape = actor->fixture->GetShape();
      b2AABB a0;
      b2AABB a1;
      shape->ComputeAABB(&a0, sweep.from, 0);
      shape->ComputeAABB(&a1, to, 0);
      b2AABB box;
      box.Combine(a0, a1);
      struct Query : b2QueryCallback {
        const b2Body* self = nullptr;
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
          if (f->IsSensor() && f->GetBody() != self) found.push_back(f);
          return true;
        }
      } query;
      query.self = actor->body;
      world.QueryAABB(&query, box);
      for (b2Fixture* f : query.found) {
        CActor* other = ActorOf(f);
        if (!other || !ShouldCollide(actor->fixture, f)) continue;
        const b2Shape* sensorShape = f->GetShape();
        const b2Transform& sensorXf = f->GetBody()->GetTransform();
        if (b2TestOverlap(shape, 0, sensorShape, 0, sweep.from, sensorXf)) continue;
        if (b2TestOverlap(shape, 0, sensorShape, 0, to, sensorXf)) continue;
        b2ShapeCastInput in;
        in.proxyA.Set(sensorShape, 0);
        in.proxyB.Set(shape, 0);
        in.transformA = sensorXf;
        in.transformB = sweep.from;
        in.translationB = translation;
        b2ShapeCastOutput out;
        if (b2ShapeCast(&out, &in)) began.emplace_back(other->id, actor->id);
      }
    }
  }

  // One trigger event per (trigger, other) pair of the frame: those that began, then those that
  // still touch.
  void CollectTriggers() {
    std::set<PairKey> seen;
    for (const PairKey& p : began) {
      if (seen.insert(p).second) triggers.push_back(TriggerEvent{p.first, p.second, TriggerEnter});
    }
    began.clear();
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
      if (!c->IsTouching()) continue;
      b2Fixture* fa = c->GetFixtureA();
      b2Fixture* fb = c->GetFixtureB();
      if (!fa->IsSensor() && !fb->IsSensor()) continue;
      const CActor* a = ActorOf(fa);
      const CActor* b = ActorOf(fb);
      if (!a || !b) continue;
      if (fa->IsSensor() && seen.insert(PairKey(a->id, b->id)).second)
        triggers.push_back(TriggerEvent{a->id, b->id, TriggerStay});
      if (fb->IsSensor() && seen.insert(PairKey(b->id, a->id)).second)
        triggers.push_back(TriggerEvent{b->id, a->id, TriggerStay});
    }
  }
};

CWorld::CWorld() : m_Impl(std::make_unique<Impl>()) {}

CWorld::~CWorld() = default;

CActor* CWorld::CreateActor(void* user, float mass, float damping) {
  if (!BoundMass(mass, "CWorld::CreateActor")) mass = 1.0f;
  if (!BoundValue(damping, 0.0f, kMaxDamping, "CWorld::CreateActor: damping")) damping = 0.0f;
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.linearDamping = damping;
  def.angularDamping = damping;
  CActor* actor = m_Impl->NewActor(m_Impl->world.CreateBody(&def), user);
  actor->mass = mass;
  actor->polygon.SetAsBox(ToMetresExtent(1.0f), ToMetresExtent(1.0f));
  m_Impl->ReplaceShape(actor);
  return actor;
}

CActor* CWorld::CreateStaticBox(Vec2 centre, Vec2 halfExtents) {
  if (!BoundPlace(centre, "CWorld::CreateStaticBox")) centre = Vec2{};
  b2BodyDef def;
  def.type = b2_staticBody;
  def.position = ToB2(centre);
  CActor* actor = m_Impl->NewActor(m_Impl->world.CreateBody(&def), nullptr);
  actor->polygon.SetAsBox(ToMetresExtent(BoundSize(halfExtents.x * 2.0f, "CWorld::CreateStaticBox") / 2.0f),
                          ToMetresExtent(BoundSize(halfExtents.y * 2.0f, "CWorld::CreateStaticBox") / 2.0f));
  m_Impl->ReplaceShape(actor);
  return actor;
}

void CWorld::DestroyActor(CActor* actor) {
  if (!actor) return;
  const std::vector<CJoint*> joints = actor->joints;
  for (CJoint* joint : joints) DestroyJoint(joint);
  for (auto& pair : actor->pairs) pair.first->pairs.erase(actor);
  m_Impl->pairEntries -= actor->pairs.size();
  actor->pairs.clear();
  auto& moving = m_Impl->moving;
  moving.erase(std::remove(moving.begin(), moving.end(), actor), moving.end());
  if (actor->sensor) --m_Impl->sensors;
  if (actor->bullet) {
    auto& bullets = m_Impl->bullets;
    bullets.erase(std::remove(bullets.begin(), bullets.end(), actor), bullets.end());
  }
  m_Impl->world.DestroyBody(actor->body);
  m_Impl->actors.erase(actor->id);
}

std::uint64_t CWorld::GetId(const CActor* actor) const { return actor ? actor->id : 0; }

CActor* CWorld::Find(std::uint64_t id) const { return m_Impl->Find(id); }

void* CWorld::GetUser(const CActor* actor) const { return actor ? actor->user : nullptr; }

std::size_t CWorld::GetActorCount() const { return m_Impl->actors.size(); }

std::size_t CWorld::GetContactCount() const { return static_cast<std::size_t>(m_Impl->world.GetContactCount()); }

bool CWorld::HasShapeInEngine(const CActor* actor) const { return actor && actor->fixture; }

void CWorld::SetBox(CActor* actor, float width, float height) {
  actor->isCircle = false;
  actor->polygon.SetAsBox(ToMetresExtent(BoundSize(width, "CWorld::SetBox") / 2.0f),
                          ToMetresExtent(BoundSize(height, "CWorld::SetBox") / 2.0f));
  m_Impl->Reshape(actor);
}

void CWorld::SetCircle(CActor* actor, float diameter) {
  actor->isCircle = true;
  actor->circle.m_p.SetZero();
  actor->circle.m_radius = ToMetresExtent(BoundSize(diameter, "CWorld::SetCircle") / 2.0f);
  m_Impl->Reshape(actor);
}

void CWorld::SetTriangle(CActor* actor, float side) {
  const float w = ToMetresExtent(BoundSize(side, "CWorld::SetTriangle"));
  const float h = w * std::sqrt(3.0f) / 2.0f;
  const b2Vec2 points[3] = {b2Vec2(-w / 2.0f, h / 3.0f), b2Vec2(w / 2.0f, h / 3.0f), b2Vec2(0.0f, -2.0f * h / 3.0f)};
  actor->isCircle = false;
  actor->polygon.Set(points, 3);
  m_Impl->Reshape(actor);
}

void CWorld::SetMass(CActor* actor, float mass) {
  if (!BoundMass(mass, "CWorld::SetMass")) return;
  actor->mass = mass;
  m_Impl->ApplyMass(actor);
}

void CWorld::SetDamping(CActor* actor, float damping) {
  if (!BoundValue(damping, 0.0f, kMaxDamping, "CWorld::SetDamping")) return;
  actor->body->SetLinearDamping(damping);
  actor->body->SetAngularDamping(damping);
}

void CWorld::SetKinematic(CActor* actor, bool on) {
  b2Body* body = actor->body;
  const b2BodyType type = on ? b2_kinematicBody : b2_dynamicBody;
  if (body->GetType() == type) return;
  m_Impl->CarryTouches(actor);
  body->SetType(type);
  if (on) {
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
  } else {
    if (actor->moving) {
      actor->moving = false;
      auto& moving = m_Impl->moving;
      moving.erase(std::remove(moving.begin(), moving.end(), actor), moving.end());
    }
    m_Impl->ApplyMass(actor);
  }
}

bool CWorld::IsKinematic(const CActor* actor) const { return actor->body->GetType() == b2_kinematicBody; }

bool CWorld::IsAwake(const CActor* actor) const { return actor->body->IsAwake(); }

void CWorld::SetSensor(CActor* actor, bool on) {
  if (actor->sensor != on) {
    if (on) {
      ++m_Impl->sensors;
    } else {
      --m_Impl->sensors;
    }
  }
  actor->sensor = on;
  if (actor->fixture) actor->fixture->SetSensor(on);
}

void CWorld::SetResponseDisabled(CActor* actor, bool on) { actor->noResponse = on; }

void CWorld::SetCollisionDisabled(CActor* actor, bool on) {
  if (actor->noCollision == on) return;
  actor->noCollision = on;
  m_Impl->Refilter(actor);
}

void CWorld::SetPassesPeers(CActor* actor, bool on) {
  if (actor->passesPeers == on) return;
  actor->passesPeers = on;
  m_Impl->Refilter(actor);
}

void CWorld::SetBullet(CActor* actor, bool on) {
  if (actor->bullet != on) {
    auto& bullets = m_Impl->bullets;
    if (on) {
      bullets.push_back(actor);
    } else {
      bullets.erase(std::remove(bullets.begin(), bullets.end(), actor), bullets.end());
    }
  }
  actor->bullet = on;
  actor->body->SetBullet(on);
}

void CWorld::SetFixedRotation(CActor* actor, bool on) {
  actor->body->SetFixedRotation(on);
  if (actor->body->GetType() == b2_dynamicBody) m_Impl->ApplyMass(actor);
}

Vec2 CWorld::GetPosition(const CActor* actor) const { return FromB2(actor->body->GetPosition()); }

void CWorld::SetPosition(CActor* actor, Vec2 position) {
  if (!BoundPlace(position, "CWorld::SetPosition")) return;
  if (actor->moving) {
    actor->moving = false;
    auto& moving = m_Impl->moving;
    moving.erase(std::remove(moving.begin(), moving.end(), actor), moving.end());
    if (actor->body->GetType() == b2_kinematicBody) actor->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  }
  actor->body->SetTransform(ToB2(position), actor->body->GetAngle());
  m_Impl->Placed(actor);
}

float CWorld::GetAngle(const CActor* actor) const { return actor->body->GetAngle(); }

void CWorld::SetAngle(CActor* actor, float radians) {
  if (!Finite(radians)) {
    Warn("CWorld::SetAngle: %g refused", static_cast<double>(radians));
    return;
  }
  actor->body->SetTransform(actor->body->GetPosition(), radians);
  actor->safeAngle = radians;
}

Vec2 CWorld::GetVelocity(const CActor* actor) const { return FromB2(actor->body->GetLinearVelocity()); }

void CWorld::SetVelocity(CActor* actor, Vec2 velocity) {
  if (!BoundLength(velocity, kMaxSpeed, "CWorld::SetVelocity")) return;
  actor->body->SetLinearVelocity(ToB2(velocity));
}

float CWorld::GetAngularVelocity(const CActor* actor) const { return actor->body->GetAngularVelocity(); }

void CWorld::SetAngularVelocity(CActor* actor, float radiansPerSecond) {
  if (!BoundValue(radiansPerSecond, -kMaxAngularSpeed, kMaxAngularSpeed, "CWorld::SetAngularVelocity")) return;
  // The engine would still integrate a rotation speed given to a body that may not turn.
  actor->body->SetAngularVelocity(actor->body->IsFixedRotation() ? 0.0f : radiansPerSecond);
}

namespace {

// After an impulse: the speed stays within the limit.
void BoundSpeed(b2Body* body, const char* operation) {
  const Vec2 v = FromB2(body->GetLinearVelocity());
  Vec2 bounded = v;
  if (!BoundLength(bounded, CWorld::kMaxSpeed, operation)) bounded = Vec2{};
  if (bounded.x != v.x || bounded.y != v.y) body->SetLinearVelocity(ToB2(bounded));
}

}  // namespace

void CWorld::ApplyImpulse(CActor* actor, Vec2 impulse, Vec2 point) {
  if (!BoundLength(impulse, kMaxImpulse, "CWorld::ApplyImpulse") || !BoundPlace(point, "CWorld::ApplyImpulse")) return;
  actor->body->ApplyLinearImpulse(ToB2(impulse), ToB2(point), true);
  BoundSpeed(actor->body, "CWorld::ApplyImpulse: velocity");
}

void CWorld::ApplyForce(CActor* actor, Vec2 force, Vec2 point) {
  if (!BoundLength(force, kMaxImpulse, "CWorld::ApplyForce") || !BoundPlace(point, "CWorld::ApplyForce")) return;
  actor->body->ApplyForce(ToB2(force), ToB2(point), true);
}

void CWorld::MoveKinematic(CActor* actor, Vec2 target) {
  if (actor->body->GetType() != b2_kinematicBody) return;
  if (!BoundPlace(target, "CWorld::MoveKinematic")) return;
  actor->target = ToB2(target);
  if (!actor->moving) {
    actor->moving = true;
    m_Impl->moving.push_back(actor);
  }
}

void CWorld::SetGroup(CActor* actor, int group) {
  if (actor->group == group) return;
  actor->group = group;
  m_Impl->Refilter(actor);
}

int CWorld::GetGroup(const CActor* actor) const { return actor->group; }

void CWorld::SetGroupRule(int groupA, int groupB, int flags) {
  Impl& impl = *m_Impl;
  const int old = impl.GroupFlags(groupA, groupB);
  for (const auto& [a, b] : {std::make_pair(groupA, groupB), std::make_pair(groupB, groupA)}) {
    if (a >= 0 && a < kTableGroups && b >= 0 && b < kTableGroups) {
      impl.tableRules[a][b] = flags;
    } else if (flags == 0) {
      impl.otherRules.erase(std::make_pair(a, b));
    } else {
      impl.otherRules[std::make_pair(a, b)] = flags;
    }
  }
  // Only the ignore bit decides whether the engine keeps a pair.
  if ((old & PairIgnore) == (flags & PairIgnore)) return;
  for (auto& entry : impl.actors) {
    CActor* actor = entry.second.get();
    if (actor->group == groupA || actor->group == groupB) impl.Refilter(actor);
  }
}

void CWorld::SetActorGroupRule(CActor* actor, int group, int flags) {
  auto& rules = actor->rules;
  const auto it = std::find_if(rules.begin(), rules.end(), [&](const GroupRule& r) { return r.group == group; });
  const int old = it == rules.end() ? -1 : it->flags;
  if (old == flags || (old < 0 && flags == 0)) return;
  if (flags == 0) {
    rules.erase(it);
  } else if (it == rules.end()) {
    rules.push_back(GroupRule{group, flags});
  } else {
    it->flags = flags;
  }
  m_Impl->Refilter(actor);
}

void CWorld::SetPairFlags(CActor* a, CActor* b, int flags) {
  if (!a || !b || a == b) return;
  const int old = m_Impl->Flags(a, b);
  if (flags == 0) {
    m_Impl->pairEntries -= a->pairs.erase(b);
    b->pairs.erase(a);
  } else {
    m_Impl->pairEntries += a->pairs.count(b) == 0 ? 1 : 0;
    a->pairs[b] = flags;
    b->pairs[a] = flags;
  }
  // Only the ignore bit decides whether the engine keeps the pair.
  if ((old & PairIgnore) != (m_Impl->Flags(a, b) & PairIgnore)) {
    m_Impl->Refilter(a);
    m_Impl->Refilter(b);
  }
}

int CWorld::GetPairFlags(const CActor* a, const CActor* b) const {
  if (!a || !b || a == b) return 0;
  return m_Impl->Flags(a, b);
}

std::size_t CWorld::GetPairFlagCount() const { return m_Impl->pairEntries; }

CJoint* CWorld::CreateGroundRevolute(CActor* actor, Vec2 anchor) {
  if (!BoundPlace(anchor, "CWorld::CreateGroundRevolute")) return nullptr;
  b2RevoluteJointDef def;
  def.Initialize(m_Impl->ground, actor->body, ToB2(anchor));
  return m_Impl->NewJoint(def, actor, nullptr);
}

CJoint* CWorld::CreateGroundPrismatic(CActor* actor, Vec2 anchor, Vec2 axis) {
  if (!BoundPlace(anchor, "CWorld::CreateGroundPrismatic")) return nullptr;
  b2Vec2 direction(axis.x, axis.y);
  if (!Finite(axis) || !(direction.Normalize() >= 1e-6f)) direction.Set(1.0f, 0.0f);
  b2PrismaticJointDef def;
  def.Initialize(m_Impl->ground, actor->body, ToB2(anchor), direction);
  return m_Impl->NewJoint(def, actor, nullptr);
}

CJoint* CWorld::CreateWeld(CActor* a, CActor* b, Vec2 anchor) {
  if (!BoundPlace(anchor, "CWorld::CreateWeld")) return nullptr;
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, ToB2(anchor));
  return m_Impl->NewJoint(def, a, b);
}

CJoint* CWorld::CreateRevolute(CActor* a, CActor* b, Vec2 anchor, bool collideConnected) {
  if (!BoundPlace(anchor, "CWorld::CreateRevolute")) return nullptr;
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, ToB2(anchor));
  def.collideConnected = collideConnected;
  return m_Impl->NewJoint(def, a, b);
}

void CWorld::DestroyJoint(CJoint* joint) {
  const auto it = m_Impl->joints.find(joint);
  if (it == m_Impl->joints.end()) return;
  for (CActor* actor : {joint->a, joint->b}) {
    if (!actor) continue;
    auto& list = actor->joints;
    list.erase(std::remove(list.begin(), list.end(), joint), list.end());
  }
  m_Impl->world.DestroyJoint(joint->joint);
  m_Impl->joints.erase(it);
}

std::size_t CWorld::GetJointCount() const { return m_Impl->joints.size(); }

int CWorld::Step(double seconds) {
  Impl& impl = *m_Impl;
  if (!(seconds >= 0.0)) seconds = 0.0;
  impl.accumulator += seconds;
  // The small allowance keeps 0.02 s from counting as 1.999… sub-steps.
  const double whole = std::floor(impl.accumulator / kSubStep + 1e-6);
  int count = 0;
  if (!(whole < 1e9)) {
    count = kMaxSubSteps;
    impl.accumulator = 0.0;
  } else {
    count = static_cast<int>(std::min<double>(whole, kMaxSubSteps));
    impl.accumulator = std::max(0.0, impl.accumulator - whole * kSubStep);
  }
  if (count == 0) return 0;

  impl.Admit();
  const float h = static_cast<float>(kSubStep);
  for (CActor* actor : impl.moving) {
    const b2Vec2 delta = actor->target - actor->body->GetPosition();
    actor->body->SetLinearVelocity((1.0f / (h * static_cast<float>(count))) * delta);
  }
  std::vector<Impl::Sweep> sweeps;
  for (int i = 0; i < count; ++i) {
    impl.CollectSweeps(sweeps);
    impl.world.Step(h, kVelocityIterations, kPositionIterations);
    impl.Repair();
    impl.RunSweeps(sweeps);
    impl.carried.clear();
  }
  for (CActor* actor : impl.moving) {
    actor->body->SetTransform(actor->target, actor->body->GetAngle());
    actor->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    actor->safePosition = actor->target;
    actor->moving = false;
  }
  impl.moving.clear();
  impl.CollectTriggers();
  return count;
}

std::vector<ContactEvent> CWorld::TakeContacts() {
  std::vector<ContactEvent> out;
  out.swap(m_Impl->contacts);
  return out;
}

std::vector<TriggerEvent> CWorld::TakeTriggers() {
  std::vector<TriggerEvent> out;
  out.swap(m_Impl->triggers);
  return out;
}

void CWorld::SetVelocityUncheckedForTest(CActor* actor, Vec2 velocity) {
  actor->body->SetLinearVelocity(ToB2(velocity));
}

}  // namespace wz::physics
