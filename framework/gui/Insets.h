#pragma once
// Inner margins of a widget or a layout box, in the order left, right, top, bottom.

namespace wz::gui {

template <typename T>
struct Insets {
  T Left = 0;
  T Right = 0;
  T Top = 0;
  T Bottom = 0;

  Insets() = default;
  Insets(T left, T right, T top, T bottom) : Left(left), Right(right), Top(top), Bottom(bottom) {}

  bool operator==(const Insets& o) const {
    return Left == o.Left && Right == o.Right && Top == o.Top && Bottom == o.Bottom;
  }
  bool operator!=(const Insets& o) const { return !(*this == o); }
};

using FloatInsets = Insets<float>;
using IntInsets = Insets<int>;

}  // namespace wz::gui
