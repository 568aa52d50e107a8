#pragma once
// The four-channel colour every drawable uses. Packs as alpha << 24 | red << 16 | green << 8 | blue.

#include <cstdint>

namespace wz::graphics {

struct Color {
  int r = 255;
  int g = 255;
  int b = 255;
  int a = 255;

  Color() = default;
  Color(int red, int green, int blue, int alpha = 255) : r(red), g(green), b(blue), a(alpha) {}

  static Color FromPacked(std::uint32_t argb) {
    return Color(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                 static_cast<int>(argb & 0xFF), static_cast<int>((argb >> 24) & 0xFF));
  }
  std::uint32_t GetPacked() const {
    return (static_cast<std::uint32_t>(a & 0xFF) << 24) | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
           (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
  }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

}  // namespace wz::graphics

namespace wz::misc {

// Sets every colour of [first, last) from a packed 0xAARRGGBB value.
template <typename It>
void FillColors(It first, It last, std::uint32_t argb) {
  const wz::graphics::Color c = wz::graphics::Color::FromPacked(argb);
  for (; first != last; ++first) *first = c;
}

}  // namespace wz::misc
