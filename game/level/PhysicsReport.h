#pragma once
// The receiver of the physics scene's touch events. The physics manager calls it from
// CPhysicsManager::FetchResults, on the main thread, while the step is still marked open
// (CPhysicsManager::IsSimulating): first every contact whose pair asked for a report, then the
// trigger events. A body pointer is null for a wall.

#include "framework/core/Vector.h"

class CPhysicsBody;

namespace q5::physics {

// The start of a touch between two bodies.
struct ContactInfo {
  CPhysicsBody* bodyA = nullptr;
  CPhysicsBody* bodyB = nullptr;
  bool hasPoint = false;
  wz::misc::Vector<float> point;      // the last contact point
  wz::misc::Vector<float> normal;     // unit normal from body B to body A
  wz::misc::Vector<float> velocityA;  // velocities when the touch began
  wz::misc::Vector<float> velocityB;
};

// Trigger statuses: entered in this frame, or still inside.
enum TriggerStatus : int {
  TriggerEnter = 1,
  TriggerStay = 4,
};

class IPhysicsReport {
 public:
  virtual void OnContact(const ContactInfo& contact) = 0;
  // One call per trigger body, other body and frame.
  virtual void OnTrigger(CPhysicsBody* trigger, CPhysicsBody* other, int status) = 0;

 protected:
  ~IPhysicsReport() = default;
};

}  // namespace q5::physics
