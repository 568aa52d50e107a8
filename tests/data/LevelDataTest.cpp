/*
 * Feeds level documents to CLevelData::LoadContent as bytes with a length and checks the
 * CLevelContent that GetContent then returns. The small document kLevel is shared by several
 * tests, each of which loads it into its own CLevelData, so the tests can run in any order. Values
 * that the document leaves out are checked as well as those it gives, because a missing attribute
 * has to keep its default. Special object templates are the one outside input: they come from the
 * settings, which must be filled before the level is read. The last tests cut and damage documents
 * and look only at the rules that any loaded content keeps.
 */
#include "game/data/LevelData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "framework/core/Settings.h"
#include "game/level/AnimatedObject.h"
#include "tests/level/AnimationTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using q5::le::CLevelData;
using q5::le::CLevelContent;
using wz::graphics::Color;

// The least an animated object needs to be created: CreateState hands out the same state class
// that the level data uses. ApplyControlState gets it as its target in a later test.
class AnimatedThing : public q5::CAnimatedObject {
 public:
  AnimatedThing() : CAnimatedObject(nullptr) {}
  q5::AnimatedObjectStatePtrT CreateState() override { return new q5::le::CControlState; }
};

// A small level: bonus tables with a repeated id, one layer with objects in mixed order, a group,
// key points, a path and an empty one, a selection whose children have different names.
const char kLevel[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<level only_board_shadow=\"true\" change_effect=\"swirl\" change_effect_random=\"true\" mwb=\"5\" "
    "uid0=\"4\" uid2=\"7\" script=\"Wait(1)\">\n"
    " <dir_light id=\"sun\" color=\"-1\" dir_x=\"0.5\" dir_y=\"-1\" shadow_dist=\"8\" shadow_alpha=\"100\"/>\n"
    " <brick_bonus id=\"bonus_a\" chance=\"10\"/>\n"
    " <brick_bonus id=\"bonus_a\" chance=\"99\"/>\n"
    " <random_bonus id=\"bonus_b\" chance=\"25.5\"/>\n"
    " <layer id=\"front\" layer=\"2\" anim=\"1\">\n"
    "  <keypoint frame=\"3\" time=\"40\" mt=\"true\"/>\n"
    "  <point_light id=\"lamp\" pos=\"5 6\" inner_circle=\"12\" color=\"#1 2 3 4\"/>\n"
    "  <brick id=\"b1\" pos=\"10 20\" size=\"30 15\" flags=\"9\" hp=\"3\" mass=\"2.5\" ps=\"4\" layer=\"-1\" "
    "script0=\"a()\" b_group=\"g\">\n"
    "   <anim beh=\"7\" is=\"1\" p=\"Path 1\" pp=\"2\" pc=\"0.25\">\n"
    "    <state t=\"0.5\" ps=\"1 2\" a=\"0.1\" sz=\"3 4\" cl=\"-16777216\"/>\n"
    "    <state t=\"1\"/>\n"
    "   </anim>\n"
    "   <bonus id=\"random_bonus\" chance=\"50\"/>\n"
    "   <bonus id=\"random_bonus\" chance=\"5\"/>\n"
    "  </brick>\n"
    "  <image id=\"pic\" image_id=\"img_tree\" angle=\"1.5\"/>\n"
    "  <special_object id=\"hole\" tepmlate=\"unknown_template\" size=\"10 10\"/>\n"
    "  <object_group id=\"grp\" pos=\"1 1\" layer=\"3\">\n"
    "   <anim beh=\"1\"/>\n"
    "   <brick id=\"b2\"/>\n"
    "  </object_group>\n"
    " </layer>\n"
    " <path id=\"1\" name=\"Path 1\"><point x=\"0\" y=\"0\"/><point x=\"10\" y=\"0\"/></path>\n"
    " <path id=\"2\" name=\"Path 2\"/>\n"
    " <selection id=\"sel\"><o id=\"b1\"/><x id=\"pic\"/></selection>\n"
    "</level>\n";

TEST(LevelDataTest, ReadsEveryPartOfTheDocument) {
  CLevelData level;
  // The length leaves out the terminating zero of the array, so the reader sees just the
  // document's own bytes.
  ASSERT_TRUE(level.LoadContent(kLevel, sizeof(kLevel) - 1));
  const CLevelContent& c = level.GetContent();

  EXPECT_TRUE(c.onlyBoardShadow);
  EXPECT_EQ(c.changeEffect, L"swirl");
  EXPECT_TRUE(c.changeEffectRandom);
  EXPECT_EQ(c.minBricksForWarp, 5);
  EXPECT_EQ(c.objectNumbers[0], 4);
  // The document has no uid1, so this counter keeps its starting value of 1 between two neighbours
  // that were read.
  EXPECT_EQ(c.objectNumbers[1], 1);
  EXPECT_EQ(c.objectNumbers[2], 7);
  EXPECT_EQ(c.script, "Wait(1)");

  EXPECT_EQ(c.GetId(), L"sun");
  // As a 32-bit number -1 has every bit set, which gives 255 in each of the four channels.
  EXPECT_EQ(c.GetColor(), Color(255, 255, 255, 255));
  EXPECT_FLOAT_EQ(c.GetDirection().X, 0.5f);
  EXPECT_FLOAT_EQ(c.GetDirection().Y, -1.0f);
  EXPECT_FLOAT_EQ(c.GetShadowDistance(), 8.0f);
  EXPECT_EQ(c.GetShadowAlpha(), 100);

  ASSERT_EQ(c.brickBonus.size(), 1u);
  EXPECT_FLOAT_EQ(c.brickBonus.at(L"bonus_a"), 10.0f);  // the first of a repeated id stays
  EXPECT_FLOAT_EQ(c.randomBonus.at(L"bonus_b"), 25.5f);

  ASSERT_EQ(c.layers.size(), 1u);
  const q5::le::Layer& layer = c.layers[0];
  EXPECT_EQ(layer.id, L"front");
  EXPECT_EQ(layer.layer, 2);
  EXPECT_EQ(layer.animation, 1);
  ASSERT_EQ(layer.keyPoints.size(), 1u);
  EXPECT_EQ(layer.keyPoints[0].frame, 3);
  EXPECT_EQ(layer.keyPoints[0].time, 40);
  EXPECT_TRUE(layer.keyPoints[0].mt);

  // The brick inside the object group is not counted here. It belongs to the group's own list,
  // checked further down.
  ASSERT_EQ(layer.bricks.size(), 1u);
  const q5::le::Brick& brick = layer.bricks[0];
  EXPECT_EQ(brick.Id, L"b1");
  EXPECT_FLOAT_EQ(brick.Pos.X, 10.0f);
  EXPECT_FLOAT_EQ(brick.Size.Y, 15.0f);
  // The document gives 9, which is 8 + 1. The bit of value 8 is taken out and 16 and 32 are put in
  // its place: 1 + 16 + 32 = 49.
  EXPECT_EQ(brick.Flags, 49);  // "not physical" becomes "ignore bricks" and "ignore balls"
  EXPECT_EQ(brick.Hp, 3);
  EXPECT_FLOAT_EQ(brick.Mass, 2.5f);
  EXPECT_FLOAT_EQ(brick.LightK, 1.0f);  // absent: the default stays
  EXPECT_EQ(brick.PhysicalState, 4);
  EXPECT_EQ(brick.layer, -1);
  EXPECT_EQ(brick.scripts[0], "a()");
  EXPECT_EQ(brick.scripts[1], "");
  EXPECT_EQ(brick.group, L"g");
  EXPECT_EQ(brick.TemplateName, L"");
  // Two bonuses share the id random_bonus. As in the level's own tables the first one wins, so the
  // chance is 50 and not 5.
  ASSERT_EQ(brick.bonuses.size(), 1u);
  EXPECT_FLOAT_EQ(brick.bonuses.at(L"random_bonus"), 50.0f);

  const q5::le::AnimationData& anim = brick.animation;
  // The document says 7. A value out of range falls back to 0; it is not clamped to the nearest
  // limit, 3.
  EXPECT_EQ(anim.behavior, 0);  // outside 0..3
  EXPECT_TRUE(anim.snap);
  EXPECT_EQ(anim.pathId, L"Path 1");
  EXPECT_EQ(anim.pathPoint, 2);
  EXPECT_FLOAT_EQ(anim.pathCoefficient, 0.25f);
  ASSERT_EQ(anim.states.size(), 2u);
  EXPECT_FLOAT_EQ(anim.states[0]->GetTime(), 0.5f);
  EXPECT_FLOAT_EQ(anim.states[0]->GetSize().Y, 4.0f);
  // -16777216 is 0xFF000000: the top byte is alpha, so this is opaque black.
  EXPECT_EQ(anim.states[0]->GetColor(), Color(0, 0, 0, 255));
  // The second state has no cl attribute and ends up with zero in every channel, alpha included.
  EXPECT_EQ(anim.states[1]->GetColor(), Color(0, 0, 0, 0));

  ASSERT_EQ(layer.images.size(), 1u);
  EXPECT_EQ(layer.images[0].imageId, L"img_tree");
  EXPECT_FLOAT_EQ(layer.images[0].Angle, 1.5f);
  EXPECT_EQ(layer.images[0].animation.states.size(), 0u);

  ASSERT_EQ(layer.lights.size(), 1u);
  EXPECT_FLOAT_EQ(layer.lights[0].innerCircle, 12.0f);
  // outer_circle is absent from the lamp, so the default radius of 100 remains although
  // inner_circle was read.
  EXPECT_FLOAT_EQ(layer.lights[0].outerCircle, 100.0f);
  // The text form lists alpha first, while Color takes it last: "#1 2 3 4" becomes red 2, green 3,
  // blue 4, alpha 1.
  EXPECT_EQ(layer.lights[0].Color, Color(2, 3, 4, 1));

  ASSERT_EQ(layer.specialObjects.size(), 1u);
  const q5::le::CSpecialObject& special = layer.specialObjects[0];
  EXPECT_EQ(special.templateId, L"unknown_template");
  ASSERT_TRUE(special.parameters);  // always at least the plain set
  EXPECT_FLOAT_EQ(special.Size.X, 10.0f);

  ASSERT_EQ(layer.groups.size(), 1u);
  EXPECT_EQ(layer.groups[0].Id, L"grp");
  EXPECT_EQ(layer.groups[0].layer, 3);
  EXPECT_EQ(layer.groups[0].animation.behavior, 1);
  ASSERT_EQ(layer.groups[0].bricks.size(), 1u);
  EXPECT_EQ(layer.groups[0].bricks[0].Id, L"b2");

  ASSERT_EQ(c.paths.size(), 1u);  // the path without points is dropped
  EXPECT_EQ(c.paths.front().GetName(), L"Path 1");

  ASSERT_EQ(c.selections.size(), 1u);
  EXPECT_EQ(c.selections[0].id, L"sel");
  ASSERT_EQ(c.selections[0].objectIds.size(), 2u);
  // The second child is an x element, not an o. This read goes by the id attribute and takes both.
  EXPECT_EQ(c.selections[0].objectIds[1], L"pic");
}

TEST(LevelDataTest, DefaultsOfAnEmptyLevelAndABareDirectionalLight) {
  // The missing dir_x counts as zero here, not as its default of 1, so the direction read is (0,
  // 0.0001) and its length is below the limit.
  const char kBare[] = "<?xml version=\"1.0\"?><level><dir_light dir_y=\"0.0001\"/></level>";
  CLevelData level;
  ASSERT_TRUE(level.LoadContent(kBare, sizeof(kBare) - 1));
  const CLevelContent& c = level.GetContent();
  EXPECT_FALSE(c.onlyBoardShadow);
  EXPECT_EQ(c.minBricksForWarp, 3);
  EXPECT_EQ(c.objectNumbers[6], 1);
  EXPECT_TRUE(c.layers.empty());
  // A direction shorter than 0.001 is ignored; the default stays.
  EXPECT_FLOAT_EQ(c.GetDirection().X, 1.0f);
  EXPECT_FLOAT_EQ(c.GetDirection().Y, 0.0f);
  EXPECT_FLOAT_EQ(c.GetShadowDistance(), 5.0f);
  EXPECT_EQ(c.GetShadowAlpha(), 255);
  EXPECT_EQ(c.GetColor(), Color(0, 0, 0, 0));
}

TEST(LevelDataTest, ReloadReplacesTheContentAndBadBytesLeaveItEmpty) {
  CLevelData level;
  ASSERT_TRUE(level.LoadContent(kLevel, sizeof(kLevel) - 1));
  // The text breaks off inside the layer tag, after mwb has been given in full. That shows whether
  // values from the readable part remain after a failed load.
  const char kBroken[] = "<?xml version=\"1.0\"?><level mwb=\"9\"><layer";
  EXPECT_FALSE(level.LoadContent(kBroken, sizeof(kBroken) - 1));
  EXPECT_TRUE(level.GetContent().layers.empty());
  EXPECT_TRUE(level.GetContent().paths.empty());
  // Neither the 5 of the first document nor the 9 of the broken one is left: a failed load ends
  // with default content, not with a mixture.
  EXPECT_EQ(level.GetContent().minBricksForWarp, 3);
}

TEST(LevelDataTest, SpecialObjectCopiesCloneTheParameterSet) {
  q5::le::CSpecialObject a;
  auto* hole = new q5::le::CBlackHoleParam();
  hole->radius = 50.0f;
  // The parameter set is handed over here; the test keeps the raw pointer only for filling in the
  // radius and does not delete it.
  a.parameters = hole;
  q5::le::CSpecialObject b(a);
  ASSERT_TRUE(b.parameters);
  // Different addresses show that the copy has a set of its own, and the cast below shows that the
  // derived class survived the copying.
  EXPECT_NE(b.parameters.get(), a.parameters.get());
  auto* copied = dynamic_cast<q5::le::CBlackHoleParam*>(b.parameters.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_FLOAT_EQ(copied->radius, 50.0f);
  // Assignment to an existing object is a separate path from copy construction, so it is checked
  // for the same two properties.
  q5::le::CSpecialObject c;
  c = a;
  EXPECT_NE(c.parameters.get(), a.parameters.get());
  EXPECT_NE(dynamic_cast<q5::le::CBlackHoleParam*>(c.parameters.get()), nullptr);
}

TEST(LevelDataTest, ApplyControlStateGivesTheObjectCopiesOfTheStates) {
  CLevelData level;
  ASSERT_TRUE(level.LoadContent(kLevel, sizeof(kLevel) - 1));
  q5::le::AnimationData data = level.GetContent().layers[0].bricks[0].animation;
  // The brick's behavior was read as 0, which could not be told from an object left untouched. A
  // value of 2 shows that it was passed on.
  data.behavior = 2;
  AnimatedThing object;
  q5::le::ApplyControlState(data, object, object.GetAnimation());
  EXPECT_EQ(object.GetAnimationBehavior(), 2);
  EXPECT_TRUE(object.IsSnap());
  EXPECT_EQ(object.GetPathLocation(), q5::CPathLocation(2, 0.25f));
  ASSERT_EQ(object.GetKeyStates().size(), 2u);
  // The object must hold states of its own. If it shared them, changing its key states while it is
  // in use would also change the level data.
  EXPECT_NE(object.GetKeyStates()[0].get(), data.states[0].get());
  EXPECT_FLOAT_EQ(object.GetKeyStates()[1]->GetTime(), 1.0f);
}

TEST(LevelDataTest, SpecialObjectTemplateFromTheSettings) {
  q5::test::ManualTime services;
  const std::string templates =
      "<?xml version=\"1.0\"?><SpecialObjects><special_object id=\"black_hole_special_object\" image_id=\"img_hole\" "
      "particle_id=\"p_hole\"/><special_object id=\"entrance_portal_special_object\"/></SpecialObjects>";
  // Templates are looked up while a level is being read, so the settings must be filled before
  // LoadContent runs.
  ASSERT_TRUE(services.GetSettings().LoadXmlString(templates));
  const char kDoc[] =
      "<?xml version=\"1.0\"?><level><layer>"
      "<special_object tepmlate=\"black_hole_special_object\" radius=\"50\" clockwise=\"true\" size=\"10 10\"/>"
      "<special_object tepmlate=\"entrance_portal_special_object\" exit_portal=\"out\"/>"
      "<special_object tepmlate=\"not_in_settings\" radius=\"50\"/>"
      "</layer></level>";
  CLevelData level;
  ASSERT_TRUE(level.LoadContent(kDoc, sizeof(kDoc) - 1));
  const auto& objects = level.GetContent().layers.at(0).specialObjects;
  ASSERT_EQ(objects.size(), 3u);
  const auto* hole = dynamic_cast<const q5::le::CBlackHoleParam*>(objects[0].parameters.get());
  ASSERT_NE(hole, nullptr);
  EXPECT_FLOAT_EQ(hole->radius, 50.0f);
  EXPECT_TRUE(hole->clockwise);
  // The two ids come from the template in the settings, while radius, clockwise and size come from
  // the level document.
  EXPECT_EQ(objects[0].imageId, L"img_hole");
  EXPECT_EQ(objects[0].particleId, L"p_hole");
  EXPECT_FLOAT_EQ(objects[0].Size.X, 10.0f);
  const auto* portal = dynamic_cast<const q5::le::CPortalParam*>(objects[1].parameters.get());
  ASSERT_NE(portal, nullptr);
  EXPECT_EQ(portal->exitPortal, L"out");
  // A template id that the settings lack still gives a parameter set, but the plain one: the
  // radius in the document does not turn it into a black hole.
  ASSERT_TRUE(objects[2].parameters);
  EXPECT_EQ(dynamic_cast<const q5::le::CBlackHoleParam*>(objects[2].parameters.get()), nullptr);
}

// Binary mode keeps the line ends as stored. A file that does not open gives an empty string,
// which then fails the load check in the callers.
std::string DemoLevel() {
  std::ifstream in(WZ_DEMO_LEVEL, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LevelDataTest, TheDemoLevelLoads) {
  const std::string demo = DemoLevel();
  CLevelData level;
  ASSERT_TRUE(level.LoadContent(demo.data(), demo.size()));
  const CLevelContent& c = level.GetContent();
  ASSERT_EQ(c.layers.size(), 1u);
  // These counts describe the demo file itself, so an edit to that level has to be followed here.
  EXPECT_EQ(c.layers[0].bricks.size(), 22u);
  EXPECT_EQ(c.layers[0].images.size(), 3u);
  EXPECT_EQ(c.layers[0].images[0].animation.states.size(), 2u);
  EXPECT_EQ(c.layers[0].lights.size(), 1u);
  EXPECT_EQ(c.layers[0].lights[0].animation.states.size(), 2u);
  ASSERT_EQ(c.layers[0].groups.size(), 1u);
  EXPECT_EQ(c.layers[0].groups[0].bricks.size(), 1u);
  EXPECT_EQ(c.layers[0].groups[0].animation.behavior, 2);
  ASSERT_EQ(c.paths.size(), 1u);
  EXPECT_EQ(c.paths.front().GetPoints().size(), 3u);
  EXPECT_EQ(c.randomBonus.size(), 2u);
  EXPECT_FALSE(c.script.empty());
}

// Every prefix of a document and many randomly damaged copies: the reader must come back (no
// crash, no over-read under the sanitizers, no hang) with a usable content.
void Damage(const std::string& source) {
  // The source must not be empty, because the random part below takes positions modulo its length.
  for (std::size_t length = 0; length <= source.size(); ++length) {
    std::string bytes = source.substr(0, length);  // its own buffer, so ASan sees any over-read
    CLevelData level;
    const bool loaded = level.LoadContent(bytes.data(), bytes.size());
    // Only the full text is required to load. Shorter prefixes may go either way: one that merely
    // lacks the final line end still holds a complete document.
    if (length == source.size()) {
      EXPECT_TRUE(loaded);
    }
  }
  // The seed is the document's length, so a given document gets the same damage on each run and a
  // failure can be repeated.
  std::mt19937 random(static_cast<unsigned>(source.size()));
  // The array holds a zero byte, so its length must come from sizeof and not from strlen. The
  // space after \xc3 ends the escape, which would otherwise take in the letter a.
  const char kNoise[] = "<>/=\" \x00\xff\xc3 anim0-9.e#";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = source;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = kNoise[random() % (sizeof(kNoise) - 1)]; break;
        // erase stops at the end of the string, so a count that reaches past it is harmless, but
        // it can leave nothing behind.
        case 1: bytes.erase(at, 1 + random() % 16); break;
        default: bytes.insert(at, 1, kNoise[random() % (sizeof(kNoise) - 1)]); break;
      }
      // Keeps the text non-empty, since the next edit divides by its size.
      if (bytes.empty()) bytes = "<";
    }
    CLevelData level;
    // The result is ignored on purpose: a damaged document may still load, and the content has to
    // keep its rules in both cases.
    level.LoadContent(bytes.data(), bytes.size());
    for (const auto& layer : level.GetContent().layers)
      for (const auto& brick : layer.bricks) {
        // Reading replaces this flag by the two "ignore" flags, so it must not appear in any
        // brick, whatever number the damage left in the attribute.
        EXPECT_EQ(brick.Flags & q5::le::kBrickNotPhysicalObject, 0);
        EXPECT_GE(brick.animation.behavior, 0);
        EXPECT_LE(brick.animation.behavior, 3);
      }
  }
}

TEST(LevelDataTest, SurvivesEveryTruncationAndRandomDamage) {
  Damage(std::string(kLevel, sizeof(kLevel) - 1));
  Damage(DemoLevel());
}

}  // namespace
