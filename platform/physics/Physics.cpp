#include "platform/physics/Physics.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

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

// A length in metres for a shape, never below what the engine can build.
float ToMetresExtent(float pixels) {
  const float metres = pixels / kScale;
  return metres > kMinExtent ? metres : kMinExtent;
}

b2Vec2 ToB2(Vec2 v) { return b2Vec2(v.x / kScale, v.y / kScale); }
Vec2 FromB2(const b2Vec2& v) { return Vec2{v.x * kScale, v.y * kScale}; }

using PairKey = std::pair<std::uint64_t, std::uint64_t>;

PairKey Unordered(std::uint64_t a, std::uint64_t b) { return a < b ? PairKey(a, b) : PairKey(b, a); }

}  // namespace

class CActor {
 public:
  std::uint64_t id = 0;
  void* user = nullptr;
  b2Body* body = nullptr;
  b2Fixture* fixture = nullptr;
  float mass = 1.0f;
  bool sensor = false;
  bool noResponse = false;
  bool noCollision = false;
  bool bullet = false;
  bool moving = false;  // a kinematic move is pending
  b2Vec2 target;
  std::unordered_map<CActor*, int> pairs;
  std::vector<CJoint*> joints;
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

  Impl() {
    world.SetAllowSleeping(false);
    world.SetContactListener(this);
    world.SetContactFilter(this);
    b2BodyDef def;
    ground = world.CreateBody(&def);
  }

  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
    CActor* a = ActorOf(fa);
    CActor* b = ActorOf(fb);
    if (!a || !b) return false;
    if (a->noCollision || b->noCollision) return false;
    const auto it = a->pairs.find(b);
    return it == a->pairs.end() || (it->second & PairIgnore) == 0;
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
    const auto it = a->pairs.find(b);
    if (it == a->pairs.end() || (it->second & PairNotify) == 0) return;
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
    if (actor->fixture) {
      b2MassData unit;
      actor->fixture->GetShape()->ComputeMass(&unit, 1.0f);
      md.center = unit.center;
      md.I = unit.mass > 0.0f ? unit.I * actor->mass / unit.mass : 0.0f;
    }
    body->SetMassData(&md);
  }

  void ReplaceShape(CActor* actor, const b2Shape& shape) {
    if (actor->fixture) {
      CarryTouches(actor);
      actor->body->DestroyFixture(actor->fixture);
      actor->fixture = nullptr;
    }
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 0.0f;
    fd.friction = kFriction;
    fd.restitution = kRestitution;
    fd.restitutionThreshold = kRestitutionThreshold;
    fd.isSensor = actor->sensor;
    actor->fixture = actor->body->CreateFixture(&fd);
    ApplyMass(actor);
  }

  void Refilter(CActor* actor) {
    if (actor->fixture) actor->fixture->Refilter();
  }

  CActor* NewActor(b2Body* body, void* user) {
    auto owned = std::make_unique<CActor>();
    CActor* actor = owned.get();
    actor->id = nextId++;
    actor->user = user;
    actor->body = body;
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
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.linearDamping = damping;
  def.angularDamping = damping;
  CActor* actor = m_Impl->NewActor(m_Impl->world.CreateBody(&def), user);
  actor->mass = mass;
  b2PolygonShape box;
  box.SetAsBox(ToMetresExtent(1.0f), ToMetresExtent(1.0f));
  m_Impl->ReplaceShape(actor, box);
  return actor;
}

CActor* CWorld::CreateStaticBox(Vec2 centre, Vec2 halfExtents) {
  b2BodyDef def;
  def.type = b2_staticBody;
  def.position = ToB2(centre);
  CActor* actor = m_Impl->NewActor(m_Impl->world.CreateBody(&def), nullptr);
  b2PolygonShape box;
  box.SetAsBox(ToMetresExtent(halfExtents.x), ToMetresExtent(halfExtents.y));
  m_Impl->ReplaceShape(actor, box);
  return actor;
}

void CWorld::DestroyActor(CActor* actor) {
  if (!actor) return;
  const std::vector<CJoint*> joints = actor->joints;
  for (CJoint* joint : joints) DestroyJoint(joint);
  for (auto& pair : actor->pairs) pair.first->pairs.erase(actor);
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

CActor* CWorld::Find(std::uint64_t id) const {
  const auto it = m_Impl->actors.find(id);
  return it == m_Impl->actors.end() ? nullptr : it->second.get();
}

void* CWorld::GetUser(const CActor* actor) const { return actor ? actor->user : nullptr; }

std::size_t CWorld::GetActorCount() const { return m_Impl->actors.size(); }

void CWorld::SetBox(CActor* actor, float width, float height) {
  b2PolygonShape box;
  box.SetAsBox(ToMetresExtent(width / 2.0f), ToMetresExtent(height / 2.0f));
  m_Impl->ReplaceShape(actor, box);
}

void CWorld::SetCircle(CActor* actor, float diameter) {
  b2CircleShape circle;
  circle.m_radius = ToMetresExtent(diameter / 2.0f);
  m_Impl->ReplaceShape(actor, circle);
}

void CWorld::SetTriangle(CActor* actor, float side) {
  const float w = ToMetresExtent(side);
  const float h = w * std::sqrt(3.0f) / 2.0f;
  const b2Vec2 points[3] = {b2Vec2(-w / 2.0f, h / 3.0f), b2Vec2(w / 2.0f, h / 3.0f), b2Vec2(0.0f, -2.0f * h / 3.0f)};
  b2PolygonShape triangle;
  triangle.Set(points, 3);
  m_Impl->ReplaceShape(actor, triangle);
}

void CWorld::SetMass(CActor* actor, float mass) {
  actor->mass = mass;
  m_Impl->ApplyMass(actor);
}

void CWorld::SetDamping(CActor* actor, float damping) {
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
  if (actor->moving) {
    actor->moving = false;
    auto& moving = m_Impl->moving;
    moving.erase(std::remove(moving.begin(), moving.end(), actor), moving.end());
    if (actor->body->GetType() == b2_kinematicBody) actor->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  }
  actor->body->SetTransform(ToB2(position), actor->body->GetAngle());
}

float CWorld::GetAngle(const CActor* actor) const { return actor->body->GetAngle(); }

void CWorld::SetAngle(CActor* actor, float radians) {
  actor->body->SetTransform(actor->body->GetPosition(), radians);
}

Vec2 CWorld::GetVelocity(const CActor* actor) const { return FromB2(actor->body->GetLinearVelocity()); }

void CWorld::SetVelocity(CActor* actor, Vec2 velocity) { actor->body->SetLinearVelocity(ToB2(velocity)); }

float CWorld::GetAngularVelocity(const CActor* actor) const { return actor->body->GetAngularVelocity(); }

void CWorld::SetAngularVelocity(CActor* actor, float radiansPerSecond) {
  // The engine would still integrate a rotation speed given to a body that may not turn.
  actor->body->SetAngularVelocity(actor->body->IsFixedRotation() ? 0.0f : radiansPerSecond);
}

void CWorld::ApplyImpulse(CActor* actor, Vec2 impulse, Vec2 point) {
  actor->body->ApplyLinearImpulse(ToB2(impulse), ToB2(point), true);
}

void CWorld::ApplyForce(CActor* actor, Vec2 force, Vec2 point) {
  actor->body->ApplyForce(ToB2(force), ToB2(point), true);
}

void CWorld::MoveKinematic(CActor* actor, Vec2 target) {
  if (actor->body->GetType() != b2_kinematicBody) return;
  actor->target = ToB2(target);
  if (!actor->moving) {
    actor->moving = true;
    m_Impl->moving.push_back(actor);
  }
}

void CWorld::SetPairFlags(CActor* a, CActor* b, int flags) {
  if (!a || !b || a == b) return;
  const auto it = a->pairs.find(b);
  const int old = it == a->pairs.end() ? 0 : it->second;
  if (old == flags) return;
  if (flags == 0) {
    a->pairs.erase(b);
    b->pairs.erase(a);
  } else {
    a->pairs[b] = flags;
    b->pairs[a] = flags;
  }
  // Only the ignore bit decides whether the engine keeps the pair.
  if ((old & PairIgnore) != (flags & PairIgnore)) {
    m_Impl->Refilter(a);
    m_Impl->Refilter(b);
  }
}

int CWorld::GetPairFlags(const CActor* a, const CActor* b) const {
  if (!a || !b) return 0;
  const auto it = a->pairs.find(const_cast<CActor*>(b));
  return it == a->pairs.end() ? 0 : it->second;
}

CJoint* CWorld::CreateGroundRevolute(CActor* actor, Vec2 anchor) {
  b2RevoluteJointDef def;
  def.Initialize(m_Impl->ground, actor->body, ToB2(anchor));
  return m_Impl->NewJoint(def, actor, nullptr);
}

CJoint* CWorld::CreateGroundPrismatic(CActor* actor, Vec2 anchor, Vec2 axis) {
  b2Vec2 direction(axis.x, axis.y);
  if (direction.Normalize() < 1e-6f) direction.Set(1.0f, 0.0f);
  b2PrismaticJointDef def;
  def.Initialize(m_Impl->ground, actor->body, ToB2(anchor), direction);
  return m_Impl->NewJoint(def, actor, nullptr);
}

CJoint* CWorld::CreateWeld(CActor* a, CActor* b, Vec2 anchor) {
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, ToB2(anchor));
  return m_Impl->NewJoint(def, a, b);
}

CJoint* CWorld::CreateRevolute(CActor* a, CActor* b, Vec2 anchor, bool collideConnected) {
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

  const float h = static_cast<float>(kSubStep);
  for (CActor* actor : impl.moving) {
    const b2Vec2 delta = actor->target - actor->body->GetPosition();
    actor->body->SetLinearVelocity((1.0f / (h * static_cast<float>(count))) * delta);
  }
  std::vector<Impl::Sweep> sweeps;
  for (int i = 0; i < count; ++i) {
    impl.CollectSweeps(sweeps);
    impl.world.Step(h, kVelocityIterations, kPositionIterations);
    impl.RunSweeps(sweeps);
    impl.carried.clear();
  }
  for (CActor* actor : impl.moving) {
    actor->body->SetTransform(actor->target, actor->body->GetAngle());
    actor->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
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

}  // namespace wz::physics
