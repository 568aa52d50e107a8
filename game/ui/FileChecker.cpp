#include "game/ui/FileChecker.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include <zlib.h>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/ui/GameApplication.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;

void LogRefused(const std::wstring& name, const wchar_t* why) {
  wz::core::LogPrintW(wz::core::GetCoreLog(), 20, L"file check: \"%s\" is not checked: %s", name.c_str(), why);
}

// A whole decimal number in [low, high]; false for anything else (blanks, signs misplaced, text).
bool ParseDecimal(const std::wstring& text, long long low, long long high, long long& out) {
  if (text.empty() || text.size() > 12) return false;
  std::size_t i = 0;
  const bool negative = text[0] == L'-';
  if (negative || text[0] == L'+') i = 1;
  if (i == text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    value = value * 10 + (text[i] - L'0');
  }
  if (negative) value = -value;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// The name as a path below `root` when it is relative, holds no "..", and, links resolved,
// stays inside `root`; empty (logged) otherwise. `missing` is set when nothing exists there.
std::string ResolveInside(const std::wstring& name, const std::string& root, bool& missing) {
  missing = false;
  const std::string native = wz::os::NativePath(wz::misc::WideToUtf8(name));
  if (native.empty() || native.find('\0') != std::string::npos) {
    LogRefused(name, L"empty name");
    return std::string();
  }
  if (wz::os::IsAbsolutePath(native) || native[0] == '/' || native[0] == '~') {
    LogRefused(name, L"not a relative path");
    return std::string();
  }
  const fs::path relative(native);
  for (const fs::path& part : relative) {
    if (part == "..") {
      LogRefused(name, L"\"..\" in the path");
      return std::string();
    }
  }
  std::error_code error;
  const fs::path base = fs::canonical(fs::path(root), error);
  if (error) {
    LogRefused(name, L"the game folder cannot be resolved");
    return std::string();
  }
  const fs::path joined = base / relative;
  const fs::file_status linkStatus = fs::symlink_status(joined, error);
  if (linkStatus.type() == fs::file_type::not_found) {
    missing = true;
    return std::string();
  }
  const fs::path real = fs::canonical(joined, error);
  if (error) {
    // A dangling link or a folder on the way that cannot be entered.
    if (error == std::errc::no_such_file_or_directory) {
      LogRefused(name, L"a link to nothing");
    } else {
      LogRefused(name, L"the path cannot be resolved");
    }
    return std::string();
  }
  const std::string baseText = base.string();
  const std::string realText = real.string();
  const bool inside = realText.size() > baseText.size() && realText.compare(0, baseText.size(), baseText) == 0 &&
                      (baseText.back() == '/' || realText[baseText.size()] == '/');
  if (!inside) {
    LogRefused(name, L"outside the game folder");
    return std::string();
  }
  if (!fs::is_regular_file(fs::status(real, error))) {
    LogRefused(name, L"not a regular file");
    return std::string();
  }
  return realText;
}

// The whole list file; false when it cannot be read or is larger than a list can sensibly be.
bool ReadList(const std::wstring& listPath, std::vector<char>& bytes) {
  constexpr std::uint64_t kMaxList = 256u << 20;
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(wz::os::NativePath(wz::misc::WideToUtf8(listPath))) || !file.GetSize(size) || size > kMaxList)
    return false;
  bytes.clear();
  std::vector<char> chunk(kChunk);
  for (;;) {
    const long long got = file.Read(chunk.data(), chunk.size());
    if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > kMaxList) return false;
    if (got == 0) return true;
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
  }
}

}  // namespace

std::uint32_t CFileChecker::UpdateCRC(std::uint32_t crc, const void* bytes, std::size_t count) {
  // zlib's crc32 runs the same reflected table with the register inverted on entry and on exit.
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  crc = ~crc;
  while (count > 0) {
    const uInt step = count > (1u << 30) ? (1u << 30) : static_cast<uInt>(count);
    crc = static_cast<std::uint32_t>(crc32(crc, p, step));
    p += step;
    count -= step;
  }
  return ~crc;
}

CFileChecker::CFileChecker(const std::wstring& id) : wz::gui::CWidget(id, 0, 0) {}

CFileChecker::~CFileChecker() { Abort(); }

void CFileChecker::DoUpdate() {
  wz::gui::CWidget::DoUpdate();
  if (m_Paused.load() || !GetParent()) return;
  // Taken in one step: a change the worker makes while "changed" is being sent sets it again.
  if (m_Pending.exchange(false)) GetParent()->OnChildAction(L"changed", this);
}

void CFileChecker::Run(const std::wstring& listPath) {
  Abort();
  std::string root;
  if (IGameApplication* application = GetGameApplication()) {
    root = wz::os::NativePath(wz::misc::WideToUtf8(application->GetGameFolder()));
  }
  if (root.empty() && !wz::os::GetCurrentFolder(root)) root = ".";
  m_AbortRequest.store(false);
  // The worker sets these again; here too, so a caller never reads the previous check's end.
  m_State.store(StateChecking);
  m_Progress.store(0.0f);
  // Running before the worker starts, so an Abort right after Run waits for it.
  m_Running.store(true);
  m_Worker = std::thread([this, listPath, root] { Work(listPath, root); });
}

void CFileChecker::Abort() {
  m_AbortRequest.store(true);
  if (m_Worker.joinable()) m_Worker.join();
}

unsigned CFileChecker::EnumChangedFiles() const {
  std::lock_guard<std::mutex> lock(m_ChangedLock);
  return static_cast<unsigned>(m_Changed.size());
}

std::vector<CFileChecker::FileInfo> CFileChecker::GetChangedFiles() const {
  std::lock_guard<std::mutex> lock(m_ChangedLock);
  return m_Changed;
}

void CFileChecker::SetState(int state) {
  if (state < 0 || state >= 3) return;
  m_State.store(state);
  m_Pending.store(true);
}

void CFileChecker::SetProgress(float progress) {
  m_Progress.store(progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress);
  m_Pending.store(true);
}

void CFileChecker::Work(const std::wstring& listPath, const std::string& root) {
  m_Running.store(true);
  {
    std::lock_guard<std::mutex> lock(m_ChangedLock);
    m_Changed.clear();
  }
  SetState(StateChecking);
  SetProgress(0.0f);

  wz::core::CSettings list;
  // Read into memory rather than mapped: a list rewritten while it is read (a download, the next
  // Run's list) must not fault the process. A missing or damaged list leaves no "files".
  std::vector<char> bytes;
  if (!ReadList(listPath, bytes) || !list.ParseXmlBuffer(bytes.data(), bytes.size())) {
    wz::core::LogPrintW(wz::core::GetCoreLog(), 30, L"file check: the list \"%s\" cannot be read or is damaged",
                        listPath.c_str());
  }
  if (const wz::core::CSettingsGroup* files = list.GetChildRef(L"files")) {
    const std::vector<wz::core::SettingsGroupPtrT>& entries = files->GetChildren();
    const std::size_t n = entries.size();
    std::size_t i = 1;
    for (const wz::core::SettingsGroupPtrT& entry : entries) {
      if (m_AbortRequest.load()) {
        SetState(StateAborted);
        m_Running.store(false);
        return;
      }
      CheckEntry(*entry, root);
      SetProgress(static_cast<float>(static_cast<double>(i) / static_cast<double>(n)));
      ++i;
    }
  }
  // An abort during the last file's reading leaves that file unclassified: the check did not end.
  SetState(m_AbortRequest.load() ? StateAborted : StateCheckingEnded);
  if (m_State.load() == StateCheckingEnded) SetProgress(1.0f);
  m_Running.store(false);
}

void CFileChecker::CheckEntry(const wz::core::CSettingsGroup& entry, const std::string& root) {
  FileInfo info;
  if (entry.IsValue(L"location")) info.Location = entry.GetValue(L"location");
  if (entry.IsValue(L"name")) info.Name = entry.GetValue(L"name");
  if (entry.IsValue(L"zip")) info.Zip = entry.GetValue(L"zip") == L"true";
  bool numbersGood = true;
  long long number = 0;
  if (entry.IsValue(L"size")) {
    if (ParseDecimal(entry.GetValue(L"size"), 0, 0xFFFFFFFFll, number)) {
      info.Size = static_cast<std::uint32_t>(number);
    } else {
      numbersGood = false;
    }
  }
  std::uint32_t expected = 0;
  if (entry.IsValue(L"crc") && ParseDecimal(entry.GetValue(L"crc"), -2147483648ll, 2147483647ll, number)) {
    expected = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
  } else {
    numbersGood = false;  // no checksum of its own to compare with
  }

  bool missing = false;
  const std::string path = ResolveInside(info.Name, root, missing);
  bool changed = missing;
  if (!missing && !path.empty()) {
    std::uint32_t crc = 0;
    // Readability is its own flag: a file whose checksum is 0xFFFFFFFF compares like any other.
    if (StreamFileCRC(path, crc)) {
      changed = !numbersGood || crc != expected;
    } else if (m_AbortRequest.load()) {
      return;
    }
  } else if (!missing) {
    return;  // refused and logged: neither opened nor reported
  }
  if (!changed && !numbersGood) changed = true;
  if (changed) {
    std::lock_guard<std::mutex> lock(m_ChangedLock);
    m_Changed.push_back(info);
  }
}

bool CFileChecker::StreamFileCRC(const std::string& path, std::uint32_t& crc) const {
  wz::os::CFile file;
  if (!file.OpenRead(path)) return false;
  std::vector<unsigned char> buffer(kChunk);
  crc = 0;
  for (;;) {
    if (m_AbortRequest.load()) return false;
    const long long got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    crc = UpdateCRC(crc, buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace q5
