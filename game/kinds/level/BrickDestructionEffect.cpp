/*
 * Sets off a prepared effect where a brick is destroyed: loading builds it from the same element,
 * and the owner's event moves it to the brick and hands it to the level, with a sound first in the
 * particle kind.
 */
#include "game/kinds/level/BrickDestructionEffect.h"

#include "framework/core/SettingsGroup.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/LevelObject.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

namespace q5 {

template <class T>
bool CBrickDestructionEffect<T>::Load(const wz::core::CSettingsGroup& group) {
  m_Prepared = new T(std::wstring());
  return m_Prepared->Load(group);
}

template <class T>
void CBrickDestructionEffect<T>::OnOwnerEvent() {
  if (IsFinished()) return;
  SetFinished(true);
  auto* owner = dynamic_cast<CLevelObject*>(GetOwner());
  CLevel* level = owner ? owner->GetLevel() : nullptr;
  if (!level || !m_Prepared) return;
  m_Prepared->SetPos(owner->GetPos());
  level->AddEffect(m_Prepared);
}

// The header declares these instantiations extern, so another T needs a line here as well as
// there.
template class CBrickDestructionEffect<CExplosionEffect>;
template class CBrickDestructionEffect<CLevelParticleEffect>;

bool CBrickParticleEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  return CBrickDestructionEffect::Load(group);
}

void CBrickParticleEffect::OnOwnerEvent() {
  // Tested here too, because the base's own test comes after the sound and a second event would
  // play it again.
  if (IsFinished()) return;
  if (auto* owner = dynamic_cast<CLevelObject*>(GetOwner()))
    CPositionalSound::Instance().PlayAt(m_Sound, owner->GetPos());
  CBrickDestructionEffect::OnOwnerEvent();
}

namespace {
const CEffectKindRegistrar<CBrickDestructionEffect<CExplosionEffect>> brickExplosion(L"brick_explosion_effect");
const CEffectKindRegistrar<CBrickParticleEffect> brickParticle(L"brick_particle_effect");
}  // namespace

}  // namespace q5
