#include "game/data/PlayerFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/UserXml.h"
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
// null when it holds them all. The texts at the same place first (the usual case: a text the
// game wrote back as it stood), else any one not taken yet, counted once per element: one pass
// over each, however many texts an element holds.
const wz::core::XmlText* TextNotCovered(const CSettingsGroup& written, const CSettingsGroup& read) {
  const std::vector<wz::core::XmlText>& have = written.GetTexts();
  const std::vector<wz::core::XmlText>& wanted = read.GetTexts();
  const auto same = [](const wz::core::XmlText& a, const wz::core::XmlText& b) {
    return a.kind == b.kind && a.text == b.text;
  };
  std::size_t first = 0;
  while (first < wanted.size() && first < have.size() && same(have[first], wanted[first])) ++first;
  if (first == wanted.size()) return nullptr;
  std::unordered_map<std::wstring, std::size_t> left;
  const auto keyOf = [](const wz::core::XmlText& text) {
    return std::wstring(1, static_cast<wchar_t>(L'0' + static_cast<int>(text.kind))) + text.text;
  };
  for (std::size_t i = first; i < have.size(); ++i) ++left[keyOf(have[i])];
  for (std::size_t i = first; i < wanted.size(); ++i) {
    const auto found = left.find(keyOf(wanted[i]));
    if (found == left.end() || found->second == 0) return &wanted[i];
    --found->second;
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
  m_Texts = wz::core::XmlUserTexts();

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
  if (root && m_Damage.empty()) m_Texts = wz::core::XmlUserTexts::Of(document, *root);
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
  bool textsLeftOut = false;
  if (m_Damage.empty() && !written.empty()) {
    // What the exit would write, read back as the next start reads it: the same reading judges
    // whether the file's comments go back and whether the game takes everything it holds.
    wz::core::CSettings back;
    const wz::core::XmlUserText prepared = wz::core::PrepareUserXml(written, m_Texts, &back);
    std::wstring where;
    if (prepared.textsLeftOut) {
      textsLeftOut = true;
      Damaged(wz::core::TextsLeftOutReason(prepared.reason));
    } else if (!prepared.text.empty()) {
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
  m_Texts = wz::core::XmlUserTexts();  // the fresh file holds only what the game writes
  if (!keepAside) {
    m_KeptFromSaves = true;
    return;
  }
  // Copied, not moved: until a whole file replaces it, the damaged one stays where the next
  // start looks. What could be read replaces it at once, so a program killed before its exit
  // still leaves the player's data in place.
  const wz::core::DamagedFile kept =
      wz::core::KeepDamagedFile(m_Path, m_Damage, m_What, wz::core::KeepBy::Copying, textsLeftOut);
  m_KeptAs = kept.keptAs;
  m_KeptFromSaves = m_KeptAs.empty();
  if (m_KeptFromSaves || written.empty()) return;
  if (SaveTextFile(m_Path, wz::core::UserXmlToWrite(m_Path, written, wz::core::XmlUserTexts(), m_What))) {
    m_Held = written;
    m_Same = true;
  }
}

bool CPlayerFile::Save(const std::wstring& path, const std::string& text,
                       const std::vector<wz::misc::XmlElementMove>& moved) {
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
  wz::core::XmlUserTexts texts;
  if (path == m_Path) texts = m_Texts;
  if (!moved.empty()) wz::misc::MoveXmlComments(texts.inside, moved);
  const std::string bytes = wz::core::UserXmlToWrite(path, text, texts, m_What);
  if (bytes.empty() || !SaveTextFile(path, bytes)) return false;
  if (path == m_Path) {
    m_Held = text;
    m_Same = true;
    m_Exists = true;
  }
  return true;
}

}  // namespace q5
