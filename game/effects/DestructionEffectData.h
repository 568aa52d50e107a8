#pragma once
// Effect data of a brick's destruction: its id names the destruction definition in "Effects"
// (the game effect the brick runs when it is destroyed), whose "particle_effect" names the
// particle definition shown; the particle data are owned and cloned with this object. Written
// back as the owner's own "destruction_effect" attribute.
//
// Threads: the main thread, and the loader thread during template loading.

#include "game/effects/BaseEffectData.h"
#include "game/effects/ParticleEffectData.h"

namespace q5 {

class CDestructionEffectData : public CBaseEffectData {
 public:
  CDestructionEffectData(const std::wstring& id, const std::wstring& type);
  CDestructionEffectData(const CDestructionEffectData& other) = default;

  // Clones the particle data too.
  CBaseEffectDataPtrT Clone() const override;
  // The particle data of the definition named by "destruction_effect": unchanged when that
  // definition is missing, none when its particle definition is.
  void Load(const wz::core::CSettingsGroup& element) override;
  // The attribute "destruction_effect" of `element`.
  void Save(wz::misc::CXmlElement* element) const override;
  CBaseEffectRendererPtrT CreateRenderer() override;
  // The particle data compared as particle data; two without are equal, one without is not.
  bool IsEqual(CBaseEffectDataPtrT other) const override;

  const CParticleEffectDataPtrT& GetParticleData() const { return m_ParticleData; }

 private:
  CParticleEffectDataPtrT m_ParticleData;
};

}  // namespace q5
