#include "game/objects/Board.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"

namespace q5 {

CBoard::CBoard(CLevel* level) : CLevelObject(level), m_Body(this) {
  m_Body.SetBox(50.0f, 50.0f);
  m_Body.RaiseFlag(CPhysicsBody::FlagTrigger);
  m_Body.SetGroup(5);
}

const char* CBoard::GetTypeKey() const { return GetBoardTypeKey(); }

void CBoard::SetPos(float x, float y) {
  m_Position = wz::misc::Vector<float>(x, y);
  m_Body.SetPosition(x, y, true);
}

bool CBoard::LoadTemplate(const wz::core::CSettingsGroup* element) { return element != nullptr; }

wz::misc::Vector<float> CBoard::GetBounceDirection(const wz::misc::Vector<float>& ballPosition,
                                                   const wz::misc::Vector<float>& boardPosition) const {
  const float width = m_Body.GetSize().X;
  const float d = std::clamp(ballPosition.X - boardPosition.X, -width / 2.0f, width / 2.0f);
  const float t = 1.0f - (d / width + 0.5f);
  const float minAngle = wz::core::GetConstants().GetChild(L"board").GetChild(L"bounce").GetFloatValue(L"min_angle");
  const float angle = minAngle + (180.0f - 2.0f * minAngle) * t;
  const float a = -angle / 180.0f * 3.1415f;
  return wz::misc::Vector<float>(std::cos(a), std::sin(a));
}

}  // namespace q5
