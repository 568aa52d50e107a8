// The key states the controls record, as the level file writes and reads them: the packed colour
// of opaque white and black, the automatic precision of position and angle, the long form without
// an angle, the long form written back in the short one; and the light record's radii rule.
#include <gtest/gtest.h>

#include <string>

#include "game/data/ControlState.h"
#include "game/data/LevelRecords.h"
#include "tests/level/AnimationTestSupport.h"

namespace {

using q5::le::CControlState;
using q5::test::ParsedXml;
using q5::test::WrittenText;
using wz::graphics::Color;
using Vec = wz::misc::Vector<float>;

// Wraps the state in a child element of the writer's root, so the text returned is a whole
// document with root outside and state inside. Readers of this text therefore have to step down to
// the first child.
std::string Saved(const CControlState& state) {
  return WrittenText([&](wz::misc::CXmlElement& root) {
    wz::misc::CXmlElement element(&root, "state");
    state.Save(element);
    element.Flush();
  });
}

// The value of one attribute in a written text; "(absent)" when it is not there.
std::string AttributeOf(const std::string& text, const std::string& name) {
  // The leading space keeps a short name from matching the end of a longer one: looking for a must
  // not stop at ba="0", where the letter before a is b and not a space.
  const std::string key = " " + name + "=\"";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "(absent)";
  const std::size_t begin = at + key.size();
  return text.substr(begin, text.find('"', begin) - begin);
}

TEST(ControlKeyStates, WrittenValuesAndTheirReadingBack) {
  struct Case {
    const char* name;
    Vec position;
    float angle;
    Color color;
    // Each coordinate picks its own precision: a whole number is written bare and a fraction gets
    // three decimals, so (10, 2.5) becomes "10 2.500".
    const char* ps;
    const char* a;
    // The colour is one signed 32-bit number with alpha in the top byte, then red, green and blue.
    // Red 255 with alpha 128 is 0x80FF0000, or 2164195328 unsigned, which reads as -2130771968
    // when signed.
    const char* cl;
  } const cases[] = {
      {"opaque white", Vec(0, 0), 0.0f, Color(255, 255, 255, 255), "0 0", "0", "-1"},
      {"opaque black", Vec(0, 0), 0.0f, Color(0, 0, 0, 255), "0 0", "0", "-16777216"},
      {"a whole and a half position", Vec(10, 2.5f), 0.0f, Color(255, 255, 255, 255), "10 2.500", "0", "-1"},
      {"half transparent red", Vec(-1, 3), 1.25f, Color(255, 0, 0, 128), "-1 3", "1.250", "-2130771968"},
  };
  for (const Case& c : cases) {
    CControlState state;
    state.SetPosition(c.position);
    state.SetAngle(c.angle);
    state.SetColor(c.color);
    const std::string text = Saved(state);
    EXPECT_EQ(AttributeOf(text, "ps"), c.ps) << c.name;
    EXPECT_EQ(AttributeOf(text, "a"), c.a) << c.name;
    EXPECT_EQ(AttributeOf(text, "cl"), c.cl) << c.name;
    ParsedXml xml(text);
    ASSERT_TRUE(xml.IsOk()) << c.name;
    CControlState back;
    // The written text has root outermost, so the state to load is its first child.
    back.Load(&xml.Element().GetFirstChild());
    EXPECT_EQ(back.GetColor(), c.color) << c.name;
    EXPECT_FLOAT_EQ(back.GetPosition().X, c.position.X) << c.name;
    EXPECT_FLOAT_EQ(back.GetPosition().Y, c.position.Y) << c.name;
  }
}

TEST(ControlKeyStates, TheLongFormReadsAbsentValuesAsZeroAndIsWrittenShort) {
  struct Case {
    // Once x is present the long names rule: in the second case ps and a are ignored, and the
    // missing y gives 0. With neither form's position present, as in the third case, position and
    // angle are 0 too.
    const char* element;
    Vec position;
    float angle;
  } const cases[] = {
      {"<state x=\"4\" y=\"5\"/>", Vec(4, 5), 0.0f},
      {"<state x=\"4\" a=\"2\" ps=\"7 7\"/>", Vec(4, 0), 0.0f},
      {"<state t=\"1\"/>", Vec(0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    ParsedXml xml(c.element);
    ASSERT_TRUE(xml.IsOk()) << c.element;
    CControlState state;
    // The state starts with nines so that a Load which merely skipped absent attributes would
    // leave a 9 behind and fail the comparisons with 0.
    state.SetAngle(9.0f);
    state.SetPosition(Vec(9, 9));
    // Here the state element is itself the outermost one, so it is loaded directly.
    state.Load(&xml.Element());
    EXPECT_EQ(state.GetAngle(), c.angle) << c.element;
    EXPECT_EQ(state.GetPosition().X, c.position.X) << c.element;
    EXPECT_EQ(state.GetPosition().Y, c.position.Y) << c.element;
  }

  ParsedXml longForm(
      "<state time=\"2\" x=\"1\" y=\"2\" angle=\"0.5\" width=\"30\" height=\"40\" red=\"1\" green=\"2\" blue=\"3\" "
      "alpha=\"4\"/>");
  ASSERT_TRUE(longForm.IsOk());
  CControlState state;
  state.Load(&longForm.Element());
  // Comparing the whole text also fixes the attribute order and shows that ba, pp and pc are
  // written as 0 though the input lacks them. The four colour bytes become 0x04010203, which is
  // 67174915.
  EXPECT_EQ(Saved(state),
            "<root >\n<state t=\"2\" ba=\"0\" pp=\"0\" pc=\"0\" ps=\"1 2\" a=\"0.500\" sz=\"30 40\" cl=\"67174915\" "
            "/>\n</root>\n");
}

// When the two radii conflict the inner one wins: (150, 100) raises the outer radius to 150 and
// leaves the inner one alone. Equal radii, zero included, are accepted as they are.
TEST(LightRecord, SetRadiiKeepsTheOuterRadiusAtLeastTheInnerOne) {
  struct Case {
    float inner, outer;
    float expectedInner, expectedOuter;
  } const cases[] = {
      {150.0f, 100.0f, 150.0f, 150.0f},
      {30.0f, 10.0f, 30.0f, 30.0f},
      {30.0f, 100.0f, 30.0f, 100.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    q5::le::Light light;
    light.SetRadii(c.inner, c.outer);
    EXPECT_EQ(light.innerCircle, c.expectedInner) << c.inner << " " << c.outer;
    EXPECT_EQ(light.outerCircle, c.expectedOuter) << c.inner << " " << c.outer;
  }
}

}  // namespace
