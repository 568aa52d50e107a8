/*
 * Holds the settings of a particle decoration and turns them into a renderer through a maker
 * function registered from outside. SetParticleRendererMaker fills one file-wide pointer that
 * CreateParticleRenderer reads, so a maker has to be registered before renderers are requested.
 */
#include "game/effects/ParticleEffectData.h"

#include <iterator>

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/BaseEffectRenderer.h"

namespace q5 {

namespace {

// Null is a constant initialiser, in place before dynamic initialisation, so it cannot overwrite a
// maker registered by another unit's static initialiser.
ParticleRendererMaker g_ParticleRendererMaker = nullptr;

}  // namespace

void SetParticleRendererMaker(ParticleRendererMaker maker) { g_ParticleRendererMaker = maker; }

CBaseEffectRendererPtrT CreateParticleRenderer(const CParticleEffectDataPtrT& data, wz::core::CTimer* parentTimer) {
  return g_ParticleRendererMaker ? g_ParticleRendererMaker(data, parentTimer) : nullptr;
}

CParticleEffectData::CParticleEffectData(const std::wstring& id, const std::wstring& type)
    : CBaseEffectData(id, type) {}

CBaseEffectDataPtrT CParticleEffectData::Clone() const { return new CParticleEffectData(*this); }

void CParticleEffectData::Load(const wz::core::CSettingsGroup& element) {
  if (element.IsValue(L"id")) m_ParticleId = element.GetValue(L"id");
  ReadBoolAttribute(element, L"pre_draw", m_PreDraw);
  ReadBoolAttribute(element, L"relative", m_Relative);
  CBaseEffectData::Load(element);
}

namespace {

// The attributes Save writes, in its order.
constexpr const char* kParticleAttributes[] = {"id"};

}  // namespace

// Must name what Save writes itself; pre_draw and relative are left out because Save does not
// write them.
std::pair<const char* const*, std::size_t> CParticleEffectData::SavedAttributes() const {
  return {kParticleAttributes, std::size(kParticleAttributes)};
}

void CParticleEffectData::Save(wz::misc::CXmlElement* element) const {
  wz::misc::CXmlElement child(element, "predefined_effect");
  child.Attr("id", GetId());
  WriteCarried(child);
}

// Passing this builds a temporary counted pointer, so the object must already be held by one.
CBaseEffectRendererPtrT CParticleEffectData::CreateRenderer() {
  CBaseEffectRendererPtrT renderer = CreateParticleRenderer(this, nullptr);
  return renderer ? renderer : CBaseEffectData::CreateRenderer();
}

bool CParticleEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  if (!CBaseEffectData::IsEqual(other)) return false;
  // A null or differently typed pointer casts to null, which the next line turns into false.
  const auto* o = dynamic_cast<const CParticleEffectData*>(other.get());
  return o && m_PreDraw == o->m_PreDraw && m_Relative == o->m_Relative && m_ParticleId == o->m_ParticleId;
}

}  // namespace q5
