#pragma once
// The number readers of widget and layout loading. An attribute that is not one finite number is
// logged on the "gui" channel and read as 0, so one bad value never stops the rest of a layout.

#include <string>

namespace wz::core {
class CSettingsGroup;
}

namespace wz::gui {

// The attribute as a float (0 when absent or bad).
float ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);
// The attribute as an integer (0 when absent or bad).
int ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);

}  // namespace wz::gui
