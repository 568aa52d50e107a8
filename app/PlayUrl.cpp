#include "app/PlayUrl.h"

#include <cctype>
#include <cstdint>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "platform/os/File.h"
#include "platform/os/Process.h"

namespace q5 {

namespace {

constexpr std::uint64_t kMaxShortcutSize = 64 * 1024;

std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

bool ParsePlayUrl(const std::string& text, std::string& url) {
  url.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (!StartsWithNoCase(line, "URL=")) continue;
    const std::string address = Trim(line.substr(4));
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) return false;
    for (unsigned char c : address)
      if (c <= 0x20 || c == 0x7f) return false;
    if (address.size() <= (StartsWithNoCase(address, "https://") ? 8u : 7u)) return false;
    url = address;
    return true;
  }
  return false;
}

bool OpenPlayUrl(const std::string& path) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path) || !file.GetSize(size)) return false;
  if (size > kMaxShortcutSize) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogWarning, L"%s: larger than 64 KB, not opened",
                        wz::misc::AnsiToWide(path).c_str());
    return false;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  text.resize(file.ReadFully(text.data(), text.size()));
  std::string url;
  if (!ParsePlayUrl(text, url)) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogWarning, L"%s: no http or https address, not opened",
                        wz::misc::AnsiToWide(path).c_str());
    return false;
  }
  return wz::os::OpenWithDesktop(url);
}

}  // namespace q5
