// The tool bar and the Lua widget of wz.gui. A tool bar is only made from screen files and is
// used through the members of CWidget; a Lua widget hands its events to a table on a Lua host.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/gui/LuaWidget.h"
#include "framework/gui/ToolbarWidget.h"
#include "script/sbind/Declare.h"

#include <string>

namespace wz::bindings {

namespace {

using wz::gui::CLuaWidget;

CLuaWidget* MakeLuaWidget(const std::wstring& id, unsigned layer, int broadcastMask) {
  return new CLuaWidget(id, layer, static_cast<unsigned>(broadcastMask));
}
const char* GetOverloadTable(const CLuaWidget* widget) { return widget->GetOverloadTable().c_str(); }

}  // namespace

sbind::impl::GenericClass& DeclareToolbarWidget() {
  return sbind::Class<wz::gui::CToolbarWidget>("CToolbarWidget").Derives<wz::gui::CWidget>();
}

sbind::impl::GenericClass& DeclareLuaWidget() {
  return sbind::Class<CLuaWidget>("CLuaWidget")
      .Derives<wz::gui::CWidget>()
      .FactoryCtor<&MakeLuaWidget>()
      .Def("SetLua", &CLuaWidget::SetLua)
      .Def("SetOverloadTable", &CLuaWidget::SetOverloadTable)
      .Def("GetOverloadTable", &GetOverloadTable);
}

}  // namespace wz::bindings
