// The composite particle system: loading from a description, world and static systems on the
// offscreen device, the pauses and flags, the finished test and the restarted mark, scaling,
// the timers it owns and its copies.

#include "game/objects/CompositeParticleSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "tests/objects/ParticleScene.h"

namespace q5::test {
namespace {

using wz::graphics::CParticleSystem;
using wz::misc::Vector;

// A steady emitter: 100 particles per second that live one second and stand still, 4 x 4 each.
std::string Steady(const std::string& id, const std::string& colour, const std::string& more = "") {
  // About 100 particles are alive at once in a steady state (100 per second times one second of
  // life), well under the cap of 500, so the cap doesn't distort the counts. `more` goes in as raw
  // attributes before the closing slash.
  return "<particle id=\"" + id + "\" tex_id=\"dot\" emission=\"100\" life_time_min=\"1000\" life_time_max=\"1000\""
         " system_life_time=\"100000\" max_life_particles=\"500\" size=\"1 1 1 0 0\" start_color=\"" + colour +
         "\" mid_color=\"" + colour + "\" end_color=\"" + colour + "\" " + more + "/>";
}

// Alpha comes first, then red, green and blue: the pixel tests below look for this colour as
// 0xFF0000 and for the next one as 0x00FF00.
const char kRed[] = "#255 255 0 0";
const char kGreen[] = "#255 0 255 0";

class Composite : public ::testing::Test {
 protected:
  // Definitions go in before any test body runs, because a composite description holds only
  // particle ids and Load has to resolve them. A failed ASSERT here makes GoogleTest skip the
  // body.
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    scene.AddTexture("dot", 4, 4, 0xFFFFFFFFu);
    ASSERT_TRUE(scene.SetDefinitions(
        Steady("world", kRed) + Steady("stat", kGreen) + Steady("third", kRed) +
        // Emits for 100 ms, particles live 200 ms.
        "<particle id=\"short\" emission=\"100\" life_time_min=\"200\" life_time_max=\"200\" system_life_time=\"100\""
        " max_life_particles=\"100\" size=\"2 3 4 0.5 0.25\"/>"
        // Nothing to emit: finished from the start.
        "<particle id=\"empty\" emission=\"0\" system_life_time=\"0\"/>"));
  }

  // A description element with the given children.
  const wz::core::CSettingsGroup& Description(const std::string& children) {
    // The returned reference points into the settings object, so the fixture keeps each one until
    // the test ends. Holding them by unique_ptr keeps earlier references valid when the vector
    // grows.
    m_Descriptions.push_back(std::make_unique<wz::core::CSettings>());
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
    EXPECT_TRUE(m_Descriptions.back()->LoadXmlString("<?xml version=\"1.0\"?>\n<composite_particle>" + children +
                                                     "</composite_particle>"));
    return m_Descriptions.back()->GetFirstChild();
  }
  static std::string Child(const std::string& id, const char* staticDraw = nullptr) {
    // With a null staticDraw the attribute is left out altogether, which lets tests tell a missing
    // static_draw from an explicit "false".
    std::string s = "<particle id=\"" + id + "\"";
    if (staticDraw) s += std::string(" static_draw=\"") + staticDraw + "\"";
    return s + "/>";
  }
  // Runs one frame of `ms` on the clock.
  void Frame(CCompositeParticleSystem& composite, double ms) {
    // The clock moves first, so that Update sees the `ms` as elapsed time.
    scene.rig.Advance(ms);
    composite.Update();
  }

  ParticleScene scene;
  std::vector<std::unique_ptr<wz::core::CSettings>> m_Descriptions;
};

// Both systems emit at x = 100, then the composite moves to x = 300 without another update.
// Rendering must leave the red world particles at 100 and draw the green static ones at 300.
TEST_F(Composite, WorldParticlesStayWhereBornWhileStaticOnesFollow) {
  CCompositeParticleSystem composite;
  composite.Load(Description(Child("world") + Child("stat", "true")));
  ASSERT_EQ(composite.GetSystemCount(), 2);
  EXPECT_FALSE(composite.IsStaticSystem(0));
  EXPECT_TRUE(composite.IsStaticSystem(1));
  composite.AttachTimers(nullptr);
  composite.SetPosition(Vector<float>(100.0f, 100.0f));
  EXPECT_EQ(composite.GetSystem(0).GetPosition(), Vector<float>(100.0f, 100.0f));
  // A static system keeps its own position at the origin; the composite's position comes in only
  // when it is drawn.
  EXPECT_EQ(composite.GetSystem(1).GetPosition(), Vector<float>(0.0f, 0.0f));
  Frame(composite, 100.0);
  // IsStopped gives a number here, used as the count of live particles: the scaling test adds
  // these values up to GetParticleCount.
  ASSERT_GT(composite.GetSystem(0).IsStopped(), 0);
  ASSERT_GT(composite.GetSystem(1).IsStopped(), 0);

  composite.SetPosition(Vector<float>(300.0f, 100.0f));
  const auto pixels = scene.Frame([&] { composite.Render(scene.renderer.get()); });
  int red = 0, green = 0;
  double redX = 0.0, greenX = 0.0;
  for (int y = 0; y < ParticleScene::kHeight; ++y)
    for (int x = 0; x < ParticleScene::kWidth; ++x) {
      const std::uint32_t p = ParticleScene::At(pixels, x, y);
      // The comma puts the count and the sum under the same `if`. Dividing one by the other later
      // gives the mean column of that colour.
      if (p == 0xFF0000u) ++red, redX += x;
      if (p == 0x00FF00u) ++green, greenX += x;
    }
  // Stops the test before the divisions below could divide by zero.
  ASSERT_GT(red, 0);
  ASSERT_GT(green, 0);
  EXPECT_NEAR(redX / red, 100.0, 3.0);
  EXPECT_NEAR(greenX / green, 300.0, 3.0);
  // The renderer's state is as it was.
  EXPECT_EQ(scene.renderer->GetColor().a, 255);
}

TEST_F(Composite, LoadKeepsThePausesAndFollowsTheDescription) {
  CCompositeParticleSystem composite;
  // Paused while there are no systems yet, so the flag checked below can only come from Load
  // applying the stored pause to the systems it creates.
  composite.PauseEmission(true);
  composite.Load(Description(Child("world") + Child("stat", "true") + Child("third")));
  ASSERT_EQ(composite.GetSystemCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(composite.GetSystem(i).GetFlags() & CParticleSystem::FlagStopped, 0) << i;

  // Three to two: the surplus system goes, the others are loaded again.
  composite.Load(Description(Child("third", "false") + Child("world")));
  ASSERT_EQ(composite.GetSystemCount(), 2);
  EXPECT_EQ(composite.GetSystem(0).GetId(), L"third");
  EXPECT_EQ(composite.GetSystem(1).GetId(), L"world");
  EXPECT_FALSE(composite.IsStaticSystem(0));
  // Lookup returns the composite's own system, not a copy, and matches the whole id: the prefix
  // "worl" finds nothing.
  EXPECT_EQ(composite.FindSystem(L"world"), &composite.GetSystem(1));
  EXPECT_EQ(composite.FindSystem(L"stat"), nullptr);
  EXPECT_EQ(composite.FindSystem(L"worl"), nullptr);

  // No "particle" children: nothing changes.
  composite.Load(Description("<other id=\"stat\"/>"));
  ASSERT_EQ(composite.GetSystemCount(), 2);
  EXPECT_EQ(composite.GetSystem(0).GetId(), L"third");

  // An unknown id loads from the empty group.
  composite.Load(Description(Child("nowhere")));
  // The number of systems follows the "particle" children, not the definitions found, so an
  // unknown id still takes a slot, with an empty id.
  ASSERT_EQ(composite.GetSystemCount(), 1);
  EXPECT_EQ(composite.GetSystem(0).GetId(), L"");
}

TEST_F(Composite, WorldPauseAndHidingTouchOnlyTheirKind) {
  CCompositeParticleSystem composite;
  composite.Load(Description(Child("world") + Child("stat", "true")));
  composite.PauseWorldEmission(true);
  EXPECT_NE(composite.GetSystem(0).GetFlags() & CParticleSystem::FlagStopped, 0);
  EXPECT_EQ(composite.GetSystem(1).GetFlags() & CParticleSystem::FlagStopped, 0);
  // Loading again keeps the world pause.
  composite.Load(Description(Child("world") + Child("stat", "true")));
  EXPECT_NE(composite.GetSystem(0).GetFlags() & CParticleSystem::FlagStopped, 0);
  EXPECT_EQ(composite.GetSystem(1).GetFlags() & CParticleSystem::FlagStopped, 0);
  composite.PauseWorldEmission(false);
  EXPECT_EQ(composite.GetSystem(0).GetFlags() & CParticleSystem::FlagStopped, 0);

  composite.HideStaticSystems(true);
  EXPECT_TRUE(composite.IsSystemVisible(0));
  EXPECT_FALSE(composite.IsSystemVisible(1));
  composite.AttachTimers(nullptr);
  composite.SetPosition(Vector<float>(200.0f, 100.0f));
  Frame(composite, 100.0);
  auto pixels = scene.Frame([&] { composite.Render(scene.renderer.get()); });
  // Shows that the world system was drawn; on a blank picture the search for green below would
  // pass without proving anything.
  EXPECT_GT(ParticleScene::Lit(pixels).count, 0);
  for (std::uint32_t p : pixels) ASSERT_NE(p, 0x00FF00u);
  composite.HideStaticSystems(false);
  EXPECT_TRUE(composite.IsSystemVisible(1));
  pixels = scene.Frame([&] { composite.Render(scene.renderer.get()); });
  EXPECT_NE(ParticleScene::At(pixels, 200, 100), 0u);

  composite.SetEndless(true);
  for (int i = 0; i < 2; ++i) EXPECT_NE(composite.GetSystem(i).GetFlags() & CParticleSystem::FlagEndless, 0);
  composite.SetEndless(false);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(composite.GetSystem(i).GetFlags() & CParticleSystem::FlagEndless, 0);
}

TEST_F(Composite, FinishedOnlyWhenEverySystemIsDone) {
  // Without systems: finished at once.
  CCompositeParticleSystem none;
  // Update returns the finished state, and with no systems it needs no timers attached.
  EXPECT_TRUE(none.Update());
  EXPECT_TRUE(none.IsAllFinished());

  // Endless systems never finish, however long they run.
  CCompositeParticleSystem endless;
  endless.Load(Description(Child("short") + Child("short")));
  endless.AttachTimers(nullptr);
  endless.SetEndless(true);
  // 50 steps of 100 ms make 5000 ms, far beyond the 300 ms after which "short" would otherwise be
  // done.
  for (int i = 0; i < 50; ++i) {
    scene.rig.Advance(100.0);
    ASSERT_FALSE(endless.Update()) << i;
  }

  // Emission ends after 100 ms, the last particles die 200 ms later.
  CCompositeParticleSystem once;
  once.Load(Description(Child("short")));
  once.AttachTimers(nullptr);
  EXPECT_TRUE(once.IsRestarted());
  scene.rig.Advance(50.0);
  EXPECT_FALSE(once.Update());
  EXPECT_FALSE(once.IsRestarted());
  // Restarting drops the particles born in the first 50 ms and sets the mark that the update above
  // had cleared.
  once.RestartAll();
  EXPECT_TRUE(once.IsRestarted());
  EXPECT_EQ(once.GetParticleCount(), 0);
  bool finished = false;
  // The end is due after about 300 ms, some six steps of 50 ms. The limit of 20 steps makes a
  // system that fails to finish a test failure instead of an endless loop.
  for (int i = 0; i < 20 && !finished; ++i) {
    scene.rig.Advance(50.0);
    finished = once.Update();
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(once.GetParticleCount(), 0);
  EXPECT_FALSE(once.IsRestarted());

  // The mark clears only in an update that finds a system alive.
  CCompositeParticleSystem empty;
  empty.Load(Description(Child("empty")));
  empty.AttachTimers(nullptr);
  scene.rig.Advance(20.0);
  EXPECT_TRUE(empty.Update());
  EXPECT_TRUE(empty.IsRestarted());
  empty.RearmAll();
  EXPECT_TRUE(empty.Update());
  EXPECT_TRUE(empty.IsRestarted());
}

TEST_F(Composite, ScalesApplyToTheLoadedValues) {
  CCompositeParticleSystem composite;
  composite.Load(Description(Child("short") + Child("world")));
  // Setting the same scale twice shows that it works on the loaded values and doesn't build up:
  // the first size is 2 * 2 = 4, not 8.
  composite.SetSizeScale(2.0f);
  composite.SetSizeScale(2.0f);
  const wz::core::Float5& size = composite.GetSystem(0).GetParameters().Size;
  const float loaded[5] = {2, 3, 4, 0.5f, 0.25f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(size[i], loaded[i] * 2.0f) << i;
  // A later load keeps the scale.
  composite.Load(Description(Child("short") + Child("world")));
  EXPECT_FLOAT_EQ(composite.GetSystem(0).GetParameters().Size[0], 4.0f);
  EXPECT_FLOAT_EQ(composite.GetSizeScale(), 2.0f);

  composite.SetEmissionFactor(0.5f);
  // Again no build-up: 100 * 0.5 = 50 per second, not 25.
  composite.SetEmissionFactor(0.5f);
  EXPECT_FLOAT_EQ(composite.GetEmissionFactor(), 0.5f);
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(composite.GetSystem(i).GetParameters().Emission, 50.0f) << i;
  // An explicit emission replaces the value as it stands; the factor of 0.5 still set doesn't turn
  // 30 into 15.
  composite.SetEmission(30.0f);
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(composite.GetSystem(i).GetParameters().Emission, 30.0f) << i;

  composite.SetEmissionDirection(1.25f);
  composite.SetEmitterParam(Vector<float>(6.0f, 7.0f));
  composite.SetEmitterAngle(0.75f);
  // One start speed fills both ends of the range, so SpeedMin and SpeedMax come out equal.
  composite.SetStartSpeed(12.0f);
  for (int i = 0; i < 2; ++i) {
    const CParticleSystem::Parameters& p = composite.GetSystem(i).GetParameters();
    EXPECT_FLOAT_EQ(p.Direction, 1.25f);
    EXPECT_EQ(p.EmitterSize, Vector<float>(6.0f, 7.0f));
    EXPECT_FLOAT_EQ(p.EmitterAngle, 0.75f);
    EXPECT_FLOAT_EQ(p.SpeedMin, 12.0f);
    EXPECT_FLOAT_EQ(p.SpeedMax, 12.0f);
  }
  composite.AttachTimers(nullptr);
  // The scene clock is not moved in this test, so the particles counted below come from Advance
  // alone.
  composite.Advance(100.0f, 20.0f);
  EXPECT_GT(composite.GetSystem(1).IsStopped(), 0);
  EXPECT_EQ(composite.GetParticleCount(), composite.GetSystem(0).IsStopped() + composite.GetSystem(1).IsStopped());
}

TEST_F(Composite, ReplacedTimersAreDestroyed) {
  CCompositeParticleSystem composite;
  composite.Load(Description(Child("world") + Child("stat", "true") + Child("third")));
  wz::core::CTimer* parent = scene.Time().AttachTimer(L"", nullptr);
  composite.AttachTimers(parent);
  // Taken after the first attach, so it already includes the parent and one timer for each of the
  // three systems.
  const std::size_t count = scene.Time().GetTimerCount();
  // If replaced timers stayed behind, 1000 rounds with three systems would leave 3000 extra ones.
  for (int i = 0; i < 1000; ++i) composite.AttachTimers(parent);
  EXPECT_EQ(scene.Time().GetTimerCount(), count);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(composite.GetSystem(i).GetTimer()->GetParent(), parent);
  // Fewer systems, fewer timers.
  composite.Load(Description(Child("world")));
  // Going from three systems to one removes exactly two timers; the remaining system still has its
  // own.
  EXPECT_EQ(scene.Time().GetTimerCount(), count - 2);
}

TEST_F(Composite, CopyRunsOnItsOwnTimersAfterTheOriginalIsGone) {
  CCompositeParticleSystemPtrT original(new CCompositeParticleSystem);
  original->Load(Description(Child("world") + Child("stat", "true")));
  original->AttachTimers(scene.Time().AttachTimer(L"", nullptr));
  original->SetPosition(Vector<float>(150.0f, 60.0f));
  original->SetLayer(42);
  original->SetSizeScale(1.5f);
  original->SetEmissionFactor(0.5f);
  original->HideStaticSystems(true);
  Frame(*original, 100.0);
  // Paused only after a frame has run, so the world system has live particles to copy but gives
  // birth to no more.
  original->PauseWorldEmission(true);

  CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(*original));
  // The copy starts with a reference count of its own instead of taking over the original's.
  EXPECT_EQ(copy->GetRefCount(), 1);
  EXPECT_EQ(copy->GetLayer(), 42);
  EXPECT_EQ(copy->GetPosition(), Vector<float>(150.0f, 60.0f));
  EXPECT_FLOAT_EQ(copy->GetSizeScale(), 1.5f);
  EXPECT_FLOAT_EQ(copy->GetEmissionFactor(), 0.5f);
  EXPECT_TRUE(copy->IsWorldEmissionPaused());
  EXPECT_FALSE(copy->IsRestarted());
  ASSERT_EQ(copy->GetSystemCount(), 2);
  EXPECT_TRUE(copy->IsStaticSystem(1));
  EXPECT_FALSE(copy->IsSystemVisible(1));
  EXPECT_EQ(copy->GetParticleCount(), original->GetParticleCount());
  for (int i = 0; i < 2; ++i) {
    // Each copied system gets a new timer under the same parent, set to the same time, so the
    // copied particles go on ageing from where they were.
    EXPECT_NE(copy->GetSystem(i).GetTimer(), original->GetSystem(i).GetTimer());
    EXPECT_EQ(copy->GetSystem(i).GetTimer()->GetParent(), original->GetSystem(i).GetTimer()->GetParent());
    EXPECT_FLOAT_EQ(copy->GetSystem(i).GetTimer()->GetTime(), original->GetSystem(i).GetTimer()->GetTime());
  }
  const int before = copy->GetParticleCount();
  // Counted while both composites exist. Releasing the original must take its two timers away and
  // leave the copy's two and the shared parent.
  const std::size_t timers = scene.Time().GetTimerCount();
  original.reset();
  EXPECT_EQ(scene.Time().GetTimerCount(), timers - 2);

  // The copy lives on: its world system no longer emits, its static one does; the first
  // particles die after a second.
  Frame(*copy, 500.0);
  // The static system adds about 25 particles in 500 ms (100 * 0.5 per second), although it is
  // hidden: hiding affects drawing, not emission.
  EXPECT_GT(copy->GetParticleCount(), before);
  const auto pixels = scene.Frame([&] { copy->Render(scene.renderer.get()); });
  EXPECT_GT(ParticleScene::Lit(pixels).count, 0);
  // The clock is now at 100 + 500 + 600 = 1200 ms. World particles were born in the first 100 ms
  // and live 1000 ms, so the last of them are gone by 1100 ms.
  Frame(*copy, 600.0);
  EXPECT_EQ(copy->GetSystem(0).IsStopped(), 0);
}

TEST_F(Composite, CorruptDescriptionsNeverCrash) {
  // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(24);
  // "particle" is listed twice so that about half of the children are real systems; the others mix
  // in a foreign name and a different letter case.
  const char* const names[] = {"particle", "particle", "other", "Particle"};
  // The values are odd but still well-formed XML, so Description's load check holds; "\xc3\xa9" is
  // one accented letter in UTF-8.
  const char* const values[] = {"world", "stat", "", "true", "false", "1e40", "nan", "-1", "\xc3\xa9", "short"};
  CCompositeParticleSystem composite;
  // Attached once, before any system exists; the rounds below load, update and draw without
  // attaching again.
  composite.AttachTimers(nullptr);
  for (int round = 0; round < 200; ++round) {
    std::string children;
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      children += std::string("<") + names[random() % 4];
      // The id is missing in about one child in four, and static_draw in about half of them.
      if (random() % 4) children += std::string(" id=\"") + values[random() % 10] + "\"";
      if (random() % 2) children += std::string(" static_draw=\"") + values[random() % 10] + "\"";
      children += "/>";
    }
    composite.Load(Description(children));
    composite.SetPosition(Vector<float>(static_cast<float>(random() % 400), 50.0f));
    Frame(composite, 20.0);
    scene.Frame([&] { composite.Render(scene.renderer.get()); });
  }
  // A round writes at most five children (random() % 6 is 0 to 5), and Load replaces the systems
  // instead of adding to them. A round without "particle" children keeps the earlier set, which is
  // within the same limit.
  EXPECT_LE(composite.GetSystemCount(), 5);
}

}  // namespace
}  // namespace q5::test
