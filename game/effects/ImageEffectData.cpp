#include "game/effects/ImageEffectData.h"

#include <iterator>

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/ImageEffectRenderer.h"

namespace q5 {

CImageEffectData::CImageEffectData(const std::wstring& id, const std::wstring& type) : CBaseEffectData(id, type) {}

CBaseEffectDataPtrT CImageEffectData::Clone() const { return new CImageEffectData(*this); }

void CImageEffectData::Load(const wz::core::CSettingsGroup& element) {
  m_Texture.SetImage(element.GetValue(L"texture"));
  ReadBoolAttribute(element, L"pre_draw", m_PreDraw);
  CBaseEffectData::Load(element);
}

namespace {

// The attribute Save always writes. "pre_draw" and "texture" restate the definition a reference
// names, which is where both readers take them from: a reference read from a file keeps its own
// texts of them (carried), and only a reference made here writes the definition's values.
constexpr const char* kImageAttributes[] = {"id"};

}  // namespace

std::pair<const char* const*, std::size_t> CImageEffectData::SavedAttributes() const {
  return {kImageAttributes, std::size(kImageAttributes)};
}

void CImageEffectData::Save(wz::misc::CXmlElement* element) const {
  wz::misc::CXmlElement child(element, "predefined_effect");
  child.Attr("id", GetId());
  if (!CarriesAttribute("pre_draw")) child.Attr("pre_draw", m_PreDraw);
  if (!CarriesAttribute("texture")) child.Attr("texture", m_Texture.GetImageId());
  WriteCarried(child);
}

CBaseEffectRendererPtrT CImageEffectData::CreateRenderer() { return new CImageEffectRenderer(this); }

bool CImageEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  if (!CBaseEffectData::IsEqual(other)) return false;
  const auto* o = dynamic_cast<const CImageEffectData*>(other.get());
  return o && m_PreDraw == o->m_PreDraw && m_Texture.GetImageId() == o->m_Texture.GetImageId();
}

}  // namespace q5
