/*
 * Converts text between UTF-8 bytes, 32-bit wide strings and UTF-16. Both narrow directions rest
 * on one escape rule: a byte outside valid UTF-8 is stored as a low surrogate code point, which
 * valid UTF-8 can't produce, and is turned back into that byte on the way out. The UTF-16LE
 * functions go through UTF-16 code units and add only the byte order. No state is kept between
 * calls.
 */
#include "framework/base/TextConv.h"

#include <cwchar>

namespace wz::misc {

namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // escaped byte b -> U+DC00 + b (b >= 0x80)

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes do not form one.
std::size_t ValidSequence(const unsigned char* p, std::size_t left, char32_t& cp) {
  unsigned char c = p[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  char32_t v;
  // 0xC0 and 0xC1 could only start overlong forms, and 0x80..0xBF are continuation bytes, so none
  // of them may lead a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut short at the end of the buffer is never read past
  // it.
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    v = (v << 6) | (p[i] & 0x3F);
  }
  // Reject overlong forms, surrogates and values above U+10FFFF.
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  // Written only on success; after a return of 0 the caller must not use cp.
  cp = v;
  return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::size_t DecodeUtf8(const char* text, std::size_t left, char32_t& codePoint) {
  if (left == 0) return 0;
  return ValidSequence(reinterpret_cast<const unsigned char*>(text), left, codePoint);
}

std::wstring AnsiToWide(const char* text, std::size_t length) {
  std::wstring out;
  out.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < length) {
    char32_t cp;
    std::size_t n = ValidSequence(p + i, length - i, cp);
    if (n == 0) {
      // A byte here is at least 0x80, since ASCII is valid by itself: 0xE9 becomes U+DCE9. Only
      // this one byte is skipped, so a valid sequence right after it is still found.
      out.push_back(static_cast<wchar_t>(kEscapeBase + p[i]));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(cp));
      i += n;
    }
  }
  return out;
}

std::wstring AnsiToWide(const std::string& text) { return AnsiToWide(text.data(), text.size()); }
std::wstring AnsiToWide(const char* text) { return text ? AnsiToWide(text, std::char_traits<char>::length(text)) : std::wstring(); }

std::string WideToAnsi(const wchar_t* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    // Must come before the surrogate test below, whose range includes the escapes; otherwise they
    // would become U+FFFD and the original bytes would be lost.
    if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
      out.push_back(static_cast<char>(cp - kEscapeBase));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

std::string WideToAnsi(const std::wstring& text) { return WideToAnsi(text.data(), text.size()); }
std::string WideToAnsi(const wchar_t* text) { return text ? WideToAnsi(text, std::wcslen(text)) : std::string(); }

std::u16string WideToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    char32_t cp = static_cast<char32_t>(wc);
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits give 0xD83D, the lower ten 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::wstring Utf16ToWide(const char16_t* units, std::size_t count) {
  std::wstring out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    // Only a high unit directly followed by a low one is joined. An unpaired surrogate passes
    // through unchanged, as it does in WideToUtf16.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      out.push_back(static_cast<wchar_t>(cp));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

std::wstring Utf16ToWide(const std::u16string& units) { return Utf16ToWide(units.data(), units.size()); }

void AppendUtf16LE(std::string& out, const std::wstring& text) {
  for (char16_t u : WideToUtf16(text)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
}

std::wstring Utf16LEToWide(const unsigned char* bytes, std::size_t byteCount) {
  std::u16string units;
  units.reserve(byteCount / 2);
  // Testing i + 1 keeps the high byte's read inside the buffer when the count is odd.
  for (std::size_t i = 0; i + 1 < byteCount; i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return Utf16ToWide(units);
}

}  // namespace wz::misc
