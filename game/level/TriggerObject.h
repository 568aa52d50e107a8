#pragma once
// Base for level objects that sense overlaps instead of colliding (gems, bullets, droids, special
// objects): their physics body is a trigger shape. Entry of the board, a ball or a brick invokes
// the matching hook; nothing is reported while inside or on exit.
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
