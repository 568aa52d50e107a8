#include "game/objects/Bonus.h"

namespace q5 {

CBonus::CBonus(CLevel* level) : CLevelObject(level), m_Body(this) {
  m_Body.RaiseFlag(CPhysicsBody::FlagUndamped);
  m_Body.SetGroup(6);
}

const char* CBonus::GetTypeKey() const { return GetBonusTypeKey(); }

wz::misc::Vector<float> CBonus::GetPos() const { return m_Body.GetPosition(); }

void CBonus::SetPos(float x, float y) { m_Body.SetPosition(x, y, false); }

}  // namespace q5
