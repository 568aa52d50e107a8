/*
 * Wipes out a level's bricks in a single update. OnAttach lets only an owner with the plain effect
 * owner's type key through, and the first Update zeroes the hit points of the bricks that match,
 * leaving their removal to the level's own sweep.
 */
#include "game/kinds/level/LevelBricksExplosionEffect.h"

#include <vector>

#include "framework/core/SettingsGroup.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/PhysicsBody.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CLevelBricksExplosionEffect> g_LevelBricksExplosionEffectRegistrar(L"level_bricks_explosion_effect");

}  // namespace

CLevelBricksExplosionEffect::CLevelBricksExplosionEffect(const std::wstring& name) : CEffect(name) {}

bool CLevelBricksExplosionEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadIntAttribute(group, L"max_hp_limit", m_MaxHpLimit);
  return CEffect::Load(group);
}

bool CLevelBricksExplosionEffect::OnAttach() {
  const CEffectOwner* owner = GetOwner();
  return owner && owner->GetTypeKey() == GetEffectOwnerTypeKey();
}

void CLevelBricksExplosionEffect::Update() {
  if (IsFinished()) return;
  // Set before the bricks are touched, so the work is never repeated, even when the owner is no
  // level.
  SetFinished(true);
  auto* level = dynamic_cast<CLevel*>(GetOwner());
  if (!level) return;
  // A killed brick stays listed until the level sweeps it, but its destruction may add to the
  // level's lists: walk a copy.
  const std::vector<CBrickPtrT> bricks(level->GetBricks().begin(), level->GetBricks().end());
  for (const CBrickPtrT& brick : bricks) {
    if (brick->HasFlag(CBrick::FlagImmortal) || brick->GetPhysicalState() == CPhysicsBody::PhysicalRestrained)
      continue;
    // The maximum decides, not the hit points left: with a limit of 5, a damaged brick of maximum
    // 5 goes and an intact one of 4 stays.
    if (brick->GetMaxHp() >= m_MaxHpLimit) brick->SetHp(0);
  }
}

}  // namespace q5
