// One 20 ms frame of 300 dynamic bricks (a 20 x 15 grid): the physics step alone, and the same step
// with 10 ball direction changers (each with a ball resting in it that it has turned once) and an
// active black hole in the middle of the grid, whose pull reaches about a third of the bricks.
//   BM_SpecialObjectsFrame/plain     the physics step
//   BM_SpecialObjectsFrame/special   the physics step and the 11 objects' updates
// The hole's clock is held in its full-power stretch, so every frame pulls; the bricks are put
// back to their places every 50 frames, outside the timing.
//
// Run: scripts/build Release -j3 special_objects_bench && build/release/bench/special_objects_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "framework/core/Timer.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/special/BlackHole.h"
#include "game/kinds/special/DirectionChanger.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"

namespace {

using wz::misc::Vector;

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kChangers = 10;
constexpr float kFrame = 20.0f;

class Scene : public wz::bench::GameScene {
 public:
  Scene() {
    wz::core::SetApplicationServices(this);
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}, {L"animation_timer", L"game"}});
    settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<SpecialObjects>"
        "<special_object id=\"changer\" type=\"direction_changer_special_object\" speed_incres_koef=\"0.3\""
        " effect_time=\"2000\" speed_inc_time=\"300\" speed_dec_time=\"500\" min_emission=\"5\" max_emission=\"50\"/>"
        "<special_object id=\"hole\" type=\"black_hole_special_object\" diameter=\"40\" effect_time=\"1e9\"/>"
        "</SpecialObjects>");
    CPhysicsManager::Instance().CreateScene(nullptr);
    level = std::make_unique<q5::CLevel>(player, false);
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) {
        q5::le::Brick record;
        record.Pos = Vector<float>(25.0f + column * 50.0f, 25.0f + row * 40.0f);
        record.Size = Vector<float>(30.0f, 16.0f);
        record.Hp = 3;
        record.Mass = 1.0f;
        q5::CBrickPtrT brick(new q5::CBrick(level.get()));
        brick->Load(record);
        level->AddBrick(brick);
        places.push_back(record.Pos);
      }
    q5::CSpecialObjectsFactory& factory = q5::CSpecialObjectsFactory::Instance();
    for (int i = 0; i < kChangers; ++i) {
      q5::CSpecialObjectPtrT object = factory.CreateById(L"changer");
      auto* changer = dynamic_cast<q5::CBallDirectionChanger*>(object.get());
      if (!changer) continue;
      changer->SetLevel(level.get());
      // In the gaps of the grid, away from the hole.
      const Vector<float> at(75.0f + (i % 5) * 200.0f, i < 5 ? 65.0f : 545.0f);
      changer->SetPos(at.X, at.Y);
      changer->SetSize(40.0f, 20.0f);
      changer->SetAngle(0.5f);
      q5::CBallPtrT ball(new q5::CBall(level.get()));
      ball->SetDiameter(8.0f);
      ball->GetBody().SetPosition(at.X, at.Y, false);
      level->AddBall(ball);
      changer->OnBallEnter(ball.get());
      specials.push_back(object);
    }
    q5::CSpecialObjectPtrT object = factory.CreateById(L"hole");
    hole = dynamic_cast<q5::CBlackHole*>(object.get());
    if (hole) {
      hole->SetLevel(level.get());
      hole->SetPos(500.0f, 305.0f);
      if (!level->GetBalls().empty()) hole->OnBallEnter(level->GetBalls().front().get());
      specials.push_back(object);
    }
    for (const q5::CSpecialObjectPtrT& each : specials) each->UpdateWithAnimation();
  }
  ~Scene() override {
    specials.clear();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Frame(bool withSpecials) {
    Tick(kFrame);
    StepPhysics(kFrame);
    if (!withSpecials) return;
    // Full power all along: the hole's clock stays past its rise.
    if (hole && hole->GetStateTimer()) hole->GetStateTimer()->SetTime(10000.0f);
    for (const q5::CSpecialObjectPtrT& each : specials) each->UpdateWithAnimation();
  }
  void PutBricksBack() {
    std::size_t i = 0;
    for (const q5::CBrickPtrT& brick : level->GetBricks()) {
      CPhysicsBody& body = brick->GetBody();
      body.SetPosition(places[i].X, places[i].Y, false);
      body.SetVelocity(0.0f, 0.0f);
      body.SetAngularVelocity(0.0f);
      ++i;
    }
  }
  bool Ready() const { return hole && hole->GetState() == q5::CBlackHole::StateActive && specials.size() == 11u; }

  std::unique_ptr<q5::CLevel> level;
  std::vector<q5::CSpecialObjectPtrT> specials;
  q5::CBlackHole* hole = nullptr;
  std::vector<Vector<float>> places;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_SpecialObjectsFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.Ready()) {
    state.SkipWithError("the changers or the active hole are missing");
    return;
  }
  const bool special = state.range(0) == 1;
  int frames = 0;
  for (auto _ : state) {
    scene.Frame(special);
    if (++frames % 50 == 0) {
      state.PauseTiming();
      scene.PutBricksBack();
      state.ResumeTiming();
    }
  }
  state.SetLabel(special ? "special" : "plain");
}
BENCHMARK(BM_SpecialObjectsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
