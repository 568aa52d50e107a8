// Brick templates through their files: every picture of a template, step 0 included, survives a
// save and a load; settings files without an XML declaration are read; and a file that is
// damaged (a flipped byte that closes the root early, a second root) or holds elements the
// reading passes over (a misplaced element of a name the writer writes, one of another name
// where settings or templates stand) is used as far as it was read, told once, and kept aside
// byte for byte under the next free number by the first save, which then writes what was read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/XmlWriter.h"
#include "game/data/BrickTemplateRegistry.h"
#include "tests/core/TempFolder.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"


namespace q5 {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What Save writes under a parent element.
std::string SavedText(const CBrickTemplate& brickTemplate) {
  wz::misc::CXmlWriter writer(false);
  {
    wz::misc::CXmlElement parent(&writer, "parent");
    brickTemplate.Save(&parent);
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_TRUE(writer.CopyToBuffer(buffer, size));
  std::string text(buffer ? buffer : "", size);
  std::free(buffer);
  return text;
}

// Step and picture of each image, in step order.
std::string Pictures(const CBrickTemplate& t) {
  std::string text;
  for (const auto& [step, image] : t.GetImages())
    text += std::to_string(step) + ":" + wz::misc::WideToAnsi(image.GetImageId()) + " ";
  return text;
}

class BrickTemplateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    ASSERT_TRUE(rig.LoadSettings(test::PossibleEffectsXml()));
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::filesystem::remove("properties/usersettings.xml");
  }
  void TearDown() override {
    wz::core::ClearDamagedFiles();
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
  }

  test::EffectRig rig;
  wz::test::TempFolder folder;
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();

 private:
  std::string m_OldFolder;
};

TEST_F(BrickTemplateFiles, EveryPictureSurvivesASaveAndALoad) {
  struct Case {
    const char* name;
    const char* images;
    const char* pictures;
  } const cases[] = {
      {"steps 0 to 3", "<image hp='-1' image_id='p0'/><image hp='1' image_id='p1'/><image hp='2' image_id='p2'/>"
                       "<image hp='3' image_id='p3'/>",
       "0:p0 1:p1 2:p2 3:p3 "},
      {"step 0 alone", "<image hp='-5' image_id='only'/>", "0:only "},
      {"step 0 and the top", "<image hp='-1' image_id='low'/><image hp='9' image_id='top'/>", "0:low 3:top "},
      {"steps counted on", "<image image_id='a'/><image image_id='b'/>", "1:a 2:b "},
  };
  for (const Case& c : cases) {
    test::Element element(std::string("<brick_template id='t' max_hp='3'>") + c.images + "</brick_template>");
    const CBrickTemplate original(element.Get());
    ASSERT_EQ(Pictures(original), c.pictures) << c.name;
    const std::string saved = SavedText(original);
    test::Element read(saved);
    ASSERT_FALSE(read.Get().GetChildren().empty()) << saved;
    const CBrickTemplate again(*read.Get().GetChildren().front());
    EXPECT_EQ(Pictures(again), c.pictures) << c.name << "\n" << saved;
    // And so on through further rounds.
    EXPECT_EQ(SavedText(again), saved) << c.name;
  }
}

TEST_F(BrickTemplateFiles, ASettingsFileNeedsNoDeclaration) {
  const std::string body = "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\" score=\"7\"/>"
                           "<brick_template id=\"a2\"/></BrickTemplates></setting></Q5Settings>\n";
  struct Case {
    const char* name;
    std::string text;
    const char* carried = "";  // what the save writes back before the root
  } const cases[] = {
      {"with the declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body},
      {"without it", body},
      {"after blank lines", "\r\n\n  " + body},
      {"after a byte order mark", "\xEF\xBB\xBF" + body},
      {"after a comment", "<!-- templates -->\n" + body, "<!-- templates -->\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile("properties/settings.xml", c.text);
    wz::test::LogCapture log;
    registry.LoadSettingsFiles();
    ASSERT_EQ(registry.GetSettings().size(), 1u) << c.name;
    EXPECT_EQ(registry.GetSettings().front().templates.size(), 2u) << c.name;
    ASSERT_NE(registry.FindBrickTemplate(L"a1"), nullptr) << c.name;
    EXPECT_EQ(registry.FindBrickTemplate(L"a1")->GetScore(), 7) << c.name;
    EXPECT_FALSE(log.ContainsText(L"it will not be saved over")) << c.name;
    // Saved with the declaration (and the comment where it stood), and read back the same.
    ASSERT_TRUE(registry.SaveSettingsFiles()) << c.name;
    EXPECT_EQ(ReadFile("properties/settings.xml")
                  .rfind(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + c.carried + "<Q5Settings >", 0),
              0u)
        << c.name;
    registry.LoadSettingsFiles();
    EXPECT_EQ(registry.GetSettings().front().templates.size(), 2u) << c.name;
  }
  // A processing instruction of another kind before the root is well-formed XML: the file reads.
  WriteFile("properties/settings.xml", "<?php ?>\n" + body);
  wz::test::LogCapture log;
  registry.LoadSettingsFiles();
  ASSERT_EQ(registry.GetSettings().size(), 1u);
  EXPECT_EQ(registry.GetSettings().front().templates.size(), 2u);
  EXPECT_FALSE(log.ContainsText(L"does not read whole"));
}

TEST_F(BrickTemplateFiles, AFileWithElementsTheReadingPassesOverIsKeptAsideByTheFirstSave) {
  const std::string demo = ReadFile(std::string(WZ_DATA_DIR) + "/properties/settings.xml");
  ASSERT_NE(demo.find("<Q5Settings >"), std::string::npos);
  std::string flipped = demo;
  flipped[flipped.find("<Q5Settings >") + 11] = '/';
  // The root's end tag then closes nothing, and the scanner refuses the file; without that tag
  // the file parses, with its settings beside the empty root.
  const std::string flippedOpen = flipped.substr(0, flipped.rfind("</Q5Settings>"));
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string setting =
      "<setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"/></BrickTemplates></setting>";
  const auto passedOver = [](const std::string& element, const std::string& parent) {
    return "holds an element \"" + element + "\" in \"" + parent + "\" that cannot be read";
  };
  // A copy kept before takes the first number.
  const std::string earlier = "properties/settings.xml.damaged-1";
  const std::string copy = "properties/settings.xml.damaged-2";
  struct Case {
    const char* name;
    std::string text;
    std::string damage;  // why the file does not read whole
    int templates;       // still read
  } const cases[] = {
      {"the demo file with its root closed at once", flipped, "is not XML", 0},
      {"the same without the root's end tag", flippedOpen, "holds more than one top-level element", 0},
      {"a second top-level element", head + "<Q5Settings>" + setting + "</Q5Settings>\n<Q5Settings/>",
       "holds more than one top-level element", 1},
      {"an element before the root", head + "<note/><Q5Settings>" + setting + "</Q5Settings>",
       "holds more than one top-level element", 1},
      {"a stray \"/\" inside a template's tag",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"/>"
              "<brick_template id=\"a2\" / hp=\"1\"/><brick_template id=\"a3\"/></BrickTemplates></setting>"
              "</Q5Settings>",
       "stops at a stray \"/\" inside a tag", 2},
      {"two images at one hit-point step",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\" max_hp=\"2\">"
              "<image hp=\"1\" image_id=\"x\"/><image hp=\"2\" image_id=\"y\"/><image hp=\"5\" image_id=\"z\"/>"
              "</brick_template></BrickTemplates></setting></Q5Settings>",
       "holds two images at one hit-point step in the template \"a1\" of the setting \"A\"", 1},
      // Well-formed, with elements the reading passes over.
      {"templates before the first setting", head + "<Q5Settings><BrickTemplates/>" + setting + "</Q5Settings>",
       passedOver("BrickTemplates", "Q5Settings"), 1},
      {"an element of another name after a setting, not read as one",
       head + "<Q5Settings>" + setting + "<other id=\"B\"/></Q5Settings>", passedOver("other", "Q5Settings"), 1},
      {"an element of another name among the templates, not read as one",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"/><other id=\"a2\"/>"
              "</BrickTemplates></setting></Q5Settings>",
       passedOver("other", "BrickTemplates"), 1},
      {"two BrickTemplates in a setting",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"/></BrickTemplates>"
              "<BrickTemplates><brick_template id=\"a2\"/></BrickTemplates></setting></Q5Settings>",
       passedOver("BrickTemplates", "setting"), 1},
      {"a template swallowing the next (a lost \"/\")",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\" >"
              "<brick_template id=\"a2\"/></brick_template></BrickTemplates></setting></Q5Settings>",
       passedOver("brick_template", "brick_template"), 1},
      {"an element inside an image",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"><image hp=\"1\">"
              "<image hp=\"2\"/></image></brick_template></BrickTemplates></setting></Q5Settings>",
       passedOver("image", "image"), 1},
  };
  const auto templatesRead = [this] {
    int templates = 0;
    for (const CBrickTemplateSetting& s : registry.GetSettings()) templates += static_cast<int>(s.templates.size());
    return templates;
  };
  // One row's failure stops that row only.
  const auto check = [&](const Case& c) {
    WriteFile("properties/settings.xml", c.text);
    for (const auto& entry : std::filesystem::directory_iterator("properties"))
      if (entry.path().filename().string().rfind("settings.xml.damaged-", 0) == 0)
        std::filesystem::remove(entry.path());
    WriteFile(earlier, "kept before");
    wz::core::ClearDamagedFiles();
    wz::test::LogCapture log;
    registry.LoadSettingsFiles();
    EXPECT_EQ(templatesRead(), c.templates);
    EXPECT_FALSE(std::filesystem::exists(copy)) << "reading copies nothing";
    EXPECT_TRUE(log.Contains(L"lua", 30,
                             L"Brick templates: \"properties/settings.xml\" does not read whole (it " +
                                 wz::misc::AnsiToWide(c.damage) +
                                 L"); what could be read is used, and the file is copied aside before anything is "
                                 L"written over it"));
    std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reason, wz::misc::AnsiToWide(c.damage));
    EXPECT_TRUE(told[0].keptAs.empty());
    // The first save keeps the file byte for byte under the next free number, tells where, and
    // writes what was read; the next keeps nothing more and tells nothing.
    EXPECT_TRUE(registry.SaveSettingsFiles());
    EXPECT_EQ(ReadFile(copy), c.text);
    EXPECT_EQ(ReadFile(earlier), "kept before");
    told = wz::core::TakeDamagedFileReports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].keptAs, wz::misc::AnsiToWide(std::filesystem::absolute(copy).string()));
    const std::string saved = ReadFile("properties/settings.xml");
    EXPECT_TRUE(registry.SaveSettingsFiles());
    EXPECT_FALSE(std::filesystem::exists("properties/settings.xml.damaged-3"));
    EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());
    // What was read is what the file now holds, whole: read and saved again, it stays as it is.
    wz::test::LogCapture again;
    registry.LoadSettingsFiles();
    EXPECT_EQ(templatesRead(), c.templates);
    EXPECT_FALSE(again.ContainsText(L"does not read whole"));
    EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());
    EXPECT_TRUE(registry.SaveSettingsFiles());
    EXPECT_EQ(ReadFile("properties/settings.xml"), saved);
    EXPECT_FALSE(std::filesystem::exists("properties/settings.xml.damaged-3"));
    // The user's file is written all the same.
    EXPECT_TRUE(std::filesystem::exists("properties/usersettings.xml"));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// A comment right after an element the reading passes over (and leaves out of the save) is
// written back where it stood: after the element before that one, before the one after it.
TEST_F(BrickTemplateFiles, ACommentAfterAnElementPassedOverStaysWhereItStood) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string setting =
      "<setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"/></BrickTemplates></setting>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"before the first setting",
       head + "<Q5Settings><x1/><BrickTemplates/><!-- c --><x2/>" + setting + "</Q5Settings>"},
      {"in a setting",
       head + "<Q5Settings><setting id=\"A\"><x1/><brick_template id=\"q\"/><!-- c --><x2/><BrickTemplates>"
              "<brick_template id=\"a1\"/></BrickTemplates></setting></Q5Settings>"},
      {"in a template",
       head + "<Q5Settings><setting id=\"A\"><BrickTemplates><brick_template id=\"a1\"><x1/>"
              "<brick_template id=\"q\"/><!-- c --><x2/></brick_template></BrickTemplates></setting></Q5Settings>"},
  };
  for (const auto& c : cases) {
    WriteFile("properties/settings.xml", c.text);
    registry.LoadSettingsFiles();
    ASSERT_NE(registry.FindBrickTemplate(L"a1"), nullptr) << c.name;
    EXPECT_TRUE(registry.SaveSettingsFiles()) << c.name;
    const std::string saved = ReadFile("properties/settings.xml");
    const std::size_t comment = saved.find("<!-- c -->");
    ASSERT_NE(comment, std::string::npos) << c.name << "\n" << saved;
    EXPECT_LT(saved.find("<x1 />"), comment) << c.name << "\n" << saved;
    EXPECT_GT(saved.find("<x2 />"), comment) << c.name << "\n" << saved;
    EXPECT_EQ(saved.find("<brick_template id=\"q\""), std::string::npos) << c.name << "\n" << saved;
  }
}

}  // namespace
}  // namespace q5
