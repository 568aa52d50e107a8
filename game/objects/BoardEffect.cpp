/*
 * Ties a board effect to its bonus icon, looking the panel up afresh through the owner for each
 * show or hide, so a change of board needs no bookkeeping here.
 */
#include "game/objects/BoardEffect.h"

#include "game/level/LevelObject.h"
#include "game/objects/LevelServices.h"
#include "game/ui/BonusIconsPanel.h"

namespace q5 {

bool CBoardEffect::Load(const wz::core::CSettingsGroup& group) {
  m_Icon = new CIconObject();
  m_Icon->Load(group);
  return CEffect::Load(group);
}

// HideIcon reaches the panel through GetOwner(), so this works only while the owner is still set.
void CBoardEffect::OnDetach() { HideIcon(); }

CBonusIconsPanel* CBoardEffect::FindPanel() const {
  const auto* owner = dynamic_cast<const CLevelObject*>(GetOwner());
  ILevelServices* services = owner ? ILevelServices::Of(owner->GetLevel()) : nullptr;
  return services ? services->GetBonusIconsPanel() : nullptr;
}

void CBoardEffect::ShowIcon() {
  if (!m_Icon) return;
  if (CBonusIconsPanel* panel = FindPanel()) panel->ShowIcon(m_Icon);
}

void CBoardEffect::HideIcon() {
  if (!m_Icon) return;
  if (CBonusIconsPanel* panel = FindPanel()) panel->HideIcon(m_Icon);
}

void CBoardEffect::SetIconValue(float value) {
  if (m_Icon) m_Icon->SetValue(value);
}

}  // namespace q5
