#pragma once
// Number readers for the effect kinds' Load. Effect descriptions are outside data: a number that
// does not read, or that is not finite, reads as 0 with a warning on the "lua" channel (level 20)
// instead of throwing out of Load or letting NaN into the effect's arithmetic. Counts and times
// read so add up without leaving their type when effects of one name merge or accumulate.
//
// Main thread only.

#include <cstdint>

#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

// 0.0 for an absent or empty attribute, and (logged) for text that is not one finite number.
float ReadEffectFloat(const wz::core::CSettingsGroup& element, const wchar_t* name);
// 0 for an absent or empty attribute, and (logged) for text that is not one integer in range.
int ReadEffectInt(const wz::core::CSettingsGroup& element, const wchar_t* name);
// "x y"; a component that is not finite reads as 0 (logged).
wz::misc::Vector<float> ReadEffectVector(const wz::core::CSettingsGroup& element, const wchar_t* name);

// The value kept within the int range.
int SaturateToInt(std::int64_t value);
// a + b kept within the int range.
int SaturatingAdd(int a, int b);
// a + b kept within the finite floats: two huge times make the largest time, not an endless one
// whose arithmetic (infinity minus infinity) gives NaN. A NaN part stays NaN.
float SaturatingAdd(float a, float b);

}  // namespace q5
