/*
 * Keeps the players' profiles in memory and moves them to and from one XML file. Loading lets each
 * profile element fill a CProfile, then hands m_File the text a save would write now, so whatever
 * the reading side takes the writing side must give back, or the file counts as damaged. Progress
 * from the running level is copied into the current profile and saved at once. m_Current points
 * into m_Profiles or is null, and choosing or deleting a profile also informs CGameOptions by
 * GUID.
 */
#include "game/data/Profile.h"
#include "game/data/MemoryText.h"

#include <cstdlib>

#include "framework/base/TextConv.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/data/Campaign.h"
#include "game/data/GameOptions.h"
#include "game/data/Player.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

constexpr const wchar_t* kFileName = L"saves/saves.xml";

// An integer attribute into `out` when present and readable; other texts are logged and leave
// `out` as it was.
void ReadInt(const CSettingsGroup& element, const wchar_t* name, int& out) {
  // An absent attribute is no error: the field keeps its default and nothing is logged.
  if (!element.IsValue(name)) return;
  int value = 0;
  if (!wz::core::TryReadInt(element, name, value)) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                        L"Profiles: \"%s\" of \"%s\" is not a number: \"%s\"", name, element.GetId().c_str(),
                        element.GetValue(name).c_str());
    // The field later writes its own number in place of the unreadable text, so Settle finds the
    // attribute changed and the file is copied aside with the original text in it.
    return;
  }
  out = value;
}

// Gives 0 for a rating that is absent or not a finite number. That differs from the -1
// RecordProgress gives a campaign it adds itself.
float ReadRating(const CSettingsGroup& element) {
  float rating = 0.0f;
  if (element.IsValue(L"rating") && !wz::core::TryReadFiniteFloat(element, L"rating", rating)) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                        L"Profiles: \"rating\" of \"%s\" is not a number: \"%s\"", element.GetId().c_str(),
                        element.GetValue(L"rating").c_str());
    rating = 0.0f;
  }
  return rating;
}


}  // namespace

// CampaignInfo --------------------------------------------------------------------------------

const DifficultyLevelInfo* CampaignInfo::GetDifficultyLevel(unsigned int index) const {
  // Null past the end. A negative number passed in converts to a huge unsigned index and gives
  // null as well.
  return index < m_Levels.size() ? &m_Levels[index] : nullptr;
}

// The first match wins. Loading appends without looking for duplicates, so a repeated id is
// reached only by index, yet it is still written back.
DifficultyLevelInfo* CampaignInfo::GetDifficultyLevel(const std::wstring& id) {
  for (DifficultyLevelInfo& level : m_Levels)
    if (level.Id == id) return &level;
  return nullptr;
}

DifficultyLevelInfo* CampaignInfo::AddDifficultyLevel(const DifficultyLevelInfo& level) {
  m_Levels.push_back(level);
  return &m_Levels.back();
}

void CampaignInfo::LoadDifficultyLevels(const CSettingsGroup& campaign) {
  // Emptied before the child is looked up, so a campaign without the element ends with no levels
  // rather than with old ones.
  m_Levels.clear();
  const CSettingsGroup* levels = campaign.GetChildRef(L"difficulty_levels");
  if (!levels) return;
  for (const wz::core::SettingsGroupPtrT& child : levels->GetChildren()) {
    if (child->GetId() != L"difficulty_level") continue;
    DifficultyLevelInfo& level = *AddDifficultyLevel(DifficultyLevelInfo(child->GetValue(L"id")));
    // Write uses these same attribute names. Change both sides together: a name changed on one
    // side makes existing values read as absent, and Settle then finds them missing from the
    // written text.
    ReadInt(*child, L"gems_colected", level.GemsColected);
    ReadInt(*child, L"lifes_count", level.LifesCount);
    ReadInt(*child, L"points_numer", level.PointNumber);
    ReadInt(*child, L"levels_fineshed", level.TotalLevelsFinished);
    ReadInt(*child, L"current_game_last_level", level.CurrentLevel);
    // The text has to survive the way through StringToTime and back through TimeToString, since
    // Settle compares attribute values as text.
    if (child->IsValue(L"lastgd")) level.LastGD = wz::core::StringToTime(child->GetValue(L"lastgd"));
  }
}

// CProfile ------------------------------------------------------------------------------------

CProfile::CProfile(const std::wstring& name) : m_Name(name), m_Guid(wz::misc::CreateGuidString()) {}

// Null past the end, so callers can step through the indices until nothing comes back.
const CampaignInfo* CProfile::GetCampaign(unsigned int index) const {
  return index < m_Campaigns.size() ? &m_Campaigns[index] : nullptr;
}

CampaignInfo* CProfile::GetCampaign(const std::wstring& id) {
  for (CampaignInfo& campaign : m_Campaigns)
    if (campaign.Id == id) return &campaign;
  return nullptr;
}

CampaignInfo* CProfile::GetCampaignByGUID(const std::wstring& guid) {
  for (CampaignInfo& campaign : m_Campaigns)
    if (campaign.GUIDStr == guid) return &campaign;
  return nullptr;
}

CampaignInfo* CProfile::AddCampaign(const CampaignInfo& campaign) {
  m_Campaigns.push_back(campaign);
  return &m_Campaigns.back();
}

void CProfile::Load(const CSettingsGroup& element) {
  // Only remembered, not applied: the name itself was given to the constructor by CreateProfile.
  // Save compares the two to find renamed profiles.
  m_NameAsRead = element.GetValue(L"name");
  const std::wstring& guid = element.GetValue(L"guid");
  // A profile without a GUID in the file keeps the one its constructor created, and the next save
  // stores it.
  if (!guid.empty()) m_Guid = guid;
  m_Campaigns.clear();
  if (const CSettingsGroup* last = element.GetChildRef(L"last_game_info")) {
    m_LastCampaignId = last->GetValue(L"camapign_id");
    m_LastDifficultyId = last->GetValue(L"dif_level_id");
    m_LastCampaignGuid = last->GetValue(L"camapign_GUID");
  } else {
    m_LastCampaignId.clear();
    m_LastDifficultyId.clear();
  }
  if (const CSettingsGroup* campaigns = element.GetChildRef(L"campaigns")) {
    for (const wz::core::SettingsGroupPtrT& child : campaigns->GetChildren()) {
      if (child->GetId() != L"campaign") continue;
      // The reference is used only until the next AddCampaign. LoadDifficultyLevels adds to the
      // campaign's own list and leaves m_Campaigns alone.
      CampaignInfo& campaign =
          *AddCampaign(CampaignInfo(child->GetValue(L"name"), ReadRating(*child), child->GetValue(L"guid")));
      campaign.LoadDifficultyLevels(*child);
    }
  }
  if (const CSettingsGroup* help = element.GetChildRef(L"bubble_help")) {
    // Only the exact text "true" turns the help on; "True" or "1" turns it off. Without the
    // attribute m_Show keeps its value.
    if (help->IsValue(L"show")) m_Show = help->GetValue(L"show") == L"true";
    if (const CSettingsGroup* actions = help->GetChildRef(L"actions")) {
      for (const wz::core::SettingsGroupPtrT& child : actions->GetChildren())
        if (child->GetId() == L"action") AddAction(child->GetValue(L"name"));
    }
  }
}

// Writes one profile element with the names and nesting Load expects. The campaigns,
// difficulty_levels and actions elements are written even when empty, so an empty one in the file
// still has its counterpart when Settle compares.
void CProfile::Write(std::FILE* f) const {
  using wz::misc::WriteXmlAttrBool;
  using wz::misc::WriteXmlAttrFloat;
  using wz::misc::WriteXmlAttrInt;
  using wz::misc::WriteXmlAttrString;
  std::fputs("<profile", f);
  WriteXmlAttrString(f, L"name", m_Name);
  WriteXmlAttrString(f, L"guid", m_Guid);
  std::fputs(">\n<last_game_info", f);
  WriteXmlAttrString(f, L"camapign_id", m_LastCampaignId);
  WriteXmlAttrString(f, L"dif_level_id", m_LastDifficultyId);
  WriteXmlAttrString(f, L"camapign_GUID", m_LastCampaignGuid);
  std::fputs("/>\n<campaigns>\n", f);
  for (const CampaignInfo& campaign : m_Campaigns) {
    std::fputs("<campaign", f);
    WriteXmlAttrString(f, L"name", campaign.Id);
    WriteXmlAttrFloat(f, L"rating", campaign.Rating);
    WriteXmlAttrString(f, L"guid", campaign.GUIDStr);
    std::fputs(">\n<difficulty_levels>\n", f);
    for (unsigned int i = 0; i < campaign.EnumDifficultyLevels(); ++i) {
      // GetDifficultyLevel gives null past the end, so the dereference depends on the loop's count
      // staying within m_Levels.
      const DifficultyLevelInfo& level = *campaign.GetDifficultyLevel(i);
      std::fputs("<difficulty_level", f);
      WriteXmlAttrString(f, L"id", level.Id);
      WriteXmlAttrInt(f, L"levels_fineshed", level.TotalLevelsFinished);
      WriteXmlAttrInt(f, L"current_game_last_level", level.CurrentLevel);
      WriteXmlAttrInt(f, L"gems_colected", level.GemsColected);
      WriteXmlAttrInt(f, L"lifes_count", level.LifesCount);
      WriteXmlAttrInt(f, L"points_numer", level.PointNumber);
      WriteXmlAttrString(f, L"lastgd", wz::core::TimeToString(level.LastGD));
      std::fputs("/>\n", f);
    }
    std::fputs("</difficulty_levels>\n</campaign>\n", f);
  }
  std::fputs("</campaigns>\n<bubble_help ", f);
  WriteXmlAttrBool(f, L"show", m_Show);
  std::fputs(" >\n<actions>\n", f);
  for (const std::wstring& action : m_Actions) {
    std::fputs("<action", f);
    WriteXmlAttrString(f, L"name", action);
    std::fputs("/>\n", f);
  }
  std::fputs("</actions>\n</bubble_help>\n</profile>\n", f);
}

// CProfileManager -----------------------------------------------------------------------------

CProfileManager& CProfileManager::Instance() {
  // Created on the first call and never deleted, so it stays usable while other static objects are
  // destroyed at exit. Nothing is saved by its going away; a save has to be asked for.
  static CProfileManager* manager = new CProfileManager();
  return *manager;
}

CProfileManager::CProfileManager() : m_Document(std::make_unique<wz::core::CSettings>()) {}

CProfileManager::~CProfileManager() = default;

void CProfileManager::SetFolder(const std::wstring& folder) {
  m_Folder = folder;
  if (!folder.empty() && !wz::misc::CheckExistPath(folder)) wz::os::CreateFolders(wz::misc::WideToAnsi(folder));
}

// Built anew from m_Folder on each call. CPlayerFile applies what it learned from reading, such as
// a refusal to save, only to the path it read, so a folder changed between Load and Save leads to
// a different file without that state.
std::wstring CProfileManager::GetFilePath() const { return wz::misc::AppendPath(m_Folder, kFileName); }

// Profiles read here are added to those already in m_Profiles; Clear is what empties the list.
void CProfileManager::Load() {
  // A fresh tree for every read: the root of an earlier file must never answer for this one.
  m_Document = std::make_unique<wz::core::CSettings>();
  m_Loaded = true;
  if (m_File.Read(GetFilePath(), *m_Document, L"Profiles")) {
    // Read can succeed without this root, when the document holds a different one. No profile is
    // taken then, and Settle treats the file as damaged.
    if (CSettingsGroup* root = m_Document->GetChildRef(L"Profiles")) {
      for (const wz::core::SettingsGroupPtrT& child : root->GetChildren()) {
        if (child->GetId() != L"profile") continue;
        // Created unselected, so the options are not switched for each profile read. The current
        // one is chosen once, after all of them exist.
        CreateProfile(child->GetValue(L"name"), false)->Load(*child);
      }
      // An empty name is no current profile, also when a profile lost its name; so is the name of
      // a profile no longer in the file (its block deleted by hand), which the game then writes as
      // none: an honest edit, not one the game failed to take.
      const std::wstring current = root->GetValue(L"current_profile_name");
      if (!current.empty()) SetCurrentProfile(current);
      if (!current.empty() && !m_Current) {
        // Changes the tree in memory, not the file. WriteText gives empty names when there is no
        // current profile, and with the old name still in the tree Settle would find it missing
        // and call the file damaged.
        root->SetValue(L"current_profile_name", std::wstring());
        if (root->IsValue(L"current_profile_guid")) root->SetValue(L"current_profile_guid", std::wstring());
      }
    }
  }
  LoadBubbleHelpActions();
  // Whatever of the file the profiles did not take makes it damaged: it is kept aside.
  m_File.Settle(*m_Document, WriteText(), true);
}

// An empty result means no text could be made; Settle then neither compares the file with it nor
// writes it in the file's place.
std::string CProfileManager::WriteText() const {
  CMemoryText text;
  std::FILE* f = text.File();
  if (!f) return std::string();
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Profiles", f);
  wz::misc::WriteXmlAttrString(f, L"current_profile_name", m_Current ? m_Current->GetName() : std::wstring());
  wz::misc::WriteXmlAttrString(f, L"current_profile_guid", m_Current ? m_Current->GetGUID() : std::wstring());
  std::fputs(">\n", f);
  for (const CProfile& profile : m_Profiles) profile.Write(f);
  std::fputs("</Profiles>\n", f);
  return text.Take();
}

bool CProfileManager::Save() const {
  // A profile renamed since the file was read keeps the comments inside its element.
  std::vector<wz::misc::XmlElementMove> renamed;
  // A profile read as "Ann" and now named "Bea" gives a move from profile "Ann" to profile "Bea".
  // An empty name as read, as with a profile created since, gives none.
  for (const CProfile& profile : m_Profiles)
    if (!profile.GetNameAsRead().empty() && profile.GetNameAsRead() != profile.GetName())
      renamed.push_back({{{L"profile", profile.GetNameAsRead()}}, {{L"profile", profile.GetName()}}});
  return m_File.Save(GetFilePath(), WriteText(), renamed);
}

// The one place that makes a profile current, so the options always follow the choice. The profile
// must not be null and must be an element of m_Profiles.
CProfile* CProfileManager::Select(CProfile* profile) {
  m_Current = profile;
  CGameOptions::Instance().SetProfile(profile->GetGUID());
  return profile;
}

// Names are not checked for duplicates, and lookups by name find the first. The returned pointer
// and m_Current depend on m_Profiles keeping its elements in place when others are added.
CProfile* CProfileManager::CreateProfile(const std::wstring& name, bool select) {
  m_Profiles.emplace_back(name);
  CProfile* profile = &m_Profiles.back();
  if (select) Select(profile);
  return profile;
}

void CProfileManager::DeleteProfile(const std::wstring& name) {
  for (auto it = m_Profiles.begin(); it != m_Profiles.end(); ++it) {
    if (it->GetName() != name) continue;
    // Cleared before the erase, which would leave it dangling. No other profile is chosen in its
    // place.
    if (m_Current && m_Current->GetName() == name) m_Current = nullptr;
    // Its options go with it, unless another profile shares its GUID.
    const std::wstring guid = it->GetGUID();
    // A current profile of another name is a different element, so it stays valid.
    m_Profiles.erase(it);
    // Counted after the erase, so the deleted profile does not find itself. The GUID had to be
    // copied beforehand, because it belonged to the erased element.
    bool shared = false;
    for (const CProfile& other : m_Profiles) shared = shared || other.GetGUID() == guid;
    if (!shared) CGameOptions::Instance().RemoveProfileOptions(guid);
    return;
  }
}

const CProfile* CProfileManager::GetProfile(unsigned int index) const {
  if (index >= m_Profiles.size()) return nullptr;
  auto it = m_Profiles.begin();
  std::advance(it, index);
  return &*it;
}

const CProfile* CProfileManager::GetProfile(const std::wstring& name) const {
  for (const CProfile& profile : m_Profiles)
    if (profile.GetName() == name) return &profile;
  return nullptr;
}

// An unknown name leaves the current profile as it was. Load depends on this: m_Current still null
// afterwards tells it that the named profile is not in the file.
void CProfileManager::SetCurrentProfile(const std::wstring& name) {
  for (CProfile& profile : m_Profiles) {
    if (profile.GetName() != name) continue;
    Select(&profile);
    return;
  }
}

void CProfileManager::SetCurrentProfile(unsigned int index) {
  if (index >= m_Profiles.size()) return;
  auto it = m_Profiles.begin();
  std::advance(it, index);
  Select(&*it);
}

// Affects memory only: the file and the stored options stay until something saves or removes them.
void CProfileManager::Clear() {
  m_Current = nullptr;
  m_Profiles.clear();
}

// The known actions come from the game's constants, not from the player's file. Each profile keeps
// its own list of those already used up.
void CProfileManager::LoadBubbleHelpActions() {
  m_Actions.clear();
  const CSettingsGroup& actions = wz::core::GetConstants().GetChild(L"bubble_help").GetChild(L"actions");
  for (const auto& child : actions.GetChildren()) m_Actions.insert(child->GetValue(L"name"));
}

// The test for a current profile has to come first, as the later ones dereference it.
bool CProfileManager::CanShowBubbleHelp(const std::wstring& name) const {
  return m_Current && m_Current->IsShow() && IsBubbleHelpAction(name) && !m_Current->HasAction(name);
}

// True once for each action and profile: the action is recorded here, so the next call with that
// name gives false. The record reaches the file with the next save.
bool CProfileManager::TakeBubbleHelp(const std::wstring& name) {
  if (!CanShowBubbleHelp(name)) return false;
  m_Current->AddAction(name);
  return true;
}

// Needs a current profile and a campaign, else nothing changes. True means the profile was
// updated, not that the file was written.
bool CProfileManager::RecordProgress(const CPlayer& player, const le::CCampaign* campaign,
                                     const std::wstring& difficulty, bool clearLastPlayed) {
  if (!m_Current || !campaign) return false;
  CProfile& profile = *m_Current;
  // clearLastPlayed empties only these three fields, which name the game last played; the counters
  // below are still recorded under the given difficulty.
  profile.SetLastPlayedDifficultyLevelId(clearLastPlayed ? std::wstring() : difficulty);
  profile.SetLastPlayedCampaignId(clearLastPlayed ? std::wstring() : campaign->GetId());
  profile.SetLastPlayedCampaignGUID(clearLastPlayed ? std::wstring() : campaign->GetGUIDStr());
  CampaignInfo* info = profile.GetCampaign(campaign->GetId());
  if (!info) info = profile.AddCampaign(CampaignInfo(campaign->GetId(), -1.0f, campaign->GetGUIDStr()));
  DifficultyLevelInfo* level = info->GetDifficultyLevel(difficulty);
  if (!level) level = info->AddDifficultyLevel(DifficultyLevelInfo(difficulty));
  level->LifesCount = player.GetLives();
  level->PointNumber = player.GetScore();
  level->CurrentLevel = player.GetLevelIndex();
  level->GemsColected = player.GetGems();
  // A high mark that never falls: with 7 stored, playing at index 3 leaves 7, and index 9 raises
  // it to 9. CurrentLevel follows the player in both directions.
  if (level->TotalLevelsFinished < level->CurrentLevel) level->TotalLevelsFinished = level->CurrentLevel;
  level->LastGD = wz::os::GetLocalTime();
  Save();
  return true;
}

}  // namespace q5
