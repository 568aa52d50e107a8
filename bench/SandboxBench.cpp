// What the level sandbox costs a script: the same chunk run on a sandboxed host with its
// instruction budget (count hooks, the counting allocator, the budget-charging library calls and
// the bounded matcher) and on a plain Lua 5.1 state opened with luaL_openlibs, the form a Lua
// programmer writes without a sandbox. Before timing, each benchmark runs both once and refuses
// to time when their results differ.
//
// Pairs (sandbox / plain state), each one chunk per iteration:
//   loop:     arithmetic in a loop of 100,000 steps (the count hook's cost)
//   threads:  200 coroutines created and resumed three times (thread accounting)
//   tables:   10,000 small tables built and summed (the allocator's cost)
//   gsub:     "(%w+)=(%w+)" over a 20 KB text (the bounded matcher against Lua's own)
//   find:     500 searches of a plain word in a 20 KB text
//
// Compare the minima of interleaved repetitions on a busy machine:
//   sandbox_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include "script/Lua.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const char kLoop[] = "local s = 0 for i = 1, 100000 do s = s + i % 7 end return s";
const char kThreads[] =
    "local n = 0 local list = {} "
    "for i = 1, 200 do list[i] = coroutine.create(function() for k = 1, 3 do n = n + k coroutine.yield() end end) end "
    "for r = 1, 3 do for i = 1, 200 do coroutine.resume(list[i]) end end return n";
const char kTables[] =
    "local t = {} for i = 1, 10000 do t[i] = {x = i, y = i * 2} end "
    "local s = 0 for i = 1, #t do s = s + t[i].x + t[i].y end return s";
const char kGsub[] =
    "local parts = {} for i = 1, 2000 do parts[i] = 'k' .. i .. '=v' .. i end text = table.concat(parts, ' ') "
    "local r, n = string.gsub(text, '(%w+)=(%w+)', '%2=%1') return #r + n";
const char kFind[] =
    "local parts = {} for i = 1, 2000 do parts[i] = 'word' .. i end local text = table.concat(parts, ' ') "
    "local s = 0 for i = 1, 500 do s = s + string.find(text, 'word1999', 1, true) end return s";

// Runs a chunk and gives its number result, or -1 when it failed.
double RunPlain(lua_State* L, const char* chunk) {
  if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    lua_pop(L, 1);
    return -1.0;
  }
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

double RunSandboxed(wz::lua::CLua& host, const char* chunk) {
  lua_State* L = host.GetLuaState();
  if (luaL_loadstring(L, chunk) != 0 || host.ProtectedCall(0, 1) != 0) {
    lua_pop(L, 1);
    return -1.0;
  }
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

std::unique_ptr<wz::lua::CLua> MakeSandbox() {
  auto host = std::make_unique<wz::lua::CLua>(std::wstring(), false, wz::lua::CLua::Libraries::Sandbox);
  // Large enough for every chunk here; each run is a budget period of its own.
  host->SetInstructionBudget(100000000, "bench");
  return host;
}

struct PlainState {
  PlainState() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~PlainState() { lua_close(L); }
  lua_State* L;
};

bool SameResults(benchmark::State& state, const char* chunk) {
  PlainState plain;
  auto host = MakeSandbox();
  const double a = RunPlain(plain.L, chunk);
  const double b = RunSandboxed(*host, chunk);
  if (a < 0 || a != b) {
    state.SkipWithError(("results differ: " + std::to_string(a) + " / " + std::to_string(b)).c_str());
    return false;
  }
  return true;
}

void BM_Sandbox(benchmark::State& state, const char* chunk) {
  if (!SameResults(state, chunk)) return;
  auto host = MakeSandbox();
  for (auto _ : state) benchmark::DoNotOptimize(RunSandboxed(*host, chunk));
}

void BM_Plain(benchmark::State& state, const char* chunk) {
  if (!SameResults(state, chunk)) return;
  PlainState plain;
  for (auto _ : state) benchmark::DoNotOptimize(RunPlain(plain.L, chunk));
}

BENCHMARK_CAPTURE(BM_Sandbox, loop, kLoop);
BENCHMARK_CAPTURE(BM_Plain, loop, kLoop);
BENCHMARK_CAPTURE(BM_Sandbox, threads, kThreads);
BENCHMARK_CAPTURE(BM_Plain, threads, kThreads);
BENCHMARK_CAPTURE(BM_Sandbox, tables, kTables);
BENCHMARK_CAPTURE(BM_Plain, tables, kTables);
BENCHMARK_CAPTURE(BM_Sandbox, gsub, kGsub);
BENCHMARK_CAPTURE(BM_Plain, gsub, kGsub);
BENCHMARK_CAPTURE(BM_Sandbox, find, kFind);
BENCHMARK_CAPTURE(BM_Plain, find, kFind);

}  // namespace

BENCHMARK_MAIN();
