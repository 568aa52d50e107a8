// The special objects' factory and base: templates found by id and element name, kinds by type,
// the messages of what is missing, placement from XML and from level records, key states.

#include <cmath>

#include "framework/core/Settings.h"
#include "game/data/ControlState.h"
#include "game/data/LevelRecords.h"
#include "tests/kinds/SpecialObjectsScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Records what the key states make of it.
class StateProbe71 : public CSpecialObject {
 public:
  StateProbe71() : CSpecialObject(L"probe") {}
  // Only stores the blended size, without calling the base, so the test can read back exactly what
  // the key states passed in.
  void SetSize(float width, float height) override { size = wz::misc::Vector<float>(width, height); }
  // The base class's getter reads zero whatever was set, so the given angle is kept here. The call
  // is still forwarded, because one test checks that the body turns.
  void SetAngle(float angle) override {
    angle_ = angle;
    CSpecialObject::SetAngle(angle);
  }
  wz::misc::Vector<float> size;
  // Starts at a value no test passes in, so an angle that was never set cannot be mistaken for 0.
  float angle_ = -1.0f;
};

// Builds a heap state owned by the returned pointer. The colour is the same in every state and is
// not a parameter, since no test here looks at it.
le::ControlStatePtrT KeyState(float time, float x, float y, float w, float h, float angle) {
  le::ControlStatePtrT state(new le::CControlState());
  state->SetTime(time);
  state->SetPosition(wz::misc::Vector<float>(x, y));
  state->SetSize(wz::misc::Vector<float>(w, h));
  state->SetAngle(angle);
  state->SetColor(wz::graphics::Color(1, 2, 3, 4));
  return state;
}

// Widens byte by byte, which is right only for plain ASCII such as the ids and messages used here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A maker of the wrong kind on purpose: if it ever replaced the generator's maker, the cast to
// CBallGenerator would give null and the test would notice.
CSpecialObjectPtrT NotAGenerator(const std::wstring& name) { return new CBallTransformer(name); }

}  // namespace

class SpecialFactory71 : public SpecialKinds71 {
 protected:
  // A fatal assertion in the base SetUp only leaves that function, so the failure has to be asked
  // for before going on with a half-built scene.
  void SetUp() override {
    SpecialKinds71::SetUp();
    if (HasFatalFailure()) return;
    // The base SetUp adds the "SpecialObjects" section when there is none, so it must run first:
    // the reference is dereferenced here unchecked. Order matters in this list too. "first" stands
    // before "second" under one id, and the element with the wrong name stands before the real
    // "sp71_other".
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"SpecialObjects"),
           "<special_object id=\"sp71_dup\" type=\"ball_generator_special_object\" name=\"first\"/>"
           "<special_object id=\"sp71_dup\" type=\"ball_transformer_special_object\" name=\"second\"/>"
           "<not_special id=\"sp71_other\" type=\"ball_transformer_special_object\"/>"
           "<special_object id=\"sp71_other\" type=\"ball_generator_special_object\" name=\"\"/>"
           "<special_object id=\"sp71_unknown_type\" type=\"no_such_special_object\"/>"
           "<special_object id=\"sp71_untyped\"/>"
           "<special_object id=\"sp71_fuzz\" type=\"ball_generator_special_object\" diameter=\"nan\""
           " clone_time=\"1e999\" reload_time=\"soon\" max_radial_balls_count=\"3.5\"/>"
           "<special_object id=\"sp71_spelled\" type=\"ball_generator_special_object\""
           " max_ball_adddelay=\"333\" create_state_image_id=\"fire_tex\" max_ball_add_delay=\"777\"/>");
  }
};

// Both traps hold a transformer where a generator is expected. Taking the last match instead of
// the first, or matching the id without the element name, would therefore show up as the wrong
// kind.
TEST_F(SpecialFactory71, TemplatesAreFoundByElementNameAndFirstIdAndNameTheObjectOnlyWhenNotEmpty) {
  struct Case {
    const wchar_t* id;
    bool generator;
    const wchar_t* name;
  };
  // The second row has an empty name attribute and the third has none at all; both must leave the
  // object's name empty.
  const Case cases[] = {
      {L"sp71_dup", true, L"first"},
      {L"sp71_other", true, L""},
      {L"sp71_transformer", false, L""},
  };
  for (const Case& c : cases) {
    const CSpecialObjectPtrT object = CSpecialObjectsFactory::Instance().CreateById(c.id);
    ASSERT_NE(object, nullptr) << std::string(c.id, c.id + std::wcslen(c.id));
    EXPECT_EQ(dynamic_cast<CBallGenerator*>(object.get()) != nullptr, c.generator);
    EXPECT_EQ(object->GetName(), c.name);
  }
}

// A template that exists but has an unusable type and a template that does not exist give
// different messages. Each case checks that its own message is there and that the other is not.
TEST_F(SpecialFactory71, WhatIsMissingIsLoggedOnceAndGivesNothing) {
  struct Case {
    const char* id;
    const char* expected;
    const char* notExpected;
  };
  const Case cases[] = {
      {"sp71_unknown_type", "Cannot find special object of type \"no_such_special_object\"",
       "Cannot find special object with id"},
      {"sp71_untyped", "Cannot find special object of type \"\"", "Cannot find special object with id"},
      {"sp71_nowhere", "Cannot find special object with id \"sp71_nowhere\"", "of type"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the messages of earlier cases from satisfying, or
    // breaking, the checks of this one.
    wz::test::LogCapture log;
    ASSERT_TRUE(log.IsActive());
    EXPECT_EQ(CSpecialObjectsFactory::Instance().CreateById(Wide(c.id)), nullptr);
    EXPECT_TRUE(log.Contains(L"lua", 30, Wide(c.expected))) << c.id;
    EXPECT_FALSE(log.ContainsText(Wide(c.notExpected))) << c.id;
  }
  wz::test::LogCapture log;
  // The placement path has its own wording, "special object template with id", so it is checked
  // apart from CreateById.
  wz::core::CSettings placement;
  ASSERT_TRUE(placement.LoadXmlString("<?xml version=\"1.0\"?>\n<placed template=\"sp71_nowhere\"/>"));
  EXPECT_EQ(CSpecialObjectsFactory::Instance().CreateFromPlacement(placement.GetChild(L"placed")), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot find special object template with id \"sp71_nowhere\""));
}

TEST_F(SpecialFactory71, ASecondRegistrationOfATypeIsIgnored) {
  // The factory is one shared instance. If this registration won, later tests in the same process
  // would get transformers in place of generators as well.
  CSpecialObjectsFactory::Instance().Register(L"ball_generator_special_object", &NotAGenerator);
  const CSpecialObjectPtrT object = CSpecialObjectsFactory::Instance().CreateByType(L"ball_generator_special_object", L"n");
  ASSERT_NE(object, nullptr);
  EXPECT_NE(dynamic_cast<CBallGenerator*>(object.get()), nullptr);
  EXPECT_EQ(object->GetName(), L"n");
}

TEST_F(SpecialFactory71, PlacementFromAnElementKeepsTheIdWithoutOneAndGoesToTheOriginWithoutAPosition) {
  wz::core::CSettings placement;
  ASSERT_TRUE(placement.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<all><a template=\"sp71_transformer\" id=\"here\" pos=\"120 80\"/>"
      "<b template=\"sp71_transformer\"/></all>"));
  const CSpecialObjectPtrT placed =
      CSpecialObjectsFactory::Instance().CreateFromPlacement(placement.GetChild(L"all").GetChild(L"a"));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->GetId(), L"here");
  EXPECT_NEAR(placed->GetPos().X, 120.0f, 0.01f);
  EXPECT_NEAR(placed->GetPos().Y, 80.0f, 0.01f);
  // Set to something other than "here", so the later check shows that loading an element without
  // an id leaves the present id alone.
  placed->SetId(L"kept");
  EXPECT_TRUE(placed->LoadPlacement(placement.GetChild(L"all").GetChild(L"b")));
  EXPECT_EQ(placed->GetId(), L"kept");
  // Unlike the id, the position is not kept: element "b" has no pos, and the object moves from
  // 120, 80 to 0, 0.
  EXPECT_NEAR(placed->GetPos().X, 0.0f, 0.01f);
  EXPECT_NEAR(placed->GetPos().Y, 0.0f, 0.01f);
}

TEST_F(SpecialFactory71, TheAngleTurnsTheBodyButReadsZero) {
  StateProbe71 probe;
  probe.SetAngle(1.0f);
  EXPECT_EQ(probe.GetAngle(), 0.0f);
  // The absolute value makes the check independent of the sign convention of the matrix. A turn of
  // 1 radian gives about 0.841 off the diagonal, while an unturned body gives 0.
  EXPECT_NEAR(std::fabs(probe.GetBody().GetOrientation().Elem(0, 1)), std::sin(1.0f), 0.01f) << "the body was not turned";
}

// Applies a level record to the probe, then blends the record's two states by hand. An unknown
// path id must leave the path null and not make ApplyParams fail.
TEST_F(SpecialFactory71, KeyStatesOfTheRecordAreCopiedAndBlendedWithoutColours) {
  CLevel& level = LevelWith("");
  le::CSpecialObject record;
  record.Id = L"rec";
  record.Pos = wz::misc::Vector<float>(50.0f, 60.0f);
  record.animation.snap = true;  // no path: positions are used
  record.animation.pathId = L"no_such_path";
  record.animation.states.push_back(KeyState(0.0f, 100.0f, 100.0f, 10.0f, 20.0f, 0.0f));
  record.animation.states.push_back(KeyState(1.0f, 200.0f, 300.0f, 30.0f, 60.0f, 1.0f));
  // Taken before the record is applied. An unchanged count afterwards shows that the probe holds
  // no reference to the record's state, only a copy.
  const int holds = record.animation.states[0]->GetRefCount();
  boost::intrusive_ptr<StateProbe71> probe(new StateProbe71());
  probe->SetLevel(&level);
  EXPECT_TRUE(probe->ApplyParams(record));
  EXPECT_EQ(probe->GetId(), L"rec");
  EXPECT_EQ(probe->GetPath(), nullptr);
  ASSERT_EQ(probe->GetKeyStateCount(), 2);
  EXPECT_NE(probe->GetKeyStates().front().get(), record.animation.states[0].get()) << "the record's own state";
  EXPECT_EQ(record.animation.states[0]->GetRefCount(), holds);
  // Halfway between the states each value is the mean: width 10 and 30 give 20, height 20 and 60
  // give 40, x 100 and 200 give 150, y 100 and 300 give 200, angle 0 and 1 give 0.5.
  EXPECT_TRUE(probe->ApplyStates(record.animation.states[0].get(), record.animation.states[1].get(), 0.5f));
  EXPECT_NEAR(probe->size.X, 20.0f, 0.01f);
  EXPECT_NEAR(probe->size.Y, 40.0f, 0.01f);
  EXPECT_NEAR(probe->GetPos().X, 150.0f, 0.01f);
  EXPECT_NEAR(probe->GetPos().Y, 200.0f, 0.01f);
  EXPECT_NEAR(probe->angle_, 0.5f, 0.001f);
  // With no second state there is nothing to blend with, so the first state's values are used as
  // they stand: y 300 and width 30.
  EXPECT_TRUE(probe->ApplyStates(record.animation.states[1].get(), nullptr, 0.0f));
  EXPECT_NEAR(probe->GetPos().Y, 300.0f, 0.01f);
  EXPECT_NEAR(probe->size.X, 30.0f, 0.01f);
}

// The four bad values fail in different ways: "nan" is not a finite number, "1e999" overflows,
// "soon" is no number, and "3.5" is not whole. Each leaves its default in place.
TEST_F(SpecialFactory71, TemplateNumbersThatDoNotReadKeepTheirDefaultsWithAWarning) {
  wz::test::LogCapture log;
  const CSpecialObjectPtrT object = CSpecialObjectsFactory::Instance().CreateById(L"sp71_fuzz");
  auto* generator = dynamic_cast<CBallGenerator*>(object.get());
  ASSERT_NE(generator, nullptr);
  EXPECT_NEAR(generator->GetBody().GetSize().X, 10.0f, 0.01f);
  EXPECT_EQ(generator->GetCloneTime(), 1000.0f);
  EXPECT_EQ(generator->GetReloadTime(), 2000.0f);
  // Counts only level 20 records that name this template. The fourth bad value,
  // max_radial_balls_count, has no getter check above, so this count of 4 is what covers it.
  int warnings = 0;
  for (const auto& r : log.Records())
    if (r.level == 20 && r.text.find(L"sp71_fuzz") != std::wstring::npos) ++warnings;
  EXPECT_EQ(warnings, 4);
}

TEST_F(SpecialFactory71, OddlySpelledKeysAreReadAsSpelled) {
  const CSpecialObjectPtrT object = CSpecialObjectsFactory::Instance().CreateById(L"sp71_spelled");
  auto* generator = dynamic_cast<CBallGenerator*>(object.get());
  ASSERT_NE(generator, nullptr);
  // Both spellings are in the template with different numbers: 333 shows that "max_ball_adddelay"
  // is read and that "max_ball_add_delay", with 777, is not.
  EXPECT_EQ(generator->GetMaxAddDelay(), 333.0f);
  EXPECT_EQ(generator->GetStateImage(1).GetTexture(), nullptr) << "\"create_state_image_id\" is not the key";
  // The counter-check: this template names the same "fire_tex" under "create_state_iamge_id" and
  // does get a texture. The null above therefore comes from the key and not from a missing
  // picture.
  const CSpecialObjectPtrT other = CSpecialObjectsFactory::Instance().CreateById(L"sp71_generator");
  auto* spelled = dynamic_cast<CBallGenerator*>(other.get());
  ASSERT_NE(spelled, nullptr);
  EXPECT_NE(spelled->GetStateImage(1).GetTexture(), nullptr);
}

TEST_F(SpecialFactory71, TheLevelMakesItsSpecialObjectsFromRecordsAndSkipsUnknownTemplates) {
  // Level records spell the key "tepmlate", while CreateFromPlacement reads "template" from its
  // element. Correcting the spelling here would stop the records from finding their templates.
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp71_transformer\" id=\"t\" pos=\"300 200\"/>"
      "<special_object tepmlate=\"sp71_nowhere\" id=\"x\" pos=\"10 10\"/>"
      "<special_object tepmlate=\"sp71_generator\" id=\"g\" pos=\"500 200\"/>");
  // The record with the unknown template stands between two good ones, so a count of 2 also shows
  // that skipping it does not stop the loading of those after it.
  ASSERT_EQ(level.GetSpecialObjects().size(), 2u);
  CBallTransformer* transformer = Special<CBallTransformer>(level);
  ASSERT_NE(transformer, nullptr);
  EXPECT_EQ(transformer->GetId(), L"t");
  EXPECT_NEAR(transformer->GetPos().X, 300.0f, 0.01f);
  EXPECT_EQ(transformer->GetLevel(), &level);
  // The 40 is the template's diameter, while the id and position come from the record: the object
  // is built from both.
  EXPECT_NEAR(transformer->GetBody().GetSize().X, 40.0f, 0.01f);
  // The ready particles have to follow the object to its placed position instead of staying where
  // the template made them.
  EXPECT_NEAR(transformer->GetReadySystem().GetPosition().X, 300.0f, 0.01f);
}

}  // namespace q5::test
