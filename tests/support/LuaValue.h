#pragma once
// The value of a Lua expression on a host as text, for tests that read what a script left.

#include <string>

#include "script/Lua.h"

namespace wz::test {

// tostring of the expression on `lua`; "<error>" when it fails to run.
inline std::string LuaValue(wz::lua::CLua& lua, const std::string& expression) {
  if (!lua.Run("WZ_TEST_LUA_VALUE = tostring(" + expression + ")")) return "<error>";
  lua_State* L = lua.GetLuaState();
  lua_getglobal(L, "WZ_TEST_LUA_VALUE");
  std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
  lua_pop(L, 1);
  return value;
}

}  // namespace wz::test
