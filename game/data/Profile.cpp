#include "game/data/Profile.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"

namespace q5 {

CProfileManager& CProfileManager::Instance() {
  static CProfileManager manager;
  return manager;
}

CProfile* CProfileManager::CreateProfile(const std::wstring& name, bool select) {
  m_Profiles.emplace_back(name);
  if (select) m_Current = &m_Profiles.back();
  return &m_Profiles.back();
}

void CProfileManager::SetCurrentProfile(const std::wstring& name) {
  for (CProfile& profile : m_Profiles) {
    if (profile.GetName() != name) continue;
    m_Current = &profile;
    return;
  }
}

void CProfileManager::Clear() {
  m_Current = nullptr;
  m_Profiles.clear();
}

void CProfileManager::LoadBubbleHelpActions() {
  m_Actions.clear();
  const wz::core::CSettingsGroup& actions = wz::core::GetConstants().GetChild(L"bubble_help").GetChild(L"actions");
  for (const auto& child : actions.GetChildren()) m_Actions.insert(child->GetValue(L"name"));
}

bool CProfileManager::TakeBubbleHelp(const std::wstring& name) {
  if (!m_Current || !m_Current->IsShow() || !IsBubbleHelpAction(name) || m_Current->HasAction(name)) return false;
  m_Current->AddAction(name);
  return true;
}

}  // namespace q5
