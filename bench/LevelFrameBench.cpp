// One frame of a busy level on the software device at 1024x768, against a plain SDL2 program
// drawing the same frame.
//
// The level: static bricks and bouncing balls (200 and 20, or 800 and 80: the benchmarks' two
// arguments), each drawing one picture with translucent edges, as real art has, through the level
// objects' lighting and shadow passes (DrawImage / DrawImageShadow), 10 emitters each drawing one
// particle system of up to 500 particles, the level's directional light and two point lights.
//   BM_LevelFrame       the whole frame: physics step and fetch, Update, DrawBackground and Render
//                       (counter "tick_share": the frame's part of the game's 20 ms tick)
//   BM_LevelStep        the frame without drawing: physics step and fetch, Update
//   BM_LevelDraw        DrawBackground and Render of a still frame
//   BM_SdlDraw          the same still frame drawn by a plain SDL2 program on its own software
//                       renderer: the pictures' places read once, every shadow an alpha-modulated
//                       copy, every picture a copy, the particles in one geometry call
// Before timing, the still frame drawn both ways is compared pixel by pixel: SDL's copy blitter
// blends a white picture's translucent texels with a rounding of its own, so a colour channel may
// differ by up to 2 levels; the target's alpha is not part of the picture and is not compared. The
// particles' corners are float arithmetic of a different order in the two programs, and a corner
// within rounding of a pixel centre covers it in one and not in the other: a few pixels on
// particles' edges (at most kEdgePixels) may differ more.
//
// Run: scripts/build Release level_frame_bench && build/release/bench/level_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "game/data/LevelData.h"
#include "game/level/LevelLighting.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "bench/GameBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kBrickWidth = 50;
constexpr int kBrickHeight = 26;
constexpr int kBallSide = 16;
constexpr int kSpark = 8;
constexpr std::uint32_t kSparkTexel = 0xC0FFFFFFu;

const char kLevel[] =
    "<?xml version=\"1.0\"?><level>"
    "<dir_light color=\"-1\" dir_x=\"0.6\" dir_y=\"0.8\" shadow_dist=\"6\" shadow_alpha=\"120\"/>"
    "<layer><point_light pos=\"300 300\" color=\"-1\" inner_circle=\"40\" outer_circle=\"300\"/>"
    "<point_light pos=\"700 400\" color=\"-1\" inner_circle=\"40\" outer_circle=\"300\"/></layer></level>";

const char kParticle[] =
    "<?xml version=\"1.0\"?>\n<particle id=\"bench\" tex_id=\"spark\" emission=\"500\" life_time_min=\"1000\""
    " life_time_max=\"1100\" max_life_particles=\"500\" start_speed_min=\"10\" start_speed_max=\"40\""
    " spread=\"6.2831\" grav_min=\"5\" grav_max=\"20\" rad_acc_min=\"-5\" rad_acc_max=\"5\" emiter_size=\"10 10\""
    " size=\"0.5 1 0.25 0.5 0.1\" spin=\"0 3 6 0.5 0.1\" start_color=\"#255 255 200 100\""
    " mid_color=\"#200 255 100 50\" end_color=\"#0 100 0 0\" var_color=\"#0 20 20 20\" flags=\"2560\"/>";

// A brick's picture: opaque, its outer ring of texels half transparent and its corners more so.
std::vector<std::uint32_t> BrickTexels() {
  std::vector<std::uint32_t> texels;
  for (int y = 0; y < kBrickHeight; ++y)
    for (int x = 0; x < kBrickWidth; ++x) {
      const int edges = (x == 0 || x == kBrickWidth - 1) + (y == 0 || y == kBrickHeight - 1);
      const std::uint32_t alpha = edges == 0 ? 255u : (edges == 1 ? 160u : 64u);
      texels.push_back(alpha << 24 | (0xB06030u + static_cast<std::uint32_t>((x + y) % 8) * 0x020202u));
    }
  return texels;
}

// A ball's picture: a disc with an anti-aliased edge.
std::vector<std::uint32_t> BallTexels() {
  std::vector<std::uint32_t> texels;
  for (int y = 0; y < kBallSide; ++y)
    for (int x = 0; x < kBallSide; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - kBallSide / 2.0f;
      const float dy = static_cast<float>(y) + 0.5f - kBallSide / 2.0f;
      const float cover = std::clamp(kBallSide / 2.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      texels.push_back(static_cast<std::uint32_t>(cover * 255.0f + 0.5f) << 24 | 0xE0E0F0u);
    }
  return texels;
}

using wz::bench::Pictured;

// An object of the level that draws one particle system.
class Emitter : public q5::CTriggerObject {
 public:
  Emitter(wz::core::CTimer* timer, const wz::core::CSettingsGroup& description, float x, float y)
      : system(timer) {
    system.Load(description);
    system.MoveTo(x, y);
    system.Advance(1500.0f, 20.0f);
  }
  void Update() override { system.Update(); }
  void Draw(wz::graphics::CRenderer* renderer) override { system.Draw(renderer); }
  wz::graphics::CParticleSystem system;
};

// Where a plain program draws one picture: its texture ("brick" or "ball"), its rectangle, its
// turn in degrees about the rectangle's centre, and its shadow's offset.
struct Placed {
  bool brick;
  SDL_FRect rect;
  double angle;
  SDL_FPoint shadow;
};

class Scene : public wz::bench::GameScene {
 public:
  Scene(int brickCount, int ballCount) {
    ok = EnterScriptFolder(WZ_HELPERS_LUA);
    settings.LoadXmlString("<?xml version=\"1.0\"?><Constants><light max_lightning=\"255\"/></Constants>");
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddPicture("brick", kBrickWidth, kBrickHeight, BrickTexels());
    AddPicture("ball", kBallSide, kBallSide, BallTexels());
    AddTexture("spark", kSpark, kSpark, kSparkTexel);

    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    q5::le::CLevelData record;
    ok = ok && record.LoadContent(kLevel, sizeof kLevel - 1);
    q5::CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    // Rows of 20 bricks over the upper 330 pixels, overlapping where there are many; a quarter of a
    // pixel off the grid, as physics places them, so that no picture's edge lies within rounding of a
    // pixel edge (where the level's and the plain program's float arithmetic could truncate apart).
    const int rows = brickCount / 20;
    const float rowStep = std::min(30.0f, 330.0f / static_cast<float>(rows));
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < 20; ++column) {
        boost::intrusive_ptr<Pictured<q5::CBrick>> brick(new Pictured<q5::CBrick>(L"brick"));
        brick->GetBody().SetBox(static_cast<float>(kBrickWidth), static_cast<float>(kBrickHeight));
        wz::bench::MakeStaticBrick(*brick, 12.25f + 25.0f + 50.0f * column, 40.25f + 13.0f + rowStep * row);
        level->AddBrick(brick);
      }
    for (int i = 0; i < ballCount; ++i) {
      boost::intrusive_ptr<Pictured<q5::CBall>> ball(new Pictured<q5::CBall>(L"ball"));
      wz::bench::LaunchBall(*ball, 60.0f + 45.0f * (i % 20), 500.0f + 7.0f * (i % 5) + 40.0f * (i / 20),
                            1.0f + 0.1f * (i % 20));
      level->AddBall(ball);
    }
    particleTimer = time.AttachTimer(L"", nullptr);
    description.LoadXmlString(kParticle);
    for (int i = 0; i < 10; ++i) {
      boost::intrusive_ptr<Emitter> emitter(
          new Emitter(particleTimer, description.GetFirstChild(), 100.0f + 90.0f * i, 400.0f));
      emitter->SetLayer(300);
      level->AddTriggerObject(emitter);
    }
    // A few frames so that the balls fly and the particles fill.
    for (int i = 0; i < 10; ++i) Step();
  }
  ~Scene() override {
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Step() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    level->Update();
  }
  void LevelDraw() { DrawLevel(*level); }

  // The still frame as the plain program sees it: the pictures in drawing order (false when a
  // picture comes after a particle system: one geometry call for all particles would then change
  // the order), the particle systems, the shadows' alpha.
  bool Describe(std::vector<Placed>& pictures, std::vector<const wz::graphics::CParticleSystem*>& systems,
                Uint8& shadowAlpha) {
    const q5::CDirectionalLight& light = level->GetDirectionalLight();
    shadowAlpha = static_cast<Uint8>(light.GetShadowAlpha());
    for (q5::CRenderable* object : level->GetDrawList()) {
      if (auto* emitter = dynamic_cast<Emitter*>(object)) {
        systems.push_back(&emitter->system);
        continue;
      }
      auto* brick = dynamic_cast<Pictured<q5::CBrick>*>(object);
      auto* ball = dynamic_cast<Pictured<q5::CBall>*>(object);
      if (!brick && !ball) continue;
      if (!systems.empty()) return false;
      const wz::graphics::CImage& image = brick ? brick->Image() : ball->Image();
      const wz::misc::Matrix<float>& m = image.GetTransformationMatrix();
      const wz::misc::Rect<float>& r = image.GetRect();
      const wz::misc::Vector<float> centre =
          wz::misc::Vector<float>(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f) * m;
      const wz::misc::Vector<float> offset = light.ShadowOffset(image, wz::misc::MatrixIdentity());
      Placed p;
      p.brick = brick != nullptr;
      p.angle = std::atan2(m.m[1], m.m[0]) * 180.0 / 3.14159265358979;
      if (p.angle == 0.0) {
        const wz::misc::Vector<float> corner = wz::misc::Vector<float>(r.X, r.Y) * m;
        p.rect = SDL_FRect{corner.X, corner.Y, r.Width, r.Height};
      } else {
        p.rect = SDL_FRect{centre.X - r.Width / 2.0f, centre.Y - r.Height / 2.0f, r.Width, r.Height};
      }
      p.shadow = SDL_FPoint{offset.X, offset.Y};
      pictures.push_back(p);
    }
    return true;
  }

  bool ok = false;

 private:
  std::unique_ptr<q5::CLevel> level;
  wz::core::CTimer* particleTimer = nullptr;
  wz::core::CSettings description;
};

// The same frame written as a competent engineer would with SDL2 alone: a software renderer on a
// surface of the frame's size, the three pictures as blended textures, every shadow a copy
// modulated to black at the shadow's alpha, every picture a copy (turned where its body turned),
// the particles as in particle_bench: one quad per particle from the systems' records, all in one
// indexed geometry call.
struct SdlFrame {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* brick = nullptr;
  SDL_Texture* ball = nullptr;
  SDL_Texture* spark = nullptr;
  std::vector<Placed> pictures;
  std::vector<const wz::graphics::CParticleSystem*> systems;
  Uint8 shadowAlpha = 0;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  bool ok = false;

  explicit SdlFrame(Scene& scene) {
    if (!r || !scene.Describe(pictures, systems, shadowAlpha)) return;
    brick = Texture(kBrickWidth, kBrickHeight, BrickTexels(), SDL_BLENDMODE_BLEND);
    ball = Texture(kBallSide, kBallSide, BallTexels(), SDL_BLENDMODE_BLEND);
    spark = Texture(kSpark, kSpark, std::vector<std::uint32_t>(kSpark * kSpark, kSparkTexel), SDL_BLENDMODE_ADD);
    ok = brick && ball && spark;
  }
  ~SdlFrame() {
    for (SDL_Texture* t : {brick, ball, spark})
      if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  SDL_Texture* Texture(int w, int h, const std::vector<std::uint32_t>& texels, SDL_BlendMode blend) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, texels.data(), w * 4);
    SDL_SetTextureBlendMode(t, blend);
    return t;
  }
  void Copy(const Placed& p, float dx, float dy) {
    SDL_Texture* t = p.brick ? brick : ball;
    const SDL_FRect at{p.rect.x + dx, p.rect.y + dy, p.rect.w, p.rect.h};
    if (p.angle == 0.0)
      SDL_RenderCopyF(r, t, nullptr, &at);
    else
      SDL_RenderCopyExF(r, t, nullptr, &at, p.angle, nullptr, SDL_FLIP_NONE);
  }
  void Frame() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (SDL_Texture* t : {brick, ball}) {
      SDL_SetTextureColorMod(t, 0, 0, 0);
      SDL_SetTextureAlphaMod(t, shadowAlpha);
    }
    for (const Placed& p : pictures) Copy(p, p.shadow.x, p.shadow.y);
    for (SDL_Texture* t : {brick, ball}) {
      SDL_SetTextureColorMod(t, 255, 255, 255);
      SDL_SetTextureAlphaMod(t, 255);
    }
    for (const Placed& p : pictures) Copy(p, 0.0f, 0.0f);
    vertices.clear();
    indices.clear();
    for (const wz::graphics::CParticleSystem* system : systems)
      wz::bench::AppendParticleQuads(*system, static_cast<float>(kSpark), vertices, indices);
    SDL_RenderGeometry(r, spark, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

constexpr std::size_t kEdgePixels = 16;

// One scene per size, built, compared and kept for the process's life.
struct Sized {
  Scene* scene = nullptr;
  std::unique_ptr<SdlFrame> sdl;
  std::string why;
};

Sized& TheScene(int bricks, int balls) {
  static std::map<std::pair<int, int>, Sized> scenes;
  auto found = scenes.find({bricks, balls});
  if (found != scenes.end()) return found->second;
  Sized& made = scenes[{bricks, balls}];
  made.scene = new Scene(bricks, balls);
  if (!made.scene->ok) {
    made.why = "the scene did not build";
    return made;
  }
  made.sdl = std::make_unique<SdlFrame>(*made.scene);
  if (!made.sdl->ok) {
    made.why = "the plain SDL program did not start, or a picture is drawn after the particles";
    return made;
  }
  made.scene->LevelDraw();
  made.sdl->Frame();
  made.why = wz::bench::CompareFrames(made.scene->Pixels(), made.sdl->Pixels(), kEdgePixels, "the level");
  if (!made.why.empty()) std::fprintf(stderr, "%d bricks, %d balls: %s\n", bricks, balls, made.why.c_str());
  return made;
}

Sized* Usable(benchmark::State& state) {
  Sized& sized = TheScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (sized.why.empty()) return &sized;
  state.SkipWithError(sized.why.c_str());
  return nullptr;
}

void BM_LevelFrame(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) {
    sized->scene->Step();
    sized->scene->LevelDraw();
  }
  state.counters["tick_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * (kTickMs / 1000.0),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The frame without drawing. It moves the scene on: the drawing benchmarks draw a later frame
// than the one compared, of the same content.
void BM_LevelStep(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) sized->scene->Step();
}

void BM_LevelDraw(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) sized->scene->LevelDraw();
}

void BM_SdlDraw(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) sized->sdl->Frame();
}

}  // namespace

BENCHMARK(BM_LevelFrame)->Args({200, 20})->Args({800, 80})->ArgNames({"bricks", "balls"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelStep)->Args({200, 20})->Args({800, 80})->ArgNames({"bricks", "balls"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDraw)->Args({200, 20})->Args({800, 80})->ArgNames({"bricks", "balls"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlDraw)->Args({200, 20})->Args({800, 80})->ArgNames({"bricks", "balls"})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
