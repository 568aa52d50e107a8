// A clip of 200 image objects moving on their key states, updated and drawn frame by frame on the
// software device, beside the same 200 textures drawn into the same quads straight through
// CRenderer, the places worked out by hand from the same two keys per object:
//   BM_ClipFrame      CClip::Update and CClip::Draw, 20 ms per frame on the scene's clock
//   BM_RendererFrame  the quads of the same times through CRenderer::RenderTexturePoly
// Before timing, both must draw the same pixels at several times, or the run stops.
//
// Run: scripts/build Release clip_frame_bench && build/release/bench/clip_frame_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "framework/anim/Clip.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "tests/graphics/TestImages.h"

namespace {

using V = wz::misc::Vector<float>;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kObjects = 200;
constexpr int kTextures = 8;
constexpr int kSide = 16;
constexpr int kPeriod = 1000;  // ms from the first key to the last
constexpr float kFrameMs = 20.0f;

// Where object i starts and ends, spread over the frame.
V StartOf(int i) { return V(10.0f + static_cast<float>((i * 37) % 300), 10.0f + static_cast<float>((i * 53) % 220)); }
V EndOf(int i) { return V(10.0f + static_cast<float>((i * 91 + 150) % 300), 10.0f + static_cast<float>((i * 29 + 70) % 220)); }
std::string TextureId(int i) { return "tile" + std::to_string(i % kTextures); }

struct Scene {
  Scene() {
    if (!resources.ok) return;
    for (int t = 0; t < kTextures; ++t) {
      const std::uint32_t argb = 0xFF000000u | (0x30u + 0x1Fu * t) << 16 | (0xF0u - 0x1Du * t) << 8 | (0x40u + 0x17u * t);
      resources.AddTexture(TextureId(t), kSide, kSide, argb);
    }
    std::string text = "<?xml version=\"1.0\"?>\n<Clip id=\"bench\" x=\"0\" y=\"0\" w=\"" + std::to_string(kWidth) +
                       "\" h=\"" + std::to_string(kHeight) + "\">";
    const std::string box = "-8 -8 8 -8 8 8 -8 8";
    for (int i = 0; i < kObjects; ++i) {
      const V a = StartOf(i), b = EndOf(i);
      text += "<image i_id=\"" + TextureId(i) + "\" c=\"-1\" at=\"1\" py=\"" + box + "\"><kp t=\"0\" itpl=\"true\" p=\"" +
              std::to_string(a.X) + " " + std::to_string(a.Y) + "\" py=\"" + box + "\" c=\"-1\"/><kp t=\"" +
              std::to_string(kPeriod) + "\" p=\"" + std::to_string(b.X) + " " + std::to_string(b.Y) + "\" py=\"" + box +
              "\" c=\"-1\"/></image>";
    }
    wz::core::CSettings file;
    file.LoadXmlString(text + "</Clip>");
    clip.Load(*file.GetFirstChildRef());
    clip.SetPos(V(kWidth / 2.0f, kHeight / 2.0f));
    for (int t = 0; t < kTextures; ++t)
      textures.push_back(resources.manager->GetTexture(wz::misc::AnsiToWide(TextureId(t)))->GetTexture(0.0f));
  }
  bool Ready() const { return resources.ok && clip.EnumObjects() == kObjects; }

  // The next frame's time on the scene's clock.
  void Advance() {
    services.clock += kFrameMs;
    services.time.Update();
  }
  void ClipFrame() {
    clip.Update();
    resources.renderer->BeginScene();
    clip.Draw(*resources.renderer);
    resources.renderer->EndScene();
  }
  // What a competent engineer writes for the same picture: the looping time, the place between
  // the two keys, the quad around it, one textured quad each.
  void RendererFrame() {
    const int t = static_cast<int>(clock) % (kPeriod + 1);
    const float k = static_cast<float>(static_cast<double>(t) - 0) / static_cast<float>(static_cast<double>(kPeriod) - 0);
    wz::graphics::CRenderer& r = *resources.renderer;
    r.BeginScene();
    const wz::graphics::Color white(255, 255, 255, 255);
    for (int i = 0; i < kObjects; ++i) {
      const V a = StartOf(i), b = EndOf(i);
      const V p = a + (b - a) * k;
      const float h = kSide / 2.0f;
      r.RenderTexturePoly(textures[static_cast<std::size_t>(i % kTextures)], V(p.X - h, p.Y - h), V(p.X + h, p.Y - h),
                          V(p.X + h, p.Y + h), V(p.X - h, p.Y + h), white);
    }
    r.EndScene();
  }
  std::vector<std::uint32_t> Grab() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    resources.renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }

  wz::bench::ClockServices services;  // first: the clip's timers attach to its time manager
  wz::test::ResourceScene resources{kWidth, kHeight};
  wz::misc::anim::CClip clip;
  std::vector<const wz::graphics::CTexture*> textures;
  double clock = 0.0;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Both forms at the same times draw the same picture.
std::string Mismatch() {
  Scene& scene = TheScene();
  if (!scene.Ready()) return "the scene could not be built";
  for (int frame = 0; frame < 60; ++frame) {
    scene.Advance();
    scene.clock = scene.services.clock;
    scene.ClipFrame();
    const auto clipPixels = scene.Grab();
    scene.RendererFrame();
    const std::string why = wz::bench::FrameMismatch(clipPixels, scene.Grab());
    if (!why.empty()) return "frame " + std::to_string(frame) + ": " + why;
  }
  return std::string();
}

void BM_ClipFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!wz::bench::RunsOrSkips(state, Mismatch())) return;
  for (auto _ : state) {
    scene.Advance();
    scene.ClipFrame();
  }
}
BENCHMARK(BM_ClipFrame)->Unit(benchmark::kMicrosecond);

void BM_RendererFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!wz::bench::RunsOrSkips(state, Mismatch())) return;
  for (auto _ : state) {
    scene.clock += kFrameMs;
    scene.RendererFrame();
  }
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Mismatch().empty(), "clip_frame_bench", argc, argv); }
