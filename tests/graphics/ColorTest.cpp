// Colour: packed form, both XML forms, saturation and modulation.

#include <gtest/gtest.h>

#include <climits>

#include "framework/base/Color.h"

namespace wz::graphics {
namespace {

TEST(Color, ParsesBothXmlForms) {
  struct Case {
    const wchar_t* text;
    int a, r, g, b;
  };
  const Case cases[] = {
      {L"#128 255 0 0", 128, 255, 0, 0},
      {L"#100", 100, 255, 255, 255},  // channels not given stay 255
      {L"#", 255, 255, 255, 255},
      {L"#0x80 010 7 1", 128, 8, 7, 1},  // C "%i": hexadecimal and octal prefixes
      // Channels are clamped to 0..255 where they are read.
      {L"#9000000 255 255 255", 255, 255, 255, 255},
      {L"#-1 256 -2147483648 99999999999", 0, 255, 0, 255},
      {L"", 0, 0, 0, 0},
      {L"-16777216", 255, 0, 0, 0},  // the packed 0xFF000000 read as a signed number
      {L"  +305419896xyz", 0x12, 0x34, 0x56, 0x78},
      {L"99999999999", 127, 255, 255, 255},  // saturates at 0x7FFFFFFF
      {L"-99999999999", 128, 0, 0, 0},       // and at the smallest value
      {L"abc", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Color color = Color::FromString(c.text);
    EXPECT_EQ(color, Color(c.r, c.g, c.b, c.a)) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(Color, PacksAlphaRedGreenBlue) {
  const Color c = Color::FromPacked(0x80FF1020u);
  EXPECT_EQ(c, Color(0xFF, 0x10, 0x20, 0x80));
  EXPECT_EQ(c.GetPacked(), 0x80FF1020u);
  Color set;
  set.SetARGB(1, 2, 3, 4);
  EXPECT_EQ(set.GetPacked(), 0x01020304u);
  set.SetPacked(0xFF000000u);
  EXPECT_EQ(set, Color(0, 0, 0, 255));
}

TEST(Color, SaturatesAndModulates) {
  Color c(300, -5, 128, 256);
  c.Saturate();
  EXPECT_EQ(c, Color(255, 0, 128, 255));
  Color m(255, 128, 100, 200);
  m.Modulate(Color(128, 128, 255, 255));
  EXPECT_EQ(m, Color(128, 64, 100, 200));  // integer part of x * y / 255
  // Channels stored outside 0..255 (set by code, not read from data) cannot overflow the product;
  // the result stays within 0..255.
  Color big(INT_MAX, INT_MIN, 9000000, 9000000);
  big.Modulate(Color(255, INT_MAX, -1, 255));
  EXPECT_EQ(big, Color(255, 0, 0, 255));
}

}  // namespace
}  // namespace wz::graphics
