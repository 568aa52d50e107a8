// Damaged effect data: definitions, references and owner elements with huge, negative, non-numeric
// and missing values go through the factory, saving, copying, comparison and every renderer's
// update and drawing. Nothing may crash or trip the sanitizers, the alpha stays a channel value
// and no transform handed to the renderer holds a number that is not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/FloatEffectRenderer.h"
#include "game/effects/PhasingEffectRenderer.h"
#include "game/objects/ParticleEffectRenderer.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"

namespace q5 {
namespace {

// Each test draws values from these tables with one seeded generator and pushes them through the
// whole life of an effect data object. The first assembles XML elements and reads each one through
// the general factory and as six concrete classes; the second writes extreme numbers straight into
// phasing and float data. Both then clone, compare and save the object, create its renderer, and
// run Update before the drawing hooks, because the hooks take the state that Update was given.
// Definitions are loaded before the first element is read, so references by id can find them.
const char* const kValues[] = {"",      "0",     "-1",        "1",           "1000",        "0.5",
                               "-0.75", "1e38",  "-1e38",     "3.5e38",      "1e-45",       "nan",
                               "-nan",  "inf",   "-inf",      "garbage",     "12abc",       "2147483647",
                               "-2147483648", "99999999999", "#1 2 3 4", "#999999 -5", "true", "false",
                               "\xc3\xa9\xff", "  7  ", "0x10"};
// Drawn without regard to the element's type, so a float effect may carry phasing values. "id" and
// "type" are in the list as well, so an element can receive either of them twice.
const char* const kAttributes[] = {"id",
                                   "type",
                                   "destruction_effect",
                                   "gem_effect",
                                   "particle_effect",
                                   "phasing_period",
                                   "phasing_alpha",
                                   "phasing_alpha_change_time",
                                   "phasing_time_offset",
                                   "big_radius",
                                   "small_radius",
                                   "color",
                                   "period",
                                   "amplitude",
                                   "clockwise",
                                   "pre_draw",
                                   "relative",
                                   "texture"};
// The list is short so that references often hit a definition and definitions often share an id.
const char* const kIds[] = {"a", "b", "c", "d", "", "sparks"};
const char* const kTypes[] = {"phasing_effect", "light_effect", "float_effect", "gem_brick_effect",
                              "particle_effect", "destruction_effect", "explosion", ""};
const char* const kNames[] = {"effect", "predefined_effect", "brick_template", "cell"};

class EffectDataFuzz : public ::testing::Test {
 protected:
  // N is deduced from the table and the distribution includes both ends, so N - 1 keeps the index
  // in range when a table grows.
  template <class T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
  }
  // The value goes in unescaped, so a quote added to one of the tables would end the attribute
  // early.
  std::string Attribute(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }
  // An element of the name with a few attributes: a plausible id and type most of the time,
  // anything else damaged.
  std::string RandomElement(const std::string& name, bool children) {
    std::string xml = "<" + name;
    if (random() % 4 != 0) xml += Attribute("id", Pick(kIds));
    if (random() % 4 != 0) xml += Attribute("type", Pick(kTypes));
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      const std::string attribute = Pick(kAttributes);
      // These attributes refer to something by name. About half of them get an id from kIds, so
      // that lookups can succeed, and the rest get a damaged value like the other attributes.
      const bool named = attribute == "destruction_effect" || attribute == "gem_effect" ||
                         attribute == "particle_effect" || attribute == "texture";
      xml += Attribute(attribute.c_str(), named && random() % 2 ? std::string(Pick(kIds)) : Pick(kValues));
    }
    // Without children the element is self-closing and no random number is used; otherwise about
    // half get a particle child, whose id matches the particle the first test defines.
    if (!children || random() % 2) return xml + "/>";
    return xml + "><particle id=\"spark\"/></" + name + ">";
  }
  // One NaN or infinite entry is enough to fail the matrix.
  static bool Finite(const wz::misc::Matrix<float>& m) {
    for (float v : m.m)
      if (!std::isfinite(v)) return false;
    return true;
  }

  // The seed is fixed and each test gets a new fixture, so a failing case repeats on the next run.
  // Adding, removing or reordering a draw changes all the cases after it.
  std::mt19937 random{20261212u};
  test::EffectRig rig;
  test::EffectScene scene;
  // Passed to the second drawing pass of each renderer and not cleared between them.
  EffectLightListT lights;
};

TEST_F(EffectDataFuzz, DamagedElementsNeverFault) {
  // The frames below use the scene's renderer unchecked, so the test ends here if the scene did
  // not start.
  ASSERT_TRUE(scene.ok);
  // The texture shares its name with an entry of kIds, so some "texture" attributes resolve to a
  // real picture while others miss.
  scene.AddTexture("a", 6, 3, 0xFFFF0000u);
  ASSERT_TRUE(rig.LoadSettings(
      "<Particles><particle id=\"spark\" emission=\"50\" life_time_min=\"100\" life_time_max=\"300\""
      " max_life_particles=\"20\" size=\"1 1 1 0 0\"/></Particles>"));
  std::string definitions = "<Effects>";
  // Thirty definitions draw from six ids and about a quarter skip the usual id, so repeated and
  // missing ids are part of the input.
  for (int i = 0; i < 30; ++i) definitions += RandomElement("effect", true);
  ASSERT_TRUE(rig.LoadSettings(definitions + "</Effects>"));
  ASSERT_TRUE(rig.LoadSettings("<AllPossibleEffect><BrickPossibleEffects>" + RandomElement("effect", false) +
                               RandomElement("effect", false) + RandomElement("effect", false) +
                               "</BrickPossibleEffects></AllPossibleEffect>"));
  // Starts with no elapsed time and ends far outside normal play; 3e9 ms is already above the
  // largest 32-bit int, 2147483647. The rig is shared by all rounds and is not reset.
  const double steps[] = {0, 16, 999, 1e6, 3e9, 1e30};

  for (int round = 0; round < 150; ++round) {
    const std::string xml = RandomElement(Pick(kNames), false);
    const test::Element element(xml);
    // The same element is read by its own type and then as each concrete class, so most classes
    // meet a type attribute that is not theirs.
    std::vector<CBaseEffectDataPtrT> made = {
        CBaseEffectData::CreateFromXml(element),
        CBaseEffectData::CreateFromXml<CPhasingEffectData>(element),
        CBaseEffectData::CreateFromXml<CLightEffectData>(element),
        CBaseEffectData::CreateFromXml<CFloatEffectData>(element),
        CBaseEffectData::CreateFromXml<CImageEffectData>(element),
        CBaseEffectData::CreateFromXml<CParticleEffectData>(element),
        CBaseEffectData::CreateFromXml<CDestructionEffectData>(element)};
    for (const CBaseEffectDataPtrT& data : made) {
      // Even an unknown or missing type has to give an object, not null.
      ASSERT_NE(data, nullptr) << xml;
      // Compared while the copy is still untouched. If a NaN reaches a field, a plain == on it
      // would fail here.
      const CBaseEffectDataPtrT copy = data->Clone();
      EXPECT_TRUE(copy->IsEqual(data)) << xml;
      copy->SetDefaults();
      data->IsEqual(copy);
      // Pairs objects of different classes, and each object with itself. The answer may be either,
      // so it is ignored; the comparison only has to cope with a foreign class.
      for (const CBaseEffectDataPtrT& other : made) data->IsEqual(other);
      // What it saves loads again.
      const std::string saved = test::SavedChild(*data);
      if (!saved.empty()) CBaseEffectData::CreateFromXml(test::Element(saved));
      test::Saved(*data);

      const CBaseEffectRendererPtrT renderer = data->CreateRenderer();
      ASSERT_NE(renderer, nullptr);
      EXPECT_NE(renderer->GetData(), nullptr);
      for (double ms : steps) {
        rig.Advance(ms);
        // A new state for each step, so the alpha checked below comes from this update and not
        // from an earlier one.
        EffectOwnerState state;
        state.position = wz::misc::Vector<float>(100, 70);
        state.size = wz::misc::Vector<float>(50, 26);
        state.rotation = wz::misc::MatrixRotation(0.3f);
        renderer->Update(state);
        EXPECT_GE(state.color.a, 0) << xml;
        EXPECT_LE(state.color.a, 255) << xml;
        scene.Frame([&] {
          wz::graphics::CRenderer* r = scene.renderer.get();
          // Each pass has its own push and pop, so a transform left by the first cannot reach the
          // check of the second.
          r->PushState();
          renderer->PreDraw0(r);
          EXPECT_TRUE(Finite(r->GetMatrix())) << xml;
          renderer->PostDraw0(r);
          r->PopState();
          r->PushState();
          renderer->PreDraw1(r, state, lights);
          EXPECT_TRUE(Finite(r->GetMatrix())) << xml;
          renderer->PostDraw1(r, state, lights);
          EXPECT_TRUE(Finite(r->GetMatrix())) << xml;
          r->PopState();
        });
      }
    }
  }
}

TEST_F(EffectDataFuzz, ValuesScriptsSetNeverFault) {
  // Scripts fill phasing data through the writers, which store values unchanged.
  const float floats[] = {0.0f, 0.5f, -0.5f, 1e38f, -1e38f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::denorm_min(), 1000.0f};
  const int ints[] = {0, 1, -1, 255, 1000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (int round = 0; round < 200; ++round) {
    // The data are filled by setters alone, so no XML parsing stands between the extreme numbers
    // and the renderer.
    boost::intrusive_ptr<CPhasingEffectData> phasing = new CPhasingEffectData(L"", L"");
    phasing->SetPeriod(Pick(floats));
    phasing->SetAlphaChangeTime(Pick(floats));
    // May be 1000 or the smallest int, yet the alpha that Update leaves in the state has to lie in
    // 0 to 255.
    phasing->SetAlpha(Pick(ints));
    phasing->SetTimeOffset(Pick(floats));
    boost::intrusive_ptr<CFloatEffectData> floating = new CFloatEffectData(L"", L"");
    floating->SetPeriod(Pick(ints));
    floating->SetAmplitude(Pick(floats));
    floating->SetClockwise(random() % 2 != 0);
    // A braced list needs one element type, so both pointers are converted to the base pointer
    // first.
    for (const CBaseEffectDataPtrT& data : {CBaseEffectDataPtrT(phasing), CBaseEffectDataPtrT(floating)}) {
      test::Saved(*data);
      data->Clone()->IsEqual(data);
      const CBaseEffectRendererPtrT renderer = data->CreateRenderer();
      for (float t : floats) {
        // The time is set directly, which also reaches negative, infinite and NaN times. Only the
        // cast that matches the renderer gives a pointer; the other is null and skipped.
        if (auto* p = dynamic_cast<CPhasingEffectRenderer*>(renderer.get())) p->GetTimer()->SetTime(t);
        if (auto* f = dynamic_cast<CFloatEffectRenderer*>(renderer.get())) f->GetTimer()->SetTime(t);
        EffectOwnerState state;
        renderer->Update(state);
        EXPECT_GE(state.color.a, 0);
        EXPECT_LE(state.color.a, 255);
        scene.Frame([&] {
          renderer->PreDraw0(scene.renderer.get());
          EXPECT_TRUE(Finite(scene.renderer->GetMatrix()));
          renderer->PreDraw1(scene.renderer.get(), state, lights);
          EXPECT_TRUE(Finite(scene.renderer->GetMatrix()));
        });
      }
    }
  }
}

}  // namespace
}  // namespace q5
