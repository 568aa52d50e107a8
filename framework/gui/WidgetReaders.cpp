#include "framework/gui/WidgetReaders.h"

#include <boost/lexical_cast.hpp>

#include <cmath>

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"

namespace wz::gui {

namespace {

void LogBadNumber(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                      L"Widget element \"%s\": attribute \"%s\" is not a number (\"%s\"), read as 0",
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

}  // namespace wz::gui
