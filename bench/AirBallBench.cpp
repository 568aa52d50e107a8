// One frame of 20 air balls (diameter 8) over 300 dynamic bricks: each ball's radial force field (inner radius
// 20, outer 150, forces 300 and 50, period 10 ms) counts the frame's 20 ms and pulls the bricks
// in its ring through CRadialForceField::Tick and ApplyToBricks, beside a hand-written loop over
// plain arrays (each brick's position and body, each ball's centre and radius gathered before timing) that makes the same
// distance tests and gives the same forces to the same bodies.
//   BM_AirBallFrame/fields    the 20 fields' Tick and ApplyToBricks on the level's bricks
//   BM_AirBallFrame/arrays    the same tests and forces over the arrays
// The fields read the bricks' places once per frame from the level (CLevel::GetBrickPositions),
// as the air balls of a running level share them.
// Before timing, both must leave the same velocities on every body after one physics step (from
// the same start; the balls sit in the gaps between bricks, so no contact disturbs the step), or
// the run stops. From exactly the same places they agree to the bit; the check allows float
// rounding (1e-5 of the velocity).
//
// Repeat them interleaved on a loaded machine:
//   build/release/bench/air_ball_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Run: scripts/build Release -j3 air_ball_bench && build/release/bench/air_ball_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/level/RadialForceField.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"

namespace {

using wz::misc::Vector;

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kBalls = 20;
constexpr float kInner = 20.0f;
constexpr float kOuter = 150.0f;
constexpr float kInnerForce = 300.0f;
constexpr float kOuterForce = 50.0f;
constexpr float kPeriod = 10.0f;
constexpr float kFrame = 20.0f;
constexpr float kDiameter = 8.0f;

struct Plain {
  CPhysicsBody* body;
  Vector<float> position;
};

class Scene : public wz::bench::GameScene {
 public:
  Scene() {
    wz::core::SetApplicationServices(this);
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}});
    CPhysicsManager::Instance().CreateScene(nullptr);
    level = std::make_unique<q5::CLevel>(player, false);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        q5::le::Brick record;
        record.Pos = Vector<float>(25.0f + column * 50.0f, 25.0f + row * 40.0f);
        record.Size = Vector<float>(30.0f, 16.0f);
        record.Hp = 3;
        record.Mass = 1.0f;
        q5::CBrickPtrT brick(new q5::CBrick(level.get()));
        brick->Load(record);
        level->AddBrick(brick);
      }
    }
    for (const q5::CBrickPtrT& brick : level->GetBricks()) plains.push_back({&brick->GetBody(), brick->GetPos()});
    settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<effect min_effect_radius=\"20\" max_effect_radius=\"150\" min_radius_force=\"300\""
        " max_radius_force=\"50\" apply_force_period=\"10\"/>");
    std::mt19937 random(68);
    // Each ball in a gap between four bricks, touching none of them.
    std::uniform_int_distribution<int> x(0, kColumns - 2);
    std::uniform_int_distribution<int> y(0, kRows - 2);
    for (int i = 0; i < kBalls; ++i) {
      q5::CBallPtrT ball(new q5::CBall(level.get()));
      ball->SetDiameter(kDiameter);
      ball->GetBody().SetPosition(50.0f + x(random) * 50.0f, 45.0f + y(random) * 40.0f, false);
      balls.push_back(ball);
      q5::CRadialForceField field;
      field.Load(settings.GetFirstChild());
      fields.push_back(field);
      centres.push_back(ball->GetPos());
      radii.push_back(ball->GetDiameter() / 2.0f);
    }
  }
  ~Scene() override {
    balls.clear();
    plains.clear();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // A frame as the level runs it: the bricks' places read once, then every field on them.
  void RunFields() {
    level->ForgetBrickPositions();
    for (std::size_t i = 0; i < balls.size(); ++i) {
      if (fields[i].Tick(kFrame)) fields[i].ApplyToBricks(*balls[i], level->GetBrickPositions());
    }
  }

  void RunArrays() {
    const float periods = std::trunc(kFrame / kPeriod);
    for (std::size_t i = 0; i < centres.size(); ++i) {
      const Vector<float> centre = centres[i];
      const float r = radii[i];
      for (Plain& plain : plains) {
        const Vector<float> d = centre - plain.position;
        const float dist = std::sqrt(d.X * d.X + d.Y * d.Y);
        if (!(dist >= kInner + r && dist <= kOuter + r && dist >= 1.0f)) continue;
        const float f = kInnerForce + (kOuterForce - kInnerForce) * (dist - kInner - r) / (kOuter - kInner);
        const float k = f * periods / dist;
        plain.body->AddForceAtPos(Vector<float>(d.X * k, d.Y * k), plain.position);
      }
    }
  }

  void ResetBricks() {
    for (Plain& plain : plains) {
      // SetPosition ignores moves under 0.1 pixel: step aside first so the place is exact.
      plain.body->SetPosition(plain.position.X + 1.0f, plain.position.Y, false);
      plain.body->SetPosition(plain.position.X, plain.position.Y, false);
      plain.body->SetVelocity(0.0f, 0.0f);
      plain.body->SetAngularVelocity(0.0f);
    }
    for (std::size_t i = 0; i < balls.size(); ++i) {
      balls[i]->GetBody().SetPosition(centres[i].X, centres[i].Y, false);
      balls[i]->GetBody().SetVelocity(0.0f, 0.0f);
    }
  }
  std::vector<Vector<float>> StepAndRead() {
    CPhysicsManager::Instance().Simulate(kFrame);
    CPhysicsManager::Instance().FetchResults();
    std::vector<Vector<float>> velocities;
    for (const Plain& plain : plains) velocities.push_back(plain.body->GetVelocity());
    return velocities;
  }

  bool SameOutcome() {
    ResetBricks();
    StepAndRead();
    ResetBricks();
    RunFields();
    const std::vector<Vector<float>> project = StepAndRead();
    ResetBricks();
    RunArrays();
    const std::vector<Vector<float>> arrays = StepAndRead();
    ResetBricks();
    int moved = 0;
    float worst = 0.0f;
    for (std::size_t i = 0; i < plains.size(); ++i) {
      const float size = std::sqrt(arrays[i].ModSqr());
      if (size > 0.0f) worst = std::max(worst, std::sqrt((project[i] - arrays[i]).ModSqr()) / size);
    }
    std::printf("largest relative difference %g\n", worst);
    for (std::size_t i = 0; i < plains.size(); ++i) {
      const Vector<float> a = project[i], b = arrays[i];
      const float tolerance = 1e-6f + 1e-5f * std::sqrt(b.ModSqr());
      if (std::fabs(a.X - b.X) > tolerance || std::fabs(a.Y - b.Y) > tolerance) {
        std::printf("brick %zu: (%g, %g) against (%g, %g)\n", i, a.X, a.Y, b.X, b.Y);
        return false;
      }
      moved += a.ModSqr() > 0.0f ? 1 : 0;
    }
    std::printf("%d of %zu bricks pulled, the same in both\n", moved, plains.size());
    return moved > 0;
  }

  std::unique_ptr<q5::CLevel> level;
  std::vector<Plain> plains;
  std::vector<q5::CBallPtrT> balls;
  std::vector<q5::CRadialForceField> fields;
  std::vector<Vector<float>> centres;
  std::vector<float> radii;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_AirBallFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  // Checked once, before any timing: the timed loops pile forces on the bodies without a step.
  static const bool same = scene.SameOutcome();
  if (!same) {
    state.SkipWithError("the fields and the arrays disagree");
    return;
  }
  const bool project = state.range(0) == 0;
  for (auto _ : state) {
    if (project)
      scene.RunFields();
    else
      scene.RunArrays();
    benchmark::ClobberMemory();
  }
  state.SetLabel(project ? "fields" : "arrays");
}
BENCHMARK(BM_AirBallFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
