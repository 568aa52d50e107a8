#pragma once
// The global table "std": the standard mathematical functions, the framework's random generator
// (rand, srand) and atof, and the string classes std.string and std.wstring. The host's
// math.random and math.randomseed draw from the same generator.

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterStdBindings(sbind::CHost& host);

}  // namespace wz::bindings
