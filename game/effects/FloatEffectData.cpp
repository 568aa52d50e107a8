/*
 * Holds the period, amplitude and direction of a floating movement, and reads, writes and compares
 * them. The edit window and the renderer are both made with a pointer to this same object, so a
 * value set by the window is used by the renderer the next time it works out its offset. The
 * values have no lock of their own.
 */
#include "game/effects/FloatEffectData.h"

#include <iterator>

#include "framework/core/ApplicationServices.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/ChangeWindowSupport.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/FloatChangeWindow.h"
#include "game/effects/FloatEffectRenderer.h"

namespace q5 {

CFloatEffectData::CFloatEffectData(const std::wstring& id, const std::wstring& type) : CBaseEffectData(id, type) {}

CBaseEffectDataPtrT CFloatEffectData::Clone() const { return new CFloatEffectData(*this); }

wz::gui::CWindowPtrT CFloatEffectData::CreateEditWindow() { return MakeChangeWindow<CFloatChangeWindow>(this, L"float_change_window"); }

// Sets no limits on the values: a period of 0 or less is dealt with by the renderer, which then
// leaves the owner in place.
void CFloatEffectData::Load(const wz::core::CSettingsGroup& element) {
  ReadIntAttribute(element, L"period", m_Period);
  ReadFloatAttribute(element, L"amplitude", m_Amplitude);
  ReadBoolAttribute(element, L"clockwise", m_Clockwise);
}

namespace {

// The attributes Save writes, in its order.
constexpr const char* kFloatAttributes[] = {"id", "type", "period", "amplitude", "clockwise"};

}  // namespace

// This list and the Attr calls in Save belong together: an attribute added to one has to be added
// to the other.
std::pair<const char* const*, std::size_t> CFloatEffectData::SavedAttributes() const {
  return {kFloatAttributes, std::size(kFloatAttributes)};
}

void CFloatEffectData::Save(wz::misc::CXmlElement* element) const {
  wz::misc::CXmlElement child(element, "effect");
  child.Attr("id", GetId());
  // The type is a fixed text, so the one given to the constructor does not reach the file.
  child.Attr("type", "float_effect");
  child.Attr("period", m_Period);
  child.Attr("amplitude", m_Amplitude);
  child.Attr("clockwise", m_Clockwise);
  WriteCarried(child);
}

CBaseEffectRendererPtrT CFloatEffectData::CreateRenderer() {
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  // Without application services the timer is null, and the renderer then puts its own timer under
  // the root timer.
  return new CFloatEffectRenderer(this, app ? app->GetTimeManager().GetTimer(L"visual_effects_timer") : nullptr);
}

bool CFloatEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  if (!CBaseEffectData::IsEqual(other)) return false;
  // The cast gives null for data of another class, which makes the result false. The floats below
  // are compared exactly, with no tolerance.
  const auto* o = dynamic_cast<const CFloatEffectData*>(other.get());
  return o && m_Amplitude == o->m_Amplitude && m_Clockwise == o->m_Clockwise && m_Period == o->m_Period;
}

void CFloatEffectData::SetDefaults() {
  const wz::core::CSettingsGroup* element = FindPossibleEffect(L"float_effect");
  // With no template entry for this type the present values stay as they are.
  if (!element) return;
  // Loading into a temporary object and copying three fields leaves this object's id and other
  // base data alone. The temporary starts from the class's initial values, not from this object's
  // present ones.
  CFloatEffectData defaults{std::wstring(), std::wstring()};
  defaults.Load(*element);
  m_Period = defaults.m_Period;
  m_Amplitude = defaults.m_Amplitude;
  m_Clockwise = defaults.m_Clockwise;
}

}  // namespace q5
