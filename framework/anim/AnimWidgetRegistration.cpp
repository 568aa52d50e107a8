// Registers the transformation widget and the time line with the toolkit's widget factory before the program's
// entry point runs. Nothing refers to this file: the library is linked whole.
#include "framework/anim/TimeLineWidget.h"
#include "framework/anim/TransformationWidget.h"
#include "framework/gui/WidgetFactory.h"

namespace wz::gui {

namespace {

CWidget* CreateTransformationWidget() { return new CTransformationWidget(std::wstring()); }

[[maybe_unused]] const bool kTransformationRegistered =
    GetWidgetFactory().Register(L"transformation_widget", CreateTransformationWidget);

CWidget* CreateTimeLineWidget() { return new CTimeLineWidget(std::wstring(), 0, 10, 5.0f); }

[[maybe_unused]] const bool kTimeLineRegistered = GetWidgetFactory().Register(L"time_line_widget", CreateTimeLineWidget);

}  // namespace

}  // namespace wz::gui
