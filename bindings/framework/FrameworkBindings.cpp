#include "bindings/framework/FrameworkBindings.h"

#include "bindings/framework/StdBindings.h"

namespace wz::bindings {

// The order: wz.core, wz.graphics, std then wz.misc and wz.misc.anim, wz.lua, wz.gui, wz.sound.
// A base class registers before the classes derived from it; the tables not yet declared join in
// their places.
void RegisterFrameworkBindings(sbind::CHost& host) { RegisterStdBindings(host); }

}  // namespace wz::bindings
