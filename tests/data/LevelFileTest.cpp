// The level file: the level document written and read back field by field (every record kind,
// animations, groups, paths, selections, a long script of every kind of character), a fresh
// level's document, the header element, lazy loading from a campaign archive (missing, damaged
// and untouched entries), object numbers, thumbnails, and damaged entries under the sanitizers.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/core/SimpleArchiveFS.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/ImageCodecs.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "tests/core/TempFolder.h"
#include "tests/data/CampaignSupport.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"
#include "tests/graphics/TestImages.h"
#include "tests/level/AnimationTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace q5 {
namespace {

using le::CCampaign;
using le::CLevelContent;
using le::CLevelData;
using wz::misc::Vector;

// A copy of the bytes in a block of new[], as archive entries own theirs.
char* CopyBytes(const std::string& bytes) {
  // The last byte is left unset and is not part of the entry; callers pass bytes.size() as the
  // length.
  char* data = new char[bytes.size() + 1];
  std::memcpy(data, bytes.data(), bytes.size());
  return data;
}

// ---- archives -----------------------------------------------------------------------------

// Writes a simple archive of the entries, in the given order. Written here rather than through
// CSimpleArchiveFS so that thousands of damaged archives cost no synced file writes.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::wstring, std::string>>& entries) {
  // A new file each time: truncating one makes the file system flush it at close.
  std::remove(path.c_str());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anyone opens it for reading.
  std::ofstream(path, std::ios::binary) << test::ArchiveBytes(entries);
}

// The entries of an archive set, read back through a file.
std::map<std::wstring, std::string> Entries(const wz::misc::CSimpleArchiveFS& archive, const std::string& path) {
  // This is EXPECT and not ASSERT because the function returns a value, and a fatal assertion can
  // only be used where the return type is void.
  EXPECT_TRUE(archive.WriteSimpleArchive(wz::misc::AnsiToWide(path)));
  return test::ReadArchive(path);
}

// One campaign file holding the entries, and a level whose header names entry "1".
struct StoredLevel {
  // The archive and its path are in place before the header is read. The header is loaded with
  // false, so the entry stays unread until a test asks for the content.
  explicit StoredLevel(const std::vector<std::pair<std::wstring, std::string>>& entries) {
    WriteArchive(path, entries);
    campaign.SetFilePath(wz::misc::AnsiToWide(path));
    test::ParsedXml header("<level id=\"l1\" name=\"First\" background=\"forest\" file=\"1\"/>");
    level = &campaign.AddLevel();
    level->LoadHeader(header.Element(), false);
  }
  // Must stay declared before path, whose initializer uses it. Members are destroyed in reverse
  // order, so the folder also outlasts the campaign that refers to a file in it.
  wz::test::TempFolder folder;
  std::string path = folder / "000001.zcp";
  CCampaign campaign;
  // Points to a level that belongs to the campaign above, so it must not be used after this struct
  // is gone.
  CLevelData* level = nullptr;
};

// Looks for the entry under the level's file name, so SetFile or LoadHeader must have given it
// one. An empty result means that the level wrote no entry under that name.
std::string SavedDocument(const CLevelData& level, const std::string& path) {
  wz::misc::CSimpleArchiveFS archive;
  level.SaveContent(archive);
  const auto entries = Entries(archive, path);
  const auto it = entries.find(level.GetFile());
  return it == entries.end() ? std::string() : it->second;
}

// ---- field-by-field comparison --------------------------------------------------------------

#define EXPECT_SAME_FLOAT(a, b) EXPECT_EQ((a), (b))
// The message is taken from a variable named what in the calling function, which therefore has to
// exist at each place of use. The comparison is exact, with no tolerance, because a number that is
// written and read back must give the same float. The do-while makes the two checks one statement.
#define EXPECT_SAME_VECTOR(a, b)            \
  do {                                      \
    EXPECT_SAME_FLOAT((a).X, (b).X) << what; \
    EXPECT_SAME_FLOAT((a).Y, (b).Y) << what; \
  } while (false)

// Both maps are sorted by key, so walking them side by side pairs equal keys. The size check has
// to come first, as the loop tests only the first iterator for its end. A fatal failure here
// leaves this helper only, and the caller goes on.
void ExpectSameTable(const std::map<std::wstring, float>& a, const std::map<std::wstring, float>& b,
                     const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    EXPECT_EQ(x->first, y->first) << what;
    EXPECT_SAME_FLOAT(x->second, y->second) << what;
  }
}

// Gives a record's saved form as text, for comparing records whose derived class has fields that
// the caller does not know.
template <class Record>
std::string SavedText(const Record& record) {
  return test::WrittenText([&](wz::misc::CXmlElement& root) { record.Save(root); });
}

// States are paired by position, so a change in their order counts as a difference. They are held
// by pointer and compared by value, since two separate reads create separate state objects.
void ExpectSameAnimation(const le::AnimationData& a, const le::AnimationData& b, const std::string& what) {
  EXPECT_EQ(a.behavior, b.behavior) << what;
  EXPECT_EQ(a.snap, b.snap) << what;
  EXPECT_EQ(a.pathId, b.pathId) << what;
  EXPECT_EQ(a.pathPoint, b.pathPoint) << what;
  EXPECT_SAME_FLOAT(a.pathCoefficient, b.pathCoefficient) << what;
  ASSERT_EQ(a.states.size(), b.states.size()) << what;
  for (std::size_t i = 0; i < a.states.size(); ++i) {
    const le::CControlState& x = *a.states[i];
    const le::CControlState& y = *b.states[i];
    EXPECT_SAME_FLOAT(x.GetTime(), y.GetTime()) << what << " state " << i;
    EXPECT_EQ(x.IsBeginAnimation(), y.IsBeginAnimation()) << what << " state " << i;
    EXPECT_EQ(x.GetPathLocation().GetIndex(), y.GetPathLocation().GetIndex()) << what << " state " << i;
    EXPECT_SAME_FLOAT(x.GetPathLocation().GetCoefficient(), y.GetPathLocation().GetCoefficient()) << what;
    EXPECT_SAME_VECTOR(x.GetPosition(), y.GetPosition());
    EXPECT_SAME_FLOAT(x.GetAngle(), y.GetAngle()) << what << " state " << i;
    EXPECT_SAME_VECTOR(x.GetSize(), y.GetSize());
    EXPECT_EQ(x.GetColor(), y.GetColor()) << what << " state " << i;
  }
}

// Covers what bricks, images, lights, special objects and groups have in common. Callers add the
// checks for the fields of their own kind.
void ExpectSameBase(const le::LevelObject<le::CControlState>& a, const le::LevelObject<le::CControlState>& b,
                    const std::string& what) {
  EXPECT_EQ(a.Id, b.Id) << what;
  EXPECT_SAME_VECTOR(a.Pos, b.Pos);
  EXPECT_SAME_VECTOR(a.Size, b.Size);
  EXPECT_SAME_FLOAT(a.Angle, b.Angle) << what;
  EXPECT_EQ(a.Color, b.Color) << what;
  EXPECT_EQ(a.layer, b.layer) << what;
  ExpectSameAnimation(a.animation, b.animation, what);
}

// Takes a layer as well as a group, as both are object sets. Each list is compared by index, so
// saving has to keep the order of objects within a list. The size checks are fatal because the
// loops index both sides.
void ExpectSameObjects(const le::ObjectSet& a, const le::ObjectSet& b, const std::string& what) {
  ASSERT_EQ(a.bricks.size(), b.bricks.size()) << what;
  for (std::size_t i = 0; i < a.bricks.size(); ++i) {
    const le::Brick& x = a.bricks[i];
    const le::Brick& y = b.bricks[i];
    // Puts the brick's id into the failure messages, which otherwise would not tell which of the
    // many bricks differs.
    const std::string w = what + " brick " + wz::misc::WideToAnsi(x.Id);
    ExpectSameBase(x, y, w);
    EXPECT_EQ(x.Template, y.Template) << w;
    EXPECT_EQ(x.PhysicalState, y.PhysicalState) << w;
    EXPECT_SAME_VECTOR(x.restrainDirection, y.restrainDirection);
    ExpectSameTable(x.bonuses, y.bonuses, w);
    EXPECT_SAME_FLOAT(x.Mass, y.Mass) << w;
    EXPECT_EQ(x.Hp, y.Hp) << w;
    EXPECT_EQ(x.Flags, y.Flags) << w;
    EXPECT_EQ(x.Score, y.Score) << w;
    EXPECT_SAME_FLOAT(x.LightK, y.LightK) << w;
    EXPECT_EQ(x.group, y.group) << w;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(x.scripts[s], y.scripts[s]) << w << " script " << s;
    ASSERT_EQ(x.effects.size(), y.effects.size()) << w;
    for (std::size_t e = 0; e < x.effects.size(); ++e) {
      // The kinds are compared separately from IsEqual so that a failure shows whether the effect
      // became another one or only changed its values.
      EXPECT_EQ(test::KindOf(x.effects[e].get()), test::KindOf(y.effects[e].get())) << w;
      EXPECT_TRUE(x.effects[e]->IsEqual(y.effects[e])) << w << " effect " << e;
    }
  }
  ASSERT_EQ(a.images.size(), b.images.size()) << what;
  for (std::size_t i = 0; i < a.images.size(); ++i) {
    ExpectSameBase(a.images[i], b.images[i], what + " image");
    EXPECT_EQ(a.images[i].imageId, b.images[i].imageId) << what;
  }
  ASSERT_EQ(a.lights.size(), b.lights.size()) << what;
  for (std::size_t i = 0; i < a.lights.size(); ++i) {
    ExpectSameBase(a.lights[i], b.lights[i], what + " light");
    EXPECT_SAME_FLOAT(a.lights[i].innerCircle, b.lights[i].innerCircle) << what;
    EXPECT_SAME_FLOAT(a.lights[i].outerCircle, b.lights[i].outerCircle) << what;
  }
  ASSERT_EQ(a.specialObjects.size(), b.specialObjects.size()) << what;
  for (std::size_t i = 0; i < a.specialObjects.size(); ++i) {
    const le::CSpecialObject& x = a.specialObjects[i];
    const le::CSpecialObject& y = b.specialObjects[i];
    ExpectSameBase(x, y, what + " special object");
    EXPECT_EQ(x.templateId, y.templateId) << what;
    EXPECT_EQ(x.imageId, y.imageId) << what;
    EXPECT_EQ(x.particleId, y.particleId) << what;
    // Both pointers are dereferenced below, so this has to be fatal. typeid then gives the class
    // of the object itself, and a black hole that comes back as the plain set is noticed.
    ASSERT_TRUE(x.parameters && y.parameters) << what;
    EXPECT_EQ(typeid(*x.parameters), typeid(*y.parameters)) << what;
    EXPECT_EQ(SavedText(x), SavedText(y)) << what;  // the parameter set's own fields
  }
}

// Compares two contents field by field. A field added to the level document needs a line here or
// in one of the helpers, or its loss in saving would go unnoticed by the round trip tests.
void ExpectSameContent(const CLevelContent& a, const CLevelContent& b) {
  EXPECT_EQ(a.onlyBoardShadow, b.onlyBoardShadow);
  EXPECT_EQ(a.script, b.script);
  ExpectSameTable(a.brickBonus, b.brickBonus, "brick bonus");
  ExpectSameTable(a.randomBonus, b.randomBonus, "random bonus");
  EXPECT_EQ(a.changeEffect, b.changeEffect);
  EXPECT_EQ(a.changeEffectRandom, b.changeEffectRandom);
  EXPECT_EQ(a.minBricksForWarp, b.minBricksForWarp);
  for (int i = 0; i < CLevelData::kObjectKinds; ++i) EXPECT_EQ(a.objectNumbers[i], b.objectNumbers[i]) << i;
  EXPECT_EQ(a.GetId(), b.GetId());
  EXPECT_EQ(a.GetColor(), b.GetColor());
  // Read by the vector macro in the next line, which has no message argument of its own.
  const std::string what = "directional light";
  EXPECT_SAME_VECTOR(a.GetDirection(), b.GetDirection());
  EXPECT_SAME_FLOAT(a.GetShadowDistance(), b.GetShadowDistance());
  EXPECT_EQ(a.GetShadowAlpha(), b.GetShadowAlpha());
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (std::size_t i = 0; i < a.layers.size(); ++i) {
    const le::Layer& x = a.layers[i];
    const le::Layer& y = b.layers[i];
    const std::string layerWhat = "layer " + wz::misc::WideToAnsi(x.id);
    EXPECT_EQ(x.id, y.id);
    EXPECT_EQ(x.layer, y.layer) << layerWhat;
    EXPECT_EQ(x.animation, y.animation) << layerWhat;
    ASSERT_EQ(x.keyPoints.size(), y.keyPoints.size()) << layerWhat;
    for (std::size_t k = 0; k < x.keyPoints.size(); ++k) {
      EXPECT_EQ(x.keyPoints[k].frame, y.keyPoints[k].frame) << layerWhat;
      EXPECT_EQ(x.keyPoints[k].time, y.keyPoints[k].time) << layerWhat;
      EXPECT_EQ(x.keyPoints[k].mt, y.keyPoints[k].mt) << layerWhat;
    }
    ASSERT_EQ(x.groups.size(), y.groups.size()) << layerWhat;
    for (std::size_t g = 0; g < x.groups.size(); ++g) {
      // A group is a placed object and an object set at once, so it goes through both helpers,
      // each seeing one side of it.
      ExpectSameBase(x.groups[g], y.groups[g], layerWhat + " group");
      ExpectSameObjects(x.groups[g], y.groups[g], layerWhat + " group");
    }
    ExpectSameObjects(x, y, layerWhat);
  }
  ASSERT_EQ(a.paths.size(), b.paths.size());
  // Paths are compared through the text they write, which takes in the points and their curve
  // handles without naming each field. The sizes are known to be equal here, so the second
  // iterator stays in range.
  for (auto x = a.paths.begin(), y = b.paths.begin(); x != a.paths.end(); ++x, ++y)
    EXPECT_EQ(test::WrittenText([&](wz::misc::CXmlElement& r) { x->Save(r); }),
              test::WrittenText([&](wz::misc::CXmlElement& r) { y->Save(r); }));
  ASSERT_EQ(a.selections.size(), b.selections.size());
  for (std::size_t i = 0; i < a.selections.size(); ++i) {
    EXPECT_EQ(a.selections[i].id, b.selections[i].id);
    EXPECT_EQ(a.selections[i].objectIds, b.selections[i].objectIds);
  }
}

// ---- fixtures -------------------------------------------------------------------------------

// Every kind of record: bricks with and without a template, with effects, bonuses and scripts;
// images, lights and the three kinds of special objects, in a layer and in a group; key states
// in both forms; two layers; paths; selections.
const char kRichLevel[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<level only_board_shadow=\"true\" change_effect=\"swirl\" change_effect_random=\"true\" mwb=\"5\" "
    "uid0=\"4\" uid1=\"2\" uid2=\"7\" uid6=\"9\" script=\"\">\n"
    " <dir_light id=\"sun\" color=\"-65536\" dir_x=\"0.5\" dir_y=\"-1\" shadow_dist=\"8\" shadow_alpha=\"100\"/>\n"
    " <brick_bonus id=\"bonus_a\" chance=\"10\"/><brick_bonus id=\"bonus_c\" chance=\"0.125\"/>\n"
    " <random_bonus id=\"bonus_b\" chance=\"25.5\"/>\n"
    " <layer id=\"front\" layer=\"2\" anim=\"1\">\n"
    "  <keypoint frame=\"3\" time=\"40\" mt=\"true\"/><keypoint frame=\"4\" time=\"80\" mt=\"false\"/>\n"
    "  <point_light id=\"lamp\" pos=\"5 6\" inner_circle=\"12\" outer_circle=\"99.5\" color=\"#1 2 3 4\"/>\n"
    "  <brick id=\"b1\" template=\"stone\" pos=\"10 20\" size=\"30 15\" color=\"-16777216\" flags=\"9\" hp=\"3\" "
    "mass=\"2.5\" ps=\"3\" restrain_dir=\"0 1\" layer=\"-1\" score=\"70\" lightk=\"0.25\" b_group=\"g&amp;h\" "
    "script0=\"a(&quot;&lt;x&gt;&quot;)&#x0A;\" script1=\"b()\" script2=\"&#xC3;&#xA9;t&#xE9;\">\n"
    "   <anim beh=\"2\" is=\"1\" p=\"Path 1\" pp=\"1\" pc=\"0.25\">\n"
    "    <state t=\"0.5\" ba=\"1\" pp=\"1\" pc=\"0.5\" ps=\"1 2\" a=\"0.125\" sz=\"3 4\" cl=\"-16777216\"/>\n"
    "    <state time=\"1\" x=\"7\" y=\"8\" angle=\"2\" width=\"9\" height=\"10\" red=\"1\" green=\"2\" blue=\"3\" "
    "alpha=\"4\"/>\n"
    "   </anim>\n"
    "   <bonus id=\"random_bonus\" chance=\"50\"/><bonus id=\"extra\" chance=\"1.5\"/>\n"
    "   <effect type=\"phasing_effect\" phasing_period=\"700\"/><predefined_effect id=\"gem_under\"/>\n"
    "   <effect type=\"no_such_kind\"/><predefined_effect id=\"no_such_definition\"/>\n"
    "  </brick>\n"
    "  <brick id=\"b0\" pos=\"1 1\"/>\n"
    "  <image id=\"pic\" image_id=\"img_tree\" angle=\"1.5\"><animation behavior=\"1\" is_snap=\"0\">"
    "<state t=\"2\"/></animation></image>\n"
    "  <special_object id=\"hole\" tepmlate=\"black_hole_special_object\" radius=\"40\" mass=\"2\" clockwise=\"true\" "
    "size=\"10 10\"/>\n"
    "  <special_object id=\"door\" tepmlate=\"entrance_portal_special_object\" exit_portal=\"exit &amp; more\"/>\n"
    "  <special_object id=\"thing\" tepmlate=\"unknown_template\" size=\"3 3\"/>\n"
    "  <object_group id=\"grp\" pos=\"1 1\" size=\"2 2\" angle=\"0.5\" layer=\"3\">\n"
    "   <anim beh=\"1\" p=\"Path 1\"><state t=\"3\" ps=\"4 4\"/></anim>\n"
    "   <point_light id=\"glow\"/><image id=\"leaf\" image_id=\"img_leaf\"/>\n"
    "   <special_object id=\"hole2\" tepmlate=\"black_hole_special_object\" radius=\"5\"/>\n"
    "   <brick id=\"b2\" template=\"stone\"/>\n"
    "  </object_group>\n"
    " </layer>\n"
    " <layer id=\"back\" layer=\"-4\"><image id=\"sky\" image_id=\"img_sky\" layer=\"-9\"/></layer>\n"
    " <path id=\"1\" name=\"Path 1\"><point x=\"0\" y=\"0\"/><point x=\"10\" y=\"0.5\" line=\"1\"/></path>\n"
    " <path id=\"3\" name=\"Path 3\"><point x=\"5\" y=\"5\"><first x=\"1\" y=\"2\"/><second x=\"3\" y=\"4\"/></point>"
    "</path>\n"
    " <selection id=\"sel\"><o id=\"b1\"/><x id=\"pic\"/></selection><selection id=\"empty\"/>\n"
    "</level>\n";

// The rich level without what the level editor passes over (an effect of no known kind, a
// selection entry named other than "o"): what the archive's read takes in whole.
std::string WholeRichLevel() {
  // Both search texts must remain in kRichLevel exactly as written. If one were missing, find
  // would return npos and erase or replace would throw.
  std::string text(kRichLevel);
  const std::string unknown = "<effect type=\"no_such_kind\"/>";
  text.erase(text.find(unknown), unknown.size());
  // Replaces just the two characters "<x"; the id attribute behind them stays.
  text.replace(text.find("<x id="), 2, "<o");
  return text;
}

// Gives each test a rig with effect definitions and special object templates, an empty folder, and
// a brick registry that knows one template, "stone". The rich level refers to all of these, so
// they have to be set up before it is read.
class LevelFile : public ::testing::Test {
 protected:
  // The assertions are fatal: when a settings text does not load, the test body is skipped instead
  // of failing later for an unclear reason.
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    ASSERT_TRUE(rig.LoadSettings(test::PossibleEffectsXml()));
    ASSERT_TRUE(rig.LoadSettings(
        "<SpecialObjects><special_object id=\"black_hole_special_object\" image_id=\"img_hole\" particle_id=\"p\"/>"
        "<special_object id=\"entrance_portal_special_object\"/></SpecialObjects>"));
    // The registry is shared by the whole process, so whatever another test left in it is cleared
    // first.
    auto& settings = GetBrickTemplateRegistry().GetSettings();
    settings.clear();
    settings.emplace_back();
    CBrickTemplatePtrT stone(new CBrickTemplate());
    stone->SetId(L"stone");
    // The map key and the template's own id are the same name, the one that the bricks of the rich
    // level give in their template attribute.
    settings.front().templates[L"stone"] = stone;
  }
  // Clears the shared registry again, so that "stone" is not found by tests that run afterwards.
  void TearDown() override { GetBrickTemplateRegistry().GetSettings().clear(); }

  test::EffectRig rig;
  wz::test::TempFolder folder;
};

// A script of 200,000 characters with quotes, markup characters, line ends, tabs, non-ASCII
// text and a byte that is not UTF-8.
std::string LongScript() {
  // The space after \xFF ends the escape; without it the e of "end" would be read as another hex
  // digit.
  const std::string piece = "print(\"<&>'\\\"\")\r\n\tx = 'caf\xC3\xA9 \xE4\xB8\xAD' -- \xFF end\n";
  std::string script;
  while (script.size() < 200000) script += piece;
  // A piece has 43 bytes, so 4,651 whole ones make 199,993 and the last is cut to its first 7
  // bytes, all ASCII. With a piece of another length the cut could fall inside a multi-byte
  // character, and the expected text of the round trip test would no longer be right.
  script.resize(200000);
  return script;
}

// ---- tests ----------------------------------------------------------------------------------

TEST_F(LevelFile, EveryRecordKindSurvivesASaveAndARead) {
  CLevelData original;
  ASSERT_TRUE(original.LoadContent(kRichLevel, sizeof(kRichLevel) - 1));
  // The script in the document is empty; the long one is put in after loading, so it first passes
  // through XML when it is saved.
  original.GetContent().script = LongScript();
  // This is a reference, so it also shows the later change of the script through original.
  const CLevelContent& a = original.GetContent();
  ASSERT_EQ(a.layers.size(), 2u);
  ASSERT_EQ(a.layers[0].bricks.size(), 2u);
  ASSERT_TRUE(a.layers[0].bricks[0].Template);
  // The phasing and the gem, and the reference to a definition this version lacks, carried.
  ASSERT_EQ(a.layers[0].bricks[0].effects.size(), 3u);
  ASSERT_EQ(a.layers[0].groups[0].specialObjects.size(), 1u);
  ASSERT_EQ(a.paths.size(), 2u);

  const std::string saved = a.SaveDocument();
  CLevelData copy;
  ASSERT_TRUE(copy.LoadContent(saved.data(), saved.size()));
  // The byte that is not UTF-8 cannot stand in well-formed XML: it is written as U+FFFD, so that
  // the file reads whole; every other character comes back as it was.
  std::string written;
  // Each such byte grows to three. With one in each of the 4,651 whole pieces the text goes from
  // 200,000 to 209,302 bytes.
  for (char c : a.script) written += c == '\xFF' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
  // The expected replacement goes into the original itself, after the save, so that the whole
  // contents can be compared in one call.
  original.GetContent().script = written;
  ExpectSameContent(a, copy.GetContent());
  EXPECT_EQ(copy.GetContent().script.size(), written.size());
  EXPECT_EQ(copy.GetContent().SaveDocument(), saved);  // and a second save writes the same text
}

TEST_F(LevelFile, TheDemoLevelSavesAndReloadsUnchanged) {
  auto& registry = GetBrickTemplateRegistry();
  // The demo level uses templates from the real settings file, so the fixture's "stone" makes way
  // for them.
  registry.GetSettings().clear();
  registry.LoadSettingsFile(wz::misc::AnsiToWide(std::string(WZ_DATA_DIR) + "/properties/settings.xml"),
                            L"Q5Settings", false);
  std::ifstream in(WZ_DEMO_LEVEL, std::ios::binary);
  const std::string demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CLevelData level;
  ASSERT_TRUE(level.LoadContent(demo.data(), demo.size()));
  const auto& bricks = level.GetContent().layers.at(0).bricks;
  ASSERT_FALSE(bricks.empty());
  // Without this check the round trip would prove little: templates missing on both sides would
  // compare as equal.
  for (const auto& brick : bricks) EXPECT_TRUE(brick.Template) << wz::misc::WideToAnsi(brick.Id);

  const std::string saved = level.GetContent().SaveDocument();
  CLevelData again;
  ASSERT_TRUE(again.LoadContent(saved.data(), saved.size()));
  ExpectSameContent(level.GetContent(), again.GetContent());
  EXPECT_EQ(again.GetContent().SaveDocument(), saved);
}

TEST_F(LevelFile, AFreshLevelWritesOnlyItsDefaults) {
  CLevelData level;
  // The level has no campaign and was never loaded, and it still writes a document. The file name
  // is what the entry is stored under.
  level.SetFile(L"1");
  const std::string text = SavedDocument(level, folder / "fresh.zcp");
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<level only_board_shadow=\"false\" change_effect=\"\" change_effect_random=\"false\" mwb=\"3\" uid0=\"1\" "
      "uid1=\"1\" uid2=\"1\" uid3=\"1\" uid4=\"1\" uid5=\"1\" uid6=\"1\" script=\"\" >\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The expected element is produced by a default light, so this test does not have to repeat the
  // defaults of that class.
  const std::string light = test::WrittenText([](wz::misc::CXmlElement& root) { CDirectionalLight().Save(root); });
  // Cuts out what lies between the first line end and the closing root tag. For
  // "<root>\nX\n</root>" the line end is at 6 and the tag at 9, so 9 - 6 - 1 = 2 characters from
  // position 7 are taken: "X\n".
  const std::string lightLine = light.substr(light.find('\n') + 1, light.rfind("</root>") - light.find('\n') - 1);
  // Comparing the entire rest shows that no empty layer, path, selection or bonus elements are
  // written.
  EXPECT_EQ(text.substr(head.size()), lightLine + "</level>\n");
}

TEST_F(LevelFile, TheHeaderElementAndObjectNumbers) {
  CLevelData level;
  level.SetId(L"level 3");
  level.SetName(L"A & B");
  level.SetBackground(L"forest");
  level.SetFile(L"12");
  // The ampersand in the name checks that attribute values are escaped on the way out.
  const std::string text = test::WrittenText([&](wz::misc::CXmlElement& root) { level.WriteHeader(root); });
  EXPECT_NE(text.find("<level id=\"level 3\" name=\"A &amp; B\" background=\"forest\" file=\"12\" />"),
            std::string::npos)
      << text;

  // The counter gives its present value and then goes up by one, separately for each kind. Kinds
  // run from 0 to kObjectKinds - 1.
  EXPECT_EQ(level.NextObjectNumber(2), 1);
  EXPECT_EQ(level.NextObjectNumber(2), 2);
  EXPECT_EQ(level.NextObjectNumber(2), 3);
  EXPECT_EQ(level.NextObjectNumber(0), 1);
  EXPECT_EQ(level.NextObjectNumber(-1), 0);  // no such kind: nothing counted
  EXPECT_EQ(level.NextObjectNumber(CLevelData::kObjectKinds), 0);
  // What is saved is the next free number, not the last one given: three calls for kind 2 leave 4,
  // one call for kind 0 leaves 2, and the untouched kind 1 is still 1.
  EXPECT_NE(SavedDocument(level, folder / "numbers.zcp").find("uid0=\"2\" uid1=\"1\" uid2=\"4\""), std::string::npos);
}

TEST_F(LevelFile, ALevelReadsItsEntryOnFirstUse) {
  // The archive also has an entry that is not a level. Only the one named by the header's file
  // attribute is read as the content.
  StoredLevel stored({{L"header", "<campaign/>"}, {L"1", WholeRichLevel()}});
  CLevelData& level = *stored.level;
  EXPECT_EQ(level.GetId(), L"l1");
  EXPECT_EQ(level.GetName(), L"First");
  EXPECT_EQ(level.GetBackground(), L"forest");
  EXPECT_EQ(level.GetFile(), L"1");
  // The header fills in id, name, background and file without touching the archive, so a campaign
  // can list its levels cheaply.
  EXPECT_FALSE(level.IsLoaded());
  EXPECT_EQ(level.GetContent().layers.size(), 2u);  // read now
  EXPECT_TRUE(level.IsLoaded());
  EXPECT_EQ(level.GetContent().minBricksForWarp, 5);

  level.Unload();
  EXPECT_FALSE(level.IsLoaded());
  // The document has uid2="7". Counting on the unloaded level without reading it would give 1, and
  // that number may already be in use by an object of the level.
  EXPECT_EQ(level.NextObjectNumber(2), 7);  // read again first
  EXPECT_EQ(level.GetContent().layers.size(), 2u);

  // With the flag the header reads the content at once.
  test::ParsedXml header("<level file=\"1\"/>");
  CLevelData& eager = stored.campaign.AddLevel();
  eager.LoadHeader(header.Element(), true);
  EXPECT_TRUE(eager.IsLoaded());
  // Levels are numbered from 0 in the order in which they were added. An index outside the list
  // gives null.
  EXPECT_EQ(stored.campaign.GetLevel(1), &eager);
  EXPECT_EQ(stored.campaign.GetLevel(2), nullptr);
  EXPECT_EQ(stored.campaign.GetLevel(-1), nullptr);
}

TEST_F(LevelFile, MissingDamagedAndUntouchedEntries) {
  // The first 900 bytes end well before the closing tag, so the entry inflates without trouble but
  // its text is no whole document.
  const std::string kBroken = std::string(kRichLevel).substr(0, 900);
  // A missing entry counts as loaded, since there is nothing stored that a save could destroy: the
  // level is simply empty and is written as such. An entry that exists but cannot be read leaves
  // the level unloaded, and the stored bytes are kept at the next save.
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, std::string>> entries;
    bool read;          // GetContent asked for the entry
    bool loaded;        // afterwards
    const wchar_t* log;  // the error line on "lua", or null
  } cases[] = {
      {"untouched", {{L"1", kRichLevel}}, false, false, nullptr},
      {"missing", {{L"2", kRichLevel}}, true, true, L"Level file \"1\" is missing from campaign file!"},
      {"does not parse", {{L"1", kBroken}}, true, false, L"Level file \"1\" of campaign file"},
      {"not UTF-8 nor XML", {{L"1", std::string("\xFF\xFE<\0level", 9)}}, true, false, L"is damaged"},
  };
  for (const Case& c : cases) {
    // Created before the level, so that no message from setting it up or reading it escapes.
    wz::test::LogCapture log;
    StoredLevel stored(c.entries);
    CLevelData& level = *stored.level;
    if (c.read) {
      EXPECT_TRUE(level.GetContent().layers.empty()) << c.what;
      EXPECT_TRUE(level.GetContent().layers.empty()) << c.what;  // a second use reads nothing again
    }
    EXPECT_EQ(level.IsLoaded(), c.loaded) << c.what;
    int errors = 0;
    for (const auto& record : log.Records())
      if (record.channel == L"lua" && record.level == 30) ++errors;
    // Content was asked for twice, so a count of one shows that the failed read is neither tried
    // nor reported again.
    EXPECT_EQ(errors, c.log ? 1 : 0) << c.what;
    if (c.log) {
      EXPECT_TRUE(log.ContainsText(c.log)) << c.what;
    }

    // The campaign copies the stored entries before the levels write theirs: a level that is not
    // loaded leaves the copy as it was.
    wz::misc::CSimpleArchiveFS archive;
    // Puts the old entries into the new archive first, in the order a campaign save uses, so that
    // SaveContent can only replace or add.
    for (const auto& [name, bytes] : c.entries)
      archive.Set(name, CopyBytes(bytes), static_cast<unsigned>(bytes.size()), true);
    level.SaveContent(archive);
    const auto entries = Entries(archive, stored.folder / "saved.zcp");
    // Only the missing case gets here: a document for entry "1" now stands in the archive,
    // although the campaign file had just "2".
    if (c.loaded) {
      EXPECT_EQ(entries.at(L"1"), level.GetContent().SaveDocument()) << c.what;
    } else {
      for (const auto& [name, bytes] : c.entries) EXPECT_EQ(entries.at(name), bytes) << c.what;
    }
  }
}

// The two failures happen below the XML, in opening the file and in unpacking the entry. They have
// to end like a damaged document: empty content, not loaded, one clear message.
TEST_F(LevelFile, AnArchiveThatDoesNotOpenOrAnEntryThatDoesNotInflateIsNotRead) {
  struct Case {
    const char* what;
    bool removeFile;
  } cases[] = {{"the campaign file is gone", true}, {"the entry's data is damaged", false}};
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    StoredLevel stored({{L"1", kRichLevel}});
    if (c.removeFile) {
      // Taking the file away at this point works because the header alone has not opened it.
      std::remove(stored.path.c_str());
    } else {
      // Opening for both reading and writing keeps the existing bytes, so the 40 written ones
      // replace the end of the file and its size stays the same. The stream closes with this
      // block, before the level reads the archive.
      std::fstream file(stored.path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(-40, std::ios::end);
      file << std::string(40, 'x');
    }
    EXPECT_TRUE(stored.level->GetContent().layers.empty()) << c.what;
    EXPECT_FALSE(stored.level->IsLoaded()) << c.what;  // so the next save keeps what is stored
    EXPECT_TRUE(log.Contains(L"lua", 30,
                             L"Level file \"1\" of campaign file \"" + wz::misc::AnsiToWide(stored.path) +
                                 L"\" is damaged and is not read!"))
        << c.what;
    // Calling the entry missing would be more than a wrong message: a missing entry counts as
    // loaded, and the next save would write an empty level over the stored one.
    EXPECT_FALSE(log.ContainsText(L"is missing from campaign file")) << c.what;
  }
}

// A read that accepted the front part of a damaged document would mark the level as loaded, and
// saving it would drop the rest. So the element tree has to be complete: tags paired by name, one
// root, and after it nothing but white space and whole comments. Signs inside quotes and comments
// must not be taken for tags.
TEST_F(LevelFile, OnlyAWholeElementTreeIsReadFromTheArchive) {
  const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    const char* what;
    std::string entry;
    bool loaded;
    int mwb;  // read, when loaded
  } cases[] = {
      {"a self-closed root", kDeclaration + "<level mwb=\"4\"/>", true, 4},
      {"comments", kDeclaration + "<!-- <layer> -->\n<level mwb=\"5\"><!-- </level> --><layer/></level><!-- end -->\n",
       true, 5},
      {"'>' and '/' inside quoted values",
       kDeclaration + "<level mwb='6' script=\"a > b / c\"><layer id=\"x/>\"/></level>", true, 6},
      {"white space after the root", kDeclaration + "<level mwb=\"7\"></level>\r\n\r\n  ", true, 7},
      {"an end tag of another name", kDeclaration + "<level mwb=\"7\"><layer></path></level>", false, 0},
      {"an end tag lost", kDeclaration + "<level mwb=\"7\"><layer><brick/></level>", false, 0},
      {"the root left open", kDeclaration + "<level mwb=\"7\"><layer/>", false, 0},
      {"a second root", kDeclaration + "<level mwb=\"7\"/><level/>", false, 0},
      {"cut inside a comment", kDeclaration + "<level mwb=\"7\"/><!-- a", false, 0},
      {"cut inside a value", kDeclaration + "<level mwb=\"7", false, 0},
  };
  for (const Case& c : cases) {
    StoredLevel stored({{L"1", c.entry}});
    // Asking for the content is what triggers the read, so this has to come before IsLoaded is
    // checked.
    const int mwb = stored.level->GetContent().minBricksForWarp;
    EXPECT_EQ(stored.level->IsLoaded(), c.loaded) << c.what;
    if (c.loaded) {
      EXPECT_EQ(mwb, c.mwb) << c.what;
    }
  }
}

TEST_F(LevelFile, ThumbnailsAreScaledEncodedInMemoryAndReadBack) {
  wz::test::ResourceScene scene;  // the current folder is the scene's while it lives
  ASSERT_TRUE(scene.ok);
  std::vector<std::uint32_t> capture(256 * 192);
  // The left half is opaque red and the right half opaque blue, with alpha in the top byte. The
  // sharp edge at column 128 makes it easy to see where a pixel goes in scaling.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) capture[static_cast<std::size_t>(y) * 256 + x] = x < 128 ? 0xFFFF0000u : 0xFF0000FFu;

  CLevelData level;
  level.SetFile(L"1");
  level.SetThumbnail(capture.data(), 256, 192);
  const std::uint32_t* pixels = level.GetThumbnailPixels();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  // The thumbnail is 128 by 128, so the width is halved and the edge moves from column 128 to 64.
  // Columns 63 and 64 of the last row must still be pure colors, which also shows that the 192
  // rows were scaled down to 128 and not cut or mixed across the edge.
  EXPECT_EQ(pixels[127 * 128 + 63], 0xFFFF0000u);
  EXPECT_EQ(pixels[127 * 128 + 64], 0xFF0000FFu);
  EXPECT_EQ(level.GetThumbnailEntryName(), L"1_thumbnail");

  // A file of the thumbnail's old temporary name in the working folder is left alone.
  std::ofstream("1_thumbnail.jpg") << "mine";
  wz::misc::CSimpleArchiveFS archive;
  // A stored level entry beside the thumbnail, as there would be when a campaign is saved.
  archive.Set(L"1", CopyBytes(std::string(kRichLevel)), sizeof(kRichLevel) - 1, true);
  level.SaveThumbnail(archive);
  EXPECT_EQ(level.GetThumbnailPixels(), nullptr);  // written once
  const std::string path = scene.folder / "thumbs.zcp";
  auto entries = Entries(archive, path);
  ASSERT_EQ(entries.count(L"1_thumbnail"), 1u);
  // Refers into entries, which has to live on to the end of the test, as the cases below use these
  // bytes as a valid stored thumbnail.
  const std::string& jpeg = entries.at(L"1_thumbnail");
  int w = 0, h = 0;
  ASSERT_TRUE(wz::graphics::ReadJpegSize(jpeg.data(), jpeg.size(), w, h));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  // The picture is encoded in memory, so the file that happens to have this name still holds its
  // own text.
  std::ifstream mine("1_thumbnail.jpg");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(mine)), std::istreambuf_iterator<char>()), "mine");
  // The pixels were released by the first save. A second one must leave the thumbnail already in
  // the archive in place instead of removing it or writing an empty one.
  level.SaveThumbnail(archive);  // nothing held: nothing written
  EXPECT_EQ(Entries(archive, path).at(L"1_thumbnail"), jpeg);

  // A thumbnail that is absent or cannot be decoded gives a texture without frames; loading it is
  // not an error for the level.
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, std::string>> entries;
    int frames;
  } cases[] = {
      {"stored", {{L"1", kRichLevel}, {L"1_thumbnail", jpeg}}, 1},
      {"missing", {{L"1", kRichLevel}}, 0},
      {"damaged", {{L"1", kRichLevel}, {L"1_thumbnail", jpeg.substr(0, 20)}}, 0},
      {"not a JPEG", {{L"1", kRichLevel}, {L"1_thumbnail", "<xml/>"}}, 0},
  };
  for (const Case& c : cases) {
    StoredLevel stored(c.entries);
    const wz::graphics::CAnimatedTexture texture = stored.level->LoadThumbnail();
    ASSERT_EQ(static_cast<int>(texture.GetFrames().size()), c.frames) << c.what;
    // The size is only checked for a texture that has a frame.
    if (c.frames == 0) continue;
    EXPECT_EQ(texture.GetWidth(), 128) << c.what;
    EXPECT_EQ(texture.GetHeight(), 128) << c.what;
    EXPECT_FALSE(texture.IsAnimated()) << c.what;
  }
  CLevelData orphan;  // no campaign
  EXPECT_TRUE(orphan.LoadThumbnail().GetFrames().empty());
  // Null pixels are accepted whatever size is given, and nothing is held afterwards.
  orphan.SetThumbnail(nullptr, 10, 10);
  EXPECT_EQ(orphan.GetThumbnailPixels(), nullptr);
}

// Every prefix of an entry and 2,000 random damages (bad numbers, deep nesting, huge attributes)
// read through a campaign: no crash, hang or over-read under the sanitizers; an entry that does
// not parse leaves the level unloaded, so the stored bytes are kept.
TEST_F(LevelFile, DamagedEntriesNeverCrashNorLoseTheStoredLevel) {
  std::string source = WholeRichLevel();
  // The end is taken just behind the closing tag, without the last line end. A prefix lacking only
  // that line end would be a whole document, and the loop below expects each shorter prefix to
  // fail.
  const std::size_t end = source.rfind("</level>") + std::string("</level>").size();
  wz::test::TempFolder work;
  const std::string path = work / "fuzz.zcp";
  test::ParsedXml header("<level file=\"1\"/>");
  int unloaded = 0;
  // Runs one text through the full way: archive file, new campaign, header, first use. The file is
  // written over each time, while the campaign and the level are new, so no state is carried from
  // one text to the next except the count of unloaded levels.
  auto readThrough = [&](const std::string& bytes) {
    WriteArchive(path, {{L"1", bytes}});
    CCampaign campaign;
    campaign.SetFilePath(wz::misc::AnsiToWide(path));
    CLevelData& level = campaign.AddLevel();
    level.LoadHeader(header.Element(), false);
    const CLevelContent& content = level.GetContent();
    for (const auto& layer : content.layers)
      for (const auto& brick : layer.bricks) {
        EXPECT_EQ(brick.Flags & le::kBrickNotPhysicalObject, 0);
        EXPECT_GE(brick.animation.behavior, 0);
        EXPECT_LE(brick.animation.behavior, 3);
      }
    // An unloaded level writes no entry (looked at now and then: each look writes a synced file).
    if (!level.IsLoaded() && ++unloaded % 1000 == 0) {
      wz::misc::CSimpleArchiveFS archive;
      level.SaveContent(archive);
      // The archive starts out empty, so anything found in it would have been written by the
      // unloaded level.
      EXPECT_TRUE(Entries(archive, work / "out.zcp").empty());
    }
    return level.IsLoaded();
  };
  for (std::size_t length = 0; length < end; ++length)
    EXPECT_FALSE(readThrough(source.substr(0, length))) << "prefix of " << length;
  EXPECT_TRUE(readThrough(source.substr(0, end)));

  // A fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(43);
  // The zero byte is built with a count, because a plain "\0" literal would be taken as an empty
  // string.
  const std::string kNoise[] = {"<",   ">",     "/",   "=",          "\"",          " ",    std::string(1, '\0'),
                                "\xff", "\xc3",  "nan", "1e40",       "-",           "#",    "&",
                                "&#x0;", "inf", "0x7fffffff", "99999999999", "anim", "state"};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = source;
    // Three rounds in ten start from a special shape, which makes 200 rounds for each of them. The
    // other 1,400 start from the source as it is, and every round then gets the small edits below.
    switch (round % 10) {
      case 0:  // deep nesting
        // Up to 4,999 opening brackets in a row in front of the first closing layer tag.
        bytes.insert(bytes.find("</layer>"), std::string(static_cast<std::size_t>(random() % 5000), '<') + "a>");
        break;
      case 1: {  // a huge attribute
        const std::string huge(70000 + random() % 10000, static_cast<char>('a' + random() % 26));
        // The search text ends in a space, so it does not stop at a brick_bonus element. Its 7
        // characters are skipped, so the new attribute comes first and the brick then has two ids.
        bytes.insert(bytes.find("<brick ") + 7, "id=\"" + huge + "\" ");
        break;
      }
      case 2:  // nested elements that close
        // Each piece goes directly before the closing layer tag and so behind the ones already
        // inserted. The 300 openings and 300 closings therefore pair up into groups nested 300
        // deep, which is still well-formed.
        for (int i = 0; i < 300; ++i) bytes.insert(bytes.find("</layer>"), "<object_group><anim><state/></anim>");
        for (int i = 0; i < 300; ++i) bytes.insert(bytes.find("</layer>"), "</object_group>");
        break;
      default:
        break;
    }
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position is taken from the present size, as earlier edits may have made the text
      // longer or shorter. It can never be zero here, because an emptied text is refilled at the
      // end of each edit.
      const std::size_t at = random() % bytes.size();
      const std::string noise = kNoise[random() % std::size(kNoise)];
      switch (random() % 3) {
        case 0: bytes.replace(at, 1, noise); break;
        case 1: bytes.erase(at, 1 + random() % 16); break;
        default: bytes.insert(at, noise); break;
      }
      if (bytes.empty()) bytes = "<";
    }
    // Whether the text loads is left open, since some damage leaves a well-formed document. The
    // checks on the content are made inside the call.
    readThrough(bytes);
  }
}

}  // namespace
}  // namespace q5
