#pragma once
// Play-test statistics: a Record for each level attempt (player, difficulty, level, duration,
// before/after figures, outcome and the player's verdict), kept in memory. Save hands them to the
// scripts' "game_window.save_statistics", which writes them out. Records an earlier run left in
// "properties\statistics.xml" are loaded and the file removed; the line count of the scripts'
// "stat.txt" gives the number still unsent. A lazily created singleton that lives for the whole
// run; tests construct their own.
//
// Main thread only.

#include <list>
#include <string>

#include "framework/core/GenericIterator.h"

namespace q5 {

class CPlayer;

class CStatistics {
 public:
  enum StopReason {
    Unknown = 0,
    LevelComplete = 1,
    LevelCompleteWarpLevel = 2,
    AbortByMainMenu = 3,
    AbortByCloseButton = 4,
    LostAllLives = 5,
  };

  struct Record {
    std::wstring PlayerName;
    std::wstring PlayerGUID;
    int Difficulty = 0;
    std::wstring CampaignName;
    unsigned int LevelNumber = 0;
    int LevelTime = 0;
    unsigned int LivesStart = 0;
    unsigned int LivesEnd = 0;
    unsigned int ScoresStart = 0;
    unsigned int ScoresEnd = 0;
    unsigned int GemsStart = 0;
    unsigned int GemsEnd = 0;
    int StopReason = Unknown;
    unsigned int Rating = 0;
    std::wstring Opinion;
  };
  using Records = std::list<Record>;
  using IterRecordsT = wz::misc::CGenericIterator<Records>;

  static constexpr const wchar_t* kFileName = L"properties\\statistics.xml";
  static constexpr const wchar_t* kCountFileName = L"stat.txt";
  static constexpr const char* kSaveFunction = "game_window.save_statistics";

  static CStatistics& Instance();

  CStatistics() = default;
  CStatistics(const CStatistics&) = delete;
  CStatistics& operator=(const CStatistics&) = delete;

  // Starts a record for the player: an unfinished last record (stop reason Unknown) is dropped
  // first. The names come from the current profile, the difficulty from its singleton, the
  // campaign's id, level, lives, score and gems from the player. A null player adds nothing.
  void AddRecord(const CPlayer* player);
  // The last record, or null.
  Record* GetCurrentRecord() { return m_Records.empty() ? nullptr : &m_Records.back(); }
  IterRecordsT GetRecords() { return IterRecordsT(m_Records); }
  const Records& GetRecordList() const { return m_Records; }
  void Clear() { m_Records.clear(); }
  // Calls "game_window.save_statistics" on the "main" host, looked up now (none: nothing runs).
  void Save();
  // Appends the records of "properties\statistics.xml" and deletes the file once it was read.
  void Load();
  // The lines of "stat.txt" minus 2, never below 0; 0 (logged) when it cannot be opened.
  int GetCountNoSendedRecords() const;

 private:
  Records m_Records;
};

// The lines of a text: UTF-16LE when it begins with FF FE (a last odd byte is part of the last
// line), else bytes (UTF-8, with or without its mark, which is no line by itself). A last line
// without a line feed counts; an empty text has none.
int CountTextLines(const std::string& bytes);

}  // namespace q5
