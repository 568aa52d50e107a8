#include "framework/gui/WidgetReaders.h"

#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"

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

}  // namespace wz::gui
