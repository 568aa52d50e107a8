#pragma once
// High scores. Each table ("Local", "Global", "Daily") has one fixed-size ranked list per
// difficulty ("Easy", "Normal", "Hard", "Expert"), padded with placeholder entries. Saved to
// "saves\records.xml" in the save folder. One table set for the run,
// made on first use and never destroyed; tests make their own.
//
// Main thread only.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/GenericIterator.h"
#include "game/data/PlayerFile.h"

namespace wz::core {
class CSettings;
class CSettingsGroup;
}  // namespace wz::core

namespace q5 {

class CProfile;

struct RecordInfo {
  std::wstring Name;
  int Score = 0;
  int Gems = 0;
  std::wstring CampName;
};

class CRecordTable {
 public:
  template <class T>
  using CObjectIterator = wz::misc::CGenericIterator<std::list<T>>;
  using Records = std::list<RecordInfo>;

  // One ranked list, best score first, and where in it (counting from 1) the newest record
  // landed; -1 until a record is added after the list was last filled or cleared.
  struct RecordList {
    Records records;
    int lastRecordNum = -1;
  };
  using Difficulties = std::map<std::wstring, RecordList>;

  static CRecordTable& Instance();

  // Reads the capacities from the constants, then the file under the working folder.
  CRecordTable();
  ~CRecordTable();
  CRecordTable(const CRecordTable&) = delete;
  CRecordTable& operator=(const CRecordTable&) = delete;

  // Stores the folder of "saves\records.xml" (made when missing) and reads the tables from it
  // again, into empty tables: the tables in memory are then the ones Save last wrote there.
  void SetFolder(const std::wstring& folder);
  const std::wstring& GetFolder() const { return m_Folder; }
  // Whether start-up set the folder: tables never placed must not be written over the file.
  bool IsFolderSet() const { return m_FolderSet; }
  std::wstring GetFilePath() const;

  // Adds a result to "Local": the 1-based place, or -1 when it does not enter the list.
  int AddRecord(const CProfile& profile, const std::wstring& difficulty, int score, int gems,
                const std::wstring& campaignName);
  int GetLastRecordPos(const std::wstring& table, const std::wstring& difficulty) const;
  void ClearTable(const std::wstring& table, const std::wstring& difficulty);
  // An iterator over the list in rank order; one at its end at once when there is no such list.
  CObjectIterator<RecordInfo> GetRecords(const std::wstring& table, const std::wstring& difficulty);
  // The lowest score of the list (placeholders score 0); -1 when there is no such list.
  int GetMinScore(const std::wstring& table, const std::wstring& difficulty) const;
  // The number of records of each list of the table; 0 for a table that does not exist.
  int GetCapacity(const std::wstring& table) const;

  // Reads the file into the tables not yet held (a missing file gives placeholders; a damaged one
  // what could be read of it, and it is copied aside and replaced by what was read: CPlayerFile).
  void Load();
  // Writes the file in one piece; when it cannot be written the old file stays. False on failure.
  // A file that did not read whole and could not be copied aside is not saved over; an unchanged
  // one is left as it is.
  bool Save() const;
  // The whole file as Save writes it (CR LF line ends).
  std::string WriteText() const;

  // The placeholder: the text "$98" of the string table, score 0, gems 0, no campaign.
  static RecordInfo MakePlaceholder();

 private:
  const RecordList* FindList(const std::wstring& table, const std::wstring& difficulty) const;
  RecordList* FindList(const std::wstring& table, const std::wstring& difficulty);
  void FillWithPlaceholders(RecordList& list, int capacity) const;
  void ReadList(const wz::core::CSettingsGroup& level, RecordList& list, int capacity) const;
  // Load; without `keepAside` a damaged file is only kept from saves (the construction's reading
  // of the working folder, which SetFolder reads again).
  void LoadFile(bool keepAside);

  std::map<std::wstring, Difficulties> m_Tables;
  std::unique_ptr<wz::core::CSettings> m_Document;
  mutable CPlayerFile m_File{CPlayerFile::kRecords};
  std::map<std::wstring, int> m_Capacities;
  std::vector<std::wstring> m_DifficultyNames;
  std::wstring m_Folder;
  bool m_FolderSet = false;
};

}  // namespace q5
