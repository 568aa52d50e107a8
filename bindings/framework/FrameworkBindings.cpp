#include "bindings/framework/FrameworkBindings.h"

#include "bindings/framework/CoreBindings.h"
#include "bindings/framework/GraphicsBindings.h"
#include "bindings/framework/GuiBindings.h"
#include "bindings/framework/LuaHostBindings.h"
#include "bindings/framework/MiscBindings.h"
#include "bindings/framework/SoundBindings.h"

namespace wz::bindings {

void RegisterFrameworkBindings(sbind::CHost& host) { RegisterFrameworkBindings(host, true); }

// The order: wz.core, wz.graphics, std then wz.misc and wz.misc.anim, wz.lua, wz.gui, wz.sound.
// A base class registers before the classes derived from it.
void RegisterFrameworkBindings(sbind::CHost& host, bool withLuaHosts) {
  RegisterCoreBindings(host);
  RegisterGraphicsBindings(host);
  RegisterMiscBindings(host);
  if (withLuaHosts) RegisterLuaHostBindings(host);
  RegisterGuiBindings(host);
  RegisterSoundBindings(host);
}

}  // namespace wz::bindings
