// The level's free particle systems: endless flags cleared on arrival, drawn at their layer,
// updated with the level and dropped by the update that finds them finished.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/core/Settings.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/play/Level.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

using wz::graphics::CParticleSystem;

class LevelParticles : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    // Emits for 100 ms; its particles live 200 ms.
    ASSERT_TRUE(rig.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Particles>"
        "<particle id=\"short\" emission=\"100\" life_time_min=\"200\" life_time_max=\"200\" system_life_time=\"100\""
        " max_life_particles=\"100\" flags=\"2048\"/>"
        "<particle id=\"empty\" emission=\"0\" system_life_time=\"0\"/>"
        "</Particles>"));
    ASSERT_TRUE(m_Description.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<d><particle id=\"short\"/><particle id=\"short\" static_draw=\"true\"/></d>"));
    ASSERT_TRUE(m_Empty.LoadXmlString("<?xml version=\"1.0\"?>\n<d><particle id=\"empty\"/></d>"));
  }
  CCompositeParticleSystemPtrT Make(const wz::core::CSettings& description, int layer) {
    CCompositeParticleSystemPtrT composite(new CCompositeParticleSystem);
    composite->Load(description.GetFirstChild());
    composite->AttachTimers(nullptr);
    composite->SetLayer(layer);
    return composite;
  }
  static bool Listed(const CLevel& level, const CCompositeParticleSystem* composite) {
    const auto& list = level.GetParticleSystems();
    const bool inList = std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == composite; });
    const auto& draw = level.GetDrawList();
    const bool drawn = std::find(draw.begin(), draw.end(), composite) != draw.end();
    EXPECT_EQ(inList, drawn);
    return inList;
  }

  CPlayer player;
  wz::core::CSettings m_Description;
  wz::core::CSettings m_Empty;
};

class Layered : public CLevelObject {
 public:
  explicit Layered(int layer) : CLevelObject(nullptr) { SetLayer(layer); }
};

TEST_F(LevelParticles, AddedSystemsLoseEndlessnessAndDrawAtTheirLayer) {
  CLevel level(player, false);
  CLevelObjectPtrT low(new Layered(3));
  CLevelObjectPtrT high(new Layered(10));
  level.AddLight(low);
  level.AddLight(high);
  CCompositeParticleSystemPtrT composite = Make(m_Description, 5);
  for (int i = 0; i < 2; ++i) ASSERT_NE(composite->GetSystem(i).GetFlags() & CParticleSystem::FlagEndless, 0);
  level.AddParticleSystem(composite);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(composite->GetSystem(i).GetFlags() & CParticleSystem::FlagEndless, 0) << i;
  EXPECT_EQ(level.GetDrawList(), (CLevel::DrawList{low.get(), composite.get(), high.get()}));
  EXPECT_EQ(level.GetParticleSystems().size(), 1u);
  // A second one of the same layer is drawn before the first.
  CCompositeParticleSystemPtrT second = Make(m_Description, 5);
  level.AddParticleSystem(second);
  EXPECT_EQ(level.GetDrawList(), (CLevel::DrawList{low.get(), second.get(), composite.get(), high.get()}));
  level.AddParticleSystem(nullptr);
  EXPECT_EQ(level.GetParticleSystems().size(), 2u);

  level.Reset();
  EXPECT_TRUE(level.GetParticleSystems().empty());
  EXPECT_EQ(composite->GetRefCount(), 1);
}

TEST_F(LevelParticles, DroppedByTheFirstUpdateThatFindsThemFinished) {
  CLevel level(player, false);
  CCompositeParticleSystemPtrT composite = Make(m_Description, 0);
  level.AddParticleSystem(composite);
  int frames = 0;
  bool gone = false;
  while (!gone && frames < 100) {
    rig.Advance(25.0);
    level.Update();
    ++frames;
    gone = !Listed(level, composite.get());
    EXPECT_EQ(gone, composite->IsAllFinished()) << frames;
  }
  EXPECT_TRUE(gone);
  // Emission for 100 ms and particles of 200 ms: done after 300 ms, not before.
  EXPECT_GE(frames * 25, 300);
  EXPECT_LE(frames * 25, 350);

  // Nothing left to emit and no particle: gone at the first update, although its restarted mark
  // was never cleared.
  CCompositeParticleSystemPtrT empty = Make(m_Empty, 0);
  level.AddParticleSystem(empty);
  rig.Advance(25.0);
  level.Update();
  EXPECT_TRUE(empty->IsRestarted());
  EXPECT_FALSE(Listed(level, empty.get()));
  EXPECT_EQ(empty->GetRefCount(), 1);
}

// The particle counters of the debug overlay count each update's frame: the particles alive
// before it and the ones it emitted, not the sums of every frame so far.
TEST_F(LevelParticles, EachUpdateCountsItsOwnFramesParticles) {
  CLevel level(player, false);
  CCompositeParticleSystemPtrT composite = Make(m_Description, 0);
  level.AddParticleSystem(composite);
  const wz::graphics::ParticleStatistics& stats = CParticleSystem::GetStatistics();
  CParticleSystem::ResetRenderPeakCounters();
  unsigned peakLive = 0;
  // Within the first 100 ms no particle dies (they live 200 ms).
  for (int frame = 1; frame <= 3; ++frame) {
    const unsigned before = static_cast<unsigned>(composite->GetParticleCount());
    rig.Advance(25.0);
    level.Update();
    const unsigned after = static_cast<unsigned>(composite->GetParticleCount());
    ASSERT_GT(after, before) << frame;
    EXPECT_EQ(stats.Live, before) << frame;
    EXPECT_EQ(stats.Emitted, after - before) << frame;
    peakLive = std::max(peakLive, before);
    EXPECT_EQ(stats.PeakLive, peakLive) << frame;
  }
}

}  // namespace
}  // namespace q5::test
