/*
 * Compares the output of the printf-style formatters FormatA (narrow) and FormatW (wide) with
 * exact strings. In the table tests each row calls the formatter while the array is built, so the
 * loop after it only compares finished strings. The other tests cover a changed locale, huge
 * widths and precisions, and arguments that look like formats themselves.
 */
#include "framework/core/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/CommaLocale.h"

using wz::misc::FormatA;
using wz::misc::FormatW;

namespace {

struct WideCase {
  std::wstring got;
  std::wstring expected;
};

struct NarrowCase {
  std::string got;
  std::string expected;
};

}  // namespace

TEST(Format, WideStringRules) {
  // The same letter in two encodings: U+00E9 as one wide character and as the UTF-8 bytes C3 A9. A
  // narrow argument in a wide format must be decoded, so its two bytes come out as one character.
  const wchar_t* wide = L"w\u00E9";
  const char* narrow = "n\xC3\xA9";
  const WideCase cases[] = {
      {FormatW(L"[%s]", wide), L"[w\u00E9]"},  // %s in a wide format is wide
      {FormatW(L"[%S]", narrow), L"[n\u00E9]"},  // %S is the other width
      {FormatW(L"[%hs]", narrow), L"[n\u00E9]"},
      {FormatW(L"[%ls]", wide), L"[w\u00E9]"},
      {FormatW(L"[%c%C]", L'x', 'y'), L"[xy]"},
      {FormatW(L"[%5s|%-5s|%.1s]", L"ab", L"cd", L"ef"), L"[   ab|cd   |e]"},
      {FormatW(L"[%*s]", 4, L"a"), L"[   a]"},
      {FormatW(L"[%-*s]", 3, L"a"), L"[a  ]"},
      {FormatW(L"[%*s]", -3, L"a"), L"[a  ]"},  // negative width means left-aligned
      {FormatW(L"[%.*s]", 2, L"abcdef"), L"[ab]"},
      {FormatW(L"[%s]", static_cast<const wchar_t*>(nullptr)), L"[(null)]"},
      {FormatW(L"CSettings::LoadXml failed on file %s", L"gui.xml"), L"CSettings::LoadXml failed on file gui.xml"},
      {FormatW(L"100%% %"), L"100% %"},  // an unfinished conversion stays as text
      {FormatW(L"%q %d", 5), L"%q 5"},    // an unknown conversion stays as text
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, NarrowStringRules) {
  // A wide argument is encoded as UTF-8 here. Precision cuts before width pads: %4.2s takes "xy"
  // from "xyz" and then puts two spaces in front.
  const NarrowCase cases[] = {
      {FormatA("[%s]", "n\xC3\xA9"), "[n\xC3\xA9]"},  // %s in a narrow format is narrow
      {FormatA("[%S]", L"w\u00E9"), "[w\xC3\xA9]"},
      {FormatA("[%ls|%hs]", L"a", "b"), "[a|b]"},
      {FormatA("[%c%C]", 'x', L'\u00E9'), "[x\xC3\xA9]"},
      {FormatA("[%-4s|%4.2s]", "ab", "xyz"), "[ab  |  xy]"},
      // Bytes that are not UTF-8 pass through a narrow format unchanged.
      {FormatA("%s", "caf\xE9"), "caf\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, Integers) {
  // Length modifiers narrow the value first: 70000 - 65536 = 4464 for %hd, 300 - 256 = 44 for
  // %hhd. A precision of 0 prints nothing for the value 0, and # adds no hex prefix to it.
  const NarrowCase cases[] = {
      {FormatA("%d %i %u", -5, 7, 4000000000u), "-5 7 4000000000"},
      {FormatA("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), "   42|42   |-0042|+42| 42"},
      {FormatA("%.3d|%06i|%0.2i|%.0d|", 7, 12, 3, 0), "007|000012|03||"},
      {FormatA("%x %X %#x %#X %o %#o", 255, 255, 255, 0, 8, 8), "ff FF 0xff 0 10 010"},
      {FormatA("%0.8x", 0x1ab), "000001ab"},
      {FormatA("%02X;", 10), "0A;"},
      {FormatA("%ld %lu", -2147483649L, 4294967296UL), "-2147483649 4294967296"},
      {FormatA("%lld %llu", std::numeric_limits<long long>::min(), std::numeric_limits<unsigned long long>::max()),
       "-9223372036854775808 18446744073709551615"},
      {FormatA("%hd %hu %hhd", 70000, 70000, 300), "4464 4464 44"},
      {FormatA("%zu %*d", static_cast<size_t>(12), 4, 3), "12    3"},
      {FormatA("%p", reinterpret_cast<void*>(0xABC)), "0000000000000ABC"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(FormatW(L"%i|%06i|%x", -3, 42, 0xbeef), L"-3|000042|beef");
}

TEST(Format, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  // 2.005 is stored slightly too small, so two decimals give 2.00, while the exact tie 2.5 rounds
  // to the even 2. %g changes to exponent form once the exponent reaches the default precision of
  // 6 or falls below -4: 100000 stays, 1000000 becomes 1e+06.
  const NarrowCase cases[] = {
      {FormatA("%f %.2f %.0f %.3f", 1.5, 2.005, 2.5, -0.25), "1.500000 2.00 2 -0.250"},
      {FormatA("%.*f|%.*f", 0, 2.0, 3, 0.5), "2|0.500"},
      {FormatA("%8.2f|%-8.2f|%08.2f|%+.1f", 3.14159, 3.14159, -3.14159, 1.0), "    3.14|3.14    |-0003.14|+1.0"},
      {FormatA("%e %.2E %#.0e", 12345.678, 0.000123, 5.0), "1.234568e+04 1.23E-04 5.e+00"},
      {FormatA("%g %g %g %g %G", 100000.0, 1000000.0, 0.0001, 0.00001, 1e-10), "100000 1e+06 0.0001 1e-05 1E-10"},
      {FormatA("%g %.3g %#g %g", 1.5, 3.14159, 1.5, 0.0), "1.5 3.14 1.50000 0"},
      {FormatA("%f %F %5.1f %e", inf, -inf, std::nan(""), -inf), "inf -INF   nan -inf"},
      {FormatA("%.1f", 1e20), "100000000000000000000.0"},
      {FormatA("%Lf", static_cast<long double>(0.5)), "0.500000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(FormatW(L"%.*f %.3f", 3, 1.0001, 2.0), L"1.000 2.000");
}

TEST(Format, NumbersIgnoreTheLocale) {
  wz::test::DecimalCommaLocale comma;
  // Without such a locale the checks below would pass and prove nothing, so the test skips
  // instead.
  if (!comma.IsActive()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  EXPECT_EQ(FormatA("%.3f %g %e", 0.5, 1.25, 2.5), "0.500 1.25 2.500000e+00");
  EXPECT_EQ(FormatW(L"%.3f", -0.25), L"-0.250");
}

TEST(Format, HugeFieldsAreBounded) {
  // A width or precision from data cannot make the result unbounded.
  std::string s = FormatA("%*d", 2000000000, 1);
  EXPECT_LE(s.size(), 70000u);
  // The last character shows that the number itself survives the limit on its padding.
  EXPECT_EQ(s.back(), '1');
  EXPECT_LE(FormatA("%.*f", 2000000000, 1.0).size(), 70010u);
}

TEST(Format, TextIsNotReinterpreted) {
  // A value that looks like a format is inserted as it stands.
  EXPECT_EQ(FormatW(L"%s", L"%s %d %n"), L"%s %d %n");
  // %n gives no text, and the null pointer passed for it must not be written to.
  EXPECT_EQ(FormatA("%s|%n", "%x", static_cast<int*>(nullptr)), "%x|");
}
