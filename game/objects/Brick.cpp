#include "game/objects/Brick.h"

namespace q5 {

CBrick::CBrick(CLevel* level) : CLevelObject(level), m_Body(this) {
  m_Body.SetBox(50.0f, 26.0f);
  m_Body.SetGroup(3);
}

const char* CBrick::GetTypeKey() const { return GetBrickTypeKey(); }

wz::misc::Vector<float> CBrick::GetPos() const { return m_Body.GetPosition(); }

void CBrick::SetPos(float x, float y) { m_Body.SetPosition(x, y, true); }

void CBrick::GetSize(float& width, float& height) const {
  const wz::misc::Vector<float> size = m_Body.GetSize();
  width = size.X;
  height = size.Y;
}

void CBrick::OnSideContact() {
  if (m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained) SetDead(true);
}

void CBrick::OnBrickContact(CBrick* other) {
  if (IsDead()) return;
  if (m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained) SetDead(true);
  RunBrickCollisionScript(other);
}

}  // namespace q5
