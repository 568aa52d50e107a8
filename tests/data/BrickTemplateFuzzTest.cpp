// Damaged settings files through the registry: every truncation of a valid file and random
// damage to both files (bytes, numbers that do not read, deep nesting). Nothing may crash, hang
// or read out of bounds (ASan); what still parses keeps its good templates, and every template
// loaded can be used: looked up, copied, saved and read back. A save after damage leaves the
// file untouched, writes every template the file held, or keeps the damaged file aside first.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "game/data/BrickTemplateRegistry.h"
#include "tests/core/TempFolder.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"

namespace q5 {
namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct ValidFile {
  std::string text;
  // Each template's id and the offset just past its element.
  std::vector<std::pair<std::wstring, std::size_t>> ends;
};

ValidFile MakeValidFile(const std::string& root, const std::string& prefix) {
  const char* const bodies[] = {
      " shape=\"0\" size=\"50 26\" max_hp=\"3\" mass=\"1\" score=\"10\" flag=\"1\" light_k=\"0.5\">"
      "<image hp=\"1\" image_id=\"a\" rect=\"0 0 50 26\" color=\"-1\" /><image image_id=\"b\" color=\"#128 1 2 3\" />"
      "</brick_template>",
      " shape=\"1\" size=\"40 0\" gem_effect=\"brick_gem_predraw_effect\" destruction_effect=\"boom\" />",
      " shape=\"2\" size=\"30 30\"><effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"300\" />"
      "<predefined_effect id=\"sparks\" /><effect id=\"fl\" type=\"float_effect\" amplitude=\"4\" /></brick_template>",
      " max_hp=\"2\" physical_state=\"3\" move_restraint=\"1 0\" sound=\"s\" feed_back=\"f\">"
      "<effect id=\"li\" type=\"light_effect\" big_radius=\"80\" color=\"#255 0 255 0\" /></brick_template>",
  };
  ValidFile file;
  file.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " >\n";
  for (int s = 0; s < 2; ++s) {
    file.text += "<setting id=\"" + prefix + std::to_string(s) + "\" >\n<BrickTemplates >\n";
    for (int i = 0; i < 4; ++i) {
      const std::string id = prefix + std::to_string(s) + "_" + std::to_string(i);
      file.text += "<brick_template id=\"" + id + "\"" + bodies[i] + "\n";
      file.ends.emplace_back(std::wstring(id.begin(), id.end()), file.text.size() - 1);
    }
    file.text += "</BrickTemplates>\n</setting>\n";
  }
  file.text += "</" + root + ">\n";
  return file;
}

// The text Save writes under a parent element.
std::string SaveText(const CBrickTemplate& t) {
  wz::misc::CXmlWriter writer(false);
  {
    wz::misc::CXmlElement parent(&writer, "parent");
    t.Save(&parent);
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_TRUE(writer.CopyToBuffer(buffer, size));
  std::string text(buffer ? buffer : "", size);
  std::free(buffer);
  return text;
}

// The template of the first element under the parent of a saved text.
CBrickTemplate ReadBack(const std::string& text) {
  test::Element element(text);
  EXPECT_FALSE(element.Get().GetChildren().empty()) << text;
  if (element.Get().GetChildren().empty()) return CBrickTemplate();
  return CBrickTemplate(*element.Get().GetChildren().front());
}

// Uses every template of the registry the ways the game and the editors do.
void UseEverything(const CBrickTemplateRegistry& registry) {
  for (const CBrickTemplateSetting& setting : registry.GetSettings()) {
    for (const auto& entry : setting.templates) {
      const CBrickTemplate& t = *entry.second;
      EXPECT_GE(t.GetMaxHp(), 1);
      EXPECT_GE(t.GetHpFromHardSide(), 1);
      EXPECT_TRUE(std::isfinite(t.GetMass()) && t.GetMass() >= 0.0f);
      EXPECT_TRUE(t.GetLightCoefficient() >= 0.0f && t.GetLightCoefficient() <= 1.0f);
      EXPECT_TRUE(std::isfinite(t.GetShapeSize().X) && std::isfinite(t.GetShapeSize().Y));
      EXPECT_TRUE(std::isfinite(t.GetAngle()));
      for (const auto& image : t.GetImages()) EXPECT_TRUE(image.first >= 0 && image.first <= t.GetMaxHp());
      for (int hp = -1; hp <= 4; ++hp) t.GetImageForHp(hp);
      t.GetImage();
      EXPECT_EQ(registry.FindBrickTemplate(entry.first) != nullptr, true);
      // What was saved reads back; from the first reading on, the text no longer changes (the
      // first save may still show tiny values as "0.000", which read back as 0).
      const std::string first = SaveText(*t.Clone());
      const std::string second = SaveText(ReadBack(first));
      EXPECT_EQ(SaveText(ReadBack(second)), second);
    }
  }
}

// The templates of a file's tree as a plain walk finds them: every child of an element named
// "BrickTemplates", wherever it stands, counted once per id within the element that holds that
// "BrickTemplates".
void CollectTemplates(const wz::core::CSettingsGroup& group, const wz::core::CSettingsGroup* parent,
                      std::set<std::pair<const void*, std::wstring>>& found) {
  if (group.GetId() == L"BrickTemplates") {
    for (const wz::core::SettingsGroupPtrT& child : group.GetChildren())
      found.emplace(parent, child->GetValue(L"id"));
  }
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren()) CollectTemplates(*child, &group, found);
}

std::size_t TemplatesInFile(const std::string& text) {
  wz::core::CSettings tree;
  if (!wz::core::ParseXmlBuffer(tree, text.data(), text.size(), wz::core::XmlDeclaration::Optional)) return 0;
  std::set<std::pair<const void*, std::wstring>> found;
  CollectTemplates(tree, nullptr, found);
  return found.size();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BrickTemplateFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    ASSERT_TRUE(rig.LoadSettings(test::PossibleEffectsXml()));
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  test::EffectRig rig;
  wz::test::TempFolder folder;

 private:
  std::string m_OldFolder;
};

TEST_F(BrickTemplateFuzz, EveryTruncationKeepsTheTemplatesBeforeTheCut) {
  const ValidFile file = MakeValidFile("Q5Settings", "p");
  std::filesystem::remove("properties/usersettings.xml");
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  int parsed = 0;
  for (std::size_t cut = 0; cut <= file.text.size(); ++cut) {
    WriteFile("properties/settings.xml", file.text.substr(0, cut));
    registry.LoadSettingsFiles();
    if (rig.GetSettings().EnumChildren(L"Q5Settings") == 0) continue;
    ++parsed;
    for (const auto& [id, end] : file.ends) {
      if (end <= cut) { EXPECT_NE(registry.FindBrickTemplate(id), nullptr) << "cut " << cut; }
    }
    if (cut % 16 == 0) UseEverything(registry);
  }
  EXPECT_GT(parsed, 0);
  // The whole file holds all eight.
  EXPECT_EQ(registry.GetSettings().size(), 2u);
}

TEST_F(BrickTemplateFuzz, RandomDamageToBothFiles) {
  const ValidFile program = MakeValidFile("Q5Settings", "p");
  const ValidFile user = MakeValidFile("UserQ5Settings", "u");
  const char* const numbers[] = {"nan", "-inf", "1e39", "1e300", "-1e300", "99999999999", "-2147483648", "2147483647",
                                 "0x1F", "1.5.5", "", " ", "\xff\xfe", "#", "#1 2 3 4 5 6", "-", "12abc", "1e-45"};
  std::mt19937 random(20261212);
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  for (int round = 0; round < 2000; ++round) {
    std::string texts[2] = {program.text, user.text};
    for (std::string& text : texts) {
      const int kind = static_cast<int>(random() % 4);
      const int edits = 1 + static_cast<int>(random() % 6);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = random() % text.size();
        if (kind == 0) {
          text[at] = static_cast<char>(random() % 256);
        } else if (kind == 1) {
          // A value replaced by something that is not a usable number.
          const std::size_t quote = text.find("=\"", at);
          if (quote == std::string::npos) continue;
          const std::size_t close = text.find('"', quote + 2);
          if (close == std::string::npos) continue;
          text.replace(quote + 2, close - quote - 2, numbers[random() % std::size(numbers)]);
        } else if (kind == 2) {
          // Deep nesting inside a template or a setting.
          const std::size_t tag = text.find('>', at);
          if (tag == std::string::npos) continue;
          std::string deep;
          const int depth = 1 + static_cast<int>(random() % 90);
          for (int d = 0; d < depth; ++d) deep += random() % 2 ? "<image hp=\"0\">" : "<BrickTemplates>";
          text.insert(tag + 1, deep);
        } else {
          // A slice removed or doubled.
          const std::size_t length = std::min<std::size_t>(text.size() - at, 1 + random() % 40);
          if (random() % 2)
            text.erase(at, length);
          else
            text.insert(at, text.substr(at, length));
        }
      }
    }
    WriteFile("properties/settings.xml", texts[0]);
    WriteFile("properties/usersettings.xml", texts[1]);
    registry.LoadSettingsFiles();
    for (const CBrickTemplateSetting& setting : registry.GetSettings()) {
      for (const auto& entry : setting.templates) ASSERT_NE(entry.second, nullptr);
    }
    if (round % 10 == 0) {
      UseEverything(registry);
      registry.SaveSettingsFiles();
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Damage never leads to a save that drops templates: a save either leaves the damaged file as it
// is, or writes every template the file holds, or, when the file does not read whole, first keeps
// its bytes under a numbered name.
TEST_F(BrickTemplateFuzz, DamageNeverLeadsToASaveThatLosesTemplates) {
  const ValidFile program = MakeValidFile("Q5Settings", "p");
  const char structural[] = {'/', '<', '>', '"', ' ', '=', 'x', '\0', '!', '?'};
  std::mt19937 random(6106);
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  const std::string copy = "properties/settings.xml.damaged-1";
  int refused = 0, saved = 0, kept = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string text = program.text;
    const int kind = static_cast<int>(random() % 3);
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      if (kind == 0) {
        text[at] = structural[random() % sizeof structural];
      } else if (kind == 1) {
        text[at] = static_cast<char>(random() % 256);
      } else {
        const std::size_t length = std::min<std::size_t>(text.size() - at, 1 + random() % 40);
        if (random() % 2)
          text.erase(at, length);
        else
          text.insert(at, text.substr(at, length));
      }
    }
    std::filesystem::remove("properties/usersettings.xml");
    WriteFile("properties/settings.xml", text);
    registry.LoadSettingsFiles();
    std::size_t read = 0;
    for (const CBrickTemplateSetting& setting : registry.GetSettings()) read += setting.templates.size();
    if (!registry.SaveSettingsFile(CBrickTemplateRegistry::kSettingsFile, CBrickTemplateRegistry::kSettingsRoot,
                                   false)) {
      ++refused;
      ASSERT_EQ(ReadFile("properties/settings.xml"), text) << "round " << round;
      ASSERT_FALSE(std::filesystem::exists(copy)) << "round " << round;
      continue;
    }
    if (std::filesystem::exists(copy)) {
      ++kept;
      ASSERT_EQ(ReadFile(copy), text) << "round " << round;
      std::filesystem::remove(copy);
    } else {
      ++saved;
      ASSERT_EQ(read, TemplatesInFile(text)) << "round " << round << ": saved over\n" << text;
    }
    // What was written reads back whole.
    registry.LoadSettingsFiles();
    std::size_t again = 0;
    for (const CBrickTemplateSetting& setting : registry.GetSettings()) again += setting.templates.size();
    ASSERT_EQ(again, read) << "round " << round;
  }
  // The outcomes occur (a file that is not whole XML is kept aside, which most damage makes). A
  // refusal is rare here: what these edits make inside a template is mostly carried through a
  // save; BrickTemplateFiles has the files a save leaves as they are.
  EXPECT_GT(kept, 100) << saved << " " << refused;
  EXPECT_GT(saved, 50) << kept << " " << refused;
}

}  // namespace
}  // namespace q5
