#pragma once
// Calls from the program into Lua: a Lua function found by its dotted global name, called in
// protected mode with up to ten arguments pushed by the engine's pushers, with an optional
// result converted back by the engine's parameter rules. Failures are reported through the
// host; the Lua stack is left as it was found on every path.
//
//   sbind::CallLuaFunction(host, "CreateScript", "level_init");
//   auto window = sbind::CallLuaFunction<WindowPtr>(host, "help_window.fill_bonus_info_window", w, name);

#include "script/sbind/Declare.h"

#include <type_traits>
#include <utility>

namespace sbind {

// Reads the value at a dotted path from the table at `table` (metamethods apply; each part but
// the last must lead to a table or a full userdata). True with the value pushed when it is not
// nil; false with nothing pushed.
bool GetLuaGlobalByPath(lua_State* L, const char* name, int table = LUA_GLOBALSINDEX);

namespace impl {

// Pushes the function found under the name, looked up in protected mode; false (after a report,
// stack unchanged) when it is missing or the lookup failed.
bool PushLuaFunction(CHost& host, const char* name);
// The text of the error value on the top of the stack (left there): the message, or
// "(error object is a <type> value)" for a value that is not text.
std::string ErrorValueText(lua_State* L);
// Calls the function below the arguments; false (after a report, stack back at `top`) when the
// call failed.
bool FinishLuaCall(CHost& host, const char* name, int top, int arguments, int results);
// Reports an argument that pushed nothing; the stack goes back to `top`.
void ReportUnpushedArgument(CHost& host, const char* name, int top);
// Reports a result that does not convert; pops it.
void ReportUnconvertibleResult(CHost& host, int top);

template <class A>
bool PushArgument(CHost& host, lua_State* L, const A& value) {
  return Result<A>::Push(host, L, value) == 1;
}

}  // namespace impl

// Calls the Lua function `name` with the arguments; R is void or the type of the one result,
// which is R{} when the call or the conversion fails.
template <class R = void, class... A>
R CallLuaFunction(CHost& host, const char* name, A... args) {
  static_assert(sizeof...(A) <= 10, "at most ten arguments");
  static_assert(!impl::kIsText<R>, "a text result would not outlive the Lua string; take a bound string class");
  lua_State* L = host.GetLuaState();
  const int top = lua_gettop(L);
  if (!impl::PushLuaFunction(host, name)) {
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  // Temporaries made while converting a value result live only until it is copied out; one a
  // pointer result points at stays until the host is destroyed.
  const std::size_t holders = host.GetImplicitHolderCount();
  impl::ImplicitHolderScope scope(host);
  if (!(impl::PushArgument(host, L, args) && ...)) {
    impl::ReportUnpushedArgument(host, name, top);
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  constexpr int kResults = std::is_void_v<R> ? 0 : 1;
  if (!impl::FinishLuaCall(host, name, top, static_cast<int>(sizeof...(A)), kResults)) {
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  if constexpr (std::is_void_v<R>) {
    lua_settop(L, top);
  } else {
    using P = impl::Param<R>;
    const int index = lua_gettop(L);
    R result{};
    if (P::Match(host, L, index, true) >= impl::kNoMatch) {
      impl::ReportUnconvertibleResult(host, top);
      return result;
    }
    typename P::Holder held{};
    if (P::Extract(host, L, index, held)) result = P::Get(held);
    if constexpr (std::is_pointer_v<R>) host.KeepImplicitHolders(holders);
    lua_settop(L, top);
    return result;
  }
}

}  // namespace sbind
