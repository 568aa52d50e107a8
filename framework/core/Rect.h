#pragma once
// Axis-aligned rectangle (float or int) stored as its minimum corner X, Y plus Width, Height.
// Nothing keeps the extents non-negative; the two-corner constructor and GetIntersection produce
// non-negative ones.

#include <type_traits>

#include "framework/core/Vector.h"

namespace wz::misc {

template <typename T>
struct Rect {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, int>,
                "Rect exists for float and int fields");

  T X;
  T Y;
  T Width;
  T Height;

  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(T x, T y, T width, T height) : X(x), Y(y), Width(width), Height(height) {}
  // From the other instantiation: each field converted (float to int truncates toward zero).
  template <typename U, typename = std::enable_if_t<!std::is_same_v<U, T>>>
  Rect(const Rect<U>& o)
      : X(detail::Convert<T>(o.X)),
        Y(detail::Convert<T>(o.Y)),
        Width(detail::Convert<T>(o.Width)),
        Height(detail::Convert<T>(o.Height)) {}
  // The rectangle with corners a and b, given in any order.
  Rect(const Vector<T>& a, const Vector<T>& b)
      : X(a.X < b.X ? a.X : b.X),
        Y(a.Y < b.Y ? a.Y : b.Y),
        Width(detail::Sub(a.X < b.X ? b.X : a.X, X)),
        Height(detail::Sub(a.Y < b.Y ? b.Y : a.Y, Y)) {}

  // Strict: rectangles that only touch do not intersect.
  bool IsIntersects(const Rect& o) const {
    return X < o.Right() && Y < o.Bottom() && o.X < Right() && o.Y < Bottom();
  }

  // (0, 0, 0, 0) when the overlap has a negative extent; two rectangles that only share an edge
  // give an empty result lying on that edge (its width or height 0).
  Rect GetIntersection(const Rect& o) const {
    const T left = X > o.X ? X : o.X;
    const T top = Y > o.Y ? Y : o.Y;
    const T right = Right() < o.Right() ? Right() : o.Right();
    const T bottom = Bottom() < o.Bottom() ? Bottom() : o.Bottom();
    const T width = detail::Sub(right, left);
    const T height = detail::Sub(bottom, top);
    if (width < 0 || height < 0) return Rect(0, 0, 0, 0);
    return Rect(left, top, width, height);
  }

  // The smallest rectangle covering both.
  Rect GetUnion(const Rect& o) const {
    const T left = X < o.X ? X : o.X;
    const T top = Y < o.Y ? Y : o.Y;
    const T right = Right() > o.Right() ? Right() : o.Right();
    const T bottom = Bottom() > o.Bottom() ? Bottom() : o.Bottom();
    return Rect(left, top, detail::Sub(right, left), detail::Sub(bottom, top));
  }

  // o lies inside; edges may coincide.
  bool IsContains(const Rect& o) const {
    return o.X >= X && o.Y >= Y && o.Right() <= Right() && o.Bottom() <= Bottom();
  }
  // Half-open: [X, X + Width) x [Y, Y + Height).
  bool IsContains(T x, T y) const {
    const T right = Right();
    const T bottom = Bottom();
    return X <= x && x < right && Y <= y && y < bottom;
  }

  bool operator==(const Rect& o) const {
    return X == o.X && Y == o.Y && Width == o.Width && Height == o.Height;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }

 private:
  T Right() const { return detail::Add(X, Width); }
  T Bottom() const { return detail::Add(Y, Height); }
};

}  // namespace wz::misc
