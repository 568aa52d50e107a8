#pragma once
// Turns the physics scene's touch events into game events. A ball striking a wall or a brick
// rebounds, its direction jittered slightly at random; bricks knock against walls and against
// one another; the board sends balls back, destroys the bricks it meets and picks up bonuses;
// trigger objects are told what came into them. The level objects are found through the bodies'
// owners and told apart by their kind keys. The physics manager calls in while a step is being
// fetched and still open, so the balls' new directions are only stored here, not applied.
//
// One instance for the run. Main thread only.

#include <set>
#include <utility>

#include "framework/core/Vector.h"
#include "game/level/PhysicsReport.h"

namespace q5 {
class CBall;
class CBoard;
class CBrick;
}  // namespace q5

namespace q5::physics {

// Reflects v on the unit normal n and turns the result by a random angle of up to maxAngle
// (radians), to the side of the normal the reflection lies on; the speed is kept. False, with
// out = v, when v points away from the surface.
bool ReflectWithDeviation(const wz::misc::Vector<float>& v, const wz::misc::Vector<float>& n, float maxAngle,
                          wz::misc::Vector<float>& out);
// The same with the maximum angle of the constants ("ball" > "bounce_random" "angle", degrees),
// read on the first call and kept for the run.
bool ReflectWithRandomDeviation(const wz::misc::Vector<float>& v, const wz::misc::Vector<float>& n,
                                wz::misc::Vector<float>& out);
float GetMaxBounceAngle();

class CPhysicsReport : public IPhysicsReport {
 public:
  static CPhysicsReport& Instance();

  void OnContact(const ContactInfo& contact) override;
  void OnTrigger(CPhysicsBody* trigger, CPhysicsBody* other, int status) override;

 private:
  CPhysicsReport() = default;

  void OnBallBrickContact(CBall* ball, const wz::misc::Vector<float>& incoming, CBrick* brick,
                          const wz::misc::Vector<float>& point, const wz::misc::Vector<float>& normal);
  void OnBrickBrickContact(CBrick* a, CBrick* b);
  void OnBoardBall(CBoard* board, CPhysicsBody* boardBody, CBall* ball, CPhysicsBody* ballBody, int status);

  // Balls the board bounced in the current fetch: a ball whose two bodies are both in the board
  // is bounced once. Emptied after the fetch.
  std::set<std::pair<const CBoard*, const CBall*>> m_Bounced;
};

}  // namespace q5::physics
