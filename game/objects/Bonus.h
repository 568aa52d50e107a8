#pragma once
// The bonus capsule as the level sees it: a level object with an undamped body in collision
// group 6 that the board catches. It carries the id of its bonus; the id "random_bonus" is
// replaced, when the bonus enters a level, by one drawn from the level's random-bonus table.
//
// Main thread only.

#include <map>
#include <string>

#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace q5 {

class CBoard;

class CBonus : public CLevelObject {
 public:
  explicit CBonus(CLevel* level);
  // A bonus of that id at the position, falling straight down at the speed.
  CBonus(CLevel* level, const std::wstring& id, const wz::misc::Vector<float>& position, float fallSpeed);

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }

  const std::wstring& GetId() const { return m_Id; }
  // "random_bonus" draws its id from the level's random-bonus table.
  void OnAddedToLevel() override;
  // The id a draw r in 0..99.99 gives: the first entry, in id order, at which the chances walked
  // so far reach r; the last entry when none does; empty for an empty table.
  static std::wstring DrawFromTable(const std::map<std::wstring, float>& table, float r);

  // The board caught the bonus.
  virtual void OnCaughtByBoard(CBoard* /*board*/) {}

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  CPhysicsBody m_Body;
  std::wstring m_Id;
};

using CBonusPtrT = boost::intrusive_ptr<CBonus>;

}  // namespace q5
