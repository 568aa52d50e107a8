// The classes ScreenModeInfo and CGameOptions of "q5", and the scope "CGameOptions" with the
// options' nested records UpdateOptions (and its NewVersionInfo), SendingOptions and
// DownloadOptions (and its ViewedCampaign).
#include "bindings/game/GameDeclarations.h"
#include "game/data/GameOptions.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

namespace {

// Fixes the argument order scripts use: ScreenModeInfo(true, false, 1024, 768) means full screen
// on, bpp off, 1024 wide and 768 high. Here bpp is a yes or no, not a number of bits. Swapping two
// neighbours of the same type would still compile, so keep the order in step with the constructor.
ScreenModeInfo MakeScreenMode(bool fullScreen, bool bpp, int width, int height) {
  return ScreenModeInfo(fullScreen, bpp, width, height);
}
// This and the next two return a reference to the part that the options object hands out, with no
// copy made here. The pointer is used unchecked, so it must not be null.
GameUpdateOptions& GetUpdateOptions(CGameOptions* options) { return options->GetUpdateOptions(); }
CampaignSendingOptions& GetSendingOptions(CGameOptions* options) { return options->GetSendingOptions(); }
CampaignDownloadOptions& GetDownloadOptions(CGameOptions* options) { return options->GetDownloadOptions(); }
// The campaign is known by its unsigned crc alone: scripts ask with the same number they gave to
// AddSendedCampaign.
bool IsSendedCampaign(CampaignSendingOptions* options, unsigned int crc) { return options->IsSendedCampaign(crc); }
void AddSendedCampaign(CampaignSendingOptions* options, unsigned int crc) { options->AddSendedCampaign(crc); }
// Pins the script's call to no arguments and no result, whatever else Save accepts or returns.
void SaveOptions(CGameOptions* options) { options->Save(); }

}  // namespace

// Scripts build the value through MakeScreenMode, then reach the fields by the quoted names. Those
// names are what scripts depend on; the C++ fields can be renamed as long as the strings stay.
sbind::impl::GenericClass& DeclareScreenModeInfo() {
  return sbind::Class<ScreenModeInfo>("ScreenModeInfo")
      .FactoryCtor<&MakeScreenMode>()
      .Member("Width", &ScreenModeInfo::Width)
      .Member("Height", &ScreenModeInfo::Height)
      .Member("Bpp", &ScreenModeInfo::Bpp)
      .Member("FullScreen", &ScreenModeInfo::FullScreen);
}

// GetLight, GetShowShadows and GetBackType have no matching setter here, so scripts can read these
// values but not set them through this class. Save and the three nested option getters go through
// the wrappers above; the other methods are bound directly.
sbind::impl::GenericClass& DeclareGameOptions() {
  return sbind::Class<CGameOptions>("CGameOptions")
      .Enum("BackTypeNone", CGameOptions::BackTypeNone)
      .Enum("BackTypeStill", CGameOptions::BackTypeStill)
      .Enum("BackTypeAnimated", CGameOptions::BackTypeAnimated)
      .Enum("GraphQualityTypeLow", CGameOptions::GraphQualityTypeLow)
      .Enum("GraphQualityTypeMedium", CGameOptions::GraphQualityTypeMedium)
      .Enum("GraphQualityTypeHigh", CGameOptions::GraphQualityTypeHigh)
      .Def("UpdateLocalSettings", &CGameOptions::UpdateLocalSettings)
      .Def("Save", &SaveOptions)
      .Def("RestoreOptions", &CGameOptions::RestoreOptions)
      .Def("RestoreResolution", &CGameOptions::RestoreResolution)
      .Def("GetCustomCursors", &CGameOptions::GetCustomCursors)
      .Def("SetCustomCursors", &CGameOptions::SetCustomCursors)
      .Def("SetTransparencyHUD", &CGameOptions::SetTransparencyHUD)
      .Def("GetTransparencyHUD", &CGameOptions::GetTransparencyHUD)
      .Def("SetSoundVolume", &CGameOptions::SetSoundVolume)
      .Def("GetSoundVolume", &CGameOptions::GetSoundVolume)
      .Def("SetMusicVolume", &CGameOptions::SetMusicVolume)
      .Def("GetMusicVolume", &CGameOptions::GetMusicVolume)
      .Def("GetShowHint", &CGameOptions::GetShowHint)
      .Def("SetShowHint", &CGameOptions::SetShowHint)
      .Def("GetUseIESettings", &CGameOptions::GetUseIESettings)
      .Def("SetUseIESettings", &CGameOptions::SetUseIESettings)
      .Def("GetLight", &CGameOptions::GetLight)
      .Def("GetShowShadows", &CGameOptions::GetShowShadows)
      .Def("GetBackType", &CGameOptions::GetBackType)
      .Def("GetGraphQuality", &CGameOptions::GetGraphQuality)
      .Def("SetGraphQuality", &CGameOptions::SetGraphQuality)
      .Def("GetScreenMode", &CGameOptions::GetScreenMode)
      .Def("SetScreenMode", &CGameOptions::SetScreenMode)
      .Def("GetFullScreenMode", &CGameOptions::GetFullScreenMode)
      .Def("SetFullScreenMode", &CGameOptions::SetFullScreenMode)
      .Def("ApplyOptionsChanges", &CGameOptions::ApplyOptionsChanges)
      .Def("ApplyMusicChanges", &CGameOptions::ApplyMusicChanges)
      .Def("GetUpdateOptions", &GetUpdateOptions)
      .Def("GetSendingOptions", &GetSendingOptions)
      .Def("GetDownloadOptions", &GetDownloadOptions);
}

// Builds the nested records from the inside out, since Merge is given namespaces that are already
// filled. The scope carries the same name as the class CGameOptions, and
// RegisterGameScriptInterface merges it right after adding that class, which gives scripts paths
// such as q5.CGameOptions.UpdateOptions.NewVersionInfo.
sbind::Namespace* DeclareGameOptionsScope() {
  // This name must equal the class name "UpdateOptions" added further down; if only one of them
  // changed, NewVersionInfo would land in a table apart from its class.
  auto* update = sbind::CreateNamespace("UpdateOptions");
  update->AddClass(sbind::Class<GameUpdateOptions::NewVersionInfo>("NewVersionInfo")
                       .Member("Version", &GameUpdateOptions::NewVersionInfo::Version)
                       .Member("CriticalChanges", &GameUpdateOptions::NewVersionInfo::CriticalChanges));
  // Pairs with the class "DownloadOptions" below in the same way, making
  // q5.CGameOptions.DownloadOptions.ViewedCampaign.
  auto* download = sbind::CreateNamespace("DownloadOptions");
  download->AddClass(sbind::Class<CampaignDownloadOptions::ViewedCampaign>("ViewedCampaign")
                         .Member("GUIDStr", &CampaignDownloadOptions::ViewedCampaign::GUIDStr)
                         .Member("ViewTime", &CampaignDownloadOptions::ViewedCampaign::ViewTime));
  auto* scope = sbind::CreateNamespace("CGameOptions");
  // Each class goes in before the namespace of its own nested records, because the enclosing class
  // must exist to receive their tables. SendingOptions has no nested records, so no Merge follows
  // it. The script names drop the C++ prefixes: GameUpdateOptions is seen as UpdateOptions.
  scope->AddClass(sbind::Class<GameUpdateOptions>("UpdateOptions")
                      .Enum("Allowed", GameUpdateOptions::Allowed)
                      .Enum("Denied", GameUpdateOptions::Denied)
                      .Enum("RemindLater", GameUpdateOptions::RemindLater)
                      .Member("AvailableNewVersion", &GameUpdateOptions::AvailableNewVersion)
                      .Member("LastAttemptTime", &GameUpdateOptions::LastAttemptTime)
                      .Member("LastAttemptResult", &GameUpdateOptions::LastAttemptResult)
                      .Member("VersionInfo", &GameUpdateOptions::VersionInfo))
      ->Merge(update)
      ->AddClass(sbind::Class<CampaignSendingOptions>("SendingOptions")
                     .Def("IsSendedCampaign", &IsSendedCampaign)
                     .Def("AddSendedCampaign", &AddSendedCampaign))
      ->AddClass(sbind::Class<CampaignDownloadOptions>("DownloadOptions")
                     .Def("AddViewedCampaign", &CampaignDownloadOptions::AddViewedCampaign))
      ->Merge(download);
  return scope;
}

}  // namespace q5::bindings
