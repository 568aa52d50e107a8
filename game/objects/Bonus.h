#pragma once
// The bonus capsule as the level sees it: a level object with an undamped body in collision
// group 6 that the board catches.
//
// Main thread only.

#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace q5 {

class CBoard;

class CBonus : public CLevelObject {
 public:
  explicit CBonus(CLevel* level);

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }

  // The board caught the bonus.
  virtual void OnCaughtByBoard(CBoard* /*board*/) {}

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  CPhysicsBody m_Body;
};

using CBonusPtrT = boost::intrusive_ptr<CBonus>;

}  // namespace q5
