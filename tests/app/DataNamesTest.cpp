// The shipped game folder names only what it holds, read as files (no program runs): every bonus,
// capsule, picture, sound, brick template and effect that its property files, levels and campaign
// archives name, and that the program's own sources name by a literal, exists; every file that the
// program's sources, its scripts and the property files name (sounds, music, pictures, layouts,
// scripts) is in the game folder; every normal map belongs to a picture; and the windows the
// start-up check asks for are the screens the menus open. (ShippedData runs the programs on the
// same folder and checks the windows the program and the scripts ask for.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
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

// ---- File names: every file the program asks for by name, read from where it is named.

// A name of a file of the game folder as the sources and the data write it: a relative path of
// name characters ending in one of the extensions of the files the game folder holds. (Masks,
// formats and folders are no file names.)
bool IsGameFileName(const std::string& text) {
  static const std::regex name(R"([\w.-]+([/\\]+[\w.-]+)*\.(ogg|wav|mp3|png|jpe?g|bmp|tga|xml|lua|zcp))",
                               std::regex::icase);
  return text.size() < 256 && text.find('.') != std::string::npos && std::regex_match(text, name);
}

// A string literal of a source and the line it begins on.
struct SourceLiteral {
  int line;
  std::string text;
};

// The text of a quoted literal whose opening quote stands at `i`, escapes read as C++ and Lua read
// them for the quotes (others kept with their backslash); `i` ends past the closing quote.
std::string QuotedText(const std::string& t, std::size_t& i, char quote) {
  std::string text;
  for (++i; i < t.size() && t[i] != quote && t[i] != '\n'; ++i) {
    if (t[i] == '\\' && i + 1 < t.size()) {
      ++i;
      if (t[i] != '\\' && t[i] != '"' && t[i] != '\'') text += '\\';
    }
    text += t[i];
  }
  ++i;
  return text;
}

// The string literals of a C++ source, comments and character literals passed over; escapes of
// "\" and quotes are resolved (the sources write "\\" in paths), raw literals taken as they stand.
std::vector<SourceLiteral> CppLiterals(const std::string& t) {
  std::vector<SourceLiteral> found;
  int line = 1;
  const auto lines = [&t](std::size_t from, std::size_t to) {
    return static_cast<int>(std::count(t.begin() + from, t.begin() + to, '\n'));
  };
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (t.compare(i, 2, "//") == 0) {
      i = std::min(t.find('\n', i), t.size());
    } else if (t.compare(i, 2, "/*") == 0) {
      const std::size_t end = std::min(t.find("*/", i + 2), t.size() - 2) + 2;
      line += lines(i, end);
      i = end;
    } else if (c == '\'' && i > 0 && std::isdigit(static_cast<unsigned char>(t[i - 1]))) {
      ++i;  // a digit separator
    } else if (c == '\'') {
      for (++i; i < t.size() && t[i] != '\'' && t[i] != '\n'; ++i)
        if (t[i] == '\\') ++i;
      ++i;
    } else if (c == '"') {
      std::size_t start = i;
      while (start > 0 && (std::isalnum(static_cast<unsigned char>(t[start - 1])) || t[start - 1] == '_')) --start;
      const std::string prefix = t.substr(start, i - start);
      if (prefix == "R" || prefix == "LR" || prefix == "uR" || prefix == "UR" || prefix == "u8R") {
        const std::size_t open = t.find('(', i);
        const std::string close = ")" + t.substr(i + 1, open - i - 1) + "\"";
        const std::size_t end = std::min(t.find(close, open), t.size());
        found.push_back({line, t.substr(open + 1, end - open - 1)});
        line += lines(i, end);
        i = std::min(end + close.size(), t.size());
        continue;
      }
      found.push_back({line, QuotedText(t, i, '"')});
    } else {
      ++i;
    }
  }
  return found;
}

// The length of a Lua long bracket opening at `i` ("[[", "[=[", ...), 0 where none opens.
std::size_t LongBracket(const std::string& t, std::size_t i) {
  if (i >= t.size() || t[i] != '[') return 0;
  std::size_t j = i + 1;
  while (j < t.size() && t[j] == '=') ++j;
  return j < t.size() && t[j] == '[' ? j + 1 - i : 0;
}

// The strings of a Lua script (quoted and long), comments passed over.
std::vector<SourceLiteral> LuaLiterals(const std::string& t) {
  std::vector<SourceLiteral> found;
  int line = 1;
  // The end of the long bracket of that length opening at `i`, past its close.
  const auto longEnd = [&t](std::size_t i, std::size_t length) {
    const std::string close = "]" + std::string(length - 2, '=') + "]";
    return std::min(t.find(close, i + length), t.size() - close.size()) + close.size();
  };
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (t.compare(i, 2, "--") == 0) {
      if (const std::size_t length = LongBracket(t, i + 2)) {
        const std::size_t end = longEnd(i + 2, length);
        line += static_cast<int>(std::count(t.begin() + i, t.begin() + end, '\n'));
        i = end;
      } else {
        i = std::min(t.find('\n', i), t.size());
      }
    } else if (const std::size_t length = LongBracket(t, i)) {
      const std::size_t end = longEnd(i, length);
      found.push_back({line, t.substr(i + length, end - length - (i + length))});
      line += static_cast<int>(std::count(t.begin() + i, t.begin() + end, '\n'));
      i = end;
    } else if (c == '\'' || c == '"') {
      found.push_back({line, QuotedText(t, i, c)});
    } else {
      ++i;
    }
  }
  return found;
}

// A file name, where it is named ("editors/level/window/Campaigns.cpp:322").
struct NamedFile {
  std::string where;
  std::string name;
};

// The file names among the literals of the files under the folders of `root` with that extension.
std::vector<NamedFile> NamedInSources(const fs::path& root, const std::vector<std::string>& folders,
                                      const std::vector<std::string>& extensions,
                                      std::vector<SourceLiteral> (*literals)(const std::string&)) {
  std::vector<NamedFile> named;
  for (const std::string& folder : folders)
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        continue;
      const std::string relative = entry.path().lexically_relative(root).generic_string();
      for (const SourceLiteral& literal : literals(ReadText(entry.path())))
        if (IsGameFileName(literal.text)) named.push_back({relative + ":" + std::to_string(literal.line), literal.text});
    }
  return named;
}

// The program's own sources: C++ literals.
std::vector<NamedFile> NamedByTheProgram() {
  return NamedInSources(Source(), {"app", "game", "editors", "bindings", "framework", "platform", "script"},
                        {".cpp", ".h"}, &CppLiterals);
}

// The game folder's scripts.
std::vector<NamedFile> NamedByTheScripts() { return NamedInSources(Data(), {"scripts"}, {".lua"}, &LuaLiterals); }

// The names the music player reads from a "music" element: a setting's "folder" is a folder of
// "music" that holds tracks (given as the folder's "*.ogg" or "*.mp3"), a "file" a track of one.
void NamedByMusic(const CSettingsGroup& music, const std::string& where, std::vector<NamedFile>& named) {
  for (const auto& setting : music.GetChildren()) {
    if (setting->GetId() != L"setting") continue;
    for (const auto& entry : setting->GetChildren()) {
      const std::string folder = "music/" + Narrow(entry->GetValue(L"folder_name"));
      if (entry->GetId() == L"file") {
        named.push_back({where + " (music file)", folder + "/" + Narrow(entry->GetValue(L"file_name"))});
      } else if (entry->GetId() == L"folder") {
        std::string track = folder + "/*.ogg";
        std::error_code error;
        for (const fs::directory_entry& file : fs::directory_iterator(Data() / folder, error)) {
          const std::string extension = file.path().extension().string();
          if (file.is_regular_file() && (extension == ".ogg" || extension == ".mp3")) {
            track = folder + "/" + file.path().filename().string();
            break;
          }
        }
        named.push_back({where + " (music folder)", track});
      }
    }
  }
}

// Files that the program names but the game folder does not ship: the game writes them, or reads
// them only when a player or an earlier run left them there.
const struct {
  const char* name;
  const char* why;
} kNotShipped[] = {
    {"saves/saves.xml", "the profiles, written by the game"},
    {"saves/options.xml", "the options, written by the game"},
    {"saves/records.xml", "the record tables, written by the game"},
    {"properties/usersettings.xml", "the player's own brick templates, read when there"},
    {"properties/statistics.xml", "play-test records an earlier run left, read and removed"},
};

// The name as a path of the game folder: "/" between folders, as the program opens it.
std::string GamePath(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  for (std::size_t twice = path.find("//"); twice != std::string::npos; twice = path.find("//")) path.erase(twice, 1);
  return path;
}

// A name without a folder is joined to one by the program, so any file of that name counts.
bool IsShipped(const std::string& name) {
  const std::string path = GamePath(name);
  if (path.find('/') != std::string::npos) return fs::is_regular_file(Data() / path);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Data()))
    if (entry.is_regular_file() && entry.path().filename() == path) return true;
  return false;
}

TEST_F(DataNames, EveryFileNamedIsShipped) {
  // The property files, the levels, the fonts' descriptions and the rest of the game folder's XML:
  // every value that is a file name, and the music player's folders and files.
  const auto namedByTheData = [] {
    std::vector<NamedFile> named;
    for (const fs::path& file : Files(R"(.*\.xml)")) {
      const std::string where = file.lexically_relative(Data()).generic_string();
      Walk(Tree(file), [&](const CSettingsGroup& e) {
        for (const CSettingsGroup::Attribute& attribute : e.GetAttributes()) {
          const std::string value = Narrow(attribute.value.Get());
          if (IsGameFileName(value))
            named.push_back({where + " (" + Narrow(e.GetId()) + " " + Narrow(attribute.name.Get()) + ")", value});
        }
        if (e.GetId() == L"music") NamedByMusic(e, where, named);
      });
    }
    return named;
  };
  const struct {
    const char* namer;
    std::function<std::vector<NamedFile>()> read;
    std::size_t least;  // the names it gives at least: the reading sees them
    bool program;       // the files the game makes itself may be among them (kNotShipped)
  } namers[] = {
      {"the program's sources", &NamedByTheProgram, 25, true},
      {"the scripts", &NamedByTheScripts, 5, false},
      {"the game folder's XML", namedByTheData, 200, false},
  };
  std::set<std::string> excused;
  for (const auto& n : namers) {
    const std::vector<NamedFile> named = n.read();
    EXPECT_GE(named.size(), n.least) << n.namer;
    std::string missing;
    for (const NamedFile& file : named) {
      if (IsShipped(file.name)) continue;
      const std::string path = GamePath(file.name);
      const bool made = std::any_of(std::begin(kNotShipped), std::end(kNotShipped),
                                    [&path](const auto& notShipped) { return path == notShipped.name; });
      if (made && n.program) {
        excused.insert(path);
        continue;
      }
      missing += file.where + " names \"" + file.name + "\", which the game folder does not hold\n";
    }
    EXPECT_EQ(missing, "") << n.namer;
  }
  // Each exception is one the program names, and one the game folder lacks.
  for (const auto& notShipped : kNotShipped)
    EXPECT_TRUE(excused.count(notShipped.name))
        << notShipped.name << " (" << notShipped.why << ") is not named by the program, or is shipped";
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
