// Registers the time line with the toolkit's widget factory before the program's entry point
// runs. Nothing refers to this file: the library is linked whole.
#include "editors/background/TimeLineWidget.h"
#include "framework/gui/WidgetFactory.h"

namespace q5::bge {

namespace {

wz::gui::CWidget* CreateTimeLineWidget() {
  const wz::graphics::CImage none;
  return new CTimeLineWidget(none, none, none, none, std::wstring(), std::wstring(), nullptr, std::wstring(), 0, 0);
}

[[maybe_unused]] const bool kTimeLineRegistered =
    wz::gui::GetWidgetFactory().Register(L"timeline_widget", CreateTimeLineWidget);

}  // namespace

}  // namespace q5::bge
