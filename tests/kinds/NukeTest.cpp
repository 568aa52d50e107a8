// The nuke on a running level: its three phases and the speed factor they give the balls, the
// blast (shake and one explosion per ball in play), a second nuke beside a running one, the
// level's end; the shake's offset; damaged elements.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/level/NukeEffect.h"
#include "game/kinds/level/ShakeLevelEffect.h"
#include "tests/kinds/ExplosionScene.h"

namespace q5::test {
namespace {

// The nuke is driven along its phases by hand-sized frames, and its effect is read from the balls'
// velocity factor, the level's effect list and the view transform. It slows the balls from 1 to 0
// over "pre_time", holds them at 0 for "nuke_time" while the blast adds a shake and explosions to
// the level, and brings them back to 1 over "after_time". The elements vary one thing each: "nuke"
// has all the times, "nuke_quick" only the first, "nuke_lost" names a missing explosion, and the
// last two have no usable "pre_time". The shake is also tested alone, built directly with its own
// numbers.
const char* const kEntries =
    "<effect id=\"sparks\"><particle id=\"spark\"/></effect>"
    "<effect id=\"nuke_blast\" explosion_radius=\"50\" affect_radius=\"150\" max_affect_impulse=\"100\""
    " min_affect_impulse=\"20\" particle_effect=\"sparks\"/>"
    "<effect id=\"nuke\" type=\"nuke_effect\" name=\"nuke_effect\" pre_time=\"1000\" nuke_time=\"300\""
    " after_time=\"400\" sin_period=\"100\" sin_radius=\"5\" shake_time=\"500\" random_offset_interval=\"2 2\""
    " explosion_effect=\"nuke_blast\" explosion_sound_name=\"boom\"/>"
    "<effect id=\"nuke_quick\" type=\"nuke_effect\" name=\"nuke_effect\" pre_time=\"100\" explosion_effect=\"nuke_blast\"/>"
    "<effect id=\"nuke_lost\" type=\"nuke_effect\" name=\"nuke_effect\" pre_time=\"100\" explosion_effect=\"nothing\""
    " explosion_sound_name=\"boom\"/>"
    "<effect id=\"nuke_zero\" type=\"nuke_effect\" pre_time=\"0\"/>"
    "<effect id=\"nuke_none\" type=\"nuke_effect\" after_time=\"10\"/>";

// A level whose stage the test sets, as play would.
class StagedLevel : public CLevel {
 public:
  using CLevel::CLevel;
  void SetStage(int stage) { m_Stage = stage; }
};

class Nuke : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    LoadEffects(kEntries);
    for (const Vector<float>& at : {Vector<float>(100, 100), Vector<float>(300, 120), Vector<float>(500, 500)})
      balls.push_back(AddBall(at));
    // The ball stays in `balls`, so ExpectFactor covers it too: the nuke slows waiting balls
    // although it puts no explosion on them.
    level->HideBall(balls.back());  // waiting, not in play
  }
  CBallPtrT AddBall(const Vector<float>& position) {
    CBallPtrT ball(new CBall(nullptr));
    level->AddBall(ball);
    ball->SetPos(position.X, position.Y);
    return ball;
  }
  CEffectPtrT Make(const std::wstring& id) { return CEffectsFactory::Instance().CreateAndLoadEffect(id); }
  // One frame of `ms` for the effect alone (the level's own update moves balls and stages).
  void Step(CEffect& effect, double ms) {
    rig.Advance(ms);
    effect.Update();
  }
  // Counts by type, since the nuke and its shake are in the same list.
  int Explosions() const {
    int count = 0;
    for (const CEffectPtrT& e : level->GetEffects()) count += dynamic_cast<CExplosionEffect*>(e.get()) ? 1 : 0;
    return count;
  }
  void ExpectFactor(float factor, const char* when) {
    for (const CBallPtrT& ball : balls) EXPECT_NEAR(ball->GetVelocityFactor(), factor, 1e-4f) << when;
  }

  std::vector<CBallPtrT> balls;
};

TEST_F(Nuke, DoesNotLoadWithoutAPreTimeAndIsThenRefused) {
  for (const wchar_t* id : {L"nuke_zero", L"nuke_none", L"nuke"}) {
    const bool usable = std::wstring(id) == L"nuke";
    CNukeEffect nuke(L"nuke_effect");
    // Loaded directly as well, because the factory does not pass on the result of Load.
    EXPECT_EQ(nuke.Load(Element(id)), usable);
    // The factory hands out what it made whatever the load said: the level refuses it.
    const CEffectPtrT made = Make(id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(level->AddEffect(made), usable);
  }
}

TEST_F(Nuke, SlowsBlastsAndSpeedsTheBallsUpAgain) {
  const CEffectPtrT nuke = Make(L"nuke");
  ASSERT_NE(nuke, nullptr);
  auto& phases = dynamic_cast<CNukeEffect&>(*nuke);
  ASSERT_TRUE(level->AddEffect(nuke));
  // 500 of the 1000 ms have passed: 1 - 500 / 1000 = 0.5.
  Step(*nuke, 500.0);
  ExpectFactor(0.5f, "half the slow-down");
  // Only the nuke itself: shake and explosions wait for the blast.
  EXPECT_EQ(level->GetEffects().size(), 1u);

  const int before = Plays();
  // The slow-down reaches exactly 1000 ms, and that is already enough to enter the blast.
  Step(*nuke, 500.0);
  EXPECT_EQ(phases.GetPhase(), CNukeEffect::PhaseBlast);
  ExpectFactor(0.0f, "blast");
  EXPECT_NE(level->FindEffect(L"shake_level_effect"), nullptr);
  // One explosion, on layer 240 with its sound, per ball in play; none for the waiting ball.
  EXPECT_EQ(Explosions(), 2);
  EXPECT_EQ(Plays() - before, 2);
  int atBalls = 0;
  for (const CEffectPtrT& e : level->GetEffects()) {
    auto* explosion = dynamic_cast<CExplosionEffect*>(e.get());
    if (!explosion) continue;
    EXPECT_EQ(explosion->GetPictureLayer(), 240);
    // The balls stand far apart, so an explosion can match at most one of them, and a total of 2
    // means one on each.
    for (int i = 0; i < 2; ++i) atBalls += Near(explosion->GetPos(), balls[i]->GetPos()) ? 1 : 0;
  }
  EXPECT_EQ(atBalls, 2);
  EXPECT_EQ(level->GetParticleSystems().size(), 2u);

  Step(*nuke, 250.0);
  ExpectFactor(0.0f, "inside the blast phase");
  // 250 + 50 completes the 300 ms of the blast.
  Step(*nuke, 50.0);
  EXPECT_EQ(phases.GetPhase(), CNukeEffect::PhaseSpeedUp);
  // 200 of the 400 ms "after_time": 200 / 400 = 0.5.
  Step(*nuke, 200.0);
  ExpectFactor(0.5f, "half the speed-up");
  EXPECT_FALSE(nuke->IsFinished());
  // The last frame overshoots the speed-up: the factor stops at 1.
  Step(*nuke, 250.0);
  ExpectFactor(1.0f, "end");
  EXPECT_TRUE(nuke->IsFinished());
}

TEST_F(Nuke, WithoutAfterTimeTheBallsJumpToFullSpeedAndTheNukeEnds) {
  const CEffectPtrT nuke = Make(L"nuke_quick");
  ASSERT_TRUE(level->AddEffect(nuke));
  Step(*nuke, 100.0);  // blast
  // An update moves on by one phase at most, even when the next phase has no length, so the balls
  // are still at 0 after this one.
  Step(*nuke, 0.0);    // "nuke_time" 0: into the speed-up
  EXPECT_FALSE(nuke->IsFinished());
  ExpectFactor(0.0f, "blast");
  Step(*nuke, 0.0);
  ExpectFactor(1.0f, "speed-up");
  EXPECT_TRUE(nuke->IsFinished());
  // Absent shake keys: the shake ends at its first update, with the identity.
  auto* shake = level->FindEffect(L"shake_level_effect");
  ASSERT_NE(shake, nullptr);
  // A shift that is not the identity, so the zeros below can only come from the shake. Elements 6
  // and 7 hold the translation.
  level->SetTransform(wz::misc::MatrixTranslation(3, 4));
  shake->Update();
  EXPECT_TRUE(shake->IsFinished());
  EXPECT_EQ(level->GetTransform().m[6], 0.0f);
  EXPECT_EQ(level->GetTransform().m[7], 0.0f);
}

TEST_F(Nuke, AnExplosionIdNamingNoElementShakesOnly) {
  const CEffectPtrT nuke = Make(L"nuke_lost");
  ASSERT_TRUE(level->AddEffect(nuke));
  // The element does name a sound, but it is played by the explosions, so without them nothing is
  // heard.
  const int before = Plays();
  Step(*nuke, 100.0);
  EXPECT_NE(level->FindEffect(L"shake_level_effect"), nullptr);
  EXPECT_EQ(Explosions(), 0);
  EXPECT_EQ(Plays(), before);
}

TEST_F(Nuke, ASecondNukeIsRefusedUntilTheFirstSpeedsUpThenReplacesIt) {
  struct Case {
    const char* what;
    // One frame per phase, since a single long frame would not run through several phases; a 0
    // means no frame.
    double advance[3];  // frames before the second nuke comes
    bool accepted;
  };
  const Case cases[] = {
      {"slowing down", {500, 0, 0}, false},
      {"blasting", {1000, 100, 0}, false},
      {"speeding up", {1000, 300, 100}, true},
  };
  for (const Case& c : cases) {
    level->RemoveAllEffects();
    const CEffectPtrT first = Make(L"nuke");
    ASSERT_TRUE(level->AddEffect(first)) << c.what;
    for (double ms : c.advance)
      if (ms > 0) Step(*first, ms);
    const CEffectPtrT second = Make(L"nuke");
    EXPECT_EQ(level->AddEffect(second), c.accepted) << c.what;
    EXPECT_EQ(second->IsFinished(), !c.accepted) << c.what;
    // An accepted newcomer finishes the running nuke, while a refused one is finished itself and
    // leaves the first going.
    EXPECT_EQ(first->IsFinished(), c.accepted) << c.what;
    if (c.accepted) {
      // The newcomer starts from the beginning.
      Step(*second, 250.0);
      // 1 - 250 / 1000. The first nuke had only brought the factor back to 100 / 400 = 0.25, so
      // the value shows that the newcomer counts from full speed.
      ExpectFactor(0.75f, c.what);
    }
  }
}

TEST_F(Nuke, TheLevelsEndFinishesTheNuke) {
  // A level of its own, since the scene's level gives no access to its stage.
  StagedLevel staged(player, false);
  staged.SetStage(LevelStageGameplay);
  const CEffectPtrT nuke = Make(L"nuke");
  ASSERT_TRUE(staged.AddEffect(nuke));
  staged.SetComplete();
  staged.UpdateAll();
  EXPECT_TRUE(nuke->IsFinished());
}

TEST_F(Nuke, TheShakeCirclesThroughTheViewTransformAndEndsAtTheIdentity) {
  struct Case {
    const char* what;
    float period;
    float radius;
    float left;
    float x, y;
  };
  // The angle comes from the time left: 250 / 1000 is a quarter of a turn, taken as 1.57. That
  // gives x = 10 * cos(1.57), about 0.008, which the tolerance of 0.001 tells apart from the 0 of
  // an exact quarter. A period of 0 must not be divided by, and leaves the offset at (radius, 0).
  const Case cases[] = {
      {"a quarter turn left", 1000, 10, 250, std::cos(1.57f) * 10, std::sin(1.57f) * 10},
      {"no period: phase 0", 0, 10, 250, 10, 0},
  };
  for (const Case& c : cases) {
    level->RemoveAllEffects();
    const CEffectPtrT shake(new CShakeLevelEffect(1000, c.radius, c.period, 0, 0, L"shake_level_effect"));
    ASSERT_TRUE(level->AddEffect(shake)) << c.what;
    Step(*shake, 1000.0 - c.left);
    const wz::misc::Matrix<float>& m = level->GetTransform();
    EXPECT_NEAR(m.m[6], c.x, 1e-3f) << c.what;
    EXPECT_NEAR(m.m[7], c.y, 1e-3f) << c.what;
    EXPECT_FALSE(shake->IsFinished()) << c.what;
    // One millisecond past the end; the last update has to put the view back exactly, with no rest
    // of the offset.
    Step(*shake, c.left + 1.0);
    EXPECT_TRUE(shake->IsFinished()) << c.what;
    const wz::misc::Matrix<float> identity = wz::misc::MatrixIdentity();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(level->GetTransform().m[i], identity.m[i]) << c.what;
  }
}

TEST_F(Nuke, DamagedElementsNeverCrashNorLeaveNonFiniteFactorsOrTransforms) {
  const char* const keys[] = {"pre_time", "after_time", "nuke_time", "sin_period", "sin_radius", "shake_time",
                              "random_offset_interval", "explosion_effect", "explosion_sound_name", "name"};
  const char* const values[] = {"", "nan", "-inf", "1e39", "3e38", "-3e38", "abc", "1e-30", "0", "-5",
                                "7 8", "1e38 -1e38", "nuke_blast", "nuke_effect", "\xff\xfe", "100"};
  wz::misc::SRand(661);
  for (int round = 0; round < 150; ++round) {
    std::string element = "<effect";
    for (const char* key : keys) {
      if (wz::misc::Rand() % 3 == 0) continue;
      element += std::string(" ") + key + "=\"" + values[wz::misc::Rand() % (sizeof values / sizeof *values)] + "\"";
    }
    element += "/>";
    wz::core::CSettings settings;
    if (!settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + element)) continue;
    level->RemoveAllEffects();
    // Clears what a shake of the previous round may have left in the view, so a bad value belongs
    // to the element printed.
    level->SetTransform(wz::misc::MatrixIdentity());
    CEffectPtrT nuke(new CNukeEffect(L"nuke_effect"));
    // Elements that do not load are passed over; the frames below are for nukes that run.
    if (!nuke->Load(settings.GetFirstChild())) continue;
    level->AddEffect(nuke);
    for (int frame = 0; frame < 12; ++frame) {
      rig.Advance(frame % 2 ? 1e30 : 37.0);
      level->UpdateAll();
      for (const CBallPtrT& ball : balls) {
        const float factor = ball->GetVelocityFactor();
        // ASSERT ends the test at the first bad factor, with the element that caused it in the
        // message.
        ASSERT_TRUE(std::isfinite(factor) && factor >= 0.0f && factor <= 1.0f) << element << " " << factor;
      }
      for (float v : level->GetTransform().m) ASSERT_TRUE(std::isfinite(v)) << element;
    }
  }
}

}  // namespace
}  // namespace q5::test
