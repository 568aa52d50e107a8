// An animated background against a plain SDL2 program: a scene of 50 pictures riding five paths
// (snapped, looping) and 5 particle-system objects, updated and drawn once per frame on the
// software device, beside a plain SDL2 program on a software renderer of its own: the same 5
// CParticleSystems stepped on timers of their own (the simulation, which no outside library
// offers), the 50 pictures as copies of one texture (SDL_RenderCopyF) at the places the scene's
// frame put them, and every live particle as a colour-modulated quad of the spark picture, all
// five systems' quads in one geometry call. Before anything is timed, one frame of each from the
// same state and the same random numbers must give the same particle counts and the same picture:
// a channel within 2 levels of blending rounding, beyond that at most a row and a column per
// picture and per live particle (SDL's copies of a picture at a fractional place round it to whole
// pixels; SDL blends overlapping pictures and particles with its own rounding, which adds up where
// many overlap; the device covers quads as its rasteriser does and blends with its own). Each particle's quad is split from its top-left
// corner: SDL's software renderer takes two triangles split the other way that make an upright
// rectangle for a scaled, modulated copy, a stretch into a surface of its own and a blend per
// particle, which costs about 2.5 times the rasterised triangles. Goal: at most 1.2x.
//
// Noisy on a shared machine: repeat with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SdlBaseline.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ParticleSystem.h"
#include "game/play/Background.h"
#include "tests/graphics/TestImages.h"

namespace {

using q5::CBackground;
using q5::CBackgroundParticleSystemObject;
using wz::graphics::CParticleSystem;

constexpr int kWidth = 512;
constexpr int kHeight = 384;
constexpr int kPaths = 5;
constexpr int kImagesPerPath = 10;
constexpr int kParticleObjects = 5;
constexpr float kFrame = 16.0f;
constexpr int kTile = 32;
constexpr std::uint32_t kTileTexel = 0xE0C08040u;
constexpr int kSpark = 8;
constexpr std::uint32_t kSparkTexel = 0xC0FFFFFFu;

using Services = wz::bench::ClockServices;

// Five wavy paths across the screen; ten pictures on each, spread along it and looping over it in
// eight seconds; five fountains of sparks along the bottom.
std::string BackgroundXml() {
  std::string xml = "<?xml version=\"1.0\"?>\n<Backgrounds><background name=\"bench\" setting=\"bench\"><paths>";
  for (int p = 0; p < kPaths; ++p) {
    const int y = 40 + 60 * p;
    xml += "<path id=\"" + std::to_string(p + 1) + "\"><point x=\"20\" y=\"" + std::to_string(y) +
           "\"/><point x=\"256\" y=\"" + std::to_string(y + 30) + "\"/><point x=\"490\" y=\"" + std::to_string(y) +
           "\"/></path>";
  }
  xml += "</paths><objects>";
  for (int p = 0; p < kPaths; ++p)
    for (int i = 0; i < kImagesPerPath; ++i) {
      const float start = static_cast<float>(i) / kImagesPerPath;
      auto state = [](float time, int point, float coefficient) {
        return "<state time=\"" + std::to_string(time) + "\" begin_anim=\"1\" path_point=\"" + std::to_string(point) +
               "\" path_coefficient=\"" + std::to_string(coefficient) +
               "\" width=\"32\" height=\"32\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\" layer=\"1\"/>";
      };
      xml += "<image res_id=\"tile\" path=\"" + std::to_string(p + 1) + "\" snap=\"1\"><animation behavior=\"loop\">" +
             state(0.0f, 1, start) + state(8.0f * (1.0f - start), 2, 1.0f) + "</animation></image>";
    }
  for (int i = 0; i < kParticleObjects; ++i)
    xml += "<particle_system res_id=\"sparks\" begin_time=\"1.5\"><animation><state time=\"0\" x=\"" +
           std::to_string(40 + 100 * i) +
           "\" y=\"330\" width=\"20\" height=\"20\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"/></animation>"
           "</particle_system>";
  return xml + "</objects></background></Backgrounds>";
}

const char kSparks[] =
    "<?xml version=\"1.0\"?>\n<Particles><particle id=\"sparks\" tex_id=\"spark\" emission=\"160\""
    " life_time_min=\"1000\" life_time_max=\"1100\" max_life_particles=\"400\" start_speed_min=\"20\""
    " start_speed_max=\"60\" spread=\"0.8\" grav_min=\"5\" grav_max=\"20\" emiter_size=\"6 6\""
    " size=\"0.5 1 0.25 0.5 0.1\" start_color=\"#255 255 200 100\" mid_color=\"#200 255 100 50\""
    " end_color=\"#0 100 0 0\" flags=\"2048\"/></Particles>";

struct Scene {
  Scene() {
    if (!resources.ok) return;
    resources.AddTexture("tile", kTile, kTile, kTileTexel);
    resources.AddTexture("spark", kSpark, kSpark, kSparkTexel);
    services.settings.LoadXmlString(kSparks);
    services.settings.LoadXmlString(BackgroundXml());
    background = std::make_unique<CBackground>(nullptr);
    background->Load(services.settings.GetChildByAttributeRef(L"background", L"name", L"bench", true));
    background->Play();
    for (const q5::CBackgroundObjectPtrT& object : background->GetObjects()) {
      if (auto* particles = dynamic_cast<CBackgroundParticleSystemObject*>(object.get())) {
        wz::core::CTimer* timer = baselineTime.AttachTimer(L"", nullptr);
        timer->SetTime(particles->GetSystem().GetTimer()->GetTime());
        systems.push_back(std::make_unique<CParticleSystem>(particles->GetSystem()));
        systems.back()->SetTimer(timer);
      } else {
        places.push_back(SDL_FRect{});
      }
    }
    if (!sdl) return;
    tile = Texture(kTile, kTileTexel);
    spark = Texture(kSpark, kSparkTexel);
  }
  ~Scene() {
    for (SDL_Texture* t : {tile, spark})
      if (t) SDL_DestroyTexture(t);
    if (sdl) SDL_DestroyRenderer(sdl);
    if (target) SDL_FreeSurface(target);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  bool Ready() const {
    return resources.ok && background && places.size() == kPaths * kImagesPerPath &&
           systems.size() == static_cast<std::size_t>(kParticleObjects) && tile && spark;
  }

  void ProjectUpdate() {
    services.clock += kFrame;
    services.time.Update();
    background->Update();
  }
  void ProjectDraw() {
    resources.renderer->BeginScene();
    background->Draw(resources.renderer.get());
    resources.renderer->EndScene();
  }
  // The pictures where the scene shows its objects now.
  void PlaceImages() {
    std::size_t i = 0;
    for (const q5::CBackgroundObjectPtrT& object : background->GetObjects()) {
      if (dynamic_cast<CBackgroundParticleSystemObject*>(object.get())) continue;
      places[i++] = SDL_FRect{object->GetOffset().X, object->GetOffset().Y, object->GetSize().X, object->GetSize().Y};
    }
  }
  // The systems stepped on their own timers; the pictures as copies, then every particle's quad in
  // one geometry call.
  void BaselineFrame() {
    baselineClock += kFrame;
    baselineTime.Update();
    for (auto& system : systems) system->Update();
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (const SDL_FRect& at : places) SDL_RenderCopyF(sdl, tile, nullptr, &at);
    vertices.clear();
    indices.clear();
    for (const auto& system : systems)
      wz::bench::AppendParticleQuads(*system, static_cast<float>(kSpark), vertices, indices, true);
    if (!indices.empty())
      SDL_RenderGeometry(sdl, spark, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                         static_cast<int>(indices.size()));
    SDL_RenderFlush(sdl);
  }
  std::vector<std::uint32_t> BaselinePixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
  // A row and a column per picture and per live particle (see the top of the file).
  std::size_t EdgePixels() const {
    double edges = 0;
    for (const SDL_FRect& at : places) edges += std::ceil(at.w) + std::ceil(at.h) + 1;
    for (const auto& system : systems)
      for (int i = 0; i < system->IsStopped(); ++i) {
        const wz::graphics::Particle& p = system->GetParticles()[i];
        if (p.Size >= 0.0f && std::isfinite(p.Size))
          edges += std::ceil(kSpark * std::fabs(p.ScaleX) * p.Size) + std::ceil(kSpark * std::fabs(p.ScaleY) * p.Size) + 1;
      }
    return static_cast<std::size_t>(edges);
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    resources.renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }
  long Live() const {
    long live = 0;
    for (const q5::CBackgroundObjectPtrT& object : background->GetObjects())
      if (auto* particles = dynamic_cast<CBackgroundParticleSystemObject*>(object.get()))
        live += particles->GetSystem().IsStopped();
    return live;
  }

  wz::test::ResourceScene resources{kWidth, kHeight};
  Services services;
  std::unique_ptr<CBackground> background;
  double baselineClock = 0.0;
  wz::core::CTimeManager baselineTime{[this] { return baselineClock; }};
  std::vector<SDL_FRect> places;
  std::vector<std::unique_ptr<CParticleSystem>> systems;
  // The baseline's software renderer on a surface of the frame's size.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* tile = nullptr;
  SDL_Texture* spark = nullptr;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

 private:
  SDL_Texture* Texture(int side, std::uint32_t texel) {
    SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
    if (!t) return nullptr;
    const std::vector<std::uint32_t> texels(static_cast<std::size_t>(side) * side, texel);
    SDL_UpdateTexture(t, nullptr, texels.data(), side * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
  }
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
    if (!scene.Ready()) return std::string("no offscreen device, or the scene did not load");
    const wz::graphics::CParticleRandom random = CParticleSystem::GetRandom();
    scene.ProjectUpdate();
    scene.ProjectDraw();
    const std::vector<std::uint32_t> project = scene.Pixels();
    scene.PlaceImages();
    CParticleSystem::GetRandom() = random;
    scene.BaselineFrame();
    const std::vector<std::uint32_t> baseline = scene.BaselinePixels();
    long baselineLive = 0;
    for (const auto& system : scene.systems) baselineLive += system->IsStopped();
    if (scene.Live() != baselineLive) return std::string("the particle counts differ");
    const std::size_t allowed = scene.EdgePixels();
    std::printf("%ld live particles: %zu pixels may differ at the pictures' and particles' edges\n", baselineLive,
                allowed);
    return wz::bench::CompareFrames(project, baseline, allowed, "the background");
  }();
  return why;
}

bool Usable(benchmark::State& state) { return wz::bench::RunsOrSkips(state, Mismatch()); }

void BM_BackgroundUpdateAndDraw(benchmark::State& state) {
  if (!Usable(state)) return;
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.ProjectUpdate();
    scene.ProjectDraw();
  }
  state.counters["live"] = static_cast<double>(scene.Live());
}
BENCHMARK(BM_BackgroundUpdateAndDraw)->Unit(benchmark::kMicrosecond);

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
