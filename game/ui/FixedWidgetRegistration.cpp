// Registers the fixed table and the fixed slider with the toolkit's widget factory before the
// program's entry point runs. Nothing refers to this file: the library is linked whole.
#include "framework/graphics/Image.h"
#include "framework/gui/WidgetFactory.h"
#include "game/ui/FixedSliderWidget.h"
#include "game/ui/FixedTableWidget.h"

namespace q5 {

namespace {

wz::gui::CWidget* CreateFixedTable() { return new CFixedTableWidget(); }

wz::gui::CWidget* CreateFixedSlider() {
  const wz::graphics::CImage none;
  return new CFixedSliderWidget(none, none, none, std::wstring(), 0, 0);
}

[[maybe_unused]] const bool kTableRegistered =
    wz::gui::GetWidgetFactory().Register(L"fixed_table_widget", CreateFixedTable);
[[maybe_unused]] const bool kSliderRegistered =
    wz::gui::GetWidgetFactory().Register(L"fixed_slider_widget", CreateFixedSlider);

}  // namespace

}  // namespace q5
