#pragma once
// The process-wide collection of campaigns: every campaign archive ("*.zcp") of the program's
// campaign folder "properties/campaigns" and of the user's campaign folder (set by the
// application when saves go to an application-data folder), in one list that never moves its
// campaigns, so handed-out pointers stay valid until the campaign is removed. It also allocates
// fresh archive names and campaign numbers, persisting both counters in the program folder's
// "misc.xml".
//
// One process-wide object (Instance), created on first use and never destroyed; tests make their
// own. Load runs once on the resource-loading thread (each header is parsed on the main thread);
// everything else on the main thread. No lock.

#include <climits>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/UserXml.h"
#include "game/data/Campaign.h"

namespace q5::le {

class CCampaigns {
 public:
  static constexpr const wchar_t* kInfoFile = L"misc.xml";
  // What a damaged index is reported as (KeepDamagedFile).
  static constexpr const wchar_t* kDamagedFileWhat = L"Campaign index";

  CCampaigns() = default;
  CCampaigns(const CCampaigns&) = delete;
  CCampaigns& operator=(const CCampaigns&) = delete;

  static CCampaigns& Instance();

  // The first campaign folder, relative to the working folder; it also holds "misc.xml".
  static const std::wstring& GetProgramFolder();
  // The user's campaign folder; created when missing. Empty: the program folder alone.
  void SetFolder(const std::wstring& folder);
  const std::wstring& GetFolder() const { return m_UserFolder; }

  // Once: reads the counters of "misc.xml" (an index whose counter is not a whole number from 1
  // up, or which holds an element, is damaged: copied aside and written again at once with what
  // was read; its other attributes are kept for SaveInfo), then every "*.zcp" of the program folder and of the
  // user folder, each folder's files sorted by name; files that do not load are left out. A
  // shutdown of the application during the index's parse leaves the registry unloaded.
  void Load();
  bool IsLoaded() const { return m_Loaded; }
  // SaveInfo, then every campaign's Save without force. False when any write that was due failed.
  bool Save();
  // Writes "misc.xml" (atomically; refused outside the game and user data folders): the counters,
  // then the other attributes the index held when it was read. False (logged) when it was not
  // written.
  bool SaveInfo() const;
  // Drops every campaign and forgets the load: the registry is new again (its folder stays).
  void Clear();

  // A path for a new archive "%06i.zcp" at which nothing exists yet, in the user folder when one
  // is set; the file number counter moves past every number tried.
  std::wstring MakeFilePath();
  int NextCampaignId() { return m_CampaignId < INT_MAX ? m_CampaignId++ : m_CampaignId; }
  int GetCampaignIdCounter() const { return m_CampaignId; }
  int GetFileNumberCounter() const { return m_FileNumber; }

  // Appends a copy of the campaign (nothing when that very object is listed), gives it a new
  // file path when it has none and, with `save`, saves it with force.
  void AddCampaign(const CCampaign& campaign, bool save);
  // Removes the first campaign with the campaign's GUID. Its file goes to the trash only when it
  // is a ".zcp" file inside a campaign folder; any other path stays on disk (logged).
  void RemoveCampaign(const CCampaign& campaign);
  void RemoveCampaign(const std::wstring& guid);
  CCampaign* GetCampaign(unsigned index);
  CCampaign* GetCampaignByGUID(const std::wstring& guid);
  unsigned EnumCampaigns() const { return static_cast<unsigned>(m_Campaigns.size()); }
  int IndexOf(const CCampaign* campaign) const;
  // Every campaign's ClearCache.
  void ClearCache();

 private:
  // False when a shutdown withdrew the parse.
  bool ReadInfo();
  void LoadFolder(const std::wstring& folder);
  bool IsDeletableFile(const std::wstring& path) const;

  std::list<CCampaign> m_Campaigns;
  int m_CampaignId = 1;
  int m_FileNumber = 1;
  // The index's attributes other than the counters, in file order: written back after them.
  std::vector<std::pair<std::wstring, std::wstring>> m_InfoAttributes;
  wz::core::XmlUserTexts m_InfoTexts;  // what stood around the index's root, the comments inside it
  bool m_Loaded = false;
  std::wstring m_UserFolder;
};

}  // namespace q5::le
