// The flame thrower's burn check: 500 bricks of a level against the 300 live particles of the
// jet's damage system, through CFlameThrowerEffect::BurnBricks, beside a hand-written loop over
// plain arrays (each brick's position, its "may burn" flag and its address; the particles'
// positions side by side; the particles' box) gathered before timing, making the same box
// prefilter and the same distance tests (< 30) and killing the same bricks.
//   BM_Among/0 (flame)     the burn on the level; the bricks stand among the flames (a 25 x 20
//                          grid over the jet: most pass the box test and meet the distance loop);
//                          the level's reading of the bricks' places is kept from the last call
//   BM_Among/1 (arrays)    the same checks over the arrays
//   BM_Among/2 (flame, places read afresh)  the burn with that reading dropped before each call,
//                          as after a physics step when no ball field has read the places yet
//   BM_Spread/0 (flame)    the burn on the level; the bricks spread over the whole level (most
//                          fail the box test, so the walk over the level's list is what costs)
//   BM_Spread/1 (arrays)   the same checks over the arrays
//   BM_Spread/2 (flame, places read afresh)  as BM_Among/2
// The jet is a real one: a flame thrower on a board, the trigger held for 2 s of 20 ms frames
// until its damage system holds 300 live particles, then no more frames (the particles stay put).
// One brick in 7 is immortal and one in 11 ignores balls: neither burns. Before timing, both
// must kill the same bricks from the same start (some, not all), or the run stops; that check's
// flame call reads the places afresh (the layout has just dropped the reading). Killed
// bricks stay dead over the iterations in both.
//
// Run: scripts/build Release -j3 flame_burn_bench && build/release/bench/flame_burn_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "framework/graphics/ParticleSystem.h"
#include "game/data/LevelRecords.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/FlameThrower.h"
#include "game/objects/Board.h"
#include "game/objects/Brick.h"

namespace {

using wz::misc::Vector;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kParticles = 300;
constexpr float kBoardX = 512.0f;
constexpr float kRadius = q5::CFlameThrowerEffect::kBurnRadius;

const char* const kParticlesXml =
    "<Particles><particle id=\"bench_flame_core\" tex_id=\"spark\" emission=\"400\" start_speed_min=\"60\""
    " start_speed_max=\"60\" direction=\"0\" spread=\"0.6\" life_time_min=\"1000\" life_time_max=\"1000\""
    " max_life_particles=\"300\" system_life_time=\"100000000\" size=\"1 1 1 0 0\"/></Particles>";
const char* const kEffectsXml =
    "<Effects><effect id=\"bench_flame_jet\"><particle id=\"bench_flame_core\"/></effect>"
    "<effect id=\"bench_flame\" type=\"flame_thrower_effect\" name=\"flame_thrower_effect\" ammo=\"1000\""
    " reload_delay=\"1\" flame_effect=\"bench_flame_jet\" damage_particle_id=\"bench_flame_core\""
    " flame_system_offset=\"0 -24\" min_start_speed=\"60\" start_speed_incres_per_second=\"150\""
    " max_start_speed=\"300\"/></Effects>";

struct PlainBricks {
  std::vector<float> x, y;
  std::vector<unsigned char> mayBurn;
  std::vector<q5::CBrick*> brick;
};

class Scene : public wz::bench::GameScene {
 public:
  // Keeps `ok` false from the first failed step on, naming it.
  void Need(bool condition, const char* what) {
    if (!condition && ok) std::fprintf(stderr, "flame scene: %s failed\n", what);
    ok = ok && condition;
  }

  Scene() {
    ok = true;
    Need(EnterTempFolder(), "the temporary folder");
    const std::string head = "<?xml version=\"1.0\"?>\n";
    Need(settings.LoadXmlString(head + kParticlesXml) && settings.LoadXmlString(head + kEffectsXml), "the settings");
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}});
    Need(OpenDevice(kWidth, kHeight), "the renderer");
    AddTexture("spark", 4, 4, 0xFFFFFFFFu);
    CPhysicsManager::Instance().CreateScene(nullptr);
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    board = new q5::CBoard(nullptr);
    level->SetBoard(board);
    board->SetPos(kBoardX, 700.0f);
    Tick(0.0f);
    board->Update();

    const q5::CEffectPtrT made = q5::CEffectsFactory::Instance().CreateAndLoadEffect(L"bench_flame");
    flame = dynamic_cast<q5::CFlameThrowerEffect*>(made.get());
    Need(flame && board->AddBoardEffect(flame), "the flame thrower on the board");
    if (!ok) return;
    board->OnMouseDown(Vector<int>(static_cast<int>(kBoardX), 700));
    for (int frame = 0; frame < 100; ++frame) {
      Tick(20.0f);
      board->UpdateAll();
    }
    board->OnMouseUp(Vector<int>(static_cast<int>(kBoardX), 700));
    const wz::graphics::CParticleSystem* damage = flame->GetDamageSystem();
    Need(damage && damage->IsStopped() == kParticles, "300 live damage particles");
    if (!ok) return;

    for (int index = 0; index < kColumns * kRows; ++index) {
      q5::le::Brick record;
      record.Size = Vector<float>(8.0f, 6.0f);
      record.Hp = 3;
      record.Flags = index % 7 == 0 ? q5::CBrick::FlagImmortal : (index % 11 == 0 ? q5::CBrick::FlagIgnoreBalls : 0);
      q5::CBrickPtrT brick(new q5::CBrick(level.get()));
      brick->Load(record);
      level->AddBrick(brick);
    }
    const wz::graphics::Particle* particles = damage->GetParticles();
    float minX = particles[0].Position.X, maxX = minX, minY = particles[0].Position.Y, maxY = minY;
    for (int i = 0; i < kParticles; ++i) {
      const Vector<float> p = particles[i].Position;
      px.push_back(p.X);
      py.push_back(p.Y);
      minX = p.X < minX ? p.X : minX;
      maxX = p.X > maxX ? p.X : maxX;
      minY = p.Y < minY ? p.Y : minY;
      maxY = p.Y > maxY ? p.Y : maxY;
    }
    boxLeft = minX - kRadius;
    boxRight = maxX + kRadius;
    boxTop = minY - kRadius;
    boxBottom = maxY + kRadius;
  }
  // Puts the 25 x 20 grid over the particles' box (20 beyond it on every side), or over the whole
  // level, and gathers the arrays from the bricks.
  void Lay(bool among) {
    const wz::misc::Rect<float> box = flame->GetDamageSystem()->GetBoundingBox();
    const float left = among ? box.X - 20.0f : 20.0f;
    const float top = among ? box.Y - 20.0f : 20.0f;
    const float width = among ? box.Width + 40.0f : static_cast<float>(kWidth) - 40.0f;
    const float height = among ? box.Height + 40.0f : static_cast<float>(kHeight) - 40.0f;
    plain = PlainBricks();
    int index = 0;
    for (const q5::CBrickPtrT& brick : level->GetBricks()) {
      const int column = index % kColumns, row = index / kColumns;
      brick->SetPos(left + width * static_cast<float>(column) / (kColumns - 1),
                    top + height * static_cast<float>(row) / (kRows - 1));
      ++index;
      const Vector<float> p = brick->GetPos();
      plain.x.push_back(p.X);
      plain.y.push_back(p.Y);
      plain.mayBurn.push_back(!brick->HasFlag(q5::CBrick::FlagImmortal | q5::CBrick::FlagIgnoreBalls));
      plain.brick.push_back(brick.get());
    }
    // The bricks moved within one physics step: the level's reading of their places is stale.
    level->ForgetBrickPositions();
  }
  ~Scene() override {
    flame.reset();
    if (level) level->Reset();
    level.reset();
    board.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void RunFlame() { flame->BurnBricks(*level); }
  // The same with the level's reading of the bricks' places dropped first, as after a physics step
  // when no ball field has read them yet this frame.
  void RunFlameReadingPlaces() {
    level->ForgetBrickPositions();
    flame->BurnBricks(*level);
  }

  void RunArrays() {
    const float limit = kRadius * kRadius;
    const std::size_t count = plain.x.size();
    const std::size_t particles = px.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!plain.mayBurn[i]) continue;
      const float qx = plain.x[i];
      const float qy = plain.y[i];
      if (!(qx > boxLeft && qx < boxRight && qy > boxTop && qy < boxBottom)) continue;
      for (std::size_t j = 0; j < particles; ++j) {
        const float dx = px[j] - qx;
        const float dy = py[j] - qy;
        if (dx * dx + dy * dy < limit) {
          plain.brick[i]->SetHp(0);
          break;
        }
      }
    }
  }

  // Every brick alive with its hit points.
  void ResetBricks() {
    for (q5::CBrick* brick : plain.brick) {
      brick->SetDead(false);
      brick->SetHp(3);
    }
  }
  std::vector<bool> Dead() const {
    std::vector<bool> dead;
    for (const q5::CBrick* brick : plain.brick) dead.push_back(brick->IsDead());
    return dead;
  }
  // Bricks that may burn inside the box (the ones that meet the distance loop).
  int InBox() const {
    int n = 0;
    for (std::size_t i = 0; i < plain.x.size(); ++i)
      n += plain.mayBurn[i] && plain.x[i] > boxLeft && plain.x[i] < boxRight && plain.y[i] > boxTop &&
           plain.y[i] < boxBottom;
    return n;
  }

  bool SameOutcome(const char* name) {
    ResetBricks();
    RunFlame();
    const std::vector<bool> project = Dead();
    ResetBricks();
    RunArrays();
    const std::vector<bool> arrays = Dead();
    int dead = 0;
    for (std::size_t i = 0; i < project.size(); ++i) {
      if (project[i] != arrays[i]) return false;
      dead += project[i] ? 1 : 0;
    }
    std::printf("%s: %zu bricks, %zu particles, %d in the box, %d burnt, the same in both\n", name, project.size(),
                px.size(), InBox(), dead);
    return dead > 0 && dead < static_cast<int>(project.size());
  }

  bool ok = false;
  std::unique_ptr<q5::CLevel> level;
  q5::CBoardPtrT board;
  boost::intrusive_ptr<q5::CFlameThrowerEffect> flame;
  PlainBricks plain;
  std::vector<float> px, py;
  float boxLeft = 0.0f, boxRight = 0.0f, boxTop = 0.0f, boxBottom = 0.0f;
};

// The scene is built once; each layout is checked when it is laid.
std::unique_ptr<Scene>& Current() {
  static std::unique_ptr<Scene> scene;
  return scene;
}

Scene* SceneFor(bool among) {
  std::unique_ptr<Scene>& scene = Current();
  static int layout = -1;
  if (!scene) scene = std::make_unique<Scene>();
  if (scene->ok && layout != static_cast<int>(among)) {
    scene->Lay(among);
    layout = static_cast<int>(among);
    if (!scene->SameOutcome(among ? "among" : "spread")) scene->ok = false;
  }
  return scene.get();
}

void RunBurn(benchmark::State& state, bool among) {
  const int64_t mode = state.range(0);
  Scene* scene = SceneFor(among);
  if (!scene->ok) {
    state.SkipWithError("the scene did not build, or the flame and the arrays disagree");
    return;
  }
  for (auto _ : state) {
    if (mode == 0)
      scene->RunFlame();
    else if (mode == 2)
      scene->RunFlameReadingPlaces();
    else
      scene->RunArrays();
    benchmark::ClobberMemory();
  }
  state.SetLabel(mode == 0 ? "flame" : mode == 2 ? "flame, places read afresh" : "arrays");
}
void BM_Among(benchmark::State& state) { RunBurn(state, true); }
void BM_Spread(benchmark::State& state) { RunBurn(state, false); }
BENCHMARK(BM_Among)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spread)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The scene goes before the process's singletons it uses.
  Current().reset();
  return 0;
}
