/*
 * Turns attribute text into numbers, vectors, outlines, colours and strings for the loaders. The
 * float readers parse first and then pass each number through UsableClipValue, so the limit is
 * applied in one place.
 */
#include "framework/anim/ClipValues.h"

#include <cmath>
#include <string_view>

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"

namespace wz::misc::anim {

float UsableClipValue(float v) {
  // This test comes first because NaN compares false with both limits and would otherwise be
  // returned.
  if (!std::isfinite(v)) return 0.0f;
  if (v > kClipValueLimit) return kClipValueLimit;
  if (v < -kClipValueLimit) return -kClipValueLimit;
  return v;
}

float ReadClipFloat(const wz::core::CSettingsGroup& element, const wchar_t* name, float fallback) {
  if (!element.IsValue(name)) return fallback;
  float value = 0.0f;
  // Infinity is refused here, before the limiting, so it gives the fallback and not 0; a finite
  // 5000000 is kept and cut to 1000000.
  if (wz::core::ParseFloatFields(element.GetValue(name), &value, 1) != 1 || !std::isfinite(value)) return fallback;
  return UsableClipValue(value);
}

int ReadClipInt(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  const std::wstring& text = element.GetValue(name);
  return wz::core::ParseLeadingInt(std::wstring_view(text));
}

Vector<float> ReadClipVector(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  // The zeros stand in for fields the text lacks: "12" reads as (12, 0).
  float v[2] = {0.0f, 0.0f};
  wz::core::ParseFloatFields(element.GetValue(name), v, 2);
  return Vector<float>(UsableClipValue(v[0]), UsableClipValue(v[1]));
}

Poly<4> ReadClipPoly(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  float v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  wz::core::ParseFloatFields(element.GetValue(name), v, 8);
  Poly<4> poly;
  // Corner i takes fields 2i and 2i + 1, so the last corner comes from v[6] and v[7].
  for (unsigned i = 0; i < 4; ++i) poly.Point(i) = Vector<float>(UsableClipValue(v[2 * i]), UsableClipValue(v[2 * i + 1]));
  return poly;
}

wz::graphics::Color ReadClipColor(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::graphics::Color::FromString(element.GetValue(name));
}

bool ReadClipBool(const wz::core::CSettingsGroup& element, const wchar_t* name) { return element.GetBoolValue(name); }

std::string ReadClipString(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::misc::WideToAnsi(element.GetValue(name));
}

}  // namespace wz::misc::anim
