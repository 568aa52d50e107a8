/*
 * Reads effect numbers through the core's checked readers, handing each the same kind of report
 * for bad text, and adds numbers without leaving their type's range.
 */
#include "game/effects/EffectReaders.h"

#include <algorithm>
#include <cfloat>
#include <climits>

#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"

namespace q5 {

namespace {

wz::core::BadNumberReport Report() {
  return {wz::core::GetLog(), L"Effect \"%s\": attribute \"%s\" is not a finite number (\"%s\"), read as 0"};
}

}  // namespace

float ReadEffectFloat(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteFloat(element, name, Report());
}

int ReadEffectInt(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadCheckedInt(element, name, Report());
}

wz::misc::Vector<float> ReadEffectVector(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteVector(element, name, Report());
}

int SaturateToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// The sum is formed in 64 bits, where two ints cannot overflow: 2147483647 + 1 gives 2147483648,
// which is then clamped to 2147483647.
int SaturatingAdd(int a, int b) { return SaturateToInt(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b)); }

float SaturatingAdd(float a, float b) {
  const float sum = a + b;
  // FLT_MAX + FLT_MAX gives infinity, which this test turns back into FLT_MAX. NaN fails both
  // comparisons and is returned as it is.
  if (sum > FLT_MAX) return FLT_MAX;
  if (sum < -FLT_MAX) return -FLT_MAX;
  return sum;
}

}  // namespace q5
