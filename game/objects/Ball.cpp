#include "game/objects/Ball.h"

#include <cmath>

#include "game/level/PhysicsManager.h"

namespace q5 {

CBall::CBall(CLevel* level) : CLevelObject(level), m_Body(this) {
  SetLayer(200);
  m_Body.SetSphere(50.0f);
  m_Body.RaiseFlag(CPhysicsBody::FlagUndamped);
  m_Body.SetPhysicalState(CPhysicsBody::PhysicalNoRotation);
  m_Body.SetGroup(4);
}

const char* CBall::GetTypeKey() const { return GetBallTypeKey(); }

wz::misc::Vector<float> CBall::GetPos() const { return m_Body.GetPosition(); }

void CBall::SetPos(float x, float y) { m_Body.SetPosition(x, y, false); }

float CBall::GetSpeed() const { return std::sqrt(m_SquaredSpeed); }

void CBall::SetDirection(float x, float y) {
  const float squared = x * x + y * y;
  if (squared < 0.01f) return;
  m_Velocity = wz::misc::Vector<float>(x, y) * (std::sqrt(m_SquaredSpeed) / std::sqrt(squared));
  ApplyVelocity();
}

void CBall::SetSpeed(float speed) {
  if (m_SquaredSpeed > 0.1f) {
    m_Velocity = m_Velocity * (speed / std::sqrt(m_SquaredSpeed));
  } else {
    m_Velocity = wz::misc::Vector<float>(speed, 0.0f);
  }
  m_SquaredSpeed = speed * speed;
  ApplyVelocity();
}

void CBall::ApplyVelocity() {
  if (CPhysicsManager::Instance().IsSimulating() || m_Body.IsStatic()) return;
  m_Body.SetVelocity(m_Velocity.X, m_Velocity.Y);
}

}  // namespace q5
