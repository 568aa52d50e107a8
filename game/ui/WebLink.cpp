/*
 * Passes a web address to the desktop, or to a replacement function, once it has been checked. The
 * two opening functions differ only in where the address comes from: a string given by the caller,
 * or the text of a small file run through ParseShortcutUrl. Both depend on IsOpenableWebAddress
 * and both finish at Opener(), the one piece of state kept between calls.
 */
#include "game/ui/WebLink.h"

#include <cctype>
#include <cstdint>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "platform/os/File.h"
#include "platform/os/Process.h"

namespace q5 {

namespace {

constexpr std::uint64_t kMaxShortcutSize = 64 * 1024;

WebOpener& Opener() {
  static WebOpener opener;
  return opener;
}

// A CR is cut only at the end, where splitting a CR LF line at its LF leaves it.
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
    // std::tolower is undefined for negative values, hence the casts to unsigned char.
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

void LogRefusal(const wchar_t* format, const std::wstring& what) {
  wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogWarning, format, what.c_str());
}

}  // namespace

bool IsOpenableWebAddress(const std::string& address) {
  std::size_t scheme = 0;
  if (StartsWithNoCase(address, "https://"))
    scheme = 8;
  else if (StartsWithNoCase(address, "http://"))
    scheme = 7;
  else
    return false;
  if (address.size() <= scheme) return false;
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would count as
  // control characters.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool ParseShortcutUrl(const std::string& text, std::string& url) {
  url.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    // Steps past the LF. On the last line end is text.size(), so start exceeds it and the loop
    // ends.
    start = end + 1;
    if (!StartsWithNoCase(line, "URL=")) continue;
    const std::string address = Trim(line.substr(4));
    // The first "URL=" line decides; later ones are not tried.
    if (!IsOpenableWebAddress(address)) return false;
    url = address;
    return true;
  }
  return false;
}

bool OpenWebAddress(const std::wstring& address) {
  const std::string narrow = wz::misc::WideToUtf8(address);
  if (!IsOpenableWebAddress(narrow)) {
    LogRefusal(L"Web address refused, not http or https: %s", address.substr(0, 256));
    return false;
  }
  const WebOpener& opener = Opener();
  return opener ? opener(narrow) : wz::os::OpenWithDesktop(narrow);
}

bool OpenShortcutFile(const std::string& path) {
  const std::wstring wide = wz::misc::AnsiToWide(path);
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path) || !file.GetSize(size)) return false;
  if (size > kMaxShortcutSize) {
    LogRefusal(L"%s: larger than 64 KB, not opened", wide);
    return false;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  // Drops the tail when fewer bytes were read than the size promised.
  text.resize(file.ReadFully(text.data(), text.size()));
  std::string url;
  if (!ParseShortcutUrl(text, url)) {
    LogRefusal(L"%s: no http or https address, not opened", wide);
    return false;
  }
  const WebOpener& opener = Opener();
  return opener ? opener(url) : wz::os::OpenWithDesktop(url);
}

void SetWebOpener(WebOpener opener) { Opener() = std::move(opener); }

}  // namespace q5
