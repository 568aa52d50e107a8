// The table "wz.gui": the insets records and Time, then the registration in the table's
// declaration order.
#include "bindings/framework/GuiBindings.h"

#include "bindings/framework/CoreBindings.h"
#include "bindings/framework/GuiDeclarations.h"
#include "framework/core/AppHelpers.h"
#include "framework/gui/Insets.h"
#include "script/sbind/Declare.h"

namespace wz::bindings {

namespace {

using wz::core::SystemTime;

// Lua gives the four margins as left, top, right, bottom; the record stores left, right, top,
// bottom.
template <class T>
wz::gui::Insets<T> InsetsFromLuaOrder(T left, T top, T right, T bottom) {
  // Right and top change places here. A script's (1, 2, 3, 4) means left 1, top 2, right 3, bottom
  // 4, and is passed on as (1, 3, 2, 4). All four share the type T, so passing them straight
  // through would still compile and would silently swap top and right.
  return wz::gui::Insets<T>(left, right, top, bottom);
}

// One body serves both records. The script name comes in as an argument, because the two instances
// differ in T and need different names in the table.
template <class T>
sbind::impl::GenericClass& DeclareInsets(const char* name) {
  using I = wz::gui::Insets<T>;
  // The class object depends on T, so its calls with explicit template arguments need the word
  // template; without it the compiler reads the < as a comparison. The four-margin constructor
  // goes through InsetsFromLuaOrder, while Member binds the fields by name, so the order matters
  // only at construction.
  return sbind::Class<I>(name)
      .template Ctor<>()
      .template FactoryCtor<&InsetsFromLuaOrder<T>>()
      .Member("Left", &I::Left)
      .Member("Right", &I::Right)
      .Member("Top", &I::Top)
      .Member("Bottom", &I::Bottom);
}

// The fields of Time are 16-bit words: a written value wraps to 0..65535.
template <int SystemTime::*kField>
int TimeField(const SystemTime* time) {
  // The field is chosen at compile time by the template argument, so each instance is an ordinary
  // function whose address Property can take.
  return time->*kField;
}
// The fields themselves are int; the narrowing to 16 bits comes from the unsigned short parameter.
// For example, 65537 is stored as 1 and -1 as 65535. Widening the parameter would end the
// wrapping.
template <int SystemTime::*kField>
void SetTimeField(SystemTime* time, unsigned short value) {
  time->*kField = value;
}

}  // namespace

// The edit box constructor in GuiControls.cpp takes a FloatInsets, so this is the record a script
// builds for it.
sbind::impl::GenericClass& DeclareFloatInsets() { return DeclareInsets<float>("FloatInsets"); }
sbind::impl::GenericClass& DeclareIntInsets() { return DeclareInsets<int>("IntInsets"); }

// Both template arguments on a line must name the same field. A mismatch would still compile,
// since the fields have one type, but reading and writing would then touch different fields.
sbind::impl::GenericClass& DeclareTime() {
  return sbind::Class<SystemTime>("Time")
      .Ctor<>()
      .Property("wYear", &TimeField<&SystemTime::year>, &SetTimeField<&SystemTime::year>)
      .Property("wMonth", &TimeField<&SystemTime::month>, &SetTimeField<&SystemTime::month>)
      .Property("wDayOfWeek", &TimeField<&SystemTime::dayOfWeek>, &SetTimeField<&SystemTime::dayOfWeek>)
      .Property("wDay", &TimeField<&SystemTime::day>, &SetTimeField<&SystemTime::day>)
      .Property("wHour", &TimeField<&SystemTime::hour>, &SetTimeField<&SystemTime::hour>)
      .Property("wMinute", &TimeField<&SystemTime::minute>, &SetTimeField<&SystemTime::minute>)
      .Property("wSecond", &TimeField<&SystemTime::second>, &SetTimeField<&SystemTime::second>)
      .Property("wMilliseconds", &TimeField<&SystemTime::milliseconds>, &SetTimeField<&SystemTime::milliseconds>);
}

// The entries of the table in their declaration order.
void RegisterGuiBindings(sbind::CHost& host) {
  // The table is built completely on its own first and reaches the host only in the last
  // statement.
  auto* gui = sbind::CreateNamespace("gui");
  // The position of each line is the position of its entry, so a new class needs a considered
  // place: CBaseWidget and CWidget come before the controls that derive from CWidget, and a
  // pointer class follows its own class. Merge takes the builders that return a namespace,
  // AddClass those that return a class. The horizontal and vertical constants reuse -1, 0 and 1,
  // so JustifyLeft equals JustifyTop and the number alone does not tell the axis.
  gui->AddFunction(sbind::NewFunctionClass("GetLog", &ScriptLog))
      ->AddConstant(sbind::NewConstant("JustifyLeft", -1))
      ->AddConstant(sbind::NewConstant("JustifyCenterH", 0))
      ->AddConstant(sbind::NewConstant("JustifyRight", 1))
      ->AddConstant(sbind::NewConstant("JustifyTop", -1))
      ->AddConstant(sbind::NewConstant("JustifyCenterV", 0))
      ->AddConstant(sbind::NewConstant("JustifyBottom", 1))
      ->AddClass(DeclareFloatInsets())
      ->AddClass(DeclareIntInsets())
      ->AddClass(DeclareCursor())
      ->Merge(DeclareCursorScope())
      ->AddClass(DeclareEffect())
      ->AddClass(DeclareEffectPtr())
      ->AddClass(DeclarePositionChangeEffect())
      ->AddClass(DeclarePositionChangeEffectPtr())
      ->AddClass(DeclareColorChangeEffect())
      ->AddClass(DeclareColorChangeEffectPtr())
      ->AddClass(DeclareBaseWidget())
      ->AddClass(DeclareBaseWidgetPtr())
      ->AddClass(DeclareWidget())
      ->AddClass(DeclareWidgetPtr())
      ->Merge(DeclareBaseWidgetScope())
      ->AddClass(DeclareBaseWindow())
      ->AddClass(DeclareBaseWindowPtr())
      ->AddClass(DeclareWindow())
      ->AddClass(DeclareWindowPtr())
      ->AddClass(DeclareImageWidget())
      ->AddClass(DeclareImageWidgetPtr())
      ->AddClass(DeclareLabelWidget())
      ->AddClass(DeclareLabelWidgetPtr())
      ->AddClass(DeclareButtonWidget())
      ->AddClass(DeclareButtonWidgetPtr())
      ->AddClass(DeclareCheckboxWidget())
      ->AddClass(DeclareCheckboxWidgetPtr())
      ->AddClass(DeclareComboBoxWidget())
      ->AddClass(DeclareComboBoxWidgetPtr())
      ->AddClass(DeclareEditWidget())
      ->AddClass(DeclareEditWidgetPtr())
      ->AddClass(DeclareListWidget())
      ->AddClass(DeclareListWidgetPtr())
      ->AddClass(DeclareScrollWidget())
      ->AddClass(DeclareScrollWidgetPtr())
      ->AddClass(DeclareSliderWidget())
      ->AddClass(DeclareSliderWidgetPtr())
      ->AddClass(DeclareTableWidget())
      ->AddClass(DeclareTableWidgetPtr())
      ->AddClass(DeclareTabWidget())
      ->AddClass(DeclareTabWidgetPtr())
      ->AddClass(DeclareRadioButtonGroupWidget())
      ->AddClass(DeclareRadioButtonGroupWidgetPtr())
      ->AddClass(DeclareBaseHTTPClient())
      ->AddClass(DeclareSocketHTTPClient())
      ->AddClass(DeclareSocketHTTPClientPtr())
      ->AddClass(DeclareWinHTTPClient())
      ->AddClass(DeclareWinHTTPClientPtr())
      ->AddFunction(DeclareCreateHTTPClient())
      ->AddClass(DeclareSMTPClient())
      ->AddClass(DeclareSMTPClientPtr())
      ->AddClass(DeclareProgressBarWidget())
      ->AddClass(DeclareProgressBarWidgetPtr())
      ->AddClass(DeclareTreeWidget())
      ->AddClass(DeclareTreeWidgetPtr())
      ->Merge(DeclareTreeWidgetScope())
      ->Merge(DeclareTransformationAndTimeLineWidgets())
      ->AddClass(DeclareToolbarWidget())
      ->AddClass(DeclareLuaWidget())
      ->AddClass(DeclareTime());
  // The full name wz.gui comes from this nesting: the finished table is merged into a namespace
  // called wz, and that outer one is registered.
  host.Register(sbind::CreateNamespace("wz")->Merge(gui));
}

}  // namespace wz::bindings
