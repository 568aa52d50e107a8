/*
 * Creates widgets and window effects from type names. Two process-wide factories are built on
 * first use, and a table pairs each layout name with a creator that builds the control empty, with
 * no id, pictures or position. RegisterStandardWidgets walks that table and hands every pair to
 * the widget factory, so it has to run before a layout asks for one of these names. Nothing is
 * entered in the effect factory here.
 */
#include "framework/gui/WidgetFactory.h"

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageBoxWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/LuaWidget.h"
#include "framework/gui/ProgressBarWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/ToolbarWidget.h"
#include "framework/gui/TreeWidget.h"

namespace wz::gui {

// The function-local static is built at the first call, so code that runs during static
// initialisation can register types whatever the order of the translation units.
CWidgetFactory& GetWidgetFactory() {
  static CWidgetFactory factory;
  return factory;
}

// Kept apart from the widget factory, so an effect and a widget may share a name.
// CWindow::PlayAndEffect creates its effects here and catches the exception for an unknown name.
CWindowEffectFactory& GetWindowEffectFactory() {
  static CWindowEffectFactory factory;
  return factory;
}

namespace {

struct StandardType {
  const wchar_t* name;
  // A plain function pointer, so a lambda stored here must capture nothing. It returns a raw
  // pointer to a new object, which the receiver has to take over.
  CWidget* (*create)();
};

// The standard types in registration order: "label_widget", "image_widget", "button_widget",
// "checkbox_widget", "scroll_widget", "list_widget", "combobox_widget", "edit_widget",
// "slider_widget", "tab_widget", "table_widget", "image_box_widget", "radio_group_widget",
// "tree_widget", "progress_bar_widget", "toolbar_widget", "lua_widget", "transformation_widget",
// "time_line_widget". Each control joins this table at its place when it is built.
const std::vector<StandardType>& StandardTypes() {
  // The cast in each creator fixes the lambda's return type as CWidget*. Without it the type would
  // be deduced as a pointer to the concrete class, and such a lambda does not convert to the
  // create field.
  static const std::vector<StandardType> types = {
      {L"label_widget", [] { return static_cast<CWidget*>(new CLabelWidget()); }},
      {L"image_widget", [] { return static_cast<CWidget*>(new CImageWidget(std::wstring(), std::wstring(), 0, 0)); }},
      {L"button_widget",
       [] { return static_cast<CWidget*>(new CButtonWidget(wz::graphics::CImage(), nullptr, std::wstring(), 0, 0)); }},
      {L"checkbox_widget",
       [] {
         return static_cast<CWidget*>(new CCheckboxWidget(wz::graphics::CImage(), wz::graphics::CImage(), nullptr,
                                                          std::wstring(), std::wstring(), 0, 0));
       }},
      {L"scroll_widget",
       [] {
         // One empty image serves all four picture parameters of the constructor.
         const wz::graphics::CImage none;
         return static_cast<CWidget*>(new CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0));
       }},
      {L"list_widget",
       [] {
         return static_cast<CWidget*>(
             new CListWidget(wz::graphics::CImage(), CScrollWidgetPtrT(), nullptr, std::wstring(), 0, 0));
       }},
      {L"combobox_widget", [] { return static_cast<CWidget*>(new CComboBoxWidget(std::wstring(), 0, 0)); }},
      {L"edit_widget",
       [] {
         return static_cast<CWidget*>(new CEditWidget(wz::graphics::CImage(), wz::graphics::CImage(), std::wstring(),
                                                      nullptr, FloatInsets(), std::wstring(), 0, 0));
       }},
      {L"slider_widget",
       [] {
         return static_cast<CWidget*>(
             new CSliderWidget(wz::graphics::CImage(), wz::graphics::CImage(), std::wstring(), 0, 0));
       }},
      {L"tab_widget", [] { return static_cast<CWidget*>(new CTabWidget(std::wstring(), 0, 0)); }},
      {L"table_widget", [] { return static_cast<CWidget*>(new CTableWidget(std::wstring(), 0, 0)); }},
      {L"image_box_widget",
       [] { return static_cast<CWidget*>(new CImageBoxWidget(std::wstring(), std::wstring(), 0, 0)); }},
      {L"radio_group_widget",
       [] {
         return static_cast<CWidget*>(
             new CRadioButtonGroupWidget(std::wstring(), std::wstring(), nullptr, std::wstring(), 0, 0));
       }},
      {L"tree_widget", [] { return static_cast<CWidget*>(new CTreeWidget()); }},
      {L"progress_bar_widget", [] { return static_cast<CWidget*>(new CProgressBarWidget(std::wstring(), 0, 0)); }},
      {L"toolbar_widget", [] { return static_cast<CWidget*>(new CToolbarWidget()); }},
      {L"lua_widget", [] { return static_cast<CWidget*>(new CLuaWidget(std::wstring())); }},
  };
  return types;
}

}  // namespace

// Register's result is not looked at: for a name already present it changes nothing, so a second
// call leaves the factory as it was.
void RegisterStandardWidgets() {
  for (const StandardType& type : StandardTypes()) GetWidgetFactory().Register(type.name, type.create);
}

}  // namespace wz::gui
