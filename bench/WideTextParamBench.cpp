// A bound function taking `const std::wstring&` called from Lua with a plain Lua string (the
// engine builds a temporary std.wstring through its constructor from a text, on a host with the
// framework's tables), against a hand-written lua_CFunction that converts the same Lua string with
// the framework's own conversion and does the same work. Texts of 8, 64 and 512 bytes, with a
// two-byte character in each. Before timing, each benchmark runs its loop and its counterpart's
// once and refuses to time when the two sums differ.
//
// On a busy machine single runs vary widely; compare the minima of interleaved repetitions:
//   wide_text_param_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
#include "bindings/framework/FrameworkBindings.h"
#include "framework/base/TextConv.h"
#include "script/sbind/Sbind.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kCallsPerRun = 1000;

// The work on the text: its length and its last character.
double Weigh(const std::wstring& text) {
  return static_cast<double>(text.size()) + (text.empty() ? 0.0 : static_cast<double>(text.back()) / 65536.0);
}

int RawWeigh(lua_State* L) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  lua_pushnumber(L, Weigh(wz::misc::AnsiToWide(text, length)));
  return 1;
}

// A text of `bytes` bytes ending in "é".
std::string Text(int bytes) { return std::string(static_cast<std::size_t>(bytes - 2), 'a') + "\xc3\xa9"; }

class Bench {
 public:
  explicit Bench(int bytes) : L(luaL_newstate()), m_Host(new sbind::CHost(L)) {
    luaL_openlibs(L);
    wz::bindings::RegisterFrameworkBindings(*m_Host);
    auto* ns = sbind::CreateNamespace("bench");
    ns->AddFunction(sbind::NewFunctionClass("weigh", &Weigh));
    m_Host->Register(ns);
    lua_pushcfunction(L, &RawWeigh);
    lua_setglobal(L, "raw_weigh");
    lua_pushstring(L, Text(bytes).c_str());
    lua_setglobal(L, "text");
  }
  ~Bench() {
    lua_close(L);
    delete m_Host;
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Compiles the loop calling `function` with the text and leaves it on the stack.
  bool Compile(const char* function, std::string& error) {
    const std::string chunk = std::string("local f, t = ") + function +
                              ", text\nreturn function() local s = 0 for i = 1, " + std::to_string(kCallsPerRun) +
                              " do s = s + f(t) end return s end";
    if (luaL_dostring(L, chunk.c_str()) == 0) return true;
    error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return false;
  }
  bool RunOnce(int index, double& sum, std::string& error) {
    lua_pushvalue(L, index);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return false;
    }
    sum = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return true;
  }

  lua_State* L;

 private:
  sbind::CHost* m_Host;
};

void RunPair(benchmark::State& state, const char* timed, const char* other) {
  Bench bench(static_cast<int>(state.range(0)));
  std::string error;
  double timedSum = 0, otherSum = 0;
  if (!bench.Compile(timed, error) || !bench.Compile(other, error) || !bench.RunOnce(-2, timedSum, error) ||
      !bench.RunOnce(-1, otherSum, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (timedSum != otherSum || timedSum == 0) {
    state.SkipWithError(
        ("the two forms disagree: " + std::to_string(timedSum) + " against " + std::to_string(otherSum)).c_str());
    return;
  }
  lua_State* L = bench.L;
  lua_pop(L, 1);
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_WideText_HandWritten(benchmark::State& state) { RunPair(state, "raw_weigh", "bench.weigh"); }
void BM_WideText_Bound(benchmark::State& state) { RunPair(state, "bench.weigh", "raw_weigh"); }

BENCHMARK(BM_WideText_HandWritten)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_WideText_Bound)->Arg(8)->Arg(64)->Arg(512);

}  // namespace

BENCHMARK_MAIN();
