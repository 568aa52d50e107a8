// One frame at 1024x768 on the software device: 500 textured, alpha-blended 64x64 quads and 200
// lines drawn through CRenderer, against the same frame drawn straight with SDL's renderer (one
// colour- and alpha-modulated copy per quad). Both frames are checked to be the same pixels before
// anything is timed. The ratio of the two is the framework's own cost per frame.
//
// The second scene: 500 white (untinted) 64x64 sprites, an opaque disc with an anti-aliased edge
// as real pictures have, through CRenderer against one plain copy per sprite. The renderer's frame
// must be the one SDL's triangle rasteriser draws (the device with its quad copies off), bit for
// bit. SDL's copy blitter blends translucent texels with a rounding of its own (up to 2 levels a
// colour channel each time), so the baseline's frame must agree with it exactly where the last
// texel drawn was opaque and within 2 levels per translucent texel drawn since elsewhere; the
// target's alpha is not part of the picture and is not compared.
//
// Run: scripts/build Release renderer_bench && build/release/bench/renderer_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "platform/video/Video.h"
#include "tests/graphics/OffscreenHost.h"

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

// A white 64x64 disc, opaque inside, its edge anti-aliased over about a pixel.
std::uint32_t SpriteTexel(int x, int y) {
  const float dx = static_cast<float>(x) + 0.5f - kSide / 2.0f;
  const float dy = static_cast<float>(y) + 0.5f - kSide / 2.0f;
  const float cover = std::clamp(30.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
  return static_cast<std::uint32_t>(cover * 255.0f + 0.5f) << 24 | 0x00FFFFFFu;
}

using TexelFunction = std::uint32_t (*)(int, int);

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

// The renderer with the scene's texture and placements, drawing into an offscreen target: tinted
// quads and lines, or (`sprites`) white sprites alone.
struct RendererScene {
  wz::test::OffscreenHost host{kWidth, kHeight};
  wz::graphics::CRenderer renderer{&host};
  wz::graphics::CSurface surface{kSide, kSide, wz::graphics::CSurface::PF_A8R8G8B8};
  std::unique_ptr<wz::graphics::CTexture> texture;
  std::vector<Placement> quads = Places(kQuads);
  std::vector<Placement> lines = Places(kLines * 2);
  bool sprites = false;
  bool ok = false;

  explicit RendererScene(bool whiteSprites = false) : sprites(whiteSprites) {
    if (!renderer.InitWindow(false, true, kWidth, kHeight)) return;
    renderer.SetSourceResolution(kWidth, kHeight);
    // Timed drawing: a frame the same as the last is drawn again.
    renderer.GetBatch().GetDevice()->SetFrameReuse(false);
    if (!renderer.CreateSurface(surface, false)) return;
    surface.CreateBuffer();
    const TexelFunction texel = sprites ? SpriteTexel : Texel;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) surface.GetBuffer()[y * kSide + x] = texel(x, y);
    surface.Upload();
    texture = std::make_unique<wz::graphics::CTexture>(&surface);
    ok = true;
  }
  void Frame() {
    renderer.BeginScene();
    if (sprites) {
      for (const auto& q : quads) renderer.RenderTexture(texture.get(), q.x, q.y, wz::graphics::Color());
      renderer.EndScene();
      return;
    }
    for (const auto& q : quads) renderer.RenderTexture(texture.get(), q.x, q.y, wz::graphics::Color::FromPacked(q.colour));
    for (int i = 0; i < kLines; ++i)
      renderer.RenderLine(wz::misc::Vector<float>(lines[2 * i].x, lines[2 * i].y),
                          wz::misc::Vector<float>(lines[2 * i + 1].x, lines[2 * i + 1].y),
                          wz::graphics::Color::FromPacked(lines[2 * i].colour));
    renderer.EndScene();
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    renderer.GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }
};

// The same scene written as a competent engineer would with SDL's renderer alone: one copy per
// sprite with the texture's colour and alpha modulation, then the lines; for the white sprites one
// plain copy each.
struct SdlScene {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<Placement> quads = Places(kQuads);
  std::vector<Placement> lines = Places(kLines * 2);
  bool sprites = false;

  explicit SdlScene(bool whiteSprites = false) : sprites(whiteSprites) {
    if (!r) return;
    texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
    std::vector<std::uint32_t> texels(kSide * kSide);
    const TexelFunction texel = sprites ? SpriteTexel : Texel;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) texels[y * kSide + x] = texel(x, y);
    SDL_UpdateTexture(texture, nullptr, texels.data(), kSide * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  ~SdlScene() {
    if (texture) SDL_DestroyTexture(texture);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  void Frame() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (sprites) {
      for (const auto& q : quads) {
        const SDL_FRect dst{q.x, q.y, static_cast<float>(kSide), static_cast<float>(kSide)};
        SDL_RenderCopyF(r, texture, nullptr, &dst);
      }
      SDL_RenderFlush(r);
      return;
    }
    for (const auto& q : quads) {
      SDL_SetTextureColorMod(texture, static_cast<Uint8>(q.colour >> 16), static_cast<Uint8>(q.colour >> 8),
                             static_cast<Uint8>(q.colour));
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(q.colour >> 24));
      const SDL_FRect dst{q.x, q.y, static_cast<float>(kSide), static_cast<float>(kSide)};
      SDL_RenderCopyF(r, texture, nullptr, &dst);
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < kLines; ++i) {
      const std::uint32_t c = lines[2 * i].colour;
      SDL_SetRenderDrawColor(r, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c),
                             static_cast<Uint8>(c >> 24));
      SDL_RenderDrawLineF(r, lines[2 * i].x, lines[2 * i].y, lines[2 * i + 1].x, lines[2 * i + 1].y);
    }
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() {
    const auto* p = static_cast<const std::uint32_t*>(target->pixels);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < kHeight; ++y) out.insert(out.end(), p + y * target->pitch / 4, p + y * target->pitch / 4 + kWidth);
    return out;
  }
};

// Both sides draw one frame; the renderer's pixels must be the baseline's, or neither is timed.
bool SamePixels(std::string& why) {
  RendererScene a;
  SdlScene b;
  if (!a.ok || !b.texture) {
    why = "no device";
    return false;
  }
  a.Frame();
  b.Frame();
  const auto pa = a.Pixels();
  const auto pb = b.Pixels();
  if (pa.size() != pb.size()) {
    why = "frames of different sizes";
    return false;
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < pa.size(); ++i) differ += pa[i] != pb[i];
  if (differ != 0) {
    why = "the renderer's frame differs from the baseline's in " + std::to_string(differ) + " pixels";
    return false;
  }
  return true;
}

bool CheckedOnce(benchmark::State& state) {
  static std::string why;
  static const bool same = SamePixels(why);
  if (!same) state.SkipWithError(why.c_str());
  return same;
}

void BM_FrameThroughRenderer(benchmark::State& state) {
  if (!CheckedOnce(state)) return;
  RendererScene scene;
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_FrameThroughRenderer)->Unit(benchmark::kMillisecond);

void BM_FrameStraightThroughSdl(benchmark::State& state) {
  if (!CheckedOnce(state)) return;
  SdlScene scene;
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_FrameStraightThroughSdl)->Unit(benchmark::kMillisecond);

// The white sprites: the renderer's frame is the rasteriser's, and the baseline's within the
// copy blitter's rounding; something is drawn.
bool SpritesAgree(std::string& why) {
  RendererScene a(true);
  RendererScene rasterised(true);
  SdlScene b(true);
  if (!a.ok || !rasterised.ok || !b.texture) {
    why = "no device";
    return false;
  }
  rasterised.renderer.GetBatch().GetDevice()->SetQuadCopies(false);
  a.Frame();
  rasterised.Frame();
  b.Frame();
  const auto pa = a.Pixels();
  const auto pr = rasterised.Pixels();
  const auto pb = b.Pixels();
  if (pa.size() != pb.size() || pa != pr) {
    why = "the renderer's frame is not the rasteriser's";
    return false;
  }
  // Translucent texels drawn on each pixel since its last opaque one.
  std::vector<int> layers(pa.size(), 0);
  for (const auto& q : b.quads)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const std::uint32_t alpha = SpriteTexel(x, y) >> 24;
        int& n = layers[static_cast<std::size_t>(static_cast<int>(q.y) + y) * kWidth + static_cast<int>(q.x) + x];
        n = alpha == 255 ? 0 : n + (alpha != 0);
      }
  std::size_t beyond = 0, lit = 0;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    lit += (pa[i] & 0xFFFFFFu) != 0;
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>((pa[i] >> shift) & 0xFF) - static_cast<int>((pb[i] >> shift) & 0xFF)) >
          2 * layers[i]) {
        ++beyond;
        break;
      }
  }
  if (lit == 0 || beyond != 0) {
    why = lit == 0 ? "the renderer drew nothing"
                   : "the white sprites differ from the baseline's beyond rounding in " + std::to_string(beyond) +
                         " pixels";
    return false;
  }
  return true;
}

bool SpritesCheckedOnce(benchmark::State& state) {
  static std::string why;
  static const bool agree = SpritesAgree(why);
  if (!agree) state.SkipWithError(why.c_str());
  return agree;
}

void BM_WhiteSpritesThroughRenderer(benchmark::State& state) {
  if (!SpritesCheckedOnce(state)) return;
  RendererScene scene(true);
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_WhiteSpritesThroughRenderer)->Unit(benchmark::kMillisecond);

void BM_WhiteSpritesStraightThroughSdl(benchmark::State& state) {
  if (!SpritesCheckedOnce(state)) return;
  SdlScene scene(true);
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_WhiteSpritesStraightThroughSdl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
