#pragma once
// The table "wz.lua": the Lua hosts. Scripts find a host by its id (wz.lua.CLua.GetLua), make a
// host of their own (owned by Lua, with the standard libraries and "lfs" and none of the
// framework's tables), load a script file or run a chunk in a host, and reload the changed
// files of a watching host. A host reached through GetLua that has since been deleted is
// refused by every operation.

#include <string>

namespace sbind {
class CHost;
}

namespace wz::lua {
class CLua;
}

namespace wz::bindings {

void RegisterLuaHostBindings(sbind::CHost& host);

// LoadScript with a narrow path: converted to a wide one. A null path loads nothing (a Lua
// error says so).
void LoadScriptFromNarrowPath(wz::lua::CLua* host, const char* path);

}  // namespace wz::bindings
