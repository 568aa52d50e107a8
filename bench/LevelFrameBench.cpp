// One frame of a busy level on the software device at 1024x768, against the same pictures drawn
// straight through CRenderer.
//
// The level: 200 static bricks and 20 bouncing balls, each drawing one picture through the level
// objects' lighting and shadow passes (DrawImage / DrawImageShadow), 10 emitters each drawing one
// particle system of up to 500 particles, the level's directional light and two point lights.
//   BM_LevelFrame       the whole frame: physics step and fetch, Update, DrawBackground and Render
//                       (counter "tick_share": the frame's part of the game's 20 ms tick)
//   BM_LevelStep        the frame without drawing: physics step and fetch, Update
//   BM_LevelDraw        DrawBackground and Render of a still frame
//   BM_StraightDraw     the same shadows, pictures and particles of that still frame drawn
//                       straight through CRenderer (what the level's drawing costs at least)
// Before timing, the still frame drawn both ways is compared pixel by pixel.
//
// Run: scripts/build Release level_frame_bench && build/release/bench/level_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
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

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;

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

// The picture of a brick or ball: placed by the body's transform, drawn, then lit and shadowed
// through the level objects' passes.
template <class Base>
class Pictured : public Base {
 public:
  explicit Pictured(const wchar_t* texture) : Base(nullptr), m_Image(texture) { m_Image.Init(); }
  void Draw(wz::graphics::CRenderer* renderer) override {
    Place();
    m_Image.Draw(renderer);
    this->DrawImage(renderer, m_Image, wz::misc::MatrixIdentity(), 1.0f, nullptr, nullptr);
  }
  void DrawShadow(wz::graphics::CRenderer* renderer) override {
    Place();
    this->DrawImageShadow(renderer, m_Image, wz::misc::MatrixIdentity());
  }
  const wz::graphics::CImage& Image() {
    Place();
    return m_Image;
  }

 private:
  void Place() {
    wz::misc::Matrix<float> m;
    this->GetBody().GetTransform(m);
    m_Image.SetTransformationMatrix(m);
  }
  wz::graphics::CImage m_Image;
};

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

class Scene : public wz::bench::GameScene {
 public:
  Scene() {
    ok = EnterTempFolder();
    std::filesystem::create_directory("scripts");
    std::filesystem::copy_file(WZ_HELPERS_LUA, "scripts/helpers.lua");
    settings.LoadXmlString("<?xml version=\"1.0\"?><Constants><light max_lightning=\"255\"/></Constants>");
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("brick", 50, 26, 0xFFB06030u);
    AddTexture("ball", 16, 16, 0xFFE0E0F0u);
    AddTexture("spark", 8, 8, 0xC0FFFFFFu);

    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    q5::le::CLevelData record;
    ok = ok && record.LoadContent(kLevel, sizeof kLevel - 1);
    q5::CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 20; ++column) {
        boost::intrusive_ptr<Pictured<q5::CBrick>> brick(new Pictured<q5::CBrick>(L"brick"));
        brick->GetBody().SetBox(50.0f, 26.0f);
        wz::bench::MakeStaticBrick(*brick, 12.0f + 25.0f + 50.0f * column, 40.0f + 13.0f + 30.0f * row);
        level->AddBrick(brick);
        bricks.push_back(brick.get());
      }
    for (int i = 0; i < 20; ++i) {
      boost::intrusive_ptr<Pictured<q5::CBall>> ball(new Pictured<q5::CBall>(L"ball"));
      wz::bench::LaunchBall(*ball, 60.0f + 45.0f * i, 500.0f + 7.0f * (i % 5), 1.0f + 0.1f * i);
      level->AddBall(ball);
      balls.push_back(ball.get());
    }
    particleTimer = time.AttachTimer(L"", nullptr);
    description.LoadXmlString(kParticle);
    for (int i = 0; i < 10; ++i) {
      boost::intrusive_ptr<Emitter> emitter(
          new Emitter(particleTimer, description.GetFirstChild(), 100.0f + 90.0f * i, 400.0f));
      emitter->SetLayer(300);
      level->AddTriggerObject(emitter);
      emitters.push_back(emitter.get());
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
  // The same pictures in the same order, straight: every shadow, then the draw list's pictures
  // and particles.
  void StraightDraw() {
    renderer->BeginScene();
    const q5::CDirectionalLight& light = level->GetDirectionalLight();
    for (q5::CRenderable* object : level->GetDrawList())
      if (const wz::graphics::CImage* image = ImageOf(object)) {
        const wz::misc::Vector<float> offset = light.ShadowOffset(*image, wz::misc::MatrixIdentity());
        renderer->PushState();
        renderer->SetColor(wz::graphics::Color(0, 0, 0, light.GetShadowAlpha()));
        renderer->ApplyMatrix(wz::misc::MatrixTranslation(offset.X, offset.Y));
        image->Draw(renderer.get());
        renderer->PopState();
      }
    for (q5::CRenderable* object : level->GetDrawList()) {
      if (const wz::graphics::CImage* image = ImageOf(object))
        image->Draw(renderer.get());
      else if (auto* emitter = dynamic_cast<Emitter*>(object))
        emitter->system.Draw(renderer.get());
    }
    renderer->EndScene();
  }

  bool ok = false;

 private:
  const wz::graphics::CImage* ImageOf(q5::CRenderable* object) {
    if (auto* brick = dynamic_cast<Pictured<q5::CBrick>*>(object)) return &brick->Image();
    if (auto* ball = dynamic_cast<Pictured<q5::CBall>*>(object)) return &ball->Image();
    return nullptr;
  }

  std::unique_ptr<q5::CLevel> level;
  wz::core::CTimer* particleTimer = nullptr;
  wz::core::CSettings description;
  std::vector<q5::CBrick*> bricks;
  std::vector<q5::CBall*> balls;
  std::vector<Emitter*> emitters;
};

Scene& TheScene() {
  static Scene* const scene = [] {
    auto* made = new Scene();
    if (!made->ok) return made;
    made->LevelDraw();
    const std::vector<std::uint32_t> level = made->Pixels();
    made->StraightDraw();
    const std::vector<std::uint32_t> straight = made->Pixels();
    const std::size_t differing = wz::bench::DifferingPixels(level, straight);
    if (level.size() != straight.size() || differing != 0) {
      std::fprintf(stderr, "the two frames differ in %zu pixels\n", differing);
      made->ok = false;
    }
    return made;
  }();
  return *scene;
}

void BM_LevelFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("the scene did not build or the frames differ");
    return;
  }
  for (auto _ : state) {
    scene.Step();
    scene.LevelDraw();
  }
  state.counters["tick_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * (kTickMs / 1000.0),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LevelStep(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("the scene did not build or the frames differ");
    return;
  }
  for (auto _ : state) scene.Step();
}

void BM_LevelDraw(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("the scene did not build or the frames differ");
    return;
  }
  for (auto _ : state) scene.LevelDraw();
}

void BM_StraightDraw(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("the scene did not build or the frames differ");
    return;
  }
  for (auto _ : state) scene.StraightDraw();
}

}  // namespace

BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightDraw)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
