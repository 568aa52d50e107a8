#include "framework/core/OsUtils.h"

#include <zlib.h>

#include <array>
#include <climits>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"
#include "platform/os/System.h"
#include "platform/window/Window.h"

namespace wz::misc {

namespace {

constexpr std::size_t kCopyChunk = 32768;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::string ToNative(const std::wstring& path) { return WideToAnsi(path); }

// A component of a path and the separators written before it.
struct PathComponent {
  std::wstring separators;
  std::wstring name;
};

// The path with its "." components dropped and each ".." taking away the component before it, on
// the text alone. The separators of the components that stay are kept as written. A ".." with
// nothing before it stays in a relative path and goes in an absolute one (the root is its own
// parent); a path that resolves to nothing is ".".
std::wstring ResolveDotComponents(const std::wstring& path) {
  std::size_t at = 0;
  while (at < path.size() && IsSeparator(path[at])) ++at;
  const std::wstring root = path.substr(0, at);
  std::vector<PathComponent> kept;
  std::wstring separators;  // those before the component read next; at the end, the trailing ones
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::wstring name = path.substr(at, end - at);
    if (name == L"..") {
      if (!kept.empty() && kept.back().name != L"..") {
        kept.pop_back();
      } else if (root.empty()) {
        kept.push_back({separators, std::move(name)});
      }
    } else if (name != L".") {
      kept.push_back({separators, std::move(name)});
    }
    at = end;
    while (at < path.size() && IsSeparator(path[at])) ++at;
    separators = path.substr(end, at - end);
  }
  if (kept.empty()) return root.empty() && !path.empty() ? std::wstring(L".") : root;
  // The first component that stays follows the root directly, without the separators that parted
  // it from a dropped one.
  std::wstring resolved = root + kept.front().name;
  for (std::size_t i = 1; i < kept.size(); ++i) resolved += kept[i].separators + kept[i].name;
  return resolved + separators;
}

// Appends to or atomically replaces the file with the bytes.
bool WriteBytes(const std::wstring& path, const char* data, std::size_t size, bool append) {
  if (size > 0 && !data) return false;
  if (append) {
    wz::os::CFile file;
    if (!file.OpenAppend(ToNative(path))) return false;
    bool written = file.Write(data, size);
    return file.Close() && written;
  }
  wz::os::CAtomicFileWriter writer;
  if (!writer.Open(ToNative(path))) return false;
  writer.Write(data, size);
  return writer.Commit();
}

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// The "host:port" part of a proxy URL such as "http://user:secret@proxy:3128/".
std::wstring ProxyHostPort(const std::string& url) {
  std::string text = url;
  std::size_t scheme = text.find("://");
  if (scheme != std::string::npos) text.erase(0, scheme + 3);
  std::size_t path = text.find('/');
  if (path != std::string::npos) text.erase(path);
  std::size_t credentials = text.rfind('@');
  if (credentials != std::string::npos) text.erase(0, credentials + 1);
  return AnsiToWide(text);
}

}  // namespace

WindowsVersion GetWindowsVersion() { return WindowsVersion{}; }

void SetNamedFullAccess(const std::wstring& /*path*/, bool /*inherit*/) {}

void CreateFolderForFile(const std::wstring& path) {
  std::size_t split = path.find_last_of(L"\\/");
  if (split == std::wstring::npos || split == 0) return;
  wz::os::CreateFolders(ToNative(path.substr(0, split)));
}

bool WriteFile(const std::wstring& path, const std::wstring& text, bool append, bool unicode) {
  CreateFolderForFile(path);
  const std::wstring content(text.c_str());  // up to the first zero
  std::string bytes;
  if (unicode) {
    if (!append) bytes = "\xFF\xFE";
    AppendUtf16LE(bytes, content);
  } else {
    for (char c : WideToAnsi(content)) {
      if (c == '\n') bytes.push_back('\r');
      bytes.push_back(c);
    }
  }
  return WriteBytes(path, bytes.data(), bytes.size(), append);
}

bool WriteFile(const std::wstring& path, const char* data, unsigned int size, bool append) {
  CreateFolderForFile(path);
  return WriteBytes(path, data, size, append);
}

bool ShDeleteFile(const std::wstring& path) {
  if (path.empty()) return false;
  return wz::os::MoveToTrash(ToNative(path));
}

std::wstring AppendPath(const std::wstring& first, const std::wstring& second) {
  if (first.empty()) return ResolveDotComponents(second);
  if (second.empty()) return ResolveDotComponents(first);
  std::size_t end = first.size();
  while (end > 0 && IsSeparator(first[end - 1])) --end;
  std::size_t start = 0;
  while (start < second.size() && IsSeparator(second[start])) ++start;
  return ResolveDotComponents(first.substr(0, end) + L'/' + second.substr(start));
}

bool CheckExistPath(const std::wstring& path) { return wz::os::PathExists(ToNative(path)); }

std::uint32_t CalcCRC(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

int CalcFileCRC(const std::wstring& path) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(ToNative(path)) || !file.GetSize(size)) return -1;
  std::vector<unsigned char> buffer;
  std::uint64_t total = 0;
  try {
    buffer.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    size = 1;  // report the file as not read
  }
  total = file.ReadFully(buffer.data(), buffer.size());
  if (total != size) {
    std::printf("crc: file \"%s\" was not read properly\n", ToNative(path).c_str());
    return -1;
  }
  return static_cast<int>(CalcCRC(buffer.data(), buffer.size()));
}

bool Compress(const std::wstring& source, const std::wstring& target) {
  wz::os::CFile input;
  if (!input.OpenRead(ToNative(source))) return false;
  wz::os::CAtomicFileWriter output;
  if (!output.Open(ToNative(target))) return false;
  int descriptor = output.DuplicateDescriptor();
  gzFile gz = descriptor >= 0 ? gzdopen(descriptor, "wb6") : nullptr;
  if (!gz) {
    wz::os::CloseDescriptor(descriptor);
    return false;
  }
  std::vector<char> chunk(kCopyChunk);
  bool ok = true;
  for (;;) {
    long long got = input.Read(chunk.data(), chunk.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (gzwrite(gz, chunk.data(), static_cast<unsigned>(got)) != static_cast<int>(got)) {
      ok = false;
      break;
    }
  }
  if (gzclose(gz) != Z_OK) ok = false;
  if (!ok) output.SetFailed();
  return output.Commit();
}

bool Uncompress(const std::wstring& source, const std::wstring& target) {
  wz::os::CFile input;
  if (!input.OpenRead(ToNative(source))) return false;
  int descriptor = input.DuplicateDescriptor();
  gzFile gz = descriptor >= 0 ? gzdopen(descriptor, "rb") : nullptr;
  if (!gz) {
    wz::os::CloseDescriptor(descriptor);
    return false;
  }
  wz::os::CAtomicFileWriter output;
  if (!output.Open(ToNative(target))) {
    gzclose(gz);
    return false;
  }
  std::vector<char> chunk(kCopyChunk);
  bool ok = true;
  for (;;) {
    int got = gzread(gz, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!output.Write(chunk.data(), static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  // A stream that ends early reports its error when it is closed.
  if (gzclose(gz) != Z_OK) ok = false;
  if (!ok) output.SetFailed();
  return output.Commit();
}

bool GetClipboardText(std::wstring& text) { return wz::window::GetClipboardText(text); }

bool SetClipboardText(const std::wstring& text) { return wz::window::SetClipboardText(text); }

bool ParseProxyEntry(const std::wstring& entry, std::wstring& scheme, std::wstring& host, int& port) {
  std::size_t equals = entry.find(L'=');
  std::size_t hostStart = equals == std::wstring::npos ? 0 : equals + 1;
  scheme = equals == std::wstring::npos ? std::wstring() : entry.substr(0, equals);
  std::size_t colon = entry.find(L':', hostStart);
  std::size_t hostEnd = colon == std::wstring::npos ? entry.size() : colon;
  if (colon != std::wstring::npos && colon + 1 < entry.size())
    port = wz::core::ParseLeadingInt(std::wstring_view(entry).substr(colon + 1));
  host = entry.substr(hostStart, hostEnd - hostStart);
  return !host.empty();
}

bool ParseProxyList(const std::wstring& list, ProxySettings& settings) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(L';', start);
    const std::wstring entry = list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    std::wstring scheme, host;
    int port = settings.Port;
    if (ParseProxyEntry(entry, scheme, host, port) && (scheme.empty() || scheme == L"http")) {
      settings.Host = host;
      settings.Port = port;
      return true;
    }
    if (end == std::wstring::npos) return false;
    start = end + 1;
  }
}

bool GetProxySettings(ProxySettings& settings) {
  std::string http, https, noProxy;
  bool hasHttp = wz::os::GetEnvironmentValue("http_proxy", http) && !http.empty();
  bool hasHttps = (wz::os::GetEnvironmentValue("https_proxy", https) ||
                   wz::os::GetEnvironmentValue("HTTPS_PROXY", https)) &&
                  !https.empty();
  if (!hasHttp && !hasHttps) return false;
  if (!wz::os::GetEnvironmentValue("no_proxy", noProxy)) wz::os::GetEnvironmentValue("NO_PROXY", noProxy);
  settings.Enable = noProxy != "*";
  std::wstring list;
  if (hasHttps) list += L"https=" + ProxyHostPort(https);
  if (hasHttp) list += (list.empty() ? L"http=" : L";http=") + ProxyHostPort(http);
  return ParseProxyList(list, settings);
}

std::wstring GuidToString(const unsigned char guid[16]) {
  const std::uint32_t data1 = static_cast<std::uint32_t>(guid[0]) | static_cast<std::uint32_t>(guid[1]) << 8 |
                              static_cast<std::uint32_t>(guid[2]) << 16 | static_cast<std::uint32_t>(guid[3]) << 24;
  const unsigned data2 = static_cast<unsigned>(guid[4]) | static_cast<unsigned>(guid[5]) << 8;
  const unsigned data3 = static_cast<unsigned>(guid[6]) | static_cast<unsigned>(guid[7]) << 8;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                             static_cast<unsigned>(data1), data2, data3,
                             guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
  return AnsiToWide(text, static_cast<std::size_t>(length));
}

std::wstring CreateGuidString() {
  unsigned char guid[16];
  if (!wz::os::FillRandomBytes(guid, sizeof guid)) return std::wstring();
  guid[7] = static_cast<unsigned char>((guid[7] & 0x0F) | 0x40);  // version 4: random
  guid[8] = static_cast<unsigned char>((guid[8] & 0x3F) | 0x80);  // the standard variant
  return GuidToString(guid);
}

}  // namespace wz::misc
