#pragma once
// Attribute readers of the path, key-state and animation loaders. Level files, backgrounds and
// editor files are outside data: a number that does not read, or that is not finite, reads as 0
// with a warning on the "misc" channel instead of throwing out of the loader or poisoning the
// path arithmetic with NaN.
//
// Main thread only.

#include <string>

#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

// 0.0 for an absent or empty attribute, and (logged) for text that is not one finite number.
float ReadFloatAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);
// 0 for an absent or empty attribute, and (logged) for text that is not one integer in range.
int ReadIntAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);
// "x y"; a component that is not finite reads as 0 (logged).
wz::misc::Vector<float> ReadVectorAttribute(const wz::core::CSettingsGroup& element, const wchar_t* name);

}  // namespace q5
