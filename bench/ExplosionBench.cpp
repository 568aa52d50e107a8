// The blast of the nuke's explosions: 20 explosions (explosion radius 50, affect radius 150,
// impulses 100 and 20) over 500 dynamic bricks on a 25 x 20 grid, each explosion killing and
// pushing the bricks around its centre through CExplosionEffect::Blast on the level, beside a
// hand-written loop over plain arrays (each brick's position, corners and immortal flag gathered
// before timing) that makes the same circle tests and gives the same impulses to the same bodies.
//   BM_NukeBlast/explosions    the 20 explosions' blast on the level
//   BM_NukeBlast/arrays        the same tests and impulses over the arrays
// Before timing, both must leave the same bricks dead and the same velocities on every body (from
// the same start), or the run stops. Killed bricks stay dead over the iterations in both.
//
// The two lie close together, and a loaded machine moves either; repeat them interleaved:
//   build/release/bench/explosion_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Run: scripts/build Release -j3 explosion_bench && build/release/bench/explosion_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/objects/BrickOutline.h"

namespace {

using wz::misc::Vector;

constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kExplosions = 20;
constexpr float kExplosionRadius = 50.0f;
constexpr float kAffectRadius = 150.0f;
constexpr float kMaxImpulse = 100.0f;
constexpr float kMinImpulse = 20.0f;

struct Plain {
  q5::CBrick* brick;
  CPhysicsBody* body;
  Vector<float> position;
  Vector<float> corners[4];
  int cornerCount;
  bool immortal;
};

// The distance from p to the edge a-b, as the body's circle test measures it.
float EdgeDistance(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b) {
  const Vector<float> ab = b - a;
  const float length = std::sqrt(ab.ModSqr());
  if ((p - a).Dot(ab) * ab.Dot(p - b) > 0.001f || length <= 0.0f)
    return std::sqrt(std::fmin((p - a).ModSqr(), (p - b).ModSqr()));
  const Vector<float> pa = p - a;
  return std::fabs(pa.X * ab.Y - pa.Y * ab.X) / length;
}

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
        record.Pos = Vector<float>(20.0f + column * 40.0f, 20.0f + row * 40.0f);
        record.Size = Vector<float>(30.0f, 16.0f);
        record.Hp = 3;
        record.Mass = 1.0f;
        record.Flags = (row * kColumns + column) % 7 == 0 ? q5::CBrick::FlagImmortal : 0;
        q5::CBrickPtrT brick(new q5::CBrick(level.get()));
        brick->Load(record);
        level->AddBrick(brick);
      }
    }
    for (const q5::CBrickPtrT& brick : level->GetBricks()) {
      Plain plain{brick.get(), &brick->GetBody(), brick->GetPos(), {}, 0, brick->HasFlag(q5::CBrick::FlagImmortal)};
      plain.cornerCount = q5::GetOutlineCorners(brick->GetBody(), plain.corners);
      plains.push_back(plain);
    }
    std::mt19937 random(66);
    std::uniform_real_distribution<float> x(0.0f, 1000.0f);
    std::uniform_real_distribution<float> y(0.0f, 800.0f);
    settings.LoadXmlString("<?xml version=\"1.0\"?>\n<effect explosion_radius=\"50\" affect_radius=\"150\""
                           " max_affect_impulse=\"100\" min_affect_impulse=\"20\"/>");
    for (int i = 0; i < kExplosions; ++i) {
      q5::CExplosionEffectPtrT explosion(new q5::CExplosionEffect(L""));
      explosion->Load(settings.GetFirstChild());
      explosion->SetPos(Vector<float>(x(random), y(random)));
      explosions.push_back(explosion);
    }
  }
  ~Scene() override {
    explosions.clear();
    plains.clear();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void RunExplosions() {
    for (const q5::CExplosionEffectPtrT& explosion : explosions) explosion->Blast(*level);
  }

  void RunArrays() {
    for (const q5::CExplosionEffectPtrT& explosion : explosions) {
      const Vector<float> centre = explosion->GetPos();
      for (Plain& plain : plains) {
        const Vector<float> v = plain.position - centre;
        if (v.ModSqr() > kAffectRadius * kAffectRadius) continue;
        bool touched = false;
        for (int i = 0; i < plain.cornerCount && !touched; ++i)
          touched = EdgeDistance(centre, plain.corners[i], plain.corners[(i + 1) % plain.cornerCount]) <= kAffectRadius;
        if (!touched) continue;
        const float d = std::sqrt(v.ModSqr());
        if (d < kExplosionRadius && !plain.immortal) plain.brick->SetHp(0);
        if (d <= 0.0f) continue;
        float t = (d - kExplosionRadius) / (kAffectRadius - kExplosionRadius);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float impulse = kMaxImpulse + (kMinImpulse - kMaxImpulse) * t;
        plain.body->AddImpulseAtPos(Vector<float>(v.X / d * impulse, v.Y / d * impulse), plain.position);
      }
    }
  }

  // Every brick alive with its hit points, every body at rest.
  void ResetBricks() {
    for (Plain& plain : plains) {
      plain.brick->SetDead(false);
      plain.brick->SetHp(3);
      plain.body->SetVelocity(0.0f, 0.0f);
    }
  }
  struct Outcome {
    std::vector<Vector<float>> velocities;
    std::vector<bool> dead;
  };
  Outcome Read() const {
    Outcome outcome;
    for (const Plain& plain : plains) {
      outcome.velocities.push_back(plain.body->GetVelocity());
      outcome.dead.push_back(plain.brick->IsDead());
    }
    return outcome;
  }

  bool SameOutcome() {
    ResetBricks();
    RunExplosions();
    const Outcome project = Read();
    ResetBricks();
    RunArrays();
    const Outcome arrays = Read();
    int dead = 0, pushed = 0;
    for (std::size_t i = 0; i < plains.size(); ++i) {
      if (project.dead[i] != arrays.dead[i]) return false;
      const Vector<float> a = project.velocities[i], b = arrays.velocities[i];
      if (std::fabs(a.X - b.X) > 0.01f || std::fabs(a.Y - b.Y) > 0.01f) return false;
      dead += project.dead[i] ? 1 : 0;
      pushed += a.ModSqr() > 0.0f ? 1 : 0;
    }
    std::printf("%d bricks killed, %d pushed, the same in both\n", dead, pushed);
    return dead > 0 && pushed > dead;
  }

  std::unique_ptr<q5::CLevel> level;
  std::vector<Plain> plains;
  std::vector<q5::CExplosionEffectPtrT> explosions;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_NukeBlast(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.SameOutcome()) {
    state.SkipWithError("the explosions and the arrays disagree");
    return;
  }
  const bool project = state.range(0) == 0;
  for (auto _ : state) {
    if (project)
      scene.RunExplosions();
    else
      scene.RunArrays();
    benchmark::ClobberMemory();
  }
  state.SetLabel(project ? "explosions" : "arrays");
}
BENCHMARK(BM_NukeBlast)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
