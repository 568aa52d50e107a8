#pragma once
// The class declarations of wz.gui, one building function each, for RegisterGuiBindings to put
// in the table's order.

namespace sbind {
class Namespace;
namespace impl {
class GenericClass;
class GenericFunction;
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

// Effects and the cursor.
sbind::impl::GenericClass& DeclareCursor();
// The scope "g_Cursor": the function Instance.
sbind::Namespace* DeclareCursorScope();
sbind::impl::GenericClass& DeclareEffect();
sbind::impl::GenericClass& DeclareEffectPtr();
sbind::impl::GenericClass& DeclarePositionChangeEffect();
sbind::impl::GenericClass& DeclarePositionChangeEffectPtr();
sbind::impl::GenericClass& DeclareColorChangeEffect();
sbind::impl::GenericClass& DeclareColorChangeEffectPtr();

// Windows.
sbind::impl::GenericClass& DeclareBaseWindow();
sbind::impl::GenericClass& DeclareBaseWindowPtr();
sbind::impl::GenericClass& DeclareWindow();
sbind::impl::GenericClass& DeclareWindowPtr();

// The standard controls.
sbind::impl::GenericClass& DeclareImageWidget();
sbind::impl::GenericClass& DeclareImageWidgetPtr();
sbind::impl::GenericClass& DeclareLabelWidget();
sbind::impl::GenericClass& DeclareLabelWidgetPtr();
sbind::impl::GenericClass& DeclareButtonWidget();
sbind::impl::GenericClass& DeclareButtonWidgetPtr();
sbind::impl::GenericClass& DeclareCheckboxWidget();
sbind::impl::GenericClass& DeclareCheckboxWidgetPtr();
sbind::impl::GenericClass& DeclareComboBoxWidget();
sbind::impl::GenericClass& DeclareComboBoxWidgetPtr();
sbind::impl::GenericClass& DeclareEditWidget();
sbind::impl::GenericClass& DeclareEditWidgetPtr();
sbind::impl::GenericClass& DeclareListWidget();
sbind::impl::GenericClass& DeclareListWidgetPtr();
sbind::impl::GenericClass& DeclareScrollWidget();
sbind::impl::GenericClass& DeclareScrollWidgetPtr();
sbind::impl::GenericClass& DeclareSliderWidget();
sbind::impl::GenericClass& DeclareSliderWidgetPtr();
sbind::impl::GenericClass& DeclareTableWidget();
sbind::impl::GenericClass& DeclareTableWidgetPtr();
sbind::impl::GenericClass& DeclareTabWidget();
sbind::impl::GenericClass& DeclareTabWidgetPtr();
sbind::impl::GenericClass& DeclareRadioButtonGroupWidget();
sbind::impl::GenericClass& DeclareRadioButtonGroupWidgetPtr();
sbind::impl::GenericClass& DeclareProgressBarWidget();
sbind::impl::GenericClass& DeclareProgressBarWidgetPtr();

// The network clients.
sbind::impl::GenericClass& DeclareBaseHTTPClient();
sbind::impl::GenericClass& DeclareSocketHTTPClient();
sbind::impl::GenericClass& DeclareSocketHTTPClientPtr();
sbind::impl::GenericClass& DeclareWinHTTPClient();
sbind::impl::GenericClass& DeclareWinHTTPClientPtr();
sbind::impl::GenericFunction* DeclareCreateHTTPClient();
sbind::impl::GenericClass& DeclareSMTPClient();
sbind::impl::GenericClass& DeclareSMTPClientPtr();

// The tree widget; the scope "CTreeWidget": CNode, CNodeRefT, SelectedNodesT and its iterators.
sbind::impl::GenericClass& DeclareTreeWidget();
sbind::impl::GenericClass& DeclareTreeWidgetPtr();
sbind::Namespace* DeclareTreeWidgetScope();

// The transformation widget and the time line with its scope "CTimeLineWidget", in a namespace
// without a name that joins the table at their place.
sbind::Namespace* DeclareTransformationAndTimeLineWidgets();

// The tool bar and the Lua widget.
sbind::impl::GenericClass& DeclareToolbarWidget();
sbind::impl::GenericClass& DeclareLuaWidget();

}  // namespace wz::bindings
