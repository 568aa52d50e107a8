// The sounds of the shipped game data (data/): every game event, menu action, bonus, weapon and
// special object names a sound; every sound the data names is defined, its file exists and
// decodes through the real sound module, and no WAV file reaches full scale. Each test lists
// everything it finds wrong, not only the first fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "game/data/Campaign.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::core::CSettingsGroup;
namespace fs = std::filesystem;

const fs::path kData = fs::path(WZ_GAME_DATA);
// The longest event sound in ms; the campaign's final sound may last longer.
constexpr float kLongestEventSound = 600.0f;

std::string Narrow(const std::wstring& text) { return wz::misc::WideToAnsi(text); }

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The property files and level files of the game folder, relative to it.
std::vector<std::string> DataFiles() {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kData / "properties"))
    if (entry.path().extension() == ".xml") files.push_back("properties/" + entry.path().filename().string());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kData / "levels"))
    if (entry.path().extension() == ".xml") files.push_back(fs::relative(entry.path(), kData).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Attributes whose value is a sound name, wherever they stand; every attribute of an element
// "sounds" is one too.
const std::set<std::wstring> kSoundAttributes = {
    L"sound", L"invulnerable_sound", L"fire_sound", L"set_mine_sound", L"work_mine_sound", L"set_bomb_sound",
    L"work_bomb_sound", L"explosion_sound_name", L"active_sound", L"restore_sound_name", L"text_appear",
    L"campaign_final_sound_name", L"level_final_sound_name", L"open_sound", L"close_sound", L"sound_on_press",
    L"sound_on_over", L"sound_on_disabled_press", L"sound_on_select", L"sound_on_open", L"sound_on_check",
    L"sound_on_check_true", L"sound_on_check_false", L"sound_on_drag_and_drop", L"sound_on_button_press",
    L"sound_on_set_value",
};

bool NamesSound(const CSettingsGroup& element, const std::wstring& attribute) {
  if (element.GetId() == L"sounds") return true;
  if (attribute == L"sound_name") return true;  // Constants > "sound" > the event's element
  return kSoundAttributes.count(attribute) != 0;
}

class ShippedSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& file : DataFiles()) {
      auto settings = std::make_unique<wz::core::CSettings>();
      ASSERT_TRUE(settings->LoadXml((kData / file).wstring())) << file;
      CollectDefinitions(*settings, nullptr, file);
      m_Files.emplace(file, std::move(settings));
    }
  }

  // The root element of a loaded file.
  const CSettingsGroup& File(const std::string& name) {
    auto found = m_Files.find(name);
    EXPECT_NE(found, m_Files.end()) << name;
    if (found == m_Files.end() || found->second->GetChildren().empty()) return CSettingsGroup::GetEmptyGroup();
    return *found->second->GetChildren().front();
  }

  // Where the sound of that name is defined, or null.
  const CSettingsGroup* Definition(const std::wstring& id) const {
    auto found = m_Definitions.find(id);
    return found == m_Definitions.end() ? nullptr : found->second;
  }

  std::map<std::string, std::unique_ptr<wz::core::CSettings>> m_Files;
  std::map<std::wstring, const CSettingsGroup*> m_Definitions;

 private:
  void CollectDefinitions(const CSettingsGroup& element, const CSettingsGroup* parent, const std::string& file) {
    for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) CollectDefinitions(*child, &element, file);
    // Constants > "sound" is the group naming the sounds of game events, not a sound.
    if (file.rfind("properties/", 0) != 0 || element.GetId() != L"sound" || !element.IsValue(L"id")) return;
    if (parent && parent->GetId() == L"Constants") return;
    m_Definitions.emplace(element.GetValue(L"id"), &element);
  }
};

// The children of `group` with that name: the game reads the first, so a second is never read.
std::vector<const CSettingsGroup*> ChildrenNamed(const CSettingsGroup& group, const std::wstring& name) {
  std::vector<const CSettingsGroup*> found;
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren())
    if (child->GetId() == name) found.push_back(child.get());
  return found;
}

// ---- The events the game plays a sound for, read as the game reads them.

// The game events whose sound Constants names: the path to the element, the attribute, the event.
const struct {
  std::vector<const wchar_t*> path;
  const wchar_t* attribute;
  const char* event;
} kEvents[] = {
    {{L"collisions", L"sounds"}, L"collision_ball_brick_1", "ball hits a brick of 1 hit point"},
    {{L"collisions", L"sounds"}, L"collision_ball_brick_2", "ball hits a brick of 2 hit points"},
    {{L"collisions", L"sounds"}, L"collision_ball_brick_3", "ball hits a brick of 3 or more hit points"},
    {{L"collisions", L"sounds"}, L"collision_ball_side", "ball hits a wall"},
    {{L"collisions", L"sounds"}, L"collision_ball_board", "ball hits the board"},
    {{L"collisions", L"sounds"}, L"bullet_hit", "a bullet hits"},
    {{L"ball", L"sounds"}, L"lose", "ball lost"},
    {{L"live", L"sounds"}, L"lose", "life lost"},
    {{L"live", L"sounds"}, L"life_for_gems", "gems turned into a life"},
    {{L"campaign", L"sounds"}, L"lose", "game lost"},
    {{L"gems", L"sounds"}, L"sound_on_catch", "gem caught"},
    {{L"sound", L"ball_appear"}, L"sound_name", "ball appears"},
    {{L"sound", L"info_panel_start_move"}, L"sound_name", "HUD panel slides in"},
    {{L"level", L"sounds"}, L"start_effect", "level build starts"},
};

TEST_F(ShippedSounds, EveryGameEventNamesASound) {
  const CSettingsGroup& constants = File("properties/constants.xml");
  std::vector<std::string> missing;
  for (const auto& event : kEvents) {
    std::string where = "Constants";
    const CSettingsGroup* group = &constants;
    for (const wchar_t* step : event.path) {
      where += std::string(" > ") + Narrow(step);
      const std::vector<const CSettingsGroup*> found = ChildrenNamed(*group, step);
      const std::string shadowed = where + ": " + std::to_string(found.size()) + " elements; the game reads only the first";
      if (found.size() > 1 && std::find(missing.begin(), missing.end(), shadowed) == missing.end())
        missing.push_back(shadowed);
      group = found.empty() ? &CSettingsGroup::GetEmptyGroup() : found.front();
    }
    const std::wstring& id = group->GetValue(event.attribute);
    if (id.empty())
      missing.push_back(where + " \"" + Narrow(event.attribute) + "\" (" + event.event + "): no sound");
    else if (!Definition(id))
      missing.push_back(where + " \"" + Narrow(event.attribute) + "\" (" + event.event + "): \"" + Narrow(id) +
                        "\" is not defined");
  }
  // The caption sound is the first "text_appear" element at any depth.
  const CSettingsGroup* appear = constants.GetChildRef(L"text_appear", true);
  if (!appear || !Definition(appear->GetValue(L"text_appear")))
    missing.push_back("Constants > text_appear \"text_appear\" (level caption appears): no defined sound");
  // Every background's level-won and campaign-won sounds.
  const CSettingsGroup& finals = constants.GetChild(L"final_effects");
  int settings = 0;
  for (const CSettingsGroup* setting : ChildrenNamed(finals, L"setting")) {
    ++settings;
    for (const wchar_t* attribute : {L"level_final_sound_name", L"campaign_final_sound_name"})
      if (!Definition(setting->GetValue(attribute)))
        missing.push_back("Constants > final_effects > setting \"" + Narrow(setting->GetValue(L"id")) + "\" \"" +
                          Narrow(attribute) + "\": no defined sound");
  }
  if (settings == 0) missing.push_back("Constants > final_effects: no setting");
  // Every level of the shipped campaigns stands on a background whose setting has final sounds:
  // for any other the level, and the campaign on its last level, end in silence.
  const CSettingsGroup& backgrounds = File("properties/backgrounds.xml");
  for (const fs::directory_entry& entry : fs::directory_iterator(kData / "properties/campaigns")) {
    if (entry.path().extension() != ".zcp") continue;
    q5::le::CCampaign campaign;
    if (!campaign.Load(entry.path().wstring(), false)) {
      missing.push_back(entry.path().filename().string() + ": does not load");
      continue;
    }
    for (unsigned i = 0; i < campaign.EnumLevels(); ++i) {
      const std::wstring& background = campaign.GetLevel(static_cast<int>(i))->GetBackground();
      const CSettingsGroup* element = backgrounds.GetChildByAttributeRef(L"background", L"name", background);
      const std::wstring setting = element ? element->GetValue(L"setting") : std::wstring();
      if (!finals.GetChildByAttributeRef(L"setting", L"id", setting))
        missing.push_back(entry.path().filename().string() + " level " + std::to_string(i + 1) + ": background \"" +
                          Narrow(background) + "\" has no final_effects setting for its setting \"" +
                          Narrow(setting) + "\"");
    }
  }
  EXPECT_TRUE(missing.empty()) << "game events without their sound:" << Join(missing);
}

// Each game event is told by a sound of its own: no event borrows another's sound, the board
// effects' and the mine setter's included.
TEST_F(ShippedSounds, EveryGameEventHasASoundOfItsOwn) {
  const CSettingsGroup& constants = File("properties/constants.xml");
  std::vector<std::pair<std::string, std::wstring>> events;
  for (const auto& event : kEvents) {
    const CSettingsGroup* group = &constants;
    for (const wchar_t* step : event.path) group = &group->GetChild(step);
    events.emplace_back(event.event, group->GetValue(event.attribute));
  }
  const CSettingsGroup* appear = constants.GetChildRef(L"text_appear", true);
  events.emplace_back("level caption appears", appear ? appear->GetValue(L"text_appear") : std::wstring());
  for (const CSettingsGroup* setting : ChildrenNamed(constants.GetChild(L"final_effects"), L"setting")) {
    const std::string background = Narrow(setting->GetValue(L"id"));
    events.emplace_back("level won on \"" + background + "\"", setting->GetValue(L"level_final_sound_name"));
    events.emplace_back("campaign won on \"" + background + "\"", setting->GetValue(L"campaign_final_sound_name"));
  }
  const CSettingsGroup& effects = File("properties/effects.xml");
  events.emplace_back("ball caught by the catcher",
                      effects.GetChildByAttribute(L"effect", L"type", L"ball_catcher_effect").GetValue(L"sound"));
  events.emplace_back("mine set", effects.GetChildByAttribute(L"effect", L"id", L"demo_mines").GetValue(L"set_mine_sound"));

  std::map<std::wstring, std::string> owner;
  std::vector<std::string> shared;
  for (const auto& [event, id] : events) {
    if (id.empty()) continue;  // named by EveryGameEventNamesASound
    const auto [first, added] = owner.emplace(id, event);
    if (!added) shared.push_back(event + " and " + first->second + ": \"" + Narrow(id) + "\"");
  }
  EXPECT_GE(owner.size(), 18u);
  EXPECT_TRUE(shared.empty()) << "game events sharing a sound:" << Join(shared);
}

TEST_F(ShippedSounds, BrickHitsDifferByHitPoints) {
  const CSettingsGroup& sounds = File("properties/constants.xml").GetChild(L"collisions").GetChild(L"sounds");
  std::vector<std::string> contents;
  for (const wchar_t* key : {L"collision_ball_brick_1", L"collision_ball_brick_2", L"collision_ball_brick_3"}) {
    const CSettingsGroup* definition = Definition(sounds.GetValue(key));
    ASSERT_NE(definition, nullptr) << Narrow(key);
    std::ifstream in(kData / Narrow(definition->GetValue(L"file")), std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_FALSE(contents.back().empty()) << Narrow(key);
  }
  EXPECT_NE(contents[0], contents[1]);
  EXPECT_NE(contents[1], contents[2]);
  EXPECT_NE(contents[0], contents[2]);
}

// Each bonus of the table, each weapon, each special object and the menus' buttons and windows.
TEST_F(ShippedSounds, EveryBonusWeaponSpecialObjectAndMenuNamesASound) {
  std::vector<std::string> missing;
  const auto need = [&](const CSettingsGroup& element, const wchar_t* attribute, const std::string& what) {
    const std::wstring& id = element.GetValue(attribute);
    if (id.empty())
      missing.push_back(what + " \"" + Narrow(element.GetValue(L"id")) + "\": no \"" + Narrow(attribute) + "\"");
    else if (!Definition(id))
      missing.push_back(what + " \"" + Narrow(element.GetValue(L"id")) + "\": \"" + Narrow(id) + "\" is not defined");
  };
  int bonuses = 0;
  for (const CSettingsGroup* bonus : ChildrenNamed(File("properties/bonuses.xml"), L"bonus")) {
    ++bonuses;
    need(*bonus, L"sound", "bonus (caught)");
  }
  EXPECT_GE(bonuses, 10);

  const std::set<std::wstring> weaponTypes = {L"cannon_effect", L"rockets_effect", L"laser_gun_effect",
                                              L"chain_lighting_gun_effect", L"flame_thrower_effect"};
  // Each kind once at least (a weapon transformation's copy of a weapon shares its kind).
  std::set<std::wstring> weaponKinds;
  for (const CSettingsGroup* effect : ChildrenNamed(File("properties/effects.xml"), L"effect")) {
    if (!weaponTypes.count(effect->GetValue(L"type"))) continue;
    weaponKinds.insert(effect->GetValue(L"type"));
    // The flame thrower's shot is its held fire sound.
    need(*effect, effect->GetValue(L"type") == L"flame_thrower_effect" ? L"fire_sound" : L"sound", "weapon (shot)");
  }
  EXPECT_EQ(weaponKinds, weaponTypes);

  int specials = 0;
  for (const CSettingsGroup* special : ChildrenNamed(File("properties/special_objects.xml"), L"special_object")) {
    ++specials;
    need(*special, L"sound", "special object");
    const std::wstring& type = special->GetValue(L"type");
    if (type == L"ball_transformer_special_object" || type == L"ball_generator_special_object")
      need(*special, L"restore_sound_name", "special object (ready again)");
  }
  EXPECT_GE(specials, 6);

  const CSettingsGroup& templates = File("properties/guitemplates.xml");
  need(templates.GetChildByAttribute(L"button_template", L"id", L"demo_button"), L"sound_on_press",
       "menu button template");
  need(templates.GetChildByAttribute(L"window_template", L"id", L"demo_window"), L"open_sound",
       "menu window template");
  EXPECT_TRUE(missing.empty()) << "without their sound:" << Join(missing);
}

// ---- The sounds themselves.

// The peak of a 16-bit PCM WAV file's samples; -1 when the file is no such WAV.
int WavPeak(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return -1;
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  bool pcm16 = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string chunk = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (size > bytes.size() - at - 8) return -1;
    if (chunk == "fmt " && size >= 16)
      pcm16 = static_cast<unsigned char>(bytes[at + 8]) == 1 && static_cast<unsigned char>(bytes[at + 22]) == 16;
    if (chunk == "data") {
      if (!pcm16) return -1;
      int peak = 0;
      for (std::size_t i = at + 8; i + 1 < at + 8 + size; i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
      }
      return peak;
    }
    at += 8 + size + (size & 1);
  }
  return -1;
}

// Every attribute of the data that names a sound, and every defined sound: its file exists and
// decodes through the sound module (as q5 finds it, beside the program), and a WAV file stays
// below full scale.
TEST_F(ShippedSounds, EveryNamedSoundIsDefinedAndDecodes) {
  std::vector<std::string> faults;
  int named = 0;
  std::function<void(const CSettingsGroup&, const std::string&, bool)> check = [&](const CSettingsGroup& element,
                                                                                  const std::string& file,
                                                                                  bool constants) {
    for (int i = 0; i < element.EnumAttributes(); ++i) {
      const std::wstring& attribute = element.GetAttribute(static_cast<unsigned>(i));
      if (!NamesSound(element, attribute)) continue;
      // Outside the constants only the listed attributes name sounds.
      if (!constants && element.GetId() == L"sounds") continue;
      const std::wstring& id = element.GetValue(attribute);
      if (id.empty()) continue;
      ++named;
      if (!Definition(id))
        faults.push_back(file + ": <" + Narrow(element.GetId()) + " " + Narrow(attribute) + "=\"" + Narrow(id) +
                         "\">: no such sound");
    }
    for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) check(*child, file, constants);
  };
  for (const auto& file : m_Files) check(*file.second, file.first, file.first == "properties/constants.xml");
  EXPECT_GT(named, 40);

  wz::core::CTimeManager time([] { return 0.0; });
  wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), wz::audio::kSoundModuleName,
                                 wz::audio::SoundDeviceNone);
  ASSERT_TRUE(audio.IsLibraryLoaded()) << "no " << wz::audio::kSoundModuleName << " beside the program";
  wz::core::CResourceManager resources(nullptr, &audio);
  const fs::path old = fs::current_path();
  fs::current_path(kData);  // the definitions' files are relative to the game folder
  for (const auto& definition : m_Definitions) {
    const std::string id = Narrow(definition.first);
    const std::string file = Narrow(definition.second->GetValue(L"file"));
    if (!fs::is_regular_file(kData / file)) {
      faults.push_back("sound \"" + id + "\": no file \"" + file + "\"");
      continue;
    }
    if (!resources.LoadSound(*definition.second) || audio.GetSoundLength(definition.first) <= 0.0f) {
      faults.push_back("sound \"" + id + "\": \"" + file + "\" does not decode");
      continue;
    }
    if (fs::path(file).extension() == ".wav") {
      const int peak = WavPeak(kData / file);
      if (peak < 0) faults.push_back("sound \"" + id + "\": \"" + file + "\" is no 16-bit PCM WAV");
      if (peak >= 32767) faults.push_back("sound \"" + id + "\": \"" + file + "\" reaches full scale");
    }
  }
  fs::current_path(old);
  EXPECT_TRUE(faults.empty()) << "sounds the data names that cannot play:" << Join(faults);
}

// The options' sound volume and the game's pause act on the audio group "sound": a shipped sound
// in any other group would keep its loudness at any volume setting and play on through the pause.
TEST_F(ShippedSounds, EverySoundIsInTheGroupTheVolumeAndThePauseActOn) {
  std::vector<std::string> faults;
  for (const auto& definition : m_Definitions)
    if (definition.second->GetValue(L"group_template") != L"sound")
      faults.push_back("\"" + Narrow(definition.first) + "\" in the group \"" +
                       Narrow(definition.second->GetValue(L"group_template")) + "\"");
  EXPECT_GT(m_Definitions.size(), 30u);
  EXPECT_TRUE(faults.empty()) << "sounds outside the group \"sound\":" << Join(faults);
}

// The event sounds are short: only the campaign's final sound may last longer.
TEST_F(ShippedSounds, EventSoundsAreShort) {
  wz::core::CTimeManager time([] { return 0.0; });
  wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), wz::audio::kSoundModuleName,
                                 wz::audio::SoundDeviceNone);
  ASSERT_TRUE(audio.IsLibraryLoaded());
  wz::core::CResourceManager resources(nullptr, &audio);
  const CSettingsGroup& constants = File("properties/constants.xml");
  std::set<std::wstring> events = {
      constants.GetChild(L"live").GetChild(L"sounds").GetValue(L"lose"),
      constants.GetChild(L"campaign").GetChild(L"sounds").GetValue(L"lose"),
      constants.GetChild(L"sound").GetChild(L"info_panel_start_move").GetValue(L"sound_name"),
      File("properties/guitemplates.xml")
          .GetChildByAttribute(L"button_template", L"id", L"demo_button")
          .GetValue(L"sound_on_press"),
  };
  for (const CSettingsGroup* setting : ChildrenNamed(constants.GetChild(L"final_effects"), L"setting"))
    events.insert(setting->GetValue(L"level_final_sound_name"));
  for (const CSettingsGroup* bonus : ChildrenNamed(File("properties/bonuses.xml"), L"bonus"))
    events.insert(bonus->GetValue(L"sound"));
  const fs::path old = fs::current_path();
  fs::current_path(kData);
  std::vector<std::string> faults;
  for (const std::wstring& id : events) {
    const CSettingsGroup* definition = Definition(id);
    if (!definition || !resources.LoadSound(*definition)) continue;  // named by the tests above
    const float length = audio.GetSoundLength(id);
    if (length >= kLongestEventSound) faults.push_back("\"" + Narrow(id) + "\": " + std::to_string(length) + " ms");
  }
  fs::current_path(old);
  EXPECT_TRUE(faults.empty()) << "event sounds of " << kLongestEventSound << " ms or more:" << Join(faults);
}

}  // namespace
