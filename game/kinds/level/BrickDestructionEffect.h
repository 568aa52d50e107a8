#pragma once
// Effects a brick carries to set something off where it is destroyed: each holds a prepared
// effect of kind T (an explosion or a level particle picture), loaded from its own element, and
// on the brick's destruction event moves it to the brick and adds it to the brick's level. It
// acts once: the event finishes it. A brick outside a level only finishes it.
//
// Registered with the effects factory: "brick_explosion_effect" is
// CBrickDestructionEffect<CExplosionEffect>, "brick_particle_effect" is CBrickParticleEffect,
// which also plays a sound at the brick.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "game/effects/Effect.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/level/LevelParticleEffect.h"

namespace q5 {

template <class T>
class CBrickDestructionEffect : public CEffect {
 public:
  explicit CBrickDestructionEffect(const std::wstring& name) : CEffect(name) {}

  // A new prepared effect (unnamed) loaded from the same element; its result. This effect's own
  // name is not read.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Once: finishes, and hands the prepared effect, placed at the owner, to the owner's level.
  void OnOwnerEvent() override;

  T* GetPrepared() const { return m_Prepared.get(); }

 private:
  boost::intrusive_ptr<T> m_Prepared;
};

extern template class CBrickDestructionEffect<CExplosionEffect>;
extern template class CBrickDestructionEffect<CLevelParticleEffect>;

class CBrickParticleEffect : public CBrickDestructionEffect<CLevelParticleEffect> {
 public:
  explicit CBrickParticleEffect(const std::wstring& name) : CBrickDestructionEffect(name) {}

  // "sound", then the prepared picture.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Once: the sound at the owner, then the picture as the base launches it.
  void OnOwnerEvent() override;

  const std::wstring& GetSound() const { return m_Sound; }

 private:
  std::wstring m_Sound;
};

}  // namespace q5
