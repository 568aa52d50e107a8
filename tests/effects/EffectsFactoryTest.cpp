// The effects factory: registration (first wins, kept by the linker), creation by type name, by
// id from the "Effects" section, and from a given element, with their log lines.

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "framework/core/Settings.h"
#include "game/effects/Effect.h"
#include "game/effects/EffectsFactory.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

// Remembers the "tag" of the element it was loaded from.
class TaggedEffect : public CEffect {
 public:
  explicit TaggedEffect(const std::wstring& name) : CEffect(name) {}
  // Notes the tag and counts the call before handing over to the base class, whose result decides
  // whether loading succeeded.
  bool Load(const wz::core::CSettingsGroup& group) override {
    tag = group.GetValue(L"tag");
    ++loads;
    return CEffect::Load(group);
  }
  std::wstring tag;
  int loads = 0;
};

// A second, unrelated kind, so that a dynamic_cast can tell which creator was run.
class OtherEffect : public CEffect {
 public:
  explicit OtherEffect(const std::wstring& name) : CEffect(name) {}
};

// Objects at namespace scope in one file are constructed in the order they are written, so this
// registrar comes before the duplicate below. Swapping the two would make the other kind the owner
// of the name.
const CEffectKindRegistrar<TaggedEffect> taggedRegistrar(L"test_tagged_effect");
// A second creator under a registered name: the first stays.
const CEffectKindRegistrar<OtherEffect> duplicateRegistrar(L"test_tagged_effect");
const CEffectKindRegistrar<OtherEffect> otherRegistrar(L"test_other_effect");

// The id "shared" stands on three elements: one of another element name, then two effects whose
// tags differ, so the tag loaded shows which element was picked. "unregistered" and "untyped" are
// found by id but fail at their type.
const char* const kEffectsXml =
    "<Effects>"
    "<composite_particle id=\"shared\" type=\"test_other_effect\" tag=\"particles\"/>"
    "<effect id=\"shared\" type=\"test_tagged_effect\" tag=\"first\" name=\"first_name\"/>"
    "<effect id=\"shared\" type=\"test_tagged_effect\" tag=\"second\" name=\"second_name\"/>"
    "<effect id=\"unnamed\" type=\"test_tagged_effect\" tag=\"plain\"/>"
    "<effect id=\"unregistered\" type=\"test_missing_effect\"/>"
    "<effect id=\"untyped\" tag=\"none\"/>"
    "<effect id=\"other\" type=\"test_other_effect\"/>"
    "</Effects>";

// Gives null for a null effect as well as for another kind. The pointer owns nothing, so the
// effect passed in must stay alive while it is used.
TaggedEffect* AsTagged(const CEffectPtrT& effect) { return dynamic_cast<TaggedEffect*>(effect.get()); }

class EffectsFactory : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against an empty settings root.
  void SetUp() override { ASSERT_TRUE(rig.LoadSettings(kEffectsXml)); }

  q5::test::EffectRig rig;
  // The factory is shared by the whole program, so a type registered inside one test stays
  // registered for the tests after it.
  CEffectsFactory& factory = CEffectsFactory::Instance();
};

TEST_F(EffectsFactory, IsOneInstance) { EXPECT_EQ(&CEffectsFactory::Instance(), &factory); }

TEST_F(EffectsFactory, CreatesByTypeWithTheGivenNameAndTheFirstCreatorOfAName) {
  const CEffectPtrT tagged = factory.CreateByType(L"test_tagged_effect", L"given");
  ASSERT_NE(AsTagged(tagged), nullptr);  // not the second creator registered under the name
  EXPECT_EQ(tagged->GetName(), L"given");
  // The only reference is the local pointer; the factory keeps none of its own.
  EXPECT_EQ(tagged->GetRefCount(), 1);
  EXPECT_EQ(tagged->GetOwner(), nullptr);
  EXPECT_FALSE(tagged->IsFinished());
  // Creation by type does not load, so the name checked above can only come from the argument.
  EXPECT_EQ(AsTagged(tagged)->loads, 0);
  const CEffectPtrT other = factory.CreateByType(L"test_other_effect", L"");
  EXPECT_NE(dynamic_cast<OtherEffect*>(other.get()), nullptr);

  // A registration made later, here at run time, changes nothing either.
  factory.Register(L"test_other_effect", &CreateEffectOfKind<TaggedEffect>);
  // A null creator makes the type behave like an unknown one: the creation below gives null and
  // logs the same line.
  factory.Register(L"test_null_creator", nullptr);
  EXPECT_NE(dynamic_cast<OtherEffect*>(factory.CreateByType(L"test_other_effect", L"").get()), nullptr);
  wz::test::LogCapture log;
  EXPECT_EQ(factory.CreateByType(L"test_null_creator", L""), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot find effect of type \"test_null_creator\""));
}

// No registrar in this file names the type asked for. A linker may leave out an object file of a
// static library that nothing refers to, and the registrar in it would then never run, so a
// successful creation shows that the file was kept.
TEST_F(EffectsFactory, KeepsTheRegistrarsOfFilesNothingRefersTo) {
  const CEffectPtrT effect = factory.CreateByType(L"test_linked_only_effect", L"kept");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetName(), L"kept");
}

TEST_F(EffectsFactory, CreatesByIdFromTheFirstEffectElementOfThatId) {
  wz::test::LogCapture log;
  struct Case {
    const wchar_t* id;
    const wchar_t* tag;   // of the element loaded
    const wchar_t* name;  // the effect's name after loading
  } const cases[] = {
      {L"shared", L"first", L"first_name"},  // not the composite_particle, not the second effect
      {L"unnamed", L"plain", L""},
  };
  for (const Case& c : cases) {
    // The id is narrowed one character at a time, which works for plain ASCII ids such as these.
    SCOPED_TRACE(testing::Message() << "id " << std::string(c.id, c.id + std::wcslen(c.id)));
    const CEffectPtrT effect = factory.CreateAndLoadEffect(c.id);
    TaggedEffect* tagged = AsTagged(effect);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->tag, c.tag);
    // One creation loads the element exactly once; a second load would show here even though the
    // tag would be the same.
    EXPECT_EQ(tagged->loads, 1);
    EXPECT_EQ(effect->GetName(), c.name);
    EXPECT_EQ(effect->GetOwner(), nullptr);
  }
  EXPECT_NE(dynamic_cast<OtherEffect*>(factory.CreateAndLoadEffect(L"other").get()), nullptr);
  // The capture was opened before the first creation, so this covers the whole test: success logs
  // nothing.
  EXPECT_TRUE(log.Records().empty());
}

// An id that is found but has an unusable type is reported by its type alone, and an id that is
// not found by its id. "SHARED" fails although "shared" exists, so ids are compared with regard to
// case.
TEST_F(EffectsFactory, FailuresLogTheirOneLineAndGiveNull) {
  struct Case {
    const wchar_t* id;
    const wchar_t* line;
  } const cases[] = {
      {L"unregistered", L"Cannot find effect of type \"test_missing_effect\""},
      {L"untyped", L"Cannot find effect of type \"\""},
      {L"no_such_id", L"Cannot find effect with id \"no_such_id\""},
      {L"SHARED", L"Cannot find effect with id \"SHARED\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << std::string(c.id, c.id + std::wcslen(c.id)));
    // A new capture for each case keeps the count below free of lines from the case before.
    wz::test::LogCapture log;
    EXPECT_EQ(factory.CreateAndLoadEffect(c.id), nullptr);
    const auto records = log.Records();
    // Stops the test before the first record is read from what might be an empty list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, L"lua");
    EXPECT_EQ(records[0].level, 30);
    EXPECT_EQ(records[0].text, c.line);
  }
  wz::test::LogCapture log;
  EXPECT_EQ(factory.CreateByType(L"", L"x"), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot find effect of type \"\""));
}

TEST_F(EffectsFactory, CreatesFromTheElementItIsGiven) {
  // The id "shared" also exists in the rig's section, with the tag "first". Reading "given" below
  // proves that the passed element is used and no lookup by id takes place. The element is called
  // "item", so its own name does not matter either.
  wz::core::CSettings elsewhere;
  ASSERT_TRUE(elsewhere.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<list><item id=\"shared\" type=\"test_tagged_effect\" tag=\"given\" name=\"n\"/>"
      "<item type=\"test_missing_effect\"/></list>"));
  // The group belongs to the settings tree above, which has to outlive its use here.
  const wz::core::CSettingsGroup& list = elsewhere.GetChild(L"list");
  const CEffectPtrT effect = factory.CreateFromElement(list.GetFirstChild());
  ASSERT_NE(AsTagged(effect), nullptr);
  EXPECT_EQ(AsTagged(effect)->tag, L"given");
  EXPECT_EQ(AsTagged(effect)->loads, 1);
  EXPECT_EQ(effect->GetName(), L"n");

  wz::test::LogCapture log;
  EXPECT_EQ(factory.CreateFromElement(list.GetFirstChild().GetNextSibling()), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot find effect of type \"test_missing_effect\""));
}

TEST(EffectsFactoryWithoutSection, AnIdFindsNothing) {
  {
    // The block ends the rig's life before the second half, and the rig's destructor clears the
    // application services.
    q5::test::EffectRig rig;  // a settings root without "Effects"
    wz::test::LogCapture log;
    EXPECT_EQ(CEffectsFactory::Instance().CreateAndLoadEffect(L"shared"), nullptr);
    EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot find effect with id \"shared\""));
  }
  // With no services there is no settings root to search, and the lookup must fail with the same
  // log line rather than crash.
  wz::test::LogCapture log;  // no application at all
  EXPECT_EQ(CEffectsFactory::Instance().CreateAndLoadEffect(L"shared"), nullptr);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot find effect with id \"shared\""));
}

}  // namespace
}  // namespace q5
