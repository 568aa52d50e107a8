// Registers the level editor's panel and special-object cell with the toolkit's widget factory
// before the program's entry point runs. Nothing refers to this file: the library is linked whole.
#include "editors/level/PanelWidget.h"
#include "editors/level/SpecialObjectWidget.h"
#include "framework/gui/WidgetFactory.h"

namespace q5::le {

namespace {

wz::gui::CWidget* CreatePanel() { return new CPanelWidget(); }
wz::gui::CWidget* CreateSpecialObjectCell() { return new CSpecialObjectWidget(); }

[[maybe_unused]] const bool kPanelRegistered = wz::gui::GetWidgetFactory().Register(L"le_panel_widget", CreatePanel);
[[maybe_unused]] const bool kSpecialObjectRegistered =
    wz::gui::GetWidgetFactory().Register(L"special_object_widget", CreateSpecialObjectCell);

}  // namespace

}  // namespace q5::le
