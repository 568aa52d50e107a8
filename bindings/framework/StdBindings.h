#pragma once
// Declares the global "std" table: maths functions, rand/srand/atof on the framework's own random
// generator, and the std.string and std.wstring classes. math.random and math.randomseed are
// rerouted to that same generator.

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterStdBindings(sbind::CHost& host);

}  // namespace wz::bindings
