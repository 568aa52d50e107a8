// Bound calls against the same operations written by hand in the fast form a Lua C programmer
// uses: the class metatable and the field names held as upvalues of the C functions (an object
// is checked by comparing its metatable with the upvalue, a key by comparing the interned
// string), so no call looks anything up by name. Every loop runs compiled Lua in one program;
// before timing, each benchmark runs its own loop and its counterpart's once and refuses to time
// when the two sums differ.
//
// Pairs (project / baseline):
//   free function:  bench.bound_add(s, i)        / raw_add(s, i)
//   method:         o.Add(s, i) on a bound object / o:Add(s, i) through a hand-written "__index"
//                   function that serves methods and properties (the shape of a bound class);
//                   the methods-only form ("__index" is the table of methods) is reported too,
//                   and is the fast form a bound method call is held to (at most 1.5x its time)
//   property read:  o.value                      / o.value through the same hand-written "__index"
//
// On a busy machine single runs vary widely; compare the minima of interleaved repetitions:
//   lua_call_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
#include "script/sbind/Sbind.h"

#include <benchmark/benchmark.h>

#include <new>
#include <string>

namespace {

double Add(double a, double b) { return a + b; }

int RawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

// The object of the method and property benchmarks.
struct Accumulator {
  double value = 0.5;
  double Add(double a, double b) const { return a + b + value; }
};

// The object at index 1 when its metatable is the one at upvalue 1, else a Lua error.
Accumulator* CheckRaw(lua_State* L) {
  if (lua_getmetatable(L, 1) && lua_rawequal(L, -1, lua_upvalueindex(1))) {
    lua_pop(L, 1);
    return static_cast<Accumulator*>(lua_touserdata(L, 1));
  }
  luaL_typerror(L, 1, "Accumulator");
  return nullptr;
}

// o:Add(a, b). Upvalue 1: the class metatable.
int RawMethodAdd(lua_State* L) {
  Accumulator* self = CheckRaw(L);
  lua_pushnumber(L, self->Add(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}

// "__index" of a class with a property and a method. Upvalues: the metatable, the key "value",
// the key "Add" and the method closure.
int RawIndex(lua_State* L) {
  Accumulator* self = CheckRaw(L);
  if (lua_rawequal(L, 2, lua_upvalueindex(2))) {
    lua_pushnumber(L, self->value);
    return 1;
  }
  if (lua_rawequal(L, 2, lua_upvalueindex(3))) {
    lua_pushvalue(L, lua_upvalueindex(4));
    return 1;
  }
  return 0;
}

void NewRawObject(lua_State* L, int metatable, const char* global) {
  new (lua_newuserdata(L, sizeof(Accumulator))) Accumulator();
  lua_pushvalue(L, metatable);
  lua_setmetatable(L, -2);
  lua_setglobal(L, global);
}

void RegisterRaw(lua_State* L) {
  lua_pushcfunction(L, &RawAdd);
  lua_setglobal(L, "raw_add");

  // Methods and properties: "__index" is a function.
  lua_newtable(L);
  const int metatable = lua_gettop(L);
  lua_pushvalue(L, metatable);
  lua_pushliteral(L, "value");
  lua_pushliteral(L, "Add");
  lua_pushvalue(L, metatable);
  lua_pushcclosure(L, &RawMethodAdd, 1);
  lua_pushcclosure(L, &RawIndex, 4);
  lua_setfield(L, metatable, "__index");
  NewRawObject(L, metatable, "raw_object");
  lua_pop(L, 1);

  // Methods alone: "__index" is the table of methods.
  lua_newtable(L);
  const int methodsMetatable = lua_gettop(L);
  lua_newtable(L);
  lua_pushvalue(L, methodsMetatable);
  lua_pushcclosure(L, &RawMethodAdd, 1);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, methodsMetatable, "__index");
  NewRawObject(L, methodsMetatable, "raw_methods_object");
  lua_pop(L, 1);
}

constexpr int kCallsPerRun = 1000;

// One state with the bound and the hand-written forms.
class Bench {
 public:
  Bench() : L(luaL_newstate()) {
    luaL_openlibs(L);
    m_Host = new sbind::CHost(L);
    auto* ns = sbind::CreateNamespace("bench");
    ns->AddFunction(sbind::NewFunctionClass("bound_add", &Add));
    ns->AddClass(sbind::Class<Accumulator>("Accumulator")
                     .Ctor<>()
                     .Member("value", &Accumulator::value)
                     .Def("Add", &Accumulator::Add));
    m_Host->Register(ns);
    RegisterRaw(L);
    luaL_dostring(L, "bound_object = bench.Accumulator()");
  }
  ~Bench() {
    lua_close(L);
    delete m_Host;
  }

  // Compiles a loop running `body` (with the counter i and the sum s in scope) kCallsPerRun
  // times and leaves it on the stack; false with the message in `error` when it does not load.
  bool Compile(const std::string& prelude, const std::string& body, std::string& error) {
    const std::string chunk = prelude + "\nreturn function() local s = 0 for i = 1, " +
                              std::to_string(kCallsPerRun) + " do " + body + " end return s end";
    if (luaL_dostring(L, chunk.c_str()) == 0) return true;
    error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return false;
  }
  // Runs the loop at the index; false with the message when it raises.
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

struct Form {
  const char* prelude;
  const char* body;
};

// Times `timed`; first checks that it and `other` give the same sum.
void RunPair(benchmark::State& state, const Form& timed, const Form& other) {
  Bench bench;
  std::string error;
  double timedSum = 0, otherSum = 0;
  if (!bench.Compile(timed.prelude, timed.body, error) || !bench.Compile(other.prelude, other.body, error) ||
      !bench.RunOnce(-2, timedSum, error) || !bench.RunOnce(-1, otherSum, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (timedSum != otherSum) {
    state.SkipWithError(("the two forms disagree: " + std::to_string(timedSum) + " against " +
                         std::to_string(otherSum))
                            .c_str());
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

const Form kHandFunction{"local f = raw_add", "s = f(s, i)"};
const Form kBoundFunction{"local f = bench.bound_add", "s = f(s, i)"};
const Form kHandMethod{"local o = raw_object", "s = o:Add(s, i)"};
const Form kHandMethodTable{"local o = raw_methods_object", "s = o:Add(s, i)"};
const Form kBoundMethod{"local o = bound_object", "s = o.Add(s, i)"};
const Form kHandProperty{"local o = raw_object", "s = s + o.value"};
const Form kBoundProperty{"local o = bound_object", "s = s + o.value"};

void BM_FreeFunction_HandWritten(benchmark::State& state) { RunPair(state, kHandFunction, kBoundFunction); }
void BM_FreeFunction_Bound(benchmark::State& state) { RunPair(state, kBoundFunction, kHandFunction); }
void BM_Method_HandWritten(benchmark::State& state) { RunPair(state, kHandMethod, kBoundMethod); }
void BM_Method_HandWrittenMethodsOnly(benchmark::State& state) { RunPair(state, kHandMethodTable, kBoundMethod); }
void BM_Method_Bound(benchmark::State& state) { RunPair(state, kBoundMethod, kHandMethod); }
void BM_PropertyRead_HandWritten(benchmark::State& state) { RunPair(state, kHandProperty, kBoundProperty); }
void BM_PropertyRead_Bound(benchmark::State& state) { RunPair(state, kBoundProperty, kHandProperty); }

BENCHMARK(BM_FreeFunction_HandWritten);
BENCHMARK(BM_FreeFunction_Bound);
BENCHMARK(BM_Method_HandWritten);
BENCHMARK(BM_Method_HandWrittenMethodsOnly);
BENCHMARK(BM_Method_Bound);
BENCHMARK(BM_PropertyRead_HandWritten);
BENCHMARK(BM_PropertyRead_Bound);

}  // namespace

BENCHMARK_MAIN();
