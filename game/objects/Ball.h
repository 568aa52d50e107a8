#pragma once
// The ball as the level sees it: a level object simulated as a physics sphere (group 4, no
// damping, no rotation) whose speed the game keeps itself. The velocity is stored; it reaches
// the body at once unless the physics step is open (the report turns balls inside the fetch) or
// the body is static.
//
// Main thread only.

#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"

namespace q5 {

class CBrick;

class CBall : public CLevelObject {
 public:
  enum BallFlag : int {
    BallFlagInvisible = 1,
    BallFlagStopped = 2,
    BallFlagNoBrickHit = 4,
    BallFlagNoParticles = 8,
    BallFlagPassBricks = 16,
    BallFlagIgnoreBricks = 32,
  };

  explicit CBall(CLevel* level);

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }

  // Keeps the speed; ignored when x² + y² is below 0.01.
  void SetDirection(float x, float y);
  // Rescales the velocity to the speed; from a speed of about 0 the velocity becomes (speed, 0).
  void SetSpeed(float speed);
  float GetSpeed() const;
  const wz::misc::Vector<float>& GetVel() const { return m_Velocity; }
  float GetDiameter() const { return m_Body.GetSize().X; }
  // The draw scale; 1 is the normal size.
  void SetScale(float scale) { m_Scale = scale; }
  float GetScale() const { return m_Scale; }

  void RaiseFlag(int mask) { m_Flags |= mask; }
  void ClearFlag(int mask) { m_Flags &= ~mask; }
  // True when any bit of the mask is set.
  bool HasFlag(int mask) const { return (m_Flags & mask) != 0; }

  // The ball touched a brick at the point (effects, brick sound, hit, sparks).
  virtual void OnBrickContact(CBrick* /*brick*/, const wz::misc::Vector<float>& /*point*/,
                              const wz::misc::Vector<float>& /*normal*/) {}
  // True stops the ball's non-static particle systems, false lets them run again.
  virtual void SuspendParticles(bool /*suspend*/) {}
  // The spark particles at the point, turned by the normal.
  virtual void SpawnSparks(const wz::misc::Vector<float>& /*point*/, const wz::misc::Vector<float>& /*normal*/) {}

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

 private:
  // The velocity to the body, unless the step is open or the body is static.
  void ApplyVelocity();

  CPhysicsBody m_Body;
  float m_SquaredSpeed = 10.0f;
  wz::misc::Vector<float> m_Velocity;
  int m_Flags = 0;
  float m_Scale = 1.0f;
};

using CBallPtrT = boost::intrusive_ptr<CBall>;

}  // namespace q5
