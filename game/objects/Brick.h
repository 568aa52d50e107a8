#pragma once
// The brick as the level sees it: a level object with a box body (50 x 26, collision group 3)
// and the reactions to touching a wall or another brick. A brick whose body is restrained to
// one direction (physical state 3) dies at the first wall or brick it meets.
//
// Main thread only.

#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace q5 {

class CBall;

class CBrick : public CLevelObject {
 public:
  explicit CBrick(CLevel* level);

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  // The body's width and height.
  void GetSize(float& width, float& height) const;

  // A wall touched the brick.
  void OnSideContact();
  // Another brick touched this one: nothing when dead; state 3 dies; then the brick-collision
  // hook.
  void OnBrickContact(CBrick* other);
  // The brick's script hooks for a ball's touch and another brick's touch.
  virtual void RunBallCollisionScript(CBall* /*ball*/) {}
  virtual void RunBrickCollisionScript(CBrick* /*other*/) {}

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  CPhysicsBody m_Body;
};

using CBrickPtrT = boost::intrusive_ptr<CBrick>;

}  // namespace q5
