// Bricks decorated by effect data: 200 bricks on a 640 x 480 frame, each with a phasing, a float
// and a gem image renderer made from XML by the factory, stepped and drawn around the brick's own
// picture as a brick's data effects do, against the same frame written straight: per brick a few
// floats for the phase and the float circle, and the two pictures drawn with CRenderer and CImage.
// Both must leave the same pixels after the same frames before anything is timed.
//
//   scripts/build Release effect_data_bench
//   build/release/bench/effect_data_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    AddTexture("brick", 40, 20, 0xFF3080C0u);
    AddTexture("gem", 12, 12, 0xFFFFD020u);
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

// The same frame written straight: per brick a phase clock, a flag and an alpha, a float clock,
// and the two pictures drawn with the renderer's transform and colour.
struct StraightBricks {
  explicit StraightBricks(Host& host) : host(host), brick(L"brick"), gem(L"gem") {
    for (int i = 0; i < kColumns * kRows; ++i) bricks.push_back(Brick{BrickPosition(i)});
  }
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
    wz::graphics::CRenderer* r = host.renderer.get();
    for (Brick& b : bricks) {
      const long long d = static_cast<long long>(b.floatTime) % kFloatPeriod;
      const float angle = (static_cast<float>(d) / static_cast<float>(kFloatPeriod)) * 3.1415f * 2.0f;
      r->PushState();
      r->ApplyMatrix(wz::misc::MatrixTranslation(kAmplitude * std::cos(angle), kAmplitude * std::sin(angle)));
      wz::graphics::Color color = r->GetColor();
      color.Modulate(wz::graphics::Color(255, 255, 255, b.alpha));
      r->SetColor(color);
      r->PushState();
      r->ApplyMatrix(wz::misc::MatrixTranslation(b.position.X - 20.0f, b.position.Y - 10.0f));
      brick.Draw(r);
      r->PopState();
      r->ApplyMatrix(wz::misc::MatrixTranslation(b.position.X - 6.0f, b.position.Y - 6.0f));
      gem.Draw(r);
      r->PopState();
    }
  }

  struct Brick {
    wz::misc::Vector<float> position;
    float phaseTime = 0.0f;
    float floatTime = 0.0f;
    bool phased = false;
    int alpha = 255;
  };
  Host& host;
  wz::graphics::CImage brick;
  wz::graphics::CImage gem;
  std::vector<Brick> bricks;
};

template <class Bricks>
void Frame(Host& host, Bricks& bricks, bool draw) {
  bricks.Update();
  if (!draw) return;
  host.renderer->BeginScene();
  bricks.Draw();
  host.renderer->EndScene();
}

// Both sides from the start over 150 frames (two and a half phase periods): the same pixels after
// every tenth frame. The project's timers advance with the host's clock.
bool SameFrames() {
  Host host;
  if (!host.ok) return false;
  ProjectBricks project(host);
  StraightBricks straight(host);
  for (int frame = 1; frame <= 150; ++frame) {
    host.Advance();
    Frame(host, project, true);
    const std::vector<std::uint32_t> mine = host.Pixels();
    Frame(host, straight, true);
    if (frame % 10 == 0 && host.Pixels() != mine) return false;
  }
  return true;
}

bool Check(benchmark::State& state) {
  static const bool same = SameFrames();
  if (!same) state.SkipWithError("the project and the straight frame differ");
  return same;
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

void BM_StraightUpdateAndDraw(benchmark::State& state) {
  if (!Check(state)) return;
  Host host;
  StraightBricks bricks(host);
  for (auto _ : state) {
    host.Advance();
    Frame(host, bricks, true);
  }
}
BENCHMARK(BM_StraightUpdateAndDraw)->Unit(benchmark::kMicrosecond);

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

void BM_StraightUpdateOnly(benchmark::State& state) {
  if (!Check(state)) return;
  Host host;
  StraightBricks bricks(host);
  for (auto _ : state) {
    host.Advance();
    Frame(host, bricks, false);
  }
}
BENCHMARK(BM_StraightUpdateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
