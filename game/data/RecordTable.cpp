/*
 * Keeps ranked high-score lists in memory, one per table and difficulty, and carries them from run
 * to run in an XML file. Construction settles the table capacities first, because the reading
 * walks them to decide which tables exist and how long their lists are. Reading and clearing both
 * pad a list to its capacity with placeholders, so a new result only has to push out the last
 * entry. Results and clearings change memory alone until Save turns the tables into text and hands
 * it to the same file object that did the reading.
 */
#include "game/data/RecordTable.h"
#include "game/data/MemoryText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/core/XmlWriter.h"
#include "game/data/Profile.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

constexpr const wchar_t* kFileName = L"saves/records.xml";
constexpr const wchar_t* kLocal = L"Local";
constexpr int kFixedCapacity = 100;
constexpr int kMinLocal = 10;
constexpr int kMaxLocal = 100;

// An integer attribute into `out` when present and readable; any other text is logged and
// counts as absent.
void ReadRecordInt(const CSettingsGroup& element, const wchar_t* name, int& out) {
  if (!element.IsValue(name)) return;
  // Read into a local first, so that a text that fails leaves the caller's default in `out`.
  int value = 0;
  if (!wz::core::TryReadInt(element, name, value)) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                        L"Records: \"%s\" of \"%s\" is not a number: \"%s\"", name, element.GetId().c_str(),
                        element.GetValue(name).c_str());
    return;
  }
  out = value;
}

// The capacity of "Local": "size" of Constants > "records_table", clamped to 10..100; 10 when
// absent or not a number.
int ReadLocalCapacity() {
  const CSettingsGroup* element = wz::core::GetConstants().GetChildRef(L"records_table");
  int size = kMinLocal;
  if (element) ReadRecordInt(*element, L"size", size);
  // A size of 250 gives 100 and 5 gives 10; a text that is no number leaves the starting 10.
  return std::clamp(size, kMinLocal, kMaxLocal);
}


}  // namespace

CRecordTable& CRecordTable::Instance() {
  static CRecordTable* table = new CRecordTable();
  return *table;
}

CRecordTable::CRecordTable()
    : m_Document(std::make_unique<wz::core::CSettings>()),
      m_DifficultyNames{L"Easy", L"Normal", L"Hard", L"Expert"} {
  m_Capacities[L"Global"] = kFixedCapacity;
  // Read once, here: the constants have to be loaded before the table set is first used, and a
  // later change to them does not resize the lists.
  m_Capacities[kLocal] = ReadLocalCapacity();
  m_Capacities[L"Daily"] = kFixedCapacity;
  // Comes after the capacities, since LoadFile makes one table for each entry of that map and
  // would make none from an empty one.
  LoadFile(false);
}

CRecordTable::~CRecordTable() = default;

// The text is looked up when the entry is made and then kept and saved like a player's name, so
// placeholders already in a list or in the file do not follow a later change of the string table.
RecordInfo CRecordTable::MakePlaceholder() {
  RecordInfo record;
  record.Name = wz::misc::CStringTable::Instance().FormatByStringsID(L"$98");
  return record;
}

void CRecordTable::SetFolder(const std::wstring& folder) {
  m_Folder = folder;
  m_FolderSet = true;
  if (!folder.empty() && !wz::misc::CheckExistPath(folder)) wz::os::CreateFolders(wz::misc::WideToAnsi(folder));
  // Construction read the working folder's file; the tables Save writes are this folder's.
  m_Tables.clear();
  // LoadFile skips tables already held, so without the clearing above the new folder's records
  // would not be taken.
  Load();
}

std::wstring CRecordTable::GetFilePath() const { return wz::misc::AppendPath(m_Folder, kFileName); }

const CRecordTable::RecordList* CRecordTable::FindList(const std::wstring& table,
                                                      const std::wstring& difficulty) const {
  // Looked up with find, not operator[], so that asking for an unknown table or difficulty does
  // not add an empty one that WriteText would then write out.
  const auto t = m_Tables.find(table);
  if (t == m_Tables.end()) return nullptr;
  const auto d = t->second.find(difficulty);
  return d == t->second.end() ? nullptr : &d->second;
}

CRecordTable::RecordList* CRecordTable::FindList(const std::wstring& table, const std::wstring& difficulty) {
  return const_cast<RecordList*>(static_cast<const CRecordTable*>(this)->FindList(table, difficulty));
}

int CRecordTable::GetCapacity(const std::wstring& table) const {
  const auto found = m_Capacities.find(table);
  return found == m_Capacities.end() ? 0 : found->second;
}

// Only tops the list up: entries already there stay in front, and a list at or above its capacity
// is left alone.
void CRecordTable::FillWithPlaceholders(RecordList& list, int capacity) const {
  const RecordInfo placeholder = MakePlaceholder();
  while (static_cast<int>(list.records.size()) < capacity) list.records.push_back(placeholder);
}

// Ranks the result among the "Local" scores of that difficulty. Equal scores keep the earlier
// record ahead: 300 added to 500, 300, 0, 0 lands in place 3. A score of 0 cannot displace a
// placeholder, so it does not enter a padded list. When nothing is added, the remembered last
// place stays as it was.
int CRecordTable::AddRecord(const CProfile& profile, const std::wstring& difficulty, int score, int gems,
                            const std::wstring& campaignName) {
  const int capacity = GetCapacity(kLocal);
  RecordList* list = FindList(kLocal, difficulty);
  if (capacity <= 0 || !list) return -1;
  RecordInfo record;
  record.Name = profile.GetName();
  record.Score = score;
  record.Gems = gems;
  record.CampName = campaignName;
  // The first record scoring less, by halving over the list (ranked from high to low).
  const auto place = std::partition_point(list->records.begin(), list->records.end(),
                                          [score](const RecordInfo& r) { return r.Score >= score; });
  if (place == list->records.end()) return -1;
  // Counted before the insertion: two records ahead of `place` give rank 3. Once the new record is
  // in, the distance to `place` would be one more.
  list->lastRecordNum = static_cast<int>(std::distance(list->records.begin(), place)) + 1;
  list->records.insert(place, record);
  while (static_cast<int>(list->records.size()) > capacity) list->records.pop_back();
  return list->lastRecordNum;
}

int CRecordTable::GetLastRecordPos(const std::wstring& table, const std::wstring& difficulty) const {
  const RecordList* list = FindList(table, difficulty);
  return list ? list->lastRecordNum : -1;
}

void CRecordTable::ClearTable(const std::wstring& table, const std::wstring& difficulty) {
  RecordList* list = FindList(table, difficulty);
  if (!list) return;
  // Emptied before the refill, because FillWithPlaceholders only adds what is missing.
  list->records.clear();
  list->lastRecordNum = -1;
  FillWithPlaceholders(*list, GetCapacity(table));
}

CRecordTable::CObjectIterator<RecordInfo> CRecordTable::GetRecords(const std::wstring& table,
                                                                   const std::wstring& difficulty) {
  RecordList* list = FindList(table, difficulty);
  return list ? CObjectIterator<RecordInfo>(list->records) : CObjectIterator<RecordInfo>();
}

int CRecordTable::GetMinScore(const std::wstring& table, const std::wstring& difficulty) const {
  if (m_Capacities.count(table) == 0) return -1;
  const RecordList* list = FindList(table, difficulty);
  if (!list || list->records.empty()) return -1;
  int lowest = list->records.front().Score;
  // Looks at the whole list instead of trusting the last entry to be the lowest. For a list in
  // rank order, a new score has to be above this value to enter; an equal one does not.
  for (const RecordInfo& record : list->records) lowest = std::min(lowest, record.Score);
  return lowest;
}

// Expects an empty list, as LoadFile passes it. Records are taken in file order, which is the rank
// order AddRecord searches by.
void CRecordTable::ReadList(const CSettingsGroup& level, RecordList& list, int capacity) const {
  list.lastRecordNum = -1;
  ReadRecordInt(level, L"last_record_num", list.lastRecordNum);
  if (const CSettingsGroup* records = level.GetChildRef(L"records_list")) {
    for (const wz::core::SettingsGroupPtrT& child : records->GetChildren()) {
      // The capacity may have changed since the file was written. With 50 saved records and a
      // capacity of 20 the first 20 are kept, and the next save drops the others; with 10 saved,
      // the fill below adds 10 placeholders.
      if (static_cast<int>(list.records.size()) >= capacity) break;
      if (!child || child->GetId() != L"record") continue;
      RecordInfo record;
      record.Name = child->GetValue(L"name");
      ReadRecordInt(*child, L"score", record.Score);
      ReadRecordInt(*child, L"gems", record.Gems);
      record.CampName = child->GetValue(L"camp_name");
      list.records.push_back(record);
    }
  }
  FillWithPlaceholders(list, capacity);
}

// Fills only tables not yet held, so a second call in a row leaves the lists as they are;
// SetFolder empties them first.
void CRecordTable::Load() { LoadFile(true); }

void CRecordTable::LoadFile(bool keepAside) {
  // A fresh tree for every read: the root of an earlier file must never answer for this one.
  m_Document = std::make_unique<wz::core::CSettings>();
  // Tables already held are written instead of the file's: only a reading into none can tell
  // whether the file was taken whole.
  const bool fresh = m_Tables.empty();
  const CSettingsGroup* tables = nullptr;
  m_File.Read(GetFilePath(), *m_Document, L"Records");
  if (const CSettingsGroup* root = m_Document->GetChildRef(L"Records")) tables = root->GetChildRef(L"RecordTables");
  // Driven by the capacities and the fixed difficulty names, not by the file: a table or
  // difficulty missing there still gets a full list of placeholders, and one unknown here is
  // ignored.
  for (const auto& [name, capacity] : m_Capacities) {
    if (m_Tables.count(name) != 0) continue;
    Difficulties& table = m_Tables[name];
    const CSettingsGroup* element =
        tables ? tables->GetChildByAttributeRef(L"RecordTable", L"id", name, false) : nullptr;
    for (const std::wstring& difficulty : m_DifficultyNames) {
      RecordList& list = table[difficulty];
      const CSettingsGroup* level =
          element ? element->GetChildByAttributeRef(L"difficulty_level", L"id", difficulty, true) : nullptr;
      if (level)
        ReadList(*level, list, capacity);
      else
        FillWithPlaceholders(list, capacity);
    }
  }
  // Has to follow the loop, since the text passed on is written from the tables just filled.
  m_File.Settle(*m_Document, fresh ? WriteText() : std::string(), keepAside);
}

// The element and attribute names here are the ones LoadFile and ReadList look for, so both sides
// have to change together. Placeholders are written as ordinary records.
std::string CRecordTable::WriteText() const {
  CMemoryText text;
  std::FILE* f = text.File();
  if (!f) return std::string();
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records>\n<RecordTables>\n", f);
  // Maps keyed by name: the tables and difficulties go out in plain character order.
  for (const auto& [name, difficulties] : m_Tables) {
    std::fputs("<RecordTable\n", f);
    wz::misc::WriteXmlAttrString(f, L"id", name);
    std::fputs(">\n<DifficultyLevels>\n", f);
    for (const auto& [difficulty, list] : difficulties) {
      std::fputs("<difficulty_level", f);
      wz::misc::WriteXmlAttrString(f, L"id", difficulty);
      wz::misc::WriteXmlAttrInt(f, L"last_record_num", list.lastRecordNum);
      std::fputs(">\n<records_list>\n", f);
      for (const RecordInfo& record : list.records) {
        std::fputs("<record", f);
        wz::misc::WriteXmlAttrString(f, L"name", record.Name);
        wz::misc::WriteXmlAttrInt(f, L"score", record.Score);
        wz::misc::WriteXmlAttrInt(f, L"gems", record.Gems);
        wz::misc::WriteXmlAttrString(f, L"camp_name", record.CampName);
        std::fputs("/>\n", f);
      }
      std::fputs("</records_list>\n</difficulty_level>\n", f);
    }
    std::fputs("</DifficultyLevels>\n</RecordTable>\n", f);
  }
  std::fputs("</RecordTables>\n</Records>\n", f);
  // Taken only after the last closing tag has been written, so the text holds the whole document.
  return text.Take();
}

// Does not look at m_FolderSet: the caller asks IsFolderSet first, or the tables go to the path
// under the working folder.
bool CRecordTable::Save() const { return m_File.Save(GetFilePath(), WriteText()); }

}  // namespace q5
