#pragma once
// Text in a single-byte character set (windows-1252, ISO-8859-1, ISO-8859-15 and the like), as a
// file's XML declaration names it, converted to UTF-8. The sets come from the C library's
// converter, which knows them under all their names; plain functions, safe on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wz::misc {

// The code points of the 256 bytes of a single-byte character set, named as a file's XML
// declaration or the system's converter names it ("windows-1252", "latin1", "ISO-8859-15", in any
// case): -1 for a byte the set leaves undefined. False when the system knows no set of that name,
// when its characters take more than one byte (or depend on a shift state), or when it does not
// keep the bytes below 0x80 as ASCII.
bool SingleByteCharset(const std::string& name, std::array<std::int32_t, 256>& codePoints);

// Bytes of such a set as UTF-8; a byte the set leaves undefined becomes the byte 0xFF, which no
// UTF-8 reader takes for a character.
std::string SingleByteToUtf8(const char* text, std::size_t length, const std::array<std::int32_t, 256>& codePoints);

}  // namespace wz::misc
