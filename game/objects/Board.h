#pragma once
// The board as the level sees it: a level object with a trigger box body (collision group 5) at
// its position, and the bounce rule that turns a ball by where it meets the board.
//
// Main thread only.

#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CBall;

class CBoard : public CLevelObject {
 public:
  explicit CBoard(CLevel* level);

  const char* GetTypeKey() const override;
  // The position field: the centre of the board.
  wz::misc::Vector<float> GetPos() const override { return m_Position; }
  // Stores the position and moves the body there.
  void SetPos(float x, float y);

  // The board template's "board_template" element; false when there is none.
  bool LoadTemplate(const wz::core::CSettingsGroup* element);

  // The unit direction a ball leaves in: straight up at the centre, "min_angle" degrees above
  // the horizontal at the right end (and beyond), 180 - "min_angle" at the left end.
  wz::misc::Vector<float> GetBounceDirection(const wz::misc::Vector<float>& ballPosition,
                                             const wz::misc::Vector<float>& boardPosition) const;
  // The board's reaction to a ball hit (effects, sound, dip).
  virtual void OnBallCollision(CBall* /*ball*/) {}
  // The level is won: the board's effects hear of it.
  virtual void OnLevelFinished() {}
  // A press in the level, handed to the board's effects; true when one used it.
  virtual bool OnMouseDown(const wz::misc::Vector<int>& /*position*/) { return false; }

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  CPhysicsBody m_Body;
  wz::misc::Vector<float> m_Position;
};

using CBoardPtrT = boost::intrusive_ptr<CBoard>;

}  // namespace q5
