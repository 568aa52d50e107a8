#pragma once
// Readers of the values of clip files, which come from outside: a number that does not read, is
// not finite or lies beyond kClipValueLimit is read as the value's default (or kept within the
// limit), so that nothing a file says makes the clip's geometry infinite or NaN. Nothing is
// logged. Used by the clip's and the objects' loaders only.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/Poly.h"
#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}  // namespace wz::core

namespace wz::misc::anim {

// Coordinates, sizes and angles read from a file stay within +-this: far beyond any screen, and
// small enough that the clip's transforms of them stay finite.
constexpr float kClipValueLimit = 1e6f;

// Present: the attribute's value; absent or not a finite number: `fallback`. Kept within the limit.
float ReadClipFloat(const wz::core::CSettingsGroup& element, const wchar_t* name, float fallback);
// The attribute as an int (the C library's way: the leading digits; 0 when there are none).
int ReadClipInt(const wz::core::CSettingsGroup& element, const wchar_t* name);
// "x y"; missing or unusable numbers 0.
Vector<float> ReadClipVector(const wz::core::CSettingsGroup& element, const wchar_t* name);
// Eight numbers, x and y of the four corners; missing or unusable numbers 0.
Poly<4> ReadClipPoly(const wz::core::CSettingsGroup& element, const wchar_t* name);
// The settings' colour form; empty or absent gives 0, 0, 0, 0.
wz::graphics::Color ReadClipColor(const wz::core::CSettingsGroup& element, const wchar_t* name);
bool ReadClipBool(const wz::core::CSettingsGroup& element, const wchar_t* name);
// Ids are narrow in memory.
std::string ReadClipString(const wz::core::CSettingsGroup& element, const wchar_t* name);

// The value when finite, else 0; kept within the limit.
float UsableClipValue(float v);

}  // namespace wz::misc::anim
