// What the per-frame processor-time limit of a level's scripts costs the shipped levels: each
// level of the shipped campaigns ("properties/campaigns/*.zcp") started as the game starts it, then
// the script work of one frame (a new budget period and the helpers' pass over the level's
// threads, "ManageThreads") timed with the limit on, and the same level's frame with the limit
// off (the instruction budget, the charged calls and the allocator as they are). Before timing,
// both forms run 50 frames and must leave the level's script state the same (the number of its
// globals and no report), or the run stops. Goal: the limit at most 1.05x.
//
//   BM_LevelScriptFrame/<level>/limit:1   the frame with the limit
//   BM_LevelScriptFrame/<level>/limit:0   the frame without it
// <level> counts every level of every shipped campaign, the campaigns in file-name order.
//
//   BM_LabelsFrame/level    a level thread making 10,000 short labels a frame
//                           (string.format('Brick %d: %d points', i, i * 10 + F)), on the level's
//                           host with its limits, as the level's update runs its scripts
//   BM_LabelsFrame/plain    the same script and the same helpers on a bare Lua 5.1 state (the same
//                           library, luaL_openlibs), ManageThreads called with lua_pcall
//   BM_LabelsFrame/pair     both in one run, a frame of each by turns (which goes first alternates),
//                           so that both meet the same machine: a loaded machine's slow spells
//                           fall on both alike
// Both run 20 frames first and must hold the same labels, or the run stops. Each frame is timed
// on the process's processor clock; "median_ms" and "worst_ms" are of the timed frames ("level_ms"
// and "plain_ms", medians, and "ratio", of those, in the pair). Goal: the level's median at most
// 1.5x the plain state's.
//
// Run: scripts/build Release -j3 level_script_frame_bench && build/release/bench/level_script_frame_bench
//      --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// "--frames=<n>" times exactly n frames of each, so that instruction counts (valgrind
// --tool=callgrind --toggle-collect='q5::CLevelScriptRunner::ManageThreads()'
// --toggle-collect='wz::lua::CLua::StartBudgetPeriod()') compare the two forms on a loaded machine.
// "--frame-time=<ms>" gives the labels level that time limit a frame in place of the game's, so that
// it is not stopped where everything runs many times slower (under callgrind).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"
#include "framework/base/TextConv.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelScriptRunner.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/support/TestPaths.h"

namespace {

// The labels level's time limit a frame, in milliseconds; 0: the game's.
double g_LabelsFrameTimeMs = 0;

// The shipped levels, read once from the data folder's campaigns (kept with their campaigns).
std::vector<q5::le::CLevelData*>& ShippedLevels() {
  static std::vector<std::unique_ptr<q5::le::CCampaign>> campaigns;
  static std::vector<q5::le::CLevelData*> levels = [] {
    std::vector<q5::le::CLevelData*> found;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(WZ_DATA_DIR) / "properties" / "campaigns"))
      if (entry.path().extension() == ".zcp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      auto campaign = std::make_unique<q5::le::CCampaign>();
      if (!campaign->Load(file.wstring(), true)) continue;
      for (unsigned i = 0; i < campaign->EnumLevels(); ++i) {
        q5::le::CLevelData* level = campaign->GetLevel(static_cast<int>(i));
        level->GetContent();
        found.push_back(level);
      }
      campaigns.push_back(std::move(campaign));
    }
    return found;
  }();
  return levels;
}

class Scene : public wz::bench::GameScene {
 public:
  Scene(const q5::le::CLevelData& record, bool limit) {
    wz::core::SetApplicationServices(this);
    ok = OpenScriptedLevel(WZ_HELPERS_LUA, record, level) && level->GetLua();
    if (ok) level->GetLua()->SetTimeLimit(limit ? q5::LevelScriptFrameTime() : 0.0);
  }
  ~Scene() override {
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // The script work of one frame, as the level's update runs it.
  void Frame() {
    level->GetLua()->StartBudgetPeriod();
    q5::CLevelScriptRunner::Instance().ManageThreads();
  }
  // The number of globals of the level's state.
  int Globals() {
    lua_State* L = level->GetLua()->GetLuaState();
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
      lua_pop(L, 1);
      ++count;
    }
    return count;
  }

  bool ok = false;
  std::unique_ptr<q5::CLevel> level;
};

// The level script of the labels frame: its own thread, which makes the labels and waits a frame.
const char kLabelsScript[] =
    "labels = {} frame = 0 "
    "function Labels() while true do frame = frame + 1 local F = frame "
    "for i = 1, 10000 do labels[i] = string.format('Brick %d: %d points', i, i * 10 + F) end Wait(0) end end "
    "CreateScript('Labels')";

// What the labels are after a frame: the frame, their count and the first and last.
std::string LabelsSeen(lua_State* L) {
  const char kSeen[] = "return frame .. ' ' .. #labels .. ' ' .. labels[1] .. ' ' .. labels[#labels]";
  if (luaL_loadstring(L, kSeen) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    lua_pop(L, 1);
    return "<none>";
  }
  const std::string seen = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
  lua_pop(L, 1);
  return seen;
}

// The labels script on a bare state, with the same helpers.
struct PlainLabels {
  PlainLabels() : L(luaL_newstate()) {
    luaL_openlibs(L);
    ok = luaL_dofile(L, WZ_HELPERS_LUA) == 0 && luaL_dostring(L, kLabelsScript) == 0;
  }
  ~PlainLabels() { lua_close(L); }
  void Frame() {
    lua_getglobal(L, "ManageThreads");
    if (lua_pcall(L, 0, 0, 0) != 0) {
      ok = false;
      lua_pop(L, 1);
    }
  }
  lua_State* L;
  bool ok = false;
};

// The same on a level's host: the record holds the script.
class LabelsScene : public wz::bench::GameScene {
 public:
  LabelsScene() {
    wz::core::SetApplicationServices(this);
    const std::string xml = std::string("<?xml version=\"1.0\"?><level script=\"") + kLabelsScript + "\"><layer></layer></level>";
    ok = record.LoadContent(xml.data(), xml.size()) && OpenScriptedLevel(WZ_HELPERS_LUA, record, level) && level->GetLua();
    if (ok && g_LabelsFrameTimeMs > 0) level->GetLua()->SetTimeLimit(g_LabelsFrameTimeMs);
  }
  ~LabelsScene() override {
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }
  void Frame() {
    level->GetLua()->StartBudgetPeriod();
    q5::CLevelScriptRunner::Instance().ManageThreads();
  }
  q5::le::CLevelData record;
  std::unique_ptr<q5::CLevel> level;
  bool ok = false;
};

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median of `times`, which it sorts.
double Median(std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Times `frame` once per iteration on the process's processor clock and reports the median and
// the worst frame.
template <class Frame>
void TimeFrames(benchmark::State& state, Frame&& frame) {
  std::vector<double> times;
  for (auto _ : state) {
    const double start = ProcessCpuMs();
    frame();
    times.push_back(ProcessCpuMs() - start);
  }
  if (times.empty()) return;
  state.counters["median_ms"] = Median(times);
  state.counters["worst_ms"] = times.back();
}

void BM_LabelsFrame(benchmark::State& state) {
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  std::string seen[2];
  {
    LabelsScene scene;
    PlainLabels plain;
    for (int frame = 0; scene.ok && plain.ok && frame < 20; ++frame) {
      scene.Frame();
      plain.Frame();
    }
    if (scene.ok) seen[0] = LabelsSeen(scene.level->GetLua()->GetLuaState());
    if (plain.ok) seen[1] = LabelsSeen(plain.L);
  }
  const bool reported = !wz::window::TakeRecordedMessageBoxes().empty();
  if (seen[0].empty() || seen[0] != seen[1] || reported) {
    std::fprintf(stderr, "the level and the plain state differ: \"%s\" and \"%s\"%s\n", seen[0].c_str(),
                 seen[1].c_str(), reported ? ", a report" : "");
    state.SkipWithError("the level and the plain state differ");
    return;
  }
  if (state.range(0) == 2) {
    LabelsScene scene;
    PlainLabels plain;
    std::vector<double> times[2];
    bool levelFirst = true;
    for (auto _ : state) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool level = (turn == 0) == levelFirst;
        const double start = ProcessCpuMs();
        if (level) {
          scene.Frame();
        } else {
          plain.Frame();
        }
        times[level ? 0 : 1].push_back(ProcessCpuMs() - start);
      }
      levelFirst = !levelFirst;
    }
    if (!wz::window::TakeRecordedMessageBoxes().empty() || !plain.ok) state.SkipWithError("a form reported");
    if (times[0].empty()) return;
    const double medians[2] = {Median(times[0]), Median(times[1])};
    state.counters["level_ms"] = medians[0];
    state.counters["plain_ms"] = medians[1];
    state.counters["ratio"] = medians[0] / medians[1];
  } else if (state.range(0) != 0) {
    LabelsScene scene;
    TimeFrames(state, [&scene] { scene.Frame(); });
    if (!wz::window::TakeRecordedMessageBoxes().empty()) state.SkipWithError("the level reported");
  } else {
    PlainLabels plain;
    TimeFrames(state, [&plain] { plain.Frame(); });
  }
}

void BM_LevelScriptFrame(benchmark::State& state) {
  const std::vector<q5::le::CLevelData*>& levels = ShippedLevels();
  const std::size_t index = static_cast<std::size_t>(state.range(0));
  if (index >= levels.size()) {
    state.SkipWithError("no such shipped level");
    return;
  }
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  int globals[2] = {0, 0};
  for (int form = 0; form < 2; ++form) {
    Scene check(*levels[index], form == 0);
    for (int frame = 0; frame < 50; ++frame) check.Frame();
    globals[form] = check.ok ? check.Globals() : -1;
  }
  const bool reported = !wz::window::TakeRecordedMessageBoxes().empty();
  if (globals[0] != globals[1] || globals[0] <= 0 || reported) {
    std::fprintf(stderr, "the two forms differ: %d and %d globals%s\n", globals[0], globals[1],
                 reported ? ", a report" : "");
    state.SkipWithError("the two forms differ");
    return;
  }
  Scene scene(*levels[index], state.range(1) != 0);
  for (auto _ : state) scene.Frame();
  state.SetLabel(wz::misc::WideToAnsi(levels[index]->GetName()));
}

}  // namespace

// One benchmark for each level the shipped campaigns hold, with the limit and without it.
int main(int argc, char** argv) {
  const long frames = wz::bench::TakeFramesArgument(argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--frame-time=", 13) == 0) {
      g_LabelsFrameTimeMs = std::strtod(argv[i] + 13, nullptr);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<q5::le::CLevelData*>& levels = ShippedLevels();
  if (levels.empty()) {
    std::fprintf(stderr, "level script frame: no shipped level could be read\n");
    return 1;
  }
  std::fprintf(stderr, "level script frame: %zu shipped levels\n", levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i)
    for (int limit : {1, 0}) {
      benchmark::internal::Benchmark* bench =
          benchmark::RegisterBenchmark("BM_LevelScriptFrame", BM_LevelScriptFrame)
              ->Args({static_cast<std::int64_t>(i), limit})
              ->ArgNames({"level", "limit"})
              ->Unit(benchmark::kNanosecond);
      if (frames > 0) bench->Iterations(frames);
    }
  for (int level : {1, 0, 2}) {
    benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(level == 2   ? "BM_LabelsFrame/pair"
                                                                         : level == 1 ? "BM_LabelsFrame/level"
                                                                                      : "BM_LabelsFrame/plain",
                                                                         BM_LabelsFrame)
                                                ->Arg(level)
                                                ->MeasureProcessCPUTime()
                                                ->Unit(benchmark::kMillisecond);
    if (frames > 0) bench->Iterations(frames);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
