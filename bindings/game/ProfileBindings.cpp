// The classes DifficultyLevelInfo, CampaignInfo, CProfile and CProfileManager of "q5". Profiles
// and the records reached from them go to scripts through anchors: deleting a profile ends every
// script value of it and of its records.
#include "bindings/game/Anchors.h"
#include "bindings/game/GameDeclarations.h"
#include "game/data/Profile.h"

// Lets scripts list, create, select and delete player profiles and reach the campaign and
// difficulty records inside them. The manager's wrappers return a profile pointer wrapped in
// Anchored, and DeleteProfile calls EndAnchors on that same address before the manager drops the
// profile. The Declare functions build one class entry each; a method with two forms is registered
// twice under one name, once for a number and once for a string.
Q5_ANCHORED_RESULT(q5::CProfile);

namespace q5::bindings {

namespace {

// Both lookups through GetProfile give a read-only profile; GetCurrentProfile and CreateProfile
// give one that scripts may change.
Anchored<const CProfile> GetProfileAt(const CProfileManager* manager, unsigned int index) {
  return {manager->GetProfile(index)};
}
Anchored<const CProfile> GetProfileNamed(const CProfileManager* manager, const std::wstring& name) {
  return {manager->GetProfile(name)};
}
Anchored<CProfile> GetCurrentProfile(CProfileManager* manager) { return {manager->GetCurrentProfile()}; }
// The new profile is anchored like one that was looked up, so a later DeleteProfile also ends the
// value handed out here.
Anchored<CProfile> CreateProfile(CProfileManager* manager, const std::wstring& name, bool select) {
  return {manager->CreateProfile(name, select)};
}
// The values of the profile that goes end first; the list keeps every other profile in place.
void DeleteProfile(CProfileManager* manager, const std::wstring& name) {
  // The address has to be found while the profile still exists, because the name leads nowhere
  // after the delete. An unknown name ends no values and is still passed on to the manager.
  if (const CProfile* profile = manager->GetProfile(name)) EndAnchors(profile);
  manager->DeleteProfile(name);
}
void SaveProfiles(const CProfileManager* manager) { manager->Save(); }
void AddCampaign(CProfile* profile, const CampaignInfo& campaign) { profile->AddCampaign(campaign); }

// Nothing here keeps a pointer to the new object, so whoever receives it from the factory
// constructor has to own it.
CampaignInfo* MakeCampaignInfo(const std::wstring& id, const float& rating, const std::wstring& guid) {
  return new CampaignInfo(id, rating, guid);
}

}  // namespace

// The strings are the names scripts use, so renaming a C++ field must leave its string alone, the
// spelling GemsColected included.
sbind::impl::GenericClass& DeclareDifficultyLevelInfo() {
  return sbind::Class<DifficultyLevelInfo>("DifficultyLevelInfo")
      .Member("Id", &DifficultyLevelInfo::Id)
      .Member("TotalLevelsFinished", &DifficultyLevelInfo::TotalLevelsFinished)
      .Member("GemsColected", &DifficultyLevelInfo::GemsColected)
      .Member("LifesCount", &DifficultyLevelInfo::LifesCount)
      .Member("PointNumber", &DifficultyLevelInfo::PointNumber)
      .Member("LastGD", &DifficultyLevelInfo::LastGD)
      .Member("CurrentLevel", &DifficultyLevelInfo::CurrentLevel);
}

// The casts choose between the overloads of GetDifficultyLevel, whose address would otherwise be
// ambiguous. A number gives a read-only record, a string one that can be changed.
sbind::impl::GenericClass& DeclareCampaignInfo() {
  return sbind::Class<CampaignInfo>("CampaignInfo")
      .FactoryCtor<&MakeCampaignInfo>()
      .Def("EnumDifficultyLevels", &CampaignInfo::EnumDifficultyLevels)
      .Def("GetDifficultyLevel",
           static_cast<const DifficultyLevelInfo* (CampaignInfo::*)(unsigned int) const>(&CampaignInfo::GetDifficultyLevel))
      .Def("GetDifficultyLevel",
           static_cast<DifficultyLevelInfo* (CampaignInfo::*)(const std::wstring&)>(&CampaignInfo::GetDifficultyLevel))
      .Member("Id", &CampaignInfo::Id)
      .Member("Rating", &CampaignInfo::Rating)
      .Member("GUIDStr", &CampaignInfo::GUIDStr);
}

// GetCampaign follows the same split: a number gives a read-only campaign, a string a modifiable
// one.
sbind::impl::GenericClass& DeclareProfile() {
  return sbind::Class<CProfile>("CProfile")
      .Ctor<>()
      .Def("EnumCampaigns", &CProfile::EnumCampaigns)
      .Def("GetGUID", &CProfile::GetGUID)
      .Def("SetName", &CProfile::SetName)
      .Def("GetName", &CProfile::GetName)
      .Def("GetLastPlayedCampaignId", &CProfile::GetLastPlayedCampaignId)
      .Def("GetLastPlayedCampaignGUID", &CProfile::GetLastPlayedCampaignGUID)
      .Def("GetCampaign", static_cast<const CampaignInfo* (CProfile::*)(unsigned int) const>(&CProfile::GetCampaign))
      .Def("GetCampaign", static_cast<CampaignInfo* (CProfile::*)(const std::wstring&)>(&CProfile::GetCampaign))
      .Def("AddCampaign", &AddCampaign)
      .Def("GetCampaignByGUID", &CProfile::GetCampaignByGUID)
      .Def("GetLastPlayedDifficultyLevelId", &CProfile::GetLastPlayedDifficultyLevelId)
      .Def("IsShow", &CProfile::IsShow)
      .Def("SetShow", &CProfile::SetShow);
}

// DeleteProfile must stay bound to the wrapper: bound straight to the manager's method, it would
// leave script values anchored to a profile that is gone.
sbind::impl::GenericClass& DeclareProfileManager() {
  return sbind::Class<CProfileManager>("CProfileManager")
      .Def("Save", &SaveProfiles)
      .Def("SetCurrentProfile", static_cast<void (CProfileManager::*)(const std::wstring&)>(&CProfileManager::SetCurrentProfile))
      .Def("SetCurrentProfile", static_cast<void (CProfileManager::*)(unsigned int)>(&CProfileManager::SetCurrentProfile))
      .Def("EnumProfiles", &CProfileManager::EnumProfiles)
      .Def("GetProfile", &GetProfileAt)
      .Def("GetProfile", &GetProfileNamed)
      .Def("GetCurrentProfile", &GetCurrentProfile)
      .Def("DeleteProfile", &DeleteProfile)
      .Def("CreateProfile", &CreateProfile);
}

}  // namespace q5::bindings
