// A level script reading the hit points of 1,000 bricks: through the brick handles of
// "GetAllBricks" (every use checked against the live-brick registry) beside the same walk through
// the level's raw cursor "GetBricks".
//   BM_ScriptBrickWalk/handles  it = g_Level.GetAllBricks(); it.GetHp(), it.Next() until it.IsEnd()
//   BM_ScriptBrickWalk/cursor   c = g_Level.GetBricks(); c.Get().GetHp(), c.Next() until c.IsEnd()
// Before timing, both walks must give the same sum of hit points, or the run stops.
//
// Run: scripts/build Release -j3 safe_brick_bench && build/release/bench/safe_brick_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/GameBenchSupport.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "script/Lua.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kBricks = 1000;

const char kLevel[] = "<?xml version=\"1.0\"?><level mwb=\"4\"></level>";
const char kWalks[] =
    "function walk_handles() local it = g_Level.GetAllBricks() local sum = 0 "
    "while not it.IsEnd() do sum = sum + it.GetHp() it.Next() end return sum end "
    "function walk_cursor() local c = g_Level.GetBricks() local sum = 0 "
    "while not c.IsEnd() do sum = sum + c.Get().GetHp() c.Next() end return sum end";

class Scene : public wz::bench::GameScene {
 public:
  Scene() {
    wz::core::SetApplicationServices(this);
    q5::le::CLevelData record;
    ok = record.LoadContent(kLevel, sizeof kLevel - 1);
    ok = OpenScriptedLevel(WZ_HELPERS_LUA, record, level) && ok;
    for (int i = 0; i < kBricks; ++i) {
      q5::CBrickPtrT brick(new q5::CBrick(level.get()));
      wz::bench::MakeStaticBrick(*brick, 10.0f + 20.0f * (i % 50), 10.0f + 15.0f * (i / 50));
      brick->SetHp(1 + i % 3);
      level->AddBrick(brick);
    }
    ok = ok && level->GetLua() && level->GetLua()->Run(std::string(kWalks));
  }
  ~Scene() override {
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // Calls the walk and gives its sum; -1 when the call failed.
  double Walk(const char* name) {
    lua_State* L = level->GetLua()->GetLuaState();
    lua_getglobal(L, name);
    if (level->GetLua()->ProtectedCall(0, 1) != 0) {
      lua_pop(L, 1);
      return -1.0;
    }
    const double sum = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return sum;
  }

  bool ok = false;
  std::unique_ptr<q5::CLevel> level;
};

void BM_ScriptBrickWalk(benchmark::State& state, const char* walk) {
  Scene scene;
  const double handles = scene.Walk("walk_handles");
  const double cursor = scene.Walk("walk_cursor");
  if (!scene.ok || handles != cursor || handles <= 0.0) {
    std::fprintf(stderr, "the walks differ: handles %g, cursor %g\n", handles, cursor);
    state.SkipWithError("the walks differ");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(scene.Walk(walk));
  state.SetItemsProcessed(state.iterations() * kBricks);
}
BENCHMARK_CAPTURE(BM_ScriptBrickWalk, handles, "walk_handles")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScriptBrickWalk, cursor, "walk_cursor")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
