#pragma once
// The classes and constants of the level's scripts, registered into each new level state.
//
// Main thread only.

namespace sbind {
class CHost;
}

namespace q5 {

class CLevel;

// Class "CLevel" with its script calls, the classes of the objects they hand over, the functions
// "GetElapsedTime" and "Error", and the "LevelStage..." constants.
void RegisterLevelScriptInterface(sbind::CHost& host);
// The global "g_Level" holding the level (by pointer; Lua never owns it).
void RegisterLevelGlobal(sbind::CHost& host, CLevel* level);

}  // namespace q5
