#pragma once
// The classes and functions of the level's scripts, as one unnamed namespace: a level host
// registers it at its top level (classes and functions become globals), the main host merges it
// into its game table.
//
// Main thread only.

#include <boost/intrusive_ptr.hpp>

namespace sbind {
class Namespace;
}
namespace wz::lua {
class CLua;
}

namespace q5 {

class CEffect;
class CGameWindow;
class CLevel;

// The level's explosion kind lies above the level: the library that holds it hands over how to
// make one (empty name, unattached) and how to put it at a point of the level.
struct LevelExplosionKind {
  boost::intrusive_ptr<CEffect> (*make)() = nullptr;
  void (*place)(CEffect& effect, float x, float y) = nullptr;
};
void SetLevelExplosionKind(const LevelExplosionKind& kind);

// A new namespace with the classes "CPlayer" … "CLevel" and the functions "GetElapsedTime" and
// "Error"; the caller registers or merges it (it is consumed there). The level's
// "GetGameWindow" gives nil, unless the game window's library, which lies above the level, hands
// in how to find it (the game's main host): then the script's value holds a counted reference of
// the window, so it stays valid while the script keeps it.
using LevelGameWindowFn = CGameWindow* (*)(CLevel*);
sbind::Namespace* RegisterLevelScriptInterface(LevelGameWindowFn gameWindow = nullptr);
// A new unnamed namespace with the constant "g_Level": the level, by pointer (Lua never owns it).
sbind::Namespace* RegisterLevelGlobal(CLevel* level);
// What a level host keeps of the framework's tables (kLevelFrameworkAllowList in the source):
// classes and functions that only compute (vectors, rectangles, matrices, colours, geometry, std
// strings and maths); nothing that opens, writes, lists or probes files, talks to the network,
// reaches the application, its windows, settings or other hosts. The level host registers the
// framework's tables through this filter.
bool IsLevelFrameworkName(const char* fullName);

}  // namespace q5
