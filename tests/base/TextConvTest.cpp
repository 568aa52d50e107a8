/*
 * Checks the conversions between UTF-8 text, wide text and little-endian UTF-16 bytes, and the
 * decoder that reads a single UTF-8 sequence. Wide strings here hold one whole code point per
 * wchar_t, so U+1F600 is one element and becomes a surrogate pair only in UTF-16. Bytes that are
 * not valid UTF-8 are carried through the wide form, so the round trip gives back the same bytes.
 */
#include "framework/base/TextConv.h"

#include <gtest/gtest.h>

using namespace wz::misc;

TEST(TextConv, Utf8RoundTripsValidAndInvalidBytes) {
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
  // An undecodable byte b becomes the wide value 0xDC00 + b, a lone low surrogate that no valid
  // UTF-8 yields: 0xE9 gives 0xDCE9. This lets the way back restore the exact byte.
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(WideToAnsi(AnsiToWide(c.narrow)), c.narrow);
  }
}

TEST(TextConv, Utf16LEKeepsSurrogatePairs) {
  std::wstring text = std::wstring(L"A\u00E9") + static_cast<wchar_t>(0x1F600);
  std::string bytes;
  AppendUtf16LE(bytes, text);
  // Two bytes each for A and U+00E9, then four for the surrogate pair: 2 + 2 + 4 = 8.
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 'A');
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xE9);
  EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0xD8);  // high surrogate 0xD83D, little-endian
  EXPECT_EQ(Utf16LEToWide(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), text);
  // An odd trailing byte is ignored.
  EXPECT_EQ(Utf16LEToWide(reinterpret_cast<const unsigned char*>(bytes.data()), 3), L"A");
}

// One sequence at a time, as the window layer decodes typed text: the length of the valid
// sequence at the start, or 0; never a byte beyond `left`.
TEST(TextConv, DecodeUtf8ReadsOneSequenceWithinItsLimit) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t left;
    std::size_t length;
    char32_t codePoint;
  };
  const Case cases[] = {
      {"ascii", "a", 1, 1, U'a'},
      {"two bytes", "\xc3\xa9", 2, 2, 0xE9},
      {"three bytes", "\xe2\x82\xac", 3, 3, 0x20AC},
      {"four bytes", "\xf0\x9f\x98\x80", 4, 4, 0x1F600},
      {"cut by the limit", "\xe2\x82\xac", 2, 0, 0},
      {"nothing left", "a", 0, 0, 0},
      {"stray continuation", "\x82", 1, 0, 0},
      {"overlong slash", "\xc0\xaf", 2, 0, 0},
      {"overlong three bytes", "\xe0\x80\xaf", 3, 0, 0},
      {"surrogate", "\xed\xa0\x80", 3, 0, 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 4, 0, 0},
      {"lead then ascii", "\xc3" "a", 2, 0, 0},
  };
  for (const Case& c : cases) {
    char32_t codePoint = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.left, codePoint), c.length) << c.name;
    // With a length of 0 the code point has no agreed value, so it is not compared.
    if (c.length != 0) {
      EXPECT_EQ(codePoint, c.codePoint) << c.name;
    }
  }
}
