/*
 * Holds a light's colour and its two radii, and reads, writes and compares them. Load is where the
 * small radius is brought into the range set by the big one; the setters store what they are
 * given, so their callers have to keep that rule. The edit window works on this same object, not
 * on a copy.
 */
#include "game/effects/LightEffectData.h"

#include <algorithm>
#include <iterator>

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/ChangeWindowSupport.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/LightEffectChangeWindow.h"

namespace q5 {

CLightEffectData::CLightEffectData(const std::wstring& id, const std::wstring& type) : CBaseEffectData(id, type) {}

CBaseEffectDataPtrT CLightEffectData::Clone() const { return new CLightEffectData(*this); }

wz::gui::CWindowPtrT CLightEffectData::CreateEditWindow() { return MakeChangeWindow<CLightEffectChangeWindow>(this, L"light_effect_change_window"); }

void CLightEffectData::Load(const wz::core::CSettingsGroup& element) {
  ReadFloatAttribute(element, L"big_radius", m_BigRadius);
  ReadFloatAttribute(element, L"small_radius", m_SmallRadius);
  // Without a "color" value the present colour stays, which is opaque white in a new object.
  if (element.IsValue(L"color")) m_Color = wz::graphics::Color::FromString(element.GetValue(L"color"));
  // Must follow both reads, as the big radius sets the limits. Big 50 with small 80 gives 50. The
  // min and max keep the limits in order for a negative big radius: big -10 with small 5 gives the
  // range [-10, 0] and so 0.
  m_SmallRadius = std::clamp(m_SmallRadius, std::min(0.0f, m_BigRadius), std::max(0.0f, m_BigRadius));
  CBaseEffectData::Load(element);
}

namespace {

// The attributes Save writes, in its order.
constexpr const char* kLightAttributes[] = {"id", "type", "big_radius", "small_radius", "color"};

}  // namespace

// An attribute added to Save has to be added to this list as well.
std::pair<const char* const*, std::size_t> CLightEffectData::SavedAttributes() const {
  return {kLightAttributes, std::size(kLightAttributes)};
}

void CLightEffectData::Save(wz::misc::CXmlElement* element) const {
  wz::misc::CXmlElement child(element, "effect");
  child.Attr("id", GetId());
  child.Attr("type", "light_effect");
  child.Attr("big_radius", m_BigRadius);
  child.Attr("small_radius", m_SmallRadius);
  child.Attr("color", m_Color);
  WriteCarried(child);
}

bool CLightEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  if (!CBaseEffectData::IsEqual(other)) return false;
  const auto* o = dynamic_cast<const CLightEffectData*>(other.get());
  // The colours are compared as packed numbers and the radii exactly, so even a tiny difference
  // counts as a change.
  return o && m_Color.GetPacked() == o->m_Color.GetPacked() && m_BigRadius == o->m_BigRadius &&
         m_SmallRadius == o->m_SmallRadius;
}

void CLightEffectData::SetDefaults() {
  const wz::core::CSettingsGroup* element = FindPossibleEffect(L"light_effect");
  if (!element) return;
  // The template's values are loaded into a temporary object, which applies Load's limit on the
  // small radius too. Only the colour and radii are copied, so this object keeps its id and its
  // other base data.
  CLightEffectData defaults{std::wstring(), std::wstring()};
  defaults.Load(*element);
  m_Color = defaults.m_Color;
  m_BigRadius = defaults.m_BigRadius;
  m_SmallRadius = defaults.m_SmallRadius;
}

}  // namespace q5
