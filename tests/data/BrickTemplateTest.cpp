// Brick templates: the fields read from "brick_template" elements and the setters' rules (image
// steps, sizes by shape, clamps), the image for a number of hit points, the destruction effect,
// the exact text Save writes, a save read back, deep copies, and numbers that do not read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/BaseEffectData.h"
#include "game/data/BrickTemplate.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

using test::Element;
using test::KindOf;

// The tests build templates from short XML texts and check what the getters return. FromXml parses
// one element and hands it to the constructor; the element is gone when it returns, so the
// template has to stand on its own. SavedText goes the other way and gives the text Save writes,
// which is compared exactly or fed to FromXml again. The fixture loads the effect definitions
// first, because templates name their effects by id.
CBrickTemplatePtrT FromXml(const std::string& xml) {
  Element element(xml);
  return CBrickTemplatePtrT(new CBrickTemplate(element.Get()));
}

// What Save writes under a parent element, without the parent's own lines.
std::string SavedText(const CBrickTemplate& brickTemplate) {
  wz::misc::CXmlWriter writer(false);
  {
    // The inner scope ends this element before the buffer is copied, so that its closing tag,
    // which is searched for below, is already written.
    wz::misc::CXmlElement parent(&writer, "parent");
    brickTemplate.Save(&parent);
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  // The writer allocates the buffer and the caller frees it with std::free. The text is copied
  // into a string first, using the size and not a terminator.
  EXPECT_TRUE(writer.CopyToBuffer(buffer, size));
  std::string text(buffer ? buffer : "", size);
  std::free(buffer);
  // The first line end closes the parent's opening line and the last "</parent>" starts its
  // closing one; what lies between is the template's own text.
  const std::size_t start = text.find('\n');
  const std::size_t end = text.rfind("</parent>");
  // If either mark is missing the whole text is returned, so a failing comparison shows what was
  // written instead of throwing.
  return start == std::string::npos || end == std::string::npos ? text : text.substr(start + 1, end - start - 1);
}

// The hit-point steps that have an image, in ascending order because they are the keys of the
// image map.
std::vector<int> Steps(const CBrickTemplate& t) {
  std::vector<int> steps;
  for (const auto& entry : t.GetImages()) steps.push_back(entry.first);
  return steps;
}

class BrickTemplateTest : public ::testing::Test {
 protected:
  // Both sets must be in place before a test builds a template, since ids such as 'boom' or
  // 'brick_gem_predraw_effect' are turned into effects while the element is read.
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    ASSERT_TRUE(rig.LoadSettings(test::PossibleEffectsXml()));
  }
  test::EffectRig rig;
};

TEST_F(BrickTemplateTest, ImageStepsCountOnAndStayWithinTheHitPoints) {
  // An hp that is missing or 0 means one above the highest step so far, starting at 1, and the
  // result is held within 0 to max_hp. So after step 2 an hp of 0 gives 3, a fourth image at
  // max_hp 3 lands on 3 again, 9 becomes 3 and -4 becomes 0.
  struct Case {
    const char* name;
    const char* images;
    std::vector<int> steps;
    // The image GetImage must return, the one at the highest step. In the out-of-order case that
    // is "a" at step 3, although "b" was read last.
    const char* idAtTop;
  } cases[] = {
      {"three without hp", "<image image_id='a'/><image image_id='b'/><image image_id='c'/>", {1, 2, 3}, "c"},
      {"a fourth replaces the third",
       "<image image_id='a'/><image image_id='b'/><image image_id='c'/><image image_id='d'/>", {1, 2, 3}, "d"},
      {"hp above max_hp", "<image hp='9' image_id='a'/>", {3}, "a"},
      {"negative hp", "<image hp='-4' image_id='a'/>", {0}, "a"},
      {"hp 0 after a step", "<image hp='2' image_id='a'/><image hp='0' image_id='b'/>", {2, 3}, "b"},
      {"explicit steps out of order", "<image hp='3' image_id='a'/><image hp='1' image_id='b'/>", {1, 3}, "a"},
  };
  for (const Case& c : cases) {
    // max_hp is 3 for each case, the upper bound the steps are held to.
    CBrickTemplatePtrT t = FromXml(std::string("<brick_template id='t' max_hp='3'>") + c.images + "</brick_template>");
    EXPECT_EQ(Steps(*t), c.steps) << c.name;
    ASSERT_NE(t->GetImage(), nullptr) << c.name;
    EXPECT_EQ(t->GetImage()->GetImageId(), wz::misc::AnsiToWide(c.idAtTop)) << c.name;
  }
  // A step next to the largest one possible does not wrap around.
  CBrickTemplatePtrT big = FromXml(
      "<brick_template max_hp='2147483647'><image hp='2147483647' image_id='a'/><image image_id='b'/></brick_template>");
  // The second image asks for the step after 2147483647, the largest int. It stays there and
  // replaces the first, where a plain addition would overflow.
  EXPECT_EQ(Steps(*big), std::vector<int>({2147483647}));
  EXPECT_EQ(big->GetImage()->GetImageId(), L"b");
}

TEST_F(BrickTemplateTest, TheHeightFollowsTheShape) {
  // A circle takes its width as height. A triangle takes the width times the square root of 3,
  // halved, so 40 gives 34.641 and the written 10 is ignored. A rectangle keeps both numbers.
  // Negative values become 0 before the height is derived, so a circle of -3 is 0 by 0.
  struct Case {
    const char* xml;
    int shape;
    float width, height;
  } cases[] = {
      {"<brick_template shape='2' size='40 10'/>", 2, 40.0f, 40.0f},
      {"<brick_template shape='1' size='40 10'/>", 1, 40.0f, 34.641f},
      {"<brick_template shape='0' size='-5 -5'/>", 0, 0.0f, 0.0f},
      {"<brick_template shape='0' size='50 26'/>", 0, 50.0f, 26.0f},
      {"<brick_template shape='7' size='40 10'/>", 7, 40.0f, 34.641f},
      {"<brick_template shape='2' size='-3 10'/>", 2, 0.0f, 0.0f},
      {"<brick_template/>", 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CBrickTemplatePtrT t = FromXml(c.xml);
    // A shape number outside the named ones is kept as read: 7 stays 7, and its height is worked
    // out as for a triangle.
    EXPECT_EQ(static_cast<int>(t->GetShape()), c.shape) << c.xml;
    // Compared with a tolerance because 34.641 is a rounded value.
    EXPECT_NEAR(t->GetShapeSize().X, c.width, 1e-3) << c.xml;
    EXPECT_NEAR(t->GetShapeSize().Y, c.height, 1e-3) << c.xml;
  }
  // The size follows the shape in force when it is set; changing the shape later keeps it.
  CBrickTemplate t;
  // A newly made template is a rectangle, so the height of 10 is kept here.
  t.SetShapeSize(wz::misc::Vector<float>(40.0f, 10.0f));
  t.SetShape(CBrickTemplate::ShapeCircle);
  EXPECT_EQ(t.GetShapeSize(), wz::misc::Vector<float>(40.0f, 10.0f));
  // Now the shape is a circle, so the very same call gives 40 by 40. Code that changes the shape
  // must set the size again if the height should follow.
  t.SetShapeSize(wz::misc::Vector<float>(40.0f, 10.0f));
  EXPECT_EQ(t.GetShapeSize(), wz::misc::Vector<float>(40.0f, 40.0f));
}

TEST_F(BrickTemplateTest, ValuesAreClampedAndAbsentOnesReadAsZero) {
  // Each value lies outside its range and moves to the nearest bound: light_k 1.7 to 1, mass -2 to
  // 0, and both hit-point values up to 1.
  CBrickTemplatePtrT clamped = FromXml("<brick_template light_k='1.7' mass='-2' max_hp='0' hp_from_hard_side='-3'/>");
  EXPECT_EQ(clamped->GetLightCoefficient(), 1.0f);
  EXPECT_EQ(clamped->GetMass(), 0.0f);
  EXPECT_EQ(clamped->GetMaxHp(), 1);
  EXPECT_EQ(clamped->GetHpFromHardSide(), 1);

  // A missing attribute is read as 0 and then goes through the same clamps, so max_hp and
  // hp_from_hard_side come out as 1 while light_k and mass stay 0.
  CBrickTemplatePtrT omitted = FromXml("<brick_template id='x'/>");
  EXPECT_EQ(omitted->GetMaxHp(), 1);
  EXPECT_EQ(omitted->GetLightCoefficient(), 0.0f);
  EXPECT_EQ(omitted->GetHpFromHardSide(), 1);
  EXPECT_EQ(omitted->GetMass(), 0.0f);
  EXPECT_EQ(omitted->GetSetting(), L"");

  // The default constructor has its own values, which are not those of an element without
  // attributes: max_hp is 3 and not 1, mass 1 and not 0, and the size 50 by 26 and not 0 by 0.
  const CBrickTemplate made;
  EXPECT_EQ(made.GetMaxHp(), 3);
  EXPECT_EQ(made.GetLightCoefficient(), 1.0f);
  EXPECT_EQ(made.GetHpFromHardSide(), 20);
  EXPECT_EQ(made.GetMass(), 1.0f);
  EXPECT_EQ(made.GetShapeSize(), wz::misc::Vector<float>(50.0f, 26.0f));
  EXPECT_EQ(made.GetShape(), CBrickTemplate::ShapeRectangle);
  EXPECT_EQ(made.GetPhysicalState(), CBrickTemplate::PhysicalDynamic);
  // Null for a template made in code. One read from XML without a destruction effect gets an
  // object of the kind "empty" instead, so code must be ready for both.
  EXPECT_EQ(made.GetDestroyEffect(), nullptr);
  EXPECT_EQ(made.GetImage(), nullptr);

  CBrickTemplatePtrT all = FromXml(
      "<brick_template id='all' shape='1' size='20 5' max_hp='4' mass='2.5' angle='0.25' score='-7' flag='-1'"
      " light_k='0.5' physical_state='9' move_restraint='1 -2' hp_from_hard_side='6' feed_back='fb' sound='s'"
      " invulnerable_sound='is'/>");
  EXPECT_EQ(all->GetId(), L"all");
  EXPECT_EQ(all->GetMaxHp(), 4);
  EXPECT_EQ(all->GetMass(), 2.5f);
  EXPECT_EQ(all->GetAngle(), 0.25f);
  EXPECT_EQ(all->GetScore(), -7);
  // The flags are unsigned but the text may be negative: -1 sets all 32 bits.
  EXPECT_EQ(all->GetFlags(), 0xFFFFFFFFu);
  EXPECT_EQ(all->GetLightCoefficient(), 0.5f);
  // A state outside the named ones is not clamped either; 9 is kept as it was read.
  EXPECT_EQ(static_cast<int>(all->GetPhysicalState()), 9);
  EXPECT_EQ(all->GetRestrainDirection(), wz::misc::Vector<float>(1.0f, -2.0f));
  EXPECT_EQ(all->GetHpFromHardSide(), 6);
  EXPECT_EQ(all->GetFeedBack(), L"fb");
  EXPECT_EQ(all->GetSound(), L"s");
  EXPECT_EQ(all->GetInvulnerableSound(), L"is");
}

TEST_F(BrickTemplateTest, TheImageForHitPointsIsTheHighestStepNotAboveThem) {
  // The image chosen is the one with the highest step that is not above the hit points. With steps
  // 3 and 5, hp 4 gives "three", hp 9 gives "five" and hp 2 gives nothing.
  struct Case {
    const char* images;
    int hp;
    const char* expected;  // null: no image
  } cases[] = {
      {"<image hp='1' image_id='one'/><image hp='3' image_id='three'/>", 2, "one"},
      {"<image hp='3' image_id='three'/><image hp='5' image_id='five'/>", 2, nullptr},
      {"<image hp='3' image_id='three'/><image hp='5' image_id='five'/>", 5, "five"},
      {"<image hp='3' image_id='three'/><image hp='5' image_id='five'/>", 4, "three"},
      {"<image hp='3' image_id='three'/><image hp='5' image_id='five'/>", 9, "five"},
      {"<image hp='0' image_id='zero'/>", 0, nullptr},  // hp 0 means "next": step 1
      {"<image hp='-1' image_id='zero'/>", 0, "zero"},
      {"", 1, nullptr},
  };
  // A maximum of 5 leaves the steps 3 and 5 unclamped, so the table tests the choice of image
  // alone.
  for (const Case& c : cases) {
    CBrickTemplatePtrT t = FromXml(std::string("<brick_template max_hp='5'>") + c.images + "</brick_template>");
    // May be null when the lowest step is above the hit points or the template has no image, so
    // callers must check it.
    const CVisualImage* image = t->GetImageForHp(c.hp);
    if (!c.expected) {
      EXPECT_EQ(image, nullptr) << c.images << " hp " << c.hp;
    } else {
      ASSERT_NE(image, nullptr) << c.images << " hp " << c.hp;
      EXPECT_EQ(image->GetImageId(), wz::misc::AnsiToWide(c.expected)) << c.images << " hp " << c.hp;
    }
  }
}

TEST_F(BrickTemplateTest, ImageColoursAndRectanglesAreRead) {
  CBrickTemplatePtrT t = FromXml(
      "<brick_template max_hp='5'><image hp='1' color='-1' rect='1 2 3 4'/><image hp='2' color='#128 10 20'/>"
      "<image hp='3'/><image hp='4' color='16711680'/></brick_template>");
  const auto& images = t->GetImages();
  // The colour may be written as one signed number, the packed 32-bit value: -1 is 0xFFFFFFFF.
  EXPECT_EQ(images.at(1).GetImage().GetColor().GetPacked(), 0xFFFFFFFFu);
  EXPECT_EQ(images.at(1).GetImage().GetRect(), wz::misc::Rect<float>(1, 2, 3, 4));
  // The "#" form lists alpha, red, green and blue as decimal numbers. The text "#128 10 20" leaves
  // out blue, and the missing part becomes 255.
  const wz::graphics::Color c2 = images.at(2).GetImage().GetColor();
  EXPECT_EQ(c2.a, 128);
  EXPECT_EQ(c2.r, 10);
  EXPECT_EQ(c2.g, 20);
  EXPECT_EQ(c2.b, 255);
  // A missing colour is packed 0, which also means alpha 0, and not opaque white.
  EXPECT_EQ(images.at(3).GetImage().GetColor().GetPacked(), 0u);
  // 16711680 is 0x00FF0000: red at its full value with alpha 0, since the packed number is taken
  // as it is.
  EXPECT_EQ(images.at(4).GetImage().GetColor().GetPacked(), 0x00FF0000u);
}

TEST_F(BrickTemplateTest, WithoutDestructionOrGemEffectTheDestructionEffectIsEmpty) {
  CBrickTemplatePtrT t = FromXml("<brick_template id='t'/>");
  // Not null even though the element names no effect, unlike in a template made with the default
  // constructor.
  ASSERT_NE(t->GetDestroyEffect(), nullptr);
  EXPECT_EQ(KindOf(t->GetDestroyEffect().get()), "empty");
  EXPECT_TRUE(t->GetEffects().empty());
  // The attribute is written even when there is no effect, with an empty value.
  EXPECT_NE(SavedText(*t).find(" destruction_effect=\"\" "), std::string::npos) << SavedText(*t);

  CBrickTemplatePtrT boom = FromXml("<brick_template id='t' destruction_effect='boom'/>");
  EXPECT_EQ(KindOf(boom->GetDestroyEffect().get()), "destruction");
  EXPECT_EQ(boom->GetDestroyEffect()->GetId(), L"boom");

  // Only a gem effect: the factory makes the destruction effect from it too, and the gem effect
  // is listed.
  CBrickTemplatePtrT gem = FromXml("<brick_template id='t' gem_effect='brick_gem_predraw_effect'/>");
  // The gem effect has two uses here: its id stands in as the destruction effect, and it becomes
  // the first entry of the effect list.
  EXPECT_EQ(gem->GetDestroyEffect()->GetId(), L"brick_gem_predraw_effect");
  ASSERT_EQ(gem->GetEffects().size(), 1u);
  EXPECT_EQ(KindOf(gem->GetEffects()[0].get()), "image");

  CBrickTemplatePtrT both = FromXml("<brick_template id='t' destruction_effect='boom' gem_effect='gem_under'/>");
  // When both attributes are given, the destruction effect comes from its own attribute and the
  // gem effect is just listed.
  EXPECT_EQ(both->GetDestroyEffect()->GetId(), L"boom");
  ASSERT_EQ(both->GetEffects().size(), 1u);
  EXPECT_EQ(both->GetEffects()[0]->GetId(), L"gem_under");
}

TEST_F(BrickTemplateTest, SaveWritesTheAttributesInOrderThenImagesThenEffectsThenWhatItDoesNotRead) {
  CBrickTemplatePtrT t = FromXml(
      "<brick_template id='t' shape='0' size='50 26' max_hp='2' mass='1' angle='0.5' score='100' flag='5'"
      " light_k='0.25' physical_state='3' move_restraint='0 1' hp_from_hard_side='7' feed_back='fb' sound='hit'"
      " invulnerable_sound='clank'>"
      "<image hp='2' image_id='b' rect='0 0 50 26' color='#255 255 255 255'/>"
      "<image hp='1' image_id='a' rect='1.5 2 48 24' color='#128 1 2 3'/>"
      "<unknown x='1'/>"
      "<effect id='ph' type='phasing_effect' phasing_period='300' phasing_alpha='40' phasing_alpha_change_time='20'"
      " phasing_time_offset='0'/>"
      "</brick_template>");
  // The images come out by step, 1 before 2, although the source has them the other way round, and
  // the unknown element moves behind the effect. Whole numbers are written bare and fractions with
  // three decimals, as 0.5 becomes "0.500". Colours are written as signed packed numbers: "#128 1
  // 2 3" is 0x80010203, which is -2147417597.
  const std::string expected =
      "<brick_template id=\"t\" shape=\"0\" size=\"50 26\" max_hp=\"2\" mass=\"1\" angle=\"0.500\" score=\"100\" "
      "flag=\"5\" light_k=\"0.250\" physical_state=\"3\" move_restraint=\"0 1\" hp_from_hard_side=\"7\" "
      "feed_back=\"fb\" destruction_effect=\"\" sound=\"hit\" invulnerable_sound=\"clank\" >\n"
      "<image hp=\"1\" image_id=\"a\" rect=\"1.500 2 48 24\" color=\"-2147417597\" />\n"
      "<image hp=\"2\" image_id=\"b\" rect=\"0 0 50 26\" color=\"-1\" />\n"
      "<effect id=\"ph\" type=\"phasing_effect\" phasing_period=\"300\" phasing_alpha=\"40\" "
      "phasing_alpha_change_time=\"20\" phasing_time_offset=\"0\" />\n"
      "<unknown x=\"1\" />\n"
      "</brick_template>\n";
  EXPECT_EQ(SavedText(*t), expected);
}

TEST_F(BrickTemplateTest, ASavedTemplateReadsBackTheSame) {
  // The fractions fit the three decimals that Save writes and are exact as floats, so the values
  // can be compared for equality below.
  CBrickTemplatePtrT original = FromXml(
      "<brick_template id='round' shape='2' size='30 30' max_hp='3' mass='0.75' angle='1.25' score='12' flag='6'"
      " light_k='0.5' physical_state='2' move_restraint='0.5 -1' hp_from_hard_side='4' feed_back='fb'"
      " destruction_effect='boom' sound='s' invulnerable_sound='is' gem_effect='brick_gem_predraw_effect'>"
      "<image image_id='a' rect='1 2 3 4' color='-1'/><image image_id='b' color='#10 20 30 40'/>"
      "<effect id='ph' type='phasing_effect' phasing_period='300' phasing_alpha='40'/>"
      "<predefined_effect id='sparks'/>"
      "</brick_template>");
  const std::string saved = SavedText(*original);
  // The gem effect is saved as a child element. If the attribute were written as well, a reload
  // could list the effect twice.
  EXPECT_EQ(saved.find("gem_effect"), std::string::npos) << saved;
  CBrickTemplatePtrT again = FromXml(saved);
  // Saving what was read back gives the same text, so repeated loads and saves do not drift.
  EXPECT_EQ(SavedText(*again), saved);

  EXPECT_EQ(again->GetId(), original->GetId());
  EXPECT_EQ(again->GetShape(), original->GetShape());
  EXPECT_EQ(again->GetShapeSize(), original->GetShapeSize());
  EXPECT_EQ(again->GetMaxHp(), original->GetMaxHp());
  EXPECT_EQ(again->GetMass(), original->GetMass());
  EXPECT_EQ(again->GetAngle(), original->GetAngle());
  EXPECT_EQ(again->GetScore(), original->GetScore());
  EXPECT_EQ(again->GetFlags(), original->GetFlags());
  EXPECT_EQ(again->GetLightCoefficient(), original->GetLightCoefficient());
  EXPECT_EQ(again->GetPhysicalState(), original->GetPhysicalState());
  EXPECT_EQ(again->GetRestrainDirection(), original->GetRestrainDirection());
  EXPECT_EQ(again->GetHpFromHardSide(), original->GetHpFromHardSide());
  EXPECT_EQ(again->GetFeedBack(), original->GetFeedBack());
  EXPECT_EQ(again->GetSound(), original->GetSound());
  EXPECT_EQ(again->GetInvulnerableSound(), original->GetInvulnerableSound());
  ASSERT_NE(again->GetDestroyEffect(), nullptr);
  // Compared by content, since each template holds its own effect object.
  EXPECT_TRUE(again->GetDestroyEffect()->IsEqual(original->GetDestroyEffect()->Clone()));

  // Must hold before the loop, because at(step) throws for a step that is missing.
  ASSERT_EQ(Steps(*again), Steps(*original));
  for (const auto& [step, image] : original->GetImages()) {
    const CVisualImage& read = again->GetImages().at(step);
    EXPECT_EQ(read.GetImageId(), image.GetImageId()) << step;
    EXPECT_EQ(read.GetImage().GetRect(), image.GetImage().GetRect()) << step;
    EXPECT_EQ(read.GetImage().GetColor().GetPacked(), image.GetImage().GetColor().GetPacked()) << step;
  }
  // The gem effect read from "gem_effect" comes back as a child, in the same place of the list.
  ASSERT_EQ(original->GetEffects().size(), 3u);
  ASSERT_EQ(again->GetEffects().size(), original->GetEffects().size());
  for (std::size_t i = 0; i < original->GetEffects().size(); ++i)
    EXPECT_TRUE(again->GetEffects()[i]->IsEqual(original->GetEffects()[i])) << i;
  // The gem effect keeps the first place, so effects that are handled in list order stay in the
  // same order after a save.
  EXPECT_EQ(KindOf(again->GetEffects()[0].get()), "image");
}

TEST_F(BrickTemplateTest, CopiesAreDeep) {
  CBrickTemplatePtrT original = FromXml(
      "<brick_template id='o' max_hp='2' destruction_effect='boom'><image image_id='a'/>"
      "<effect id='ph' type='phasing_effect' phasing_period='300'/></brick_template>");
  // The setting name does not come from the XML, so it is set by hand to show that copies carry
  // it.
  original->SetSetting(L"S");
  const CBrickTemplatePtrT clone = original->Clone();
  CBrickTemplate assigned;
  assigned = *original;
  // Clone and assignment go through the same checks, so neither way of copying can lose a field
  // unnoticed.
  for (const CBrickTemplate* copy : std::vector<const CBrickTemplate*>{clone.get(), &assigned}) {
    EXPECT_EQ(copy->GetId(), L"o");
    EXPECT_EQ(copy->GetSetting(), L"S");
    EXPECT_EQ(copy->GetMaxHp(), 2);
    ASSERT_EQ(copy->GetEffects().size(), 1u);
    // A different object with equal content. If the pointer were shared, a change to the copy's
    // effect would reach the original.
    EXPECT_NE(copy->GetEffects()[0], original->GetEffects()[0]);
    EXPECT_TRUE(copy->GetEffects()[0]->IsEqual(original->GetEffects()[0]));
    ASSERT_NE(copy->GetDestroyEffect(), nullptr);
    EXPECT_NE(copy->GetDestroyEffect(), original->GetDestroyEffect());
    EXPECT_EQ(copy->GetDestroyEffect()->GetId(), L"boom");
    ASSERT_NE(copy->GetImage(), nullptr);
    // The image lies inside each template's own map, so the addresses must differ while the id
    // stays the same.
    EXPECT_NE(copy->GetImage(), original->GetImage());
    EXPECT_EQ(copy->GetImage()->GetImageId(), L"a");
    EXPECT_EQ(SavedText(*copy), SavedText(*original));
  }
  // Changing the copy leaves the original alone.
  clone->SetMaxHp(9);
  // Makes the clone's list longer; the original must still have a single effect.
  clone->AddEffect(clone->GetEffects()[0]);
  EXPECT_EQ(original->GetMaxHp(), 2);
  EXPECT_EQ(original->GetEffects().size(), 1u);
  // Self-assignment keeps everything.
  assigned = assigned;
  EXPECT_EQ(SavedText(assigned), SavedText(*original));
  // A null destruction effect stays null in a copy.
  CBrickTemplate plain;
  // Copying must test for null before it clones the destruction effect.
  plain.SetDestroyEffect(nullptr);
  EXPECT_EQ(CBrickTemplate(plain).GetDestroyEffect(), nullptr);
}

TEST_F(BrickTemplateTest, NumbersThatDoNotReadCountAsAbsentAndAreLogged) {
  // Each text fails in its own way: no number at all, text after the digits, a fraction where a
  // whole number is needed, or a value out of range. 4294967296 is one more than 32 bits hold, and
  // 1e300 fits a double but not a float. "nan" and "inf" are refused although common number
  // parsers accept them.
  struct Case {
    const char* attribute;
    const char* text;
  } cases[] = {
      {"max_hp", "abc"},         {"max_hp", "99999999999"}, {"shape", "1.5"},      {"score", "12abc"},
      {"flag", "4294967296"},    {"physical_state", "x"},   {"hp_from_hard_side", "--1"},
      {"mass", "nan"},           {"mass", "inf"},           {"angle", "1e999"},    {"light_k", "half"},
      {"size", "1e300 5"},       {"move_restraint", "1 1e300"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a message from an earlier one cannot satisfy the check at
    // the end.
    wz::test::LogCapture log;
    std::string xml = "<brick_template id='bad' ";
    for (const char* good : {"max_hp='3'", "score='5'", "light_k='1'", "mass='1'"}) {
      // Leaves out the valid attribute of the same name, because an element with the same
      // attribute twice is not well-formed XML. For max_hp this drops "max_hp='3'" and keeps the
      // other three.
      if (std::string(good).rfind(std::string(c.attribute) + "=", 0) != 0) xml += std::string(good) + " ";
    }
    xml += std::string(c.attribute) + "='" + c.text + "'><image hp='2' image_id='kept'/></brick_template>";
    CBrickTemplatePtrT t;
    // A bad number must not stop the load. The pointer is declared outside so that it can still be
    // used after the macro.
    ASSERT_NO_THROW(t = FromXml(xml)) << xml;
    EXPECT_EQ(t->GetId(), L"bad") << xml;
    // A nan or infinity that got through would spread into later calculations, so the float fields
    // are checked whichever attribute was bad.
    EXPECT_TRUE(std::isfinite(t->GetMass()) && std::isfinite(t->GetAngle()) && std::isfinite(t->GetShapeSize().X) &&
                std::isfinite(t->GetShapeSize().Y) && std::isfinite(t->GetRestrainDirection().Y))
        << xml;
    // Everything else still loads.
    ASSERT_NE(t->GetImage(), nullptr) << xml;
    EXPECT_EQ(t->GetImage()->GetImageId(), L"kept") << xml;
    // The message names the template, the attribute and the text as written. For a pair such as
    // "1e300 5" it quotes the whole value, not just the bad half.
    const std::wstring line = L"Brick template \"bad\": attribute \"" + wz::misc::AnsiToWide(c.attribute) +
                              L"\" of element \"brick_template\" is not a number (\"" + wz::misc::AnsiToWide(c.text) +
                              L"\"), read as absent";
    EXPECT_TRUE(log.Contains(L"lua", 20, line)) << xml;
  }
  // The attribute reads as absent: max_hp 1, light_k 0, mass 0.
  EXPECT_EQ(FromXml("<brick_template max_hp='x'/>")->GetMaxHp(), 1);
  EXPECT_EQ(FromXml("<brick_template light_k='nan'/>")->GetLightCoefficient(), 0.0f);
  // Minus infinity counts as absent and is not clamped from below; either way the mass is 0, so it
  // is the log line above that tells the two apart.
  EXPECT_EQ(FromXml("<brick_template mass='-inf'/>")->GetMass(), 0.0f);
  // In an image: the step reads as absent ("next"), the rectangle's bad field as 0.
  wz::test::LogCapture log;
  CBrickTemplatePtrT image = FromXml("<brick_template max_hp='3'><image hp='two' rect='1 1e300 3 4'/></brick_template>");
  // An hp that does not read counts as missing, so the image takes the next step, which is 1 in an
  // empty map.
  EXPECT_EQ(Steps(*image), std::vector<int>({1}));
  // Just the bad field becomes 0; the three numbers around it keep their places.
  EXPECT_EQ(image->GetImages().at(1).GetImage().GetRect(), wz::misc::Rect<float>(1, 0, 3, 4));
  EXPECT_TRUE(log.Contains(L"lua", 20,
                           L"Brick template \"\": attribute \"hp\" of element \"image\" is not a number (\"two\"), read "
                           L"as absent"));
}

}  // namespace
}  // namespace q5
