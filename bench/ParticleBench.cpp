// Particles updated and drawn through CRenderer vs. the same quads drawn with SDL geometry on the same device.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/ParticleSystem.h"
#include "bench/SdlBaseline.h"
#include "tests/graphics/TestImages.h"

namespace {

using wz::graphics::CParticleSystem;
using wz::graphics::Particle;

constexpr int kWidth = 128;  // the frame of wz::test::ResourceScene
constexpr int kHeight = 96;
constexpr int kSpark = 8;  // the particle image's side
constexpr std::uint32_t kSparkTexel = 0xC0FFFFFFu;

struct Scene {
  Scene() {
    if (!resources.ok) return;
    resources.AddTexture("spark", kSpark, kSpark, kSparkTexel);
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
  bool Ready() const { return resources.ok && !systems.empty(); }
  void Draw() {
    resources.renderer->BeginScene();
    for (auto& system : systems) system->Draw(resources.renderer.get());
    resources.renderer->EndScene();
  }

  wz::test::ResourceScene resources;
  wz::core::CTimeManager time{[] { return 0.0; }};
  wz::core::CTimer* timer = nullptr;
  std::vector<std::unique_ptr<CParticleSystem>> systems;
};

// The particles as a competent engineer draws them with SDL's software renderer into a surface of
// the frame's size, from the systems' particle records as the update leaves them: each particle a
// quad of the image's size times its size, turned by the angle of its rotation about its centre
// (the record's cached cosine and sine), modulated by its colour, added to the frame; all quads of
// the frame in one indexed geometry call, as all systems share the image and the blend. (One rotated
// copy per particle is slower on this renderer and its rotation covers different pixels at the
// quads' edges.)
struct SdlParticles {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

  SdlParticles() {
    if (!r) return;
    texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSpark, kSpark);
    if (!texture) return;
    const std::vector<std::uint32_t> texels(kSpark * kSpark, kSparkTexel);
    SDL_UpdateTexture(texture, nullptr, texels.data(), kSpark * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_ADD);
  }
  ~SdlParticles() {
    if (texture) SDL_DestroyTexture(texture);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }


  void Clear() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }

  void FrameByGeometry(const std::vector<std::unique_ptr<CParticleSystem>>& systems) {
    Clear();
    vertices.clear();
    indices.clear();
    for (const auto& system : systems) wz::bench::AppendParticleQuads(*system, static_cast<float>(kSpark), vertices, indices);
    SDL_RenderGeometry(r, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_RenderFlush(r);
  }

  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

std::string Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return "frames of different sizes";
  std::size_t differ = 0, lit = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    lit += (a[i] & 0xFFFFFFu) != 0;
    differ += a[i] != b[i];
  }
  if (lit == 0) return "the renderer drew nothing";
  if (differ != 0) return std::to_string(differ) + " pixels differ from the renderer's";
  return std::string();
}

// The scene of the drawing benchmarks; drawing leaves the particle records as they are.
Scene& Drawing() {
  static Scene scene;
  return scene;
}

// The scene of the drawing benchmarks drawn once by the renderer and once by the baseline: nothing
// is timed unless the two frames are the same pixels.
const std::string& Mismatch() {
  static const std::string why = [] {
    Scene& scene = Drawing();
    SdlParticles sdl;
    if (!scene.Ready() || !sdl.texture) return std::string("no offscreen device");
    scene.Draw();
    std::vector<std::uint32_t> project;
    int w = 0, h = 0;
    scene.resources.renderer->GrabBackBuffer(project, w, h, wz::misc::Rect<int>());
    sdl.FrameByGeometry(scene.systems);
    return Compare(project, sdl.Pixels());
  }();
  return why;
}

bool Usable(benchmark::State& state, const std::string& why) {
  if (why.empty()) return true;
  state.SkipWithError(why.c_str());
  return false;
}

void BM_ParticlesUpdateAndDraw(benchmark::State& state) {
  static Scene scene;
  if (!scene.Ready()) {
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
  if (!scene.Ready()) {
    state.SkipWithError("no offscreen device");
    return;
  }
  for (auto _ : state)
    for (auto& system : scene.systems) system->Step(16.0f);
}
BENCHMARK(BM_ParticlesUpdateOnly)->Unit(benchmark::kMicrosecond);

// The drawing half: one frame of the same particles, again and again.
void BM_ParticlesDrawThroughRenderer(benchmark::State& state) {
  if (!Usable(state, Mismatch())) return;
  Scene& scene = Drawing();
  for (auto _ : state) scene.Draw();
}
BENCHMARK(BM_ParticlesDrawThroughRenderer)->Unit(benchmark::kMicrosecond);

void BM_ParticlesDrawSdlGeometry(benchmark::State& state) {
  if (!Usable(state, Mismatch())) return;
  Scene& scene = Drawing();
  SdlParticles sdl;
  for (auto _ : state) sdl.FrameByGeometry(scene.systems);
}
BENCHMARK(BM_ParticlesDrawSdlGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  return wz::bench::RunBenchmarksStrictly(argc, argv);
}
