// Script classes for the ready-made controls of wz.gui, CImageWidget through CProgressBarWidget,
// each declared together with its pointer class. The bound methods are the controls' own members;
// the few helpers in the anonymous namespace cover what a script cannot reach directly (a label
// made by the widget factory, a progress bar with no arguments, the button state as a number).
#include "bindings/framework/GuiDeclarations.h"

#include "framework/base/Color.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/Insets.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/ProgressBarWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "script/sbind/Declare.h"

#include <exception>
#include <string>

namespace wz::bindings {

namespace {

using namespace wz::gui;
using wz::graphics::CFont;
using wz::graphics::CImage;
using wz::graphics::Color;

// The label the widget factory makes for "label_widget" (the program may have registered its
// own creator under that name before the standard ones). Null refuses the construction.
CLabelWidget* MakeLabel() {
  // Stays null if creation throws, because the assignment in the try block is then never reached.
  CWidget* made = nullptr;
  // Any standard exception from this first attempt is taken to mean that the type is not
  // registered yet. It leads to the registration and a single second attempt, not to an error for
  // the script.
  try {
    made = GetWidgetFactory().CreateObject(L"label_widget");
  } catch (const std::exception&) {
    // The application registers the standard types at its start; a host made before that
    // registers them here (an earlier creator under the name is kept).
    RegisterStandardWidgets();
    // The retry has its own try block, because an exception thrown inside a catch handler is not
    // caught by the handlers beside it. Without this block a second failure would leave the
    // function as an exception instead of a null.
    try {
      made = GetWidgetFactory().CreateObject(L"label_widget");
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // The factory returns a plain CWidget and another creator may own the name, so the real type is
  // checked at run time. A static_cast would accept any widget as a label.
  auto* label = dynamic_cast<CLabelWidget*>(made);
  // The holder lives only for this one statement, and its end releases the unwanted widget. A real
  // label must not be wrapped the same way here, or it would be gone before the caller receives
  // it.
  if (!label) CWidgetPtrT drop(made);  // not a label: deleted here
  // A widget of the wrong type ends as null, just like a failed creation, so the caller has one
  // case of refusal to handle.
  return label;
}

// Gives a script the bar it would get from the three-argument constructor with an empty string, 0
// and 0.
CProgressBarWidget* MakeProgressBar() { return new CProgressBarWidget(std::wstring(), 0, 0); }

// The state as a plain number; declared non-const, so a const button cannot call it.
int GetButtonStateInt(CButtonWidget* button) { return static_cast<int>(button->GetButtonState()); }

}  // namespace

// Constructors and SetImage come in two forms, told apart by whether the first argument is a
// string or a ready image. GetImage differs only in constness: a const widget yields a const
// image, any other widget an image that can be changed in place. The casts are needed because each
// of these method names has more than one signature. Every control here derives from CWidget, and
// every argument list given to Ctor ends with a string, an unsigned and an int.
sbind::impl::GenericClass& DeclareImageWidget() {
  return sbind::Class<CImageWidget>("CImageWidget")
      .Derives<CWidget>()
      .Ctor<const std::wstring&, const std::wstring&, unsigned, int>()
      .Ctor<const CImage&, const std::wstring&, unsigned, int>()
      .Def("SetImage", static_cast<void (CImageWidget::*)(const std::wstring&)>(&CImageWidget::SetImage))
      .Def("SetImage", static_cast<void (CImageWidget::*)(const CImage&)>(&CImageWidget::SetImage))
      .Def("GetImage", static_cast<const CImage& (CImageWidget::*)() const>(&CImageWidget::GetImage))
      .Def("GetImage", static_cast<CImage& (CImageWidget::*)()>(&CImageWidget::GetImage));
}
// The pointer class is a separate script type with its own name. Constructors that take a control
// by its pointer type, such as those of the button and the list, need it.
sbind::impl::GenericClass& DeclareImageWidgetPtr() { return sbind::PtrClass<CImageWidget>("CImageWidgetPtrT"); }

// There are two routes to a label. With no arguments it comes from the widget factory through
// MakeLabel, so a creator registered by the program under that name is respected. With the full
// argument list a CLabelWidget is constructed directly and the factory plays no part.
sbind::impl::GenericClass& DeclareLabelWidget() {
  return sbind::Class<CLabelWidget>("CLabelWidget")
      .Derives<CWidget>()
      .FactoryCtor<&MakeLabel>()
      .Ctor<const CFont*, const std::wstring&, const std::wstring&, unsigned, int>()
      .Def("ResizeToFitText", &CLabelWidget::ResizeToFitText)
      .Def("SetText", &CLabelWidget::SetText)
      .Def("GetText", &CLabelWidget::GetText)
      .Def("SetJustifications", &CLabelWidget::SetJustifications)
      .Def("SetFontScale", &CLabelWidget::SetFontScale);
}
// This is the type in which the button constructor expects its label.
sbind::impl::GenericClass& DeclareLabelWidgetPtr() { return sbind::PtrClass<CLabelWidget>("CLabelWidgetPtrT"); }

// The label is taken as a CLabelWidgetPtrT, so a script makes the label before the button. The
// state can be read in two ways: GetButtonState is the control's own member, and GetButtonStateInt
// passes the same value through a cast to int, which suits a script that wants to compare or store
// a number.
sbind::impl::GenericClass& DeclareButtonWidget() {
  return sbind::Class<CButtonWidget>("CButtonWidget")
      .Derives<CWidget>()
      .Enum("StateNormal", CButtonWidget::StateNormal)
      .Enum("StateOver", CButtonWidget::StateOver)
      .Enum("StatePressed", CButtonWidget::StatePressed)
      .Enum("StateDisabled", CButtonWidget::StateDisabled)
      .Ctor<const CImage&, const CLabelWidgetPtrT&, const std::wstring&, unsigned, int>()
      .Def("SetText", &CButtonWidget::SetText)
      .Def("SetLabelColor", &CButtonWidget::SetLabelColor)
      .Def("GetButtonState", &CButtonWidget::GetButtonState)
      .Def("GetButtonStateInt", &GetButtonStateInt)
      .Def("DisableButton", &CButtonWidget::DisableButton)
      .Def("OnButtonPressed", &CButtonWidget::OnButtonPressed);
}
sbind::impl::GenericClass& DeclareButtonWidgetPtr() { return sbind::PtrClass<CButtonWidget>("CButtonWidgetPtrT"); }

// The constructor takes two images in a row and later two strings in a row. Neighbours of the same
// type can be swapped without any type error, so keep this order equal to that of the C++
// constructor.
sbind::impl::GenericClass& DeclareCheckboxWidget() {
  return sbind::Class<CCheckboxWidget>("CCheckboxWidget")
      .Derives<CWidget>()
      .Ctor<const CImage&, const CImage&, const CFont*, const std::wstring&, const std::wstring&, unsigned, int>()
      .Def("Check", &CCheckboxWidget::Check)
      .Def("IsChecked", &CCheckboxWidget::IsChecked)
      .Def("SetUnspecifiedState", &CCheckboxWidget::SetUnspecifiedState)
      .Def("OnCheckChanged", &CCheckboxWidget::OnCheckChanged);
}
sbind::impl::GenericClass& DeclareCheckboxWidgetPtr() {
  return sbind::PtrClass<CCheckboxWidget>("CCheckboxWidgetPtrT");
}

// The line methods carry the same names as those of CListWidget, but they are bound to this
// class's own members. Neither class is declared as derived from the other, so a change to one
// binding does not reach the other. ShowList exists only here.
sbind::impl::GenericClass& DeclareComboBoxWidget() {
  return sbind::Class<CComboBoxWidget>("CComboBoxWidget")
      .Derives<CWidget>()
      .Ctor<const std::wstring&, unsigned, int>()
      .Def("ClearLines", &CComboBoxWidget::ClearLines)
      .Def("EnumLines", &CComboBoxWidget::EnumLines)
      .Def("AddLine", &CComboBoxWidget::AddLine)
      .Def("GetLine", &CComboBoxWidget::GetLine)
      .Def("FindLine", &CComboBoxWidget::FindLine)
      .Def("SetLine", &CComboBoxWidget::SetLine)
      .Def("RemoveLine", &CComboBoxWidget::RemoveLine)
      .Def("SelectLine", &CComboBoxWidget::SelectLine)
      .Def("GetSelectedLine", &CComboBoxWidget::GetSelectedLine)
      .Def("ShowList", &CComboBoxWidget::ShowList);
}
sbind::impl::GenericClass& DeclareComboBoxWidgetPtr() {
  return sbind::PtrClass<CComboBoxWidget>("CComboBoxWidgetPtrT");
}

// The eight arguments include two strings, the third and the sixth, separated by the font and the
// insets. A script builds the insets as FloatInsets(left, top, right, bottom); InsetsFromLuaOrder
// puts them into the stored order before they arrive here.
sbind::impl::GenericClass& DeclareEditWidget() {
  return sbind::Class<CEditWidget>("CEditWidget")
      .Derives<CWidget>()
      .Ctor<const CImage&, const CImage&, const std::wstring&, const CFont*, const FloatInsets&, const std::wstring&,
            unsigned, int>()
      .Def("SetEditColors", &CEditWidget::SetEditColors)
      .Def("SelectText", &CEditWidget::SelectText)
      .Def("SetText", &CEditWidget::SetText)
      .Def("GetText", &CEditWidget::GetText)
      .Def("SetTextJustification", &CEditWidget::SetTextJustification)
      .Def("SetMaxChars", &CEditWidget::SetMaxChars)
      .Def("OnTextChanged", &CEditWidget::OnTextChanged);
}
sbind::impl::GenericClass& DeclareEditWidgetPtr() { return sbind::PtrClass<CEditWidget>("CEditWidgetPtrT"); }

// The scroll bar is a constructor argument, given as a CScrollWidgetPtrT, so a script makes it
// before the list. The four ListColor constants are bound on the class itself and are reached
// through CListWidget, not through wz.gui directly.
sbind::impl::GenericClass& DeclareListWidget() {
  return sbind::Class<CListWidget>("CListWidget")
      .Derives<CWidget>()
      .Enum("ListColorTextNormal", CListWidget::ListColorTextNormal)
      .Enum("ListColorTextSelected", CListWidget::ListColorTextSelected)
      .Enum("ListColorTextOver", CListWidget::ListColorTextOver)
      .Enum("ListColorSelection", CListWidget::ListColorSelection)
      .Ctor<const CImage&, const CScrollWidgetPtrT&, const CFont*, const std::wstring&, unsigned, int>()
      .Def("CalcHeightToFitLines", &CListWidget::CalcHeightToFitLines)
      .Def("SetListHeight", &CListWidget::SetListHeight)
      .Def("EnumLines", &CListWidget::EnumLines)
      .Def("ClearLines", &CListWidget::ClearLines)
      .Def("AddLine", &CListWidget::AddLine)
      .Def("GetLine", &CListWidget::GetLine)
      .Def("FindLine", &CListWidget::FindLine)
      .Def("SetLine", &CListWidget::SetLine)
      .Def("RemoveLine", &CListWidget::RemoveLine)
      .Def("SelectLine", &CListWidget::SelectLine)
      .Def("GetSelectedLine", &CListWidget::GetSelectedLine)
      .Def("GetScrollWidth", &CListWidget::GetScrollWidth)
      .Def("SetLineJustifications", &CListWidget::SetLineJustifications)
      .Def("SetListColors", &CListWidget::SetListColors)
      .Def("OnLineSelected", &CListWidget::OnLineSelected);
}
sbind::impl::GenericClass& DeclareListWidgetPtr() { return sbind::PtrClass<CListWidget>("CListWidgetPtrT"); }

// Four images of one type stand side by side before the bool, so a wrong order among them passes
// every type check. Any change to the order in the C++ constructor must be carried over to scripts
// by hand.
sbind::impl::GenericClass& DeclareScrollWidget() {
  return sbind::Class<CScrollWidget>("CScrollWidget")
      .Derives<CWidget>()
      .Ctor<const CImage&, const CImage&, const CImage&, const CImage&, bool, const std::wstring&, unsigned, int>()
      .Def("SetValue", &CScrollWidget::SetValue)
      .Def("GetValue", &CScrollWidget::GetValue)
      .Def("SetMaxValue", &CScrollWidget::SetMaxValue)
      .Def("GetMaxValue", &CScrollWidget::GetMaxValue)
      .Def("SetPageSize", &CScrollWidget::SetPageSize)
      .Def("GetPageSize", &CScrollWidget::GetPageSize)
      .Def("OnValueChanged", &CScrollWidget::OnValueChanged);
}
// This is the type in which the list constructor expects its scroll bar.
sbind::impl::GenericClass& DeclareScrollWidgetPtr() { return sbind::PtrClass<CScrollWidget>("CScrollWidgetPtrT"); }

// SetValue, GetValue and OnValueChanged match the scroll bar's names, but the maximum and the page
// size are bound for CScrollWidget only. A script written for both kinds must keep to these three.
sbind::impl::GenericClass& DeclareSliderWidget() {
  return sbind::Class<CSliderWidget>("CSliderWidget")
      .Derives<CWidget>()
      .Ctor<const CImage&, const CImage&, const std::wstring&, unsigned, int>()
      .Def("SetValue", &CSliderWidget::SetValue)
      .Def("GetValue", &CSliderWidget::GetValue)
      .Def("OnValueChanged", &CSliderWidget::OnValueChanged);
}
sbind::impl::GenericClass& DeclareSliderWidgetPtr() { return sbind::PtrClass<CSliderWidget>("CSliderWidgetPtrT"); }

// The constructor takes just the three closing arguments shared by the controls, so nothing about
// rows or cells is given at construction. None of the methods is cast, which works as long as each
// has a single signature in CTableWidget.
sbind::impl::GenericClass& DeclareTableWidget() {
  return sbind::Class<CTableWidget>("CTableWidget")
      .Derives<CWidget>()
      .Ctor<const std::wstring&, unsigned, int>()
      .Def("GetCell", &CTableWidget::GetCell)
      .Def("LoadRow", &CTableWidget::LoadRow)
      .Def("FitCells", &CTableWidget::FitCells)
      .Def("GetCellsCount", &CTableWidget::GetCellsCount)
      .Def("ClearTable", &CTableWidget::ClearTable)
      .Def("SelectRow", &CTableWidget::SelectRow)
      .Def("GetSelectedRow", &CTableWidget::GetSelectedRow);
}
sbind::impl::GenericClass& DeclareTableWidgetPtr() { return sbind::PtrClass<CTableWidget>("CTableWidgetPtrT"); }

// GetPanelContent accepts either an int or a string, and each form needs its own cast to be
// selected. Both are const, so they also suit a const tab widget, and both return the content as a
// plain CWidget whatever its real type is.
sbind::impl::GenericClass& DeclareTabWidget() {
  return sbind::Class<CTabWidget>("CTabWidget")
      .Derives<CWidget>()
      .Ctor<const std::wstring&, unsigned, int>()
      .Def("EnumPanels", &CTabWidget::EnumPanels)
      .Def("SelectPanel", &CTabWidget::SelectPanel)
      .Def("GetSelectedPanel", &CTabWidget::GetSelectedPanel)
      .Def("GetPanelContent", static_cast<CWidget* (CTabWidget::*)(int) const>(&CTabWidget::GetPanelContent))
      .Def("GetPanelContent",
           static_cast<CWidget* (CTabWidget::*)(const std::wstring&) const>(&CTabWidget::GetPanelContent));
}
sbind::impl::GenericClass& DeclareTabWidgetPtr() { return sbind::PtrClass<CTabWidget>("CTabWidgetPtrT"); }

// Three of the six arguments are strings: the first, the second and the fourth, with the font
// between them. The first two are neighbours and can be swapped without a type error.
sbind::impl::GenericClass& DeclareRadioButtonGroupWidget() {
  return sbind::Class<CRadioButtonGroupWidget>("CRadioButtonGroupWidget")
      .Derives<CWidget>()
      .Ctor<const std::wstring&, const std::wstring&, const CFont*, const std::wstring&, unsigned, int>()
      .Def("GetChecked", &CRadioButtonGroupWidget::GetChecked)
      .Def("Check", &CRadioButtonGroupWidget::Check)
      .Def("OnChangeChecked", &CRadioButtonGroupWidget::OnChangeChecked);
}
sbind::impl::GenericClass& DeclareRadioButtonGroupWidgetPtr() {
  return sbind::PtrClass<CRadioButtonGroupWidget>("CRadioButtonGroupWidgetPtrT");
}

// The Ctor line needs all three of its arguments, so the form without arguments is a separate
// entry through MakeProgressBar. Removing that entry would break scripts that create a bar with
// empty parentheses.
sbind::impl::GenericClass& DeclareProgressBarWidget() {
  return sbind::Class<CProgressBarWidget>("CProgressBarWidget")
      .Derives<CWidget>()
      .FactoryCtor<&MakeProgressBar>()
      .Ctor<const std::wstring&, unsigned, int>()
      .Def("SetImages", &CProgressBarWidget::SetImages)
      .Def("SetValue", &CProgressBarWidget::SetValue);
}
// Like the other pointer classes, it is added to the table straight after its control, so both
// names must be kept in step if the control is renamed.
sbind::impl::GenericClass& DeclareProgressBarWidgetPtr() {
  return sbind::PtrClass<CProgressBarWidget>("CProgressBarWidgetPtrT");
}

}  // namespace wz::bindings
