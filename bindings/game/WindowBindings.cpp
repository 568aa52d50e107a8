// The game's menu windows of "q5": CMainMenu, a wz.gui CWindow with no methods of its own.
#include "bindings/game/GameDeclarations.h"
#include "framework/gui/Window.h"
#include "game/ui/MainMenu.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

sbind::impl::GenericClass& DeclareMainMenu() {
  return sbind::Class<CMainMenu>("CMainMenu").Ctor<>().Derives<wz::gui::CWindow>();
}

}  // namespace q5::bindings
