#include "game/data/Campaign.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/SimpleArchiveFS.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "framework/core/UserXml.h"
#include "framework/core/XmlWriter.h"
#include "platform/os/FileSystem.h"

namespace q5::le {

namespace {

// Runs the task on the main thread when an application is running (the settings-string pools
// the parser fills are the main thread's), else here. False when a shutdown withdrew it.
bool RunOnMainThread(const std::function<void()>& task) {
  if (wz::core::IApplicationServices* app = wz::core::GetApplicationServices()) return app->RunOnMainThread(task);
  task();
  return true;
}

void WarnBadNumber(const wz::core::CSettingsGroup& root, const wchar_t* name) {
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                      L"Campaign header: \"%s\" is not a number (\"%s\") and is ignored", name,
                      root.GetValue(name).c_str());
}

void ReadInt(const wz::core::CSettingsGroup& root, const wchar_t* name, int& out) {
  if (!root.IsValue(name)) return;
  if (!wz::core::TryReadInt(root, name, out)) WarnBadNumber(root, name);
}

void ReadFloat(const wz::core::CSettingsGroup& root, const wchar_t* name, float& out) {
  if (!root.IsValue(name)) return;
  if (!wz::core::TryReadFiniteFloat(root, name, out)) WarnBadNumber(root, name);
}

void ReadText(const wz::core::CSettingsGroup& root, const wchar_t* name, std::wstring& out) {
  if (root.IsValue(name)) out = root.GetValue(name);
}

// The program's version ("x" "y" of the first "version" element of the application's settings),
// or (-1, -1) without one.
wz::misc::Vector<int> ProgramVersion() {
  wz::misc::Vector<int> version(-1, -1);
  wz::core::IApplicationServices* app = wz::core::GetApplicationServices();
  if (!app) return version;
  const wz::core::CSettingsGroup* element = app->GetSettings().GetChildRef(L"version", true);
  if (!element) return version;
  version = wz::misc::Vector<int>(0, 0);
  int x = 0;
  int y = 0;
  if (wz::core::TryReadInt(*element, L"x", x)) version.X = x;
  if (wz::core::TryReadInt(*element, L"y", y)) version.Y = y;
  return version;
}

char* CopyBytes(const std::string& text) {
  char* bytes = new char[text.size() + 1];
  std::copy(text.begin(), text.end(), bytes);
  bytes[text.size()] = '\0';
  return bytes;
}

std::filesystem::path Resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty() || path.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

// The path as it is named: absolute, "." left out, links kept. A ".." after a link climbs from
// the link's target, not from the folder the link stands in: a path that holds one is taken where
// it leads, its links resolved.
std::filesystem::path Named(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path();
  for (const std::filesystem::path& part : absolute)
    if (part == "..") return Resolved(absolute);
  return absolute.lexically_normal();
}

}  // namespace

bool IsInsideDataFolders(const std::wstring& path) {
  if (path.empty()) return false;
  const std::filesystem::path native = wz::os::NativePath(wz::misc::WideToAnsi(path));
  // Named inside a data folder (a link there the user made leads where the user wants it to), or
  // leading inside one.
  const std::filesystem::path targets[] = {Named(native), Resolved(native)};
  std::vector<std::filesystem::path> folders;
  std::string folder;
  if (wz::os::GetCurrentFolder(folder)) folders.push_back(folder);
  if (wz::os::GetUserDataFolder(folder)) folders.push_back(folder);
  for (const std::filesystem::path& target : targets)
    for (const std::filesystem::path& data : folders)
      if (IsInside(target, Named(data)) || IsInside(target, Resolved(data))) return true;
  return false;
}

CCampaign::CCampaign()
    : m_Archive(std::make_shared<wz::misc::CSimpleArchiveFSReader>()),
      m_Guid(wz::misc::CreateGuidString()),
      m_LastUpdate(wz::core::GetCurrTime()) {}

CCampaign::~CCampaign() = default;

CCampaign::CCampaign(const CCampaign& other) : m_Archive(std::make_shared<wz::misc::CSimpleArchiveFSReader>()) {
  CopyFrom(other);
}

CCampaign& CCampaign::operator=(const CCampaign& other) {
  if (this == &other) return *this;
  m_Levels.clear();
  m_Thumbnails.clear();
  m_Archive->Close();
  CopyFrom(other);
  return *this;
}

void CCampaign::CopyFrom(const CCampaign& other) {
  m_FilePath = other.m_FilePath;
  m_Id = other.m_Id;
  m_Flags = other.m_Flags;
  m_AverageRating = other.m_AverageRating;
  m_Guid = other.m_Guid;
  m_LastUpdate = other.m_LastUpdate;
  m_LevelNumber = other.m_LevelNumber;
  m_MinVersion = other.m_MinVersion;
  m_LevelEntryCounter = other.m_LevelEntryCounter;
  m_Thumbnails = other.m_Thumbnails;
  m_BonusBrickTemplate = other.m_BonusBrickTemplate;
  m_BoardTemplateId = other.m_BoardTemplateId;
  m_BallTemplateId = other.m_BallTemplateId;
  m_Modified = other.m_Modified;
  m_HeaderAttributes = other.m_HeaderAttributes;
  m_HeaderCarried = other.m_HeaderCarried;
  m_HeaderTexts = other.m_HeaderTexts;
  m_UnlistedEntries = other.m_UnlistedEntries;
  m_RootName = other.m_RootName;
  // The same campaign's levels: their comments in the header are still theirs.
  for (const CLevelData& level : other.m_Levels) AddLevel(level)->SetIdAsRead(level.GetIdAsRead());
}

std::uint32_t CCampaign::MaxEntrySize(const std::wstring& name) {
  constexpr std::wstring_view thumbnail = L"_thumbnail";
  if (name == kHeaderEntry) return kMaxHeaderSize;
  if (name.size() >= thumbnail.size() && std::wstring_view(name).substr(name.size() - thumbnail.size()) == thumbnail)
    return kMaxThumbnailSize;
  return kMaxLevelSize;
}

bool CCampaign::Load(const std::wstring& path, bool loadContents) {
  m_Archive->Close();
  // An archive that exists but is left out of the lists is told as one whose header does not
  // read whole: a copy or a download cut short must not vanish without a word.
  const auto refuse = [&path](const std::wstring& reason) {
    wz::core::KeepDamagedFile(path, reason, kDamagedFileWhat, wz::core::KeepBy::Leaving);
    return false;
  };
  if (!m_Archive->Open(path)) {
    if (!wz::os::PathExists(wz::misc::WideToAnsi(path)) || wz::os::IsFolder(wz::misc::WideToAnsi(path))) return false;
    return refuse(L"is not a campaign archive whose list of entries can be read (it may be cut short)");
  }
  // The directory states every size: an oversized entry refuses the campaign before anything
  // is inflated, not only when its level is played.
  for (unsigned int i = 0; i < m_Archive->GetCount(); ++i) {
    const std::uint32_t cap = MaxEntrySize(m_Archive->GetName(i));
    if (m_Archive->GetSize(i) <= cap) continue;
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Campaign file \"%s\" is not read: entry \"%s\" states %u bytes, more than the %u allowed!",
                        path.c_str(), m_Archive->GetName(i), m_Archive->GetSize(i), cap);
    const std::wstring reason = L"has an entry \"" + std::wstring(m_Archive->GetName(i)) + L"\" of " +
                                std::to_wstring(m_Archive->GetSize(i)) + L" bytes, more than the " +
                                std::to_wstring(cap) + L" allowed";
    m_Archive->Close();
    return refuse(reason);
  }
  std::set<std::wstring> entries;
  for (unsigned int i = 0; i < m_Archive->GetCount(); ++i)
    if (m_Archive->GetName(i) != std::wstring(kHeaderEntry)) entries.insert(m_Archive->GetName(i));
  char* data = nullptr;
  unsigned int size = 0;
  const bool named = m_Archive->Contains(kHeaderEntry);
  const bool haveHeader = named && m_Archive->ReadFile(kHeaderEntry, data, size, kMaxHeaderSize);
  m_Archive->Close();
  if (!haveHeader) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError, L"Header is not present in campaign file!");
    return refuse(named ? L"has a header that cannot be read (the archive may be cut short)" : L"has no header");
  }
  std::vector<CLevelData*> added;
  std::wstring damage;
  const bool parsed = RunOnMainThread([&] {
    wz::core::CSettings tree;
    damage = wz::core::ParseUserXml(tree, data, size, wz::core::XmlDeclaration::Required);
    // A header that does not read whole would lose the levels it no longer names at the next save.
    if (!damage.empty()) return;
    const wz::core::CSettingsGroup& root = tree.GetFirstChild();
    LoadHeader(root);
    for (const auto& child : root.GetChildren()) {
      if (child->GetId() != L"level") continue;
      CLevelData& level = AddLevel();
      level.LoadHeader(*child, false);
      added.push_back(&level);
    }
    // Elements of a newer version (or of a hand) and texts stay where they stood among the levels;
    // what stood around the root stays around it.
    m_HeaderCarried = wz::misc::XmlCarriedContent::Of(root, L"level");
    m_HeaderTexts = wz::core::XmlUserTexts::Of(tree, root);
  });
  delete[] data;
  if (!parsed) return false;  // the application shuts down
  if (!damage.empty()) {
    wz::core::KeepDamagedFile(path, L"has a header that " + damage, kDamagedFileWhat, wz::core::KeepBy::Leaving);
    return false;
  }
  wz::core::ForgetDamagedFile(path);
  m_FilePath = path;
  for (const CLevelData* level : added) {
    entries.erase(level->GetFile());
    entries.erase(level->GetThumbnailEntryName());
  }
  m_UnlistedEntries.assign(entries.begin(), entries.end());
  // Level contents are parsed here, outside the header's main-thread task.
  if (loadContents)
    for (CLevelData* level : added) level->EnsureLoaded();
  return true;
}

void CCampaign::LoadHeader(const wz::core::CSettingsGroup& root) {
  m_RootName = root.GetId();
  ReadText(root, L"id", m_Id);
  ReadFloat(root, L"average_rating", m_AverageRating);
  ReadInt(root, L"flags", m_Flags);
  ReadInt(root, L"ulevelid", m_LevelNumber);
  ReadText(root, L"guid", m_Guid);
  ReadText(root, L"bonus_brick_template", m_BonusBrickTemplate);
  ReadInt(root, L"freelevelfile", m_LevelEntryCounter);
  if (root.IsValue(L"last_update")) m_LastUpdate = wz::core::StringToTime(root.GetValue(L"last_update"));
  const std::wstring& minVersion = root.GetValue(L"min_version");
  m_MinVersion = minVersion.empty() ? ProgramVersion() : wz::core::StringToIntVector(minVersion);
  m_HeaderAttributes.clear();
  for (const wz::core::CSettingsGroup::Attribute& attribute : root.GetAttributes()) {
    const std::wstring& name = attribute.name.Get();
    static const wchar_t* const kRead[] = {L"id",           L"average_rating", L"flags",       L"ulevelid",
                                           L"guid",         L"bonus_brick_template", L"freelevelfile",
                                           L"last_update", L"min_version"};
    if (std::find(std::begin(kRead), std::end(kRead), name) == std::end(kRead))
      m_HeaderAttributes.emplace_back(name, attribute.value.Get());
  }
}

bool CCampaign::Save(bool force) {
  if (!force && !(IsEditable() && m_Modified)) return true;
  if (!WriteArchive()) return false;
  m_Modified = false;
  return true;
}

bool CCampaign::WriteArchive() {
  if (!IsInsideDataFolders(m_FilePath)) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Campaign file \"%s\" lies outside the game and user data folders and is not written!",
                        m_FilePath.c_str());
    return false;
  }
  // New levels take the next entry names that no level holds, nor an entry the header did not list
  // when it was read (carried over below): a counter read from a damaged header must not make a
  // new level overwrite another's entry.
  std::set<std::wstring> used;
  std::set<const CLevelData*> named;
  for (const CLevelData& level : m_Levels)
    if (!level.GetFile().empty()) used.insert(level.GetFile());
  constexpr std::wstring_view kThumbnail = L"_thumbnail";
  for (std::wstring name : m_UnlistedEntries) {
    if (name.size() > kThumbnail.size() && std::wstring_view(name).substr(name.size() - kThumbnail.size()) == kThumbnail)
      name.resize(name.size() - kThumbnail.size());
    used.insert(name);
  }
  for (CLevelData& level : m_Levels) {
    if (!level.GetFile().empty()) continue;
    while (m_LevelEntryCounter < INT_MAX && used.count(std::to_wstring(m_LevelEntryCounter))) ++m_LevelEntryCounter;
    if (m_LevelEntryCounter == INT_MAX) {
      wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                          L"Campaign file \"%s\" has no level entry name left and is not written!", m_FilePath.c_str());
      return false;
    }
    level.SetFile(std::to_wstring(m_LevelEntryCounter++));
    used.insert(level.GetFile());
    named.insert(&level);
  }

  // The stored entries of the other levels are carried over as stored, not inflated and compressed
  // again: an entry that cannot be read is kept exactly, never lost at this save and then saved as
  // an empty level at the next. What the levels hold in memory replaces them below.
  wz::misc::CSimpleArchiveFS archive;
  wz::misc::CSimpleArchiveFSReader old;
  if (!old.Open(m_FilePath)) {
    // Without its old archive an existing file would lose every entry not in memory.
    const bool keepsEntries = std::any_of(m_Levels.begin(), m_Levels.end(), [&named](const CLevelData& level) {
      return !named.count(&level) && (!level.IsLoaded() || !level.GetThumbnailPixels());
    });
    if (keepsEntries && wz::os::PathExists(wz::misc::WideToAnsi(m_FilePath))) {
      wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                          L"Campaign file \"%s\" cannot be reopened to keep its levels; it is not written!",
                          m_FilePath.c_str());
      return false;
    }
  }
  // So are the entries the header did not list when it was read: a level hidden by commenting
  // out its line in the header is there again, whole, when the comment goes.
  std::vector<std::wstring> carried;
  for (const CLevelData& level : m_Levels) {
    if (named.count(&level)) continue;  // a new level has nothing stored
    carried.push_back(level.GetFile());
    carried.push_back(level.GetThumbnailEntryName());
  }
  carried.insert(carried.end(), m_UnlistedEntries.begin(), m_UnlistedEntries.end());
  for (const std::wstring& name : carried) {
    if (!old.IsOpen()) break;
    std::vector<char> stored;
    std::uint32_t size = 0;
    if (old.ReadStored(name, stored, size)) archive.SetStored(name, std::move(stored), size);
  }
  old.Close();

  // The thumbnails go into the archive and leave the levels: kept aside until the file is there.
  std::vector<std::pair<CLevelData*, std::vector<std::uint32_t>>> thumbnails;
  wz::misc::CXmlWriter writer(true);
  bool levelsWritten = true;
  {
    wz::misc::CXmlElement root(&writer, wz::misc::WideToAnsi(m_RootName).c_str());
    root.Attr("ulevelid", m_LevelNumber);
    root.Attr("id", m_Id);
    root.Attr("average_rating", m_AverageRating);
    root.Attr("flags", m_Flags);
    root.Attr("guid", m_Guid);
    root.Attr("bonus_brick_template", m_BonusBrickTemplate);
    root.Attr("last_update", wz::core::TimeToString(m_LastUpdate));
    root.Attr("min_version", m_MinVersion);
    root.Attr("freelevelfile", m_LevelEntryCounter);
    for (const auto& [name, value] : m_HeaderAttributes) root.Attr(wz::misc::WideToAnsi(name).c_str(), value);
    std::size_t next = 0;
    const auto carriedUpTo = [&](std::size_t levels) {
      m_HeaderCarried.WriteUpTo(
          levels, next, [&](const wz::misc::XmlElementCopy& element) { element.Write(root); },
          [&](const wz::core::XmlText& text) { root.Text(text); });
    };
    std::size_t written = 0;
    for (CLevelData& level : m_Levels) {
      carriedUpTo(written);
      ++written;
      level.WriteHeader(root);
      levelsWritten = level.SaveContent(archive) && levelsWritten;
      if (const std::uint32_t* pixels = level.GetThumbnailPixels()) {
        const std::size_t count = static_cast<std::size_t>(CLevelData::kThumbnailSide) * CLevelData::kThumbnailSide;
        thumbnails.emplace_back(&level, std::vector<std::uint32_t>(pixels, pixels + count));
        level.SaveThumbnail(archive);
      }
    }
    carriedUpTo(static_cast<std::size_t>(-1));
    root.Flush();
  }
  // A level renamed since the header was read keeps the comments by its element.
  wz::core::XmlUserTexts texts = m_HeaderTexts;
  std::vector<wz::misc::XmlElementMove> renamed;
  for (const CLevelData& level : m_Levels)
    if (!level.GetIdAsRead().empty() && level.GetIdAsRead() != level.GetId())
      renamed.push_back({{{L"level", level.GetIdAsRead()}}, {{L"level", level.GetId()}}});
  if (!renamed.empty()) wz::misc::MoveXmlComments(texts.inside, renamed);
  const std::string text = wz::core::UserXmlToWrite(m_FilePath, writer.GetText(false), texts, kDamagedFileWhat);
  if (text.empty() || !levelsWritten) {
    for (auto& [level, pixels] : thumbnails)
      if (!level->GetThumbnailPixels())
        level->SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Campaign file \"%s\" is not written: what it would hold does not read whole!",
                        m_FilePath.c_str());
    return false;
  }
  archive.Set(kHeaderEntry, CopyBytes(text), static_cast<unsigned int>(text.size()), true);

  // A text a level held inside its root, which its document has no place for, is lost by this save:
  // the archive is kept aside before it (and told, like any damaged file).
  for (CLevelData& level : m_Levels) {
    if (!level.IsLoaded() || level.GetContent().uncarriedText.empty()) continue;
    wz::core::KeepDamagedFile(m_FilePath,
                              L"holds " + level.GetContent().uncarriedText + L" in the level \"" + level.GetId() +
                                  L"\", which the level editor does not write back",
                              kDamagedFileWhat, wz::core::KeepBy::BeforeWriting);
    break;
  }
  if (!archive.WriteSimpleArchive(m_FilePath)) {
    for (auto& [level, pixels] : thumbnails)
      if (!level->GetThumbnailPixels())
        level->SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError,
                        L"Campaign file \"%s\" could not be written; it keeps its old content!", m_FilePath.c_str());
    return false;
  }
  wz::misc::SetNamedFullAccess(m_FilePath, false);
  for (CLevelData& level : m_Levels)
    if (level.IsLoaded()) level.GetContent().uncarriedText.clear();
  return true;
}

bool CCampaign::ReadEntry(const std::wstring& name, std::vector<char>& bytes, bool* unreadable) const {
  bytes.clear();
  if (unreadable) *unreadable = false;
  const bool opened = !m_Archive->IsOpen();
  if (opened && !m_Archive->Open(m_FilePath)) {
    if (unreadable) *unreadable = true;
    return false;
  }
  char* data = nullptr;
  unsigned int size = 0;
  const bool read = m_Archive->ReadFile(name, data, size, MaxEntrySize(name));
  if (read)
    bytes.assign(data, data + size);
  else if (unreadable)
    *unreadable = m_Archive->Contains(name);
  delete[] data;
  if (opened) m_Archive->Close();  // an archive opened by the caller stays open for its next read
  return read;
}

CLevelData* CCampaign::GetLevel(int index) {
  if (index < 0 || static_cast<unsigned>(index) >= EnumLevels()) return nullptr;
  return &*std::next(m_Levels.begin(), index);
}

const CLevelData* CCampaign::GetLevel(int index) const { return const_cast<CCampaign*>(this)->GetLevel(index); }

CLevelData& CCampaign::AddLevel() {
  CLevelData& level = m_Levels.emplace_back();
  level.SetCampaign(this);
  return level;
}

CLevelData* CCampaign::AddLevel(const CLevelData& source) {
  CLevelData& level = AddLevel();
  level.SetId(source.GetId());
  level.SetName(source.GetName());
  level.SetBackground(source.GetBackground());
  level.SetFile(source.GetFile());
  level.CopyUnreadHeaderFrom(source);
  if (source.IsLoaded()) {
    // The content travels as its document: what the level would store is what the copy holds.
    const std::string document = source.GetContent().SaveDocument();
    level.LoadContent(document.data(), document.size());
    level.GetContent().uncarriedText = source.GetContent().uncarriedText;
  } else {
    level.Unload();  // read from the archive on first use, like the source
  }
  if (const std::uint32_t* pixels = source.GetThumbnailPixels())
    level.SetThumbnail(pixels, CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
  return &level;
}

int CCampaign::IndexOfLevel(const CLevelData* level) const {
  int index = 0;
  for (const CLevelData& candidate : m_Levels) {
    if (&candidate == level) return index;
    ++index;
  }
  return -1;
}

bool CCampaign::RemoveLevel(const CLevelData* level) {
  for (auto it = m_Levels.begin(); it != m_Levels.end(); ++it) {
    if (&*it != level) continue;
    m_Levels.erase(it);
    return true;
  }
  return false;
}

void CCampaign::MoveLevel(const CLevelData* level, bool towardsFront) {
  for (auto it = m_Levels.begin(); it != m_Levels.end(); ++it) {
    if (&*it != level) continue;
    if (towardsFront) {
      if (it == m_Levels.begin()) return;
      m_Levels.splice(std::prev(it), m_Levels, it);
    } else {
      const auto next = std::next(it);
      if (next == m_Levels.end()) return;
      m_Levels.splice(it, m_Levels, next);
    }
    return;
  }
}

void CCampaign::LoadLevelsThumbnails() {
  if (!m_Thumbnails.empty()) return;
  if (!m_Archive->Open(m_FilePath)) return;
  for (const CLevelData& level : m_Levels) m_Thumbnails.push_back(level.LoadThumbnail());
  m_Archive->Close();
}

wz::graphics::CAnimatedTexture* CCampaign::GetLevelThumbnail(unsigned index) {
  if (index < m_Thumbnails.size()) return &m_Thumbnails[index];
  static wz::graphics::CAnimatedTexture* empty = new wz::graphics::CAnimatedTexture();
  *empty = wz::graphics::CAnimatedTexture();
  empty->AddFrame(wz::graphics::CTexture(), 0.0f);
  return empty;
}

void CCampaign::ClearCache() {
  if (!m_Modified)
    for (CLevelData& level : m_Levels) level.Unload();
  m_Thumbnails.clear();
}

}  // namespace q5::le
