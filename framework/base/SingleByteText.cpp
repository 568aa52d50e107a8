#include "framework/base/SingleByteText.h"

#include <cerrno>
#include <cstring>

#include <iconv.h>

#include "framework/base/TextConv.h"

namespace wz::misc {

bool SingleByteCharset(const std::string& name, std::array<std::int32_t, 256>& codePoints) {
  // Names as an XML declaration writes them: the converter would also take options after "/".
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-' || c == ':'))
      return false;
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  bool single = true;
  for (int byte = 0; byte < 256 && single; ++byte) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    char in = static_cast<char>(byte);
    char out[16];
    char* from = &in;
    char* to = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    if (iconv(converter, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
      // Undefined in the set; any other failure (a byte that only begins a character) is no
      // single-byte set, and neither is one that leaves an ASCII byte undefined.
      single = errno == EILSEQ && byte >= 0x80;
      codePoints[byte] = -1;
      continue;
    }
    // Exactly one character, which keeps ASCII as it is.
    single = inLeft == 0 && sizeof out - outLeft == 4;
    if (!single) break;
    const auto* unit = reinterpret_cast<const unsigned char*>(out);
    codePoints[byte] = static_cast<std::int32_t>(unit[0] | unit[1] << 8 | unit[2] << 16 | unit[3] << 24);
    if (byte < 0x80 && codePoints[byte] != byte) single = false;
  }
  iconv_close(converter);
  return single;
}

std::string SingleByteToUtf8(const char* text, std::size_t length, const std::array<std::int32_t, 256>& codePoints) {
  // Each byte's UTF-8, made once.
  char encoded[256][4];
  unsigned char encodedLength[256];
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8;
    if (byte < 0x80) {
      utf8.assign(1, static_cast<char>(byte));
    } else if (codePoints[byte] < 0) {
      utf8.assign(1, '\xFF');
    } else {
      const wchar_t character = static_cast<wchar_t>(codePoints[byte]);
      utf8 = WideToUtf8(std::wstring(1, character));
    }
    encodedLength[byte] = static_cast<unsigned char>(utf8.size() < 4 ? utf8.size() : 4);
    std::memcpy(encoded[byte], utf8.data(), encodedLength[byte]);
  }
  std::string out;
  out.reserve(length + length / 8);
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out.append(encoded[byte], encodedLength[byte]);
  }
  return out;
}

}  // namespace wz::misc
