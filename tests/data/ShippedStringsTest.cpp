// The shipped string table holds every text the game refers to by number ("$" and the number, as
// the string table expands them): in the layouts and other property files of the game folder, in
// its scripts, in the names of the shipped campaigns and their levels, and in the string literals
// of the program's own sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/StringTable.h"
#include "game/data/Campaign.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

fs::path Source() { return WZ_SOURCE_DIR; }
fs::path Data() { return WZ_DATA_DIR; }

// The program's own sources: every library folder, not the tests, benchmarks or scripts.
const char* const kSourceFolders[] = {"app", "bindings", "editors", "framework", "game", "platform", "script"};

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The string numbers a text refers to, by the string table's rule: "$$" is a dollar sign, "$"
// followed by digits a reference ("$" followed by anything else names nothing here).
std::vector<long> References(const std::string& text) {
  std::vector<long> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') continue;
    if (i + 1 < text.size() && text[i + 1] == '$') {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && end - i <= 9 && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > i + 1) found.push_back(std::stol(text.substr(i + 1, end - i - 1)));
    i = end - 1;
  }
  return found;
}

// The parts of a text that the program shows: quoted literals of C++ ("...", L"...") or Lua
// ('...' and "..."), each on one line, escapes skipped; of XML everything but comments.
std::vector<std::string> QuotedLiterals(const std::string& text, bool singleQuotes) {
  std::vector<std::string> literals;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char quote = text[i];
    if (quote == '\'' && !singleQuotes) {
      // A C++ character literal ('"' or '\'') is passed over whole.
      const std::size_t close = text.find('\'', i + (text.compare(i + 1, 1, "\\") == 0 ? 3 : 2));
      if (close != std::string::npos && close - i <= 4) i = close;
      continue;
    }
    if (quote != '"' && !(singleQuotes && quote == '\'')) continue;
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != quote && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size() || text[end] != quote) continue;
    literals.push_back(text.substr(i + 1, end - i - 1));
    i = end;
  }
  return literals;
}

std::string WithoutXmlComments(std::string text) {
  for (std::size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at)) {
    const std::size_t end = text.find("-->", at);
    text.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
  }
  return text;
}

struct Reference {
  std::string where;
  long id;
};

class ShippedStrings : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table.Load((Data() / "properties" / "strings.xml").wstring())); }

  bool Has(long id) const { return !table.FormatByStringsID(L"$" + std::to_wstring(id)).empty(); }

  void Note(const std::string& where, const std::string& text) {
    for (long id : References(text)) found.push_back({where, id});
  }

  std::string Missing() const {
    std::string missing;
    for (const Reference& r : found)
      if (!Has(r.id)) missing += "  $" + std::to_string(r.id) + " in " + r.where + "\n";
    return missing;
  }

  wz::misc::CStringTable table;
  std::vector<Reference> found;
};

TEST(StringReferences, FollowTheTableRule) {
  struct Case {
    const char* text;
    std::vector<long> ids;
  };
  const Case cases[] = {
      {"$576", {576}},         {"L\"$202\"", {202}},        {"Level $168, $1$2", {168, 1, 2}},
      {"$$576", {}},           {"$$$12", {12}},             {"price $ 5", {}},
      {"%s$", {}},             {"$%i", {}},                 {"a$0b", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(References(c.text), c.ids) << c.text;
  // Literals as the sources write them: character literals and escapes do not open or close one.
  EXPECT_EQ(QuotedLiterals("f('\"', L\"$5\", \"a\\\"$6\"); // '\\''", false),
            (std::vector<std::string>{"$5", "a\\\"$6"}));
  EXPECT_EQ(QuotedLiterals("t = {'$7', \"$8\"}", true), (std::vector<std::string>{"$7", "$8"}));
}

TEST_F(ShippedStrings, EveryReferenceOfTheLayoutsScriptsCampaignsAndSourcesHasItsText) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Data())) {
    const fs::path& file = entry.path();
    const std::string name = "data/" + fs::relative(file, Data()).string();
    if (file.extension() == ".xml" && file.filename() != "strings.xml") {
      Note(name, WithoutXmlComments(ReadText(file)));
    } else if (file.extension() == ".lua") {
      for (const std::string& literal : QuotedLiterals(ReadText(file), true)) Note(name, literal);
    } else if (file.extension() == ".zcp" && file.string().find("/properties/campaigns/") != std::string::npos) {
      q5::le::CCampaign campaign;
      ASSERT_TRUE(campaign.Load(file.wstring(), false)) << name;
      Note(name + " (campaign id)", wz::misc::WideToUtf8(campaign.GetId()));
      for (unsigned i = 0; i < campaign.EnumLevels(); ++i)
        Note(name + " (level " + std::to_string(i) + " name)", wz::misc::WideToUtf8(campaign.GetLevel(i)->GetName()));
    }
  }
  std::size_t sources = 0;
  for (const char* folder : kSourceFolders) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Source() / folder)) {
      const fs::path& file = entry.path();
      if (file.extension() != ".cpp" && file.extension() != ".h") continue;
      ++sources;
      for (const std::string& literal : QuotedLiterals(ReadText(file), false))
        Note(fs::relative(file, Source()).string(), literal);
    }
  }
  EXPECT_GT(sources, 100u) << "the sources were not found";
  // The menu the edit-path tool opens is among what is checked.
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const Reference& r) { return r.id == 576; }));
  EXPECT_EQ(Missing(), "") << "references without a text in properties/strings.xml";
}

}  // namespace
