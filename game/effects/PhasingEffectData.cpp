/*
 * Stores the four phasing parameters, moves them between XML and memory, and creates the renderer
 * and edit window that work on this same object. Load brings the change time within the period,
 * while the setters do not, so values from scripts or the window may lie outside it. A new
 * parameter has to be added to Load, Save, the attribute list, IsEqual and SetDefaults together.
 */
#include "game/effects/PhasingEffectData.h"

#include <algorithm>
#include <iterator>

#include "framework/core/ApplicationServices.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/ChangeWindowSupport.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/PhasingChangeWindow.h"
#include "game/effects/PhasingEffectRenderer.h"

namespace q5 {

CPhasingEffectData::CPhasingEffectData(const std::wstring& id, const std::wstring& type)
    : CBaseEffectData(id, type) {}

CBaseEffectDataPtrT CPhasingEffectData::Clone() const { return new CPhasingEffectData(*this); }

wz::gui::CWindowPtrT CPhasingEffectData::CreateEditWindow() { return MakeChangeWindow<CPhasingChangeWindow>(this, L"phasing_change_window"); }

void CPhasingEffectData::Load(const wz::core::CSettingsGroup& element) {
  ReadFloatAttribute(element, L"phasing_period", m_Period);
  ReadIntAttribute(element, L"phasing_alpha", m_Alpha);
  ReadFloatAttribute(element, L"phasing_alpha_change_time", m_AlphaChangeTime);
  ReadFloatAttribute(element, L"phasing_time_offset", m_TimeOffset);
  // Runs after both values are read, since the period sets the bounds. Period 500 with change time
  // 800 gives 500; a missing period stays 0 on fresh data and forces the change time to 0. The min
  // and max keep the bounds ordered for std::clamp even with a negative period: -200 gives the
  // range -200 to 0, so 100 becomes 0.
  m_AlphaChangeTime = std::clamp(m_AlphaChangeTime, std::min(0.0f, m_Period), std::max(0.0f, m_Period));
  CBaseEffectData::Load(element);
}

namespace {

// The attributes Save writes, in its order.
constexpr const char* kPhasingAttributes[] = {"id", "type", "phasing_period", "phasing_alpha",
                                              "phasing_alpha_change_time", "phasing_time_offset"};

}  // namespace

// Keep in step with Save: an attribute written there belongs in this list too.
std::pair<const char* const*, std::size_t> CPhasingEffectData::SavedAttributes() const {
  return {kPhasingAttributes, std::size(kPhasingAttributes)};
}

void CPhasingEffectData::Save(wz::misc::CXmlElement* element) const {
  wz::misc::CXmlElement child(element, "effect");
  child.Attr("id", GetId());
  child.Attr("type", "phasing_effect");
  child.Attr("phasing_period", m_Period);
  child.Attr("phasing_alpha", m_Alpha);
  child.Attr("phasing_alpha_change_time", m_AlphaChangeTime);
  child.Attr("phasing_time_offset", m_TimeOffset);
  WriteCarried(child);
}

CBaseEffectRendererPtrT CPhasingEffectData::CreateRenderer() {
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  // Without application services the renderer gets a null parent timer. The renderer takes a
  // counted pointer to this object, which must therefore already be held by one.
  return new CPhasingEffectRenderer(this, app ? app->GetTimeManager().GetTimer(L"bonus_main_timer") : nullptr);
}

bool CPhasingEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  if (!CBaseEffectData::IsEqual(other)) return false;
  const auto* o = dynamic_cast<const CPhasingEffectData*>(other.get());
  // Floats are compared exactly, so change times of 100 and 100.4 differ although the edit window
  // shows both as 100.
  return o && m_AlphaChangeTime == o->m_AlphaChangeTime && m_Period == o->m_Period && m_Alpha == o->m_Alpha &&
         m_TimeOffset == o->m_TimeOffset;
}

void CPhasingEffectData::SetDefaults() {
  const wz::core::CSettingsGroup* element = FindPossibleEffect(L"phasing_effect");
  // With no such definition the current values stay as they are.
  if (!element) return;
  // Loading into a scratch object keeps this object's id and other base data untouched. An
  // attribute the definition lacks then takes the class's initial value, such as 127 for the
  // alpha, instead of this object's current one.
  CPhasingEffectData defaults{std::wstring(), std::wstring()};
  defaults.Load(*element);
  m_Period = defaults.m_Period;
  m_AlphaChangeTime = defaults.m_AlphaChangeTime;
  m_TimeOffset = defaults.m_TimeOffset;
  m_Alpha = defaults.m_Alpha;
}

}  // namespace q5
