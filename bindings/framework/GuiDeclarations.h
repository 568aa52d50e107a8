#pragma once
// The class declarations of wz.gui, one building function each, for RegisterGuiBindings to put
// in the table's order.

namespace sbind {
class Namespace;
namespace impl {
class GenericClass;
}
}  // namespace sbind

namespace wz::bindings {

sbind::impl::GenericClass& DeclareFloatInsets();
sbind::impl::GenericClass& DeclareIntInsets();
sbind::impl::GenericClass& DeclareTime();

// Widgets.
sbind::impl::GenericClass& DeclareBaseWidget();
sbind::impl::GenericClass& DeclareBaseWidgetPtr();
sbind::impl::GenericClass& DeclareWidget();
sbind::impl::GenericClass& DeclareWidgetPtr();
// The scope "CBaseWidget": WidgetIteratorT and ConstWidgetIteratorT.
sbind::Namespace* DeclareBaseWidgetScope();

// Windows.
sbind::impl::GenericClass& DeclareBaseWindow();
sbind::impl::GenericClass& DeclareBaseWindowPtr();
sbind::impl::GenericClass& DeclareWindow();
sbind::impl::GenericClass& DeclareWindowPtr();

}  // namespace wz::bindings
