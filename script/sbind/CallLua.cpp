/*
 * Finds Lua values by dotted name and runs Lua functions in protected mode, turning failures into
 * host reports. PushLuaFunction leaves the function on the stack, the caller pushes the arguments
 * above it, and FinishLuaCall consumes both. The caller notes the stack height before the first
 * step, because the later failure paths cut the stack back to that `top`.
 */
#include "script/sbind/CallLua.h"

#include <string>
#include <string_view>

namespace sbind {

bool GetLuaGlobalByPath(lua_State* L, const char* name, int table) {
  if (table < 0 && table > LUA_REGISTRYINDEX) table = lua_gettop(L) + table + 1;
  std::string_view rest(name ? name : "");
  lua_pushvalue(L, table);
  for (;;) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    // The part has no zero byte after it, so its length is passed. For "a.b" the first turn reads
    // "a" from the table and the second reads "b" from that value.
    lua_pushlstring(L, part.data(), part.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) {
      if (!lua_isnil(L, -1)) return true;
      lua_pop(L, 1);
      return false;
    }
    // Tested before the next turn, where lua_gettable on nil, for instance, would raise an error.
    const int type = lua_type(L, -1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
      lua_pop(L, 1);
      return false;
    }
    rest.remove_prefix(dot + 1);
  }
}

namespace impl {

namespace {

// Runs the lookup under lua_pcall, so that a metamethod's error on the way is reported rather
// than raised outside any protected call. Argument: the name; result: the value or nil.
int LookupProtected(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  if (!GetLuaGlobalByPath(L, name, LUA_GLOBALSINDEX)) lua_pushnil(L);
  return 1;
}

// Reports the error value at the top and pops everything down to `top`.
void ReportCallError(CHost& host, lua_State* L, int top) {
  // The text is copied before lua_settop, since a popped Lua string may be collected.
  const std::string message = ErrorValueText(L);
  lua_settop(L, top);
  host.Error("%s", message.c_str());
}

}  // namespace

std::string ErrorValueText(lua_State* L) {
  std::size_t length = 0;
  if (const char* text = lua_tolstring(L, -1, &length)) return std::string(text, length);
  return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

bool PushLuaFunction(CHost& host, const char* name) {
  lua_State* L = host.GetLuaState();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &LookupProtected);
  lua_pushstring(L, name);
  if (host.ProtectedCall(1, 1) != 0) {
    ReportCallError(host, L, top);
    return false;
  }
  // Only nil counts as missing; any other value that can't be called passes here and fails in
  // FinishLuaCall.
  if (lua_isnil(L, -1)) {
    lua_settop(L, top);
    if (host.FirstMissingFunction(name)) host.Error("CallLuaFunction: error - can't find function %s.", name);
    return false;
  }
  return true;
}

bool FinishLuaCall(CHost& host, const char*, int top, int arguments, int results) {
  lua_State* L = host.GetLuaState();
  if (host.ProtectedCall(arguments, results) == 0) return true;
  ReportCallError(host, L, top);
  return false;
}

void ReportUnpushedArgument(CHost& host, const char* name, int top) {
  lua_settop(host.GetLuaState(), top);
  host.Error("CallLuaFunction: error - can't push the arguments of %s; the function is not called.", name);
}

void ReportUnconvertibleResult(CHost& host, int top) {
  lua_settop(host.GetLuaState(), top);
  host.Error("CallLuaFunction: return value can't be converted to desired type.");
}

}  // namespace impl

}  // namespace sbind
