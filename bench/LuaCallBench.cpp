// Bound calls against the same operations written by hand as lua_CFunctions, all run from a
// compiled Lua loop in one program: a free function with two numeric arguments, a method call
// on a userdata, and a property read.
#include "script/sbind/Sbind.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

const char kRawClass[] = "bench.RawAccumulator";

// The hand-written class: "__index" is a function that knows the field and the method, as a
// class with both needs. The method is called with the colon syntax and checks the userdata and
// both numbers.
int RawMethodAdd(lua_State* L) {
  auto* self = static_cast<Accumulator*>(luaL_checkudata(L, 1, kRawClass));
  lua_pushnumber(L, self->Add(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}

const char kRawMethodsClass[] = "bench.RawMethodsAccumulator";

int RawMethodsAdd(lua_State* L) {
  auto* self = static_cast<Accumulator*>(luaL_checkudata(L, 1, kRawMethodsClass));
  lua_pushnumber(L, self->Add(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}

// The hand-written property read: an "__index" that knows one field.
int RawIndex(lua_State* L) {
  auto* self = static_cast<Accumulator*>(luaL_checkudata(L, 1, kRawClass));
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "value") == 0) {
    lua_pushnumber(L, self->value);
    return 1;
  }
  if (std::strcmp(key, "Add") == 0) {
    lua_pushcfunction(L, &RawMethodAdd);
    return 1;
  }
  return 0;
}

void RegisterRaw(lua_State* L) {
  lua_pushcfunction(L, &RawAdd);
  lua_setglobal(L, "raw_add");
  luaL_newmetatable(L, kRawClass);
  lua_pushcfunction(L, &RawIndex);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  auto* object = static_cast<Accumulator*>(lua_newuserdata(L, sizeof(Accumulator)));
  new (object) Accumulator();
  luaL_getmetatable(L, kRawClass);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "raw_object");
  // The leanest hand-written form for methods alone: "__index" is the table of methods.
  luaL_newmetatable(L, kRawMethodsClass);
  lua_newtable(L);
  lua_pushcfunction(L, &RawMethodsAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  object = static_cast<Accumulator*>(lua_newuserdata(L, sizeof(Accumulator)));
  new (object) Accumulator();
  luaL_getmetatable(L, kRawMethodsClass);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "raw_methods_object");
}

constexpr int kCallsPerRun = 1000;

// Runs `body` (with the loop counter i and the sum s in scope) kCallsPerRun times per iteration
// from a compiled Lua loop.
void RunLoop(benchmark::State& state, const std::string& prelude, const std::string& body) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  {
    sbind::CHost host(L);
    auto* ns = sbind::CreateNamespace("bench");
    ns->AddFunction(sbind::NewFunctionClass("bound_add", &Add));
    ns->AddClass(sbind::Class<Accumulator>("Accumulator")
                     .Ctor<>()
                     .Member("value", &Accumulator::value)
                     .Def("Add", &Accumulator::Add));
    host.Register(ns);
    RegisterRaw(L);
    const std::string chunk = prelude + "\nreturn function() local s = 0 for i = 1, " + std::to_string(kCallsPerRun) +
                              " do " + body + " end return s end";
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

void BM_HandWrittenCFunction(benchmark::State& state) { RunLoop(state, "local f = raw_add", "s = f(s, i)"); }
void BM_BoundFreeFunction(benchmark::State& state) { RunLoop(state, "local f = bench.bound_add", "s = f(s, i)"); }

void BM_HandWrittenMethodCall(benchmark::State& state) {
  RunLoop(state, "local o = raw_object", "s = o:Add(s, i)");
}
void BM_HandWrittenMethodCallTableIndex(benchmark::State& state) {
  RunLoop(state, "local o = raw_methods_object", "s = o:Add(s, i)");
}
void BM_BoundMethodCall(benchmark::State& state) {
  RunLoop(state, "local o = bench.Accumulator()", "s = o.Add(s, i)");
}

void BM_HandWrittenPropertyRead(benchmark::State& state) {
  RunLoop(state, "local o = raw_object", "s = s + o.value");
}
void BM_BoundPropertyRead(benchmark::State& state) {
  RunLoop(state, "local o = bench.Accumulator()", "s = s + o.value");
}

BENCHMARK(BM_HandWrittenCFunction);
BENCHMARK(BM_BoundFreeFunction);
BENCHMARK(BM_HandWrittenMethodCall);
BENCHMARK(BM_HandWrittenMethodCallTableIndex);
BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_HandWrittenPropertyRead);
BENCHMARK(BM_BoundPropertyRead);

}  // namespace

BENCHMARK_MAIN();
