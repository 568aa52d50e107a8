// Bricks decorated by effect data: 200 bricks on a 640 x 480 frame, each with a phasing, a float
// and a gem image renderer made from XML by the factory, stepped and drawn around the brick's own
// picture as a brick's data effects do, against a plain SDL2 program drawing the same frame: per
// brick a few floats for the phase and the float circle, and the two pictures drawn as alpha-
// modulated copies on SDL's software renderer (two geometry calls for all bricks and all gems
// are several times slower there). Before anything is timed, both must leave the same
// pictures after the same frames: SDL's copy blitter blends with a rounding of its own, so a colour
// channel may differ by up to 2 levels; the target's alpha is not part of the picture.
//
//   scripts/build Release effect_data_bench
//   build/release/bench/effect_data_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "bench/SceneBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "game/effects/BaseEffectData.h"
#include "game/effects/BaseEffectRenderer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kColumns = 10;
constexpr int kRows = 20;
constexpr float kFrameMs = 16.0f;
// The effect data of every brick, as a level's brick carries them.
constexpr float kPeriod = 1000.0f;
constexpr float kChange = 200.0f;
constexpr int kAlpha = 60;
constexpr int kFloatPeriod = 1500;
constexpr float kAmplitude = 3.0f;
constexpr std::uint32_t kBrickTexel = 0xFF3080C0u;
constexpr std::uint32_t kGemTexel = 0xFFFFD020u;

// The scene: a temporary folder with the pictures, the timers and the offscreen device.
class Host : public wz::bench::OffscreenScene {
 public:
  Host() {
    ok = EnterTempFolder();
    AttachTimers({{L"game", nullptr},
                  {L"gameplay_timer", L"game"},
                  {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}});
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("brick", 40, 20, kBrickTexel);
    AddTexture("gem", 12, 12, kGemTexel);
  }
  void Advance() { Tick(kFrameMs); }
  using OffscreenScene::renderer;
  using OffscreenScene::settings;

  bool ok = false;
};

wz::misc::Vector<float> BrickPosition(int i) {
  // The brick's centre, as a brick's owner state gives it.
  return wz::misc::Vector<float>(40.0f + 60.0f * static_cast<float>(i % kColumns),
                                 20.0f + 23.0f * static_cast<float>(i / kColumns));
}

// The project: each brick's effect data from XML through the factory, one renderer each, the
// brick's owner state built afresh for every call as the brick's data effects do.
struct ProjectBricks {
  explicit ProjectBricks(Host& host) : host(host), brick(L"brick") {
    host.settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Effects><effect id=\"gem\" type=\"gem_brick_effect\" pre_draw=\"true\""
        " texture=\"gem\"/></Effects>");
    wz::core::CSettings xml;
    xml.LoadXmlString("<?xml version=\"1.0\"?>\n<brick>"
                      "<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"1000\" phasing_alpha=\"60\""
                      " phasing_alpha_change_time=\"200\"/>"
                      "<effect id=\"f\" type=\"float_effect\" period=\"1500\" amplitude=\"3\" clockwise=\"true\"/>"
                      "<predefined_effect id=\"gem\"/></brick>");
    std::vector<q5::CBaseEffectDataPtrT> data;
    for (const auto& child : xml.GetFirstChild().GetChildren()) data.push_back(q5::CBaseEffectData::CreateFromXml(*child));
    for (int i = 0; i < kColumns * kRows; ++i) {
      Brick b;
      b.position = BrickPosition(i);
      for (const auto& d : data) b.renderers.push_back(d->CreateRenderer());
      bricks.push_back(std::move(b));
    }
  }
  q5::EffectOwnerState State(const wz::misc::Vector<float>& position, int alpha) const {
    q5::EffectOwnerState s;
    s.position = position;
    s.size = wz::misc::Vector<float>(40, 20);
    s.color.a = alpha;
    return s;
  }
  void Update() {
    for (Brick& b : bricks) {
      q5::EffectOwnerState s = State(b.position, b.alpha);
      for (const auto& r : b.renderers) r->Update(s);
      b.alpha = s.color.a;
    }
  }
  void Draw() {
    wz::graphics::CRenderer* r = host.renderer.get();
    for (Brick& b : bricks) {
      r->PushState();
      for (const auto& e : b.renderers) e->PreDraw1(r, State(b.position, b.alpha), lights);
      // The brick's own picture, centred on its position in its colour, as the template renderer
      // draws it.
      q5::EffectOwnerState s = State(b.position, b.alpha);
      s.position = wz::misc::Vector<float>(s.position.X - s.size.X / 2.0f, s.position.Y - s.size.Y / 2.0f);
      r->PushState();
      q5::ApplyOwnerState(r, s);
      brick.Draw(r);
      r->PopState();
      for (const auto& e : b.renderers) e->PostDraw1(r, State(b.position, b.alpha), lights);
      r->PopState();
    }
  }

  struct Brick {
    wz::misc::Vector<float> position;
    int alpha = 255;
    std::vector<q5::CBaseEffectRendererPtrT> renderers;
  };
  Host& host;
  wz::graphics::CImage brick;
  std::vector<Brick> bricks;
  q5::EffectLightListT lights;
};

// The same frame as a plain SDL2 program: per brick a phase clock, a flag and an alpha, a float
// clock, and the two pictures copied with the alpha as their alpha modulation.
struct SdlBricks {
  SdlBricks() {
    for (int i = 0; i < kColumns * kRows; ++i) bricks.push_back(Brick{BrickPosition(i)});
    if (!renderer) return;
    brick = Texture(40, 20, kBrickTexel);
    gem = Texture(12, 12, kGemTexel);
  }
  ~SdlBricks() {
    for (SDL_Texture* t : {brick, gem})
      if (t) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
  }
  SdlBricks(const SdlBricks&) = delete;
  SdlBricks& operator=(const SdlBricks&) = delete;

  SDL_Texture* Texture(int w, int h, std::uint32_t texel) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    const std::vector<std::uint32_t> texels(static_cast<std::size_t>(w) * h, texel);
    SDL_UpdateTexture(t, nullptr, texels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
  }
  bool Ready() const { return brick && gem; }

  void Update() {
    for (Brick& b : bricks) {
      b.phaseTime += kFrameMs;
      b.floatTime += kFrameMs;
      const float t = b.phaseTime;
      if (t < kPeriod - kChange) continue;
      if (t >= kPeriod) {
        const long long whole = static_cast<long long>(t);
        if ((whole / static_cast<long long>(kPeriod)) % 2 != 0) b.phased = !b.phased;
        b.alpha = b.phased ? kAlpha : 255;
        b.phaseTime = static_cast<float>(whole % static_cast<long long>(kPeriod));
        continue;
      }
      const float f = (kPeriod - t) / kChange;
      const float h = b.phased ? 255.0f - (255.0f - kAlpha) * f : kAlpha + (255.0f - kAlpha) * f;
      b.alpha = std::clamp(static_cast<int>(h), 0, 255);
    }
  }
  void Draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Brick& b : bricks) {
      const long long d = static_cast<long long>(b.floatTime) % kFloatPeriod;
      const float angle = (static_cast<float>(d) / static_cast<float>(kFloatPeriod)) * 3.1415f * 2.0f;
      const float x = b.position.X + kAmplitude * std::cos(angle), y = b.position.Y + kAmplitude * std::sin(angle);
      const SDL_FRect brickRect{x - 20.0f, y - 10.0f, 40.0f, 20.0f}, gemRect{x - 6.0f, y - 6.0f, 12.0f, 12.0f};
      SDL_SetTextureAlphaMod(brick, static_cast<Uint8>(b.alpha));
      SDL_RenderCopyF(renderer, brick, nullptr, &brickRect);
      SDL_SetTextureAlphaMod(gem, static_cast<Uint8>(b.alpha));
      SDL_RenderCopyF(renderer, gem, nullptr, &gemRect);
    }
    SDL_RenderFlush(renderer);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }

  struct Brick {
    wz::misc::Vector<float> position;
    float phaseTime = 0.0f;
    float floatTime = 0.0f;
    bool phased = false;
    int alpha = 255;
  };
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* brick = nullptr;
  SDL_Texture* gem = nullptr;
  std::vector<Brick> bricks;
};

void SdlFrame(SdlBricks& bricks, bool draw) {
  bricks.Update();
  if (draw) bricks.Draw();
}

template <class Bricks>
void Frame(Host& host, Bricks& bricks, bool draw) {
  bricks.Update();
  if (!draw) return;
  host.renderer->BeginScene();
  bricks.Draw();
  host.renderer->EndScene();
}

// Both sides from the start over 150 frames (two and a half phase periods): the same pictures
// after every tenth frame. The project's timers advance with the host's clock.
std::string Mismatch() {
  Host host;
  if (!host.ok) return "no offscreen device";
  ProjectBricks project(host);
  SdlBricks sdl;
  if (!sdl.Ready()) return "no SDL software renderer";
  for (int frame = 1; frame <= 150; ++frame) {
    host.Advance();
    Frame(host, project, true);
    SdlFrame(sdl, true);
    if (frame % 10 != 0) continue;
    const std::string why = wz::bench::CompareFrames(host.Pixels(), sdl.Pixels(), 0, "the project");
    if (!why.empty()) return "frame " + std::to_string(frame) + ": " + why;
  }
  return std::string();
}

bool Check(benchmark::State& state) {
  static const std::string why = Mismatch();
  if (!why.empty()) state.SkipWithError(why.c_str());
  return why.empty();
}

void BM_ProjectUpdateAndDraw(benchmark::State& state) {
  if (!Check(state)) return;
  Host host;
  ProjectBricks bricks(host);
  for (auto _ : state) {
    host.Advance();
    Frame(host, bricks, true);
  }
}
BENCHMARK(BM_ProjectUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_SdlUpdateAndDraw(benchmark::State& state) {
  if (!Check(state)) return;
  SdlBricks bricks;
  for (auto _ : state) SdlFrame(bricks, true);
}
BENCHMARK(BM_SdlUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_ProjectUpdateOnly(benchmark::State& state) {
  if (!Check(state)) return;
  Host host;
  ProjectBricks bricks(host);
  for (auto _ : state) {
    host.Advance();
    Frame(host, bricks, false);
  }
}
BENCHMARK(BM_ProjectUpdateOnly)->Unit(benchmark::kMicrosecond);

void BM_PlainUpdateOnly(benchmark::State& state) {
  if (!Check(state)) return;
  SdlBricks bricks;
  for (auto _ : state) SdlFrame(bricks, false);
}
BENCHMARK(BM_PlainUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
