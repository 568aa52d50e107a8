// Effect data: the factory's outcome for every XML form, loading with its clamps and the type
// rule, the possible-effects defaults, the saved text, comparison and copies.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/effects/EffectDataSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/effects/EffectRig.h"

namespace q5 {
namespace {

using test::Element;
using test::KindOf;
using test::Saved;

// Keeps one char of each wide character, which is enough for the ASCII ids and types compared
// below. The unnamed namespace lets other test files have a function of the same name.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class EffectData : public ::testing::Test {
 protected:
  // The definitions and the textures must be in place before a test makes effect data, since
  // loading an image resolves its texture at once. A failed assertion here keeps the test body
  // from running.
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    ASSERT_TRUE(scene.ok);
    scene.AddTexture("gem", 20, 10, 0xFFFF0000u);
    scene.AddTexture("other", 4, 4, 0xFF00FF00u);
  }

  // The settings rig is created before the scene and destroyed after it, because members are
  // destroyed in reverse order.
  test::EffectRig rig;
  test::EffectScene scene;
};

TEST_F(EffectData, FactoryChoosesTheKindByTheFormAndTheTypeTexts) {
  // "kind" is the class that was really built, as KindOf names it, while "id" and "type" are the
  // texts the data reports. They are separate because a type text does not prove the class.
  struct Case {
    const char* xml;
    const char* kind;
    const char* id;
    const char* type;
  };
  // An "effect" is chosen by its type text, a "predefined_effect" by the definition its id names,
  // and other elements by the owner's attributes. There a destruction attribute wins over a gem
  // attribute, and an empty one counts as absent. "phase_def" exists but describes a phasing
  // effect, which a reference does not accept, so the result is empty, just as for an unknown id.
  const Case cases[] = {
      {"<effect id=\"p\" type=\"phasing_effect\"/>", "phasing", "p", "phasing_effect"},
      {"<effect id=\"l\" type=\"light_effect\"/>", "light", "l", "light_effect"},
      {"<effect id=\"f\" type=\"float_effect\"/>", "float", "f", "float_effect"},
      // Particle data come only from references.
      {"<effect id=\"sparks\" type=\"particle_effect\"/>", "empty", "", ""},
      {"<effect id=\"g\" type=\"gem_brick_effect\"/>", "empty", "", ""},
      {"<effect id=\"x\"/>", "empty", "", ""},
      {"<predefined_effect id=\"sparks\"/>", "particle", "sparks", "particle_effect"},
      {"<predefined_effect id=\"gem_under\"/>", "image", "gem_under", "gem_brick_effect"},
      {"<predefined_effect id=\"no_such_definition\"/>", "empty", "", ""},
      {"<predefined_effect id=\"phase_def\"/>", "empty", "", ""},
      {"<predefined_effect/>", "empty", "", ""},
      // A reference ignores a destruction attribute.
      {"<predefined_effect id=\"sparks\" destruction_effect=\"boom\"/>", "particle", "sparks", "particle_effect"},
      {"<brick_template destruction_effect=\"boom\" gem_effect=\"brick_gem_predraw_effect\"/>", "destruction", "boom",
       "destruction_effect"},
      {"<brick_template gem_effect=\"brick_gem_predraw_effect\"/>", "image", "brick_gem_predraw_effect",
       "gem_brick_effect"},
      {"<brick_template destruction_effect=\"\" gem_effect=\"gem_under\"/>", "image", "gem_under", "gem_brick_effect"},
      {"<brick_template gem_effect=\"no_such_definition\"/>", "empty", "", ""},
      {"<brick_template gem_effect=\"phase_def\"/>", "empty", "", ""},
      {"<brick_template destruction_effect=\"\" gem_effect=\"\"/>", "empty", "", ""},
      {"<brick_template/>", "empty", "", ""},
      // Any name but the two reference names reads the owner's attributes.
      {"<cell destruction_effect=\"anything\"/>", "destruction", "anything", "destruction_effect"},
  };
  for (const Case& c : cases) {
    const Element element(c.xml);
    const CBaseEffectDataPtrT data = GetBrickPossibleEffects().CreateFromXml(element);
    // An element that fits no kind still gives an object, the plain base data, so callers may rely
    // on a pointer that is not null.
    ASSERT_NE(data, nullptr) << c.xml;
    EXPECT_EQ(KindOf(data.get()), c.kind) << c.xml;
    EXPECT_EQ(Narrow(data->GetId()), c.id) << c.xml;
    EXPECT_EQ(Narrow(data->GetType()), c.type) << c.xml;
  }

  // The gem attribute's reference takes every parameter from the definition.
  const Element gem("<brick_template gem_effect=\"brick_gem_predraw_effect\" pre_draw=\"false\"/>");
  const auto image = boost::dynamic_pointer_cast<CImageEffectData>(CBaseEffectData::CreateFromXml(gem.Get()));
  ASSERT_NE(image, nullptr);
  // The element says pre_draw="false" and the definition says true; the definition wins.
  EXPECT_TRUE(image->GetPreDraw());
  EXPECT_EQ(image->GetTexture().GetImageId(), L"gem");
  // The size is that of the 20 x 10 texture written in SetUp, which shows that the image itself
  // was loaded and not just its id stored.
  EXPECT_EQ(image->GetTexture().GetImage().GetTextureSize(), wz::misc::Vector<int>(20, 10));
  const auto particles = boost::dynamic_pointer_cast<CParticleEffectData>(
      CBaseEffectData::CreateFromXml(Element("<predefined_effect id=\"sparks\" pre_draw=\"false\"/>").Get()));
  ASSERT_NE(particles, nullptr);
  // Here too the reference's own pre_draw="false" is ignored in favour of the definition.
  EXPECT_TRUE(particles->GetPreDraw());
  EXPECT_TRUE(particles->GetRelative());
  // The particle id is the id of the definition, not a separate attribute.
  EXPECT_EQ(particles->GetParticleId(), L"sparks");
}

TEST_F(EffectData, FactoryOfOneKindConstructsThatKind) {
  // Neither attribute: an unloaded destruction data with empty id and type.
  const CBaseEffectDataPtrT none = CBaseEffectData::CreateFromXml<CDestructionEffectData>(
      Element("<brick_template destruction_effect=\"\"/>").Get());
  const auto destruction = boost::dynamic_pointer_cast<CDestructionEffectData>(none);
  // The template argument fixes the class. The general factory would give the plain base data for
  // this same element.
  ASSERT_NE(destruction, nullptr);
  EXPECT_EQ(destruction->GetId(), L"");
  EXPECT_EQ(destruction->GetType(), L"");
  EXPECT_EQ(destruction->GetParticleData(), nullptr);

  // The editor's element carrying only the chosen definition.
  const auto chosen = boost::dynamic_pointer_cast<CDestructionEffectData>(
      GetBrickPossibleEffects().CreateFromXml<CDestructionEffectData>(
          Element("<x destruction_effect=\"boom\"/>").Get()));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->GetId(), L"boom");
  // Two lookups lie behind this: "boom" is found among the definitions, and its particle_effect
  // attribute leads to "sparks", from which the particle data take their id, type and flags.
  ASSERT_NE(chosen->GetParticleData(), nullptr);
  EXPECT_EQ(chosen->GetParticleData()->GetId(), L"sparks");
  EXPECT_EQ(chosen->GetParticleData()->GetType(), L"particle_effect");
  EXPECT_TRUE(chosen->GetParticleData()->GetRelative());

  // An element of another kind gives a T at its defaults, with the element's id and type.
  const auto other = boost::dynamic_pointer_cast<CFloatEffectData>(CBaseEffectData::CreateFromXml<CFloatEffectData>(
      Element("<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"1000\"/>").Get()));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetId(), L"p");
  EXPECT_EQ(other->GetType(), L"phasing_effect");
  // The element has only phasing_period, which is no attribute of a float effect, so the period
  // keeps its default of 0.
  EXPECT_EQ(other->GetPeriod(), 0);
  // The gem attribute goes through a reference of the same kind.
  const auto viaGem = boost::dynamic_pointer_cast<CLightEffectData>(CBaseEffectData::CreateFromXml<CLightEffectData>(
      Element("<brick_template gem_effect=\"gem_under\"/>").Get()));
  ASSERT_NE(viaGem, nullptr);
  EXPECT_EQ(viaGem->GetId(), L"gem_under");
  // The type text comes from the definition "gem_under" although the object is a light: the texts
  // and the class are independent here.
  EXPECT_EQ(viaGem->GetType(), L"gem_brick_effect");
}

// Uses no fixture, so no definitions have been loaded and every lookup comes back empty.
TEST(EffectDataWithoutApplication, ReferencesFindNoDefinition) {
  const CBaseEffectDataPtrT data =
      CBaseEffectData::CreateFromXml(Element("<predefined_effect id=\"sparks\"/>").Get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(KindOf(data.get()), "empty");
  const auto destruction = boost::dynamic_pointer_cast<CDestructionEffectData>(
      CBaseEffectData::CreateFromXml(Element("<brick_template destruction_effect=\"boom\"/>").Get()));
  // The attribute alone is enough to choose a destruction effect. Only the particle data, which
  // need the definition, are missing.
  ASSERT_NE(destruction, nullptr);
  EXPECT_EQ(destruction->GetParticleData(), nullptr);
  // SetDefaults without a possible-effects list changes nothing.
  CLightEffectData light(L"l", L"light_effect");
  light.SetBigRadius(7);
  light.SetDefaults();
  // The 7 set above stays and is not replaced by the default radius of 100.
  EXPECT_EQ(light.GetBigRadius(), 7.0f);
}

TEST_F(EffectData, LoadingClampsAndKeepsWhatIsAbsent) {
  struct PhasingCase {
    const char* attributes;
    float period;
    float change;
  };
  // The change time is held between 0 and the period, whichever sign the period has. With 1000, a
  // value of 1500 becomes 1000 and -5 becomes 0; with -200, a value of 50 becomes 0 and -500
  // becomes -200. An absent change time keeps its default of 100, but the clamp still applies: in
  // the last case the period is 0, so the 100 becomes 0 as well.
  const PhasingCase phasing[] = {
      {"phasing_period=\"1000\" phasing_alpha_change_time=\"1500\"", 1000, 1000},
      {"phasing_period=\"-200\" phasing_alpha_change_time=\"50\"", -200, 0},
      {"phasing_period=\"-200\" phasing_alpha_change_time=\"-500\"", -200, -200},
      {"phasing_period=\"1000\" phasing_alpha_change_time=\"-5\"", 1000, 0},
      {"phasing_period=\"1000\"", 1000, 100},
      {"", 0, 0},
  };
  for (const PhasingCase& c : phasing) {
    // A fresh object for each case, because absent attributes keep the old value and would carry
    // over from the case before.
    CPhasingEffectData data(L"p", L"phasing_effect");
    data.Load(Element(std::string("<effect ") + c.attributes + "/>"));
    EXPECT_EQ(data.GetPeriod(), c.period) << c.attributes;
    EXPECT_EQ(data.GetAlphaChangeTime(), c.change) << c.attributes;
    // No case gives an alpha, so the default must come through each load unchanged.
    EXPECT_EQ(data.GetAlpha(), 127) << c.attributes;
  }

  struct LightCase {
    const char* attributes;
    float big;
    float small;
  };
  // The same rule holds for the small radius, between 0 and the big one: 60 beside 40 becomes 40,
  // and -80 beside -50 becomes -50. The last case gives no big radius, so its default of 100 is
  // the limit and 30 passes.
  const LightCase light[] = {
      {"big_radius=\"40\" small_radius=\"60\"", 40, 40},
      {"big_radius=\"40\" small_radius=\"-3\"", 40, 0},
      {"big_radius=\"-50\" small_radius=\"-80\"", -50, -50},
      {"big_radius=\"-50\" small_radius=\"20\"", -50, 0},
      {"small_radius=\"30\"", 100, 30},
  };
  for (const LightCase& c : light) {
    CLightEffectData data(L"l", L"light_effect");
    data.Load(Element(std::string("<effect ") + c.attributes + "/>"));
    EXPECT_EQ(data.GetBigRadius(), c.big) << c.attributes;
    EXPECT_EQ(data.GetSmallRadius(), c.small) << c.attributes;
  }
  CLightEffectData colored(L"l", L"light_effect");
  colored.Load(Element("<effect color=\"\"/>"));
  // An empty colour text is read as a value, all zeros, and does not count as absent.
  EXPECT_EQ(colored.GetColor(), wz::graphics::Color(0, 0, 0, 0));
  colored.Load(Element("<effect color=\"#128 1 2 3\"/>"));
  // The text puts alpha first, while the constructor takes it last: "#128 1 2 3" is red 1, green
  // 2, blue 3 with alpha 128.
  EXPECT_EQ(colored.GetColor(), wz::graphics::Color(1, 2, 3, 128));

  // An image without "texture" loses the one it held.
  CImageEffectData image(L"i", L"gem_brick_effect");
  image.Load(Element("<effect texture=\"gem\" pre_draw=\"true\"/>"));
  EXPECT_EQ(image.GetTexture().GetImageId(), L"gem");
  EXPECT_TRUE(image.GetPreDraw());
  // Loads into the same object again. The texture is lost, yet pre_draw keeps its true, so the two
  // attributes treat absence differently.
  image.Load(Element("<effect/>"));
  EXPECT_EQ(image.GetTexture().GetImageId(), L"");
  // The picture goes together with the id, so nothing is left that could still be drawn.
  EXPECT_EQ(image.GetTexture().GetImage().GetTexture(), nullptr);
  EXPECT_TRUE(image.GetPreDraw());

  // The type: the base load takes "type" when present; float and destruction data never do.
  CPhasingEffectData typed(L"p", L"constructed");
  typed.Load(Element("<effect/>"));
  EXPECT_EQ(typed.GetType(), L"constructed");
  typed.Load(Element("<effect type=\"phasing_effect\"/>"));
  EXPECT_EQ(typed.GetType(), L"phasing_effect");
  CFloatEffectData floating(L"f", L"constructed");
  floating.Load(Element("<effect type=\"float_effect\" period=\"700\" amplitude=\"2.5\" clockwise=\"true\"/>"));
  // The element does carry a type, and the one from the constructor stays all the same.
  EXPECT_EQ(floating.GetType(), L"constructed");
  EXPECT_EQ(floating.GetPeriod(), 700);
  EXPECT_EQ(floating.GetAmplitude(), 2.5f);
  EXPECT_TRUE(floating.GetClockwise());
  CParticleEffectData particles(L"s", L"constructed");
  particles.Load(Element("<effect pre_draw=\"yes\" relative=\"true\"/>"));
  EXPECT_EQ(particles.GetType(), L"constructed");
  // "yes" is not taken as true.
  EXPECT_FALSE(particles.GetPreDraw());
  EXPECT_TRUE(particles.GetRelative());
  // A plain Load leaves the particle id empty; in the factory tests it is filled when the data are
  // made from a reference.
  EXPECT_EQ(particles.GetParticleId(), L"");

  // Destruction: a definition without a particle definition drops the particle data; a missing
  // destruction definition keeps them.
  CDestructionEffectData destruction(L"boom", L"destruction_effect");
  destruction.Load(Element("<t destruction_effect=\"boom\"/>"));
  ASSERT_NE(destruction.GetParticleData(), nullptr);
  // The particles loaded from "boom" just before must survive a name that leads nowhere.
  destruction.Load(Element("<t destruction_effect=\"no_such_definition\"/>"));
  EXPECT_NE(destruction.GetParticleData(), nullptr);
  destruction.Load(Element("<t destruction_effect=\"boom_plain\"/>"));
  EXPECT_EQ(destruction.GetParticleData(), nullptr);
  // Particles are loaded again first. Without this line the null below would simply be left over
  // from "boom_plain" and prove nothing about "boom_lost".
  destruction.Load(Element("<t destruction_effect=\"boom\"/>"));
  // The definition itself exists here, but the particle definition it names does not, and that
  // clears the particle data.
  destruction.Load(Element("<t destruction_effect=\"boom_lost\"/>"));
  EXPECT_EQ(destruction.GetParticleData(), nullptr);
}

TEST_F(EffectData, NumbersThatDoNotReadAreLoggedAndLeftAsTheyWere) {
  wz::test::LogCapture log;
  struct Case {
    const char* attribute;
    const char* value;
  };
  // Besides plain text, these are values that parse only in part or do not fit: a fraction for the
  // whole-number alpha, a period too large for a float, an alpha too large for an int, and the
  // special values nan and inf.
  const Case cases[] = {
      {"phasing_period", "nan"}, {"phasing_period", "abc"},  {"phasing_alpha", "12.5"},
      {"phasing_period", "inf"}, {"phasing_period", "1e99"}, {"phasing_alpha_change_time", "-nan"},
      {"phasing_alpha", "99999999999"},
  };
  for (const Case& c : cases) {
    // Each case counts its own records, so those of the case before have to go.
    log.Clear();
    CPhasingEffectData data(L"p", L"phasing_effect");
    // The starting values already obey the clamp, 20 lying between 0 and 400. A change after the
    // load could therefore come only from the damaged attribute.
    data.SetPeriod(400);
    data.SetAlpha(50);
    data.SetAlphaChangeTime(20);
    data.Load(Element(std::string("<effect id=\"damaged\" ") + c.attribute + "=\"" + c.value + "\"/>"));
    EXPECT_EQ(data.GetPeriod(), 400.0f) << c.attribute << "=" << c.value;
    EXPECT_EQ(data.GetAlpha(), 50) << c.attribute << "=" << c.value;
    EXPECT_EQ(data.GetAlphaChangeTime(), 20.0f) << c.attribute << "=" << c.value;
    // The message names the element's id, "damaged", and not the "p" given to the constructor. The
    // narrow texts are widened character by character, which is enough for ASCII.
    const std::wstring text = L"Effect data \"damaged\": attribute \"" +
                              std::wstring(c.attribute, c.attribute + std::strlen(c.attribute)) +
                              L"\" is not a number (\"" + std::wstring(c.value, c.value + std::strlen(c.value)) +
                              L"\"), ignored";
    const auto records = log.Records();
    // Exactly one record: a bad attribute is reported once, and attributes that are merely absent
    // are not reported. The assertion also guards the access to records[0] below.
    ASSERT_EQ(records.size(), 1u) << c.attribute << "=" << c.value;
    EXPECT_EQ(records[0].channel, L"lua");
    EXPECT_EQ(records[0].level, 20);
    EXPECT_EQ(records[0].text, text);
  }
  // An empty number reads as 0, as everywhere in the settings tree.
  CFloatEffectData data(L"f", L"float_effect");
  data.SetPeriod(5);
  // The two attributes part ways here: the empty period replaces the 5 with 0, while the
  // unreadable amplitude leaves the old value alone.
  data.Load(Element("<effect period=\"\" amplitude=\"x\"/>"));
  EXPECT_EQ(data.GetPeriod(), 0);
  EXPECT_EQ(data.GetAmplitude(), 0.0f);
}

TEST_F(EffectData, DefaultsComeFromThePossibleEffectsList) {
  // No "AllPossibleEffect": nothing changes.
  CPhasingEffectData untouched(L"p", L"phasing_effect");
  untouched.SetPeriod(123);
  untouched.SetDefaults();
  EXPECT_EQ(untouched.GetPeriod(), 123.0f);

  ASSERT_TRUE(rig.LoadSettings(test::PossibleEffectsXml()));
  CPhasingEffectData phasing(L"mine", L"my_type");
  // A value the list's element does not mention. It must fall back to 0 below, because the
  // defaults replace every parameter and not only the listed ones.
  phasing.SetTimeOffset(9);
  phasing.SetDefaults();
  EXPECT_EQ(phasing.GetId(), L"mine");
  // The id and type stay the object's own. The entry is found even though this type text,
  // "my_type", does not occur in the list.
  EXPECT_EQ(phasing.GetType(), L"my_type");
  EXPECT_EQ(phasing.GetPeriod(), 2000.0f);
  EXPECT_EQ(phasing.GetAlpha(), 30);
  EXPECT_EQ(phasing.GetAlphaChangeTime(), 2000.0f);  // clamped by the load
  EXPECT_EQ(phasing.GetTimeOffset(), 0.0f);

  CLightEffectData light(L"l", L"light_effect");
  light.SetDefaults();
  EXPECT_EQ(light.GetBigRadius(), 80.0f);
  EXPECT_EQ(light.GetSmallRadius(), 10.0f);
  // The list gives "#255 0 255 0", alpha first, which is opaque green.
  EXPECT_EQ(light.GetColor(), wz::graphics::Color(0, 255, 0, 255));

  // The element lacks "period": the temporary's default 0 replaces whatever was there.
  CFloatEffectData floating(L"f", L"float_effect");
  floating.SetPeriod(900);
  floating.SetDefaults();
  EXPECT_EQ(floating.GetPeriod(), 0);
  EXPECT_EQ(floating.GetAmplitude(), 4.0f);
  EXPECT_TRUE(floating.GetClockwise());

  // Image, particle and destruction data have no defaults.
  CImageEffectData image(L"i", L"gem_brick_effect");
  image.SetTexture(L"gem");
  image.SetDefaults();
  // SetDefaults may be called on an image, but it leaves the texture alone.
  EXPECT_EQ(image.GetTexture().GetImageId(), L"gem");
}

TEST_F(EffectData, SavedTextOfEveryKind) {
  // The type given here never reaches the text: the kind writes its own fixed type, so what is
  // saved can be read back as the same kind.
  CPhasingEffectData phasing(L"p", L"whatever");
  phasing.SetPeriod(1000);
  phasing.SetAlpha(60);
  phasing.SetAlphaChangeTime(200);
  // Whole numbers are written without decimals, and the time offset is written even at its default
  // of 0.
  EXPECT_EQ(Saved(phasing),
            "<owner >\n<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"1000\" phasing_alpha=\"60\" "
            "phasing_alpha_change_time=\"200\" phasing_time_offset=\"0\" />\n</owner>\n");

  // The id holds characters with a meaning in XML, to show that they are escaped on the way out.
  CLightEffectData light(L"l<&>", L"light_effect");
  light.SetSmallRadius(2.5f);
  // A fraction gets three decimals, so 2.5 becomes "2.500". The colour is saved as one signed
  // number and not in the "#" form; the default comes out as -1, all bits set.
  EXPECT_EQ(Saved(light), "<owner >\n<effect id=\"l&lt;&amp;&gt;\" type=\"light_effect\" big_radius=\"100\" "
                          "small_radius=\"2.500\" color=\"-1\" />\n</owner>\n");

  CFloatEffectData floating(L"f", L"float_effect");
  floating.SetPeriod(-7);
  floating.SetAmplitude(3);
  floating.SetClockwise(true);
  EXPECT_EQ(Saved(floating), "<owner >\n<effect id=\"f\" type=\"float_effect\" period=\"-7\" amplitude=\"3\" "
                             "clockwise=\"true\" />\n</owner>\n");

  const CBaseEffectDataPtrT particles = CBaseEffectData::CreateFromXml(Element("<predefined_effect id=\"sparks\"/>"));
  // Only the id is written for particle data, as all the rest lives in the definition.
  EXPECT_EQ(Saved(*particles), "<owner >\n<predefined_effect id=\"sparks\" />\n</owner>\n");
  // Loading the reference again takes every parameter from the definition.
  const Element again(test::SavedChild(*particles));
  EXPECT_TRUE(CBaseEffectData::CreateFromXml(again)->IsEqual(particles));

  const CBaseEffectDataPtrT image = CBaseEffectData::CreateFromXml(Element("<predefined_effect id=\"gem_under\"/>"));
  // An image reference also writes its pre_draw and texture, unlike a particle reference.
  EXPECT_EQ(Saved(*image),
            "<owner >\n<predefined_effect id=\"gem_under\" pre_draw=\"false\" texture=\"gem\" />\n</owner>\n");

  const CBaseEffectDataPtrT destruction =
      CBaseEffectData::CreateFromXml(Element("<brick_template destruction_effect=\"boom\"/>"));
  // Destruction data write an attribute into the owner's own tag and no child element, so Save has
  // to run while that tag is still open.
  EXPECT_EQ(Saved(*destruction), "<owner destruction_effect=\"boom\" />\n");

  // The plain base data write nothing at all, which leaves the owner empty.
  EXPECT_EQ(Saved(CBaseEffectData(L"", L"")), "<owner />\n");
}

TEST_F(EffectData, CarryGivesBackWhatSaveDoesNotWrite) {
  // Read from what it saves, a kind carries nothing (no attribute is written twice); read from
  // that with an attribute and an element more, it writes those back after its own, and so does
  // its clone.
  const char* const forms[] = {
      "<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"300\"/>",
      "<effect id=\"l\" type=\"light_effect\"/>",
      "<effect id=\"f\" type=\"float_effect\"/>",
      "<predefined_effect id=\"gem_under\"/>",
      "<predefined_effect id=\"sparks\"/>",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    const std::string saved = test::SavedChild(*CBaseEffectData::CreateFromXml(Element(form)));
    // The cutting below relies on this ending: it takes off the last two characters and continues
    // the tag from there.
    ASSERT_EQ(saved.substr(saved.size() - 3), " />");
    const Element whole(saved);
    const CBaseEffectDataPtrT again = CBaseEffectData::CreateFromXml(whole);
    // Carry is a step of its own after the factory. It has to see the same element the data were
    // made from in order to tell what they did not read.
    again->Carry(whole);
    EXPECT_EQ(test::SavedChild(*again), saved);
    // The tag name runs from behind the "<" to the first space.
    const std::string name = saved.substr(1, saved.find(' ') - 1);
    // Reopens the saved tag with one attribute more: <predefined_effect id="sparks" /> becomes
    // <predefined_effect id="sparks" x_new="a&amp;b" > and a line break. The "&amp;" must be
    // unescaped when read and escaped again when written.
    const std::string open = saved.substr(0, saved.size() - 2) + "x_new=\"a&amp;b\" >\n";
    const Element more(open + "<x_part n=\"1\" />\n</" + name + ">");
    const CBaseEffectDataPtrT carrying = CBaseEffectData::CreateFromXml(more);
    carrying->Carry(more);
    const std::string expected = "<owner >\n" + open + "<x_part n=\"1\" />\n</" + name + ">\n</owner>\n";
    // Compares the whole owner, because SavedChild stops at the first "/>", which here would be
    // the end of x_part.
    EXPECT_EQ(Saved(*carrying), expected);
    EXPECT_EQ(Saved(*carrying->Clone()), expected);
  }
  // An element of no kind this version knows is carried whole.
  const char* const unknown[] = {"<effect type=\"x_kind\" a=\"1\" >\n<x_part />\n</effect>\n",
                                 "<predefined_effect id=\"x_definition\" />\n"};
  // Both texts follow the writer's own layout, spaces and line breaks included, so they can be
  // compared character by character.
  for (const char* text : unknown) {
    SCOPED_TRACE(text);
    const Element element(text);
    const CBaseEffectDataPtrT data = CBaseEffectData::CreateFromXml(element);
    // Before Carry nothing of the unknown element is kept, so the text that appears afterwards is
    // due to Carry alone.
    EXPECT_EQ(Saved(*data), "<owner />\n");
    data->Carry(element);
    EXPECT_EQ(Saved(*data), std::string("<owner >\n") + text + "</owner>\n");
  }
}

TEST_F(EffectData, ComparisonAndCopies) {
  // A light saved and loaded again is equal, colour included.
  const boost::intrusive_ptr<CLightEffectData> light = new CLightEffectData(L"l", L"light_effect");
  light->SetColor(wz::graphics::Color(10, 20, 30, 40));
  // Saving keeps three decimals, so 33.25 comes back without loss and the exact comparison can
  // hold.
  light->SetBigRadius(33.25f);
  light->SetSmallRadius(4);
  const Element saved(test::SavedChild(*light));
  const CBaseEffectDataPtrT reloaded = CBaseEffectData::CreateFromXml(saved);
  EXPECT_EQ(KindOf(reloaded.get()), "light");
  // Asked in both directions, since IsEqual is not symmetric between different classes, as the
  // cases below show.
  EXPECT_TRUE(reloaded->IsEqual(light));
  EXPECT_TRUE(light->IsEqual(reloaded));

  struct Case {
    const char* name;
    CBaseEffectDataPtrT a;
    CBaseEffectDataPtrT b;
    bool equal;
  };
  auto phasing = [](float period) {
    boost::intrusive_ptr<CPhasingEffectData> p = new CPhasingEffectData(L"x", L"t");
    p->SetPeriod(period);
    return p;
  };
  auto destruction = [](const char* id) {
    return CBaseEffectData::CreateFromXml(Element(std::string("<b destruction_effect=\"") + id + "\"/>"));
  };
  // "boom" has particle data. "boom_plain" names none and "boom_lost" names an unknown definition,
  // so both end up without any, but with different ids.
  const CBaseEffectDataPtrT withParticles = destruction("boom");
  const CBaseEffectDataPtrT withoutParticles = destruction("boom_plain");
  const CBaseEffectDataPtrT otherWithout = destruction("boom_lost");
  // The base data compare only id and type and so accept a float effect that has the same two,
  // while a float effect also demands its own class: the order of the operands matters. Two
  // destruction data made separately from "boom" are equal, so their particle data are compared by
  // content and not by pointer. Null equals nothing.
  const Case cases[] = {
      {"two empty data", new CBaseEffectData(L"", L""), new CBaseEffectData(L"", L""), true},
      {"different kinds, same id and type", new CFloatEffectData(L"x", L"t"), new CLightEffectData(L"x", L"t"), false},
      {"kind against base", new CFloatEffectData(L"x", L"t"), new CBaseEffectData(L"x", L"t"), false},
      {"base against kind", new CBaseEffectData(L"x", L"t"), new CFloatEffectData(L"x", L"t"), true},
      {"same parameters", phasing(5), phasing(5), true},
      {"different period", phasing(5), phasing(6), false},
      {"different id", new CFloatEffectData(L"x", L"t"), new CFloatEffectData(L"y", L"t"), false},
      {"different type", new CFloatEffectData(L"x", L"t"), new CFloatEffectData(L"x", L"u"), false},
      {"null", new CFloatEffectData(L"x", L"t"), nullptr, false},
      {"destruction, both with particles", withParticles, destruction("boom"), true},
      {"destruction, one without particles", withParticles, withoutParticles, false},
      {"destruction, the other without particles", withoutParticles, withParticles, false},
      {"destruction, both without particles (ids differ)", withoutParticles, otherWithout, false},
      {"destruction, both without particles", withoutParticles, destruction("boom_plain"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a->IsEqual(c.b), c.equal) << c.name;

  // Copies are equal, of the same kind and own their values.
  const CBaseEffectDataPtrT originals[] = {
      phasing(7), reloaded, CBaseEffectData::CreateFromXml(Element("<predefined_effect id=\"gem_under\"/>")),
      CBaseEffectData::CreateFromXml(Element("<predefined_effect id=\"sparks\"/>")),
      CBaseEffectData::CreateFromXml(Element("<effect id=\"f\" type=\"float_effect\" period=\"3\"/>")),
      withParticles, withoutParticles, new CBaseEffectData(L"", L"")};
  for (const CBaseEffectDataPtrT& original : originals) {
    const CBaseEffectDataPtrT copy = original->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // Checked apart from IsEqual, because a copy cut down to the base class could still pass a
    // comparison of id and type.
    EXPECT_EQ(KindOf(copy.get()), KindOf(original.get()));
    EXPECT_TRUE(copy->IsEqual(original)) << KindOf(original.get());
  }
  const auto cloned = boost::dynamic_pointer_cast<CDestructionEffectData>(withParticles->Clone());
  const auto source = boost::dynamic_pointer_cast<CDestructionEffectData>(withParticles);
  ASSERT_NE(cloned->GetParticleData(), nullptr);
  // The clone has particle data of its own. If the pointer were shared, the change below would
  // reach the source as well.
  EXPECT_NE(cloned->GetParticleData(), source->GetParticleData());
  cloned->GetParticleData()->SetRelative(false);
  EXPECT_TRUE(source->GetParticleData()->GetRelative());
  // The changed flag in the nested particle data is enough to make the two destruction data
  // differ.
  EXPECT_FALSE(cloned->IsEqual(withParticles));

  // Edit windows: exactly the three editable kinds.
  EXPECT_TRUE(CPhasingEffectData(L"", L"").HasEditWindow());
  EXPECT_TRUE(CLightEffectData(L"", L"").HasEditWindow());
  EXPECT_TRUE(CFloatEffectData(L"", L"").HasEditWindow());
  EXPECT_FALSE(CImageEffectData(L"", L"").HasEditWindow());
  EXPECT_FALSE(CParticleEffectData(L"", L"").HasEditWindow());
  EXPECT_FALSE(CDestructionEffectData(L"", L"").HasEditWindow());
  EXPECT_FALSE(CBaseEffectData(L"", L"").HasEditWindow());
  // Asking the base data for a window is allowed and gives null, in line with HasEditWindow
  // answering false.
  EXPECT_EQ(CBaseEffectData(L"", L"").CreateEditWindow(), nullptr);
}

}  // namespace
}  // namespace q5
