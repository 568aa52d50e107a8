#pragma once
// The one owner of the physics scene: the world of the rigid-body layer, its four walls, the
// bodies registered in it, the rules between collision groups and between a body and a group
// (handed to the world, whose collision filter reads them for every pair it meets), the joints
// that join bodies, and the queue of calls deferred to the end of a step. A process-wide singleton, created on first use and never destroyed; Close at shutdown
// releases what it holds.
//
// Collision group numbers (0 = none): 1 side and top walls, 2 floor, 3 bricks, 4 balls, 5 board,
// 6 bonuses, 7 bricks that pass through other bricks, 8 killed bricks, 9 gems. Rule modes:
// 0 no rule (the pair collides silently), 1 collide and report when a touch begins, 2 no contact.
//
// Main thread only. Between Simulate and FetchResults a step is open (IsSimulating); the report
// runs inside FetchResults and may change, move and release bodies.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/level/PhysicsReport.h"

namespace wz::graphics {
class CRenderer;
}
namespace wz::physics {
class CActor;
class CJoint;
class CWorld;
}  // namespace wz::physics

class CPhysicsBody;

class CPhysicsManager {
 public:
  // A call run once after the next fetch, or destroyed unrun when the scene goes.
  class IDeferredCall {
   public:
    virtual ~IDeferredCall() = default;
    virtual void Run() = 0;
  };

  static CPhysicsManager& Instance();

  CPhysicsManager(const CPhysicsManager&) = delete;
  CPhysicsManager& operator=(const CPhysicsManager&) = delete;

  // Releases the scene. The group rules stay for a later scene.
  void Close();
  // Releases the walls, every record and the queued calls (unrun), then the scene. Bodies that
  // still exist lose their actors and do nothing from then on.
  void ReleaseScene();
  // A fresh scene (the old one released) with the four walls around 1024 x 768; the report
  // receives its touch events.
  void CreateScene(q5::physics::IPhysicsReport* report);
  bool HasScene() const { return m_World != nullptr; }
  // Moves the right and bottom walls to `width` and `height`; x and y are ignored.
  void MoveWalls(float x, float y, float width, float height);
  std::size_t GetWallCount() const { return m_Walls.size(); }

  // Opens a step of dt milliseconds.
  void Simulate(float dt);
  // Dispatches the step's contacts and then its triggers to the report, closes the step, runs
  // the deferred calls and synchronises every body.
  void FetchResults();
  bool IsSimulating() const { return m_Simulating; }
  void AddDeferredCall(std::unique_ptr<IDeferredCall> call);
  // The sub-steps the last Simulate ran.
  int GetLastSubSteps() const { return m_LastSubSteps; }
  // How many steps have been closed; tells readers of body positions when theirs went stale.
  std::uint64_t GetStepCount() const { return m_StepCount; }

  // Body side (CPhysicsBody): registration and the actor, null without a scene.
  wz::physics::CActor* CreateActor(CPhysicsBody* body);
  void ReleaseBody(CPhysicsBody* body);

  // A rule between two groups: the first mode set for a pair of groups stays until mode 0 removes
  // it. The world follows the recorded rule.
  void SetGroupRule(int groupA, int groupB, int mode);
  // A rule between the body and every member of the group, above the group rules (mode 0 removes
  // it). Where both bodies of a pair hold one against the other's group, ignoring wins.
  void SetBodyGroupRule(CPhysicsBody* body, int group, int mode);
  // After the body stored its new group.
  void ChangeBodyGroup(CPhysicsBody* body, int oldGroup);
  // The mode a rule between the two groups holds, 0 when none.
  int GetGroupRule(int groupA, int groupB) const;

  // Joins two bodies: a weld, or a revolute joint about the anchor whose bodies still collide.
  // The joint's record keeps `hold` (a level script's memory ticket) until the joint goes.
  void JoinBodies(CPhysicsBody* a, CPhysicsBody* b, bool fixed, const wz::misc::Vector<float>& anchor,
                  const std::shared_ptr<const void>& hold = nullptr);

  // With the "debug_render" setting of the application's "settings" group (read once): every
  // body's outline.
  void DebugRender(wz::graphics::CRenderer* renderer);

  // The scene's world, null without a scene (bodies and tests).
  wz::physics::CWorld* GetWorld() const { return m_World.get(); }

 private:
  CPhysicsManager();

  struct JointRecord {
    std::vector<wz::physics::CJoint*> fixed;
    std::vector<wz::physics::CJoint*> revolute;
    std::vector<std::shared_ptr<const void>> held;
  };

  wz::physics::CActor* CreateWall(int group, float cx, float cy, float hx, float hy);
  void PlaceWalls(float width, float height);

  std::unique_ptr<wz::physics::CWorld> m_World;
  std::set<CPhysicsBody*> m_Bodies;
  std::map<int, std::map<int, int>> m_GroupRules;
  std::map<wz::physics::CActor*, std::map<wz::physics::CActor*, JointRecord>> m_Joints;
  std::vector<wz::physics::CActor*> m_Walls;
  std::deque<std::unique_ptr<IDeferredCall>> m_Deferred;
  q5::physics::IPhysicsReport* m_Report = nullptr;
  bool m_Simulating = false;
  int m_LastSubSteps = 0;
  std::uint64_t m_StepCount = 0;
  int m_DebugRender = -1;  // -1 not read yet
};
