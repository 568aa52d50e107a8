/*
 * Checks conversions between bytes and wide text in both directions, for UTF-8 and little-endian
 * UTF-16.
 */
#include "framework/core/TextConv.h"

#include <gtest/gtest.h>

using namespace wz::misc;

TEST(TextConv, Utf8RoundTripsValidAndInvalidBytes) {
  // A byte that is not valid UTF-8 becomes 0xDC00 plus its value, so 0xE9 turns into 0xDCE9. Each
  // bad byte gets its own character, which lets the way back restore the exact bytes.
  struct Case {
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {"abc", L"abc"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"caf\xE9", std::wstring(L"caf") + static_cast<wchar_t>(0xDCE9)},  // Latin-1 byte
      {"\xC0\xAF", std::wstring{static_cast<wchar_t>(0xDCC0), static_cast<wchar_t>(0xDCAF)}},  // overlong
      {"\xE2\x82", std::wstring{static_cast<wchar_t>(0xDCE2), static_cast<wchar_t>(0xDC82)}},  // truncated
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(WideToAnsi(AnsiToWide(c.narrow)), c.narrow);
  }
}

TEST(TextConv, Utf16LEKeepsSurrogatePairs) {
  std::wstring text = std::wstring(L"A\u00E9") + static_cast<wchar_t>(0x1F600);
  std::string bytes;
  AppendUtf16LE(bytes, text);
  // Two characters take 2 bytes each and the surrogate pair takes 4. 0x1F600 minus 0x10000 is
  // 0xF600, whose upper ten bits, 0x3D, give 0xD83D.
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 'A');
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xE9);
  EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0xD8);  // high surrogate 0xD83D, little-endian
  EXPECT_EQ(Utf16LEToWide(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), text);
  // An odd trailing byte is ignored.
  EXPECT_EQ(Utf16LEToWide(reinterpret_cast<const unsigned char*>(bytes.data()), 3), L"A");
}
