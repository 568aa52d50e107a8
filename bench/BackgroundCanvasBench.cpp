// The background editor's canvas against the game's own background playing the same element: 200
// animated objects (180 pictures moving between two key states, a third of them snapped on three
// paths, and 20 particle-system objects, half with the fix-emitter flag), updated and drawn once
// per frame on the software device at 512 x 384. The canvas runs its toolkit update (every object
// control's DoUpdate, paths re-placed, animations advanced) and its drawing (the object controls
// as children, then its frame; paths and trajectories off, time line and gizmo hidden); the game
// runs q5::CBackground::Update and Draw. Before anything is timed, one frame of each at the same
// clock must give the same picture, but for the canvas's one-pixel frame (the particles are made
// without random variation, so the two scenes' update orders do not matter; the objects' layers
// rise in file order, so both draw in the same order). Goal: at most 1.3x.
//
// Noisy on a shared machine: repeat with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SdlBaseline.h"
#include "editors/background/BackgroundWidget.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "game/play/Background.h"
#include "tests/graphics/TestImages.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;
constexpr int kImages = 180;
constexpr int kParticleObjects = 20;
constexpr int kPaths = 3;
constexpr double kFrame = 16.0;

std::string State(float time, float x, float y, float size, int layer, int point, float coefficient) {
  return "<state time=\"" + std::to_string(time) + "\" begin_anim=\"1\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) +
         "\" angle=\"" + std::to_string(time * 20.0f) + "\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\" layer=\"" +
         std::to_string(layer) + "\" path_point=\"" + std::to_string(point) + "\" path_coefficient=\"" +
         std::to_string(coefficient) + "\"/>";
}

// 180 pictures crossing the screen in loops of two to five seconds (every third on a path), then
// 20 fountains moving along the bottom.
std::string ElementXml() {
  std::string xml = "<?xml version=\"1.0\"?>\n<Backgrounds><background name=\"bench\" setting=\"\"><paths>";
  for (int p = 0; p < kPaths; ++p) {
    const int y = 60 + 110 * p;
    xml += "<path id=\"" + std::to_string(p + 1) + "\" name=\"p\" lock=\"false\"><point x=\"20\" y=\"" +
           std::to_string(y) + "\" line=\"0\"/><point x=\"256\" y=\"" + std::to_string(y + 40) +
           "\" line=\"0\"/><point x=\"490\" y=\"" + std::to_string(y) + "\" line=\"0\"/></path>";
  }
  xml += "</paths><objects>";
  int layer = 1;
  for (int i = 0; i < kImages; ++i, ++layer) {
    const float period = 2.0f + static_cast<float>(i % 4);
    const float x = static_cast<float>((i * 37) % 460), y = static_cast<float>((i * 53) % 340);
    const bool onPath = i % 3 == 0;
    xml += "<image name=\"i" + std::to_string(i) + "\" res_id=\"tile\" path=\"" +
           std::to_string(onPath ? 1 + i % kPaths : 0) + "\" snap=\"" + (onPath ? "1" : "0") +
           "\"><animation behavior=\"pingpong\">" + State(0.0f, x, y, 24.0f, layer, 1, 0.1f) +
           State(period, 460.0f - x, 340.0f - y, 40.0f, layer, 2, 0.9f) + "</animation></image>";
  }
  for (int i = 0; i < kParticleObjects; ++i, ++layer)
    xml += "<particle_system name=\"s" + std::to_string(i) + "\" res_id=\"sparks\" fix_emiter=\"" +
           std::to_string(i % 2) + "\" begin_time=\"1\"><animation behavior=\"loop\">" +
           State(0.0f, 10.0f + 24.0f * i, 340.0f, 20.0f, layer, 1, 0.0f) +
           State(3.0f, 30.0f + 24.0f * i, 300.0f, 20.0f, layer, 1, 0.0f) + "</animation></particle_system>";
  return xml + "</objects></background></Backgrounds>";
}

// Sparks without random variation: the same particles whatever order the systems step in.
const char kParticles[] =
    "<?xml version=\"1.0\"?>\n<Particles><particle id=\"sparks\" tex_id=\"spark\" emission=\"60\""
    " life_time_min=\"1000\" life_time_max=\"1000\" max_life_particles=\"100\" start_speed_min=\"40\""
    " start_speed_max=\"40\" spread=\"0\" size=\"1 1 1 0 0\" start_color=\"#255 255 200 100\""
    " mid_color=\"#200 255 100 50\" end_color=\"#0 100 0 0\" flags=\"2048\"/></Particles>";
const char kGui[] = "<?xml version=\"1.0\"?>\n<GUI><timeline_widget id=\"bge_imageobject_timeline\" width=\"300\"/></GUI>";

struct Scene {
  Scene() {
    if (!resources.ok) return;
    resources.AddTexture("tile", 32, 32, 0xE0C08040u);
    resources.AddTexture("spark", 8, 8, 0xC0FFFFFFu);
    services.settings.LoadXmlString(kParticles);
    services.settings.LoadXmlString(kGui);
    services.settings.LoadXmlString(ElementXml());
    const wz::core::CSettingsGroup* element =
        services.settings.GetChildByAttributeRef(L"background", L"name", L"bench", true);
    if (!element) return;
    canvas = new q5::bge::CBackgroundWidget(L"bench");
    canvas->SetSize(static_cast<float>(kWidth), static_cast<float>(kHeight));
    canvas->SetShowPaths(false);
    canvas->ReadBackgroundXml(*element);
    game = std::make_unique<q5::CBackground>(nullptr);
    game->Load(element);
    canvas->PlayAll();
    game->Stop();
    game->Play();
  }
  bool Ready() const {
    return resources.ok && canvas && game && canvas->GetObjects().size() == kImages + kParticleObjects &&
           game->GetObjects().size() == kImages + kParticleObjects && Live() > 0;
  }

  void Tick() {
    services.clock += kFrame;
    services.time.Update();
  }
  void CanvasFrame() {
    canvas->Update();
    resources.renderer->BeginScene();
    canvas->Draw(*resources.renderer);
    resources.renderer->EndScene();
  }
  void GameFrame() {
    game->Update();
    resources.renderer->BeginScene();
    game->Draw(resources.renderer.get());
    resources.renderer->EndScene();
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    resources.renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }
  long Live() const {
    long live = 0;
    for (const auto& object : canvas->GetObjects())
      if (auto* particles = dynamic_cast<q5::bge::CBackgroundParticleSystemObjectControl*>(object.get()))
        live += particles->GetSystem().IsStopped();
    return live;
  }

  wz::test::ResourceScene resources{kWidth, kHeight};
  wz::bench::ClockServices services;
  q5::bge::CBackgroundWidgetPtrT canvas;
  std::unique_ptr<q5::CBackground> game;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// One frame of each at the same clock; empty when the pictures agree (the canvas's frame aside).
const std::string& Mismatch() {
  static const std::string why = [] {
    Scene& scene = TheScene();
    if (!scene.Ready()) return std::string("no offscreen device, or the element did not load");
    for (int i = 0; i < 40; ++i) scene.Tick();
    scene.CanvasFrame();
    const std::vector<std::uint32_t> canvas = scene.Pixels();
    scene.GameFrame();
    const std::vector<std::uint32_t> game = scene.Pixels();
    std::printf("%ld live particles in the canvas\n", scene.Live());
    return wz::bench::CompareFrames(canvas, game, 2 * (kWidth + kHeight), "the canvas");
  }();
  return why;
}

bool Usable(benchmark::State& state) { return wz::bench::RunsOrSkips(state, Mismatch()); }

void BM_CanvasUpdateAndDraw(benchmark::State& state) {
  if (!Usable(state)) return;
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.Tick();
    scene.CanvasFrame();
  }
  state.counters["live"] = static_cast<double>(scene.Live());
}
BENCHMARK(BM_CanvasUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_GameBackgroundUpdateAndDraw(benchmark::State& state) {
  if (!Usable(state)) return;
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.Tick();
    scene.GameFrame();
  }
}
BENCHMARK(BM_GameBackgroundUpdateAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  return wz::bench::RunBenchmarksStrictly(argc, argv);
}
