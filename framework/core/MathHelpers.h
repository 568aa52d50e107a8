#pragma once
// Small value helpers used throughout the framework.

#include <utility>

namespace wz::misc {

// Limits value to the range between a and b, which may be given in either order. A float
// value that is not a number compares false everywhere and is returned unchanged.
template <typename T>
T Clamp(T value, T a, T b) {
  if (a > b) std::swap(a, b);
  if (value < a) return a;
  if (value > b) return b;
  return value;
}

// The larger of the two; the first when they are equal.
inline float& MaxFloat(float& a, float& b) { return (b > a) ? b : a; }
inline const float& MaxFloat(const float& a, const float& b) { return (b > a) ? b : a; }

}  // namespace wz::misc

// The framework's code and scripts name these helpers without a namespace as well.
using wz::misc::Clamp;
using wz::misc::MaxFloat;
