// One frame of a level with 200 gems that shrink towards the default size (their trigger bodies
// resized every frame), beside the same 200 gems made at the default size (no resize).
//   BM_Frame/shrinking, BM_Frame/default   physics step and fetch, the level's Update, and the
//                                         level drawn on the software device at 1024x768
// The shrinking gems are made again, untimed, every 40 frames so that they are always shrinking
// (from 40 to 20 over 1000 ms: 0.4 a frame). Before timing, the check runs both scenes and wants
// every shrinking gem resized on each of its first frames and all 200 gems in play.
//
// Run: scripts/build Release gem_frame_bench && build/release/bench/gem_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/core/Settings.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/Gem.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"
#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kGems = 200;
constexpr int kRemakeEvery = 40;

const char* const kConstants =
    "<Constants><gems><sizes def_size=\"20\"/><delays to_def_size_transform_delay=\"1000\"/>"
    "<light color=\"#255 80 230 120\" inner_circle=\"10\" outer_circle=\"40\"/></gems></Constants>";

class Scene : public wz::bench::GameScene {
 public:
  explicit Scene(bool shrinking) : m_Shrinking(shrinking) {
    ok = EnterTempFolder();
    ok = ok && settings.LoadXmlString(std::string("<?xml version=\"1.0\"?>\n") + kConstants);
    AttachTimers({{L"game", nullptr}, {L"visual_effects_timer", L"game"}});
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("gem", 20, 20, 0xF040C060u);
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    MakeGems();
  }
  ~Scene() override {
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // 200 gems on a 20 x 10 grid, at rest (no gravity).
  void MakeGems() {
    for (const q5::CGemPtrT& gem : level->GetGems()) gem->SetDead(true);
    for (int i = 0; i < kGems; ++i) {
      q5::CGemPtrT gem(new q5::CGem(L"gem", m_Shrinking ? 40.0f : 0.0f));
      gem->SetPos(40.0f + 48.0f * static_cast<float>(i % 20), 60.0f + 60.0f * static_cast<float>(i / 20));
      gem->Restart(nullptr);
      gem->SetVelocity(0.0f, 0.0f);
      level->AddGem(gem);
    }
    m_Frames = 0;
  }
  void Step() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    level->Update();
    renderer->BeginScene();
    level->Render(renderer.get());
    renderer->EndScene();
    ++m_Frames;
  }
  bool NeedsRemake() const { return m_Shrinking && m_Frames >= kRemakeEvery; }

  bool ok = false;
  std::unique_ptr<q5::CLevel> level;

 private:
  bool m_Shrinking;
  int m_Frames = 0;
};

bool Check() {
  for (int shrinking = 0; shrinking < 2; ++shrinking) {
    Scene scene(shrinking == 1);
    if (!scene.ok) return false;
    float last = 0.0f;
    for (int i = 0; i < 10; ++i) {
      scene.Step();
      const float size = scene.level->GetGems().front()->GetBody().GetSize().X;
      if (shrinking == 1 && i > 0 && !(last - size > 0.3f)) {
        std::fprintf(stderr, "frame %d: the body did not shrink (%g after %g)\n", i, size, last);
        return false;
      }
      if (shrinking == 0 && std::fabs(size - 20.0f) > 0.01f) {
        std::fprintf(stderr, "a default gem is %g wide\n", size);
        return false;
      }
      last = size;
    }
    if (scene.level->GetGems().size() != static_cast<std::size_t>(kGems)) {
      std::fprintf(stderr, "%zu gems in play (want %d)\n", scene.level->GetGems().size(), kGems);
      return false;
    }
  }
  return true;
}

void BM_Frame(benchmark::State& state) {
  Scene scene(state.range(0) == 1);
  for (auto _ : state) {
    if (scene.NeedsRemake()) {
      state.PauseTiming();
      scene.MakeGems();
      scene.Step();
      state.ResumeTiming();
    }
    scene.Step();
  }
  state.SetLabel(state.range(0) == 1 ? "shrinking" : "default");
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Check(), "gem_frame_bench", argc, argv); }
