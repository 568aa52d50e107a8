#pragma once
// RegisterFrameworkBindings: fills a fresh host with the framework's Lua tables, in their fixed
// order, before any script runs on it. The application runs it on "main"; the level runs it on
// every level host through its setup hook. Hosts that scripts create get none of the tables.

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterFrameworkBindings(sbind::CHost& host);

}  // namespace wz::bindings
