#pragma once
// The fixture of the tests of the table "q5" and its "q5.le": the host "main" of the game's
// application running offscreen, as the program builds it (player data in a temporary folder, the
// fake sound module beside the program, a dialog, a graphics quality level, two effects and a
// campaign folder in its property files), with two profiles, the rig's probes in the table "T" and
// the globals PM, OPT, RT and ST (the player-data singletons).

#include "tests/bindings/BindingRig.h"

#include "bindings/framework/FrameworkBindings.h"
#include "bindings/game/Anchors.h"
#include "game/data/BrickTemplate.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/GameOptions.h"
#include "game/data/LevelRecords.h"
#include "game/data/MusicPlayer.h"
#include "game/data/Player.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "game/data/Statistics.h"
#include "game/effects/BaseEffectData.h"
#include "game/effects/EffectOwner.h"
#include "game/play/LevelScriptInterface.h"
#include "script/sbind/Declare.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/LogCapture.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace wz::test {

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A sound file the fake module opens: "FAKE", the rate and the length, little-endian.
inline std::string FakeSound() {
  std::string bytes = "FAKE";
  const std::uint32_t rate = 44100;
  const std::uint64_t length = 44100 * 4;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((rate >> (8 * i)) & 0xFF);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes;
}

// The fake module the application loaded (beside the program).
inline FakeState* Fake() {
  static FakeState* state = [] {
    const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    void* module = dlopen((folder + "/libwzsound.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto fn = module ? reinterpret_cast<FakeStateFn>(dlsym(module, kFakeStateName)) : nullptr;
    return fn ? fn() : nullptr;
  }();
  return state;
}

// Whether the fake module plays a stream of a file whose path ends with the text.
inline bool FakePlays(const std::string& ending) {
  FakeState* state = Fake();
  if (!state) return false;
  for (const auto& [handle, channel] : state->channels) {
    const std::string& file = channel.file;
    if (channel.active == 1 && !channel.freed && file.size() >= ending.size() &&
        file.compare(file.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  }
  return false;
}

// Probes for the rows, in the table "T".
inline q5::CPlayer& TestPlayerObject() {
  static q5::CPlayer player;
  return player;
}
inline q5::CPlayer* TestPlayer() { return &TestPlayerObject(); }
inline bool Playing(const char* ending) { return ending && FakePlays(ending); }
inline int Anchors() { return q5::bindings::CountAnchors(); }
inline sbind::Text SavedOptions() {
  std::ifstream in("saves/options.xml");
  return {std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}
inline bool IsMainHost(const wz::lua::CLua* lua) { return lua && lua == wz::lua::CLua::GetLua(L"main"); }
inline bool IsOptions(const q5::CGameOptions* options) { return options == &q5::CGameOptions::Instance(); }
inline bool IsProfileManager(const q5::CProfileManager* manager) { return manager == &q5::CProfileManager::Instance(); }
inline int Profiles() { return static_cast<int>(q5::CProfileManager::Instance().EnumProfiles()); }
inline std::string FirstLocalEasyName() {
  auto it = q5::CRecordTable::Instance().GetRecords(L"Local", L"Easy");
  return it.IsEnd() ? std::string() : std::string(it.Get().Name.begin(), it.Get().Name.end());
}
// The statistics' records, made as the game makes them (each ended, so the next one stays).
inline void AddStatistics(int count) {
  for (int i = 0; i < count; ++i) {
    TestPlayerObject().SetLives(3 + i);
    q5::CStatistics::Instance().AddRecord(&TestPlayerObject());
    q5::CStatistics::Instance().GetCurrentRecord()->StopReason = q5::CStatistics::LevelComplete;
  }
}

// An effect owner of the rows' own, and the effects' reference counts.
inline q5::CEffectOwner& TestOwner() {
  static q5::CEffectOwner* owner = new q5::CEffectOwner();
  return *owner;
}
inline q5::CEffectOwner* Owner() { return &TestOwner(); }
inline bool OwnerFinds(const char* name) {
  return name && TestOwner().FindEffect(std::wstring(name, name + std::char_traits<char>::length(name))) != nullptr;
}
inline void OwnerDrops() { TestOwner().RemoveAllEffects(); }
inline int RefCount(const q5::CEffect* effect) { return effect ? effect->GetRefCount() : -1; }
// A brick-template record and a circle template with every field set, both owned by the script.
inline q5::le::Brick MakeBrick() {
  q5::le::Brick brick;
  brick.Id = L"b1";
  brick.Hp = 2;
  return brick;
}
inline q5::CBrickTemplate CircleTemplate() {
  q5::CBrickTemplate circle;
  circle.SetId(L"round");
  circle.SetSetting(L"Demo");
  circle.SetShape(q5::CBrickTemplate::ShapeCircle);
  circle.SetShapeSize(wz::misc::Vector<float>(40.0f, 10.0f));
  circle.SetMaxHp(5);
  circle.SetHpFromHardSide(2);
  circle.SetFlags(6);
  circle.SetMass(2.5f);
  circle.SetAngle(0.25f);
  circle.SetScore(70);
  circle.SetLightCoefficient(0.5f);
  circle.SetPhysicalState(q5::CBrickTemplate::PhysicalNoRotation);
  circle.SetRestrainDirection(wz::misc::Vector<float>(0.0f, 1.0f));
  circle.SetDestroyEffect(q5::CBaseEffectDataPtrT(new q5::CBaseEffectData(L"boom", L"particle")));
  return circle;
}
inline bool Exists(const char* path) { return path && std::filesystem::exists(path); }

// A class of the table with the bases whose names it reaches.
struct InheritedClass {
  std::string path;
  std::string make;  // an expression giving an object of the class
  std::vector<std::string> bases;
};

class Q5GameTable : public BindingRig {
 protected:
  void SetUp() override {
    work.WriteSettings();
    // A dialog whose update hook ends its modal loop with the number the script stored.
    WriteFile(work.Path() / "properties" / "gui.xml",
              "<?xml version=\"1.0\"?>\n<GUI><window id=\"dlg\" lua=\"main\" lua_overload_table=\"dlg_hooks\"/></GUI>\n");
    WriteFile(work.Path() / "music" / "menu.ogg", FakeSound());
    // One graphics quality level the options can take.
    WriteFile(work.Path() / "properties" / "constants.xml",
              "<?xml version=\"1.0\"?>\n<Constants><default_options><graph_quality level=\"2\" light=\"true\" "
              "show_shadows=\"true\" back_type=\"2\"/></default_options></Constants>\n");
    // A ball effect and a board effect of the game's kinds, and an effect any owner takes.
    WriteFile(work.Path() / "properties" / "effects.xml",
              "<?xml version=\"1.0\"?>\n<Effects><effect id=\"speed\" type=\"ball_change_speed_effect\" name=\"speed\" "
              "time=\"800\" delta_speed=\"50\"/><effect id=\"aim\" type=\"aim_ball_effect\" name=\"aim\" time=\"1000\"/>"
              "<effect id=\"call\" type=\"lua_call_effect\" name=\"call\" lua=\"main\" bonus_script=\"noop\"/>"
              "<effect id=\"transform\" type=\"weapon_transform_effect\" name=\"transform\"/>"
              "</Effects>\n");
    std::filesystem::create_directories(work.Path() / "properties" / "campaigns");
    q5::CStatistics::Instance().Clear();
    q5::le::CCampaigns::Instance().Clear();
    BindingRig::SetUp();
    if (clock) {
      app = std::make_unique<q5::CQ5App>(clock, std::make_unique<NoWaitTick>());
      app->SetSystemIntegration(&system);
    } else {
      app = MakeGameApp(system);
    }
    ASSERT_TRUE(app->Init());
    // The rows run on the application's own host, which the application keeps.
    lua.reset(app->GetMainLua());
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("Player", &TestPlayer))
                      ->AddFunction(sbind::NewFunctionClass("Playing", &Playing))
                      ->AddFunction(sbind::NewFunctionClass("Anchors", &Anchors))
                      ->AddFunction(sbind::NewFunctionClass("SavedOptions", &SavedOptions))
                      ->AddFunction(sbind::NewFunctionClass("IsMainHost", &IsMainHost))
                      ->AddFunction(sbind::NewFunctionClass("IsOptions", &IsOptions))
                      ->AddFunction(sbind::NewFunctionClass("IsProfileManager", &IsProfileManager))
                      ->AddFunction(sbind::NewFunctionClass("Profiles", &Profiles))
                      ->AddFunction(sbind::NewFunctionClass("AddStatistics", &AddStatistics))
                      ->AddFunction(sbind::NewFunctionClass("Owner", &Owner))
                      ->AddFunction(sbind::NewFunctionClass("OwnerFinds", &OwnerFinds))
                      ->AddFunction(sbind::NewFunctionClass("OwnerDrops", &OwnerDrops))
                      ->AddFunction(sbind::NewFunctionClass("RefCount", &RefCount))
                      ->AddFunction(sbind::NewFunctionClass("MakeBrick", &MakeBrick))
                      ->AddFunction(sbind::NewFunctionClass("CircleTemplate", &CircleTemplate))
                      ->AddFunction(sbind::NewFunctionClass("Exists", &Exists)));
    q5::CProfileManager& profiles = q5::CProfileManager::Instance();
    profiles.CreateProfile(L"Ann", false);
    q5::CProfile* bob = profiles.CreateProfile(L"Bob", true);
    q5::CampaignInfo* campaign = bob->AddCampaign(q5::CampaignInfo(L"demo", 2.5f, L"{guid}"));
    campaign->AddDifficultyLevel(q5::DifficultyLevelInfo(L"Easy"))->PointNumber = 700;
    ASSERT_TRUE(Run("PM = q5.g_ProfileManager.Instance() OPT = q5.g_GameOptions.Instance() "
                    "RT = q5.g_RecordTable.Instance() ST = q5.g_Statistics.Instance() "
                    "game_window = { save_statistics = function() SAVED = (SAVED or 0) + 1 end } "
                    "dlg_hooks = { DoUpdate = function(self) self.EndModal(DLG_RESULT or 0) end, DoDraw = function() end }"));
    TakeReports();
  }
  void TearDown() override {
    lua.release();
    BindingRig::TearDown();
    TestOwner().RemoveAllEffects();
    app.reset();
    q5::CStatistics::Instance().Clear();
    q5::le::CCampaigns::Instance().Clear();
  }

  // The names the level module declares at a level host's top level: classes (with their names)
  // and functions. The main host holds them under "q5"; their rows are the level module's tests'.
  std::set<std::string> LevelModuleNames() {
    wz::lua::CLua level(std::wstring(), false);
    wz::bindings::RegisterFrameworkBindings(level);
    level.Run(std::string("BEFORE = {} for k in pairs(_G) do BEFORE[k] = true end"));
    level.Register(q5::RegisterLevelScriptInterface());
    level.Run(std::string("local added = {} for k in pairs(_G) do if not BEFORE[k] then added[#added + 1] = k end end "
                          "ADDED = added"));
    std::set<std::string> names;
    lua_State* L = level.GetLuaState();
    lua_getglobal(L, "ADDED");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      names.insert(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
  }

  // Rows naming what each class reaches through its bases (each base's own rows are its table's
  // tests'), one group per class and base.
  // Each base's names are read once (a walk of the whole table) and its rows copied for each class.
  std::vector<BindingGroup> InheritedRows(const std::vector<InheritedClass>& classes) {
    static const std::string kMake = "__MAKE__";
    std::map<std::string, BindingGroup> byBase;
    std::vector<BindingGroup> groups;
    for (const InheritedClass& c : classes) {
      for (const std::string& base : c.bases) {
        auto found = byBase.find(base);
        if (found == byBase.end()) found = byBase.emplace(base, ReachedNames(base, base, kMake)).first;
        BindingGroup group{c.path, found->second.rows};
        for (BindingRow& row : group.rows) {
          for (std::size_t at = row.code.find(kMake); at != std::string::npos; at = row.code.find(kMake, at))
            row.code.replace(at, kMake.size(), c.make);
        }
        groups.push_back(group);
      }
    }
    return groups;
  }

  // The application's clock in milliseconds; empty: the process clock. A fixture that drives
  // time by hand sets it before this SetUp.
  wz::core::CTimeManager::ClockSource clock;
  LogCapture log;
  GameAppFolder work;
  wz::core::CStandaloneApplication system{false, true};
  std::unique_ptr<q5::CQ5App> app;
};

inline constexpr char kConstMember[] = "MetaOperatorNewIndex: can't assign a value to a member";
inline constexpr char kNoConvert[] = "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.";
inline constexpr char kNoMatch[] = "no one can be used";
inline constexpr char kUnknown[] = "unknown symbol";
inline constexpr char kNullObject[] = "null object";

// The rows of each part of the table.
std::vector<BindingGroup> PlayerDataRows();
std::vector<BindingGroup> EffectRows();
std::vector<BindingGroup> LevelEditorRows();
std::vector<BindingGroup> WindowRows();
// The classes of the game's windows, widgets and GUI effects with their wz.gui bases.
std::vector<InheritedClass> WindowInheritance();
std::vector<InheritedClass> WindowPointerInheritance();

}  // namespace wz::test
