// The editor's copy of a brick template: the current step and its bounds, the image for hit
// points, step indices, walking, swapping, adding, replacing and removing image steps, and copies
// that carry fresh effect data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/brick/EditorBrickTemplate.h"
#include "framework/base/TextConv.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"

namespace q5::be {
namespace {

using Steps = std::vector<std::pair<int, std::wstring>>;

// A template with max_hp `maxHp` and an image "i<step>" or the given id at each step.
CEditorBrickTemplatePtrT Make(int maxHp, const Steps& steps, int current) {
  // The editor's copy is built from a plain template whose maximum is already set, since a new
  // copy starts at that maximum. The current step comes last, after the images, so a test begins
  // at the step it names; a value outside 0 to maxHp would be clamped.
  q5::CBrickTemplate source;
  source.SetMaxHp(maxHp);
  CEditorBrickTemplatePtrT t(new CEditorBrickTemplate(source));
  for (const auto& step : steps) t->AddStepImage(q5::CVisualImage(step.second), step.first);
  t->SetCurrentStep(current);
  return t;
}

// Entries come out in the map's ascending key order, whatever order they were added in, so
// expected lists have to be written by rising step.
Steps Read(const CEditorBrickTemplate& t) {
  Steps steps;
  for (const auto& entry : t.GetImages()) steps.emplace_back(entry.first, entry.second.GetImageId());
  return steps;
}

// Flattens the steps to one string so that a failed comparison prints readable text: kOneThreeFive
// becomes "1:a 3:b 5:c ".
std::string Text(const Steps& steps) {
  std::string text;
  for (const auto& step : steps) text += std::to_string(step.first) + ":" + wz::misc::WideToAnsi(step.second) + " ";
  return text;
}

// The gaps are deliberate test ground: 1, 3 and 5 are keys, 2 and 4 lie between keys, 0 lies below
// every key and 6 above every key.
const Steps kOneThreeFive = {{1, L"a"}, {3, L"b"}, {5, L"c"}};

TEST(EditorBrickTemplate, TheCurrentStepStartsAtTheMaximumAndStaysWithinIt) {
  q5::CBrickTemplate source;
  source.SetMaxHp(4);
  CEditorBrickTemplate t(source);
  EXPECT_EQ(t.GetCurrentStep(), 4);
  // Pairs are the value set and the value expected: with a maximum of 4, -2 is raised to 0, 9 is
  // cut to 4, and 3 and 0 pass unchanged.
  for (const auto& c : std::vector<std::pair<int, int>>{{-2, 0}, {9, 4}, {3, 3}, {0, 0}}) {
    t.SetCurrentStep(c.first);
    EXPECT_EQ(t.GetCurrentStep(), c.second) << "set " << c.first;
  }
  // Lowering the maximum pulls the current step down with it, from 4 to 2. Raising it to 5 leaves
  // the step at 2, so the old position is not restored.
  t.SetCurrentStep(4);
  t.SetMaxHp(2);
  EXPECT_EQ(t.GetCurrentStep(), 2);
  t.SetMaxHp(5);
  EXPECT_EQ(t.GetCurrentStep(), 2);

  // With images present the bounds are still 0 and the maximum: -2 gives 0, not the lowest key 1.
  CEditorBrickTemplatePtrT maximumFive = Make(5, kOneThreeFive, 5);
  for (const auto& c : std::vector<std::pair<int, int>>{{-2, 0}, {9, 5}}) {
    maximumFive->SetCurrentStep(c.first);
    EXPECT_EQ(maximumFive->GetCurrentStep(), c.second) << "set " << c.first;
  }
}

TEST(EditorBrickTemplate, ImagesIndicesAndStepsByHitPoints) {
  CEditorBrickTemplatePtrT t = Make(5, kOneThreeFive, 5);
  struct Case {
    int hp;
    const wchar_t* image;
    int index;
  };
  // The image is the one with the highest key not above the hit points, or the lowest key's when
  // there is none. The index counts the keys below the hit points: 4 has 1 and 3 below it, so
  // index 2, while an exact 3 has only 1 below it, so index 1. Past the last key the index is 3,
  // one beyond the last entry.
  for (const Case& c : std::vector<Case>{{0, L"a", 0}, {-4, L"a", 0}, {1, L"a", 0}, {2, L"a", 1}, {3, L"b", 1},
                                         {4, L"b", 2}, {5, L"c", 2}, {6, L"c", 3}}) {
    ASSERT_NE(t->GetImageForHp(c.hp), nullptr) << c.hp;
    EXPECT_EQ(t->GetImageForHp(c.hp)->GetImageId(), c.image) << c.hp;
    EXPECT_EQ(t->GetStepIndex(c.hp), c.index) << c.hp;
  }
  // A position outside the entries, negative ones included, yields the maximum. Here the maximum
  // equals the last key, 5, so the two cases look alike until the maximum drops to 4 below and
  // position 7 returns 4.
  EXPECT_EQ(t->GetStepAt(0), 1);
  EXPECT_EQ(t->GetStepAt(2), 5);
  EXPECT_EQ(t->GetStepAt(3), 5);
  EXPECT_EQ(t->GetStepAt(-1), 5);
  t->SetMaxHp(4);
  EXPECT_EQ(t->GetStepAt(7), 4);
  // The virtual image is the current step's, so renderers of the copy draw it.
  t->SetCurrentStep(2);
  // Going through the base reference tests the virtual call. Step 2 falls between keys and takes
  // the image of key 1, while the top image is still that of key 5 although the maximum is now 4.
  const q5::CBrickTemplate& base = *t;
  ASSERT_NE(base.GetImage(), nullptr);
  EXPECT_EQ(base.GetImage()->GetImageId(), L"a");
  EXPECT_EQ(base.GetTopImage()->GetImageId(), L"c");

  // Without images the lookups return null and the index is -1, not 0, so callers must check
  // before using either. A position still maps to the maximum, 3.
  CEditorBrickTemplatePtrT empty = Make(3, {}, 3);
  EXPECT_EQ(empty->GetImageForHp(2), nullptr);
  EXPECT_EQ(empty->GetCurrentImage(), nullptr);
  EXPECT_EQ(empty->GetStepIndex(2), -1);
  EXPECT_EQ(empty->GetStepAt(0), 3);
}

TEST(EditorBrickTemplate, WalkingTheSteps) {
  CEditorBrickTemplatePtrT t = Make(5, kOneThreeFive, 5);
  EXPECT_TRUE(t->HasPrevStep());
  EXPECT_FALSE(t->HasNextStep());
  t->PrevStep();
  EXPECT_EQ(t->GetCurrentStep(), 3);
  t->PrevStep();
  EXPECT_EQ(t->GetCurrentStep(), 1);
  EXPECT_FALSE(t->HasPrevStep());
  EXPECT_TRUE(t->HasNextStep());
  // At either end a further step changes nothing: the walk neither wraps round nor leaves the
  // keys.
  t->PrevStep();
  EXPECT_EQ(t->GetCurrentStep(), 1);
  t->NextStep();
  EXPECT_EQ(t->GetCurrentStep(), 3);
  t->NextStep();
  EXPECT_EQ(t->GetCurrentStep(), 5);
  t->NextStep();
  EXPECT_EQ(t->GetCurrentStep(), 5);

  // Between keys: back goes to the step below, on to the step above.
  t->SetCurrentStep(4);
  t->PrevStep();
  EXPECT_EQ(t->GetCurrentStep(), 3);
  t->SetCurrentStep(2);
  t->NextStep();
  EXPECT_EQ(t->GetCurrentStep(), 3);
  // Below every key the lowest key is taken.
  t->SetCurrentStep(0);
  t->PrevStep();
  EXPECT_EQ(t->GetCurrentStep(), 1);

  // A step above the maximum is neither walked to nor counted as next.
  t->SetCurrentStep(5);
  // The lower maximum moves the current step from 5 to 3. The image at key 5 is not what stops the
  // walk; the bound is.
  t->SetMaxHp(3);
  EXPECT_EQ(t->GetCurrentStep(), 3);
  EXPECT_FALSE(t->HasNextStep());
  t->NextStep();
  EXPECT_EQ(t->GetCurrentStep(), 3);

  // One step: nothing to walk.
  CEditorBrickTemplatePtrT one = Make(5, {{2, L"a"}}, 2);
  EXPECT_FALSE(one->HasPrevStep());
  EXPECT_FALSE(one->HasNextStep());
  // Even from 5, with key 2 below, stepping back stays put when there is a single entry.
  one->SetCurrentStep(5);
  one->PrevStep();
  EXPECT_EQ(one->GetCurrentStep(), 5);
}

TEST(EditorBrickTemplate, SwappingMovesTheImagesNotTheKeys) {
  struct Case {
    const char* name;
    int current;
    bool next;
    Steps expected;
  };
  // The entry that swaps is the one at the current step or the nearest below it. Step 4 therefore
  // acts as step 3: with next, b and c change places; with prev, a and b do. Step 0 has no such
  // entry and leaves the images alone.
  for (const Case& c : std::vector<Case>{
           {"3 with next", 3, true, {{1, L"a"}, {3, L"c"}, {5, L"b"}}},
           {"between 3 and 5 with next", 4, true, {{1, L"a"}, {3, L"c"}, {5, L"b"}}},
           {"5 with next", 5, true, kOneThreeFive},
           {"below every key with next", 0, true, kOneThreeFive},
           {"3 with prev", 3, false, {{1, L"b"}, {3, L"a"}, {5, L"c"}}},
           {"5 with prev", 5, false, {{1, L"a"}, {3, L"c"}, {5, L"b"}}},
           {"between 3 and 5 with prev", 4, false, {{1, L"b"}, {3, L"a"}, {5, L"c"}}},
           {"1 with prev", 1, false, kOneThreeFive},
           {"below every key with prev", 0, false, kOneThreeFive},
       }) {
    CEditorBrickTemplatePtrT t = Make(6, kOneThreeFive, c.current);
    if (c.next)
      t->SwapImageWithNext();
    else
      t->SwapImageWithPrev();
    EXPECT_EQ(Text(Read(*t)), Text(c.expected)) << c.name;
  }
  // Above every key swapping back does nothing.
  CEditorBrickTemplatePtrT t = Make(5, {{1, L"a"}, {3, L"b"}}, 5);
  // Step 5 lies above key 3, yet the swap does not fall back on that entry, as it does from step 4
  // when key 5 exists.
  t->SwapImageWithPrev();
  EXPECT_EQ(Text(Read(*t)), Text({{1, L"a"}, {3, L"b"}}));
}

TEST(EditorBrickTemplate, AddingReplacingAndRemovingSteps) {
  struct Case {
    const char* name;
    int current;
    int op;  // 0 add, 1 replace, 2 remove
    int hp;
    Steps expected;
  };
  // Replace and remove act on the entry at or below the current step and, unlike swapping, fall
  // back on the first entry from step 0. Replacing may also move the key: from step 3 with 4 hit
  // points, key 3 disappears and key 4 holds the new image. If the target key belongs to another
  // entry, nothing changes.
  for (const Case& c : std::vector<Case>{
           {"add at a free step", 5, 0, 2, {{1, L"a"}, {2, L"n"}, {3, L"b"}, {5, L"c"}}},
           {"add at a used step adds nothing", 5, 0, 3, kOneThreeFive},
           {"replace at the current step", 3, 1, 3, {{1, L"a"}, {3, L"n"}, {5, L"c"}}},
           {"replace between keys is the entry below", 4, 1, 3, {{1, L"a"}, {3, L"n"}, {5, L"c"}}},
           {"replace moves to a free step", 3, 1, 4, {{1, L"a"}, {4, L"n"}, {5, L"c"}}},
           {"replace onto another step keeps everything", 3, 1, 5, kOneThreeFive},
           {"replace below every key is the first entry", 0, 1, 1, {{1, L"n"}, {3, L"b"}, {5, L"c"}}},
           {"remove the current entry", 3, 2, 0, {{1, L"a"}, {5, L"c"}}},
           {"remove between keys removes the one below", 4, 2, 0, {{1, L"a"}, {5, L"c"}}},
           {"remove below every key removes the first", 0, 2, 0, {{3, L"b"}, {5, L"c"}}},
       }) {
    CEditorBrickTemplatePtrT t = Make(6, kOneThreeFive, c.current);
    const q5::CVisualImage image(L"n");
    // One operation runs per row. Removal takes no hit points, so its rows carry an unused 0.
    if (c.op == 0) t->AddStepImage(image, c.hp);
    if (c.op == 1) t->ReplaceCurrentImage(image, c.hp);
    if (c.op == 2) t->RemoveCurrentImage();
    EXPECT_EQ(Text(Read(*t)), Text(c.expected)) << c.name;
  }
  CEditorBrickTemplatePtrT empty = Make(3, {}, 3);
  // Replacing needs an entry to replace: on an empty template it does not add one.
  empty->ReplaceCurrentImage(q5::CVisualImage(L"n"), 1);
  empty->RemoveCurrentImage();
  EXPECT_TRUE(empty->GetImages().empty());
}

// Loads effect settings before a template is built, because the brick element names its
// destruction effect by id alone.
class EditorBrickTemplateEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the body can rely on both
    // documents.
    ASSERT_TRUE(rig.LoadSettings(q5::test::EffectDefinitionsXml()));
    ASSERT_TRUE(rig.LoadSettings(q5::test::PossibleEffectsXml()));
  }
  q5::test::EffectRig rig;
};

TEST_F(EditorBrickTemplateEffects, CopiesAndClonesCarryFreshEffectDataAndTheStep) {
  q5::test::Element element(
      "<brick_template id=\"t\" max_hp=\"4\" destruction_effect=\"boom\" shape=\"2\" size=\"30 30\">"
      "<image hp=\"2\" image_id=\"x\"/>"
      "<effect id=\"e1\" type=\"phasing_effect\" phasing_period=\"500\"/>"
      "<effect id=\"e2\" type=\"float_effect\" period=\"900\"/></brick_template>");
  q5::CBrickTemplatePtrT source(new q5::CBrickTemplate(element.Get()));
  ASSERT_EQ(source->GetEffects().size(), 2u);
  CEditorBrickTemplatePtrT copy(new CEditorBrickTemplate(*source));
  EXPECT_EQ(copy->GetId(), L"t");
  EXPECT_EQ(copy->GetShape(), q5::CBrickTemplate::ShapeCircle);
  EXPECT_EQ(copy->GetCurrentStep(), 4);
  // Moving off the starting value 4 matters: a clone that merely began at its maximum would report
  // 4 instead of 1.
  copy->SetCurrentStep(1);
  q5::CBrickTemplatePtrT clone = copy->Clone();
  // Clone returns a base pointer, so the cast proves that the virtual call produced an editor
  // template and not a plain one.
  auto* editorClone = dynamic_cast<CEditorBrickTemplate*>(clone.get());
  ASSERT_NE(editorClone, nullptr);
  EXPECT_EQ(editorClone->GetCurrentStep(), 1);
  for (const q5::CBrickTemplate* t : {static_cast<const q5::CBrickTemplate*>(copy.get()), static_cast<const q5::CBrickTemplate*>(clone.get())}) {
    ASSERT_EQ(t->GetEffects().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      // Different pointers with equal content show a deep copy: changing the effect data of one
      // template cannot reach the source.
      EXPECT_NE(t->GetEffects()[i], source->GetEffects()[i]);
      EXPECT_TRUE(t->GetEffects()[i]->IsEqual(source->GetEffects()[i]));
    }
    EXPECT_EQ(t->GetImages().size(), 1u);
  }
  // The loop compares with the source only; this checks that the clone does not share data with
  // the copy it came from.
  EXPECT_NE(clone->GetEffects()[0], copy->GetEffects()[0]);
  // The destruction effect is kept apart from the effect list, whose size stays 2, so its copying
  // is checked separately.
  ASSERT_NE(source->GetDestroyEffect(), nullptr);
  ASSERT_NE(copy->GetDestroyEffect(), nullptr);
  EXPECT_NE(copy->GetDestroyEffect(), source->GetDestroyEffect());
  EXPECT_NE(clone->GetDestroyEffect(), copy->GetDestroyEffect());
}

}  // namespace
}  // namespace q5::be
