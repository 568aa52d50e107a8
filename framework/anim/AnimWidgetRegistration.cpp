// Registers the transformation widget with the toolkit's widget factory before the program's
// entry point runs. Nothing refers to this file: the library is linked whole.
#include "framework/anim/TransformationWidget.h"
#include "framework/gui/WidgetFactory.h"

namespace wz::gui {

namespace {

CWidget* CreateTransformationWidget() { return new CTransformationWidget(std::wstring()); }

[[maybe_unused]] const bool kTransformationRegistered =
    GetWidgetFactory().Register(L"transformation_widget", CreateTransformationWidget);

}  // namespace

}  // namespace wz::gui
