#pragma once
// Everything a binding table needs to declare classes, functions and constants, and to call Lua.
#include "script/sbind/CallLua.h"
#include "script/sbind/Declare.h"
#include "script/sbind/Iterators.h"
