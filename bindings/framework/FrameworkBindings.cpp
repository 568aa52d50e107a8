#include "bindings/framework/FrameworkBindings.h"

#include "bindings/framework/CoreBindings.h"
#include "bindings/framework/GraphicsBindings.h"
#include "bindings/framework/GuiBindings.h"
#include "bindings/framework/LuaHostBindings.h"
#include "bindings/framework/MiscBindings.h"
#include "bindings/framework/SoundBindings.h"

namespace wz::bindings {

void RegisterFrameworkBindings(sbind::CHost& host) { RegisterFrameworkBindings(host, true); }

// Tables go in as wz.core, wz.graphics, std, wz.misc, wz.misc.anim, wz.lua, wz.gui, wz.sound, so
// that the host already knows every base class when a class derived from it is declared.
void RegisterFrameworkBindings(sbind::CHost& host, bool withLuaHosts) {
  RegisterCoreBindings(host);
  RegisterGraphicsBindings(host);
  RegisterMiscBindings(host);
  if (withLuaHosts) RegisterLuaHostBindings(host);
  RegisterGuiBindings(host);
  RegisterSoundBindings(host);
}

}  // namespace wz::bindings
