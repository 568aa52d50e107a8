// Registers the level editor's view, objects widget, panel and special-object cell with the
// toolkit's widget factory before the program's entry point runs. Nothing refers to this file:
// the library is linked whole.
#include "editors/level/window/ObjectsWidget.h"
#include "editors/level/window/PanelWidget.h"
#include "editors/level/window/SpecialObjectWidget.h"
#include "framework/gui/WidgetFactory.h"

namespace q5::le {

namespace {

wz::gui::CWidget* CreateView() { return new CLevelEditorMainWindow::CViewWidget(); }
wz::gui::CWidget* CreateObjects() { return new CLevelEditorMainWindow::CViewWidget::CObjectsWidget(); }
wz::gui::CWidget* CreatePanel() { return new CPanelWidget(); }
wz::gui::CWidget* CreateSpecialObjectCell() { return new CSpecialObjectWidget(); }

[[maybe_unused]] const bool kViewRegistered = wz::gui::GetWidgetFactory().Register(L"q5_le_view_widget", CreateView);
[[maybe_unused]] const bool kObjectsRegistered =
    wz::gui::GetWidgetFactory().Register(L"q5_le_objects_widget", CreateObjects);
[[maybe_unused]] const bool kPanelRegistered = wz::gui::GetWidgetFactory().Register(L"le_panel_widget", CreatePanel);
[[maybe_unused]] const bool kSpecialObjectRegistered =
    wz::gui::GetWidgetFactory().Register(L"special_object_widget", CreateSpecialObjectCell);

}  // namespace

}  // namespace q5::le
