// The floating text over the level: its load (a font is required), where it is placed and kept,
// its rise and fades, and that only the level takes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "framework/core/Timer.h"
#include "game/effects/EffectOwner.h"
#include "game/objects/FloatTextEffect.h"
#include "tests/graphics/TestFonts.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {
namespace {

// Checks the floating text against a small font written to disk, so that text widths are known and
// positions can be worked out by hand. SetUp writes the font and its picture, loads them as
// resources and stops the test if the font is missing. Attached then loads an effect from XML
// attributes and gives it to the shared owner. Most tests follow with SetText, which places the
// text, and then alternate rig.Advance and Update, since position and alpha change only when
// Update is called after the time has moved.
class FloatText : public BoardScene {
 protected:
  void SetUp() override {
    // Runs first because the files below have relative names and must land in the folder the base
    // scene prepares.
    BoardScene::SetUp();
    // The layout font: "A" to "Z" 10 wide. The scene works in its own temporary folder.
    std::FILE* f = std::fopen("font.xml", "wb");
    // A fatal failure in SetUp also keeps the test body from running.
    ASSERT_NE(f, nullptr);
    const std::string xml = wz::test::XmlDecl(wz::test::LayoutFontXml());
    std::fwrite(xml.data(), 1, xml.size(), f);
    // Closed before the resources load, so that the buffered text is on disk when the font is
    // read.
    std::fclose(f);
    wz::test::WritePng("font.png", 300, 12, std::vector<std::uint32_t>(300 * 12, 0xFFFFFFFFu));
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"font_img\" file=\"font.png\"/>"
                                   "<font id=\"layout\" file=\"font.xml\" image=\"font_img\"/></resources>"));
    Resources().LoadResources(list);
    ASSERT_NE(Resources().GetFont(L"layout"), nullptr);
  }
  // An effect loaded from the element's attributes and attached to a plain effect owner (the
  // level's kind).
  boost::intrusive_ptr<CFloatTextEffect> Attached(const std::string& attributes) {
    // The checks here are EXPECT, because ASSERT cannot be used in a function that returns a
    // value. The id and font are already in the element, so callers pass only other attributes.
    boost::intrusive_ptr<CFloatTextEffect> effect(new CFloatTextEffect());
    EXPECT_TRUE(effect->Load(Element("<effect id=\"float_text_effect\" font=\"layout\" " + attributes + "/>")));
    EXPECT_TRUE(owner->AddEffect(effect));
    return effect;
  }

  // Effects attached by earlier rows of a table are not removed from it. The tests update each
  // effect through its own pointer, not through the owner.
  boost::intrusive_ptr<CEffectOwner> owner{new CEffectOwner()};
};

TEST_F(FloatText, NeedsAFontAndTheLevel) {
  boost::intrusive_ptr<CFloatTextEffect> unknown(new CFloatTextEffect());
  EXPECT_FALSE(unknown->Load(Element("<effect id=\"float_text_effect\" font=\"no_font\" time=\"500\"/>")));
  boost::intrusive_ptr<CFloatTextEffect> effect(new CFloatTextEffect());
  ASSERT_TRUE(effect->Load(Element("<effect id=\"float_text_effect\" font=\"layout\" time=\"500\"/>")));
  boost::intrusive_ptr<CLevelObject> object(new CLevelObject(nullptr));
  EXPECT_FALSE(object->AddEffect(effect)) << "only the level takes it";
  // A second effect, so that the acceptance does not depend on what the refusal left in the first.
  boost::intrusive_ptr<CFloatTextEffect> fresh(new CFloatTextEffect());
  ASSERT_TRUE(fresh->Load(Element("<effect id=\"float_text_effect\" font=\"layout\" time=\"500\"/>")));
  EXPECT_TRUE(owner->AddEffect(fresh));
}

// The left edge is x minus half the text width, limited to 0 and width - w. In a level 800 wide,
// 795 gives 785 and is pulled back to 780. In a level 10 wide the limits are -10 and 0, so 400
// ends at 0, -50 at -10, and 5 stays at -5.
TEST_F(FloatText, IsCentredAndKeptWithinTheLevel) {
  // "AB" is 20 wide, "A" * 100 is 1000 wide.
  const struct {
    const wchar_t* text;
    float x, width, expected;
  } cases[] = {
      {L"AB", 400.0f, 800.0f, 390.0f}, {L"AB", 795.0f, 800.0f, 780.0f}, {L"AB", 3.0f, 800.0f, 0.0f},
      // Wider than the level: between width - w and 0.
      {L"AB", 400.0f, 10.0f, 0.0f},    {L"AB", -50.0f, 10.0f, -10.0f},  {L"AB", 5.0f, 10.0f, -5.0f},
  };
  for (const auto& c : cases) {
    auto effect = Attached("time=\"500\"");
    effect->SetText(c.text, Vector<float>(c.x, 100.0f), wz::graphics::Color(10, 20, 30, 200), c.width);
    EXPECT_FLOAT_EQ(effect->GetPosition().X, c.expected) << c.x << " in " << c.width;
    EXPECT_FLOAT_EQ(effect->GetPosition().Y, 100.0f);
    // The colour passed in has alpha 200, but only its red, green and blue show at once.
    EXPECT_EQ(effect->GetColor().a, 0) << "transparent until its first update";
    EXPECT_EQ(effect->GetColor().r, 10);
  }
  // The offset is added to the centred place: 400 - 10 + 5 = 395 and 100 - 7 = 93.
  auto offset = Attached("time=\"500\" offset=\"5 -7\"");
  offset->SetText(L"AB", Vector<float>(400.0f, 100.0f), wz::graphics::Color(), 800.0f);
  EXPECT_EQ(offset->GetPosition(), Vector<float>(395.0f, 93.0f));
}

// Alpha follows the fades linearly and drops the fraction: 100 of 200 ms gives 127.5, so 127. With
// an end alpha of 55 the fade covers 200 levels, so 199 of its 200 ms leave 255 - 199 = 56.
TEST_F(FloatText, RisesFadesInAndOut) {
  const struct {
    const char* attributes;
    double at;
    int alpha;
  } cases[] = {
      {"time=\"1000\"", 20.0, 255},
      {"time=\"1000\"", 990.0, 255},
      {"time=\"1000\" show_time=\"0\" hide_time=\"200\"", 20.0, 255},
      {"time=\"1000\" show_time=\"200\"", 100.0, 127},
      {"time=\"1000\" hide_time=\"200\"", 900.0, 127},
      {"time=\"1000\" hide_time=\"200\" end_alpha=\"55\"", 900.0, 155},
      {"time=\"1000\" hide_time=\"200\" end_alpha=\"55\"", 999.0, 56},
  };
  for (const auto& c : cases) {
    auto effect = Attached(c.attributes);
    effect->SetText(L"AB", Vector<float>(400.0f, 100.0f), wz::graphics::Color(), 800.0f);
    rig.Advance(c.at);
    effect->Update();
    EXPECT_EQ(effect->GetColor().a, c.alpha) << c.attributes << " at " << c.at;
    // No row sets a speed, so this also fixes the default rise of 10 a second; y shrinks as the
    // text goes up.
    EXPECT_NEAR(effect->GetPosition().Y, 100.0f - 10.0f * static_cast<float>(c.at) / 1000.0f, 1e-3);
  }
  // Reaching exactly the set time is enough to finish, even when no text was set.
  auto effect = Attached("time=\"100\" speed=\"-50\"");
  rig.Advance(100.0);
  effect->Update();
  EXPECT_TRUE(effect->IsFinished());
}

// Where low equals high the place is exact: 1000 - 50 = 950 is limited to 1024 - 100 = 924, and 20
// - 50 goes up to 0. The narrow rows only require the range from 90 - 100 = -10 to 0.
TEST_F(FloatText, OnTheWideLevelATenLetterTextStaysInside) {
  // "A" * 10 is 100 wide on a 1024-wide level; on a 90-wide level it cannot fit.
  const struct {
    float x, width, low, high;
  } cases[] = {
      {1000.0f, 1024.0f, 924.0f, 924.0f}, {20.0f, 1024.0f, 0.0f, 0.0f},   {512.0f, 1024.0f, 462.0f, 462.0f},
      {1100.0f, 1024.0f, 924.0f, 924.0f}, {1000.0f, 90.0f, -10.0f, 0.0f}, {-500.0f, 90.0f, -10.0f, 0.0f},
  };
  for (const auto& c : cases) {
    auto effect = Attached("time=\"500\"");
    effect->SetText(L"AAAAAAAAAA", Vector<float>(c.x, 50.0f), wz::graphics::Color(), c.width);
    EXPECT_GE(effect->GetPosition().X, c.low) << c.x << " in " << c.width;
    EXPECT_LE(effect->GetPosition().X, c.high) << c.x << " in " << c.width;
  }
}

TEST_F(FloatText, BothFadesFrameByFrame) {
  // 1000 ms, fading in over 200 and out over 300 down to 50, rising 10 a second.
  const char* const attributes = "time=\"1000\" show_time=\"200\" hide_time=\"300\" end_alpha=\"50\" speed=\"-10\"";
  // The fade-out starts at 1000 - 300 = 700 and covers 255 - 50 = 205 levels. At 840 it has run
  // 140 of 300 ms, so 255 - 95.7 gives 159; at 990 it gives 56.
  const struct {
    int frame;  // ms
    std::map<int, int> alphas;  // at ms -> alpha
  } runs[] = {
      {20, {{100, 127}, {500, 255}, {840, 159}, {1000, 50}}},
      {10, {{100, 127}, {500, 255}, {850, 152}, {990, 56}, {1000, 50}}},
  };
  for (const auto& run : runs) {
    auto effect = Attached(attributes);
    effect->SetText(L"AB", Vector<float>(400.0f, 100.0f), wz::graphics::Color(), 800.0f);
    // An update with no time elapsed must already take the fade-in's first value, 0.
    rig.Advance(0.0);
    effect->Update();
    EXPECT_EQ(effect->GetColor().a, 0) << "at the start";
    float y = effect->GetPosition().Y;
    // Both frame lengths divide 1000, so the loop lands exactly on the end, where IsFinished has
    // to turn true and not a frame earlier.
    for (int ms = run.frame; ms <= 1000; ms += run.frame) {
      rig.Advance(run.frame);
      effect->Update();
      EXPECT_NEAR(effect->GetPosition().Y, y - 0.01f * static_cast<float>(run.frame), 1e-3f) << ms;
      y = effect->GetPosition().Y;
      const auto expected = run.alphas.find(ms);
      if (expected != run.alphas.end()) { EXPECT_EQ(effect->GetColor().a, expected->second) << ms; }
      EXPECT_EQ(effect->IsFinished(), ms == 1000) << ms;
    }
    EXPECT_NEAR(y, 100.0f - 10.0f, 1e-2f);
  }
}

// An end alpha without a fade-out time has no effect, not even in the last frame, where the text
// is finished but still at 255.
TEST_F(FloatText, WithoutAFadeInOrAFadeOutTheTextIsOpaque) {
  // Neither "hide_time" nor "end_alpha": opaque to the end, nothing divided by a missing time.
  const struct {
    const char* attributes;
  } cases[] = {{"time=\"1000\""}, {"time=\"1000\" show_time=\"0\""}, {"time=\"1000\" end_alpha=\"50\""},
               {"time=\"1000\" show_time=\"0\" hide_time=\"0\" end_alpha=\"50\""}};
  for (const auto& c : cases) {
    auto effect = Attached(c.attributes);
    effect->SetText(L"AB", Vector<float>(400.0f, 100.0f), wz::graphics::Color(), 800.0f);
    for (int ms = 20; ms <= 1000; ms += 20) {
      rig.Advance(20.0);
      effect->Update();
      ASSERT_EQ(effect->GetColor().a, 255) << c.attributes << " at " << ms;
    }
    EXPECT_TRUE(effect->IsFinished());
  }
}

TEST_F(FloatText, APausedVisualTimerFreezesIt) {
  auto effect = Attached("time=\"1000\" show_time=\"200\"");
  effect->SetText(L"AB", Vector<float>(400.0f, 100.0f), wz::graphics::Color(), 800.0f);
  rig.Advance(100.0);
  effect->Update();
  const Vector<float> at = effect->GetPosition();
  const int alpha = effect->GetColor().a;
  // Pausing this one timer must stop both the rise and the fade, although the rig keeps advancing.
  wz::core::CTimer* visual = rig.GetTimeManager().GetTimer(L"visual_effects_timer");
  ASSERT_NE(visual, nullptr);
  visual->Pause(true);
  // 100 frames of 20 ms are 2000 ms, twice the effect's life, so a text that still counted time
  // would be finished by now.
  for (int i = 0; i < 100; ++i) {
    rig.Advance(20.0);
    effect->Update();
  }
  EXPECT_EQ(effect->GetPosition(), at);
  EXPECT_EQ(effect->GetColor().a, alpha);
  EXPECT_FALSE(effect->IsFinished());
  visual->Pause(false);
  // The text resumes at 120 ms of its own life, still inside the fade-in, so the alpha must grow.
  // Had the pause been counted, the fade would be long over.
  rig.Advance(20.0);
  effect->Update();
  EXPECT_LT(effect->GetPosition().Y, at.Y);
  EXPECT_GT(effect->GetColor().a, alpha);
}

TEST_F(FloatText, DamagedDefinitionsStayFinite) {
  boost::intrusive_ptr<CFloatTextEffect> empty(new CFloatTextEffect());
  EXPECT_FALSE(empty->Load(Element("<effect id=\"float_text_effect\" font=\"\" time=\"500\"/>")));
  // The values aim at the arithmetic: 255 minus an end alpha of -2147483648 does not fit an int,
  // 20 ms over a fade of 1e-30 gives a huge quotient, and 3e38 is close to the largest float.
  // Attached expects each of them to load all the same.
  const char* const damaged[] = {
      "time=\"1000\" hide_time=\"300\" end_alpha=\"-2147483648\"",
      "time=\"1000\" show_time=\"nan\" hide_time=\"inf\" end_alpha=\"2147483647\"",
      "time=\"1000\" show_time=\"-5\" hide_time=\"-5\" end_alpha=\"-2147483648\"",
      "time=\"1000\" speed=\"nan\"",
      "time=\"1000\" speed=\"3e38\" offset=\"3e38 3e38\"",
      "time=\"1000\" speed=\"-3e38\" offset=\"nan inf\"",
      "time=\"1000\" show_time=\"1e-30\" hide_time=\"1e-30\"",
      "time=\"nan\" speed=\"fast\" show_time=\"soon\"",
  };
  for (const char* attributes : damaged) {
    auto effect = Attached(attributes);
    effect->SetText(L"AB", Vector<float>(400.0f, 100.0f), wz::graphics::Color(), 800.0f);
    // 60 frames of 20 ms reach 1200 ms, so the values are also checked after a life of 1000 ms has
    // ended.
    for (int i = 0; i < 60; ++i) {
      rig.Advance(20.0);
      effect->Update();
      ASSERT_TRUE(std::isfinite(effect->GetPosition().X) && std::isfinite(effect->GetPosition().Y))
          << attributes << " frame " << i;
      ASSERT_GE(effect->GetColor().a, 0);
      ASSERT_LE(effect->GetColor().a, 255);
    }
  }
}

}  // namespace
}  // namespace q5::test
