#pragma once
// RegisterFrameworkBindings: fills a fresh host with the framework's Lua tables, in their fixed
// order, before any script runs on it. The application runs it on "main"; the level runs it on
// every level host through its setup hook. Hosts that scripts create get none of the tables.

namespace sbind {
class CHost;
}

namespace wz::bindings {

// Every table.
void RegisterFrameworkBindings(sbind::CHost& host);
// Every table but, without `withLuaHosts`, "wz.lua" (hosts whose scripts must not reach other
// hosts).
void RegisterFrameworkBindings(sbind::CHost& host, bool withLuaHosts);

}  // namespace wz::bindings
