#pragma once
// The base of level objects that do not collide but notice what passes through them (gems,
// bullets, droids, the special objects): a level object owning a physics body whose shape is a
// trigger. The physics report calls one of the three hooks when the board, a ball or a brick
// enters the body; staying inside or leaving is not reported.
//
// Main thread only.

#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace q5 {

class CTriggerObject : public CLevelObject {
 public:
  // No level yet; the body (owned by this object) is a trigger on enter and stay; layer 250.
  CTriggerObject();
  ~CTriggerObject() override { RemoveAllEffects(); }

  const char* GetTypeKey() const override;
  virtual void OnBoardEnter(CLevelObject* /*board*/) {}
  virtual void OnBallEnter(CLevelObject* /*ball*/) {}
  virtual void OnBrickEnter(CLevelObject* /*brick*/) {}

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  CPhysicsBody m_Body;
};

using CTriggerObjectPtrT = boost::intrusive_ptr<CTriggerObject>;

}  // namespace q5
