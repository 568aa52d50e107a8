#include "framework/core/DamagedFiles.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <mutex>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/FileSystem.h"
#include "platform/window/Window.h"

namespace wz::core {

namespace {

constexpr char kDamagedMark[] = ".damaged-";

struct Record {
  DamagedFile file;
  std::string key;          // the absolute, normal native path
  bool blocksWrites = false;  // damaged and not kept aside: nothing is written to the path
  bool keepPending = false;   // damaged, to be copied aside before the next write to the path
  bool refusalLogged = false;
  bool told = false;
};

struct Records {
  std::mutex lock;
  std::vector<Record> list;
};

Records& AllRecords() {
  static Records* const records = new Records();  // never destroyed: reports may come at exit
  return *records;
}

std::wstring AbsoluteCopyName(const std::string& kept) {
  return wz::misc::AnsiToWide(std::filesystem::absolute(kept).lexically_normal().string());
}

std::string KeyOf(const std::wstring& path) {
  const std::string native = wz::os::NativePath(wz::misc::WideToAnsi(MakeAbsolutePath(path)));
  return std::filesystem::path(native).lexically_normal().string();
}

Record* FindRecord(std::vector<Record>& list, const std::string& key) {
  for (Record& record : list)
    if (record.key == key) return &record;
  return nullptr;
}

bool StartsWith(const char* data, std::size_t size, const char* mark, std::size_t length) {
  return size >= length && std::memcmp(data, mark, length) == 0;
}

}  // namespace

std::wstring ParseUserXml(CSettingsGroup& target, const char* data, std::size_t size, XmlDeclaration declaration,
                          bool* parsed) {
  if (parsed) *parsed = false;
  if (!data || size == 0) return L"is empty";
  if (StartsWith(data, size, "\xFF\xFE", 2) || StartsWith(data, size, "\xFE\xFF", 2))
    return L"is UTF-16 text, not UTF-8";
  // Bytes the files never hold: what follows a NUL run is not what was written. Looked for only
  // where the file does not read whole: expat refuses a NUL byte anywhere, so a file it reads holds
  // none, and its one pass over the bytes is the only one.
  const char* const bytes = data;
  const std::size_t byteCount = size;
  const auto holdsNul = [bytes, byteCount] { return std::memchr(bytes, '\0', byteCount) != nullptr; };
  // A UTF-8 byte order mark is no damage.
  if (StartsWith(data, size, "\xEF\xBB\xBF", 3)) {
    data += 3;
    size -= 3;
  }
  // The declaration, where there is one, is whole too: "<?xml", its values quoted, "?>". Comments
  // and spacing before it read as standing after it.
  std::size_t start = FindXmlDeclaration(data, size);
  if (start == size) {
    start = 0;
    while (start < size && (data[start] == ' ' || data[start] == '\t' || data[start] == '\r' || data[start] == '\n'))
      ++start;
  }
  const bool declared = size - start >= 2 && data[start] == '<' && data[start + 1] == '?';
  if (declared) {
    const char* close = static_cast<const char*>(std::memchr(data + start, '>', size - start));
    const std::string_view text(data + start, close ? static_cast<std::size_t>(close - data - start) + 1 : 0);
    const auto count = [&text](char c) { return std::count(text.begin(), text.end(), c); };
    if (text.size() < 4 || text[text.size() - 2] != '?' || count('"') % 2 != 0 || count('\'') % 2 != 0)
      return holdsNul() ? L"holds NUL bytes" : L"has a declaration that is not whole";
  }
  // Whole is well-formed XML 1.0; expat is the judge and reads it, with the texts among the
  // elements, which a save writes back.
  std::string error;
  bool refused = false;
  if (ParseWellFormedXml(target, data, size, &error, XmlTexts::Keep, &refused)) {
    if (parsed) *parsed = true;
    return std::wstring();
  }
  // Entities past the bound, or ones it does not define, or an encoding that cannot be read:
  // nothing of it is read.
  if (refused) return wz::misc::Utf8ToWide(error);
  const bool nul = holdsNul();
  // Whole needs no declaration; where one is required, a file that is not whole and lacks it
  // most likely lost its first bytes, which is named.
  if (declaration == XmlDeclaration::Required && !StartsWith(data + start, size - start, "<?xml", 5) && !nul)
    return L"does not begin with the XML declaration";
  // Not whole: what the scanner can read of it is read, and the damage named as it sees it where
  // it can.
  const std::size_t before = target.GetChildren().size();
  int scan = kXmlScanFailed;
  if (!ScanXmlBuffer(target, data, size, declaration, &scan)) {
    if (nul) return L"holds NUL bytes";
    // Markup that does not end in ">" was cut inside a tag, a value or a comment.
    std::size_t last = size;
    while (last > 0 && (data[last - 1] == ' ' || data[last - 1] == '\t' || data[last - 1] == '\r' || data[last - 1] == '\n'))
      --last;
    return last > 0 && data[last - 1] != '>' ? L"ends inside a tag, as if cut short" : L"is not XML";
  }
  if (parsed) *parsed = true;
  if (nul) return L"holds NUL bytes";
  if (scan == kXmlScanStopped) return L"stops at a stray \"/\" inside a tag";
  if (scan == kXmlScanUnclosed) return L"ends before its elements close, as if cut short";
  // Anything the scanner had to pass over: a tag that lost its "<" or a quote, an attribute that
  // lost its "=", an end tag that names another element.
  if (scan == kXmlScanIrregular) return L"is not well-formed XML where the reader passed over it";
  const std::size_t roots = target.GetChildren().size() - before;
  if (roots == 0) return L"holds no element";
  if (roots > 1) return L"holds more than one top-level element";
  // The scanner read it all, but it is not XML: bytes that are not UTF-8 or not allowed in XML,
  // an undefined entity or a bare "&", a repeated attribute, a declaration without a version...
  return L"is not well-formed XML: " + wz::misc::Utf8ToWide(error);
}

std::wstring NotARegularFile(const std::wstring& path) {
  const std::string native = wz::misc::WideToAnsi(path);
  if (!wz::os::PathExists(native) || wz::os::IsFolder(native) || wz::os::IsRegularFile(native)) return std::wstring();
  return L"is not a regular file";
}

DamagedFile KeepDamagedFile(const std::wstring& path, const std::wstring& reason, const std::wstring& what,
                            KeepBy how, bool readWhole) {
  DamagedFile file{path, what, reason, std::wstring(), how};
  file.readWhole = readWhole;
  std::string kept;
  bool existed = false;
  const std::string native = wz::misc::WideToAnsi(path);
  bool ok = false;
  if (how == KeepBy::Moving) ok = wz::os::KeepAside(native, kDamagedMark, kept);
  if (how == KeepBy::Copying) ok = wz::os::CopyAside(native, kDamagedMark, kept, existed);
  if (ok) file.keptAs = AbsoluteCopyName(kept);
  if (readWhole) {
    LogPrintW(GetLog(), LogError, L"%s: \"%s\" reads whole, but it %s; it is %s before it is written over without them",
              what.c_str(), path.c_str(), reason.c_str(),
              how == KeepBy::BeforeWriting || ok ? L"copied aside" : L"not copied aside and not saved over");
  } else if (how == KeepBy::BeforeWriting) {
    LogPrintW(GetLog(), LogError,
              L"%s: \"%s\" does not read whole (it %s); what could be read is used, and the file is copied aside "
              L"before anything is written over it",
              what.c_str(), path.c_str(), reason.c_str());
  } else if (how == KeepBy::Leaving) {
    LogPrintW(GetLog(), LogError, L"%s: \"%s\" does not read whole (it %s); it is left as it is, and nothing is written over it",
              what.c_str(), path.c_str(), reason.c_str());
  } else if (ok) {
    LogPrintW(GetLog(), LogError, L"%s: \"%s\" does not read whole (it %s); it is kept as \"%s\"", what.c_str(),
              path.c_str(), reason.c_str(), file.keptAs.c_str());
  } else {
    LogPrintW(GetLog(), LogError,
              L"%s: \"%s\" does not read whole (it %s) and cannot be %s aside; it will not be saved over",
              what.c_str(), path.c_str(), reason.c_str(), how == KeepBy::Moving ? L"moved" : L"copied");
  }
  Records& records = AllRecords();
  std::lock_guard<std::mutex> guard(records.lock);
  const std::string key = KeyOf(path);
  Record* record = FindRecord(records.list, key);
  // A file whose comments a save left out, kept aside already: each later save, which cannot put
  // them back either, replaces only what the first wrote.
  if (record && readWhole && how == KeepBy::BeforeWriting && record->file.readWhole && !record->file.keptAs.empty() &&
      record->file.reason == reason)
    return record->file;
  // The same kept copy (or the same file left, or waiting for its copy) found again is told once;
  // a new one is news.
  const bool news = !record || ((how == KeepBy::Moving || how == KeepBy::Copying) && !existed) ||
                    record->file.keptAs != file.keptAs || record->file.reason != file.reason;
  if (!record) {
    records.list.push_back(Record{});
    record = &records.list.back();
  }
  record->file = file;
  record->key = key;
  record->blocksWrites = !ok && how != KeepBy::BeforeWriting;
  record->keepPending = how == KeepBy::BeforeWriting;
  record->refusalLogged = false;
  if (news) record->told = false;
  return file;
}

void ForgetDamagedFile(const std::wstring& path) {
  Records& records = AllRecords();
  std::lock_guard<std::mutex> guard(records.lock);
  if (Record* record = FindRecord(records.list, KeyOf(path))) {
    record->blocksWrites = false;
    record->keepPending = false;
  }
}

bool MayWriteUserFile(const std::wstring& path) {
  Records& records = AllRecords();
  std::lock_guard<std::mutex> guard(records.lock);
  Record* record = FindRecord(records.list, KeyOf(path));
  if (record && record->keepPending) {
    // Copied, not moved: the file stays in place until the write replaces it whole.
    const std::string native = wz::misc::WideToAnsi(path);
    std::string kept;
    bool existed = false;
    if (wz::os::CopyAside(native, kDamagedMark, kept, existed) || !wz::os::PathExists(native)) {
      record->keepPending = false;
      if (kept.empty()) return true;  // gone since it was read: nothing to keep
      record->file.keptAs = AbsoluteCopyName(kept);
      record->file.keepFailed = false;
      record->told = false;  // the report now names the copy
      LogPrintW(GetLog(), LogError, L"%s: \"%s\" is kept as \"%s\" before it is written over",
                record->file.what.c_str(), path.c_str(), record->file.keptAs.c_str());
      return true;
    }
    record->file.keepFailed = true;
    record->told = false;  // each refused save is told
    LogPrintW(GetLog(), LogError, L"%s: \"%s\" did not read whole and cannot be copied aside; it is not saved over",
              record->file.what.c_str(), path.c_str());
    return false;
  }
  if (!record || !record->blocksWrites) return true;
  if (!record->refusalLogged)
    LogPrintW(GetLog(), LogError, L"%s: \"%s\" did not read whole and was not kept aside; it is not saved over",
              record->file.what.c_str(), path.c_str());
  record->refusalLogged = true;
  return false;
}

std::vector<DamagedFile> TakeDamagedFileReports(const std::function<bool(const DamagedFile& file)>& wanted) {
  std::vector<DamagedFile> taken;
  Records& records = AllRecords();
  std::lock_guard<std::mutex> guard(records.lock);
  for (Record& record : records.list) {
    if (record.told || (wanted && !wanted(record.file))) continue;
    record.told = true;
    taken.push_back(record.file);
  }
  return taken;
}

std::wstring DescribeDamagedFile(const DamagedFile& file) {
  // The reason in a sentence of its own: it may hold brackets of its own (the parser's words).
  std::wstring text = L"\"" + file.path + (file.readWhole ? L"\" reads whole, but it " : L"\" does not read whole. It ") +
                     file.reason + L". ";
  if (file.readWhole && !file.keptAs.empty())
    return text + L"It is kept as \"" + file.keptAs + L"\", and the file is saved without them.";
  if (file.readWhole && file.how == KeepBy::BeforeWriting && !file.keepFailed)
    return text + L"Before a save writes over it without them, it is kept aside under a numbered name.";
  if (file.how == KeepBy::Leaving) return text + L"It is left as it is, and nothing is written over it.";
  if (!file.keptAs.empty() && file.how == KeepBy::BeforeWriting)
    return text + L"It is kept as \"" + file.keptAs + L"\" before being saved over with what could be read of it.";
  if (!file.keptAs.empty()) return text + L"It is kept as \"" + file.keptAs + L"\".";
  if (file.how == KeepBy::BeforeWriting && !file.keepFailed)
    return text + L"What could be read of it is shown. Before the first save writes over it, it is kept aside under a "
                  L"numbered name.";
  return text + L"It could not be kept aside, so it is not saved over.";
}

bool TellDamagedFiles(const std::wstring& title, const std::function<bool(const DamagedFile& file)>& wanted) {
  const std::vector<DamagedFile> reports = TakeDamagedFileReports(wanted);
  if (reports.empty()) return false;
  std::wstring text;
  for (const DamagedFile& file : reports) text += (text.empty() ? L"" : L"\n\n") + DescribeDamagedFile(file);
  wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Warning, title, text);
  return true;
}

void TellDamagedFile(const std::wstring& title, const DamagedFile& file, const std::wstring& consequence) {
  const std::string key = KeyOf(file.path);
  TakeDamagedFileReports([&key](const DamagedFile& report) { return KeyOf(report.path) == key; });
  std::wstring text = DescribeDamagedFile(file);
  if (!consequence.empty()) text += L"\n\n" + consequence;
  wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Warning, title, text);
}

bool IsFileNamed(const std::wstring& path, const std::wstring& name) {
  std::wstring a = path;
  std::wstring b = name;
  for (std::wstring* text : {&a, &b})
    for (wchar_t& c : *text)
      if (c == L'\\') c = L'/';
  if (a.size() < b.size() || a.compare(a.size() - b.size(), b.size(), b) != 0) return false;
  return a.size() == b.size() || a[a.size() - b.size() - 1] == L'/';
}

void ClearDamagedFiles() {
  Records& records = AllRecords();
  std::lock_guard<std::mutex> guard(records.lock);
  records.list.clear();
}

}  // namespace wz::core
