// The table "std": 21 functions and the two string classes.
#include "bindings/framework/StdBindings.h"

#include "bindings/framework/StdStrings.h"
#include "framework/core/Random.h"
#include "script/sbind/Declare.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace wz::bindings {

namespace {

// The maths functions of std are overloaded for several floating types, so their addresses cannot
// be taken without choosing one. These wrappers fix the double form, which matches Lua's numbers.
double Abs(double x) { return std::fabs(x); }
// An argument outside -1 to 1 gives NaN, not a Lua error.
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
// The y argument comes first, and both signs count: atan2(1, -1) is about 2.356, while atan of the
// quotient -1 is about -0.785.
double Atan2(double y, double x) { return std::atan2(y, x); }
// nil is the empty text, which reads as 0.
double Atof(const char* text) { return text ? std::atof(text) : 0.0; }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double Cosh(double x) { return std::cosh(x); }
double Sinh(double x) { return std::sinh(x); }
double Tanh(double x) { return std::tanh(x); }
double Exp(double x) { return std::exp(x); }
// Rounds towards minus infinity, so -1.5 becomes -2, where Ceil gives -1.
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Pow(double x, double y) { return std::pow(x, y); }
// Returns the generator's raw number, without the reduction by kRandMax that MathRandom applies.
int Rand() { return wz::misc::Rand(); }
// A negative seed wraps to unsigned: -1 becomes 4294967295.
void SRand(int seed) { wz::misc::SRand(static_cast<std::uint32_t>(seed)); }
double Sqrt(double x) { return std::sqrt(x); }

// An integer argument of math.random and math.randomseed: truncated, its low 32 bits.
int CheckInt(lua_State* L, int index) {
  // A value that is not a number raises a Lua error here. Large values wrap: 4294967297 becomes 1,
  // and 3000000000 becomes -1294967296.
  return static_cast<int>(static_cast<std::uint32_t>(sbind::impl::TruncateToInt64(luaL_checknumber(L, index))));
}

// Lua's own math.random over the framework's generator: r = (rand() % 32767) / 32767, and
// floor(r * u) + 1 or floor(r * (u - l + 1)) + l for the integer forms.
int MathRandom(lua_State* L) {
  // The remainder is at most kRandMax - 1, so r stays below 1 and the integer forms cannot exceed
  // their upper bound. The draw comes before the arguments are checked, so even a failing call
  // advances the generator.
  const double r = static_cast<double>(wz::misc::Rand() % wz::misc::kRandMax) / wz::misc::kRandMax;
  // The count includes an explicit nil, so math.random(nil) takes the one-argument path and fails
  // in CheckInt.
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      const int u = CheckInt(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      // With u = 6, r = 0.5 gives floor(3) + 1 = 4, and the largest r gives 5 + 1 = 6.
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      const int l = CheckInt(L, 1);
      const int u = CheckInt(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // Widening u to double first keeps u - l + 1 from overflowing int when the bounds are far
      // apart. With l = -2, u = 2 and r = 0.5: floor(2.5) - 2 = 0.
      lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int MathRandomSeed(lua_State* L) {
  // The seed passes through CheckInt, so 1.9 seeds the same sequence as 1.
  wz::misc::SRand(static_cast<std::uint32_t>(CheckInt(L, 1)));
  return 0;
}

void ReplaceMathRandom(lua_State* L) {
  lua_getglobal(L, "math");
  // Without the maths library the global is not a table, and nothing is replaced.
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, &MathRandom);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, &MathRandomSeed);
    lua_setfield(L, -2, "randomseed");
  }
  // Removes whatever lua_getglobal pushed, table or not, so the stack ends as it began.
  lua_pop(L, 1);
}

}  // namespace

void RegisterStdBindings(sbind::CHost& host) {
  auto* ns = sbind::CreateNamespace("std");
  ns->Merge(RegisterStringClass("string"));
  ns->Merge(RegisterWStringClass("wstring"));
  ns->AddFunction(sbind::NewFunctionClass("abs", &Abs))
      ->AddFunction(sbind::NewFunctionClass("acos", &Acos))
      ->AddFunction(sbind::NewFunctionClass("asin", &Asin))
      ->AddFunction(sbind::NewFunctionClass("atan", &Atan))
      ->AddFunction(sbind::NewFunctionClass("atan2", &Atan2))
      ->AddFunction(sbind::NewFunctionClass("atof", &Atof))
      ->AddFunction(sbind::NewFunctionClass("ceil", &Ceil))
      ->AddFunction(sbind::NewFunctionClass("cos", &Cos))
      ->AddFunction(sbind::NewFunctionClass("sin", &Sin))
      ->AddFunction(sbind::NewFunctionClass("tan", &Tan))
      ->AddFunction(sbind::NewFunctionClass("cosh", &Cosh))
      ->AddFunction(sbind::NewFunctionClass("sinh", &Sinh))
      ->AddFunction(sbind::NewFunctionClass("tanh", &Tanh))
      ->AddFunction(sbind::NewFunctionClass("exp", &Exp))
      ->AddFunction(sbind::NewFunctionClass("floor", &Floor))
      ->AddFunction(sbind::NewFunctionClass("log", &Log))
      ->AddFunction(sbind::NewFunctionClass("log10", &Log10))
      ->AddFunction(sbind::NewFunctionClass("pow", &Pow))
      ->AddFunction(sbind::NewFunctionClass("rand", &Rand))
      ->AddFunction(sbind::NewFunctionClass("srand", &SRand))
      ->AddFunction(sbind::NewFunctionClass("sqrt", &Sqrt));
  host.Register(ns);
  // This edits Lua's own math table directly, outside the namespace handed to the host.
  ReplaceMathRandom(host.GetLuaState());
}

}  // namespace wz::bindings
