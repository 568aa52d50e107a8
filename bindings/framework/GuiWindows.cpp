// The window classes of wz.gui: CBaseWindow and CWindow with their pointer classes and the
// Super handlers, which run CBaseWindow's input handling whatever Lua hooks the window has.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/graphics/Image.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Window.h"
#include "script/sbind/Declare.h"

#include <string>

namespace wz::bindings {

namespace {

using wz::gui::CBaseWindow;
using wz::gui::CBaseWindowPtrT;
using wz::gui::CWindow;

// The child window as a pointer owned by Lua, holding null when there is none.
CBaseWindowPtrT ChildWindow(CBaseWindow* window) { return CBaseWindowPtrT(window->GetChildWindow()); }
const CBaseWindowPtrT ConstChildWindow(const CBaseWindow* window) { return CBaseWindowPtrT(window->GetChildWindow()); }

}  // namespace

sbind::impl::GenericClass& DeclareBaseWindow() {
  return sbind::Class<CBaseWindow>("CBaseWindow")
      .Derives<wz::gui::CBaseWidget>()
      .Ctor<const std::wstring&>()
      .Def("DoModal", &CBaseWindow::DoModal)
      .Def("EndModal", &CBaseWindow::EndModal)
      .Def("AddChildWindow", &CBaseWindow::AddChildWindow)
      .Def("RemoveChildWindow", &CBaseWindow::RemoveChildWindow)
      .Def("GetAbsPos", &CBaseWindow::GetAbsPos)
      .Def("GetParentWindow", &CBaseWindow::GetParentWindow)
      .Def("GetChildWindow", &ConstChildWindow)
      .Def("GetChildWindow", &ChildWindow);
}

sbind::impl::GenericClass& DeclareBaseWindowPtr() { return sbind::PtrClass<CBaseWindow>("CBaseWindowPtrT"); }

sbind::impl::GenericClass& DeclareWindow() {
  return sbind::Class<CWindow>("CWindow")
      .Derives<CBaseWindow>()
      .Ctor<>()
      .Ctor<const wz::graphics::CImage&, const std::wstring&>()
      .Def("SetCanDrag", &CWindow::SetCanDrag)
      .Def("IsCanDrag", &CWindow::IsCanDrag)
      .Def("SuperOnChar", &CWindow::SuperOnChar)
      .Def("SuperOnKeyDown", &CWindow::SuperOnKeyDown)
      .Def("SuperOnKeyUp", &CWindow::SuperOnKeyUp)
      .Def("SuperOnMouseMove", &CWindow::SuperOnMouseMove)
      .Def("SuperOnMouseUp", &CWindow::SuperOnMouseUp)
      .Def("SuperOnMouseDown", &CWindow::SuperOnMouseDown)
      .Def("SuperOnDoubleClick", &CWindow::SuperOnDoubleClick)
      .Def("SuperOnMouseWheel", &CWindow::SuperOnMouseWheel)
      .Def("SuperOnChildAction", &CWindow::SuperOnChildAction);
}

sbind::impl::GenericClass& DeclareWindowPtr() { return sbind::PtrClass<CWindow>("CWindowPtrT"); }

}  // namespace wz::bindings
