// Updating and drawing 10 emitters of 500 particles each on the offscreen device.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/ParticleSystem.h"
#include "tests/graphics/TestImages.h"

namespace {

using wz::graphics::CParticleSystem;

struct Scene {
  Scene() {
    if (!resources.ok) return;
    resources.AddTexture("spark", 8, 8, 0xC0FFFFFFu);
    timer = time.AttachTimer(L"", nullptr);
    wz::core::CSettings description;
    description.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<particle id=\"bench\" tex_id=\"spark\" emission=\"500\" life_time_min=\"1000\""
        " life_time_max=\"1100\" max_life_particles=\"500\" start_speed_min=\"10\" start_speed_max=\"40\""
        " spread=\"6.2831\" grav_min=\"5\" grav_max=\"20\" rad_acc_min=\"-5\" rad_acc_max=\"5\" emiter_size=\"10 10\""
        " size=\"0.5 1 0.25 0.5 0.1\" spin=\"0 3 6 0.5 0.1\" start_color=\"#255 255 200 100\""
        " mid_color=\"#200 255 100 50\" end_color=\"#0 100 0 0\" var_color=\"#0 20 20 20\" flags=\"2560\"/>");
    for (int i = 0; i < 10; ++i) {
      auto system = std::make_unique<CParticleSystem>(timer);
      system->Load(description.GetFirstChild());
      system->MoveTo(12.0f + 11.0f * i, 48.0f);
      system->Advance(1500.0f, 16.0f);
      systems.push_back(std::move(system));
    }
  }

  wz::test::ResourceScene resources;
  wz::core::CTimeManager time{[] { return 0.0; }};
  wz::core::CTimer* timer = nullptr;
  std::vector<std::unique_ptr<CParticleSystem>> systems;
};

void BM_ParticlesUpdateAndDraw(benchmark::State& state) {
  static Scene scene;
  if (!scene.resources.ok || scene.systems.empty()) {
    state.SkipWithError("no offscreen device");
    return;
  }
  long live = 0;
  for (auto _ : state) {
    scene.resources.renderer->BeginScene();
    for (auto& system : scene.systems) {
      system->Step(16.0f);
      system->Draw(scene.resources.renderer.get());
    }
    scene.resources.renderer->EndScene();
  }
  for (auto& system : scene.systems) live += system->IsStopped();
  state.counters["live"] = static_cast<double>(live);
}
BENCHMARK(BM_ParticlesUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_ParticlesUpdateOnly(benchmark::State& state) {
  static Scene scene;
  if (!scene.resources.ok || scene.systems.empty()) {
    state.SkipWithError("no offscreen device");
    return;
  }
  for (auto _ : state)
    for (auto& system : scene.systems) system->Step(16.0f);
}
BENCHMARK(BM_ParticlesUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
