#pragma once
// The brick as the level sees it: a level object with a box body (50 x 26, collision group 3)
// and the reactions to touching a wall or another brick. A brick whose body is restrained to
// one direction (physical state 3) dies at the first wall or brick it meets.
//
// Main thread only.

#include <map>
#include <string>

#include "framework/base/Color.h"
#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace q5 {

namespace le {
struct Brick;
}
class CBall;

class CBrick : public CLevelObject {
 public:
  enum BrickFlag : int {
    FlagNotNeedToWin = 1,
    FlagHaveHardSide = 2,
    FlagImmortal = 4,
    FlagIgnoreOtherBricks = 16,
    FlagIgnoreBalls = 32,
  };

  explicit CBrick(CLevel* level);

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  // The body's width and height.
  void GetSize(float& width, float& height) const;

  // The body's turn in radians, and turning it (object groups turn their bricks).
  float GetAngle() const;
  void SetRotationAngle(float angle);
  // The tint of the brick's picture; white at construction.
  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetColor(const wz::graphics::Color& colour) { m_Color = colour; }

  // A wall touched the brick.
  void OnSideContact();
  // Another brick touched this one: nothing when dead; state 3 dies; then the brick-collision
  // hook.
  void OnBrickContact(CBrick* other);
  // The brick's script hooks for a ball's touch and another brick's touch.
  virtual void RunBallCollisionScript(CBall* /*ball*/) {}
  virtual void RunBrickCollisionScript(CBrick* /*other*/) {}

  // A record that names no template: a box of its size at its place, its mass, flags, score,
  // physical state (state 4 also makes the body static), layer, union and bonus list. False,
  // and nothing changed, for a record naming a template.
  bool Load(const le::Brick& record);

  void SetFlag(int mask) { m_Flags |= mask; }
  void ClearFlag(int mask) { m_Flags &= ~mask; }
  bool HasFlag(int mask) const { return (m_Flags & mask) != 0; }
  int GetFlags() const { return m_Flags; }
  int GetScore() const { return m_Score; }
  // The union the record named; empty for none.
  const std::string& GetUnionName() const { return m_UnionName; }
  // Bonus id -> chance in percent.
  const std::map<std::wstring, float>& GetBonuses() const { return m_Bonuses; }

  // Dead, and no hit feedback still running (kinds with feedback say so).
  virtual bool CanBeRemoved() const { return IsDead(); }
  // The level destroys a dead brick: its effects hear of it.
  virtual void OnDestroyed() { NotifyEffects(); }

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  CPhysicsBody m_Body;
  int m_Flags = 0;
  int m_Score = 0;
  std::string m_UnionName;
  std::map<std::wstring, float> m_Bonuses;
  wz::graphics::Color m_Color{255, 255, 255, 255};
};

using CBrickPtrT = boost::intrusive_ptr<CBrick>;

}  // namespace q5
