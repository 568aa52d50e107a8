#include "game/level/AnimationXml.h"

#include <boost/lexical_cast.hpp>

#include <cmath>

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"

namespace q5 {

namespace {

void LogBadNumber(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning,
                      L"Element \"%s\": attribute \"%s\" is not a finite number (\"%s\"), read as 0",
                      element.GetId().c_str(), name, element.GetValue(name).c_str());
}

}  // namespace

float ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  float value = 0.0f;
  try {
    value = element.GetFloatValue(name);
  } catch (const boost::bad_lexical_cast&) {
    LogBadNumber(element, name);
    return 0.0f;
  }
  if (!std::isfinite(value)) {
    LogBadNumber(element, name);
    return 0.0f;
  }
  return value;
}

int ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  try {
    return element.GetIntValue(name);
  } catch (const boost::bad_lexical_cast&) {
    LogBadNumber(element, name);
    return 0;
  }
}

wz::misc::Vector<float> ReadVectorAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  wz::misc::Vector<float> v = element.GetVectorValue(name);
  if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
    LogBadNumber(element, name);
    if (!std::isfinite(v.X)) v.X = 0.0f;
    if (!std::isfinite(v.Y)) v.Y = 0.0f;
  }
  return v;
}

}  // namespace q5
