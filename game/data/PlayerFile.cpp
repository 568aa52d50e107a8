#include "game/data/PlayerFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/MemoryText.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

// Player files are a few kilobytes; anything near this is damage, not progress.
constexpr std::uint64_t kMaxFileSize = 64u << 20;

// Whether `written` holds `read` whole; without `texts`, all but the texts of `read` itself.
bool Covers(const CSettingsGroup& written, const CSettingsGroup& read, bool texts = true);

// The first text of `read` (text, comment, instruction) that `written` does not hold as well;
// null when it holds them all.
const wz::core::XmlText* TextNotCovered(const CSettingsGroup& written, const CSettingsGroup& read) {
  std::vector<bool> taken(written.GetTexts().size(), false);
  for (const wz::core::XmlText& text : read.GetTexts()) {
    bool found = false;
    for (std::size_t i = 0; i < taken.size() && !found; ++i) {
      const wz::core::XmlText& have = written.GetTexts()[i];
      found = !taken[i] && have.kind == text.kind && have.text == text.text;
      if (found) taken[i] = true;
    }
    if (!found) return &text;
  }
  return nullptr;
}

// Every child of `read` against its own child of `written`: the one at the same place first (the
// usual case, a file the game wrote), else any one not taken yet.
bool ChildrenCovered(const CSettingsGroup& written, const CSettingsGroup& read, const CSettingsGroup** missing) {
  const std::vector<wz::core::SettingsGroupPtrT>& have = written.GetChildren();
  std::vector<bool> taken(have.size(), false);
  std::size_t cursor = 0;
  for (const wz::core::SettingsGroupPtrT& child : read.GetChildren()) {
    bool found = false;
    if (cursor < have.size() && !taken[cursor] && Covers(*have[cursor], *child)) {
      taken[cursor++] = true;
      found = true;
    } else {
      for (std::size_t i = 0; i < have.size() && !found; ++i) {
        if (taken[i] || !Covers(*have[i], *child)) continue;
        taken[i] = true;
        cursor = i + 1;
        found = true;
      }
    }
    if (!found) {
      if (missing) *missing = child.get();
      return false;
    }
  }
  return true;
}

bool Covers(const CSettingsGroup& written, const CSettingsGroup& read, bool texts) {
  if (written.GetId() != read.GetId()) return false;
  for (const CSettingsGroup::Attribute& attribute : read.GetAttributes()) {
    const CSettingsGroup::Attribute* have = written.FindAttribute(attribute.name.Get());
    if (!have || have->value.Get() != attribute.value.Get()) return false;
  }
  return (!texts || !TextNotCovered(written, read)) && ChildrenCovered(written, read, nullptr);
}

// The same elements with the same attributes, values, texts and children, all in the same order:
// what the reader takes of the two texts is the same. The texts around the root are not compared:
// the save carries them.
bool SameTree(const CSettingsGroup& a, const CSettingsGroup& b, bool top = true) {
  if (a.GetId() != b.GetId() || a.GetAttributes().size() != b.GetAttributes().size() ||
      a.GetChildren().size() != b.GetChildren().size())
    return false;
  if (!top) {
    if (a.GetTexts().size() != b.GetTexts().size()) return false;
    for (std::size_t i = 0; i < a.GetTexts().size(); ++i) {
      const wz::core::XmlText& x = a.GetTexts()[i];
      const wz::core::XmlText& y = b.GetTexts()[i];
      if (x.kind != y.kind || x.before != y.before || x.text != y.text) return false;
    }
  }
  for (std::size_t i = 0; i < a.GetAttributes().size(); ++i) {
    const CSettingsGroup::Attribute& x = a.GetAttributes()[i];
    const CSettingsGroup::Attribute& y = b.GetAttributes()[i];
    if (x.name.Get() != y.name.Get() || x.value.Get() != y.value.Get()) return false;
  }
  for (std::size_t i = 0; i < a.GetChildren().size(); ++i)
    if (!SameTree(*a.GetChildren()[i], *b.GetChildren()[i], false)) return false;
  return true;
}

// "Records > RecordTables > RecordTable id="Daily"": where an element stands, for log lines.
std::wstring Describe(const CSettingsGroup& element, const CSettingsGroup& top) {
  std::wstring text = element.GetId();
  if (!element.GetAttributes().empty()) {
    const CSettingsGroup::Attribute& first = element.GetAttributes().front();
    text += L" " + first.name.Get() + L"=\"" + first.value.Get() + L"\"";
  }
  for (const CSettingsGroup* parent = element.GetParent(); parent && parent != &top; parent = parent->GetParent())
    text = parent->GetId() + L" > " + text;
  return text;
}

}  // namespace

bool SettingsCover(const CSettingsGroup& written, const CSettingsGroup& read, std::wstring& where) {
  where.clear();
  // Descend to the first element without a counterpart, so the log names it rather than the root.
  const CSettingsGroup* w = &written;
  const CSettingsGroup* r = &read;
  for (;;) {
    const CSettingsGroup* missing = nullptr;
    if (ChildrenCovered(*w, *r, &missing)) return true;
    // The element of that name at the same place, when its attributes match, is where to look on.
    const CSettingsGroup* next = nullptr;
    for (const wz::core::SettingsGroupPtrT& candidate : w->GetChildren()) {
      if (candidate->GetId() != missing->GetId()) continue;
      bool attributes = true;
      for (const CSettingsGroup::Attribute& attribute : missing->GetAttributes()) {
        const CSettingsGroup::Attribute* have = candidate->FindAttribute(attribute.name.Get());
        attributes = attributes && have && have->value.Get() == attribute.value.Get();
      }
      if (attributes && !ChildrenCovered(*candidate, *missing, nullptr)) {
        next = candidate.get();
        break;
      }
    }
    if (!next) {
      where = Describe(*missing, read);
      // Where the element itself is there but for a text, the text is what is named.
      for (const wz::core::SettingsGroupPtrT& candidate : w->GetChildren()) {
        const wz::core::XmlText* text = TextNotCovered(*candidate, *missing);
        if (text && Covers(*candidate, *missing, false)) {
          where = wz::core::DescribeXmlText(*text) + L" in " + where;
          break;
        }
      }
      return false;
    }
    w = next;
    r = missing;
  }
}

bool CPlayerFile::IsPlayerFileReport(const wz::core::DamagedFile& file) {
  return file.what == kProfiles || file.what == kOptions || file.what == kRecords;
}

void CPlayerFile::Damaged(const std::wstring& reason) {
  if (m_Damage.empty()) m_Damage = reason;
}

bool CPlayerFile::Read(const std::wstring& path, wz::core::CSettings& document, const wchar_t* rootName) {
  m_Path = path;
  m_Damage.clear();
  m_KeptAs.clear();
  m_Held.clear();
  m_Same = false;
  m_Exists = false;
  m_Unreadable = false;
  m_KeptFromSaves = false;
  m_Refusal = false;
  m_Around = wz::misc::XmlDocumentTexts();
  m_Inside = wz::misc::XmlElementCopy();

  const std::string native = wz::misc::WideToAnsi(path);
  if (!wz::os::PathExists(native)) {  // the first run: nothing to keep
    wz::core::ForgetDamagedFile(path);
    return false;
  }
  m_Exists = true;
  // A named pipe or a device is never opened, and never replaced: told as damage at once.
  if (const std::wstring irregular = wz::core::NotARegularFile(path); !irregular.empty()) {
    Damaged(irregular);
    return false;
  }
  std::string bytes;
  if (wz::os::IsFolder(native) || !wz::os::ReadWholeFile(native, bytes, kMaxFileSize)) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(wz::os::NativePath(native), error);
    if (!error && size > kMaxFileSize) {
      Damaged(L"is larger than " + std::to_wstring(kMaxFileSize >> 20) + L" MB");
      return false;
    }
    m_Unreadable = true;
    return false;
  }
  const std::wstring damage = wz::core::ParseUserXml(document, bytes.data(), bytes.size(),
                                                      wz::core::XmlDeclaration::Required);
  if (!damage.empty()) Damaged(damage);
  if (document.GetChildren().empty()) return false;
  const CSettingsGroup* root = document.GetChildRef(rootName);
  if (!root) Damaged(std::wstring(L"has no \"") + rootName + L"\" element");
  // What stands around the root (comments, instructions, the document type) goes back around it.
  if (root && m_Damage.empty()) {
    m_Around = wz::misc::XmlDocumentTexts::Around(document, *root);
    m_Inside = wz::misc::XmlCommentsOf(*root);
  }
  return true;
}

void CPlayerFile::Settle(const wz::core::CSettings& document, const std::string& written, bool keepAside) {
  if (!m_Exists) return;
  if (m_Unreadable) {
    m_KeptFromSaves = true;
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError, L"%s: \"%s\" cannot be read; it will not be saved over",
                        m_What, m_Path.c_str());
    return;
  }
  if (m_Damage.empty() && !written.empty()) {
    wz::core::CSettings back;
    std::wstring where;
    const std::string withComments = wz::misc::PutXmlCommentsBack(written, m_Inside);
    if (wz::core::ParseWellFormedXml(back, withComments.data(), withComments.size(), nullptr,
                                     wz::core::XmlTexts::Keep)) {
      // What the file holds that the game would not write back would be lost at the next save.
      if (!SettingsCover(back, document, where)) Damaged(L"holds " + where + L", which the game does not take");
      m_Same = SameTree(back, document);
    }
  }
  if (m_Damage.empty()) {
    m_Held = written;
    wz::core::ForgetDamagedFile(m_Path);
    return;
  }
  m_Same = false;
  m_Around = wz::misc::XmlDocumentTexts();  // the fresh file holds only what the game writes
  m_Inside = wz::misc::XmlElementCopy();
  if (!keepAside) {
    m_KeptFromSaves = true;
    return;
  }
  // Copied, not moved: until a whole file replaces it, the damaged one stays where the next
  // start looks. What could be read replaces it at once, so a program killed before its exit
  // still leaves the player's data in place.
  const wz::core::DamagedFile kept =
      wz::core::KeepDamagedFile(m_Path, m_Damage, m_What, wz::core::KeepBy::Copying);
  m_KeptAs = kept.keptAs;
  m_KeptFromSaves = m_KeptAs.empty();
  if (m_KeptFromSaves || written.empty()) return;
  if (SaveTextFile(m_Path, written)) {
    m_Held = written;
    m_Same = true;
  }
}

std::string CPlayerFile::WithAround(const std::string& written) const {
  const std::string text = wz::misc::PutXmlCommentsBack(written, m_Inside);
  if (m_Around.before.empty() && m_Around.after.empty()) return text;
  // After the declaration's line, and after the root's end.
  std::size_t start = 0;
  if (text.compare(0, 5, "<?xml") == 0) {
    const std::size_t end = text.find("?>");
    start = end == std::string::npos ? 0 : end + 2;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  }
  std::string out = text.substr(0, start) + m_Around.Before("\r\n") + text.substr(start);
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out + m_Around.After("\r\n");
}

bool CPlayerFile::Save(const std::wstring& path, const std::string& text) {
  if (path == m_Path) {
    if (m_KeptFromSaves) {
      if (!m_Refusal)
        wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError,
                            L"%s: \"%s\" did not read whole and is not saved over", m_What, m_Path.c_str());
      m_Refusal = true;
      return false;
    }
    // Nothing changed since the file was read, and it holds just what this text does: writing
    // would change at most its spacing.
    if (m_Same && text == m_Held && wz::os::PathExists(wz::misc::WideToAnsi(path))) return true;
  }
  if (!SaveTextFile(path, path == m_Path ? WithAround(text) : text)) return false;
  if (path == m_Path) {
    m_Held = text;
    m_Same = true;
    m_Exists = true;
  }
  return true;
}

}  // namespace q5
