/*
 * Reads numbers from layout elements and logs bad ones without stopping the load. The float and
 * integer readers hand a common report to the core's checked readers, the length reader bounds the
 * float it gets, and the insets reader is built from four such lengths.
 */
#include "framework/gui/WidgetReaders.h"

#include <algorithm>

#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"

namespace wz::gui {

namespace {

wz::core::BadNumberReport Report() {
  return {wz::core::GetGuiLog(), L"Widget element \"%s\": attribute \"%s\" is not a number (\"%s\"), read as 0"};
}

}  // namespace

float ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteFloat(element, name, Report());
}

int ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadCheckedInt(element, name, Report());
}

float ReadLengthAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  const float value = ReadFloatAttribute(element, name);
  // 250000 becomes 100000 and -250000 becomes -100000, while 640 passes unchanged.
  const float bounded = std::clamp(value, -kMaxLayoutLength, kMaxLayoutLength);
  // The exact comparison is sound because clamp returns a value inside the range unaltered.
  if (bounded != value) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                        L"Widget element \"%s\": attribute \"%s\" is out of range (\"%s\"), read as %g",
                        element.GetId().c_str(), name, element.GetValue(name).c_str(), static_cast<double>(bounded));
  }
  return bounded;
}

FloatInsets ReadInsets(const wz::core::CSettingsGroup& insets) {
  return FloatInsets(ReadLengthAttribute(insets, L"left"), ReadLengthAttribute(insets, L"right"),
                     ReadLengthAttribute(insets, L"top"), ReadLengthAttribute(insets, L"bottom"));
}

}  // namespace wz::gui
