/*
 * Effect data that name a destruction effect and hold the particle data it plays. Load follows two
 * references, from the element to the destruction definition and from there to the particle
 * definition. Save writes back just the id, so the particles are looked up afresh on the next
 * load.
 */
#include "game/effects/DestructionEffectData.h"

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/DestructionEffectRenderer.h"
#include "game/effects/EffectDataXml.h"

namespace q5 {

CDestructionEffectData::CDestructionEffectData(const std::wstring& id, const std::wstring& type)
    : CBaseEffectData(id, type) {}

CBaseEffectDataPtrT CDestructionEffectData::Clone() const {
  boost::intrusive_ptr<CDestructionEffectData> copy = new CDestructionEffectData(*this);
  // The copy constructor shares the particle data; replacing it here keeps a change in one object
  // from showing in the other.
  if (m_ParticleData) copy->m_ParticleData = new CParticleEffectData(*m_ParticleData);
  return copy;
}

void CDestructionEffectData::Load(const wz::core::CSettingsGroup& element) {
  const wz::core::CSettingsGroup* definition = FindEffectDefinition(element.GetValue(L"destruction_effect"));
  // An unknown destruction effect leaves the present particles alone, while a known one without
  // usable particles clears them below.
  if (!definition) return;
  const std::wstring& particleId = definition->GetValue(L"particle_effect");
  const wz::core::CSettingsGroup* particles = particleId.empty() ? nullptr : FindEffectDefinition(particleId);
  if (!particles) {
    m_ParticleData = nullptr;
    return;
  }
  m_ParticleData = new CParticleEffectData(particles->GetValue(L"id"), particles->GetValue(L"type"));
  m_ParticleData->Load(*particles);
}

void CDestructionEffectData::Save(wz::misc::CXmlElement* element) const {
  if (element) element->Attr("destruction_effect", GetId());
}

CBaseEffectRendererPtrT CDestructionEffectData::CreateRenderer() { return new CDestructionEffectRenderer(this); }

bool CDestructionEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  if (!CBaseEffectData::IsEqual(other)) return false;
  const auto* o = dynamic_cast<const CDestructionEffectData*>(other.get());
  if (!o) return false;
  // Two data without particles are equal, and one with against one without are not; past this line
  // both pointers are set.
  if (!m_ParticleData || !o->m_ParticleData) return !m_ParticleData && !o->m_ParticleData;
  return m_ParticleData->IsEqual(o->m_ParticleData);
}

}  // namespace q5
