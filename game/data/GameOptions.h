#pragma once
// The user's options and their file "saves\options.xml": the machine-wide options (screen modes,
// cursor, graphics quality and the switches it selects), one option set per player profile keyed
// by the profile's GUID, and three small records (update check, campaigns sent, campaigns viewed).
// Defaults come from "Constants" > "default_options". The options reach the display, the cursor,
// the sounds and the graphics switches only through the IOptionsTarget the application hands in.
//
// One process-wide object (Instance), created on first use and never destroyed; tests make their
// own. Main thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Vector.h"
#include "game/data/OptionsTarget.h"
#include "game/data/PlayerFile.h"

namespace wz::core {
class CSettings;
class CSettingsGroup;
}  // namespace wz::core

namespace q5 {

// A screen mode (script class ScreenModeInfo).
struct ScreenModeInfo {
  ScreenModeInfo() = default;
  ScreenModeInfo(bool fullScreen, bool bpp, int width, int height)
      : Width(width), Height(height), Bpp(bpp), FullScreen(fullScreen) {}
  int Width = 0;
  int Height = 0;
  bool Bpp = false;  // 32 bits per pixel
  bool FullScreen = false;
};

// The machine-wide options. The five graphics switches (light to mip-maps) come only from the
// graphics-quality levels of the defaults and are never written to the file.
struct CommonOptions {
  int screenWidth = 0;
  int screenHeight = 0;
  bool bpp32 = false;
  bool fullScreen = false;
  bool customCursor = false;
  int graphQuality = 0;
  bool light = false;
  int backType = 0;
  bool showShadows = false;
  float particleEmissionK = 1.0f;
  bool disableMipMaps = false;
  int screenWidthWindowed = 1024;
  int screenHeightWindowed = 768;
  bool bpp32Windowed = false;
  // The helper threads the drawing may take beside the drawing thread ("helper_threads"): -1 (no
  // such option) as many as the processors allow, 0 none.
  int helperThreads = -1;

  // The options of "default_options", then its "graph_quality" level.
  void TakeDefaults(const wz::core::CSettingsGroup& defaults);
  // The switches of the "graph_quality" element of that level; false (nothing changed) when the
  // defaults have no such level.
  bool TakeGraphQuality(const wz::core::CSettingsGroup& defaults, int quality);
};

// The options of one profile.
struct ProfileOptions {
  float transparencyHud = 0.0f;
  float soundVolume = 0.0f;
  float musicVolume = 0.0f;
  bool showHint = false;
  bool useIeSettings = true;
  std::wstring guid;
  bool difDialogShowed = false;

  // The profile options of "default_options" (the GUID stays).
  void TakeDefaults(const wz::core::CSettingsGroup& defaults);
};

// The state of the new-version check (script class q5.CGameOptions.UpdateOptions).
struct GameUpdateOptions {
  enum { Allowed = 0, Denied = 1, RemindLater = 2 };
  struct NewVersionInfo {
    wz::misc::Vector<int> Version{-1, -1};  // major, minor
    bool CriticalChanges = false;
  };
  bool AvailableNewVersion = false;
  NewVersionInfo VersionInfo;
  wz::core::SystemTime LastAttemptTime;  // all zero until read or set
  int LastAttemptResult = Allowed;
};

// The CRCs of the campaigns already sent, in order, duplicates kept.
struct CampaignSendingOptions {
  bool IsSendedCampaign(std::uint32_t crc) const;
  void AddSendedCampaign(std::uint32_t crc);
  std::vector<std::uint32_t> Crcs;
};

// The campaigns already viewed, in order.
struct CampaignDownloadOptions {
  struct ViewedCampaign {
    std::wstring GUIDStr;
    wz::core::SystemTime ViewTime;
  };
  // Finds the record for that GUID. If none exists, adds one stamped with the current local time
  // and returns null. Record addresses are stable as the list grows.
  ViewedCampaign* AddViewedCampaign(const std::wstring& guid);
  std::list<ViewedCampaign> Campaigns;
};

// The environment variable that limits the drawing's helper threads, before the options file: a
// count of helpers, 0 for none.
constexpr const char kHelperThreadsVariable[] = "Q5_HELPER_THREADS";
// The most helper threads "helper_threads" or the variable may ask for.
constexpr int kMaxHelperThreads = 64;

// The threads the software display device draws with, the drawing thread among them, as its
// SetSpanThreads takes them: 0 (one a processor) unless the helpers are limited, by the variable's
// value `variable` (null when unset; a value that is not a count from 0 to kMaxHelperThreads is
// ignored) or else by the option `option` (-1: not limited).
int DrawingThreads(const char* variable, int option);

class CGameOptions {
 public:
  enum { BackTypeNone = 0, BackTypeStill = 1, BackTypeAnimated = 2 };
  enum { GraphQualityTypeLow = 0, GraphQualityTypeMedium = 1, GraphQualityTypeHigh = 2 };

  // The process's options: made on first use with the defaults and the file of the working folder.
  static CGameOptions& Instance();

  // The defaults of the running application's constants, then Load from the working folder.
  CGameOptions();
  ~CGameOptions();
  CGameOptions(const CGameOptions&) = delete;
  CGameOptions& operator=(const CGameOptions&) = delete;

  // Where the options apply; null applies nothing (the screen change then fails). Handing a target
  // in hands it the current graphics switches.
  void SetTarget(IOptionsTarget* target);
  IOptionsTarget* GetTarget() const { return m_Target; }
  // Called after every ApplyOptionsChanges (the running level copies its drawing switches).
  void SetApplyListener(std::function<void()> listener) { m_ApplyListener = std::move(listener); }

  // The folder under which "saves\options.xml" lies; created when missing.
  void SetFolder(const std::wstring& folder);
  const std::wstring& GetFolder() const { return m_Folder; }
  std::wstring GetFilePath() const;
  // Reads the file; a missing file leaves every option as it was, a damaged one takes what could
  // be read of it, is copied aside and replaced by what was read (CPlayerFile).
  void Load();
  // Writes the file atomically; false (old file and saved copies kept) when it cannot be written,
  // or when the file did not read whole and could not be copied aside. An unchanged file is left.
  bool Save();

  // Makes the set of that profile current (a new set with the defaults when there is none).
  void SetProfile(const std::wstring& guid);
  // The set of that GUID, inserted with the defaults when missing.
  ProfileOptions* AddProfileOptions(const std::wstring& guid);
  // The current set back into the map (only when its GUID is there).
  void UpdateLocalSettings();
  // The set of that GUID leaves the map (its profile was deleted); the current set stays.
  void RemoveProfileOptions(const std::wstring& guid);
  bool GetDifDialogShowed() const { return m_Profile.difDialogShowed; }
  // The difficulty dialog is shown once per profile: the flag goes into the current set, its saved
  // copy and its map entry at once, so the next Save keeps it without the script's pending changes.
  void SetDifDialogShowed(bool showed);

  // Back to the copies taken at the last load, save or profile switch, then applied.
  void RestoreOptions();
  void RestoreResolution();
  // Volumes, cursor and screen mode; the options then hold the mode the display really has.
  // Returns the screen change's result.
  bool ApplyOptionsChanges();
  // The "music" and "sound" group volumes alone.
  void ApplyMusicChanges();

  bool GetCustomCursors() const { return m_Common.customCursor; }
  void SetCustomCursors(bool on) { m_Common.customCursor = on; }
  float GetTransparencyHUD() const { return m_Profile.transparencyHud; }
  void SetTransparencyHUD(float value) { m_Profile.transparencyHud = value; }
  float GetSoundVolume() const { return m_Profile.soundVolume; }
  void SetSoundVolume(float value) { m_Profile.soundVolume = value; }
  float GetMusicVolume() const { return m_Profile.musicVolume; }
  void SetMusicVolume(float value) { m_Profile.musicVolume = value; }
  bool GetShowHint() const { return m_Profile.showHint; }
  void SetShowHint(bool on) { m_Profile.showHint = on; }
  bool GetUseIESettings() const { return m_Profile.useIeSettings; }
  void SetUseIESettings(bool on) { m_Profile.useIeSettings = on; }
  bool GetLight() const { return m_Common.light; }
  bool GetShowShadows() const { return m_Common.showShadows; }
  int GetBackType() const { return m_Common.backType; }
  float GetParticleEmissionK() const { return m_Common.particleEmissionK; }
  bool GetDisableMipMaps() const { return m_Common.disableMipMaps; }
  int GetGraphQuality() const { return m_Common.graphQuality; }
  int GetHelperThreads() const { return m_Common.helperThreads; }
  // Takes the switches of that level of the defaults and hands the particle factor and the
  // mip-map switch to the target; an unknown level changes nothing.
  void SetGraphQuality(int quality);
  ScreenModeInfo GetScreenMode() const;
  // Stores the mode for full screen or for a window; applied by ApplyOptionsChanges. Always true.
  bool SetScreenMode(const ScreenModeInfo& mode);
  bool GetFullScreenMode() { return m_Common.fullScreen; }
  void SetFullScreenMode(bool on) { m_Common.fullScreen = on; }

  GameUpdateOptions& GetUpdateOptions() { return m_Update; }
  CampaignSendingOptions& GetSendingOptions() { return m_Sending; }
  CampaignDownloadOptions& GetDownloadOptions() { return m_Download; }
  const GameUpdateOptions& GetUpdateOptions() const { return m_Update; }
  const CampaignSendingOptions& GetSendingOptions() const { return m_Sending; }
  const CampaignDownloadOptions& GetDownloadOptions() const { return m_Download; }

  const std::map<std::wstring, ProfileOptions>& GetProfileOptions() const { return m_Profiles; }
  const ProfileOptions& GetCurrentProfileOptions() const { return m_Profile; }
  const CommonOptions& GetCommonOptions() const { return m_Common; }
  const ProfileOptions& GetSavedProfileOptions() const { return m_SavedProfile; }
  const CommonOptions& GetSavedCommonOptions() const { return m_SavedCommon; }

 private:
  void HandGraphicsSwitches();
  // Load; without `keepAside` a damaged file is only kept from saves (the construction's reading
  // of the working folder, which the application reads again once it chose the folder).
  void LoadFile(bool keepAside);
  void ReadProfiles(const wz::core::CSettingsGroup& profiles);
  void ReadCommon(const wz::core::CSettingsGroup& common);
  void ReadUpdate(const wz::core::CSettingsGroup& update);
  void ReadSending(const wz::core::CSettingsGroup& sending);
  void ReadDownload(const wz::core::CSettingsGroup& download);
  std::string WriteText() const;

  std::map<std::wstring, ProfileOptions> m_Profiles;
  std::unique_ptr<wz::core::CSettings> m_Settings;
  CPlayerFile m_File{CPlayerFile::kOptions};
  ProfileOptions m_Profile;
  CommonOptions m_Common;
  GameUpdateOptions m_Update;
  CampaignSendingOptions m_Sending;
  CampaignDownloadOptions m_Download;
  ProfileOptions m_SavedProfile;
  CommonOptions m_SavedCommon;
  std::wstring m_Folder;
  IOptionsTarget* m_Target = nullptr;
  std::function<void()> m_ApplyListener;
};

}  // namespace q5
