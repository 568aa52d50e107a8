#include "bindings/framework/FrameworkBindings.h"

#include "bindings/framework/CoreBindings.h"
#include "bindings/framework/GraphicsBindings.h"
#include "bindings/framework/GuiBindings.h"
#include "bindings/framework/LuaHostBindings.h"
#include "bindings/framework/MiscBindings.h"

namespace wz::bindings {

void RegisterFrameworkBindings(sbind::CHost& host) { RegisterFrameworkBindings(host, true); }

// The order: wz.core, wz.graphics, std then wz.misc and wz.misc.anim, wz.lua, wz.gui, wz.sound.
// A base class registers before the classes derived from it; the tables not yet declared join in
// their places.
void RegisterFrameworkBindings(sbind::CHost& host, bool withLuaHosts) {
  RegisterCoreBindings(host);
  RegisterGraphicsBindings(host);
  RegisterMiscBindings(host);
  if (withLuaHosts) RegisterLuaHostBindings(host);
  RegisterGuiBindings(host);
}

}  // namespace wz::bindings
