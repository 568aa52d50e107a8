/*
 * Checks particle systems from their XML attributes to drawn pixels: loading, emission, ageing,
 * motion, statistics, texture animation and the gathering of particle files. Most tests build a
 * system through a fixture, drive it with Step() in milliseconds and compare the pool with values
 * worked out by hand or predicted from a copy of the random generator. The generator, the emission
 * factor and the statistics belong to the class rather than to one system, so they carry over
 * between tests, which have to copy, reset or restore them. A burst system emits on its next step
 * even when that step lasts 0 ms, which gives newborn particles of age 0 to examine. The drawing
 * tests render one frame on an offscreen device and read single pixels.
 */
#include "framework/graphics/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "tests/graphics/TestFonts.h"
#include "tests/graphics/TestImages.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::graphics::CParticleRandom;
using wz::graphics::CParticleSystem;
using wz::graphics::Particle;
using wz::graphics::ParticleStatistics;
using wz::misc::Vector;

// The first element of the XML text.
class Description {
 public:
  // The attributes are pasted unescaped into one element, so they must already be valid XML
  // attribute text. A parse failure is recorded, but the test goes on.
  explicit Description(const std::string& attributes) {
    EXPECT_TRUE(m_Tree.LoadXmlString(wz::test::XmlDecl("<particle " + attributes + "/>")));
  }
  // The reference points into m_Tree, so the Description must outlive its use. That is why callers
  // keep it in a named local.
  const wz::core::CSettingsGroup& Get() const { return m_Tree.GetFirstChild(); }

 private:
  wz::core::CSettings m_Tree;
};

// The members' order matters: m_Now is set before the manager that reads it through its clock, and
// m_System, declared last, is destroyed before the manager that handed out its timer.
class ParticleSystemTest : public ::testing::Test {
 protected:
  // The factor is static and GlobalFactorScalesEmission leaves it at 0. Without this reset, later
  // tests would emit nothing.
  void TearDown() override { CParticleSystem::SetParticleEmissionK(1.0f); }

  // A system on its own timer, loaded from the attributes.
  CParticleSystem& Make(const std::string& attributes) {
    // Each call attaches a fresh timer and replaces the system, so a reference returned by an
    // earlier call dangles from here on. Finish with one system before making the next.
    m_Timer = m_Time.AttachTimer(L"", nullptr);
    m_System.reset(new CParticleSystem(m_Timer));
    Description d(attributes);
    EXPECT_TRUE(m_System->Load(d.Get()));
    return *m_System;
  }

  // The manual clock, in milliseconds. It moves when a test assigns it, and a timer sees the
  // change at the next m_Time.Update().
  double m_Now = 0.0;
  wz::core::CTimeManager m_Time{[this] { return m_Now; }};
  wz::core::CTimer* m_Timer = nullptr;
  std::unique_ptr<CParticleSystem> m_System;
};

// The reference system: one particle every 100 ms, each living exactly 1000 ms, so counts after a
// step follow by division.
const char* const kSteady =
    "id=\"steady\" emission=\"10\" life_time_min=\"1000\" life_time_max=\"1000\" system_life_time=\"10000\""
    " max_life_particles=\"100\"";

TEST(ParticleRandom, FirstValueAndRanges) {
  CParticleRandom random;
  // 7 x 16807 = 117649, and 117649 >> 16 is 1.
  EXPECT_FLOAT_EQ(random.Next(), 1.0f / 32767.0f);
  // The state keeps the whole product, while the value returned comes from its upper bits.
  EXPECT_EQ(random.GetState(), 117649u);
  // A copy carries the state and then runs by itself, so its next draw foretells the one Range()
  // is about to use. The random order tests rest on this.
  CParticleRandom copy = random;
  const float r = copy.Next();
  EXPECT_FLOAT_EQ(random.Range(10.0f, 20.0f), 10.0f + r * 10.0f);
  // Every draw lies in [0, 1].
  for (int i = 0; i < 100000; ++i) {
    // ASSERT ends the loop at the first value out of range instead of reporting up to 100000
    // failures.
    const float v = random.Next();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

TEST_F(ParticleSystemTest, LoadSizesThePoolFromRateAndLife) {
  struct Case {
    const char* attributes;
    int capacity;
    float poolFactor;
  } const cases[] = {
      // life 1000 ms x 1.5 x 10 per second.
      {kSteady, 15, 1.5f},
      // A system life shorter than the particle life bounds the pool.
      {"emission=\"10\" life_time_max=\"1000\" system_life_time=\"400\" max_life_particles=\"100\"", 6, 0.6f},
      // Endless: the system life does not count.
      {"emission=\"10\" life_time_max=\"1000\" system_life_time=\"400\" max_life_particles=\"100\" flags=\"2048\"", 15,
       1.5f},
      // A burst needs one place per particle.
      {"emission=\"30\" life_time_max=\"1000\" max_life_particles=\"100\" flags=\"4096\"", 30, 1.0f},
      // "max_life_particles" bounds it and turns pool growth off; absent, it gives no particles.
      {"emission=\"100\" life_time_max=\"1000\" system_life_time=\"10000\" max_life_particles=\"20\"", 20, -1.0f},
      {"emission=\"100\" life_time_max=\"1000\" system_life_time=\"10000\"", 0, -1.0f},
  };
  for (const Case& c : cases) {
    CParticleSystem& system = Make(c.attributes);
    EXPECT_EQ(system.GetCapacity(), c.capacity) << c.attributes;
    EXPECT_FLOAT_EQ(system.GetPoolFactor(), c.poolFactor) << c.attributes;
  }
}

// Nearly every attribute has a value of its own, so a field filled from the wrong attribute shows
// up. Colours are written alpha first, then red, green and blue: "#255 10 20 30" gives a = 255 and
// r = 10.
TEST_F(ParticleSystemTest, LoadReadsEveryAttribute) {
  CParticleSystem& system = Make(
      "id=\"all\" pos=\"10 20\" emiter_size=\"3 4\" emiter_angle=\"0.5\" emission=\"7\" direction=\"1.5\""
      " wind_direction=\"3.14159265\" spread=\"0.25\" angle_shift=\"0.125\" start_speed_min=\"1\" start_speed_max=\"2\""
      " life_time_min=\"3\" life_time_max=\"4\" grav_min=\"5\" grav_max=\"6\" wind_min=\"7\" wind_max=\"8\""
      " rad_acc_min=\"9\" rad_acc_max=\"10\" tang_acc_min=\"11\" tang_acc_max=\"12\" system_life_time=\"13\""
      " size=\"1 2 3 0.5 0.25\" spin=\"4 5 6 0.75 0.125\" start_color=\"#255 10 20 30\" mid_color=\"#128 1 2 3\""
      " end_color=\"#0 4 5 6\" var_color=\"#255 0 51 255\" base_var_color=\"#4 3 2 1\" flags=\"8192\""
      " max_life_particles=\"9\"");
  const CParticleSystem::Parameters& p = system.GetParameters();
  EXPECT_EQ(system.GetId(), L"all");
  EXPECT_EQ(p.Position, Vector<float>(10, 20));
  EXPECT_EQ(p.EmitterSize, Vector<float>(3, 4));
  EXPECT_FLOAT_EQ(p.EmitterAngle, 0.5f);
  EXPECT_FLOAT_EQ(p.Emission, 7.0f);
  EXPECT_FLOAT_EQ(p.Direction, 1.5f);
  EXPECT_FLOAT_EQ(p.Spread, 0.25f);
  EXPECT_FLOAT_EQ(p.AngleShift, 0.125f);
  EXPECT_FLOAT_EQ(p.SpeedMax, 2.0f);
  EXPECT_FLOAT_EQ(p.LifeMin, 3.0f);
  EXPECT_FLOAT_EQ(p.GravityMax, 6.0f);
  EXPECT_FLOAT_EQ(p.WindMin, 7.0f);
  EXPECT_FLOAT_EQ(p.RadialMax, 10.0f);
  EXPECT_FLOAT_EQ(p.TangentialMin, 11.0f);
  EXPECT_FLOAT_EQ(p.SystemLifeTime, 13.0f);
  EXPECT_FLOAT_EQ(p.Size[3], 0.5f);
  EXPECT_FLOAT_EQ(p.Spin[4], 0.125f);
  EXPECT_FLOAT_EQ(p.StartColor.a, 255.0f);
  EXPECT_FLOAT_EQ(p.StartColor.r, 10.0f);
  EXPECT_FLOAT_EQ(p.StartColor.b, 30.0f);
  EXPECT_FLOAT_EQ(p.MidColor.a, 128.0f);
  EXPECT_FLOAT_EQ(p.EndColor.g, 5.0f);
  // The variation is kept as a fraction.
  EXPECT_FLOAT_EQ(p.VarColor.a, 1.0f);
  // 51 / 255 = 0.2. The base variation below stays in colour units: its red is 3, not 3 / 255.
  EXPECT_FLOAT_EQ(p.VarColor.g, 0.2f);
  EXPECT_FLOAT_EQ(p.BaseVarColor.r, 3.0f);
  EXPECT_EQ(p.Flags, 8192);
  EXPECT_EQ(system.GetCapacity(), 0);  // 4 ms of life x 1.5 x 7 per second truncates to 0
}

TEST_F(ParticleSystemTest, EmissionRateCarriesTheRemainder) {
  CParticleSystem& system = Make(kSteady);
  system.Step(250.0f);
  // Despite its name, IsStopped() returns the number of live particles; other tests use it as the
  // bound when walking the pool. Here 250 ms at one per 100 ms gives 2 particles and leaves 50 ms
  // in the accumulator.
  EXPECT_EQ(system.IsStopped(), 2);
  EXPECT_FLOAT_EQ(system.GetAccumulator(), 50.0f);
  system.Step(50.0f);
  // 50 ms kept + 50 ms new make up one whole interval. Dropping the remainder would make the rate
  // depend on the frame length.
  EXPECT_EQ(system.IsStopped(), 3);
  EXPECT_FLOAT_EQ(system.GetAccumulator(), 0.0f);
}

TEST_F(ParticleSystemTest, GlobalFactorScalesEmission) {
  CParticleSystem::SetParticleEmissionK(0.5f);
  CParticleSystem& system = Make(kSteady);
  system.Step(250.0f);
  // Half the rate means one particle per 200 ms: 250 ms gives 1 and leaves 50. The next 150 ms
  // complete the second interval.
  EXPECT_EQ(system.IsStopped(), 1);
  EXPECT_FLOAT_EQ(system.GetAccumulator(), 50.0f);
  system.Step(150.0f);
  EXPECT_EQ(system.IsStopped(), 2);
  // The factor is kept within 0..1.
  CParticleSystem::SetParticleEmissionK(7.0f);
  EXPECT_FLOAT_EQ(CParticleSystem::GetParticleEmissionK(), 1.0f);
  CParticleSystem::SetParticleEmissionK(-1.0f);
  EXPECT_FLOAT_EQ(CParticleSystem::GetParticleEmissionK(), 0.0f);
}

// Time that passes while emission is stopped is not saved up, so clearing the flag later does not
// release a backlog of particles.
TEST_F(ParticleSystemTest, StoppedEmissionHoldsTheAccumulator) {
  CParticleSystem& system = Make(kSteady);
  system.SetFlags(system.GetFlags() | CParticleSystem::FlagStopped);
  system.Step(250.0f);
  EXPECT_EQ(system.IsStopped(), 0);
  EXPECT_FLOAT_EQ(system.GetAccumulator(), 0.0f);
}

TEST_F(ParticleSystemTest, BurstHappensOnceAfterRestart) {
  CParticleSystem& system =
      Make("emission=\"30\" life_time_min=\"1000\" life_time_max=\"1000\" max_life_particles=\"100\" flags=\"4096\"");
  // With nothing alive, a restarted system already reports completion, although its burst is still
  // to come. IsComplete() therefore can't tell "not begun" from "finished".
  system.Restart();
  EXPECT_TRUE(system.IsComplete());
  system.Step(16.0f);
  EXPECT_EQ(system.IsStopped(), 30);
  EXPECT_FALSE(system.IsComplete());
  // The burst is spent after one step, so a second step adds nothing to the 30.
  system.Step(16.0f);
  EXPECT_EQ(system.IsStopped(), 30);
  system.Step(2000.0f);
  EXPECT_EQ(system.IsStopped(), 0);
  EXPECT_TRUE(system.IsComplete());
  // Arms the burst again without a restart. The particles appear at the next step, not inside this
  // call.
  system.TriggerBurst();
  system.Step(16.0f);
  EXPECT_EQ(system.IsStopped(), 30);
}

TEST_F(ParticleSystemTest, RestartClearsParticlesTimeAndAge) {
  CParticleSystem& system = Make(kSteady);
  // The timer is moved by hand so that there is a time for Restart() to set back to 0; Step()
  // takes its length as an argument.
  m_Timer->SetTime(500.0f);
  system.Step(500.0f);
  ASSERT_GT(system.IsStopped(), 0);
  system.Restart();
  EXPECT_EQ(system.IsStopped(), 0);
  EXPECT_FLOAT_EQ(m_Timer->GetTime(), 0.0f);
  EXPECT_FLOAT_EQ(system.GetSystemAge(), 0.0f);
}

TEST_F(ParticleSystemTest, EmissionEndsWithTheSystemLifeUnlessEndless) {
  CParticleSystem& limited = Make(
      "emission=\"100\" life_time_min=\"100\" life_time_max=\"100\" system_life_time=\"300\" max_life_particles=\"50\"");
  // At 100 per second one particle is due every 10 ms, so 100 ms gives 10.
  limited.Step(100.0f);
  EXPECT_EQ(limited.IsStopped(), 10);
  EXPECT_FALSE(limited.IsComplete());
  limited.Step(250.0f);  // the old particles die; the age passes the life time: nothing new
  EXPECT_EQ(limited.IsStopped(), 0);
  EXPECT_TRUE(limited.IsComplete());

  // This call destroys the system behind "limited". The endless one emits 3 particles per 300 ms
  // step, and the second step still counts although the age reaches 600 ms, past the 300 ms life.
  // None has reached 1000 ms, so 6 are alive.
  CParticleSystem& endless = Make(
      "emission=\"10\" life_time_min=\"1000\" life_time_max=\"1000\" system_life_time=\"300\" max_life_particles=\"50\""
      " flags=\"2048\"");
  endless.Step(300.0f);
  endless.Step(300.0f);
  EXPECT_EQ(endless.IsStopped(), 6);
  EXPECT_FALSE(endless.IsComplete());
}

// Size and colour run from start to middle over the first half of the life and from middle to end
// over the second, at a fixed rate per millisecond. With a life of 100 ms each half lasts 50 ms,
// so the size changes by 10 / 50 = 0.2 per ms.
TEST_F(ParticleSystemTest, ParticleLifeAndPhases) {
  CParticleSystem& system = Make(
      "emission=\"1\" life_time_min=\"100\" life_time_max=\"100\" max_life_particles=\"5\" flags=\"4096\""
      " size=\"0 10 0 0 0\" start_color=\"#0 0 0 0\" mid_color=\"#100 100 0 0\" end_color=\"#0 0 0 0\"");
  // A newborn is not aged by the step that creates it, so the 10 ms given here do not count
  // towards its life.
  system.Step(10.0f);  // born at age 0
  ASSERT_EQ(system.IsStopped(), 1);
  const Particle& p = system.GetParticles()[0];
  EXPECT_FLOAT_EQ(p.Life, 100.0f);
  EXPECT_FLOAT_EQ(p.SizeRate1, 10.0f / 50.0f);
  EXPECT_FLOAT_EQ(p.SizeRate2, -10.0f / 50.0f);
  system.Step(40.0f);  // age 40: first half
  // 40 ms x 0.2 = 8, and alpha rises by 100 / 50 = 2 per ms to 80.
  EXPECT_FLOAT_EQ(system.GetParticles()[0].Size, 8.0f);
  EXPECT_FLOAT_EQ(system.GetParticles()[0].Color[3], 80.0f);
  system.Step(10.0f);  // age 50: second half
  // The age after the step picks the rate for the whole step. Age 50 already belongs to the second
  // half, so the size falls from 8 by 10 ms x 0.2 to 6 and never shows the middle value of 10.
  EXPECT_FLOAT_EQ(system.GetParticles()[0].Size, 6.0f);
  EXPECT_FLOAT_EQ(system.GetParticles()[0].Color[3], 60.0f);
  system.Step(50.0f);  // age 100: still alive
  // A particle dies once its age exceeds its life; equality keeps it alive.
  EXPECT_EQ(system.IsStopped(), 1);
  system.Step(1.0f);  // age 101: dead
  EXPECT_EQ(system.IsStopped(), 0);
}

// Lives are drawn between 50 and 150 ms, so a step of 100 ms kills an unpredictable part of the
// three. The spent burst adds no newcomers that could hide a wrong removal.
TEST_F(ParticleSystemTest, DeadParticleIsReplacedByTheLastLiveOne) {
  CParticleSystem& system =
      Make("emission=\"3\" life_time_min=\"50\" life_time_max=\"150\" max_life_particles=\"5\" flags=\"4096\"");
  system.Step(0.0f);
  ASSERT_EQ(system.IsStopped(), 3);
  // Filling a dead particle's place from the end changes the order of the pool, so the lives are
  // compared as a multiset, which ignores order and keeps duplicates.
  std::multiset<float> survivors;
  for (int i = 0; i < 3; ++i)
    if (system.GetParticles()[i].Life >= 100.0f) survivors.insert(system.GetParticles()[i].Life);
  system.Step(100.0f);
  std::multiset<float> after;
  for (int i = 0; i < system.IsStopped(); ++i) after.insert(system.GetParticles()[i].Life);
  EXPECT_EQ(after, survivors);
}

// The draws of one particle follow a fixed order; a copy of the generator predicts them.
TEST_F(ParticleSystemTest, RandomDrawsFollowTheOrder) {
  CParticleSystem& system = Make(
      "pos=\"100 200\" emiter_size=\"40 20\" emission=\"1\" direction=\"0.5\" spread=\"0.2\""
      " start_speed_min=\"10\" start_speed_max=\"30\" life_time_min=\"500\" life_time_max=\"900\""
      " grav_min=\"1\" grav_max=\"2\" wind_min=\"3\" wind_max=\"4\" rad_acc_min=\"5\" rad_acc_max=\"6\""
      " tang_acc_min=\"7\" tang_acc_max=\"8\" size=\"1 3 5 0.5 0.25\" spin=\"0.1 0.3 0.5 0.5 0.2\""
      " start_color=\"#200 100 50 25\" mid_color=\"#100 200 150 125\" var_color=\"#255 128 64 32\""
      " base_var_color=\"#8 16 32 64\" max_life_particles=\"5\" flags=\"1183744\"");  // burst, wind, spin sign
  // Copied before the step, so that r repeats exactly the draws the birth will make. Any change to
  // their number or order in the emitter breaks the expectations below from that point on.
  CParticleRandom r = CParticleSystem::GetRandom();
  system.Step(0.0f);
  ASSERT_EQ(system.IsStopped(), 1);
  const Particle& p = system.GetParticles()[0];

  // The vertical place is drawn before the horizontal one. Each is centred on the emitter: a
  // height of 20 gives offsets from -10 to 10.
  const float oy = r.Next() * 20.0f - 10.0f;
  const float ox = r.Next() * 40.0f - 20.0f;
  EXPECT_FLOAT_EQ(p.Position.X, 100.0f + ox);
  EXPECT_FLOAT_EQ(p.Position.Y, 200.0f + oy);
  EXPECT_EQ(p.Origin, p.Position);
  EXPECT_FLOAT_EQ(p.RadialAcc, r.Range(5, 6));
  EXPECT_FLOAT_EQ(p.Gravity, r.Range(1, 2));
  EXPECT_FLOAT_EQ(p.Wind, r.Range(3, 4));
  EXPECT_FLOAT_EQ(p.TangentialAcc, r.Range(7, 8));
  // The spread lies evenly about the direction: 0.5 with a spread of 0.2 gives 0.4 to 0.6.
  const float a = 0.5f - 0.1f + r.Next() * 0.2f;
  const float speed = r.Range(10, 30);
  // Angle 0 points up the screen, where Y decreases, and growing angles turn to the right.
  EXPECT_FLOAT_EQ(p.Velocity.X, std::sin(a) * speed);
  EXPECT_FLOAT_EQ(p.Velocity.Y, -std::cos(a) * speed);
  EXPECT_FLOAT_EQ(p.Life, r.Range(500, 900));
  const float half = p.Life / 2.0f;
  // Base variations alpha, red, green, blue; then values alpha, red, blue, green.
  const float ba = std::trunc(r.Next() * 8), br = std::trunc(r.Next() * 16), bg = std::trunc(r.Next() * 32),
              bb = std::trunc(r.Next() * 64);
  // The variation sets how far the start value may move towards the middle one: alpha lies between
  // 200 and 100 at full variation, red between 100 and 100 + 100 x 128 / 255. The whole-number
  // base variation is then added on top.
  EXPECT_FLOAT_EQ(p.Color[3], r.Range(200, 200 + (100 - 200) * 1.0f) + ba);
  EXPECT_FLOAT_EQ(p.Color[0], r.Range(100, 100 + (200 - 100) * (128 / 255.0f)) + br);
  EXPECT_FLOAT_EQ(p.Color[2], r.Range(25, 25 + (125 - 25) * (32 / 255.0f)) + bb);
  EXPECT_FLOAT_EQ(p.Color[1], r.Range(50, 50 + (150 - 50) * (64 / 255.0f)) + bg);
  // The base variation is added to the middle colour as well, so the particle heads for 100 + ba.
  // In the second rate it would stand on both sides and cancels out, which leaves plain end minus
  // middle.
  EXPECT_FLOAT_EQ(p.ColorRate1[3], (ba + 100 - p.Color[3]) / half);
  EXPECT_FLOAT_EQ(p.ColorRate2[0], (0 - 200) / half);  // no "end_color": transparent black
  // The base variation is a separate statement because its draw comes first; inside one expression
  // the order of the two draws would not be fixed. The size then lies between 1 and 1 + (3 - 1) x
  // 0.5 = 2, plus the base.
  const float sizeBase = r.Next() * 0.25f;
  EXPECT_FLOAT_EQ(p.Size, r.Range(1, 1 + 2 * 0.5f) + sizeBase);
  const float spinBase = r.Next() * 0.2f;
  // The sign is drawn between the spin base and the angle. It turns the spin rate around but
  // leaves the starting angle alone.
  const float sign = r.Next() > 0.5f ? -1.0f : 1.0f;
  EXPECT_FLOAT_EQ(p.Angle, r.Range(0.1f, 0.1f + (0.3f - 0.1f) * 0.5f) + spinBase);
  EXPECT_FLOAT_EQ(p.SpinRate2, (0.5f - 0.3f) / half * sign);
  EXPECT_FLOAT_EQ(p.MatrixAngle, p.Angle);
  // Equal states at the end show that the birth made no draw beyond those repeated here.
  EXPECT_EQ(CParticleSystem::GetRandom().GetState(), r.GetState());
}

TEST_F(ParticleSystemTest, GravityWindAndAccelerations) {
  // The flags work in layers. 0x40000 multiplies gravity by the size (100 x 2 = 200), and 0x80000
  // on top of it divides instead (100 / 2 = 50). 0x100000 turns wind on, and 0x200000 and 0x400000
  // treat it the same way: 10, 20, then 5. When dividing, a size of 0 gives no acceleration, so
  // the result stays finite.
  struct Case {
    int flags;
    float size;
    Vector<float> velocity;  // after one second
  } const cases[] = {
      {4096, 2.0f, {0, 100}},
      {4096 | 0x40000, 2.0f, {0, 200}},
      {4096 | 0x40000 | 0x80000, 2.0f, {0, 50}},
      {4096 | 0x40000 | 0x80000, 0.0f, {0, 0}},
      {4096 | 0x100000, 2.0f, {10, 100}},
      {4096 | 0x100000 | 0x200000, 2.0f, {20, 100}},
      {4096 | 0x100000 | 0x200000 | 0x400000, 2.0f, {5, 100}},
      {4096 | 0x100000 | 0x200000 | 0x400000, 0.0f, {0, 100}},
  };
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.size);
    CParticleSystem& system = Make(
        "emission=\"1\" life_time_min=\"5000\" life_time_max=\"5000\" max_life_particles=\"1\" grav_min=\"100\""
        " grav_max=\"100\" wind_min=\"10\" wind_max=\"10\" size=\"" + size + " " + size + " " + size + " 0 0\""
        " flags=\"" + std::to_string(c.flags) + "\"");
    // The particle must be born in a step of its own, since a newborn is not moved by the step
    // that emits it. The next step then covers exactly one second.
    system.Step(0.0f);
    system.Step(1000.0f);
    ASSERT_EQ(system.IsStopped(), 1);
    const Particle& p = system.GetParticles()[0];
    EXPECT_NEAR(p.Velocity.X, c.velocity.X, 1e-3) << c.flags << " " << c.size;
    EXPECT_NEAR(p.Velocity.Y, c.velocity.Y, 1e-3) << c.flags << " " << c.size;
    // Velocity is updated before position, so after one second the particle has moved by its new
    // velocity. The other order would leave it at the origin.
    EXPECT_EQ(p.Position, p.Velocity);  // one step of one second from the origin
  }

  // Radial acceleration pushes away from the origin once the particle has left it.
  CParticleSystem& radial = Make(
      "emission=\"1\" life_time_min=\"5000\" life_time_max=\"5000\" max_life_particles=\"1\" direction=\"1.5707964\""
      " start_speed_min=\"10\" start_speed_max=\"10\" rad_acc_min=\"20\" rad_acc_max=\"20\" flags=\"4096\"");
  radial.Step(0.0f);
  radial.Step(1000.0f);  // still at the origin when accelerated: moves at 10 to the right
  EXPECT_NEAR(radial.GetParticles()[0].Position.X, 10.0f, 1e-3);
  radial.Step(1000.0f);
  // The particle now stands 10 to the right of its origin, so the outward push has a direction and
  // adds 20 during this second.
  EXPECT_NEAR(radial.GetParticles()[0].Velocity.X, 10.0f + 20.0f, 0.05);
  EXPECT_NEAR(radial.GetBoundingBox().X, radial.GetParticles()[0].Position.X, 1e-3);
}

TEST_F(ParticleSystemTest, MovesSpreadParticlesAlongThePathAfterTheFirst) {
  CParticleSystem& system = Make(kSteady);
  system.MoveTo(100.0f, 0.0f);
  system.Step(500.0f);
  ASSERT_EQ(system.IsStopped(), 5);
  // The first move after loading places the emitter without a path behind it, so the births are
  // not spread back towards the old position.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(system.GetParticles()[i].Position, Vector<float>(100, 0)) << i;

  system.Restart();
  system.MoveTo(200.0f, 0.0f);
  system.Step(500.0f);
  ASSERT_EQ(system.IsStopped(), 5);
  // From the new position back towards the previous one, the older particles farther back.
  for (int i = 0; i < 5; ++i)
    EXPECT_FLOAT_EQ(system.GetParticles()[i].Position.X, 200.0f - 100.0f * i / 5.0f) << i;

  // A move carries the origins along, not the particles.
  const Vector<float> before = system.GetParticles()[0].Position;
  system.MoveTo(230.0f, 40.0f);
  EXPECT_EQ(system.GetParticles()[0].Position, before);
  // The origin follows the emitter from (200, 0) to (230, 40), a shift of (30, 40). Radial and
  // tangential acceleration are measured from it.
  EXPECT_EQ(system.GetParticles()[0].Origin, before + Vector<float>(30, 40));
}

// A move's shift of the origins waits for the next update's walk of the pool. Seeded random moves
// (some twice between updates), steps, deaths and births, with radial and tangential acceleration
// (which read the origins): every particle comes out bit for bit as when each move's shift is
// added at once (reading the particles after a move adds it).
TEST_F(ParticleSystemTest, WaitingShiftsGiveTheParticlesOfShiftsAddedAtOnce) {
  const std::string attributes =
      "emission=\"40\" life_time_min=\"100\" life_time_max=\"600\" max_life_particles=\"30\""
      " start_speed_min=\"5\" start_speed_max=\"40\" spread=\"6\" rad_acc_min=\"-30\" rad_acc_max=\"50\""
      " tang_acc_min=\"-20\" tang_acc_max=\"20\" flags=\"2048\"";
  // Both runs must start from the same generator state, and the first run advances the shared one,
  // so it is saved here and put back at the start of each run.
  const CParticleRandom start = CParticleSystem::GetRandom();
  std::vector<std::vector<Particle>> frames[2];
  for (int eager = 0; eager < 2; ++eager) {
    CParticleSystem::GetRandom() = start;
    CParticleSystem& system = Make(attributes);
    std::mt19937 random(9);
    for (int frame = 0; frame < 300; ++frame) {
      // The bound is drawn anew at each check: the first move always happens, the second about
      // half the time, and a third never. Both runs use the same seed and so make the same moves.
      for (int move = 0; move < 1 + static_cast<int>(random() % 2); ++move) {
        system.MoveTo(static_cast<float>(random() % 4000) / 7.0f, static_cast<float>(random() % 3000) / 3.0f);
        // Only the read matters: it makes the waiting shift reach the origins now instead of
        // during the next step.
        if (eager) system.GetParticles();
      }
      system.Step(static_cast<float>(5 + random() % 40));
      const Particle* p = system.GetParticles();
      // The particles are copied because the next step changes the pool in place.
      frames[eager].emplace_back(p, p + system.IsStopped());
    }
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  std::size_t particles = 0;
  for (std::size_t f = 0; f < frames[0].size(); ++f) {
    ASSERT_EQ(frames[0][f].size(), frames[1][f].size()) << "frame " << f;
    particles += frames[0][f].size();
    // Comparing bytes rather than using a tolerance also catches a difference in rounding. The
    // sizes were checked just above, so both buffers have the same length.
    ASSERT_EQ(0, std::memcmp(frames[0][f].data(), frames[1][f].data(), frames[0][f].size() * sizeof(Particle)))
        << "frame " << f;
  }
  // Guards against an empty comparison: the frames must hold more than 5 particles on average.
  EXPECT_GT(particles, 300u * 5u);
}

TEST_F(ParticleSystemTest, DirectionFollowsMovement) {
  struct Case {
    Vector<float> move;
    float offset;
  } const cases[] = {
      {{0, -10}, 3.14159265f},  // moving up: particles leave downwards
      {{0, 10}, 0.0f},
      {{10, 0}, -1.5707964f},
      {{-10, 0}, 1.5707964f},
      {{0.00001f, 0}, 0.0f},  // too small to count
  };
  for (const Case& c : cases) {
    CParticleSystem& system = Make(std::string(kSteady) + " flags=\"8192\"");
    // The first move only sets the starting point; the second one has a direction to follow.
    system.MoveTo(50.0f, 50.0f);
    system.MoveTo(Vector<float>(50, 50) + c.move);
    // The offset is added to an emission direction in which 0 means up, so particles leave
    // opposite to the movement. Moving right gives -pi/2, which is to the left.
    EXPECT_NEAR(system.GetDirectionOffset(), c.offset, 2e-3) << c.move.X << "," << c.move.Y;
  }
  // Without the flag the offset stays 0.
  CParticleSystem& plain = Make(kSteady);
  plain.MoveTo(10.0f, 0.0f);
  plain.MoveTo(20.0f, 0.0f);
  EXPECT_FLOAT_EQ(plain.GetDirectionOffset(), 0.0f);
}

TEST_F(ParticleSystemTest, AdvanceStepsTheTimerAhead) {
  CParticleSystem& system = Make(kSteady);
  m_Timer->SetTime(1000.0f);
  system.Advance(350.0f, 100.0f);
  EXPECT_FLOAT_EQ(m_Timer->GetTime(), 1350.0f);
  // 350 ms in steps of 100 ms is three full steps and one of 50; without the last, the age would
  // be 300.
  EXPECT_FLOAT_EQ(system.GetSystemAge(), 350.0f);
  EXPECT_EQ(system.IsStopped(), 3);
  // A length of 0 or a step of 0 does nothing. A step of 0 could never cover the remaining time.
  system.Advance(0.0f, 10.0f);
  system.Advance(10.0f, 0.0f);
  EXPECT_FLOAT_EQ(system.GetSystemAge(), 350.0f);
}

TEST_F(ParticleSystemTest, UpdateRunsOnTheTimer) {
  CParticleSystem& system = Make(kSteady);
  // Run once at time 0, so that the next update sees 250 ms pass.
  m_Time.Update();
  m_Now = 250.0;
  m_Time.Update();
  system.Update();
  EXPECT_EQ(system.IsStopped(), 2);
  m_Timer->Pause(true);
  m_Now = 1000.0;
  m_Time.Update();
  system.Update();
  // The 750 ms that passed on the clock do not get through the paused timer, so nothing is emitted
  // or aged.
  EXPECT_EQ(system.IsStopped(), 2);
}

TEST_F(ParticleSystemTest, QuantityGrowsThePool) {
  CParticleSystem& system = Make(kSteady);
  ASSERT_EQ(system.GetCapacity(), 15);
  system.SetQuantityK(40.0f);
  // 40 per second x the pool factor of 1.5 = 60. A rate of 4 would need just 6, which does not
  // shrink the pool.
  EXPECT_EQ(system.GetCapacity(), 60);
  system.SetQuantityK(4.0f);
  EXPECT_EQ(system.GetCapacity(), 60);  // the pool only grows
  system.SetQuantityK(-3.0f);
  EXPECT_FLOAT_EQ(system.GetParameters().Emission, 0.0f);
  system.SetCapacity(-5);
  // Setting the capacity directly can shrink the pool, unlike a change of the rate, and a negative
  // value counts as 0.
  EXPECT_EQ(system.GetCapacity(), 0);
  system.SetCapacity(7);
  system.Step(1000.0f);
  EXPECT_EQ(system.IsStopped(), 0);  // no emission
  system.SetQuantityK(1000.0f);
  // 1000 x 1.5 = 1500, far above the 100 of "max_life_particles": that attribute did not cut this
  // pool at loading, so growth is still allowed.
  EXPECT_EQ(system.GetCapacity(), 1500);
  system.Step(1000.0f);
  EXPECT_EQ(system.IsStopped(), 1000);
  system.SetSizes(-1.0f, -2.0f, -3.0f, -4.0f, -5.0f);
  EXPECT_FLOAT_EQ(system.GetParameters().Size[0], 0.0f);
  EXPECT_FLOAT_EQ(system.GetParameters().Size[3], 0.0f);
  // Negative sizes and the negative variation become 0, but the last value, the base variation,
  // keeps its sign.
  EXPECT_FLOAT_EQ(system.GetParameters().Size[4], -5.0f);
}

// Each frame counts anew; the peaks keep the largest frame's counts until they are reset.
TEST_F(ParticleSystemTest, StatisticsCountEachFrameAndKeepThePeaks) {
  // Clears the counts other tests left in the shared statistics, so the sums below start at 0.
  CParticleSystem::EndStatisticsFrame();
  CParticleSystem::ResetRenderPeakCounters();
  // A reference to the shared counters, so the checks below see each change without fetching them
  // again.
  const ParticleStatistics& stats = CParticleSystem::GetStatistics();
  CParticleSystem& system = Make(kSteady);
  // 10 a second: 2 then 3 emitted; 0 then 2 alive when they were.
  system.Step(250.0f);
  system.Step(250.0f);
  // Steps of one frame add up. The second step has 50 + 250 ms and emits 3, making 5. Live
  // particles are counted before the births of a step: 0 + 2 = 2.
  EXPECT_EQ(stats.Emitted, 5u);
  EXPECT_EQ(stats.Live, 2u);
  EXPECT_EQ(stats.PeakEmitted, 5u);
  EXPECT_EQ(stats.PeakLive, 2u);
  CParticleSystem::EndStatisticsFrame();
  EXPECT_EQ(stats.Emitted, 0u);
  EXPECT_EQ(stats.Live, 0u);
  EXPECT_EQ(stats.PeakEmitted, 5u);
  // A frame with fewer emitted but more alive: each peak follows its own count.
  system.Step(100.0f);
  EXPECT_EQ(stats.Emitted, 1u);
  EXPECT_EQ(stats.Live, 5u);
  EXPECT_EQ(stats.PeakEmitted, 5u);
  EXPECT_EQ(stats.PeakLive, 5u);
  // A reset zeroes the peaks only; the next emission raises them to this frame's counts.
  CParticleSystem::ResetRenderPeakCounters();
  EXPECT_EQ(stats.PeakEmitted, 0u);
  EXPECT_EQ(stats.PeakLive, 0u);
  EXPECT_EQ(stats.Live, 5u);
  system.Step(100.0f);
  EXPECT_EQ(stats.Emitted, 2u);
  // The first step added 5 and this one finds 6 alive, so the sum is 11. A particle counts once
  // for each step of the frame.
  EXPECT_EQ(stats.Live, 11u);
  EXPECT_EQ(stats.PeakEmitted, 2u);
  EXPECT_EQ(stats.PeakLive, 11u);
}

// Attribute text uses a decimal point whatever the locale. A parser following a comma locale would
// stop at the point and read "0.5" as 0.
TEST_F(ParticleSystemTest, NumbersReadTheSameInADecimalCommaLocale) {
  wz::test::DecimalCommaLocale comma;
  if (!comma.IsActive()) GTEST_SKIP() << "no decimal-comma locale";
  CParticleSystem& system = Make("spread=\"0.5\" pos=\"1.5 2.25\" size=\"0.5 1.5 2 0.25 0.125\"");
  EXPECT_FLOAT_EQ(system.GetParameters().Spread, 0.5f);
  EXPECT_EQ(system.GetParameters().Position, Vector<float>(1.5f, 2.25f));
  EXPECT_FLOAT_EQ(system.GetParameters().Size[4], 0.125f);
}

TEST_F(ParticleSystemTest, BadDescriptionsAreRefused) {
  struct Case {
    const char* attributes;
    const wchar_t* logged;
  } const cases[] = {
      {"id=\"a\" emission=\"many\"", L"Particle system 'a' refused: bad value 'many' of \"emission\""},
      {"id=\"a\" spread=\"nan\"", L"Particle system 'a' refused: bad value 'nan' of \"spread\""},
      {"id=\"a\" life_time_max=\"inf\"", L"Particle system 'a' refused: bad value 'inf' of \"life_time_max\""},
      {"id=\"a\" flags=\"0x200\"", L"Particle system 'a' refused: bad value '0x200' of \"flags\""},
      {"id=\"a\" max_life_particles=\"1e3\"", L"Particle system 'a' refused: bad value '1e3' of \"max_life_particles\""},
      {"id=\"a\" pos=\"nan 0\"", L"Particle system 'a' refused: bad value 'nan 0' of \"pos\""},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so a message from an earlier one can't satisfy the check.
    wz::test::LogCapture log;
    CParticleSystem& system = Make(kSteady);
    Description d(c.attributes);
    EXPECT_FALSE(system.Load(d.Get())) << c.attributes;
    EXPECT_TRUE(log.Contains(L"graphics", 30, c.logged)) << c.attributes;
    // The system was loaded from kSteady first. A refused description must leave it as it was, so
    // values have to be checked before any of them is taken over.
    EXPECT_EQ(system.GetId(), L"steady");
    EXPECT_EQ(system.GetCapacity(), 15);
  }
}

TEST_F(ParticleSystemTest, HugePoolsAreCut) {
  wz::test::LogCapture log;
  CParticleSystem& system = Make(
      "id=\"big\" emission=\"1e30\" life_time_max=\"1e30\" system_life_time=\"1e30\" max_life_particles=\"2000000000\"");
  EXPECT_EQ(system.GetCapacity(), CParticleSystem::kMaxCapacity);
  EXPECT_TRUE(log.ContainsText(L"Particle system 'big': 2000000000 particles asked, 65536 kept"));
  system.Step(16.0f);
  // At this rate practically unlimited births are due within 16 ms. Emission has to end when the
  // pool is full, not when the accumulator is used up.
  EXPECT_EQ(system.IsStopped(), CParticleSystem::kMaxCapacity);
  system.SetQuantityK(1e30f);
  EXPECT_EQ(system.GetCapacity(), CParticleSystem::kMaxCapacity);
}

// Random attribute values and damaged files never crash loading or running a system.
TEST_F(ParticleSystemTest, CorruptDescriptionsNeverCrash) {
  const char* const names[] = {"pos", "emiter_size", "emiter_angle", "emission", "direction", "wind_direction",
                               "spread", "angle_shift", "start_speed_min", "start_speed_max", "life_time_min",
                               "life_time_max", "grav_min", "grav_max", "wind_min", "wind_max", "rad_acc_min",
                               "rad_acc_max", "tang_acc_min", "tang_acc_max", "system_life_time", "size", "spin",
                               "start_color", "mid_color", "end_color", "var_color", "base_var_color", "flags",
                               "max_life_particles"};
  const char* const values[] = {"0", "-1", "1e38", "-1e38", "1e-38", "nan", "inf", "x", "", "1 2 3 4 5 6", "#",
                                "#1 2", "2147483647", "-2147483648", "99999999999", "0.5", "1000", "1 nan",
                                "-0", "4294967295"};
  // A fixed seed makes a failing round repeat exactly.
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    std::string attributes = "id=\"fuzz\"";
    for (const char* name : names)
      if (random() % 2) attributes += std::string(" ") + name + "=\"" + values[random() % std::size(values)] + "\"";
    // Loading a good description first means that a refused one still leaves a working system to
    // run through the steps below.
    CParticleSystem& system = Make(kSteady);
    Description d(attributes);
    system.Load(d.Get());
    // Two moves with a step between them also take the random values through the path and
    // direction calculations.
    system.MoveTo(10.0f, 10.0f);
    system.Step(16.0f);
    system.MoveTo(20.0f, 5.0f);
    system.Step(100.0f);
    system.Advance(50.0f, 16.0f);
    ASSERT_LE(system.IsStopped(), system.GetCapacity());
  }

  const std::string valid = wz::test::XmlDecl(
      "<Particles><particle id=\"a\" emission=\"10\" life_time_max=\"100\" size=\"1 1 1 0 0\"/>"
      "<particle id=\"b\" flags=\"4096\" emission=\"5\"/></Particles>");
  for (int round = 0; round < 1000; ++round) {
    std::string damaged = valid;
    // Up to four bytes are overwritten, then the text is cut at a random length, from nothing to
    // whole.
    for (int h = 0; h < 4; ++h) damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    damaged.resize(random() % (damaged.size() + 1));
    wz::core::CSettings tree;
    // Text the parser rejects has passed the test already; whatever parses goes on to loading.
    if (!tree.LoadXmlString(damaged)) continue;
    for (const auto& file : tree.GetChildren())
      for (const auto& element : file->GetChildren()) {
        // Built without a timer: loading and stepping by hand must work with a null one.
        CParticleSystem system(nullptr);
        system.Load(*element);
        system.Step(100.0f);
      }
  }
}

TEST(LoadParticles, GathersEveryFileIntoOneGroup) {
  namespace fs = std::filesystem;
  // The random suffix keeps runs at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("wz_particles_" + std::to_string(std::random_device()()));
  fs::create_directories(folder / "properties" / "particles");
  auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << wz::test::XmlDecl(text); };
  write(folder / "properties" / "particle.xml", "<Particles><particle id=\"main\"/></Particles>");
  write(folder / "properties" / "particles" / "a.xml",
        "<Particles><particle id=\"a1\"/><particle id=\"a2\"/></Particles>");
  write(folder / "properties" / "particles" / "b.xml", "<Particles><particle id=\"b1\"/></Particles>");
  // The particle files are looked up relative to the working directory, which belongs to the whole
  // process, so it is restored below. The checks in between are EXPECT, not ASSERT, so the restore
  // is reached even when one fails.
  const fs::path old = fs::current_path();
  fs::current_path(folder);

  auto ids = [](const wz::core::CSettings& settings) {
    std::vector<std::wstring> out;
    for (const auto& child : settings.GetChild(L"Particles").GetChildren()) out.push_back(child->GetValue(L"id"));
    return out;
  };
  wz::core::CSettings fileFirst;
  EXPECT_TRUE(wz::graphics::LoadParticles(fileFirst, true));
  // With true, the single particle.xml supplies the group and the files of the folder are left
  // out; with false, the folder supplies it, file a before file b, and "main" is missing.
  EXPECT_EQ(ids(fileFirst), std::vector<std::wstring>({L"main"}));
  wz::core::CSettings maskFirst;
  EXPECT_TRUE(wz::graphics::LoadParticles(maskFirst, false));
  EXPECT_EQ(ids(maskFirst), std::vector<std::wstring>({L"a1", L"a2", L"b1"}));

  fs::current_path(old);
  fs::remove_all(folder);
}

// Particles drawn on the offscreen device with textures of the resource manager.
class ParticleDraw : public ::testing::Test {
 protected:
  // White textures let the particle's own colour reach the pixels unchanged. If the scene is not
  // ready, the ASSERT keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(m_Scene.ok);
    m_Scene.AddTexture("spark", 4, 4, 0xFFFFFFFFu);
    m_Scene.AddTexture("bar", 8, 2, 0xFFFFFFFFu);
  }
  // A burst of one particle standing still, drawn once.
  std::vector<std::uint32_t> DrawOne(const std::string& attributes, const std::function<void()>& before = {}) {
    CParticleSystem system(m_Timer);
    // The first of two equal attribute names wins: the test's own come first.
    Description d(attributes +
                  " emission=\"1\" max_life_particles=\"5\" life_time_min=\"1000\" life_time_max=\"1000\""
                  " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"");
    EXPECT_TRUE(system.Load(d.Get()));
    // The step has no length, so the attributes passed in must include the burst flag 4096.
    // Otherwise no particle is born and the next check fails.
    system.Step(0.0f);
    EXPECT_EQ(system.IsStopped(), 1);
    return m_Scene.Frame([&] {
      // Draws a background within the same frame, so that blending has something to work on.
      if (before) before();
      system.Draw(m_Scene.renderer.get());
      // Read straight after Draw(), inside the frame, to see the mode it leaves for whatever is
      // drawn next.
      m_BlendAfter = m_Scene.renderer->GetStates().GetBlendMode();
    });
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& p, int x, int y) { return wz::test::ResourceScene::At(p, x, y); }

  wz::test::ResourceScene m_Scene;
  wz::core::CTimeManager m_Time{[] { return 0.0; }};
  // Initialised from m_Time, so it has to stay declared after it.
  wz::core::CTimer* m_Timer = m_Time.AttachTimer(L"", nullptr);
  int m_BlendAfter = -1;
};

TEST_F(ParticleDraw, TextureSizeColourAndPlace) {
  auto p = DrawOne("tex_id=\"spark\" pos=\"30 30\" size=\"1 1 1 0 0\" start_color=\"#255 255 0 0\""
                   " mid_color=\"#255 255 0 0\" end_color=\"#255 255 0 0\" flags=\"4096\"");
  // 4 x 4 centred on (30, 30).
  EXPECT_EQ(At(p, 28, 28), 0xFF0000u);
  // The square covers pixels 28 to 31; 27 and 32 are the first ones outside.
  EXPECT_EQ(At(p, 31, 31), 0xFF0000u);
  EXPECT_EQ(At(p, 27, 30), 0u);
  EXPECT_EQ(At(p, 32, 30), 0u);
  // Size 2 doubles it.
  p = DrawOne("tex_id=\"spark\" pos=\"30 30\" size=\"2 2 2 0 0\" flags=\"4096\"");
  EXPECT_EQ(At(p, 26, 26), 0xFFFFFFu);
  EXPECT_EQ(At(p, 33, 33), 0xFFFFFFu);
  EXPECT_EQ(At(p, 25, 30), 0u);
  // A negative size is not drawn.
  p = DrawOne("tex_id=\"spark\" pos=\"30 30\" size=\"-1 -1 -1 0 0\" flags=\"4096\"");
  EXPECT_EQ(At(p, 30, 30), 0u);
}

TEST_F(ParticleDraw, RotationAboutThePosition) {
  auto flat = DrawOne("tex_id=\"bar\" pos=\"60 30\" size=\"1 1 1 0 0\" flags=\"4096\"");
  // The 8 x 2 bar covers x 56 to 63 and y 29 to 30. A quarter turn about (60, 30) makes it x 59 to
  // 60 and y 26 to 33, so the checked pixels swap. Three equal spin values keep the angle
  // constant.
  EXPECT_EQ(At(flat, 57, 30), 0xFFFFFFu);
  EXPECT_EQ(At(flat, 60, 27), 0u);
  auto turned = DrawOne("tex_id=\"bar\" pos=\"60 30\" size=\"1 1 1 0 0\" spin=\"1.5707964 1.5707964 1.5707964 0 0\""
                        " flags=\"4096\"");
  EXPECT_EQ(At(turned, 57, 30), 0u);
  EXPECT_EQ(At(turned, 60, 27), 0xFFFFFFu);
  EXPECT_EQ(At(turned, 59, 32), 0xFFFFFFu);
}

TEST_F(ParticleDraw, AdditiveBlendingAndTheRendererStateAfterwards) {
  auto p = DrawOne("tex_id=\"spark\" pos=\"30 30\" size=\"1 1 1 0 0\" start_color=\"#255 128 0 0\""
                   " mid_color=\"#255 128 0 0\" end_color=\"#255 128 0 0\" flags=\"4608\"",
                   [&] {
                     m_Scene.renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, 128, 96)),
                                                         wz::graphics::Color(0, 0, 128));
                   });
  // 4608 is the burst flag 4096 plus 512, which selects additive blending: red 128 over blue 128
  // keeps both. With normal blending the opaque particle would hide the blue.
  EXPECT_EQ(At(p, 30, 30), 0x800080u);
  EXPECT_EQ(m_BlendAfter, wz::graphics::CRenderer::BlendNormal);
}

TEST_F(ParticleDraw, EmitterRectangle) {
  auto p = DrawOne("tex_id=\"spark\" pos=\"100 70\" size=\"0 0 0 0 0\" emiter_size=\"20 10\" flags=\"69632\"");
  // 69632 is 4096 + 65536, and the latter draws the emitter's outline. 20 x 10 about (100, 70)
  // puts its long edges at y 65 and 75, while the centre stays empty. The particle has size 0 and
  // adds nothing.
  EXPECT_EQ(At(p, 100, 65), 0xFFFFFFu);
  EXPECT_EQ(At(p, 100, 75), 0xFFFFFFu);
  EXPECT_EQ(At(p, 100, 70), 0u);
  // Rotated a quarter turn, the long edges stand upright.
  p = DrawOne("tex_id=\"spark\" pos=\"100 70\" size=\"0 0 0 0 0\" emiter_size=\"20 10\" emiter_angle=\"1.5707964\""
              " flags=\"69632\"");
  // After the turn, half the height of 10 lies sideways, so the upright edges are at x 95 and 105,
  // and (100, 65) falls inside the empty rectangle.
  EXPECT_EQ(At(p, 95, 70), 0xFFFFFFu);
  EXPECT_EQ(At(p, 100, 65), 0u);
}

TEST_F(ParticleDraw, UnknownTextureIsLoggedAndDrawsNothing) {
  wz::test::LogCapture log;
  auto p = DrawOne("tex_id=\"nothing\" pos=\"30 30\" size=\"1 1 1 0 0\" flags=\"4096\"");
  // An unknown texture does not make Load() fail, as DrawOne() expects it to succeed. The system
  // runs on, logs the error and leaves the frame black.
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"Error setting texture tex_id=nothing"));
  EXPECT_EQ(At(p, 30, 30), 0u);

  CParticleSystem system(m_Timer);
  EXPECT_TRUE(system.SetTexture(L"bar"));
  EXPECT_EQ(system.GetTexture(), m_Scene.manager->GetTexture(L"bar"));
  EXPECT_FALSE(system.SetTexture(L"nothing"));
  // A failed change keeps the previous texture's name.
  EXPECT_EQ(system.GetTextureId(), L"bar");
}

TEST_F(ParticleDraw, AnimationPhases) {
  // Two frames of 100 ms: an animation of 200 ms.
  wz::test::WritePng(m_Scene.folder / "anim.png", 8, 4, std::vector<std::uint32_t>(32, 0xFFFFFFFFu));
  wz::core::CSettings resources;
  ASSERT_TRUE(resources.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<r><image id=\"anim\" file=\"anim.png\" cols=\"2\" frame_delay=\"100\"/></r>"));
  m_Scene.manager->LoadResources(resources);
  ASSERT_NE(m_Scene.manager->GetTexture(L"anim"), nullptr);
  ASSERT_FLOAT_EQ(m_Scene.manager->GetTexture(L"anim")->GetAnimTime(), 200.0f);

  // One shared phase: the time left of the animation's current round.
  m_Timer->SetTime(450.0f);
  CParticleSystem shared(m_Timer);
  Description a("tex_id=\"anim\" emission=\"2\" max_life_particles=\"5\" life_time_max=\"1000\" flags=\"4096\"");
  ASSERT_TRUE(shared.Load(a.Get()));
  shared.Step(0.0f);
  ASSERT_EQ(shared.IsStopped(), 2);
  // 450 ms is 50 ms into the third round of 200, which leaves 150. Both particles of the burst get
  // the same offset.
  EXPECT_FLOAT_EQ(shared.GetParticles()[0].AnimOffset, 150.0f);
  EXPECT_FLOAT_EQ(shared.GetParticles()[1].AnimOffset, 150.0f);

  // Each its own, drawn last: a part of the animation's length.
  CParticleSystem own(m_Timer);
  Description b("tex_id=\"anim\" emission=\"1\" max_life_particles=\"5\" life_time_max=\"1000\" flags=\"20480\""
                " size=\"1 1 1 0 0\" start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\"");
  ASSERT_TRUE(own.Load(b.Get()));
  // Copied after loading and just before the births, so that its draws line up with theirs.
  CParticleRandom r = CParticleSystem::GetRandom();
  own.Step(0.0f);
  // Before the animation offset: 2 for the place, 3 accelerations, direction, speed, life, 8 for
  // the colour, 2 for the size, 2 for the spin.
  for (int i = 0; i < 20; ++i) r.Next();
  // The 20 draws skipped hold none for wind or spin sign, as neither flag is set in 20480 (4096 +
  // 16384). Adding one of those flags would shift the count.
  EXPECT_FLOAT_EQ(own.GetParticles()[0].AnimOffset, r.Next() * 200.0f);
  // The base size is the first frame's first tile: 4 x 4.
  auto p = m_Scene.Frame([&] {
    own.MoveTo(20.0f, 20.0f);
    // Arms the burst again, so that the particle is born at the new place.
    own.Restart();
    own.Step(0.0f);
    own.Draw(m_Scene.renderer.get());
  });
  EXPECT_EQ(At(p, 18, 18), 0xFFFFFFu);
  EXPECT_EQ(At(p, 21, 21), 0xFFFFFFu);
  // One 4 x 4 frame covers pixels 18 to 21. Drawing the whole 8 x 4 sheet by mistake would reach x
  // 23 and light this pixel.
  EXPECT_EQ(At(p, 22, 20), 0u);
}

}  // namespace
