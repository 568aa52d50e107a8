#include "game/objects/Bonus.h"

#include "framework/core/Random.h"
#include "game/objects/LevelServices.h"

namespace q5 {

CBonus::CBonus(CLevel* level) : CLevelObject(level), m_Body(this) {
  m_Body.RaiseFlag(CPhysicsBody::FlagUndamped);
  m_Body.SetGroup(6);
}

CBonus::CBonus(CLevel* level, const std::wstring& id, const wz::misc::Vector<float>& position, float fallSpeed)
    : CBonus(level) {
  m_Id = id;
  SetPos(position.X, position.Y);
  m_Body.SetVelocity(0.0f, fallSpeed);
}

const char* CBonus::GetTypeKey() const { return GetBonusTypeKey(); }

wz::misc::Vector<float> CBonus::GetPos() const { return m_Body.GetPosition(); }

void CBonus::SetPos(float x, float y) { m_Body.SetPosition(x, y, false); }

std::wstring CBonus::DrawFromTable(const std::map<std::wstring, float>& table, float r) {
  if (table.empty()) return std::wstring();
  for (const auto& [id, chance] : table) {
    r -= chance;
    if (r <= 0.0f) return id;
  }
  return table.rbegin()->first;
}

void CBonus::OnAddedToLevel() {
  if (m_Id != L"random_bonus") return;
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return;
  const std::map<std::wstring, float>& table = services->GetRandomBonusTable();
  // An empty table was reported when the level started; the bonus keeps its id.
  if (table.empty()) return;
  m_Id = DrawFromTable(table, static_cast<float>(wz::misc::Rand() % 10000) / 100.0f);
}

}  // namespace q5
