// One frame at 1024x768 on the software device: 500 textured, alpha-blended 64x64 quads and 200
// lines drawn through CRenderer, against the same quads and lines sent straight to SDL's renderer.
// The ratio of the two is the framework's own cost per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kQuads = 500;
constexpr int kLines = 200;
constexpr int kSide = 64;

// A 64x64 disc whose alpha falls off towards the edge.
std::uint32_t Texel(int x, int y) {
  const int dx = x - kSide / 2;
  const int dy = y - kSide / 2;
  const int d2 = dx * dx + dy * dy;
  const int a = d2 >= 32 * 32 ? 0 : 255 - d2 * 255 / (32 * 32);
  return static_cast<std::uint32_t>(a) << 24 | 0x00C08040u;
}

struct Placement {
  float x, y;
  std::uint32_t colour;
};

// Fixed positions (a small linear congruential sequence), the same for both benchmarks.
std::vector<Placement> Places(int n) {
  std::vector<Placement> out;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(next() % (kWidth - kSide));
    const float y = static_cast<float>(next() % (kHeight - kSide));
    out.push_back({x, y, 0xFF000000u | (next() << 8) | next()});
  }
  return out;
}

class Host : public wz::graphics::IRenderHost {
 public:
  std::unique_ptr<wz::video::CTarget> target = wz::video::CTarget::CreateOffscreen(kWidth, kHeight);
  wz::video::CTarget* GetVideoTarget() override { return target.get(); }
};

void BM_FrameThroughRenderer(benchmark::State& state) {
  Host host;
  wz::graphics::CRenderer renderer(&host);
  if (!renderer.InitWindow(false, true, kWidth, kHeight)) {
    state.SkipWithError("no device");
    return;
  }
  renderer.SetSourceResolution(kWidth, kHeight);
  wz::graphics::CSurface surface(kSide, kSide, wz::graphics::CSurface::PF_A8R8G8B8);
  renderer.CreateSurface(surface, false);
  surface.CreateBuffer();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) surface.GetBuffer()[y * kSide + x] = Texel(x, y);
  surface.Upload();
  wz::graphics::CTexture texture(&surface);
  const auto quads = Places(kQuads);
  const auto lines = Places(kLines * 2);
  for (auto _ : state) {
    renderer.BeginScene();
    for (const auto& q : quads)
      renderer.RenderTexture(&texture, q.x, q.y, wz::graphics::Color::FromPacked(q.colour));
    for (int i = 0; i < kLines; ++i)
      renderer.RenderLine(wz::misc::Vector<float>(lines[2 * i].x, lines[2 * i].y),
                          wz::misc::Vector<float>(lines[2 * i + 1].x, lines[2 * i + 1].y),
                          wz::graphics::Color::FromPacked(lines[2 * i].colour));
    renderer.EndScene();
  }
}
BENCHMARK(BM_FrameThroughRenderer)->Unit(benchmark::kMillisecond);

void BM_FrameStraightThroughSdl(benchmark::State& state) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  SDL_Texture* texture =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
  std::vector<std::uint32_t> texels(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) texels[y * kSide + x] = Texel(x, y);
  SDL_UpdateTexture(texture, nullptr, texels.data(), kSide * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  const auto quads = Places(kQuads);
  const auto lines = Places(kLines * 2);
  std::vector<SDL_Vertex> v;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    v.clear();
    for (const auto& q : quads) {
      const SDL_Color c{static_cast<Uint8>(q.colour >> 16), static_cast<Uint8>(q.colour >> 8),
                        static_cast<Uint8>(q.colour), 255};
      const float x0 = q.x, y0 = q.y, x1 = q.x + kSide, y1 = q.y + kSide;
      v.push_back({{x0, y0}, c, {0, 0}});
      v.push_back({{x1, y0}, c, {1, 0}});
      v.push_back({{x0, y1}, c, {0, 1}});
      v.push_back({{x0, y1}, c, {0, 1}});
      v.push_back({{x1, y0}, c, {1, 0}});
      v.push_back({{x1, y1}, c, {1, 1}});
    }
    SDL_RenderGeometry(r, texture, v.data(), static_cast<int>(v.size()), nullptr, 0);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < kLines; ++i) {
      const std::uint32_t c = lines[2 * i].colour;
      SDL_SetRenderDrawColor(r, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c), 255);
      SDL_RenderDrawLineF(r, lines[2 * i].x, lines[2 * i].y, lines[2 * i + 1].x, lines[2 * i + 1].y);
    }
    SDL_RenderFlush(r);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}
BENCHMARK(BM_FrameStraightThroughSdl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
