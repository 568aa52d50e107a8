// One update frame of a level with 20 balls among 200 static bricks, the balls made from a ball
// template with a two-system trail (one world, one static system) and carrying two ball effects
// each, beside the same frame with bare balls (the same template without a trail, no effects) and
// with the game's own ball effect kinds ("kinds": the trail and, on each ball, a crazy, an angry,
// a speed-change and a bonus-drop effect made through the effects factory).
//   BM_Frame/full, BM_Frame/bare,    the frame: physics step and fetch, then the level's Update
//   BM_Frame/kinds
//   BM_Balls/full, /bare, /kinds     the balls' own part of it: UpdateAll of the 20 balls
//                                    (acceleration, spin, light, trail, effects)
//   BM_BallsDraw/full, /bare, /kinds the 20 balls drawn (trail, then picture) on the software
//                                    device at 1024x768, reported apart from the update
//   BM_SdlBallsDraw/full, /bare      the same still balls drawn by a plain SDL2 program on its own
//                                    software renderer: the pictures' places read once, per ball
//                                    its trail's particles as quads in one additive geometry call
//                                    (the static system's moved by the trail's position), then its
//                                    picture as a turned quad in a geometry call of its own (a
//                                    turned copy, SDL_RenderCopyExF, covers other edge pixels)
// The balls' share of the frame is BM_Balls/full; the trail and effects cost BM_Frame/full minus
// BM_Frame/bare. Before timing, both kinds of scene are run for 50 frames and must keep all 20
// balls in play, touching bricks, with identical ball counts; and the still balls drawn by the
// software device and by the SDL2 program must be the same picture: a colour channel may differ
// by up to 2 levels of blending rounding, and a quad's edge, float arithmetic of another order,
// may cover a few pixels (at most kEdgePixels) differently; the target's alpha is not part of the
// picture.
//
// Run: scripts/build Release ball_frame_bench && build/release/bench/ball_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "game/level/PhysicsManager.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/BallEffect.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"
#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"
#include "bench/SdlBaseline.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kBallSide = 16;
constexpr std::uint32_t kBallTexel = 0xFFE0E0F0u;
constexpr int kSpark = 8;
constexpr std::uint32_t kSparkTexel = 0xC0FFFFFFu;

// The property groups, each loaded as its own file.
const char* const kProperties[] = {
    "<Constants><light max_lightning=\"255\"/>"
    "<ball><sizes tiny=\"10\" small=\"13\" medium=\"16\" big=\"20\" giant=\"24\"/>"
    "<mass tiny=\"1\" small=\"1\" medium=\"1\" big=\"1\" giant=\"1\"/></ball>"
    "<difficulty_levels><ball_acceleration normal=\"10\"/><ball_max_speed normal=\"400\"/>"
    "<ball_min_speed normal=\"200\"/><red_bonuses_koef normal=\"1\"/></difficulty_levels></Constants>",
    "<Particles>"
    "<particle id=\"trail\" tex_id=\"spark\" emission=\"60\" life_time_min=\"300\" life_time_max=\"400\""
    " max_life_particles=\"40\" size=\"0.5 0.4 0.2 0 0\" start_color=\"#200 255 220 160\""
    " end_color=\"#0 255 120 40\" flags=\"2560\"/>"
    "<particle id=\"glow\" tex_id=\"spark\" emission=\"20\" life_time_min=\"200\" life_time_max=\"300\""
    " max_life_particles=\"10\" size=\"1 1.2 1 0 0\" start_color=\"#120 255 255 255\""
    " end_color=\"#0 255 255 255\" flags=\"2560\"/>"
    "</Particles>",
    "<Effects><composite_particle id=\"bench_trail\"><particle id=\"trail\"/>"
    "<particle id=\"glow\" static_draw=\"true\"/></composite_particle>"
    "<effect id=\"bench_crazy\" type=\"crazy_ball_effect\" name=\"crazy\" time=\"100000000\"/>"
    "<effect id=\"bench_angry\" type=\"angry_ball_effect\" name=\"angry\" time=\"100000000\""
    " min_change_direction_time=\"200\" max_change_direction_time=\"400\" change_direction_spread=\"0.5\""
    " effect_active_height=\"300\"/>"
    "<effect id=\"bench_speed\" type=\"ball_change_speed_effect\" name=\"speed\" time=\"100000000\""
    " delta_speed=\"100\"/>"
    "<effect id=\"bench_drop\" type=\"bonus_drop_ball_effect\" name=\"drop\" bonus_id=\"none\""
    " num_bonus_in_ball=\"0\" time_interval=\"100000000\"/></Effects>",
    "<Templates>"
    "<ball_template id=\"full\" image=\"ball\" vel=\"0 -300\" light_inner_circle=\"10\" light_outer_circle=\"60\""
    " light_color=\"#255 255 240 200\" trail_effect=\"bench_trail\"/>"
    "<ball_template id=\"bare\" image=\"ball\" vel=\"0 -300\"/>"
    "</Templates>"};

// A ball effect that counts the bricks it touches.
class CountingEffect : public q5::CBallEffect {
 public:
  explicit CountingEffect(const std::wstring& name) : CBallEffect(name) {}
  void OnBallCollision(q5::CBrick*, const wz::misc::Vector<float>&) override { ++touches; }
  q5::CBallEffectPtrT Clone() const override {
    boost::intrusive_ptr<CountingEffect> copy(new CountingEffect(GetName()));
    copy->CopySettingsFrom(*this);
    return copy;
  }
  static inline long touches = 0;
};

enum Kind : int { Bare = 0, Full = 1, Kinds = 2 };
const char* const kLabels[] = {"bare", "full", "kinds"};

class Scene : public wz::bench::GameScene {
 public:
  explicit Scene(int kind) {
    const bool full = kind != Bare;
    ok = EnterTempFolder();
    for (const char* properties : kProperties)
      ok = ok && settings.LoadXmlString(std::string("<?xml version=\"1.0\"?>\n") + properties);
    AttachTimers({
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
    });
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("ball", kBallSide, kBallSide, kBallTexel);
    AddTexture("spark", kSpark, kSpark, kSparkTexel);

    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 20; ++column) {
        q5::CBrickPtrT brick(new q5::CBrick(nullptr));
        wz::bench::MakeStaticBrick(*brick, 12.0f + 25.0f + 50.0f * column, 40.0f + 13.0f + 30.0f * row);
        brick->SetFlag(q5::CBrick::FlagImmortal);
        brick->SetHp(1);
        level->AddBrick(brick);
      }
    const wz::core::CSettingsGroup& element = settings.GetChild(L"Templates").GetChildByAttribute(
        L"ball_template", L"id", full ? L"full" : L"bare");
    for (int i = 0; i < 20; ++i) {
      q5::CBallPtrT ball(new q5::CBall(level.get()));
      ball->LoadTemplate(element);
      ball->SetPos(60.0f + 45.0f * i, 500.0f + 7.0f * (i % 5));
      ball->SetDirection(1.0f + 0.1f * i, -1.0f);
      if (kind == Kinds) {
        for (const wchar_t* id : {L"bench_crazy", L"bench_angry", L"bench_speed", L"bench_drop"}) {
          const q5::CEffectPtrT effect = q5::CEffectsFactory::Instance().CreateAndLoadEffect(id);
          auto* ballEffect = dynamic_cast<q5::CBallEffect*>(effect.get());
          ok = ok && ballEffect && ball->AddBallEffect(q5::CBallEffectPtrT(ballEffect));
        }
      } else if (full) {
        for (const wchar_t* name : {L"first", L"second"}) {
          q5::CBallEffectPtrT effect(new CountingEffect(name));
          effect->SetRemainingTime(1e9f);
          ball->AddBallEffect(effect);
        }
      }
      level->AddBall(ball);
      balls.push_back(ball);
    }
    for (int i = 0; i < 10; ++i) Step();
  }
  ~Scene() override {
    balls.clear();
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Step() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    level->Update();
  }
  void UpdateBalls() {
    Tick(kTickMs);
    for (const q5::CBallPtrT& ball : balls) ball->UpdateAll();
  }
  void DrawBalls() {
    renderer->BeginScene();
    for (const q5::CBallPtrT& ball : balls) ball->Render(renderer.get());
    renderer->EndScene();
  }

  bool ok = false;
  std::unique_ptr<q5::CLevel> level;
  std::vector<q5::CBallPtrT> balls;
};

// The still balls of a scene drawn by a plain SDL2 program on a software renderer of its own.
class SdlBalls {
 public:
  explicit SdlBalls(Scene& scene) {
    if (!renderer) return;
    ball = Texture(kBallSide, kBallTexel, SDL_BLENDMODE_BLEND);
    spark = Texture(kSpark, kSparkTexel, SDL_BLENDMODE_ADD);
    // Each ball's picture place, read once: the corners of its texture through the ball's picture
    // matrix, a turned quad.
    for (const q5::CBallPtrT& b : scene.balls) {
      Placed p;
      const float d = b->GetDiameter();
      wz::misc::Matrix<float> world;
      b->GetBody().GetTransform(world);
      const wz::misc::Matrix<float> m = wz::misc::MatrixScale(d / kBallSide, d / kBallSide) *
                                        wz::misc::MatrixTranslation(-d / 2.0f, -d / 2.0f) * b->GetImageOrientation() *
                                        wz::misc::MatrixTranslation(d / 2.0f, d / 2.0f) * world;
      const float corners[4][2] = {{0, 0}, {kBallSide, 0}, {0, kBallSide}, {kBallSide, kBallSide}};
      for (int k = 0; k < 4; ++k) {
        const wz::misc::Vector<float> at = wz::misc::Vector<float>(corners[k][0], corners[k][1]) * m;
        p.quad[k] = SDL_Vertex{{at.X, at.Y}, {255, 255, 255, 255}, {corners[k][0] / kBallSide, corners[k][1] / kBallSide}};
      }
      p.trail = &b->GetParticleSystem();
      places.push_back(p);
    }
  }
  ~SdlBalls() {
    for (SDL_Texture* t : {ball, spark})
      if (t) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
  }
  SdlBalls(const SdlBalls&) = delete;
  SdlBalls& operator=(const SdlBalls&) = delete;

  bool Ready() const { return ball && spark; }
  void Draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Placed& p : places) {
      vertices.clear();
      indices.clear();
      const q5::CCompositeParticleSystem& trail = *p.trail;
      for (int k = 0; k < trail.GetSystemCount(); ++k) {
        const std::size_t first = vertices.size();
        wz::bench::AppendParticleQuads(trail.GetSystem(k), static_cast<float>(kSpark), vertices, indices);
        if (!trail.IsStaticSystem(k)) continue;
        for (std::size_t v = first; v < vertices.size(); ++v) {
          vertices[v].position.x += trail.GetPosition().X;
          vertices[v].position.y += trail.GetPosition().Y;
        }
      }
      if (!indices.empty())
        SDL_RenderGeometry(renderer, spark, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
      static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
      SDL_RenderGeometry(renderer, ball, p.quad, 4, kQuad, 6);
    }
    SDL_RenderFlush(renderer);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }

 private:
  struct Placed {
    SDL_Vertex quad[4];
    const q5::CCompositeParticleSystem* trail = nullptr;
  };
  SDL_Texture* Texture(int side, std::uint32_t texel, SDL_BlendMode blend) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
    if (!t) return nullptr;
    const std::vector<std::uint32_t> texels(static_cast<std::size_t>(side) * side, texel);
    SDL_UpdateTexture(t, nullptr, texels.data(), side * 4);
    SDL_SetTextureBlendMode(t, blend);
    return t;
  }

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* ball = nullptr;
  SDL_Texture* spark = nullptr;
  std::vector<Placed> places;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

constexpr std::size_t kEdgePixels = 16;

// The still balls of the full and the bare scene drawn both ways give the same picture.
bool SameBallPictures() {
  for (int kind : {Bare, Full}) {
    Scene scene(kind);
    SdlBalls sdl(scene);
    if (!scene.ok || !sdl.Ready()) return false;
    scene.DrawBalls();
    sdl.Draw();
    const std::string why = wz::bench::CompareFrames(scene.Pixels(), sdl.Pixels(), kEdgePixels, "the balls");
    if (!why.empty()) {
      std::fprintf(stderr, "the %s balls drawn with SDL: %s\n", kLabels[kind], why.c_str());
      return false;
    }
  }
  return true;
}

// The scenes keep their 20 balls in play for 50 frames and the full one's balls touch bricks; the
// kinds' balls keep their four effects.
bool Check() {
  int counts[3] = {0, 0, 0};
  for (int full = 0; full < 3; ++full) {
    Scene scene(full);
    if (!scene.ok) return false;
    CountingEffect::touches = 0;
    for (int i = 0; i < 50; ++i) scene.Step();
    counts[full] = scene.level->EnumBalls();
    if (full == 1 && CountingEffect::touches == 0) {
      std::fprintf(stderr, "the full balls touched no brick\n");
      return false;
    }
    if (full != Bare && scene.balls.front()->GetParticleSystem().GetParticleCount() == 0) {
      std::fprintf(stderr, "the %s balls have no trail\n", kLabels[full]);
      return false;
    }
    if (full == Kinds)
      for (const q5::CBallPtrT& ball : scene.balls)
        if (ball->GetBallEffects().size() != 4u) {
          std::fprintf(stderr, "a ball lost its effect kinds\n");
          return false;
        }
  }
  if (counts[0] != 20 || counts[1] != 20 || counts[2] != 20) {
    std::fprintf(stderr, "balls in play: bare %d, full %d, kinds %d (want 20)\n", counts[0], counts[1], counts[2]);
    return false;
  }
  return true;
}

void BM_Frame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.Step();
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Balls(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.UpdateBalls();
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_Balls)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_BallsDraw(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.DrawBalls();
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_BallsDraw)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SdlBallsDraw(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  SdlBalls sdl(scene);
  for (auto _ : state) sdl.Draw();
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_SdlBallsDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Check() && SameBallPictures(), "ball_frame_bench", argc, argv); }
