/*
 * Keeps the working options in memory and moves them between the default constants, the XML file
 * and the target that applies them. Construction fills the working and saved copies from the
 * defaults, then lays the file's values over the working ones, so an option the file lacks keeps
 * its default. Setters change the working copies only; ApplyOptionsChanges passes them to the
 * target, a successful Save makes them the saved copies, and RestoreOptions goes back to those.
 * The current profile is a copy of its map entry and the file is written from the map, so
 * UpdateLocalSettings must come before Save for profile changes to be stored.
 */
#include "game/data/GameOptions.h"
#include "game/data/MemoryText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/base/TextConv.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

constexpr const wchar_t* kFileName = L"saves/options.xml";
// Screen sizes beyond these are damage, not a display: they are read as absent.
constexpr int kMaxScreenSize = 16384;

// Looked up on every call, so the options hold no reference into the constants.
const CSettingsGroup& Defaults() { return wz::core::GetConstants().GetChild(L"default_options"); }

void LogBadValue(const CSettingsGroup& element, const wchar_t* name, const std::wstring& text) {
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                      L"Options: \"%s\" of \"%s\" is not a usable number: \"%s\"", name, element.GetId().c_str(),
                      text.c_str());
}

// The attribute into `out` when present; a text that is not a number (or out of range) is logged
// and leaves `out` as it was.
void ReadIntAttr(const CSettingsGroup& element, const wchar_t* name, int& out, int low = INT32_MIN,
                 int high = INT32_MAX) {
  if (!element.IsValue(name)) return;
  int value = 0;
  // The number goes into a local first, so a value outside the range never reaches the option.
  if (!wz::core::TryReadInt(element, name, value) || value < low || value > high) {
    LogBadValue(element, name, element.GetValue(name));
    return;
  }
  out = value;
}

// No range is checked: a "particle_emission_k" of 1.5 is stored as it stands and cut to 1 only
// when HandGraphicsSwitches passes it on.
void ReadFloatAttr(const CSettingsGroup& element, const wchar_t* name, float& out) {
  if (!element.IsValue(name)) return;
  if (!wz::core::TryReadFiniteFloat(element, name, out)) LogBadValue(element, name, element.GetValue(name));
}

// Only the exact text "true" switches an option on. Any other text that is present, "True" and "1"
// included, switches it off without a log line.
void ReadBoolAttr(const CSettingsGroup& element, const wchar_t* name, bool& out) {
  if (element.IsValue(name)) out = element.GetValue(name) == L"true";
}

// The "value" of the first child "option" whose "id" is the key; absent values change nothing.
const CSettingsGroup* FindOption(const CSettingsGroup& group, const wchar_t* id) {
  // An option without a "value" counts as absent, so one null check is enough for the callers. The
  // pointer leads into the settings tree and is good only while that tree lives.
  const CSettingsGroup* option = group.GetChildByAttributeRef(L"option", L"id", id);
  return option && option->IsValue(L"value") ? option : nullptr;
}

void ReadIntOption(const CSettingsGroup& group, const wchar_t* id, int& out, int low = INT32_MIN,
                   int high = INT32_MAX) {
  const CSettingsGroup* option = FindOption(group, id);
  if (!option) return;
  int value = 0;
  // A "screen_width" of "20000" reads as a number but lies above 16384, so it is logged and the
  // size already in `out` stays.
  if (!wz::core::TryReadInt(*option, L"value", value) || value < low || value > high) {
    // The log gets the group and the option's id, since "value" alone would not tell which option
    // was bad.
    LogBadValue(group, id, option->GetValue(L"value"));
    return;
  }
  out = value;
}

void ReadScreenSize(const CSettingsGroup& group, const wchar_t* id, int& out) {
  ReadIntOption(group, id, out, 0, kMaxScreenSize);
}

void ReadFloatOption(const CSettingsGroup& group, const wchar_t* id, float& out) {
  const CSettingsGroup* option = FindOption(group, id);
  if (option && !wz::core::TryReadFiniteFloat(*option, L"value", out))
    LogBadValue(group, id, option->GetValue(L"value"));
}

void ReadBoolOption(const CSettingsGroup& group, const wchar_t* id, bool& out) {
  if (const CSettingsGroup* option = FindOption(group, id)) out = option->GetValue(L"value") == L"true";
}

// Serves both the defaults and a "profile_options" element of the file, so a file entry laid over
// the defaults changes only what it names. The ids must match those in WriteText letter for
// letter, "transparensy_hud" included, or the stored value is no longer found.
void ReadProfileValues(const CSettingsGroup& group, ProfileOptions& profile) {
  ReadFloatOption(group, L"sound_volume", profile.soundVolume);
  ReadFloatOption(group, L"music_volume", profile.musicVolume);
  ReadFloatOption(group, L"transparensy_hud", profile.transparencyHud);
  ReadBoolOption(group, L"show_hint", profile.showHint);
  ReadBoolOption(group, L"use_ie_settings", profile.useIeSettings);
  ReadBoolOption(group, L"dif_dialog_showed", profile.difDialogShowed);
}

// A CRC as stored: a decimal 32-bit value, signed ("-1") or not ("4294967295").
bool ParseCrc(const std::wstring& text, std::uint32_t& crc) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is stepped over whether it is plus or minus, and only a minus sets the flag.
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) negative = text[i++] == L'-';
  // Refuses an empty text and a lone sign. At most ten digits keep the sum below 10,000,000,000,
  // so it cannot overflow; the price is that a longer text with leading zeros is refused too.
  if (i >= text.size() || text.size() - i > 10) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    value = value * 10 + (text[i] - L'0');
  }
  if (negative) value = -value;
  // The range joins the signed and the unsigned 32-bit ranges, so either way of writing a CRC
  // passes.
  if (value < -2147483648LL || value > 4294967295LL) return false;
  // The conversion wraps modulo 2^32: "-1" gives 4294967295, the same CRC as the text
  // "4294967295".
  crc = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

// Records -------------------------------------------------------------------------------------

int DrawingThreads(const char* variable, int option) {
  int helpers = option;
  if (variable) {
    // A count of decimal digits alone, as a packager or a player writes it.
    char* end = nullptr;
    // strtol would also take leading spaces and a sign, hence the test of the first character
    // below: " 4", "+4", "-1" and an empty text are ignored. "4x" fails on the end pointer, and a
    // number too large for a long comes back as LONG_MAX, which is above the limit.
    const long value = std::strtol(variable, &end, 10);
    if (*variable >= '0' && *variable <= '9' && end && *end == '\0' && value <= kMaxHelperThreads)
      helpers = static_cast<int>(value);
  }
  // The drawing thread is added to its helpers: 3 helpers make 4 threads and 0 make 1. An
  // unlimited -1 becomes 0, which must stay distinct from one thread.
  return helpers < 0 ? 0 : helpers + 1;
}

// A default that is missing leaves the member's initial value, such as 1024 by 768 for the window.
// "helper_threads" is not read here, so it stays at -1 until a file sets it.
void CommonOptions::TakeDefaults(const CSettingsGroup& defaults) {
  ReadBoolOption(defaults, L"custom_cursor", customCursor);
  ReadBoolOption(defaults, L"full_screen", fullScreen);
  ReadScreenSize(defaults, L"screen_width", screenWidth);
  ReadScreenSize(defaults, L"screen_height", screenHeight);
  ReadBoolOption(defaults, L"bpp32", bpp32);
  ReadScreenSize(defaults, L"screen_width_windowed", screenWidthWindowed);
  ReadScreenSize(defaults, L"screen_height_windowed", screenHeightWindowed);
  ReadBoolOption(defaults, L"bpp32_windowed", bpp32Windowed);
  // Kept in a local because TakeGraphQuality stores the level only once it has found it.
  int quality = 0;
  ReadIntOption(defaults, L"graph_quality", quality);
  TakeGraphQuality(defaults, quality);
}

bool CommonOptions::TakeGraphQuality(const CSettingsGroup& defaults, int quality) {
  // The level is looked up by its decimal text, so quality 2 needs a "graph_quality" element whose
  // "level" is "2".
  const CSettingsGroup* level =
      defaults.GetChildByAttributeRef(L"graph_quality", L"level", std::to_wstring(quality));
  if (!level) return false;
  // Set only after the level was found, so the number and the switches stay a pair. A switch that
  // the element leaves out keeps its value from the level before.
  graphQuality = quality;
  ReadBoolAttr(*level, L"light", light);
  ReadBoolAttr(*level, L"show_shadows", showShadows);
  ReadIntAttr(*level, L"back_type", backType);
  ReadFloatAttr(*level, L"particle_emission_k", particleEmissionK);
  ReadBoolAttr(*level, L"disable_mip_maps", disableMipMaps);
  return true;
}

void ProfileOptions::TakeDefaults(const CSettingsGroup& defaults) { ReadProfileValues(defaults, *this); }

bool CampaignSendingOptions::IsSendedCampaign(std::uint32_t crc) const {
  return std::find(Crcs.begin(), Crcs.end(), crc) != Crcs.end();
}

void CampaignSendingOptions::AddSendedCampaign(std::uint32_t crc) { Crcs.push_back(crc); }

CampaignDownloadOptions::ViewedCampaign* CampaignDownloadOptions::AddViewedCampaign(const std::wstring& guid) {
  // A known campaign keeps the time of its first view, and a null result tells the caller that
  // this was the first. A returned pointer lasts only until the next load clears the list.
  for (ViewedCampaign& campaign : Campaigns)
    if (campaign.GUIDStr == guid) return &campaign;
  Campaigns.push_back(ViewedCampaign{guid, wz::core::GetCurrTime()});
  return nullptr;
}

// The options ---------------------------------------------------------------------------------

CGameOptions& CGameOptions::Instance() {
  // The object is never deleted, so code that runs while other statics are destroyed can still
  // reach it.
  static CGameOptions* instance = new CGameOptions();
  return *instance;
}

CGameOptions::CGameOptions() : m_Settings(std::make_unique<wz::core::CSettings>()) {
  const CSettingsGroup& defaults = Defaults();
  m_Profile.TakeDefaults(defaults);
  m_Common.TakeDefaults(defaults);
  // The saved copies need the defaults as well: LoadFile sets m_SavedCommon only when a file was
  // read and never touches m_SavedProfile, and RestoreOptions may be called before either is set
  // otherwise.
  m_SavedProfile.TakeDefaults(defaults);
  m_SavedCommon.TakeDefaults(defaults);
  LoadFile(false);
}

CGameOptions::~CGameOptions() = default;

void CGameOptions::SetTarget(IOptionsTarget* target) {
  // The target is not owned. It must outlive its use here or be taken away again with a null.
  m_Target = target;
  // The file is first read during construction, when there is no target, so the switches chosen
  // then are delivered now.
  HandGraphicsSwitches();
}

// Changes only where the next read or write goes; the values in memory stay until Load is called.
void CGameOptions::SetFolder(const std::wstring& folder) {
  m_Folder = folder;
  if (!folder.empty() && !wz::misc::CheckExistPath(folder)) wz::os::CreateFolders(wz::misc::WideToAnsi(folder));
}

std::wstring CGameOptions::GetFilePath() const { return wz::misc::AppendPath(m_Folder, kFileName); }

void CGameOptions::Load() { LoadFile(true); }

void CGameOptions::LoadFile(bool keepAside) {
  // A fresh tree for every read: the root of an earlier file must never answer for this one.
  m_Settings = std::make_unique<wz::core::CSettings>();
  // No file yet (the first run): the defaults stand, and nothing failed to be reported.
  const CSettingsGroup* root =
      m_File.Read(GetFilePath(), *m_Settings, L"Options") ? m_Settings->GetChildRef(L"Options") : nullptr;
  if (root) {
    // Each section is read over the values already in memory. The common, update, sending and
    // download sections keep theirs when the element is missing.
    ReadProfiles(root->GetChild(L"Profiles_Options"));
    if (const CSettingsGroup* common = root->GetChildRef(L"Common_Options")) ReadCommon(*common);
    if (const CSettingsGroup* update = root->GetChildRef(L"update_options")) ReadUpdate(*update);
    if (const CSettingsGroup* sending = root->GetChildRef(L"sending_options")) ReadSending(*sending);
    if (const CSettingsGroup* download = root->GetChildRef(L"download_options")) ReadDownload(*download);
    // Only the common options get a new saved copy, because loading does not change the current
    // profile; SetProfile does that.
    m_SavedCommon = m_Common;
  }
  // The text is built after the sections were read, so what may replace a damaged file holds the
  // values just taken from it, and the earlier ones for whatever it lacked.
  m_File.Settle(*m_Settings, WriteText(), keepAside);
}

void CGameOptions::ReadProfiles(const CSettingsGroup& profiles) {
  // Entries added since the last save go as well. The current set is a separate copy and stays as
  // it was until SetProfile picks an entry again.
  m_Profiles.clear();
  for (const wz::core::SettingsGroupPtrT& child : profiles.GetChildren()) {
    if (child->GetId() != L"profile_options") continue;
    const std::wstring guid = child->GetValue(L"guid");
    // A GUID that appears twice gets the same entry back, and the later element is laid over the
    // earlier: a first with "sound_volume" 0.3 and a second with only "music_volume" 0.5 end as
    // one set with both.
    ProfileOptions* entry = AddProfileOptions(guid);
    if (!entry) continue;
    entry->guid = guid;
    ReadProfileValues(*child, *entry);
  }
}

void CGameOptions::ReadCommon(const CSettingsGroup& common) {
  ReadBoolOption(common, L"custom_cursor", m_Common.customCursor);
  ReadBoolOption(common, L"full_screen", m_Common.fullScreen);
  ReadScreenSize(common, L"screen_width", m_Common.screenWidth);
  ReadScreenSize(common, L"screen_height", m_Common.screenHeight);
  ReadBoolOption(common, L"bpp32", m_Common.bpp32);
  // -1 marks a missing key. The member cannot serve for this test, since it already holds a
  // default that looks like a stored width.
  int windowedWidth = -1;
  ReadIntOption(common, L"screen_width_windowed", windowedWidth);
  // Needs "full_screen" to have been read already. In full screen without windowed keys, the sizes
  // in the file say nothing about the window, so its present values stand. A stored width of 20000
  // also comes this way, and ReadScreenSize then refuses it.
  if (windowedWidth != -1 || m_Common.fullScreen) {
    ReadScreenSize(common, L"screen_width_windowed", m_Common.screenWidthWindowed);
    ReadScreenSize(common, L"screen_height_windowed", m_Common.screenHeightWindowed);
    ReadBoolOption(common, L"bpp32_windowed", m_Common.bpp32Windowed);
  } else {
    // A file from before the windowed keys: the window takes the full-screen keys.
    ReadScreenSize(common, L"screen_width", m_Common.screenWidthWindowed);
    ReadScreenSize(common, L"screen_height", m_Common.screenHeightWindowed);
    ReadBoolOption(common, L"bpp32", m_Common.bpp32Windowed);
  }
  int quality = 0;
  // Without a stored level the local stays 0, so level 0 is selected.
  ReadIntOption(common, L"graph_quality", quality);
  // Goes through SetGraphQuality because the file holds only the level; the switches must be taken
  // from the defaults again and handed to the target. A level the defaults lack leaves the present
  // one.
  SetGraphQuality(quality);
  // The -1 for "not limited" lies outside this range and is expressed by leaving the option out,
  // as WriteText does.
  ReadIntOption(common, L"helper_threads", m_Common.helperThreads, 0, kMaxHelperThreads);
}

void CGameOptions::ReadUpdate(const CSettingsGroup& update) {
  ReadBoolAttr(update, L"available_new_version", m_Update.AvailableNewVersion);
  const std::wstring& result = update.GetValue(L"last_attempt_result");
  // Any text other than these two reads as RemindLater, including one this code does not know.
  m_Update.LastAttemptResult = result == L"allowed"  ? GameUpdateOptions::Allowed
                               : result == L"denied" ? GameUpdateOptions::Denied
                                                     : GameUpdateOptions::RemindLater;
  ReadBoolAttr(update, L"last_version_critical_changes", m_Update.VersionInfo.CriticalChanges);
  m_Update.VersionInfo.Version = wz::core::StringToIntVector(update.GetValue(L"last_version_number"));
  m_Update.LastAttemptTime = wz::core::StringToTime(update.GetValue(L"last_attempt_time"));
}

void CGameOptions::ReadSending(const CSettingsGroup& sending) {
  // The file is read more than once, at construction and again by Load; without clearing, the list
  // would double.
  m_Sending.Crcs.clear();
  for (const wz::core::SettingsGroupPtrT& child : sending.GetChildren()) {
    if (child->GetId() != L"sended_campaign" || !child->IsValue(L"crc")) continue;
    std::uint32_t crc = 0;
    if (ParseCrc(child->GetValue(L"crc"), crc)) {
      m_Sending.Crcs.push_back(crc);
    } else {
      // One bad CRC costs only its own record. It is not kept, so the next text written no longer
      // has it.
      LogBadValue(*child, L"crc", child->GetValue(L"crc"));
    }
  }
}

void CGameOptions::ReadDownload(const CSettingsGroup& download) {
  // Cleared for the same reason as the sent CRCs: the records are appended below.
  m_Download.Campaigns.clear();
  for (const wz::core::SettingsGroupPtrT& child : download.GetChildren()) {
    if (child->GetId() != L"viewed_campaign") continue;
    m_Download.Campaigns.push_back(CampaignDownloadOptions::ViewedCampaign{
        child->GetValue(L"guid"), wz::core::StringToTime(child->GetValue(L"view_time"))});
  }
}

std::string CGameOptions::WriteText() const {
  using wz::misc::WriteXmlAttrBool;
  using wz::misc::WriteXmlAttrFloat;
  using wz::misc::WriteXmlAttrInt;
  using wz::misc::WriteXmlAttrString;
  CMemoryText text;
  std::FILE* f = text.File();
  // Without a stream the result is an empty text, which callers get in place of the document.
  if (!f) return std::string();
  // Writes the shape that FindOption looks for: an "option" element with an "id" and a "value".
  // The three helpers differ only in how the value is written.
  const auto intOption = [&](const wchar_t* id, int value) {
    std::fputs("<option", f);
    WriteXmlAttrString(f, L"id", id);
    WriteXmlAttrInt(f, L"value", value);
    std::fputs("/>\n", f);
  };
  const auto boolOption = [&](const wchar_t* id, bool value) {
    std::fputs("<option", f);
    WriteXmlAttrString(f, L"id", id);
    WriteXmlAttrBool(f, L"value", value);
    std::fputs("/>\n", f);
  };
  const auto floatOption = [&](const wchar_t* id, float value) {
    std::fputs("<option", f);
    WriteXmlAttrString(f, L"id", id);
    WriteXmlAttrFloat(f, L"value", value);
    std::fputs("/>\n", f);
  };

  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", f);
  std::fputs("<Options>\n", f);
  std::fputs("<Common_Options>\n", f);
  intOption(L"screen_width", m_Common.screenWidth);
  intOption(L"screen_height", m_Common.screenHeight);
  boolOption(L"bpp32", m_Common.bpp32);
  intOption(L"screen_width_windowed", m_Common.screenWidthWindowed);
  intOption(L"screen_height_windowed", m_Common.screenHeightWindowed);
  boolOption(L"bpp32_windowed", m_Common.bpp32Windowed);
  boolOption(L"full_screen", m_Common.fullScreen);
  boolOption(L"custom_cursor", m_Common.customCursor);
  intOption(L"graph_quality", m_Common.graphQuality);
  // A limit of -1 is left out, since ReadCommon would log it as out of range.
  if (m_Common.helperThreads >= 0) intOption(L"helper_threads", m_Common.helperThreads);
  std::fputs("</Common_Options>\n", f);

  std::fputs("<Profiles_Options>\n", f);
  // The map is ordered by GUID, so the same sets give the same text whatever order they were added
  // in.
  for (const auto& [guid, profile] : m_Profiles) {
    std::fputs("<profile_options", f);
    WriteXmlAttrString(f, L"guid", guid);
    std::fputs(">\n", f);
    floatOption(L"sound_volume", profile.soundVolume);
    floatOption(L"music_volume", profile.musicVolume);
    floatOption(L"transparensy_hud", profile.transparencyHud);
    boolOption(L"show_hint", profile.showHint);
    boolOption(L"use_ie_settings", profile.useIeSettings);
    boolOption(L"dif_dialog_showed", profile.difDialogShowed);
    std::fputs("</profile_options>\n", f);
  }
  std::fputs("</Profiles_Options>\n", f);

  std::fputs("<update_options ", f);
  WriteXmlAttrBool(f, L"available_new_version", m_Update.AvailableNewVersion);
  // The words must match those in ReadUpdate, where an unknown one turns into RemindLater.
  WriteXmlAttrString(f, L"last_attempt_result",
                     m_Update.LastAttemptResult == GameUpdateOptions::Allowed  ? L"allowed"
                     : m_Update.LastAttemptResult == GameUpdateOptions::Denied ? L"denied"
                                                                               : L"remind_later");
  WriteXmlAttrBool(f, L"last_version_critical_changes", m_Update.VersionInfo.CriticalChanges);
  WriteXmlAttrString(f, L"last_version_number", wz::core::IntVectorToString(m_Update.VersionInfo.Version));
  WriteXmlAttrString(f, L"last_attempt_time", wz::core::TimeToString(m_Update.LastAttemptTime));
  std::fputs("/>\n", f);

  std::fputs("<sending_options>\n", f);
  for (std::uint32_t crc : m_Sending.Crcs) {
    std::fputs("<sended_campaign ", f);
    // ParseCrc takes signed and unsigned forms alike, so a CRC with its top bit set comes back as
    // the same 32 bits.
    WriteXmlAttrInt(f, L"crc", static_cast<unsigned int>(crc));
    std::fputs("/>\n", f);
  }
  std::fputs("</sending_options>\n", f);

  std::fputs("<download_options>\n", f);
  for (const CampaignDownloadOptions::ViewedCampaign& campaign : m_Download.Campaigns) {
    std::fputs("<viewed_campaign ", f);
    WriteXmlAttrString(f, L"guid", campaign.GUIDStr);
    WriteXmlAttrString(f, L"view_time", wz::core::TimeToString(campaign.ViewTime));
    std::fputs("/>\n", f);
  }
  std::fputs("</download_options>\n", f);
  std::fputs("</Options>\n", f);
  return text.Take();
}

bool CGameOptions::Save() {
  // The saved copies move only after the write succeeded; after a failure RestoreOptions still
  // leads back to the earlier state.
  if (!m_File.Save(GetFilePath(), WriteText())) return false;
  m_SavedProfile = m_Profile;
  m_SavedCommon = m_Common;
  return true;
}

// Profiles ------------------------------------------------------------------------------------

void CGameOptions::SetProfile(const std::wstring& guid) {
  auto found = m_Profiles.find(guid);
  // The current set is overwritten by a copy, so changes to the previous profile are lost unless
  // UpdateLocalSettings put them into the map first. Nothing is applied here: new volumes are
  // heard only after ApplyMusicChanges or ApplyOptionsChanges.
  if (found != m_Profiles.end()) {
    m_Profile = found->second;
  } else if (ProfileOptions* added = AddProfileOptions(guid)) {
    m_Profile = *added;
  } else {
    m_Profile.TakeDefaults(Defaults());
  }
  // Without this, RestoreOptions would bring back the set of the profile left behind, GUID
  // included.
  m_SavedProfile = m_Profile;
}

ProfileOptions* CGameOptions::AddProfileOptions(const std::wstring& guid) {
  // try_emplace leaves an existing entry alone, so only a new one gets the defaults. Map entries
  // do not move as others are added; the pointer holds until this entry is removed or a load
  // clears the map.
  auto [entry, inserted] = m_Profiles.try_emplace(guid);
  if (inserted) {
    entry->second.TakeDefaults(Defaults());
    entry->second.guid = guid;
  }
  return &entry->second;
}

void CGameOptions::RemoveProfileOptions(const std::wstring& guid) { m_Profiles.erase(guid); }

void CGameOptions::SetDifDialogShowed(bool showed) {
  m_Profile.difDialogShowed = showed;
  m_SavedProfile.difDialogShowed = showed;
  if (m_Profile.guid.empty()) return;
  auto found = m_Profiles.find(m_Profile.guid);
  // Only the flag is copied: with a pending volume of 0.2 and 0.8 in the map, the entry keeps 0.8.
  if (found != m_Profiles.end()) found->second.difDialogShowed = showed;
}

void CGameOptions::UpdateLocalSettings() {
  // An empty GUID means the set came from the defaults and no profile was chosen yet.
  if (m_Profile.guid.empty()) return;
  auto found = m_Profiles.find(m_Profile.guid);
  // Looked up rather than indexed, so a profile that RemoveProfileOptions took out is not created
  // again by the current set.
  if (found != m_Profiles.end()) found->second = m_Profile;
}

// Graphics and screen -------------------------------------------------------------------------

void CGameOptions::SetGraphQuality(int quality) {
  if (m_Common.TakeGraphQuality(Defaults(), quality)) HandGraphicsSwitches();
}

void CGameOptions::HandGraphicsSwitches() {
  if (!m_Target) return;
  // The clamp applies to what the target gets; the stored factor, and so GetParticleEmissionK,
  // keeps the value of the level.
  m_Target->SetParticleEmissionFactor(std::clamp(m_Common.particleEmissionK, 0.0f, 1.0f));
  m_Target->SetMipMapsOff(m_Common.disableMipMaps);
}

ScreenModeInfo CGameOptions::GetScreenMode() const {
  if (m_Common.fullScreen)
    return ScreenModeInfo(true, m_Common.bpp32, m_Common.screenWidth, m_Common.screenHeight);
  return ScreenModeInfo(false, m_Common.bpp32Windowed, m_Common.screenWidthWindowed, m_Common.screenHeightWindowed);
}

// Full screen and window have separate fields, so setting one keeps the other: after 1920 by 1080
// in full screen, a window of 1024 by 768 leaves the 1920 by 1080 for the next switch back. The
// size limit used for the file is not checked here.
bool CGameOptions::SetScreenMode(const ScreenModeInfo& mode) {
  if (mode.FullScreen) {
    m_Common.screenWidth = mode.Width;
    m_Common.screenHeight = mode.Height;
    m_Common.bpp32 = mode.Bpp;
    m_Common.fullScreen = true;
  } else {
    m_Common.fullScreen = false;
    m_Common.screenWidthWindowed = mode.Width;
    m_Common.screenHeightWindowed = mode.Height;
    m_Common.bpp32Windowed = mode.Bpp;
  }
  return true;
}

void CGameOptions::ApplyMusicChanges() {
  if (!m_Target) return;
  m_Target->SetSoundGroupVolume(L"music", m_Profile.musicVolume);
  m_Target->SetSoundGroupVolume(L"sound", m_Profile.soundVolume);
}

bool CGameOptions::ApplyOptionsChanges() {
  ApplyMusicChanges();
  if (m_Target) m_Target->SetCustomCursorsOn(m_Common.customCursor);
  const bool full = m_Common.fullScreen;
  const bool changed =
      m_Target && m_Target->ChangeDisplayMode(full, full ? m_Common.bpp32 : m_Common.bpp32Windowed,
                                              full ? m_Common.screenWidth : m_Common.screenWidthWindowed,
                                              full ? m_Common.screenHeight : m_Common.screenHeightWindowed);
  // Keep the stored options in line with the mode actually active.
  DisplayModeState now;
  // Asked even when the change failed. If full screen at 1920 by 1080 was refused and a window of
  // 1024 by 768 stayed, the full-screen flag goes off and the window fields take 1024 by 768,
  // while the full-screen fields keep the size asked for.
  if (m_Target && m_Target->GetDisplayMode(now)) {
    m_Common.fullScreen = now.fullScreen;
    if (now.fullScreen) {
      m_Common.bpp32 = now.bits32;
      m_Common.screenWidth = now.width;
      m_Common.screenHeight = now.height;
    } else {
      m_Common.bpp32Windowed = now.bits32;
      m_Common.screenWidthWindowed = now.width;
      m_Common.screenHeightWindowed = now.height;
    }
  }
  // Comes last so that the listener sees the mode really in use. It is called without a target and
  // after a failed change too.
  if (m_ApplyListener) m_ApplyListener();
  return changed;
}

void CGameOptions::RestoreOptions() {
  m_Profile = m_SavedProfile;
  m_Common = m_SavedCommon;
  // The switches are already back with the copy, but ApplyOptionsChanges does not pass the
  // particle factor and mip-map switch on; this call does.
  SetGraphQuality(m_Common.graphQuality);
  ApplyOptionsChanges();
}

void CGameOptions::RestoreResolution() {
  // Only the full-screen fields and the flag go back. The window size, volumes and cursor keep
  // their pending values, and ApplyOptionsChanges applies those as well.
  m_Common.screenWidth = m_SavedCommon.screenWidth;
  m_Common.screenHeight = m_SavedCommon.screenHeight;
  m_Common.bpp32 = m_SavedCommon.bpp32;
  m_Common.fullScreen = m_SavedCommon.fullScreen;
  ApplyOptionsChanges();
}

}  // namespace q5
