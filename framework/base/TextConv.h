#pragma once
// Conversions between the program's wide strings (32-bit wchar_t on Linux) and the byte
// encodings of its edges: UTF-8 (files, Lua, network, and the "ANSI code page" of the stored
// formats) and UTF-16LE (stored formats and wire protocols that keep the Windows layout).

#include <cstddef>
#include <string>

namespace wz::misc {

// Narrow (UTF-8) to wide. Bytes that are not part of a valid UTF-8 sequence are kept as the
// code points U+DC80..U+DCFF, so that a narrow -> wide -> narrow round trip returns every byte
// unchanged, also for texts written in another code page.
std::wstring AnsiToWide(const char* text, std::size_t length);
std::wstring AnsiToWide(const std::string& text);
std::wstring AnsiToWide(const char* text);

// Wide to narrow (UTF-8); the escaped code points U+DC80..U+DCFF become their original byte.
std::string WideToAnsi(const wchar_t* text, std::size_t length);
std::string WideToAnsi(const std::wstring& text);
std::string WideToAnsi(const wchar_t* text);

// The program speaks UTF-8 wherever the stored formats say "ANSI code page", so the UTF-8
// names are the same conversions under the name the call site means.
inline std::wstring Utf8ToWide(const std::string& text) { return AnsiToWide(text); }
inline std::string WideToUtf8(const std::wstring& text) { return WideToAnsi(text); }

// Decodes the one valid UTF-8 sequence at `text` (at most `left` bytes are read): its length
// (1..4) with the code point in `codePoint`, or 0 when the bytes there form no valid sequence
// (a stray or cut-short byte, an overlong form, a surrogate, a value above U+10FFFF).
std::size_t DecodeUtf8(const char* text, std::size_t left, char32_t& codePoint);

// Wide <-> UTF-16 code units (surrogate pairs for code points above U+FFFF).
std::u16string WideToUtf16(const std::wstring& text);
std::wstring Utf16ToWide(const char16_t* units, std::size_t count);
std::wstring Utf16ToWide(const std::u16string& units);

// UTF-16LE bytes: appends the little-endian encoding of the text (no terminator, no BOM).
void AppendUtf16LE(std::string& out, const std::wstring& text);
// Reads `byteCount` bytes of UTF-16LE (an odd last byte is ignored).
std::wstring Utf16LEToWide(const unsigned char* bytes, std::size_t byteCount);

}  // namespace wz::misc
