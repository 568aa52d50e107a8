/*
 * Changes the player's score once, entirely within OnAttach, and needs no later update.
 */
#include "game/kinds/level/ExtraPointsEffect.h"

#include "framework/core/SettingsGroup.h"
#include "game/data/Player.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CExtraPointsEffect> g_ExtraPointsEffectRegistrar(L"extra_effect");

}  // namespace

CExtraPointsEffect::CExtraPointsEffect(const std::wstring& name) : CEffect(name) {}

// Without the key the points keep their default of 0, and attaching then changes nothing.
bool CExtraPointsEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadIntAttribute(group, L"extra_points", m_ExtraPoints);
  return CEffect::Load(group);
}

bool CExtraPointsEffect::OnAttach() {
  // Set before the owner is checked, so the effect ends at once on any other owner too.
  SetFinished(true);
  auto* level = dynamic_cast<CLevel*>(GetOwner());
  if (level && m_ExtraPoints != 0) {
    CPlayer& player = level->GetPlayer();
    player.SetScore(SaturatingAdd(player.GetScore(), m_ExtraPoints));
  }
  return true;
}

}  // namespace q5
