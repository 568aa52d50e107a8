/*
 * Runs the physics scene through its whole life: builds a world with four walls, steps it, passes
 * its touches to the report and tears it down. A frame is Simulate and then FetchResults, which
 * dispatches events, closes the step, runs the deferred calls and syncs the bodies, in that order.
 * Group rules are recorded here and copied into each new world, so they outlive a scene. A report
 * or a deferred call can release the scene midway, so the world is tested again after such calls.
 */
#include "game/level/PhysicsManager.h"

#include <cmath>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "game/level/PhysicsBody.h"
#include "platform/physics/Physics.h"

using wz::physics::CActor;
using wz::physics::CWorld;

namespace {

// Walls are half-spaces: boxes far thicker than anything moves in a sub-step, long enough to
// close any field.
constexpr float kWallHalfThickness = 2500.0f;
constexpr float kWallHalfLength = 20000.0f;
constexpr float kFieldWidth = 1024.0f;
constexpr float kFieldHeight = 768.0f;

constexpr int kGroupWalls = 1;
constexpr int kGroupBottom = 2;
constexpr int kGroupBall = 4;

// A mode other than 1 or 2 gives no flags: the pair collides without a report.
int FlagsOfMode(int mode) {
  if (mode == 1) return wz::physics::PairNotify;
  if (mode == 2) return wz::physics::PairIgnore;
  return 0;
}

wz::misc::Vector<float> ToVector(const wz::physics::Vec2& v) { return wz::misc::Vector<float>(v.x, v.y); }

// The layer's warnings (values bounded or refused, states repaired, crowded shapes) go to the
// misc channel.
void LogPhysicsWarning(const char* text) { wz::core::GetMiscLog()->LogString(wz::core::LogWarning, text); }

}  // namespace

CPhysicsManager& CPhysicsManager::Instance() {
  static CPhysicsManager* const instance = new CPhysicsManager();  // lives until the process ends
  return *instance;
}

CPhysicsManager::CPhysicsManager() {
  // There is no world yet, so SetGroupRule only records these rows of group, group and mode. Each
  // is stored both ways round: {4, 5, 1} is also found as 5 against 4.
  static const int kRules[][3] = {
      {4, 5, 1}, {4, 3, 1}, {4, 7, 1}, {4, 1, 1}, {4, 2, 2}, {4, 8, 2}, {6, 5, 1}, {4, 4, 2},
      {4, 6, 2}, {3, 5, 1}, {3, 7, 2}, {3, 1, 1}, {3, 2, 1}, {8, 5, 2}, {8, 7, 2}, {8, 1, 1},
      {8, 2, 1}, {6, 6, 2}, {6, 3, 2}, {6, 8, 2}, {6, 7, 2}, {6, 1, 2}, {6, 2, 2},
  };
  for (const auto& rule : kRules) SetGroupRule(rule[0], rule[1], rule[2]);
  wz::physics::SetWarningSink(&LogPhysicsWarning);
}

void CPhysicsManager::Close() { ReleaseScene(); }

void CPhysicsManager::ReleaseScene() {
  if (!m_World) return;
  for (CActor* wall : m_Walls) m_World->DestroyActor(wall);
  m_Walls.clear();
  // Bodies keep raw actor pointers, so they must drop them before the world is reset.
  for (CPhysicsBody* body : m_Bodies) body->MakeInert();
  m_Bodies.clear();
  m_Joints.clear();
  m_Deferred.clear();
  m_World.reset();
  m_Report = nullptr;
  m_Simulating = false;
}

CActor* CPhysicsManager::CreateWall(int group, float cx, float cy, float hx, float hy) {
  CActor* wall = m_World->CreateStaticBox(wz::physics::Vec2{cx, cy}, wz::physics::Vec2{hx, hy});
  m_Walls.push_back(wall);
  m_World->SetGroup(wall, group);
  return wall;
}

// Indexes 1 and 3 are the right and bottom walls because CreateScene makes them second and fourth.
// The centre sits half a thickness past the edge so that the inner face lands on it: a width of
// 800 puts the right wall's centre at 3300 and its face at 800.
void CPhysicsManager::PlaceWalls(float width, float height) {
  if (m_Walls.size() > 1) m_World->SetPosition(m_Walls[1], wz::physics::Vec2{width + kWallHalfThickness, 0.0f});
  if (m_Walls.size() > 3) m_World->SetPosition(m_Walls[3], wz::physics::Vec2{0.0f, height + kWallHalfThickness});
}

void CPhysicsManager::CreateScene(q5::physics::IPhysicsReport* report) {
  ReleaseScene();
  m_World = std::make_unique<CWorld>();
  for (const auto& rules : m_GroupRules) {
    for (const auto& rule : rules.second) m_World->SetGroupRule(rules.first, rule.first, FlagsOfMode(rule.second));
  }
  const float t = kWallHalfThickness;
  const float l = kWallHalfLength;
  CreateWall(kGroupWalls, -t, 0.0f, t, l);                // left: x < 0
  CreateWall(kGroupWalls, kFieldWidth + t, 0.0f, t, l);   // right: x > width
  CreateWall(kGroupWalls, 0.0f, -t, l, t);                // top: y < 0
  CreateWall(kGroupBottom, 0.0f, kFieldHeight + t, l, t); // bottom: y > height
  m_Report = report;
}

void CPhysicsManager::MoveWalls(float x, float y, float width, float height) {
  (void)x;
  (void)y;
  if (!m_World) return;
  // The engine stops the process on a position that is not a finite number.
  if (!std::isfinite(width) || !std::isfinite(height)) {
    wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning, L"CPhysicsManager::MoveWalls: (%f, %f) refused",
                        static_cast<double>(width), static_cast<double>(height));
    return;
  }
  PlaceWalls(width, height);
}

void CPhysicsManager::Simulate(float dt) {
  if (!m_World) return;
  m_Simulating = true;
  // The count rises here and again in FetchResults, so a full step adds 2.
  ++m_StepCount;
  // Milliseconds become seconds: a dt of 16 steps the world by 0.016.
  m_LastSubSteps = m_World->Step(static_cast<double>(dt) / 1000.0);
}

void CPhysicsManager::FetchResults() {
  if (!m_World) return;
  ++m_StepCount;
  // The report may release bodies (even the scene): every event looks its actors up again.
  const std::vector<wz::physics::ContactEvent> contacts = m_World->TakeContacts();
  const std::vector<wz::physics::TriggerEvent> triggers = m_World->TakeTriggers();
  for (const wz::physics::ContactEvent& e : contacts) {
    // Releasing the scene clears both pointers, which ends the loop over these local copies.
    if (!m_World || !m_Report) break;
    CActor* a = m_World->Find(e.actorA);
    CActor* b = m_World->Find(e.actorB);
    // An actor released during an earlier event is no longer found, and its event is dropped.
    if (!a || !b) continue;
    q5::physics::ContactInfo info;
    info.bodyA = static_cast<CPhysicsBody*>(m_World->GetUser(a));
    info.bodyB = static_cast<CPhysicsBody*>(m_World->GetUser(b));
    info.hasPoint = e.hasPoint;
    info.point = ToVector(e.point);
    info.normal = ToVector(e.normal);
    info.velocityA = ToVector(e.velocityA);
    info.velocityB = ToVector(e.velocityB);
    m_Report->OnContact(info);
  }
  for (const wz::physics::TriggerEvent& e : triggers) {
    if (!m_World || !m_Report) break;
    CActor* trigger = m_World->Find(e.trigger);
    CActor* other = m_World->Find(e.other);
    if (!trigger || !other) continue;
    m_Report->OnTrigger(static_cast<CPhysicsBody*>(m_World->GetUser(trigger)),
                        static_cast<CPhysicsBody*>(m_World->GetUser(other)), e.status);
  }
  // Closed before the deferred calls run, so they see IsSimulating return false.
  m_Simulating = false;
  std::deque<std::unique_ptr<IDeferredCall>> calls;
  // The swap lets a call queue another, which waits in m_Deferred for the next fetch instead of
  // growing the deque being walked. It also keeps the remaining calls alive, and still run, if one
  // of them releases the scene.
  calls.swap(m_Deferred);
  for (auto& call : calls) call->Run();
  calls.clear();
  if (!m_World) return;
  for (CPhysicsBody* body : m_Bodies) body->SyncAfterStep();
}

void CPhysicsManager::AddDeferredCall(std::unique_ptr<IDeferredCall> call) {
  if (call) m_Deferred.push_back(std::move(call));
}

// Without a scene the body is not registered either, and a later CreateScene does not pick it up.
CActor* CPhysicsManager::CreateActor(CPhysicsBody* body) {
  if (!m_World) return nullptr;
  m_Bodies.insert(body);
  return m_World->CreateActor(body, body->GetMass(), body->HasFlag(CPhysicsBody::FlagUndamped) ? 0.0f : 0.8f);
}

void CPhysicsManager::ReleaseBody(CPhysicsBody* body) {
  CActor* actor = body->GetActor();
  // Done before the early return, so that a body without an actor is dropped from the set too.
  m_Bodies.erase(body);
  if (!m_World || !actor) return;
  const auto own = m_Joints.find(actor);
  if (own != m_Joints.end()) {
    for (auto& record : own->second) {
      for (wz::physics::CJoint* joint : record.second.fixed) m_World->DestroyJoint(joint);
      for (wz::physics::CJoint* joint : record.second.revolute) m_World->DestroyJoint(joint);
      // A joint is recorded under both actors. The mirror entry must go as well, or releasing the
      // other body would destroy the same joint twice. JoinBodies refuses to join an actor to
      // itself, so the mirror is a different map entry and erasing it leaves this loop's iterators
      // valid.
      const auto mirror = m_Joints.find(record.first);
      if (mirror != m_Joints.end()) {
        mirror->second.erase(actor);
        if (mirror->second.empty()) m_Joints.erase(mirror);
      }
    }
    m_Joints.erase(actor);
  }
  m_World->DestroyActor(actor);
}

void CPhysicsManager::SetGroupRule(int groupA, int groupB, int mode) {
  if (mode == 0) {
    m_GroupRules[groupA].erase(groupB);
    m_GroupRules[groupB].erase(groupA);
  } else {
    // emplace leaves an existing entry alone: with mode 1 recorded, a call with mode 2 changes
    // nothing until a call with mode 0 has removed the rule.
    m_GroupRules[groupA].emplace(groupB, mode);
    m_GroupRules[groupB].emplace(groupA, mode);
  }
  // Reads the rule back instead of passing on `mode`, since an earlier mode may have stayed.
  if (m_World) m_World->SetGroupRule(groupA, groupB, FlagsOfMode(GetGroupRule(groupA, groupB)));
}

int CPhysicsManager::GetGroupRule(int groupA, int groupB) const {
  const auto it = m_GroupRules.find(groupA);
  if (it == m_GroupRules.end()) return 0;
  const auto rule = it->second.find(groupB);
  return rule == it->second.end() ? 0 : rule->second;
}

// Goes straight to the world and is not recorded here, so a new scene starts without it, unlike
// the group rules.
void CPhysicsManager::SetBodyGroupRule(CPhysicsBody* body, int group, int mode) {
  CActor* actor = body->GetActor();
  if (!m_World || !actor) return;
  m_World->SetActorGroupRule(actor, group, FlagsOfMode(mode));
}

void CPhysicsManager::ChangeBodyGroup(CPhysicsBody* body, int oldGroup) {
  (void)oldGroup;
  CActor* actor = body->GetActor();
  if (!m_World || !actor) return;
  const int group = body->GetGroup();
  m_World->SetGroup(actor, group);
  // Set on every change, so a body that leaves the ball group loses the bullet mark.
  m_World->SetBullet(actor, group == kGroupBall);
}

void CPhysicsManager::JoinBodies(CPhysicsBody* a, CPhysicsBody* b, bool fixed, const wz::misc::Vector<float>& anchor,
                                 const std::shared_ptr<const void>& hold) {
  CActor* actorA = a->GetActor();
  CActor* actorB = b->GetActor();
  if (!m_World || !actorA || !actorB || actorA == actorB) return;
  if (!std::isfinite(anchor.X) || !std::isfinite(anchor.Y)) {
    wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning, L"CPhysicsManager::JoinBodies: (%f, %f) refused",
                        static_cast<double>(anchor.X), static_cast<double>(anchor.Y));
    return;
  }
  const wz::physics::Vec2 at{anchor.X, anchor.Y};
  wz::physics::CJoint* joint =
      fixed ? m_World->CreateWeld(actorA, actorB, at) : m_World->CreateRevolute(actorA, actorB, at, true);
  if (!joint) return;
  // Both references stay valid because inserting into a std::map does not move its other elements.
  JointRecord& ab = m_Joints[actorA][actorB];
  JointRecord& ba = m_Joints[actorB][actorA];
  if (fixed) {
    ab.fixed.push_back(joint);
    ba.fixed.push_back(joint);
  } else {
    ab.revolute.push_back(joint);
    ba.revolute.push_back(joint);
  }
  // Both records share the hold, so it is let go only when neither is left.
  if (hold) {
    ab.held.push_back(hold);
    ba.held.push_back(hold);
  }
}

void CPhysicsManager::DebugRender(wz::graphics::CRenderer* renderer) {
  // The first call settles the answer for good. Without application services it settles on 0, so
  // the services must exist by then for the setting to count.
  if (m_DebugRender < 0) {
    wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
    m_DebugRender = services && services->GetSettings().GetChild(L"settings").GetBoolValue(L"debug_render") ? 1 : 0;
  }
  if (m_DebugRender == 0 || !renderer) return;
  for (CPhysicsBody* body : m_Bodies) body->DebugDraw(renderer);
}
