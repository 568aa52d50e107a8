/*
 * Finds effect elements in the application's settings and reads single attributes into fields the
 * caller has already given a default. Both lookups start from SettingsChild, so a missing
 * application or group ends in null rather than an error. The number readers use the checked core
 * readers and send failures to LogBadNumber, while the bool reader has no failure path.
 */
#include "game/effects/EffectDataXml.h"

#include "framework/core/ApplicationServices.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"

namespace q5 {

namespace {

const wz::core::CSettingsGroup* SettingsChild(const wchar_t* name) {
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  return app ? app->GetSettings().GetChildRef(name) : nullptr;
}

void LogBadNumber(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                      L"Effect data \"%s\": attribute \"%s\" is not a number (\"%s\"), ignored",
                      element.GetValue(L"id").c_str(), name, element.GetValue(name).c_str());
}

}  // namespace

const wz::core::CSettingsGroup* FindEffectDefinition(const std::wstring& id) {
  const wz::core::CSettingsGroup* effects = SettingsChild(L"Effects");
  return effects ? effects->GetChildByAttributeRef(L"effect", L"id", id) : nullptr;
}

const wz::core::CSettingsGroup* FindPossibleEffect(const std::wstring& type) {
  const wz::core::CSettingsGroup* all = SettingsChild(L"AllPossibleEffect");
  const wz::core::CSettingsGroup* brick = all ? all->GetChildRef(L"BrickPossibleEffects") : nullptr;
  // The final true makes the search go below the direct children, unlike the lookup in
  // FindEffectDefinition.
  return brick ? brick->GetChildByAttributeRef(L"effect", L"id", type, true) : nullptr;
}

void ReadBoolAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name, bool& out) {
  if (element.IsValue(name)) out = element.GetBoolValue(name);
}

void ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  // IsValue is tested first so that an absent attribute stays silent. With `out` preset to 1.5,
  // the text "abc" leaves 1.5 in place and logs one warning.
  if (element.IsValue(name) && !wz::core::TryReadFiniteFloat(element, name, out)) LogBadNumber(element, name);
}

void ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name, int& out) {
  if (element.IsValue(name) && !wz::core::TryReadInt(element, name, out)) LogBadNumber(element, name);
}

}  // namespace q5
