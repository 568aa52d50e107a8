// The game's windows of "q5" other than the game window: CResolutionApplyDialog, CMainMenu,
// CLoadWindow and COnKeyDownWindow (each a wz.gui CWindow with no methods of its own), the last
// two with their pointer classes.
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/PointerClass.h"
#include "framework/gui/Window.h"
#include "game/ui/KeyDownWindow.h"
#include "game/ui/LoadWindow.h"
#include "game/ui/MainMenu.h"
#include "game/ui/ResolutionApplyDialog.h"
#include "script/sbind/Declare.h"

#include <string>

namespace q5::bindings {

sbind::impl::GenericClass& DeclareResolutionApplyDialog() {
  return sbind::Class<CResolutionApplyDialog>("CResolutionApplyDialog")
      .Ctor<const std::wstring&, float>()
      .Derives<wz::gui::CWindow>();
}

sbind::impl::GenericClass& DeclareMainMenu() {
  return sbind::Class<CMainMenu>("CMainMenu").Ctor<>().Derives<wz::gui::CWindow>();
}

sbind::impl::GenericClass& DeclareLoadWindow() {
  return sbind::Class<CLoadWindow>("CLoadWindow").Ctor<>().Derives<wz::gui::CWindow>();
}
sbind::impl::GenericClass& DeclareLoadWindowPtr() { return PointerClass<CLoadWindow>("CLoadWindowPtrT"); }

sbind::impl::GenericClass& DeclareOnKeyDownWindow() {
  return sbind::Class<COnKeyDownWindow>("COnKeyDownWindow").Ctor<>().Derives<wz::gui::CWindow>();
}
sbind::impl::GenericClass& DeclareOnKeyDownWindowPtr() {
  return PointerClass<COnKeyDownWindow>("COnKeyDownWindowPtrT");
}

}  // namespace q5::bindings
