/*
 * Keeps an effect's name and its link to its owner, and uses that link to finish the owner's other
 * effects by name.
 */
#include "game/effects/Effect.h"

#include "framework/core/SettingsGroup.h"
#include "game/effects/EffectOwner.h"

namespace q5 {

CEffect::CEffect(const std::wstring& name) : m_Name(name) {}

bool CEffect::Load(const wz::core::CSettingsGroup& group) {
  if (m_Name.empty()) {
    const std::wstring& name = group.GetValue(L"name");
    if (!name.empty()) m_Name = name;
  }
  return true;
}

bool CEffect::Attach(CEffectOwner* owner) {
  if (m_Owner) return false;
  m_Owner = owner;
  return OnAttach();
}

void CEffect::Detach() {
  // The hook runs while m_Owner is still set, so an override can still reach the owner through
  // GetOwner.
  OnDetach();
  m_Owner = nullptr;
}

void CEffect::FinishEffectsByName(const wchar_t* const* names, int count) {
  if (!m_Owner || !names) return;
  for (int i = 0; i < count; ++i) {
    if (!names[i] || m_Name == names[i]) continue;
    // This only raises a flag and leaves the owner's list alone, so it can run in the middle of a
    // walk over that list.
    if (CEffect* other = m_Owner->FindEffect(names[i])) other->SetFinished(true);
  }
}

}  // namespace q5
