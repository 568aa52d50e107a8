// The settings readers' number conversions (TextToFloat, TextToInt) take a shortcut for plain
// decimal text; whatever the text, they must give what boost::lexical_cast gives, or throw
// where it throws.

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"

namespace {

// Runs both conversions and compares the outcome, including whether they threw. Exceptions other
// than bad_lexical_cast escape and fail the test.
template <class T, class Convert>
void ExpectSameAsLexicalCast(const std::wstring& text, Convert convert) {
  bool castThrew = false, ownThrew = false;
  T cast{}, own{};
  try {
    // lexical_cast throws on empty text, whereas the settings readers are expected to return zero
    // for it.
    cast = text.empty() ? T{} : boost::lexical_cast<T>(text);
  } catch (const boost::bad_lexical_cast&) {
    castThrew = true;
  }
  try {
    own = convert(text);
  } catch (const boost::bad_lexical_cast&) {
    ownThrew = true;
  }
  const std::string shown(text.begin(), text.end());
  ASSERT_EQ(ownThrew, castThrew) << shown;
  if (castThrew) return;
  if constexpr (std::is_floating_point_v<T>) {
    // NaN values may differ in their bits, so both merely have to be NaN.
    if (std::isnan(cast)) {
      EXPECT_TRUE(std::isnan(own)) << shown;
      return;
    }
    // Comparing bytes tells -0 from 0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&own, &cast, sizeof(T)), 0) << shown << ": " << own << " vs " << cast;
  } else {
    EXPECT_EQ(own, cast) << shown;
  }
}

TEST(TextToNumber, AgreesWithLexicalCast) {
  // Includes the int limits and their neighbours, values around the float range, and 16777217,
  // which is 2^24 + 1 and has no exact float.
  const std::vector<std::wstring> texts = {
      L"", L"0", L"-0", L"00012", L"1", L"-1", L"0.5", L"-0.75", L"3.25", L"1e3", L"1E-3", L"2.5e+2", L"1e39",
      L"-1e39", L"3.4028235e38", L"3.4028236e38", L"3.5e38", L"1e-38", L"1e-45", L"1e-50", L"0e99", L"0.0000",
      L"1.", L".5", L"+5", L" 5", L"5 ", L"5e", L"1.5.5", L"nan", L"inf", L"-inf", L"abc", L"12abc", L"0x10",
      L"123456789", L"-123456789", L"1234567890", L"2147483647", L"-2147483648", L"2147483648", L"99999999999",
      L"0.1", L"16777217", L"1.00000005960464477539", L"123456789012345678901234567890123456789012345",
      L"-", L"e5", L"1e", L"1e+", L"--1"};
  for (const std::wstring& text : texts) {
    ExpectSameAsLexicalCast<float>(text, wz::core::TextToFloat);
    ExpectSameAsLexicalCast<int>(text, wz::core::TextToInt);
  }
  std::mt19937 random(7);
  const wchar_t alphabet[] = L"0123456789-+.eE ";
  for (int round = 0; round < 20000; ++round) {
    std::wstring text;
    const int length = 1 + static_cast<int>(random() % 14);
    // Subtracting 1 leaves the terminating null out of the draw.
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
    ExpectSameAsLexicalCast<float>(text, wz::core::TextToFloat);
    ExpectSameAsLexicalCast<int>(text, wz::core::TextToInt);
    // A failed ASSERT only returns from the helper, so the loop has to stop itself or one bug
    // could be reported thousands of times.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
