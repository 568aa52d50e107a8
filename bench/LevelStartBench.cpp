// The level start's sweep over 2,000 bricks (a 50 x 40 grid): CBricksCreationEffect::OnAttach on
// the level (template choice, one occurrence effect put first on every brick, keys and delays)
// beside a plain loop over the bricks' positions gathered before timing that computes the same
// keys and delays into an array.
//   BM_BuildSweep/effect   the attach on the level (the occurrence effects removed untimed)
//   BM_BuildSweep/plain    the keys and delays alone
// Before timing, both must give the same delay to every brick, or the run stops.
//
// Run: scripts/build Release -j3 level_start_bench && build/release/bench/level_start_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/level/BricksCreationEffect.h"

namespace {

using wz::misc::Vector;

constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr float kAppearanceTime = 1500.0f;

class Scene : public wz::bench::GameScene {
 public:
  Scene() {
    wz::core::SetApplicationServices(this);
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}, {L"occurrence_timer", L"game"},
                  {L"level_object_animation_timer", L"game"}});
    settings.LoadXmlString("<?xml version=\"1.0\"?>\n<Templates><level_build_template id=\"sweep\" type=\"vector\""
                           " vector=\"1 1\" bricks_app_time=\"1500\" brick_go_visible_time=\"400\"/></Templates>");
    CPhysicsManager::Instance().CreateScene(nullptr);
    level = std::make_unique<q5::CLevel>(player, false);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        q5::le::Brick record;
        record.Pos = Vector<float>(10.0f + column * 20.0f, 10.0f + row * 15.0f);
        record.Size = Vector<float>(16.0f, 10.0f);
        record.Hp = 1;
        record.Mass = 1.0f;
        q5::CBrickPtrT brick(new q5::CBrick(level.get()));
        brick->Load(record);
        level->AddBrick(brick);
      }
    }
    for (const q5::CBrickPtrT& brick : level->GetBricks()) positions.push_back(brick->GetPos());
    sweep.kind = q5::BuildSweep::Kind::Vector;
    sweep.vector = Vector<float>(1.0f, 1.0f);
    sweep.appearanceTime = kAppearanceTime;
  }
  ~Scene() override {
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // Attached and detached again; the occurrence effects stay on the bricks until Clear.
  void RunEffect() {
    effect = new q5::CBricksCreationEffect(false, L"sweep", L"brick_creatiion_effect");
    level->AddEffect(effect);
  }
  void Clear() {
    level->RemoveAllEffects();
    for (const q5::CBrickPtrT& brick : level->GetBricks()) brick->RemoveAllEffects();
  }

  void RunPlain() {
    keys.resize(positions.size());
    const double length = std::hypot(1.0, 1.0);
    double smallest = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const double key = (positions[i].X + positions[i].Y) / length + 3000.0 * length;
      keys[i] = key;
      if (i == 0 || key < smallest) smallest = key;
      if (key > largest) largest = key;
    }
    const double range = largest - smallest;
    delays.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      delays[i] = static_cast<float>(range > 0.0 ? (keys[i] - smallest) / range * kAppearanceTime : 0.0);
  }

  bool SameDelays() {
    RunEffect();
    RunPlain();
    const auto& entries = effect->GetEntries();
    bool same = entries.size() == delays.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i)
      same = std::fabs(entries[i].second->GetDelay() - delays[i]) < 0.01f;
    std::printf("%zu bricks, delays %s\n", entries.size(), same ? "the same in both" : "DIFFER");
    Clear();
    return same && !delays.empty();
  }

  std::unique_ptr<q5::CLevel> level;
  boost::intrusive_ptr<q5::CBricksCreationEffect> effect;
  q5::BuildSweep sweep;
  std::vector<Vector<float>> positions;
  std::vector<double> keys;
  std::vector<float> delays;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_BuildSweep(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.SameDelays()) {
    state.SkipWithError("the effect and the plain loop disagree");
    return;
  }
  const bool project = state.range(0) == 0;
  for (auto _ : state) {
    if (project) {
      scene.RunEffect();
      state.PauseTiming();
      scene.Clear();
      state.ResumeTiming();
    } else {
      scene.RunPlain();
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(project ? "effect" : "plain");
}
BENCHMARK(BM_BuildSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
