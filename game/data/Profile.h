#pragma once
// Player profiles, stored in "saves\saves.xml": per player a name, GUID, last-played position,
// campaign progress per difficulty and the bubble-help hints already shown. The manager holds the
// profiles, the current one and the hints that exist (the "name" of every child of Constants >
// "bubble_help" > "actions"). One manager for the run, made on first use and never destroyed; tests
// make their own.
//
// Pointers handed out (profiles, campaign records, difficulty records) stay valid while their
// owner lives: the lists never move their elements when they grow.
//
// Main thread only.

#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "framework/core/AppHelpers.h"
#include "game/data/PlayerFile.h"

namespace wz::core {
class CSettings;
class CSettingsGroup;
}  // namespace wz::core

namespace q5 {

class CPlayer;

namespace le {
class CCampaign;
}

// Progress at one difficulty. LastGD stays all zero until a game is recorded (or the file gives
// no "lastgd").
struct DifficultyLevelInfo {
  explicit DifficultyLevelInfo(const std::wstring& id = std::wstring()) : Id(id) {}

  std::wstring Id;               // "Easy", "Normal", "Hard" or "Expert"
  int TotalLevelsFinished = 0;   // highest level index reached
  int GemsColected = 0;
  int LifesCount = 0;
  int PointNumber = 0;
  int CurrentLevel = 0;          // level index of the game in progress
  wz::core::SystemTime LastGD;   // time of the last recorded game
};

// Progress in one campaign. The game makes a new one with rating -1.
struct CampaignInfo {
  CampaignInfo(const std::wstring& id, float rating, const std::wstring& guid)
      : Rating(rating), Id(id), GUIDStr(guid) {}

  float Rating;
  std::wstring Id;       // the campaign's id text
  std::wstring GUIDStr;  // the campaign's guid

  unsigned int EnumDifficultyLevels() const { return static_cast<unsigned int>(m_Levels.size()); }
  const DifficultyLevelInfo* GetDifficultyLevel(unsigned int index) const;
  // The first with that Id, or null.
  DifficultyLevelInfo* GetDifficultyLevel(const std::wstring& id);
  // Appends a copy; returns the stored one.
  DifficultyLevelInfo* AddDifficultyLevel(const DifficultyLevelInfo& level);
  // Replaces the list by the "difficulty_level" children of the element's "difficulty_levels".
  void LoadDifficultyLevels(const wz::core::CSettingsGroup& campaign);

 private:
  std::deque<DifficultyLevelInfo> m_Levels;
};

class CProfile {
 public:
  // A profile for scripts that name nothing: no GUID, bubble help on.
  CProfile() = default;
  // A new profile: a new GUID, bubble help on.
  explicit CProfile(const std::wstring& name);

  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  // The name its element bore in the file it was read from (empty for a profile made since): the
  // comments inside that element follow it when it is renamed.
  const std::wstring& GetNameAsRead() const { return m_NameAsRead; }
  const std::wstring& GetGUID() const { return m_Guid; }

  unsigned int EnumCampaigns() const { return static_cast<unsigned int>(m_Campaigns.size()); }
  const CampaignInfo* GetCampaign(unsigned int index) const;
  CampaignInfo* GetCampaign(const std::wstring& id);  // the first with that Id
  CampaignInfo* GetCampaignByGUID(const std::wstring& guid);
  // Appends a copy; returns the stored one.
  CampaignInfo* AddCampaign(const CampaignInfo& campaign);

  const std::wstring& GetLastPlayedCampaignId() const { return m_LastCampaignId; }
  const std::wstring& GetLastPlayedDifficultyLevelId() const { return m_LastDifficultyId; }
  const std::wstring& GetLastPlayedCampaignGUID() const { return m_LastCampaignGuid; }
  void SetLastPlayedCampaignId(const std::wstring& id) { m_LastCampaignId = id; }
  void SetLastPlayedDifficultyLevelId(const std::wstring& id) { m_LastDifficultyId = id; }
  void SetLastPlayedCampaignGUID(const std::wstring& guid) { m_LastCampaignGuid = guid; }

  bool IsShow() const { return m_Show; }
  void SetShow(bool show) { m_Show = show; }
  bool HasAction(const std::wstring& name) const { return m_Actions.count(name) != 0; }
  void AddAction(const std::wstring& name) { m_Actions.insert(name); }

  // Reads a "profile" element; numbers that do not read are logged and count as absent.
  void Load(const wz::core::CSettingsGroup& element);
  // Writes the "profile" element, line feeds as "\n".
  void Write(std::FILE* file) const;

 private:
  std::deque<CampaignInfo> m_Campaigns;
  std::wstring m_Name;
  std::wstring m_NameAsRead;
  std::wstring m_LastCampaignId;
  std::wstring m_LastDifficultyId;
  std::wstring m_LastCampaignGuid;
  std::wstring m_Guid;
  std::set<std::wstring> m_Actions;
  bool m_Show = true;
};

class CProfileManager {
 public:
  static CProfileManager& Instance();

  CProfileManager();
  ~CProfileManager();
  CProfileManager(const CProfileManager&) = delete;
  CProfileManager& operator=(const CProfileManager&) = delete;

  // The base folder of "saves\saves.xml" (empty: the working folder); made when missing.
  void SetFolder(const std::wstring& folder);
  std::wstring GetFilePath() const;
  // Reads the file: its profiles (appended), the current one, and the hints that exist. A
  // missing file gives no profiles; a damaged one what could be read of it, and it is copied aside
  // and replaced by what was read (CPlayerFile).
  void Load();
  // Whether Load ran: a manager that never read the file must not write it over.
  bool IsLoaded() const { return m_Loaded; }
  // Writes the file in one piece: on any failure it is logged and the old file stays. A file that
  // did not read whole and could not be copied aside is not saved over; an unchanged one is left.
  bool Save() const;
  // The whole file as Save writes it (CR LF line ends).
  std::string WriteText() const;

  // Appends a profile (new GUID, bubble help on); with select it becomes current.
  CProfile* CreateProfile(const std::wstring& name, bool select);
  // Removes the first profile of that name and its options; when the current profile bears that
  // name, none is current any more.
  void DeleteProfile(const std::wstring& name);
  const CProfile* GetProfile(unsigned int index) const;
  const CProfile* GetProfile(const std::wstring& name) const;
  CProfile* GetCurrentProfile() const { return m_Current; }
  // The first profile of that name (or at that index) becomes current and the options switch to
  // its set; nothing changes when there is none.
  void SetCurrentProfile(const std::wstring& name);
  void SetCurrentProfile(unsigned int index);
  unsigned int EnumProfiles() const { return static_cast<unsigned int>(m_Profiles.size()); }
  // Removes every profile; no profile is current.
  void Clear();

  // Reads the hints that exist from the constants.
  void LoadBubbleHelpActions();
  bool IsBubbleHelpAction(const std::wstring& name) const { return m_Actions.count(name) != 0; }
  // Whether the hint is to be shown: a current profile with its bubble help on, a hint that
  // exists and that this profile has not seen.
  bool CanShowBubbleHelp(const std::wstring& name) const;
  // CanShowBubbleHelp; when true the profile records the hint, so each is offered once.
  bool TakeBubbleHelp(const std::wstring& name);

  // Stores the player's current state in the active profile, then saves: the last-played values
  // (all empty with clearLastPlayed), the campaign's record (found by id or made with rating -1),
  // its record for the difficulty (found by name or made), lives, score, level, gems, the highest
  // level reached and the time. False, recording nothing, without a current profile or campaign.
  bool RecordProgress(const CPlayer& player, const le::CCampaign* campaign, const std::wstring& difficulty,
                      bool clearLastPlayed);

 private:
  CProfile* Select(CProfile* profile);

  std::unique_ptr<wz::core::CSettings> m_Document;
  mutable CPlayerFile m_File{CPlayerFile::kProfiles};
  std::list<CProfile> m_Profiles;
  CProfile* m_Current = nullptr;
  std::set<std::wstring> m_Actions;
  std::wstring m_Folder;
  bool m_Loaded = false;
};

}  // namespace q5
