// A level holding 1, 100 and 1,000 balls of the shipped look, against a plain SDL2 program drawing
// the same still frame.
//
// The scene loads the game folder's property files and the balls' pictures ("properties/
// Templates.xml", "effects.xml", "particle.xml", "constants.xml", "ball_resources.xml") and makes
// every ball from the game's "standard" ball template: its picture (the animated "img_demo_ball",
// turned to face the ball's way), its point light, its trail of two particle systems (the world
// system "demo_ball_trail" in normal blending, the static glow "demo_ball_glow" added) and its sparks
// where it touches a wall. The level is an 800 x 600 field drawn at (112, 120) of a 1024 x 768
// window, unclipped, as the game window's level widget draws it. Three things differ from a game so
// that the count holds: the ball limit "max_balls" of the constants is dropped, the level's bottom
// wall holds the balls in (it lets them through in the game), and one needed brick lies far off the
// field (a level without one is won at once).
// Every run starts from a new level and times the same 100 frames, after the first 30. A scene kept
// from run to run gave each run another load: the bottom wall holds the balls only through the
// physics engine (the game is not told of those touches, so it does not turn the balls back), and
// more and more of them come to slide along it, half of them after 500 frames; with their resting
// contacts the step of 1,000 balls roughly doubles over the first minute.
// BM_Frame and BM_Draw run with the spans drawn as the program draws them (span_threads:0: a thread
// for each processor the process may run on, for frames large enough to share) and on the drawing
// thread alone (span_threads:1); their Time is the wall clock, their CPU that of all the process's
// threads. Goal: span_threads:0 at most 1.1x the CPU of span_threads:1.
//   BM_Frame/N     the whole frame on the software device: physics step and fetch, the level's
//                  UpdateAll, DrawBackground and Render (counter "tick_share": the frame's part of
//                  the game's 20 ms tick)
//   BM_Step/N      the frame without drawing
//   BM_Draw/N      the drawing alone, of a new frame each time (the step between is not timed);
//                  counters: the balls' live trail particles and the pixels their quads cover
//   BM_SdlDraw/N   the same still frame drawn by a plain SDL2 program on its own software renderer:
//                  the balls read once in drawing order; per ball its trail's particles as quads in
//                  one geometry call (the spark picture in normal blending), its glow's in one more
//                  (a second texture of the same picture, added; moved by the trail's position),
//                  its picture as a turned quad of its animation frame; then each spark effect's
//                  particles turned by its orientation in one geometry call. The pictures are
//                  textures one texel wider and taller (SDL's rasteriser moves a triangle's last
//                  texel in by one), and an empty triangle keeps each particle quad's two triangles
//                  from being taken for a rectangle copy (which samples otherwise and loses the
//                  quads' colours).
// Before timing, the still frame of each size drawn both ways is compared: a colour channel may
// differ by up to 2 levels of blending rounding, and a quad's edge, float arithmetic of another
// order, may cover a few pixels differently (at most kEdgePixels plus one per 100 live particles:
// a particle's corner within rounding of a pixel centre); the target's alpha is not part of the
// picture. Every ball must be in play and trailing, and stay in play while timed.
//
// Run: scripts/build Release ball_scale_bench && build/release/bench/ball_scale_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/Texture.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/ParticleEffect.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "platform/video/Video.h"
#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The play field and its place in the window, as the game window's level widget has them.
constexpr float kFieldWidth = 800.0f;
constexpr float kFieldHeight = 600.0f;
constexpr float kFieldX = 112.0f;
constexpr float kFieldY = 120.0f;
constexpr float kTickMs = 20.0f;
// Every run times the same frames of a new level: the 100 after its first 30 (two seconds of play).
constexpr int kFrames = 100;
constexpr int kBallGroup = 4;
constexpr int kBottomGroup = 2;
constexpr int kCollide = 0;
constexpr std::size_t kEdgePixels = 16;

const char kLevel[] = "<?xml version=\"1.0\"?><level><layer/></level>";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped constants without the ball limit.
std::string UnlimitedConstants(std::string xml) {
  const std::size_t at = xml.find("<max_balls ");
  if (at != std::string::npos) xml.erase(at, xml.find("/>", at) + 2 - at);
  return xml;
}

class Scene : public wz::bench::GameScene {
 public:
  // Keeps `ok` false from the first failed step on, naming it.
  void Need(bool condition, const char* what) {
    if (!condition && ok) std::fprintf(stderr, "%d balls: %s failed\n", count, what);
    ok = ok && condition;
  }

  explicit Scene(int balls) : count(balls) {
    AttachGameTimers();
    time.Update();
    ok = true;
    Need(EnterFolder(WZ_DATA_DIR), "entering the game folder");
    wz::core::SetApplicationServices(this);
    for (const wchar_t* file : {L"properties/Templates.xml", L"properties/effects.xml", L"properties/particle.xml"})
      Need(settings.LoadXml(file), "a property file");
    Need(settings.LoadXmlString(UnlimitedConstants(ReadText("properties/constants.xml"))), "the constants");
    Need(OpenDevice(kWidth, kHeight), "the renderer");
    wz::core::CSettings pictures;
    Need(pictures.LoadXml(L"properties/ball_resources.xml"), "the pictures");
    resources->LoadResources(pictures);

    CPhysicsManager::Instance().SetGroupRule(kBallGroup, kBottomGroup, kCollide);
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, kFieldWidth, kFieldHeight);
    q5::le::CLevelData record;
    Need(record.LoadContent(kLevel, sizeof kLevel - 1), "the level record");
    q5::CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    // One brick the level needs to be won, far off the field: the level never ends.
    q5::CBrickPtrT brick(new q5::CBrick(nullptr));
    wz::bench::MakeStaticBrick(*brick, -1000.0f, -1000.0f);
    brick->SetFlag(q5::CBrick::FlagImmortal);
    level->AddBrick(brick);
    const wz::core::CSettingsGroup& element =
        settings.GetChild(L"Templates").GetChildByAttribute(L"ball_template", L"id", L"standard");
    Need(element.GetId() == L"ball_template", "the ball template");
    // 40 columns of balls 19.5 pixels apart, rows 22 pixels apart; each flies its own way.
    for (int i = 0; i < count; ++i) {
      q5::CBallPtrT ball(new q5::CBall(level.get()));
      ball->LoadTemplate(element);
      ball->SetPos(20.37f + 19.5f * static_cast<float>(i % 40), 30.21f + 22.0f * static_cast<float>(i / 40));
      ball->SetDirection(static_cast<float>(i % 7) - 3.0f + 0.3f, i % 2 ? -1.0f : 1.0f);
      level->AddBall(ball);
    }
    // Into play, with the trails grown to their length.
    for (int i = 0; i < 30; ++i) Step();
    Need(level->GetCurrentStage() == q5::LevelStageGameplay, "the level's start");
  }
  ~Scene() override {
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
    CPhysicsManager::Instance().SetGroupRule(kBallGroup, kBottomGroup, 2);
  }

  void Step() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    level->UpdateAll();
  }
  // The level as the game window's level widget draws it: moved to the field's place, unclipped.
  void Draw() {
    renderer->BeginScene();
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(kFieldX, kFieldY));
    renderer->SetClipDisabled(true);
    level->DrawBackground(renderer.get());
    level->Render(renderer.get());
    renderer->SetClipDisabled(false);
    renderer->PopState();
    renderer->EndScene();
  }

  // The balls in drawing order; false when anything else of the level draws between them.
  std::vector<q5::CBall*> Balls() const {
    std::vector<q5::CBall*> out;
    for (q5::CRenderable* object : level->GetDrawList())
      if (auto* ball = dynamic_cast<q5::CBall*>(object)) out.push_back(ball);
    return out;
  }
  int InPlay() const { return level->EnumBalls(); }
  // The balls' live trail particles and the pixels their quads cover, summed over the quads.
  void Particles(double& count, double& pixels) const {
    count = pixels = 0.0;
    for (q5::CBall* ball : Balls()) {
      const q5::CCompositeParticleSystem& trail = ball->GetParticleSystem();
      for (int k = 0; k < trail.GetSystemCount(); ++k) {
        const wz::graphics::CParticleSystem& system = trail.GetSystem(k);
        const double side = system.GetTexture() ? system.GetTexture()->GetWidth() : 0.0;
        for (int i = 0; i < system.IsStopped(); ++i) {
          const wz::graphics::Particle& p = system.GetParticles()[i];
          count += 1.0;
          pixels += side * side * p.ScaleX * p.ScaleY * p.Size * p.Size;
        }
      }
    }
  }
  bool Playing() const { return level->GetCurrentStage() == q5::LevelStageGameplay; }
  // The level's own effects, drawn after its objects: the balls' sparks where they touched a wall.
  q5::CEffectOwner::EffectList Effects() const { return level->GetEffects(); }

  bool ok = false;
  const int count;

 private:
  std::unique_ptr<q5::CLevel> level;
};

// The still frame of a scene drawn by a plain SDL2 program on a software renderer of its own.
class SdlBalls {
 public:
  explicit SdlBalls(const Scene& scene) {
    if (!renderer) return;
    const std::string folder = std::string(WZ_DATA_DIR) + "/images/level/";
    ball = PaddedTexture(folder + "demo_ball.png", SDL_BLENDMODE_BLEND, &ballWidth, &ballHeight);
    spark = PaddedTexture(folder + "demo_spark.png", SDL_BLENDMODE_BLEND, &sparkSide, nullptr);
    addedSpark = PaddedTexture(folder + "demo_spark.png", SDL_BLENDMODE_ADD, nullptr, nullptr);
    if (!ball || !spark || !addedSpark) return;
    // Each ball's picture place and frame, read once: the corners of its frame through the ball's
    // picture matrix, a turned quad.
    for (q5::CBall* b : scene.Balls()) {
      const wz::graphics::CTexture* shown = b->GetImage().GetShownTexture();
      if (!shown || shown->GetTiles().size() != 1) return;
      const wz::graphics::TextureTile& tile = shown->GetTiles().front();
      const float w = static_cast<float>(tile.width), h = static_cast<float>(tile.height);
      const float d = b->GetDiameter();
      wz::misc::Matrix<float> world;
      b->GetBody().GetTransform(world);
      const wz::misc::Matrix<float> m = wz::misc::MatrixScale(d / w, d / h) *
                                        wz::misc::MatrixTranslation(-d / 2.0f, -d / 2.0f) * b->GetImageOrientation() *
                                        wz::misc::MatrixTranslation(d / 2.0f, d / 2.0f) * world;
      // The frame's first texels at their centres, its far edge one texel beyond the last (the
      // rasteriser moves a triangle's last texel in by one), on the padded texture.
      const float u[2] = {(static_cast<float>(tile.x) + 0.5f) / static_cast<float>(ballWidth + 1),
                          std::min(1.0f, (static_cast<float>(tile.x) + w + 1.5f) / static_cast<float>(ballWidth + 1))};
      const float v[2] = {(static_cast<float>(tile.y) + 0.5f) / static_cast<float>(ballHeight + 1),
                          std::min(1.0f, (static_cast<float>(tile.y) + h + 1.5f) / static_cast<float>(ballHeight + 1))};
      Placed p;
      for (int k = 0; k < 4; ++k) {
        const int right = k & 1, bottom = k >> 1;
        const wz::misc::Vector<float> at = wz::misc::Vector<float>(right * w, bottom * h) * m;
        p.quad[k] = SDL_Vertex{{at.X + kFieldX, at.Y + kFieldY}, {255, 255, 255, 255}, {u[right], v[bottom]}};
      }
      p.trail = &b->GetParticleSystem();
      places.push_back(p);
    }
    // The sparks: each turned by its orientation about its position, drawn after the objects.
    for (const q5::CEffectPtrT& effect : scene.Effects()) {
      auto* sparks = dynamic_cast<q5::CParticleEffect*>(effect.get());
      if (!sparks || sparks->IsPreDraw()) return;
      const wz::misc::Vector<float>& at = sparks->GetParticleSystem().GetPosition();
      turned.push_back(Turned{effect, &sparks->GetParticleSystem(), wz::misc::MatrixTranslation(-at.X, -at.Y) *
                                                                 sparks->GetOrientation() *
                                                                 wz::misc::MatrixTranslation(at.X + kFieldX, at.Y + kFieldY)});
    }
    ready = !places.empty();
  }
  ~SdlBalls() {
    for (SDL_Texture* t : {ball, spark, addedSpark})
      if (t) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
  }
  SdlBalls(const SdlBalls&) = delete;
  SdlBalls& operator=(const SdlBalls&) = delete;

  bool Ready() const { return ready; }
  void Draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
    for (const Placed& p : places) {
      const q5::CCompositeParticleSystem& trail = *p.trail;
      for (int k = 0; k < trail.GetSystemCount(); ++k) {
        if (!trail.IsSystemVisible(k)) continue;
        const bool moved = trail.IsStaticSystem(k);
        const float dx = kFieldX + (moved ? trail.GetPosition().X : 0.0f);
        const float dy = kFieldY + (moved ? trail.GetPosition().Y : 0.0f);
        if (!Particles(trail.GetSystem(k))) continue;
        for (SDL_Vertex& v : vertices) {
          v.position.x += dx;
          v.position.y += dy;
        }
        Submit(trail.GetSystem(k));
      }
      SDL_RenderGeometry(renderer, ball, p.quad, 4, kQuad, 6);
    }
    for (const Turned& t : turned) {
      for (int k = 0; k < t.sparks->GetSystemCount(); ++k) {
        if (!t.sparks->IsSystemVisible(k) || !Particles(t.sparks->GetSystem(k))) continue;
        const wz::misc::Matrix<float> m = t.sparks->IsStaticSystem(k)
                                              ? wz::misc::MatrixTranslation(t.sparks->GetPosition().X,
                                                                            t.sparks->GetPosition().Y) * t.transform
                                              : t.transform;
        for (SDL_Vertex& v : vertices) {
          const wz::misc::Vector<float> at = wz::misc::Vector<float>(v.position.x, v.position.y) * m;
          v.position = SDL_FPoint{at.X, at.Y};
        }
        Submit(t.sparks->GetSystem(k));
      }
    }
    SDL_RenderFlush(renderer);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }

 private:
  struct Placed {
    SDL_Vertex quad[4];
    const q5::CCompositeParticleSystem* trail = nullptr;
  };
  struct Turned {
    q5::CEffectPtrT effect;  // kept: the level drops a finished one
    const q5::CCompositeParticleSystem* sparks;
    wz::misc::Matrix<float> transform;
  };

  // The system's live particles as quads in `vertices`, each quad's two triangles in `indices` with
  // an empty one between them: SDL's software renderer takes two triangles in a row that make an
  // upright rectangle for a copy, which samples otherwise and keeps only the last copy's colour.
  // False when none is alive.
  bool Particles(const wz::graphics::CParticleSystem& system) {
    vertices.clear();
    indices.clear();
    wz::bench::AppendParticleQuads(system, static_cast<float>(sparkSide), vertices, indices);
    if (vertices.empty()) return false;
    indices.clear();
    for (int base = 0; base < static_cast<int>(vertices.size()); base += 4)
      for (int k : {0, 1, 2, 0, 0, 0, 2, 1, 3}) indices.push_back(base + k);
    return true;
  }
  // The quads in one geometry call, in the system's blending.
  void Submit(const wz::graphics::CParticleSystem& system) {
    const bool added = (system.GetFlags() & wz::graphics::CParticleSystem::FlagAdditive) != 0;
    SDL_RenderGeometry(renderer, added ? addedSpark : spark, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
  }
  // A PNG picture as a texture one texel wider and taller, the last column and row repeated: SDL's
  // rasteriser takes a vertex's texel as u times the texture's width and moves the last one in by
  // one, so on the padded texture the texture coordinates 0 and 1 span the picture's texels.
  SDL_Texture* PaddedTexture(const std::string& path, SDL_BlendMode blend, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
    image.format = PNG_FORMAT_BGRA;
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return nullptr;
    std::vector<std::uint32_t> padded(static_cast<std::size_t>(w + 1) * (h + 1));
    for (int y = 0; y <= h; ++y) {
      const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(std::min(y, h - 1)) * w;
      std::copy(row, row + w, padded.begin() + static_cast<std::ptrdiff_t>(y) * (w + 1));
      padded[static_cast<std::size_t>(y) * (w + 1) + w] = row[w - 1];
    }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w + 1, h + 1);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, padded.data(), (w + 1) * 4);
    SDL_SetTextureBlendMode(t, blend);
    if (width) *width = w;
    if (height) *height = h;
    return t;
  }

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* ball = nullptr;
  SDL_Texture* spark = nullptr;
  SDL_Texture* addedSpark = nullptr;
  int ballWidth = 0, ballHeight = 0, sparkSide = 0;
  bool ready = false;
  std::vector<Placed> places;
  std::vector<Turned> turned;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

// One scene per size, built, checked and kept for the process's life (the physics manager is one
// for the process: a size's scene is built when its first benchmark runs, the previous one goes).
struct Sized {
  // The plain program first: it holds effects whose timers live in the scene's time manager.
  void Release() {
    sdl.reset();
    scene.reset();
    why.clear();
  }
  std::unique_ptr<Scene> scene;
  std::unique_ptr<SdlBalls> sdl;
  std::string why;
};

std::string Check(Sized& made, int balls) {
  if (!made.scene->ok) return "the scene did not build";
  if (!made.scene->Playing()) return "the level is not in play";
  if (made.scene->InPlay() != balls)
    return std::to_string(made.scene->InPlay()) + " balls in play, " + std::to_string(balls) + " made";
  for (q5::CBall* ball : made.scene->Balls())
    if (ball->GetParticleSystem().GetParticleCount() == 0) return "a ball without a trail";
  made.sdl = std::make_unique<SdlBalls>(*made.scene);
  if (!made.sdl->Ready()) return "the plain SDL program did not start";
  made.scene->Draw();
  made.sdl->Draw();
  double particles = 0.0, pixels = 0.0;
  made.scene->Particles(particles, pixels);
  return wz::bench::CompareFrames(made.scene->Pixels(), made.sdl->Pixels(),
                                  kEdgePixels + static_cast<std::size_t>(particles) / 100, "the balls");
}

Sized& Current() {
  static Sized sized;
  return sized;
}

// Every run starts from a new level: a scene kept from run to run would give each run another load
// (the balls come to rest against the bottom wall as the level goes on; see the top).
Sized& TheScene(int balls) {
  Sized& sized = Current();
  sized.Release();
  sized.scene = std::make_unique<Scene>(balls);
  sized.why = Check(sized, balls);
  if (!sized.why.empty()) std::fprintf(stderr, "%d balls: %s\n", balls, sized.why.c_str());
  return sized;
}

Sized* Usable(benchmark::State& state) {
  Sized& sized = TheScene(static_cast<int>(state.range(0)));
  return wz::bench::RunsOrSkips(state, sized.why) ? &sized : nullptr;
}

// After a run that moved the scene on: every ball still in play, the level not ended.
void StillPlaying(benchmark::State& state, const Scene& scene) {
  if (scene.InPlay() != scene.count || !scene.Playing()) state.SkipWithError("the level lost balls or ended");
}

// The spans' threads as the benchmark's second argument says (0: one a processor), for the run.
struct SpanThreads {
  explicit SpanThreads(const benchmark::State& state) { wz::video::SetSpanThreads(static_cast<int>(state.range(1))); }
  ~SpanThreads() { wz::video::SetSpanThreads(0); }
};

void BM_Frame(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  const SpanThreads threads(state);
  for (auto _ : state) {
    sized->scene->Step();
    sized->scene->Draw();
  }
  StillPlaying(state, *sized->scene);
  state.counters["tick_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * (kTickMs / 1000.0),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Moves the scene on: the drawing benchmarks draw a later frame than the one compared, of the same
// content.
void BM_Step(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) sized->scene->Step();
  StillPlaying(state, *sized->scene);
}

// Each frame drawn is a new one (the step between is not timed): the device may skip a frame that
// repeats the last.
void BM_Draw(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  const SpanThreads threads(state);
  for (auto _ : state) {
    state.PauseTiming();
    sized->scene->Step();
    state.ResumeTiming();
    sized->scene->Draw();
  }
  double particles = 0.0, pixels = 0.0;
  sized->scene->Particles(particles, pixels);
  state.counters["particles"] = particles;
  state.counters["particle_px"] = pixels;
}

void BM_SdlDraw(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) sized->sdl->Draw();
}

}  // namespace

// 1, 100 and 1,000 balls with the spans on every thread and on one; Time is the wall clock (what
// the tick holds) and CPU that of every thread of the process.
void BallsAndSpanThreads(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1, 100, 1000}, {0, 1}})
      ->ArgNames({"balls", "span_threads"})
      ->Iterations(kFrames)
      ->UseRealTime()
      ->MeasureProcessCPUTime()
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Frame)->Apply(BallsAndSpanThreads);
BENCHMARK(BM_Step)->Arg(1)->Arg(100)->Arg(1000)->ArgName("balls")->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Apply(BallsAndSpanThreads);
BENCHMARK(BM_SdlDraw)->Arg(1)->Arg(100)->Arg(1000)->ArgName("balls")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const int result = wz::bench::RunBenchmarksStrictly(argc, argv);
  // The scene goes before the process's singletons it uses.
  Current().Release();
  return result;
}
