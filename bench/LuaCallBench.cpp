// A bound free function with two numeric arguments against the same function written by hand
// as a lua_CFunction, both called from a Lua loop.
#include "script/sbind/Sbind.h"

#include <benchmark/benchmark.h>

namespace {

double Add(double a, double b) { return a + b; }

int RawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

constexpr int kCallsPerRun = 1000;

// Runs `name` kCallsPerRun times per iteration from a compiled Lua loop.
void CallFromLua(benchmark::State& state, const char* name) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  {
    sbind::CHost host(L);
    auto* ns = sbind::CreateNamespace("bench");
    ns->AddFunction(sbind::NewFunctionClass("bound_add", &Add));
    host.Register(ns);
    lua_pushcfunction(L, &RawAdd);
    lua_setglobal(L, "raw_add");
    const std::string chunk = std::string("local f = ") + name +
                              "\nreturn function() local s = 0 for i = 1, " + std::to_string(kCallsPerRun) +
                              " do s = f(s, i) end return s end";
    if (luaL_dostring(L, chunk.c_str()) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
    } else {
      for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
      }
      state.SetItemsProcessed(state.iterations() * kCallsPerRun);
    }
  }
  lua_close(L);
}

void BM_HandWrittenCFunction(benchmark::State& state) { CallFromLua(state, "raw_add"); }
void BM_BoundFreeFunction(benchmark::State& state) { CallFromLua(state, "bench.bound_add"); }

BENCHMARK(BM_HandWrittenCFunction);
BENCHMARK(BM_BoundFreeFunction);

}  // namespace

BENCHMARK_MAIN();
