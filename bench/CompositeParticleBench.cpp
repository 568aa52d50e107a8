// Composite particle systems against a plain SDL2 program: 10 composites of three systems each
// (two world systems and one static one, about 5,000 live particles in all), updated and drawn
// once per frame, beside the same 30 CParticleSystems stepped on timers of their own (the
// simulation itself, which no outside library offers) and every live particle drawn with SDL's
// software renderer as a turned, colour-modulated quad of the spark picture, all 30 systems' quads
// in one additive geometry call, the static systems' quads moved by the composite's position.
// Before anything is timed, one frame of each from the same state and the same random numbers
// must give the same particle counts and the same pixels.
//
// Noisy on a shared machine: repeat with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SdlBaseline.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ParticleSystem.h"
#include "game/objects/CompositeParticleSystem.h"
#include "tests/graphics/TestImages.h"

namespace {

using q5::CCompositeParticleSystem;
using wz::graphics::CParticleSystem;

constexpr int kComposites = 10;
constexpr float kFrame = 16.0f;
constexpr int kWidth = 128;  // the frame of wz::test::ResourceScene
constexpr int kHeight = 96;
constexpr int kSpark = 8;  // the particle picture's side
constexpr std::uint32_t kSparkTexel = 0xC0FFFFFFu;

using Services = wz::bench::ClockServices;

std::string Definition(const char* id, const char* colour) {
  return std::string("<particle id=\"") + id +
         "\" tex_id=\"spark\" emission=\"160\" life_time_min=\"1000\" life_time_max=\"1100\""
         " max_life_particles=\"400\" start_speed_min=\"10\" start_speed_max=\"40\" spread=\"6.2831\""
         " grav_min=\"5\" grav_max=\"20\" emiter_size=\"6 6\" size=\"0.5 1 0.25 0.5 0.1\" spin=\"0 3 6 0.5 0.1\""
         " start_color=\"" + colour + "\" mid_color=\"#200 255 100 50\" end_color=\"#0 100 0 0\" flags=\"2560\"/>";
}

struct Scene {
  Scene() {
    if (!resources.ok) return;
    resources.AddTexture("spark", kSpark, kSpark, kSparkTexel);
    services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<Particles>" + Definition("a", "#255 255 200 100") +
                                    Definition("b", "#255 100 200 255") + Definition("c", "#255 200 255 100") +
                                    "</Particles>");
    wz::core::CSettings description;
    description.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<composite_particle id=\"bench\"><particle id=\"a\"/><particle id=\"b\"/>"
        "<particle id=\"c\" static_draw=\"true\"/></composite_particle>");
    for (int i = 0; i < kComposites; ++i) {
      auto composite = std::make_unique<CCompositeParticleSystem>();
      composite->Load(description.GetFirstChild());
      composite->AttachTimers(nullptr);
      composite->SetPosition(wz::misc::Vector<float>(12.0f + 11.0f * i, 48.0f));
      composite->Advance(1500.0f, kFrame);
      composites.push_back(std::move(composite));
    }
    // The baseline: copies of the same systems in the same state, on timers of their own.
    for (const auto& composite : composites)
      for (int k = 0; k < composite->GetSystemCount(); ++k) {
        wz::core::CTimer* timer = baselineTime.AttachTimer(L"", nullptr);
        timer->SetTime(composite->GetSystem(k).GetTimer()->GetTime());
        systems.push_back(std::make_unique<CParticleSystem>(composite->GetSystem(k)));
        systems.back()->SetTimer(timer);
        positions.push_back(composite->IsStaticSystem(k) ? composite->GetPosition() : wz::misc::Vector<float>());
        isStatic.push_back(composite->IsStaticSystem(k));
      }
    if (!sdl) return;
    spark = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSpark, kSpark);
    if (!spark) return;
    const std::vector<std::uint32_t> texels(kSpark * kSpark, kSparkTexel);
    SDL_UpdateTexture(spark, nullptr, texels.data(), kSpark * 4);
    SDL_SetTextureBlendMode(spark, SDL_BLENDMODE_ADD);
  }
  bool Ready() const { return resources.ok && !composites.empty(); }

  void ProjectFrame() {
    services.clock += kFrame;
    services.time.Update();
    for (auto& composite : composites) composite->Update();
    resources.renderer->BeginScene();
    for (auto& composite : composites) composite->Render(resources.renderer.get());
    resources.renderer->EndScene();
  }
  // The systems stepped on their own timers, every quad drawn with SDL in one geometry call.
  void BaselineFrame() {
    baselineClock += kFrame;
    baselineTime.Update();
    for (auto& system : systems) system->Update();
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    vertices.clear();
    indices.clear();
    for (std::size_t i = 0; i < systems.size(); ++i) {
      const std::size_t first = vertices.size();
      wz::bench::AppendParticleQuads(*systems[i], static_cast<float>(kSpark), vertices, indices);
      if (!isStatic[i]) continue;
      for (std::size_t v = first; v < vertices.size(); ++v) {
        vertices[v].position.x += positions[i].X;
        vertices[v].position.y += positions[i].Y;
      }
    }
    SDL_RenderGeometry(sdl, spark, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_RenderFlush(sdl);
  }
  std::vector<std::uint32_t> BaselinePixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
  bool SdlReady() const { return spark != nullptr; }
  ~Scene() {
    if (spark) SDL_DestroyTexture(spark);
    if (sdl) SDL_DestroyRenderer(sdl);
    if (target) SDL_FreeSurface(target);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    resources.renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }
  long Live() const {
    long live = 0;
    for (const auto& composite : composites) live += composite->GetParticleCount();
    return live;
  }

  wz::test::ResourceScene resources;
  Services services;
  double baselineClock = 0.0;
  wz::core::CTimeManager baselineTime{[this] { return baselineClock; }};
  std::vector<std::unique_ptr<CCompositeParticleSystem>> composites;
  std::vector<std::unique_ptr<CParticleSystem>> systems;
  std::vector<wz::misc::Vector<float>> positions;
  std::vector<bool> isStatic;
  // The baseline's software renderer on a surface of the frame's size.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* spark = nullptr;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// One frame of each from the same state and the same random numbers; empty when the pixels and
// the particle counts agree.
const std::string& Mismatch() {
  static const std::string why = [] {
    Scene& scene = TheScene();
    if (!scene.Ready() || !scene.SdlReady()) return std::string("no offscreen device");
    const wz::graphics::CParticleRandom random = CParticleSystem::GetRandom();
    scene.ProjectFrame();
    const std::vector<std::uint32_t> project = scene.Pixels();
    CParticleSystem::GetRandom() = random;
    scene.BaselineFrame();
    const std::vector<std::uint32_t> baseline = scene.BaselinePixels();
    long baselineLive = 0;
    for (const auto& system : scene.systems) baselineLive += system->IsStopped();
    if (scene.Live() != baselineLive) return std::string("the particle counts differ");
    return wz::bench::FrameMismatch(project, baseline);
  }();
  return why;
}

bool Usable(benchmark::State& state) { return wz::bench::RunsOrSkips(state, Mismatch()); }

void BM_CompositesUpdateAndRender(benchmark::State& state) {
  if (!Usable(state)) return;
  Scene& scene = TheScene();
  for (auto _ : state) scene.ProjectFrame();
  state.counters["live"] = static_cast<double>(scene.Live());
}
BENCHMARK(BM_CompositesUpdateAndRender)->Unit(benchmark::kMicrosecond);

void BM_SystemsStepSdlDraw(benchmark::State& state) {
  if (!Usable(state)) return;
  Scene& scene = TheScene();
  for (auto _ : state) scene.BaselineFrame();
  long live = 0;
  for (const auto& system : scene.systems) live += system->IsStopped();
  state.counters["live"] = static_cast<double>(live);
}
BENCHMARK(BM_SystemsStepSdlDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  return wz::bench::RunBenchmarksStrictly(argc, argv);
}
