#pragma once
// The table "wz.core": the log channels and their levels, the application and what it reaches
// (settings tree, time manager, resource manager), the settings classes, the timer tree and the
// owning timer handle. The first table every framework host gets.
//
// Ownership guards the scripts cannot get around (the classes themselves do not check them):
// - a group is adopted by a shared pointer (SettingsGroupPtrT, or AddChild's implicit form) only
//   while its Lua object owns it and it belongs to no tree; a group can never be added below
//   itself;
// - a CTimerWrapper takes over only an unnamed, live, non-root timer that no other wrapper holds
//   (in itself or above or below it): named timers belong to whoever made the name;
// - a timer held by a wrapper, or one above it, cannot be destroyed from a script;
// - a timer that was destroyed is refused by every timer operation.

namespace sbind {
class CHost;
}

namespace wz::core {
class CSubSystemLogClient;
}

namespace wz::bindings {

void RegisterCoreBindings(sbind::CHost& host);

// The function bound as GetLog by wz.core, wz.lua, wz.graphics and wz.gui: the "lua" channel.
wz::core::CSubSystemLogClient& ScriptLog();

}  // namespace wz::bindings
