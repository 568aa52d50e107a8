#pragma once
// Pattern matching for hosts whose scripts run on a budget. Lua's own matcher backtracks without
// limit inside one C call, so a short pattern over a short text ("a*a*a*…b") can run for
// minutes where no instruction hook fires. These are the same string.find, string.match,
// string.gmatch and string.gsub, with Lua 5.1's pattern language and results, whose matcher
// counts its steps and hands them to the host's charge function, which raises a Lua error once
// the budget is spent. The matcher's recursion is bounded too ("pattern too complex").
//
// Called on the thread that runs the script.

#include <lua.hpp>

namespace wz::lua {

// Takes `steps` of work off the running script's budget; raises a Lua error when it is spent.
using ChargeFn = void (*)(lua_State* L, long steps);

// Replaces "find", "match", "gmatch" and "gsub" in the table at the top of the stack.
void InstallBoundedPatterns(lua_State* L, ChargeFn charge);

}  // namespace wz::lua
