// Level-data records: the text each record writes (attribute order, value forms, the animation
// child), the older read forms, the brick's template and size rules, special-object parameter
// sets, and numbers that do not read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/XmlWriter.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"
#include "tests/level/AnimationTestSupport.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

using le::Brick;
using wz::graphics::Color;
using wz::misc::Vector;

// The record read from one element.
template <class Record>
Record Read(const std::string& xml) {
  // A failed parse is reported without stopping, because `EXPECT_TRUE` is not fatal and a function
  // that returns a value cannot use `ASSERT_TRUE`. The record is default-constructed first, so an
  // attribute missing from the element shows up as the record's default.
  test::ParsedXml parsed(xml);
  EXPECT_TRUE(parsed.IsOk()) << xml;
  Record record;
  record.Load(parsed.Element());
  return record;
}

// What the record writes under a "root" element, without the root's own lines.
template <class Record>
std::string Written(const Record& record) {
  const std::string text = test::WrittenText([&](wz::misc::CXmlElement& root) { record.Save(root); });
  // The root's opening line ends at the first newline and its closing tag is the last `</root>`,
  // so the text between them is the record's own. When either is missing, the whole text is
  // returned and the failing comparison prints what was really written.
  const std::size_t start = text.find('\n');
  const std::size_t end = text.rfind("</root>");
  return start == std::string::npos || end == std::string::npos ? text : text.substr(start + 1, end - start - 1);
}

// The record written and read back.
template <class Record>
Record RoundTrip(const Record& record) {
  // The second read starts from a fresh record, so a value that was not written comes back as a
  // default and fails the comparison.
  return Read<Record>(Written(record));
}

// Fixture that loads the effect settings and empties the global template registry around each
// test. The registry outlives a test, so a template left in it could be found by name in a later
// one.
class LevelRecords : public ::testing::Test {
 protected:
  // A failed `ASSERT_TRUE` here ends `SetUp` with a fatal failure, and gtest then skips the test
  // body.
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    ASSERT_TRUE(rig.LoadSettings(test::PossibleEffectsXml()));
    GetBrickTemplateRegistry().GetSettings().clear();
  }
  void TearDown() override { GetBrickTemplateRegistry().GetSettings().clear(); }

  // A template registered under `id` in the registry's one setting.
  CBrickTemplatePtrT Register(const std::wstring& id, int shape) {
    // These values differ from the ones the tests put into a brick (mass 7 against 1, score 300
    // against 1), so a check can tell whether a value came from the template or was kept.
    CBrickTemplatePtrT t(new CBrickTemplate());
    t->SetId(id);
    t->SetShape(shape);
    t->SetShapeSize(Vector<float>(40.0f, 20.0f));
    t->SetMass(7.0f);
    t->SetLightCoefficient(0.25f);
    t->SetAngle(0.5f);
    t->SetFlags(5);
    t->SetPhysicalState(CBrickTemplate::PhysicalRestrainMovement);
    t->SetRestrainDirection(Vector<float>(0.0f, 1.0f));
    t->SetScore(300);
    t->SetMaxHp(4);
    test::Element effect("<effect type=\"phasing_effect\" phasing_period=\"700\"/>");
    t->AddEffect(CBaseEffectData::CreateFromXml(effect));
    auto& settings = GetBrickTemplateRegistry().GetSettings();
    // The first call creates the setting and later calls add to the same one. Registering an id
    // twice replaces the earlier template.
    if (settings.empty()) settings.emplace_back();
    // The registry and the caller share this one object, so a test can compare a brick's
    // `Template` with the returned pointer by identity.
    settings.front().templates[id] = t;
    return t;
  }

  test::EffectRig rig;
};

TEST_F(LevelRecords, ABrickWritesItsAttributesInOrderAndReadsBack) {
  const Brick brick = Read<Brick>(
      "<brick id=\"b&amp;1\" pos=\"10 20.5\" size=\"30 15\" color=\"-16777216\" angle=\"0.5\" layer=\"-2\" "
      "ps=\"3\" restrain_dir=\"1 0\" mass=\"2.5\" hp=\"3\" flags=\"9\" score=\"40\" lightk=\"0.75\" b_group=\"g\" "
      "script0=\"a(&quot;x&quot;)&#x0A;b()\" script2=\"if x &lt; 1 then end\">"
      "<bonus id=\"random_bonus\" chance=\"50\"/><bonus id=\"random_bonus\" chance=\"5\"/><bonus id=\"extra\" "
      "chance=\"1.5\"/>"
      "<effect type=\"phasing_effect\" phasing_period=\"700\"/></brick>");
  // The flags change on reading: 9 is 1 + 8, while 49 is 1 + 16 + 32, so bit 8 is gone and bits 16
  // and 32 are set.
  EXPECT_EQ(brick.Flags, 49);
  // The element names `random_bonus` twice, with 50 and then 5; the first chance is kept.
  EXPECT_FLOAT_EQ(brick.bonuses.at(L"random_bonus"), 50.0f);
  // The line break is given as `&#x0A;` because an XML parser turns a raw newline inside an
  // attribute into a space, which would join the script's two lines.
  EXPECT_EQ(brick.scripts[0], "a(\"x\")\nb()");
  ASSERT_EQ(brick.effects.size(), 1u);
  EXPECT_EQ(test::KindOf(brick.effects[0].get()), "phasing");

  // The whole text is compared, so a moved attribute fails. Fractions get three decimals (20.5
  // becomes 20.500) and whole numbers none. An absent template and the unset `script1` are still
  // written, as empty strings. Bonuses come out sorted by id, with `extra` ahead of `random_bonus`
  // although it was read last.
  EXPECT_EQ(Written(brick),
            "<brick id=\"b&amp;1\" pos=\"10 20.500\" size=\"30 15\" color=\"-16777216\" angle=\"0.500\" layer=\"-2\" "
            "template=\"\" ps=\"3\" restrain_dir=\"1 0\" mass=\"2.500\" hp=\"3\" flags=\"49\" score=\"40\" "
            "lightk=\"0.750\" b_group=\"g\" script0=\"a(&quot;x&quot;)&#x0A;b()\" script1=\"\" "
            "script2=\"if x &lt; 1 then end\" >\n"
            "<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n"
            "<bonus id=\"extra\" chance=\"1.500\" />\n"
            "<bonus id=\"random_bonus\" chance=\"50\" />\n" +
                test::SavedChild(*brick.effects[0]) + "\n</brick>\n");

  const Brick back = RoundTrip(brick);
  // 49 reads back as 49, so the change made to 9 on the first read does not pile up over repeated
  // loads and saves.
  EXPECT_EQ(back.Flags, 49);
  EXPECT_EQ(back.scripts[0], brick.scripts[0]);
  EXPECT_EQ(back.scripts[2], brick.scripts[2]);
  EXPECT_EQ(back.bonuses, brick.bonuses);
  ASSERT_EQ(back.effects.size(), 1u);
  // The two effects are separate objects, so they are compared by value.
  EXPECT_TRUE(back.effects[0]->IsEqual(brick.effects[0]));
}

// Reading accepts both the short and the older long names, while writing uses the short ones. In
// the last case the older attributes beat the short ones beside them: `x` and `y` give 4 6 over
// `ps` 9 9, and the four channels give 0x80FF0000, written as the signed number -2130771968, over
// `cl` -1.
TEST_F(LevelRecords, TheAnimationChildIsWrittenWithoutStatesAndTheOlderFormsRead) {
  struct Case {
    const char* what;
    const char* xml;
    std::string anim;  // the "anim" child written back
  } cases[] = {
      {"neither anim nor animation", "<image id=\"i\"/>", "<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n"},
      {"both: the older animation wins",
       "<image><anim beh=\"1\" is=\"0\" p=\"new\"/>"
       "<animation behavior=\"2\" is_snap=\"1\" path=\"old\" pos_point=\"3\" pos_coef=\"0.25\"><state t=\"5\"/>"
       "</animation></image>",
       "<anim beh=\"2\" is=\"1\" p=\"old\" pp=\"3\" pc=\"0.250\" >\n"
       "<state t=\"5\" ba=\"0\" pp=\"0\" pc=\"0\" ps=\"0 0\" a=\"0\" sz=\"0 0\" cl=\"0\" />\n</anim>\n"},
      {"older state attributes",
       "<image><anim beh=\"3\"><state time=\"2\" begin_anim=\"1\" path_point=\"1\" path_coefficient=\"0.5\" x=\"4\" "
       "y=\"6\" angle=\"1.5\" ps=\"9 9\" a=\"9\" width=\"8\" height=\"2\" red=\"255\" green=\"0\" blue=\"0\" "
       "alpha=\"128\" sz=\"9 9\" cl=\"-1\"/></anim></image>",
       "<anim beh=\"3\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" >\n"
       "<state t=\"2\" ba=\"1\" pp=\"1\" pc=\"0.500\" ps=\"4 6\" a=\"1.500\" sz=\"8 2\" cl=\"-2130771968\" />\n"
       "</anim>\n"},
  };
  for (const Case& c : cases) {
    const le::Image image = Read<le::Image>(c.xml);
    const std::string text = Written(image);
    // The search also matches `<animation`, so writing the older element name would show up as a
    // mismatch.
    const std::size_t at = text.find("<anim");
    // This must be fatal: `substr` with `npos` as its start throws, which would end the test
    // before the remaining cases run.
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_EQ(text.substr(at, text.rfind("</image>") - at), c.anim) << c.what;
  }
}

// A brick that already had a template keeps its own mass, flags and width when given another one,
// while score, hp and effects are replaced. A brick without one takes all the values checked here
// from the template.
TEST_F(LevelRecords, SetTemplateTakesTheTemplatesValuesByTheBricksState) {
  const CBrickTemplatePtrT triangle = Register(L"triangle", CBrickTemplate::ShapeTriangle);
  const CBrickTemplatePtrT circle = Register(L"circle", CBrickTemplate::ShapeCircle);
  const CBrickTemplatePtrT rectangle = Register(L"rectangle", CBrickTemplate::ShapeRectangle);
  struct Case {
    const char* what;
    CBrickTemplatePtrT first;  // set before, when not null
    CBrickTemplatePtrT second;
    const char* height;  // as written
  } cases[] = {
      {"shape 1 re-derives the height", rectangle, triangle, "8.660"},
      {"shape 2 makes it the width", rectangle, circle, "10"},
      {"shape 0 keeps it", triangle, rectangle, "8.660"},
  };
  for (const Case& c : cases) {
    Brick brick;
    // The first template has to be set before the values below, both because it would overwrite
    // them on a bare brick and because its shape decides what `SetSize` does.
    brick.SetTemplate(c.first);
    brick.Mass = 1.0f;
    brick.Flags = 2;
    brick.Size = Vector<float>(10.0f, 3.0f);
    // `SetSize` follows the first template's shape. Under the rectangle the size stays 10 by 3, so
    // the triangle then changes the height to 8.660 and the circle to 10. Under the triangle the
    // height is already 8.660 here, which is what the rectangle then keeps.
    brick.SetSize(10.0f, 3.0f);
    brick.Score = 1;
    brick.Hp = 1;
    // With the list emptied, the single effect found afterwards must have come from the second
    // template.
    brick.effects.clear();
    brick.SetTemplate(c.second);
    const std::string text = Written(brick);
    EXPECT_NE(text.find(std::string("size=\"10 ") + c.height + "\""), std::string::npos) << c.what << "\n" << text;
    EXPECT_FLOAT_EQ(brick.Mass, 1.0f) << c.what;  // kept by a brick that had a template
    EXPECT_EQ(brick.Flags, 2) << c.what;
    EXPECT_EQ(brick.Score, 300) << c.what;  // always from the template
    EXPECT_EQ(brick.Hp, 4) << c.what;
    ASSERT_EQ(brick.effects.size(), 1u) << c.what;
    // A template is shared between bricks, so a brick holding the template's own effect object
    // would pass its changes on to the others.
    EXPECT_NE(brick.effects[0].get(), c.second->GetEffects()[0].get()) << c.what;  // a clone
    EXPECT_TRUE(brick.effects[0]->IsEqual(c.second->GetEffects()[0])) << c.what;
    EXPECT_NE(text.find(std::string("template=\"") + wz::misc::WideToAnsi(c.second->GetId()) + "\""),
              std::string::npos)
        << c.what;
  }

  Brick bare;  // no template: every value comes from the template
  bare.SetTemplate(triangle);
  EXPECT_FLOAT_EQ(bare.Mass, 7.0f);
  EXPECT_FLOAT_EQ(bare.LightK, 0.25f);
  // The template's 40 by 20 is taken as it stands, even for a triangle; deriving the height from
  // the width would give 34.64.
  EXPECT_EQ(bare.Size, triangle->GetShapeSize());
  EXPECT_FLOAT_EQ(bare.Angle, 0.5f);
  EXPECT_EQ(bare.Flags, 5);
  EXPECT_EQ(bare.PhysicalState, CBrickTemplate::PhysicalRestrainMovement);
  EXPECT_EQ(bare.restrainDirection, Vector<float>(0.0f, 1.0f));
  EXPECT_EQ(bare.Score, 300);
  EXPECT_EQ(bare.Hp, 4);
  EXPECT_EQ(bare.effects.size(), 1u);

  // Read by name: a known name finds the registry's template, an unknown one leaves none.
  EXPECT_EQ(Read<Brick>("<brick template=\"circle\"/>").Template, circle);
  wz::test::LogCapture log;
  const Brick unknown = Read<Brick>("<brick id=\"b7\" template=\"no_such_template\"/>");
  EXPECT_FALSE(unknown.Template);
  EXPECT_TRUE(log.Contains(L"lua", 20,
                           L"Level file: brick \"b7\" names the brick template \"no_such_template\", which is not known; "
                           L"it has none"));
  // The unknown name is not kept, so saving the level again writes an empty template.
  EXPECT_NE(Written(unknown).find("template=\"\""), std::string::npos);
}

// For a triangle the height passed in is ignored and derived from the width: 20 by 1 becomes 20 by
// 17.32. A width of -5 gives 0 by 0, not a height of -4.33.
TEST_F(LevelRecords, SetSizeClampsNegativeSidesAndFollowsTheShape) {
  const CBrickTemplatePtrT triangle = Register(L"triangle", CBrickTemplate::ShapeTriangle);
  struct Case {
    const char* what;
    bool templated;
    float w, h;
    Vector<float> size;
  } cases[] = {
      {"plain", false, 12.0f, 5.0f, {12.0f, 5.0f}},
      {"negative sides", false, -1.0f, -2.0f, {0.0f, 0.0f}},
      {"triangle", true, 20.0f, 1.0f, {20.0f, 20.0f * 0.8660254f}},
      {"triangle of negative width", true, -5.0f, 1.0f, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Brick brick;
    // The field is assigned directly because `SetTemplate` would also copy the template's size and
    // other values; here just the shape should matter.
    if (c.templated) brick.Template = triangle;
    brick.SetSize(c.w, c.h);
    EXPECT_FLOAT_EQ(brick.Size.X, c.size.X) << c.what;
    EXPECT_FLOAT_EQ(brick.Size.Y, c.size.Y) << c.what;
  }
}

TEST_F(LevelRecords, AColourOutsideItsChannelsIsWrittenSaturated) {
  // An editor field may hold a channel of 300; the file gets 255 for it, not its low byte.
  le::Image image = Read<le::Image>("<image id=\"i\" image_id=\"tree\"/>");
  // Red 300 and alpha 405 become 255, green -5 becomes 0 and blue stays 10. Keeping low bytes
  // would have given 44, 149 and 251 instead.
  image.Color = Color(300, -5, 10, 405);
  const std::string written = Written(image);
  EXPECT_NE(written.find("color=\"-65526\""), std::string::npos) << written;  // 0xFFFF000A
  // `Save` takes the record as const, so `image` still holds 300; the limited channels are seen in
  // the copy read back.
  EXPECT_EQ(RoundTrip(image).Color, Color(255, 0, 10, 255));
}

TEST_F(LevelRecords, ImagesLightsAndSpecialObjectsWriteTheirOwnAttributes) {
  EXPECT_EQ(Written(Read<le::Image>("<image id=\"i\" image_id=\"tree\" pos=\"1 2\"/>")),
            "<image id=\"i\" pos=\"1 2\" size=\"0 0\" color=\"-1\" angle=\"0\" layer=\"0\" image_id=\"tree\" >\n"
            "<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n</image>\n");
  // Attributes missing from the input are written with their defaults, such as `outer_circle` 100
  // and colour -1.
  EXPECT_EQ(Written(Read<le::Light>("<point_light id=\"l\" inner_circle=\"12.5\"/>")),
            "<point_light id=\"l\" pos=\"0 0\" size=\"0 0\" color=\"-1\" angle=\"0\" layer=\"0\" "
            "inner_circle=\"12.500\" outer_circle=\"100\" >\n<anim beh=\"0\" is=\"0\" p=\"\" pp=\"0\" pc=\"0\" />\n</point_light>\n");

  // Read before the "SpecialObjects" settings are there, a black hole and a portal keep their
  // parameters for the next save.
  {
    const le::CSpecialObject hole = Read<le::CSpecialObject>(
        "<special_object tepmlate=\"black_hole_special_object\" radius=\"5\" mass=\"2\" clockwise=\"true\"/>");
    EXPECT_NE(Written(hole).find("radius=\"5\" mass=\"2\" clockwise=\"true\""), std::string::npos) << Written(hole);
    const le::CSpecialObject portal =
        Read<le::CSpecialObject>("<special_object tepmlate=\"entrance_portal_special_object\" exit_portal=\"out\"/>");
    EXPECT_NE(Written(portal).find("exit_portal=\"out\""), std::string::npos) << Written(portal);
  }
  // This load must stay below the block above, which needs the settings to be absent.
  ASSERT_TRUE(rig.LoadSettings(
      "<SpecialObjects><special_object id=\"black_hole_special_object\" image_id=\"img_hole\"/>"
      "<special_object id=\"entrance_portal_special_object\"/><special_object id=\"generator\"/></SpecialObjects>"));
  struct Case {
    const char* what;
    const char* xml;
    // The attribute is spelled `tepmlate` in both reading and writing, and existing text depends
    // on that spelling. Missing parameters are written with defaults (`mass` 0, `clockwise`
    // false). For an id of no kind, the `radius` given in the input is dropped.
    const char* own;  // "tepmlate" and the parameter set's attributes as written
    std::string kind;
  } cases[] = {
      {"black hole", "<special_object tepmlate=\"black_hole_special_object\" radius=\"50\" size=\"10 10\"/>",
       "tepmlate=\"black_hole_special_object\" radius=\"50\" mass=\"0\" clockwise=\"false\" ", "hole"},
      {"portal", "<special_object tepmlate=\"entrance_portal_special_object\" exit_portal=\"out\"/>",
       "tepmlate=\"entrance_portal_special_object\" exit_portal=\"out\" ", "portal"},
      {"a known id of no kind", "<special_object tepmlate=\"generator\" radius=\"50\"/>", "tepmlate=\"generator\" ",
       "plain"},
      {"an unknown id", "<special_object tepmlate=\"none\" radius=\"50\"/>", "tepmlate=\"none\" ", "plain"},
  };
  // Tells the parameter sets apart by their dynamic type. "plain" means a set exists but is
  // neither of the two kinds, which also holds for an unknown id; "none" means the pointer is
  // null.
  auto kindOf = [](const le::CSpecialObject& o) -> std::string {
    if (dynamic_cast<const le::CBlackHoleParam*>(o.parameters.get())) return "hole";
    if (dynamic_cast<const le::CPortalParam*>(o.parameters.get())) return "portal";
    return o.parameters ? "plain" : "none";
  };
  for (const Case& c : cases) {
    const le::CSpecialObject object = Read<le::CSpecialObject>(c.xml);
    EXPECT_EQ(kindOf(object), c.kind) << c.what;
    const std::string text = Written(object);
    // The text is anchored between `layer` and the end of the tag, so an extra attribute, such as
    // a leftover `radius`, fails the search.
    EXPECT_NE(text.find(std::string("layer=\"0\" ") + c.own + ">\n<anim"), std::string::npos) << c.what << "\n" << text;
    const le::CSpecialObject back = RoundTrip(object);
    EXPECT_EQ(kindOf(back), c.kind) << c.what;
    // The second save must equal the first, so loading and saving a level repeatedly does not
    // alter it.
    EXPECT_EQ(Written(back), text) << c.what;
  }
  const le::CSpecialObject hole = Read<le::CSpecialObject>(cases[0].xml);
  const auto* parameters = dynamic_cast<const le::CBlackHoleParam*>(hole.parameters.get());
  ASSERT_NE(parameters, nullptr);
  EXPECT_FLOAT_EQ(parameters->radius, 50.0f);
  EXPECT_EQ(hole.Size, Vector<float>(10.0f, 10.0f));  // the stored size, not the image's
}

TEST_F(LevelRecords, ValueFormsAreTheSameUnderACommaLocale) {
  struct Case {
    Color color;
    float value;
    // The two attributes are written side by side, so one search covers both. The colour is alpha,
    // red, green, blue from the high byte down, as a signed number: 1, 2, 3 with alpha 0 is
    // 0x00010203, or 66051.
    const char* text;  // of "color" and "angle"
  } cases[] = {
      {Color(255, 255, 255, 255), 0.5f, "color=\"-1\" angle=\"0.500\""},
      {Color(0, 0, 0, 255), 1.0f, "color=\"-16777216\" angle=\"1\""},
      {Color(1, 2, 3, 0), -2.25f, "color=\"66051\" angle=\"-2.250\""},
  };
  wz::test::DecimalCommaLocale comma;
  // Without such a locale the checks would pass and prove nothing, so the test is reported as
  // skipped.
  if (!comma.IsActive()) GTEST_SKIP() << "no decimal-comma locale";
  for (const Case& c : cases) {
    le::Image image;
    image.Color = c.color;
    image.Angle = c.value;
    const std::string text = Written(image);
    EXPECT_NE(text.find(c.text), std::string::npos) << c.text << "\n" << text;
    // Reading happens under the comma locale too. A parser that followed the locale would stop at
    // the point and read 0.500 as 0.
    const le::Image back = RoundTrip(image);
    EXPECT_EQ(back.Color, c.color) << c.text;
    EXPECT_FLOAT_EQ(back.Angle, c.value) << c.text;
  }
}

// Covers words, overflow, non-finite values and trailing characters. A number is taken whole or
// not at all: `12x` does not give 12, and `inf 2` leaves both coordinates as they were.
TEST_F(LevelRecords, ANumberThatDoesNotReadCountsAsAbsent) {
  struct Case {
    const char* attribute;
    const char* text;
  } cases[] = {{"mass", "heavy"}, {"hp", "1e99"}, {"angle", "nan"}, {"pos", "inf 2"}, {"flags", "12x"},
               {"layer", "99999999999"}};
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    Brick brick;
    // The fields are set before loading, and `Load` is called on this brick instead of through
    // `Read`, so a kept value can be told from a default one.
    brick.Mass = 3.0f;
    brick.Hp = 2;
    brick.Angle = 0.25f;
    brick.Pos = Vector<float>(5.0f, 6.0f);
    brick.Flags = 1;
    brick.layer = 7;
    test::ParsedXml parsed(std::string("<brick id=\"b\" ") + c.attribute + "=\"" + c.text + "\" score=\"12\"/>");
    ASSERT_TRUE(parsed.IsOk()) << c.attribute;
    brick.Load(parsed.Element());
    // All six fields are checked in every case, so a bad value must leave its own field and the
    // other five unchanged.
    EXPECT_FLOAT_EQ(brick.Mass, 3.0f) << c.attribute;
    EXPECT_EQ(brick.Hp, 2) << c.attribute;
    EXPECT_FLOAT_EQ(brick.Angle, 0.25f) << c.attribute;
    EXPECT_EQ(brick.Pos, Vector<float>(5.0f, 6.0f)) << c.attribute;
    EXPECT_EQ(brick.Flags, 1) << c.attribute;
    EXPECT_EQ(brick.layer, 7) << c.attribute;
    EXPECT_EQ(brick.Score, 12) << c.attribute;  // the rest of the element is read
    // Exactly one log line must name the attribute: none would hide the bad value, and two would
    // mean it was reported twice.
    int lines = 0;
    for (const auto& record : log.Records())
      if (record.channel == L"lua" && record.level == 20 &&
          record.text.find(wz::misc::AnsiToWide(c.attribute)) != std::wstring::npos)
        ++lines;
    EXPECT_EQ(lines, 1) << c.attribute;
  }
}

}  // namespace
}  // namespace q5
