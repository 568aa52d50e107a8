/*
 * Checks how a control state travels between XML attributes, memory and other states. ParsedXml
 * supplies the element that Load reads, WrittenText captures what Save writes, and ExpectState
 * compares the outcome with a row of expected values. Loading is tested with absent and doubled
 * attributes, saving by its exact text and by a round trip, copying from the same kind and from
 * plainer ones, and finally loading through an animated object that creates these states itself.
 */
#include "game/data/ControlState.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/SettingsGroup.h"
#include "game/level/AnimatedObject.h"
#include "tests/level/AnimationTestSupport.h"

namespace {

using q5::le::CBaseAnimState;
using q5::le::CControlState;
using q5::test::ParsedXml;
using q5::test::WrittenText;
using wz::graphics::Color;
using Vec = wz::misc::Vector<float>;

// The tables below fill this by position, so a change of field order would silently move numbers
// to other fields.
struct Expected {
  float time;
  bool begin;
  int point;
  float coefficient;
  Vec position;
  float angle;
  Vec size;
  Color color;
};

// Floats are compared within 1e-3 because Save writes three decimals; the flag, path index and
// colour must match exactly. `what` names the failing row.
void ExpectState(const CControlState& s, const Expected& e, const std::string& what) {
  EXPECT_NEAR(s.GetTime(), e.time, 1e-3f) << what;
  EXPECT_EQ(s.IsBeginAnimation(), e.begin) << what;
  EXPECT_EQ(s.GetPathLocation().GetIndex(), e.point) << what;
  EXPECT_NEAR(s.GetPathLocation().GetCoefficient(), e.coefficient, 1e-3f) << what;
  EXPECT_NEAR(s.GetPosition().X, e.position.X, 1e-3f) << what;
  EXPECT_NEAR(s.GetPosition().Y, e.position.Y, 1e-3f) << what;
  EXPECT_NEAR(s.GetAngle(), e.angle, 1e-3f) << what;
  EXPECT_NEAR(s.GetSize().X, e.size.X, 1e-3f) << what;
  EXPECT_NEAR(s.GetSize().Y, e.size.Y, 1e-3f) << what;
  EXPECT_EQ(s.GetColor(), e.color) << what;
}

TEST(ControlState, ReadsEveryAttributeAndSetsAbsentOnesToZero) {
  // The number in `cl` holds alpha in its top byte: -16777216 is 0xFF000000, opaque black, and
  // 16711680 is 0x00FF0000, red with alpha 0. The "#" form also puts alpha first. A size of one
  // number leaves Y at 0, and a long name wins over its short one: time 3 beats t 9.
  struct Case {
    const char* element;
    Expected expected;
  } cases[] = {
      {"<state t=\"1.5\" ba=\"1\" pp=\"2\" pc=\"0.25\" ps=\"10 20.5\" a=\"0.785\" sz=\"30 40\" cl=\"-1\"/>",
       {1.5f, true, 2, 0.25f, Vec(10, 20.5f), 0.785f, Vec(30, 40), Color(255, 255, 255, 255)}},
      {"<state/>", {0, false, 0, 0, Vec(0, 0), 0, Vec(0, 0), Color(0, 0, 0, 0)}},
      {"<state cl=\"-16777216\"/>", {0, false, 0, 0, Vec(0, 0), 0, Vec(0, 0), Color(0, 0, 0, 255)}},
      {"<state cl=\"#128 10 20 30\"/>", {0, false, 0, 0, Vec(0, 0), 0, Vec(0, 0), Color(10, 20, 30, 128)}},
      {"<state cl=\"16711680\" sz=\"7\"/>", {0, false, 0, 0, Vec(0, 0), 0, Vec(7, 0), Color(255, 0, 0, 0)}},
      {"<state time=\"3\" t=\"9\" path_point=\"4\" pp=\"8\" ps=\"1 1\"/>",
       {3.0f, false, 4, 0, Vec(1, 1), 0, Vec(0, 0), Color(0, 0, 0, 0)}},
  };
  for (const Case& c : cases) {
    ParsedXml xml(c.element);
    ASSERT_TRUE(xml.IsOk()) << c.element;
    CControlState state;
    // Values that no row expects: an absent attribute passes only if Load writes the zero itself
    // instead of leaving the field alone.
    state.SetPosition(Vec(99, 99));
    state.SetAngle(9.0f);
    state.SetSize(Vec(99, 99));
    state.SetColor(Color(1, 2, 3, 4));
    state.Load(&xml.Element());
    ExpectState(state, c.expected, c.element);
  }
}

TEST(ControlState, SaveWritesTheRecordsAttributesInOrderAndReadsBack) {
  CControlState state;
  state.SetTime(1.5f);
  state.SetBeginAnimation(true);
  state.SetPathLocation(q5::CPathLocation(2, 0.25f));
  state.SetPosition(Vec(10, 20.5f));
  state.SetAngle(0.785f);
  state.SetSize(Vec(30, 40));
  state.SetColor(Color(0, 0, 0, 255));
  const std::string text = WrittenText([&](wz::misc::CXmlElement& root) {
    wz::misc::CXmlElement element(&root, "state");
    state.Save(element);
    element.Flush();
  });
  // Whole floats are written bare (10, 30), others with three decimals (20.500).
  EXPECT_EQ(text,
            "<root >\n<state t=\"1.500\" ba=\"1\" pp=\"2\" pc=\"0.250\" ps=\"10 20.500\" a=\"0.785\" sz=\"30 40\" "
            "cl=\"-16777216\" />\n</root>\n");

  const Expected cases[] = {
      {1.5f, true, 2, 0.25f, Vec(10, 20.5f), 0.785f, Vec(30, 40), Color(0, 0, 0, 255)},
      {0.0f, false, 0, 1.0f, Vec(-3.25f, 0), -6.283f, Vec(0, 0), Color(255, 255, 255, 255)},
      {12.125f, true, 7, 0.5f, Vec(1024, 768), 3.142f, Vec(0.5f, 2000), Color(12, 34, 56, 78)},
  };
  for (const Expected& e : cases) {
    CControlState out;
    out.SetTime(e.time);
    out.SetBeginAnimation(e.begin);
    out.SetPathLocation(q5::CPathLocation(e.point, e.coefficient));
    out.SetPosition(e.position);
    out.SetAngle(e.angle);
    out.SetSize(e.size);
    out.SetColor(e.color);
    ParsedXml xml(WrittenText([&](wz::misc::CXmlElement& root) {
      wz::misc::CXmlElement element(&root, "state");
      out.Save(element);
      element.Flush();
    }));
    ASSERT_TRUE(xml.IsOk());
    CControlState in;
    // WrittenText puts the state under a root element, so the state is that root's first child.
    in.Load(&xml.Element().GetFirstChild());
    ExpectState(in, e, "time " + std::to_string(e.time));
  }
}

TEST(ControlState, CopiesTakeTheFieldsTheSourceHas) {
  CControlState source;
  source.SetTime(2.0f);
  source.SetBeginAnimation(true);
  source.SetPosition(Vec(1, 2));
  source.SetAngle(0.5f);
  source.SetSize(Vec(3, 4));
  source.SetColor(Color(5, 6, 7, 8));
  const CControlState copy(source);
  // The source sets no path location, so point 1 is the constructed value; Load of an element
  // without `pp` gives 0 instead.
  ExpectState(copy, {2.0f, true, 1, 0.0f, Vec(1, 2), 0.5f, Vec(3, 4), Color(5, 6, 7, 8)}, "copy");
  EXPECT_EQ(copy.GetRefCount(), 0);

  CControlState target;
  target.CopyFrom(source);
  ExpectState(target, {2.0f, true, 1, 0.0f, Vec(1, 2), 0.5f, Vec(3, 4), Color(5, 6, 7, 8)}, "CopyFrom");

  // From a plainer kind only the fields it has.
  q5::CAnimatedObjectState plain;
  plain.SetTime(7.0f);
  target.CopyFrom(plain);
  // Time and flag come from the plain state, whose unset flag clears the true held before;
  // position, angle, size and colour stay.
  ExpectState(target, {7.0f, false, 1, 0.0f, Vec(1, 2), 0.5f, Vec(3, 4), Color(5, 6, 7, 8)}, "from the base");
  CBaseAnimState base;
  base.SetPosition(Vec(9, 9));
  target.CopyFrom(base);
  // A base state does carry position and angle, so its unset angle overwrites 0.5 with 0; size and
  // colour are kept again.
  ExpectState(target, {0.0f, false, 1, 0.0f, Vec(9, 9), 0.0f, Vec(3, 4), Color(5, 6, 7, 8)}, "from a base state");
}

// An animated kind whose key states are control states reads them from its element.
class ControlledObject : public q5::CAnimatedObject {
 public:
  ControlledObject() : CAnimatedObject(nullptr) {}
  q5::AnimatedObjectStatePtrT CreateState() override { return new CControlState; }
};

TEST(ControlState, AnimatedKindsLoadThemAsKeyStates) {
  ParsedXml xml(
      "<image><anim beh=\"1\"><state t=\"2\" ps=\"5 6\" cl=\"-1\"/>"
      "<state t=\"0\" ba=\"1\" sz=\"8 9\"/></anim></image>");
  ASSERT_TRUE(xml.IsOk());
  ControlledObject object;
  object.Load(&xml.Element());
  ASSERT_EQ(object.GetKeyStateCount(), 2);
  // The element lists t=2 before t=0, yet index 0 holds time 0: loading puts the key states in
  // time order.
  const auto* first = dynamic_cast<const CControlState*>(object.GetKeyStates()[0].get());
  const auto* second = dynamic_cast<const CControlState*>(object.GetKeyStates()[1].get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ExpectState(*first, {0.0f, true, 0, 0.0f, Vec(0, 0), 0.0f, Vec(8, 9), Color(0, 0, 0, 0)}, "first");
  ExpectState(*second, {2.0f, false, 0, 0.0f, Vec(5, 6), 0.0f, Vec(0, 0), Color(255, 255, 255, 255)}, "second");
}

}  // namespace
