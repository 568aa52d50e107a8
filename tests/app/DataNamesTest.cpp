// The shipped game folder names only what it holds, read as files (no program runs): every bonus,
// capsule, picture, sound, brick template and effect that its property files, levels and campaign
// archives name, and that the program's own sources name by a literal, exists; every normal map
// belongs to a picture; and the windows the start-up check asks for are the screens the menus
// open. (ShippedData runs the programs on the same folder and checks the windows the program and
// the scripts ask for.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/StartFiles.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/Campaign.h"
#include "game/level/Light.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using wz::core::CSettings;
using wz::core::CSettingsGroup;

fs::path Data() { return WZ_GAME_DATA; }
fs::path Source() { return WZ_SOURCE_DIR; }

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Narrow(const std::wstring& text) { return wz::misc::WideToUtf8(text); }

// The files of the game folder whose path (relative, with "/") matches the pattern.
std::vector<fs::path> Files(const std::string& pattern) {
  const std::regex match(pattern);
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Data())) {
    if (!entry.is_regular_file()) continue;
    if (std::regex_match(entry.path().lexically_relative(Data()).generic_string(), match)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every element of the tree, depth first, with the tree.
template <class Visit>
void Walk(const CSettingsGroup& group, const Visit& visit) {
  for (const auto& child : group.GetChildren()) {
    visit(*child);
    Walk(*child, visit);
  }
}

// What the game folder holds, by kind: the ids of the elements that define each.
struct Defined {
  const char* kind;
  const char* files;    // a pattern of paths in the game folder
  const char* element;  // the defining element, by its "id"
};
const Defined kDefined[] = {
    {"picture", R"(properties/\w*resources\.xml)", "image"},
    {"sound", R"(properties/\w*resources\.xml)", "sound"},
    {"bonus", R"(properties/bonuses\.xml)", "bonus"},
    {"capsule", R"(properties/guitemplates\.xml)", "bonus_icon_template"},
    {"brick template", R"(properties/settings\.xml)", "brick_template"},
    {"effect", R"(properties/effects\.xml)", "effect"},
};

// Where the game folder names something: an attribute of an element ("" for any element).
struct Named {
  const char* files;
  const char* element;
  const char* attribute;
  const char* kind;
};
const Named kNamed[] = {
    // Bonuses and their capsules.
    {R"(properties/bonuses\.xml)", "bonus", "image", "picture"},
    {R"(properties/bonuses\.xml)", "bonus", "sound", "sound"},
    {R"(properties/bonuses\.xml)", "bonus", "icon_template", "capsule"},
    {R"(properties/guitemplates\.xml)", "bonus_icon_template", "back_image", "picture"},
    {R"(properties/guitemplates\.xml)", "bonus_icon_template", "bonus_back_image", "picture"},
    {R"(properties/guitemplates\.xml)", "bonus_icon_template", "trail_particle_system", "effect"},
    {R"(properties/guitemplates\.xml)", "bonus_icon_template", "apply_particle_system", "effect"},
    {R"(properties/(random_bonus|brick)_possible_effects\.xml)", "Bonus", "id", "bonus"},
    {R"(levels/.*\.xml)", "brick_bonus", "id", "bonus"},
    {R"(levels/.*\.xml)", "random_bonus", "id", "bonus"},
    {R"(levels/.*\.xml)", "bonus", "id", "bonus"},
    // Levels: brick templates and pictures.
    {R"(levels/.*\.xml)", "brick", "template", "brick template"},
    {R"(levels/.*\.xml)", "image", "image_id", "picture"},
    // Brick templates, particles, the controls' look, the game's constants.
    {R"(properties/settings\.xml)", "image", "image_id", "picture"},
    {R"(properties/settings\.xml)", "brick_template", "destruction_effect", "effect"},
    {R"(properties/particle\.xml)", "particle", "tex_id", "picture"},
    {R"(properties/guitemplates\.xml)", "", "sound_on_press", "sound"},
    {R"(properties/guitemplates\.xml)", "", "open_sound", "sound"},
    {R"(properties/constants\.xml)", "sounds", "collision_ball_brick_1", "sound"},
    {R"(properties/constants\.xml)", "sounds", "collision_ball_brick_2", "sound"},
    {R"(properties/constants\.xml)", "sounds", "collision_ball_brick_3", "sound"},
    {R"(properties/constants\.xml)", "sounds", "collision_ball_side", "sound"},
    {R"(properties/constants\.xml)", "sounds", "collision_ball_board", "sound"},
    {R"(properties/constants\.xml)", "sounds", "sound_on_catch", "sound"},
    {R"(properties/constants\.xml)", "", "glare_image", "picture"},
    {R"(properties/constants\.xml)", "effects", "apply_effect", "effect"},
};

// Where the program's sources name something by a literal: the first group of the expression.
struct Literal {
  const char* files;  // a pattern of paths in the source tree
  const char* expression;
  const char* kind;
};
const Literal kLiterals[] = {
    // The capsule of the drop key and the picture of the test gem.
    {R"(game/screens/.*\.cpp)", R"x(\{\d+, L"(\w+)", CheatCall::DropOnly\})x", "bonus"},
    {R"(game/.*\.cpp)", R"x(new CGem\(L"(\w+)")x", "picture"},
};

class DataNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const Defined& d : kDefined)
      for (const fs::path& file : Files(d.files)) {
        const CSettings& tree = Tree(file);
        Walk(tree, [&](const CSettingsGroup& e) {
          if (e.GetId() == wz::misc::Utf8ToWide(d.element) && e.IsValue(L"id")) s_Defined[d.kind].insert(e.GetValue(L"id"));
        });
      }
  }
  static void TearDownTestSuite() {
    s_Trees.clear();
    s_Defined.clear();
  }
  static const CSettings& Tree(const fs::path& file) {
    auto found = s_Trees.find(file);
    if (found != s_Trees.end()) return *found->second;
    auto tree = std::make_unique<CSettings>();
    const std::string bytes = ReadText(file);
    EXPECT_TRUE(wz::core::ParseXmlBuffer(*tree, bytes.data(), bytes.size())) << file;
    return *s_Trees.emplace(file, std::move(tree)).first->second;
  }
  // "" when the kind holds the id; else what names it and what is missing.
  static std::string Missing(const std::string& where, const std::string& kind, const std::wstring& id) {
    if (s_Defined[kind].count(id)) return std::string();
    return where + " names the " + kind + " \"" + Narrow(id) + "\", which the game folder does not hold\n";
  }

  static std::map<fs::path, std::unique_ptr<CSettings>> s_Trees;
  static std::map<std::string, std::set<std::wstring>> s_Defined;
};

std::map<fs::path, std::unique_ptr<CSettings>> DataNames::s_Trees;
std::map<std::string, std::set<std::wstring>> DataNames::s_Defined;

TEST_F(DataNames, EveryKindIsDefinedSomewhere) {
  for (const Defined& d : kDefined) EXPECT_FALSE(s_Defined[d.kind].empty()) << d.kind;
}

TEST_F(DataNames, EveryIdThePropertyFilesAndLevelsNameExists) {
  std::string missing;
  int named = 0;
  for (const Named& n : kNamed) {
    const std::vector<fs::path> files = Files(n.files);
    EXPECT_FALSE(files.empty()) << n.files;
    for (const fs::path& file : files) {
      Walk(Tree(file), [&](const CSettingsGroup& e) {
        if (n.element[0] != '\0' && e.GetId() != wz::misc::Utf8ToWide(n.element)) return;
        const std::wstring& id = e.GetValue(wz::misc::Utf8ToWide(n.attribute));
        if (id.empty()) return;
        ++named;
        missing += Missing(file.lexically_relative(Data()).generic_string() + " (" + n.element + " " + n.attribute + ")",
                          n.kind, id);
      });
    }
  }
  EXPECT_GT(named, 100);
  EXPECT_EQ(missing, "");
}

TEST_F(DataNames, EveryIdTheProgramNamesExists) {
  std::string missing;
  for (const Literal& l : kLiterals) {
    const std::regex file(l.files);
    const std::regex literal(l.expression);
    const fs::path root = Source();
    int found = 0;
    for (const char* folder : {"app", "game", "editors"})
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        if (!entry.is_regular_file() || !std::regex_match(relative, file)) continue;
        const std::string text = ReadText(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
          ++found;
          missing += Missing(relative, l.kind, wz::misc::Utf8ToWide((*it)[1].str()));
        }
      }
    EXPECT_GT(found, 0) << l.expression;
  }
  EXPECT_EQ(missing, "");
}

// The campaigns shipped, and those the editor makes, name their bonus brick's template.
TEST_F(DataNames, EveryCampaignsBonusBrickIsAShippedTemplate) {
  std::string missing = Missing("a new campaign", "brick template", q5::le::CCampaign::kDefaultBonusBrickTemplate);
  int campaigns = 0;
  for (const fs::path& file : Files(R"(.*\.zcp)")) {
    q5::le::CCampaign campaign;
    ASSERT_TRUE(campaign.Load(wz::misc::Utf8ToWide(file.string()), false)) << file;
    ++campaigns;
    missing += Missing(file.lexically_relative(Data()).generic_string(), "brick template",
                       campaign.GetBonusBrickTemplate());
  }
  EXPECT_GE(campaigns, 2);
  EXPECT_EQ(missing, "");
}

// A normal map (an id whose last "_" begins "_nm") is found by the pictures that carry its id
// before their own last "_": each shipped map has such a picture beside it, so none lies unused.
TEST_F(DataNames, EveryNormalMapBelongsToAPicture) {
  const std::set<std::wstring>& pictures = s_Defined["picture"];
  std::set<std::wstring> used;
  for (const std::wstring& picture : pictures) used.insert(q5::CNormalMapTable::NormalMapId(picture));
  std::string orphans;
  int maps = 0;
  for (const std::wstring& id : pictures) {
    const std::size_t last = id.rfind(L'_');
    if (last == std::wstring::npos || id.compare(last, 3, L"_nm") != 0) continue;
    ++maps;
    if (!used.count(id)) orphans += Narrow(id) + "\n";
  }
  EXPECT_GE(maps, 9);
  EXPECT_EQ(orphans, "");
}

// The windows the start-up check asks of the layouts for the game are the screens the main script
// shows.
TEST_F(DataNames, TheGameLayoutsAreTheScreensTheMenusOpen) {
  std::set<std::string> listed;
  for (const q5::RequiredLayout& layout : q5::kRequiredLayouts)
    if (layout.shows == q5::LayoutFor::Game && layout.id[0] != L'\0') listed.insert(Narrow(layout.id));
  std::set<std::string> opened;
  const std::string menus = ReadText(Data() / "scripts" / "menus.lua");
  const std::regex screen(R"((?:show_screen\(|show_over_game\(\s*\w+,\s*)'(\w+)')");
  for (std::sregex_iterator it(menus.begin(), menus.end(), screen), end; it != end; ++it) opened.insert((*it)[1].str());
  EXPECT_EQ(listed, opened);
}

}  // namespace
