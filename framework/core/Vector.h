#pragma once
// 2-D vector of float or int, used for points, offsets and sizes. Float maths is single
// precision; conversion to int truncates toward zero.
// Int arithmetic wraps around in 32-bit two's complement.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "framework/core/Matrix.h"

namespace wz::misc {

namespace detail {

// Truncation toward zero. Values beyond the int range saturate and NaN gives 0, so a stray float
// never makes the conversion undefined.
inline int TruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (v < -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

inline int WrapAdd(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int WrapSub(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline int WrapMul(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline int WrapNeg(int a) { return WrapSub(0, a); }

inline float Add(float a, float b) { return a + b; }
inline int Add(int a, int b) { return WrapAdd(a, b); }
inline float Sub(float a, float b) { return a - b; }
inline int Sub(int a, int b) { return WrapSub(a, b); }
inline float Mul(float a, float b) { return a * b; }
inline int Mul(int a, int b) { return WrapMul(a, b); }

// Conversion between the component types (float to int truncates toward zero).
template <typename T, typename U>
T Convert(U v) {
  if constexpr (std::is_same_v<T, U>) {
    return v;
  } else if constexpr (std::is_same_v<T, int>) {
    return TruncToInt(v);
  } else {
    return static_cast<float>(v);
  }
}

}  // namespace detail

template <typename T>
struct Vector {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, int>,
                "Vector exists for float and int components");
  static constexpr bool kIsFloat = std::is_same_v<T, float>;

  T X;
  T Y;

  Vector() : X(0), Y(0) {}
  Vector(T x, T y) : X(x), Y(y) {}
  // Cross-type conversion (int <-> float); the float -> int direction truncates.
  template <typename U, typename = std::enable_if_t<!std::is_same_v<U, T>>>
  Vector(const Vector<U>& o) : X(detail::Convert<T>(o.X)), Y(detail::Convert<T>(o.Y)) {}

  Vector operator-() const {
    if constexpr (kIsFloat) {
      return Vector(-X, -Y);
    } else {
      return Vector(detail::WrapNeg(X), detail::WrapNeg(Y));
    }
  }

  // An int vector plus a float vector: the sum is formed in float, then truncated.
  Vector operator+(const Vector<float>& b) const {
    if constexpr (kIsFloat) {
      return Vector(X + b.X, Y + b.Y);
    } else {
      const float x = static_cast<float>(X) + b.X;
      const float y = static_cast<float>(Y) + b.Y;
      return Vector(detail::TruncToInt(x), detail::TruncToInt(y));
    }
  }
  Vector operator+(const Vector<int>& b) const {
    if constexpr (kIsFloat) {
      return Vector(X + static_cast<float>(b.X), Y + static_cast<float>(b.Y));
    } else {
      return Vector(detail::WrapAdd(X, b.X), detail::WrapAdd(Y, b.Y));
    }
  }
  // An int vector minus a float vector: the float operand is truncated first, then an int
  // difference is formed (unlike the sum).
  Vector operator-(const Vector<float>& b) const {
    if constexpr (kIsFloat) {
      return Vector(X - b.X, Y - b.Y);
    } else {
      return Vector(detail::WrapSub(X, detail::TruncToInt(b.X)),
                    detail::WrapSub(Y, detail::TruncToInt(b.Y)));
    }
  }
  Vector operator-(const Vector<int>& b) const {
    if constexpr (kIsFloat) {
      return Vector(X - static_cast<float>(b.X), Y - static_cast<float>(b.Y));
    } else {
      return Vector(detail::WrapSub(X, b.X), detail::WrapSub(Y, b.Y));
    }
  }

  template <typename U>
  Vector& operator+=(const Vector<U>& b) {
    return *this = *this + b;
  }
  template <typename U>
  Vector& operator-=(const Vector<U>& b) {
    return *this = *this - b;
  }

  // The point transformed by m as a row vector; an int vector transforms its float copy and
  // truncates the result.
  Vector operator*(const Matrix<float>& m) const {
    const float x = static_cast<float>(X);
    const float y = static_cast<float>(Y);
    const float rx = x * m.m[0] + y * m.m[3] + m.m[6];
    const float ry = x * m.m[1] + y * m.m[4] + m.m[7];
    return Vector(detail::Convert<T>(rx), detail::Convert<T>(ry));
  }

  Vector operator*(T s) const { return Vector(detail::Mul(X, s), detail::Mul(Y, s)); }
  // Float division gives IEEE quotients for s = 0. Int division truncates toward zero; an int
  // vector divided by 0 is (0, 0), and division by -1 negates with wrap-around.
  Vector operator/(T s) const {
    if constexpr (kIsFloat) {
      return Vector(X / s, Y / s);
    } else {
      if (s == 0) return Vector(0, 0);
      if (s == -1) return -*this;
      return Vector(X / s, Y / s);
    }
  }

  // Exact comparison; int components are converted to float for a mixed comparison.
  bool operator==(const Vector<float>& b) const {
    return static_cast<float>(X) == b.X && static_cast<float>(Y) == b.Y;
  }
  bool operator==(const Vector<int>& b) const {
    if constexpr (kIsFloat) {
      return X == static_cast<float>(b.X) && Y == static_cast<float>(b.Y);
    } else {
      return X == b.X && Y == b.Y;
    }
  }
  bool operator!=(const Vector<float>& b) const { return !(*this == b); }
  bool operator!=(const Vector<int>& b) const { return !(*this == b); }

  // int . float: computed in float, then truncated to int.
  T Dot(const Vector<float>& b) const {
    if constexpr (kIsFloat) {
      return X * b.X + Y * b.Y;
    } else {
      const float sum = static_cast<float>(X) * b.X + static_cast<float>(Y) * b.Y;
      return detail::TruncToInt(sum);
    }
  }
  T Dot(const Vector<int>& b) const {
    if constexpr (kIsFloat) {
      return X * static_cast<float>(b.X) + Y * static_cast<float>(b.Y);
    } else {
      return detail::WrapAdd(detail::WrapMul(X, b.X), detail::WrapMul(Y, b.Y));
    }
  }
  // The squared length.
  T ModSqr() const { return Dot(*this); }
};

// The length: the square root of X X + Y Y, in float.
inline float CalculateFloatVectorModule(const Vector<float>& v) {
  return std::sqrt(v.X * v.X + v.Y * v.Y);
}

// v multiplied by m as a row vector.
inline Vector<float> TransformVector(const Vector<float>& v, const Matrix<float>& m) { return v * m; }

template <typename T>
Vector<T> NegateVector(const Vector<T>& v) {
  return -v;
}

}  // namespace wz::misc

// The framework's code names these helpers without a namespace as well.
using wz::misc::NegateVector;
using wz::misc::TransformVector;
