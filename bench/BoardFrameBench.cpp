// One update frame of the demo board in a level with 20 balls and 100 bricks, beside the same
// frame with a board built without its particle systems (no flames, no glow), in one run.
//
// Both scenes load the game folder's demo board ("demo_board" of "properties/Templates.xml", its
// pictures, and the board constants, effects and particles of "properties/constants.xml",
// "effects.xml" and "particle.xml"); the bare one drops the constants' flame systems and central
// system before its board is made. Each frame the mouse moves the board along a sine over the
// level (so the flames keep changing), the physics steps 20 ms and the level updates.
//   BM_Frame/flames, BM_Frame/bare     the update frame: mouse, physics step and fetch, Update
//   BM_Draw/flames, BM_Draw/bare       the level's drawing of a frame (reported apart)
//   BM_BoardDraw/flames, /bare         the board's own drawing (pieces and particles) alone
// Before timing, both scenes run the same 50 frames and must agree, frame by frame, on the board's
// place and size and the number of balls in play (the balls' own paths differ in the last digits:
// the particles draw from the same random generator as the bounces' deviation), and the flames
// must show particles while the bare board has none.
//
// Run: scripts/build Release board_frame_bench && build/release/bench/board_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "bench/GameBenchSupport.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kLevelWidth = 800.0f;
constexpr float kLevelHeight = 600.0f;
constexpr float kTickMs = 20.0f;

const char kLevel[] = "<?xml version=\"1.0\"?><level><layer/></level>";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The constants without the board's flame systems and central system.
std::string BareConstants(std::string xml) {
  const std::size_t from = xml.find("<board_flame_systems>");
  const std::string end = "</board_flame_systems>";
  const std::size_t to = xml.find(end);
  if (from != std::string::npos && to != std::string::npos) xml.erase(from, to + end.size() - from);
  const std::string central = "central_particle_system=\"board_glow\"";
  const std::size_t at = xml.find(central);
  if (at != std::string::npos) xml.replace(at, central.size(), "central_particle_system=\"\"");
  return xml;
}

class Scene : public wz::bench::GameScene {
 public:
  // Keeps `ok` false from the first failed step on, naming it.
  void Need(bool condition, const char* what) {
    if (!condition && ok) std::fprintf(stderr, "board scene: %s failed\n", what);
    ok = ok && condition;
  }

  explicit Scene(bool flames) {
    AttachTimers({
        {L"main", nullptr},
        {L"game", L"main"},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"animation_timer", L"level_object_animation_timer"},
        {L"script_timer", L"level_object_animation_timer"},
        {L"visual_effects_timer", L"game"},
    });
    time.Update();
    ok = true;
    Need(EnterFolder(WZ_DATA_DIR), "entering the game folder");
    // The services before the property files, as the game has them.
    wz::core::SetApplicationServices(this);
    for (const wchar_t* file : {L"properties/Templates.xml", L"properties/effects.xml", L"properties/particle.xml"})
      Need(settings.LoadXml(file), "a property file");
    const std::string constants = ReadText("properties/constants.xml");
    Need(settings.LoadXmlString(flames ? constants : BareConstants(constants)), "the constants");
    Need(OpenDevice(kWidth, kHeight), "the renderer");
    wz::core::CSettings pictures;
    Need(pictures.LoadXml(L"properties/board_resources.xml"), "the pictures");
    resources->LoadResources(pictures);

    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, kLevelWidth, kLevelHeight);
    q5::le::CLevelData record;
    Need(record.LoadContent(kLevel, sizeof kLevel - 1), "the level record");
    q5::CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 10; ++column) {
        q5::CBrickPtrT brick(new q5::CBrick(nullptr));
        brick->GetBody().SetBox(50.0f, 26.0f);
        wz::bench::MakeStaticBrick(*brick, 150.0f + 55.0f * column, 40.0f + 30.0f * row);
        level->AddBrick(brick);
      }
    for (int i = 0; i < 20; ++i) {
      q5::CBallPtrT ball(new q5::CBall(nullptr));
      wz::bench::LaunchBall(*ball, 60.0f + 35.0f * i, 400.0f + 7.0f * (i % 5), 1.0f + 0.1f * i);
      level->AddBall(ball);
      balls.push_back(ball.get());
    }
    board = new q5::CBoard(nullptr);
    Need(board->LoadTemplate(settings.GetChild(L"Templates").GetChildByAttributeRef(L"board_template", L"id",
                                                                                   L"demo_board")),
         "the board template");
    level->SetBoard(board);
    // Into play: the title, then the creation stand-ins end.
    for (int i = 0; i < 3; ++i) Step();
    Need(level->GetCurrentStage() >= q5::LevelStageGameplay, "the level's start");
  }
  ~Scene() override {
    level->Reset();
    level.reset();
    board.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Step() {
    ++frame;
    Tick(kTickMs);
    const float x = kLevelWidth / 2.0f + 300.0f * std::sin(static_cast<float>(frame) * 0.05f);
    level->OnMouseMove(wz::misc::Vector<int>(static_cast<int>(x), 500));
    StepPhysics(kTickMs);
    level->UpdateAll();
  }
  void Draw() { DrawLevel(*level); }
  void BoardDraw() {
    renderer->BeginScene();
    board->Render(renderer.get());
    renderer->EndScene();
  }
  int FlameParticles() const {
    int count = board->GetCentralSystem().GetParticleCount();
    for (const auto& flame : board->GetFlames())
      count += flame.left->GetParticleCount() + flame.right->GetParticleCount();
    return count;
  }

  bool ok = false;
  std::vector<q5::CBall*> balls;
  q5::CBoardPtrT board;
  std::unique_ptr<q5::CLevel> level;

 private:
  long frame = 0;
};

// The physics manager is one for the process: each scene is built, checked and timed on its own,
// the other one released first.
std::unique_ptr<Scene>& Current() {
  static std::unique_ptr<Scene> scene;
  return scene;
}

struct Record {
  std::vector<float> values;
  int particles = 0;
};

Record Run(bool flames, int frames) {
  Current().reset();
  Current() = std::make_unique<Scene>(flames);
  Scene& scene = *Current();
  Record record;
  if (!scene.ok) return record;
  for (int i = 0; i < frames; ++i) {
    scene.Step();
    record.values.push_back(scene.board->GetPos().X);
    record.values.push_back(scene.board->GetSize().X);
    record.values.push_back(static_cast<float>(scene.level->EnumBalls()));
  }
  record.particles = scene.FlameParticles();
  return record;
}

bool Checked() {
  static const bool checked = [] {
    const Record flames = Run(true, 50);
    const Record bare = Run(false, 50);
    Current().reset();
    if (flames.values.empty() || flames.values.size() != bare.values.size()) {
      std::fprintf(stderr, "a scene did not build\n");
      return false;
    }
    for (std::size_t i = 0; i < flames.values.size(); ++i)
      if (std::fabs(flames.values[i] - bare.values[i]) > 1e-3f) {
        std::fprintf(stderr, "the scenes differ at value %zu: %f against %f\n", i, flames.values[i], bare.values[i]);
        return false;
      }
    if (flames.particles == 0 || bare.particles != 0) {
      std::fprintf(stderr, "particles: %d with flames, %d bare\n", flames.particles, bare.particles);
      return false;
    }
    return true;
  }();
  return checked;
}

Scene* Prepare(benchmark::State& state, bool flames) {
  if (!Checked()) {
    state.SkipWithError("the scenes did not build or differ");
    return nullptr;
  }
  Current().reset();
  Current() = std::make_unique<Scene>(flames);
  for (int i = 0; i < 20; ++i) Current()->Step();
  return Current().get();
}

void BM_Frame(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  for (auto _ : state) scene->Step();
  state.counters["particles"] = scene->FlameParticles();
  Current().reset();
}

void BM_Draw(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  for (auto _ : state) scene->Draw();
  Current().reset();
}

void BM_BoardDraw(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  for (auto _ : state) scene->BoardDraw();
  Current().reset();
}

}  // namespace

BENCHMARK(BM_Frame)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardDraw)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
