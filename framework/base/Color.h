#pragma once
// The four-channel colour every drawable uses. Packs as alpha << 24 | red << 16 | green << 8 | blue.

#include <cstdint>
#include <string>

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
  void SetPacked(std::uint32_t argb) { *this = FromPacked(argb); }
  // Sets the four channels, given alpha first.
  void SetARGB(int alpha, int red, int green, int blue) {
    a = alpha;
    r = red;
    g = green;
    b = blue;
  }
  // Clamps every channel to 0..255.
  void Saturate() {
    r = Clamp255(r);
    g = Clamp255(g);
    b = Clamp255(b);
    a = Clamp255(a);
  }
  // Each channel becomes the integer part of this x other / 255, kept within 0..255 (the product
  // is taken in 64 bits, so channels set outside 0..255 cannot overflow it).
  void Modulate(const Color& o) {
    a = ModulateChannel(a, o.a);
    r = ModulateChannel(r, o.r);
    g = ModulateChannel(g, o.g);
    b = ModulateChannel(b, o.b);
  }
  // Parses the XML form. "" is transparent black; "#a r g b" lists channels (missing ones 255,
  // each clamped to 0..255); anything else is read like strtol as one packed number, saturated to
  // 32 bits.
  static Color FromString(const std::wstring& text) {
    if (text.empty()) return Color(0, 0, 0, 0);
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blanks = [&] {
      while (i < n && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    };
    // Reads one integer (decimal, or "0x" hexadecimal, or octal with a leading 0 when `anyBase`).
    auto number = [&](bool anyBase, long long& out) {
      blanks();
      bool negative = false;
      if (i < n && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
      int base = 10;
      if (anyBase && i + 1 < n && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
      } else if (anyBase && i < n && text[i] == L'0') {
        base = 8;
      }
      long long value = 0;
      bool any = false;
      for (; i < n; ++i) {
        const wchar_t c = text[i];
        int digit = -1;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        if (digit < 0 || digit >= base) break;
        any = true;
        if (value <= 0xFFFFFFFFLL) value = value * base + digit;
      }
      if (negative) value = -value;
      if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
      if (value < -0x80000000LL) value = -0x80000000LL;
      out = value;
      return any;
    };
    if (text[0] == L'#') {
      i = 1;
      int channels[4] = {255, 255, 255, 255};  // alpha, red, green, blue
      for (int k = 0; k < 4; ++k) {
        long long v = 0;
        if (!number(true, v)) break;
        channels[k] = Clamp255(static_cast<int>(v));
      }
      return Color(channels[1], channels[2], channels[3], channels[0]);
    }
    long long v = 0;
    number(false, v);
    return FromPacked(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
  }

  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }

 private:
  static int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
  static int ModulateChannel(int x, int y) {
    const long long v = static_cast<long long>(x) * y / 255;
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
  }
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
