#include "game/objects/Brick.h"

#include <cmath>

#include "framework/base/TextConv.h"
#include "game/data/LevelRecords.h"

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

float CBrick::GetAngle() const {
  const wz::misc::Matrix<float> m = m_Body.GetOrientation();
  return std::atan2(m.m[1], m.m[0]);
}

void CBrick::SetRotationAngle(float angle) { m_Body.SetOrientation(wz::misc::MatrixRotation(angle)); }

void CBrick::OnSideContact() {
  if (m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained) SetDead(true);
}

void CBrick::OnBrickContact(CBrick* other) {
  if (IsDead()) return;
  if (m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained) SetDead(true);
  RunBrickCollisionScript(other);
}

bool CBrick::Load(const le::Brick& record) {
  if (!record.TemplateName.empty()) return false;
  m_Body.SetBox(record.Size.X, record.Size.Y);
  m_Body.SetMass(record.Mass);
  m_Body.SetPhysicalState(record.PhysicalState);
  if (record.PhysicalState == CPhysicsBody::PhysicalStatic) m_Body.RaiseFlag(CPhysicsBody::FlagStatic);
  m_Body.SetRestraintDirection(record.restrainDirection);
  m_Body.SetPosition(record.Pos.X, record.Pos.Y, false);  // placed, not moved: a static body is there at once
  m_Flags = record.Flags;
  m_Score = record.Score;
  m_UnionName = wz::misc::WideToAnsi(record.group);
  m_Bonuses = record.bonuses;
  SetLayer(record.layer);
  return true;
}

}  // namespace q5
