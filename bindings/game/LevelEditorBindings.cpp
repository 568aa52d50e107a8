/*
 * Builds the level editor's script table q5.le, with its campaigns, their collection, the brick
 * records and the main window. Campaigns and thumbnails belong to C++ objects that can drop them
 * while a script still holds a value, so they are handed out as anchored results. The wrappers
 * that remove campaigns, load a collection or clear its cache end the matching anchors first,
 * while the objects can still be found. Brick records use hand-written properties where a plain
 * member binding doesn't fit.
 */
#include "bindings/game/LevelEditorBindings.h"

#include "bindings/game/Anchors.h"
#include "editors/level/window/MainWindow.h"
#include "framework/graphics/AnimatedTexture.h"
#include "game/data/BrickTemplate.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/LevelRecords.h"

// The two types returned as Anchored below, campaigns and thumbnail textures, are declared here at
// global scope with full names, ahead of the functions that return them.
Q5_ANCHORED_RESULT(q5::le::CCampaign);
Q5_ANCHORED_RESULT(wz::graphics::CAnimatedTexture);

namespace q5::bindings {

namespace {

using le::Brick;
using le::CCampaign;
using le::CCampaigns;
using le::CLevelEditorMainWindow;
using sbind::CHost;
using sbind::impl::CustomLuaVariable;

// The key a campaign's thumbnails are anchored under: an address inside the campaign that no
// other anchored object starts at.
const void* ThumbnailsKey(const CCampaign* campaign) { return reinterpret_cast<const char*>(campaign) + 1; }

// A campaign leaving its collection ends its values and its thumbnails'.
void EndCampaign(const CCampaign* campaign) {
  // Two calls are needed because the values sit under two keys: a campaign at address 0x1000 has
  // its own values under 0x1000 and its thumbnails under 0x1001.
  EndAnchors(campaign);
  EndAnchors(ThumbnailsKey(campaign));
}

// CCampaign.

std::wstring GetId(const CCampaign* campaign) { return campaign->GetId(); }
// Returned by value, so the time a script holds doesn't depend on the campaign staying alive.
wz::core::SystemTime GetLastUpdate(const CCampaign* campaign) { return campaign->GetLastUpdate(); }
// Saving changes no value a script sees.
void SaveCampaign(const CCampaign* campaign, bool force) { const_cast<CCampaign*>(campaign)->Save(force); }
// Anchored under the campaign's thumbnail key instead of the texture's address, so one EndAnchors
// call ends all thumbnail values of that campaign and leaves the campaign's own values alone.
Anchored<wz::graphics::CAnimatedTexture> GetLevelThumbnail(CCampaign* campaign, unsigned int index) {
  return {campaign->GetLevelThumbnail(index), ThumbnailsKey(campaign)};
}

// CCampaigns.

Anchored<CCampaign> GetCampaign(CCampaigns* campaigns, unsigned int index) { return {campaigns->GetCampaign(index)}; }
// No separate key is given, unlike for thumbnails; EndCampaign ends these values by the campaign's
// address.
Anchored<CCampaign> GetCampaignByGUID(CCampaigns* campaigns, const std::wstring& guid) {
  return {campaigns->GetCampaignByGUID(guid)};
}
// The campaign is looked up and its anchors ended before the removal, since afterwards the list
// could no longer supply its address. For an unknown GUID the lookup gives null, no anchors end,
// and the collection still receives the call.
void RemoveCampaignByGUID(CCampaigns* campaigns, const std::wstring& guid) {
  if (const CCampaign* listed = campaigns->GetCampaignByGUID(guid)) EndCampaign(listed);
  campaigns->RemoveCampaign(guid);
}
// Removal goes by GUID, not by identity: a script's own CCampaign object with the GUID of a listed
// one removes the listed one. The GUID is copied so that it outlives the campaign it came from.
void RemoveCampaign(CCampaigns* campaigns, const CCampaign& campaign) {
  const std::wstring guid = campaign.GetGUIDStr();  // the campaign may be the listed one
  RemoveCampaignByGUID(campaigns, guid);
}
// A collection not yet loaded starts from an empty list.
void LoadCampaigns(CCampaigns* campaigns) {
  // Must run before Load, while the old entries can still be counted. If a script added two
  // campaigns to an unloaded collection, i runs over 0 and 1 and both end. When the collection is
  // already loaded, the values scripts hold are left as they are.
  if (!campaigns->IsLoaded()) {
    for (unsigned int i = 0; i < campaigns->EnumCampaigns(); ++i) EndCampaign(campaigns->GetCampaign(i));
  }
  campaigns->Load();
}
// Accepts a const collection and casts the const away, so scripts holding only a const value can
// save too.
void SaveCampaigns(const CCampaigns* campaigns) { const_cast<CCampaigns*>(campaigns)->Save(); }
void ClearCampaignsCache(CCampaigns* campaigns) {
  // Ends the thumbnails' values only; campaign values stay usable after the cache is cleared.
  for (unsigned int i = 0; i < campaigns->EnumCampaigns(); ++i) EndAnchors(ThumbnailsKey(campaigns->GetCampaign(i)));
  campaigns->ClearCache();
}
CCampaigns& CampaignsInstance() { return CCampaigns::Instance(); }

// Brick.

// Sets the record's template: the template is shared, as the level records share it.
void SetTemplate(Brick* brick, const CBrickTemplate& brickTemplate) {
  // The cast is there because the counted pointer takes a non-const template. No copy is made, so
  // a later change to the template shows in every record that holds it.
  brick->SetTemplate(CBrickTemplatePtrT(const_cast<CBrickTemplate*>(&brickTemplate)));
}

// "Template": the record's template as a const object that holds its own reference, so it stays
// whatever the record comes to hold; it has no setter (SetTemplate is the way).
class BrickTemplateMember : public sbind::impl::GenericMember {
 public:
  // Returns how many values it pushed: 1 for the template or for nil when the record has none, 0
  // after an error.
  int Get(CHost& host, lua_State* L, CustomLuaVariable&, void* object) override {
    CBrickTemplate* brickTemplate = static_cast<Brick*>(object)->Template.get();
    if (!brickTemplate) {
      lua_pushnil(L);
      return 1;
    }
    // The class is looked up by type on each read, so CBrickTemplate must be registered on this
    // host before a script reads "Template"; declaring Brick doesn't require it.
    sbind::impl::GenericClass* cls = host.FindClassByType(sbind::impl::TypeOf<CBrickTemplate>());
    if (!cls) {
      host.Error("CreateCustomLuaVariable<ByPtr> can't find GenericClass for %s!\n",
                 sbind::impl::ReadableTypeName(sbind::impl::TypeOf<CBrickTemplate>()));
      return 0;
    }
    cls->CreateUserData(host, L, brickTemplate, true, true);
    return 1;
  }
  // Reports the missing setter and leaves the record unchanged.
  int Set(CHost& host, lua_State*, const CustomLuaVariable&, void*, int) override {
    sbind::impl::ReportPropertyNoSetter(host);
    return 0;
  }
};

// "PhysicalState": one of the template's physical states, read as a number; an enumeration has
// no assignment for scripts.
class BrickPhysicalStateMember : public sbind::impl::GenericMember {
 public:
  // The state reaches lua_pushnumber by implicit conversion, which a scoped enumeration would not
  // allow.
  int Get(CHost&, lua_State* L, CustomLuaVariable&, void* object) override {
    lua_pushnumber(L, static_cast<Brick*>(object)->PhysicalState);
    return 1;
  }
  int Set(CHost& host, lua_State*, const CustomLuaVariable&, void*, int) override {
    sbind::impl::ReportMemberNoAssign(host);
    return 0;
  }
};

// "Flags": the record's flag bits as an unsigned int.
class BrickFlagsMember : public sbind::impl::GenericMember {
 public:
  int Get(CHost&, lua_State* L, CustomLuaVariable&, void* object) override {
    // The cast to unsigned keeps the top bit from turning the number negative: flags of 0x80000000
    // read as 2147483648, not -2147483648.
    lua_pushnumber(L, static_cast<unsigned int>(static_cast<Brick*>(object)->Flags));
    return 1;
  }
  int Set(CHost& host, lua_State* L, const CustomLuaVariable&, void* object, int value) override {
    using P = sbind::impl::Param<unsigned int>;
    // A result of kNoMatch or above means the value can't become an unsigned int; the error is
    // reported and the old flags stay.
    if (P::Match(host, L, value, true) >= sbind::impl::kNoMatch) {
      sbind::impl::ReportMemberConvert(host);
      return 0;
    }
    P::Holder held{};
    // Flags change only if the extraction succeeds. The cast back to int keeps the bits, so a
    // value read from "Flags" can be written back unchanged.
    if (P::Extract(host, L, value, held)) static_cast<Brick*>(object)->Flags = static_cast<int>(P::Get(held));
    return 0;
  }
};

// The chain of members is broken at Template, PhysicalState and Flags, which go in through
// AddProperty with their own member objects.
sbind::impl::GenericClass& DeclareBrick() {
  auto& brick = sbind::Class<Brick>("Brick").Def("SetTemplate", &SetTemplate);
  brick.AddProperty("Template", new BrickTemplateMember());
  brick.Member("Id", &Brick::Id).Member("Pos", &Brick::Pos).Member("Size", &Brick::Size).Member("Color", &Brick::Color);
  brick.AddProperty("PhysicalState", new BrickPhysicalStateMember());
  brick.Member("Mass", &Brick::Mass).Member("Angle", &Brick::Angle).Member("Hp", &Brick::Hp);
  brick.AddProperty("Flags", new BrickFlagsMember());
  brick.Member("Score", &Brick::Score).Member("LightK", &Brick::LightK);
  return brick;
}

// Scripts see one RemoveCampaign that takes either a campaign or a GUID string. Methods that drop
// campaigns or thumbnails are bound through the wrappers above; a new one of that kind needs a
// wrapper that ends the anchors first.
sbind::impl::GenericClass& DeclareCampaigns() {
  return sbind::Class<CCampaigns>("CCampaigns")
      .Ctor<>()
      .Def("GetCampaign", &GetCampaign)
      .Def("RemoveCampaign", &RemoveCampaign)
      .Def("RemoveCampaign", &RemoveCampaignByGUID)
      .Def("GetCampaignByGUID", &GetCampaignByGUID)
      .Def("MakeFilePath", &CCampaigns::MakeFilePath)
      .Def("Load", &LoadCampaigns)
      .Def("Save", &SaveCampaigns)
      .Def("AddCampaign", &CCampaigns::AddCampaign)
      .Def("EnumCampaigns", &CCampaigns::EnumCampaigns)
      .Def("ClearCache", &ClearCampaignsCache);
}

// Gives scripts the program's shared collection, whereas calling the CCampaigns constructor makes
// a separate one.
sbind::Namespace* DeclareCampaignsScope() {
  auto* scope = sbind::CreateNamespace("g_Campaigns");
  scope->AddFunction(sbind::NewFunctionClass("Instance", &CampaignsInstance));
  return scope;
}

// GetFilePath has a const and a non-const overload, so each address needs a cast to pick one; both
// are registered under the same script name.
sbind::impl::GenericClass& DeclareCampaign() {
  return sbind::Class<CCampaign>("CCampaign")
      .Enum("FlagPlayerRatingAviable", CCampaign::FlagPlayerRatingAviable)
      .Enum("FlagEditable", CCampaign::FlagEditable)
      .Ctor<>()
      .Def("Load", &CCampaign::Load)
      .Def("Save", &SaveCampaign)
      .Def("GetId", &GetId)
      .Def("GetAverageRating", &CCampaign::GetAverageRating)
      .Def("GetFlags", &CCampaign::GetFlags)
      .Def("GetGUIDStr", &CCampaign::GetGUIDStr)
      .Def("GetLastUpdate", &GetLastUpdate)
      .Def("GetFilePath", static_cast<const std::wstring& (CCampaign::*)() const>(&CCampaign::GetFilePath))
      .Def("GetFilePath", static_cast<std::wstring& (CCampaign::*)()>(&CCampaign::GetFilePath))
      .Def("SetId", &CCampaign::SetId)
      .Def("SetAverageRating", &CCampaign::SetAverageRating)
      .Def("AddFlags", &CCampaign::AddFlags)
      .Def("RemFlags", &CCampaign::RemFlags)
      .Def("SetGUIDStr", &CCampaign::SetGUIDStr)
      .Def("SetLastUpdate", &CCampaign::SetLastUpdate)
      .Def("SetBonusBrickTemplate", &CCampaign::SetBonusBrickTemplate)
      .Def("SetFilePath", &CCampaign::SetFilePath)
      .Def("EnumLevels", &CCampaign::EnumLevels)
      .Def("GetLevelThumbnail", &GetLevelThumbnail)
      .Def("LoadLevelsThumbnails", &CCampaign::LoadLevelsThumbnails)
      .Def("SetMinVersion", &CCampaign::SetMinVersion)
      .Def("GetMinVersion", &CCampaign::GetMinVersion)
      .Enum("FlagCanNotBeDelete", CCampaign::FlagCanNotBeDelete);
}

// The editor's main window: a window made without arguments.
sbind::impl::GenericClass& DeclareMainWindow() {
  return sbind::Class<CLevelEditorMainWindow>("CLevelEditorMainWindow").Ctor<>().Derives<wz::gui::CWindow>();
}

}  // namespace

// The order of the chain, not of the declarations above it, decides the order in the table. The
// result is merged under the name "q5", so scripts find q5.le.CCampaign and
// q5.le.g_Campaigns.Instance() beside the game's own classes.
void RegisterLevelEditorScriptInterface(sbind::CHost& host) {
  auto& brick = DeclareBrick();
  auto& campaigns = DeclareCampaigns();
  auto* campaignsScope = DeclareCampaignsScope();
  auto& campaign = DeclareCampaign();
  auto& window = DeclareMainWindow();
  auto* le = sbind::CreateNamespace("le");
  le->AddClass(campaign)->Merge(campaignsScope)->AddClass(campaigns)->AddClass(window)->AddClass(brick);
  host.Register(sbind::CreateNamespace("q5")->Merge(le));
}

}  // namespace q5::bindings
