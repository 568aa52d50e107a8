#pragma once
// The number readers of widget and layout loading. An attribute that is not one finite number is
// logged on the "gui" channel and read as 0, so one bad value never stops the rest of a layout.
// Lengths (sizes, insets, spacings) are also bounded, so a layout can never ask for a widget
// larger than any screen by many orders of magnitude.

#include <string>

#include "framework/gui/Insets.h"

namespace wz::core {
class CSettingsGroup;
}

namespace wz::gui {

// The largest length, either way, a layout file may give: far beyond any screen, and small
// enough that the sums of a layout stay exact in a float and within an int.
constexpr float kMaxLayoutLength = 100000.0f;

// The attribute as a float (0 when absent or bad).
float ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);
// The attribute as an integer (0 when absent or bad).
int ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);
// A length in pixels: as ReadFloatAttribute, then within [-kMaxLayoutLength, kMaxLayoutLength];
// a value beyond is logged and read as the bound.
float ReadLengthAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);
// The lengths "left", "right", "top" and "bottom" of an insets element.
FloatInsets ReadInsets(const wz::core::CSettingsGroup& insets);

}  // namespace wz::gui
