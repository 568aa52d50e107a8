#pragma once
// Helpers that tie an object-dialog field to a property of all selected controls, given as a
// getter/setter pair.
//
// Reading shows the value every selected control shares, or the caller's "differs" value. When
// more than one control is selected every control, the first included, is compared with the
// first by exact equality: floats are equal only as the same 32-bit value (+0 equals -0, a NaN
// equals nothing), ints and flags exactly. Writing reads the field, calls the setter for every
// control in order and then shows the common value as the controls now hold it; a text that is
// not wholly a number of the wanted kind writes nothing, and a setter that throws ends the write
// at that control; neither is logged. No range checks: limits belong to the setters.
//
// An empty selection reads as the differs value and writes nothing.
//
// Number texts do not depend on the locale: a float in the general form with 7 significant digits
// (trailing zeros dropped, exponent form for very large and small magnitudes), an int in decimal.
// Parsing is strict: the whole text must be a single in-range number of the wanted type (floats
// may have a decimal point and exponent), with no spaces, commas or trailing characters.
//
// Widgets are updated without notification. Main thread only; no state.

#include <exception>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/TreeWidget.h"
#include "editors/level/edit/PathEditor.h"
#include "game/data/LevelRecords.h"

namespace q5::le {

class CSpecialObjectControl;

std::wstring NumberToText(float value);
std::wstring NumberToText(int value);
// True, with `value` set, only when the whole text is one number that fits the type.
bool TextToNumber(const std::wstring& text, float& value);
bool TextToNumber(const std::wstring& text, int& value);

// Degrees from radians (x * 180 / 3.1415) or radians from degrees (x * 3.1415 / 180), with the
// 32-bit float nearest 3.1415 for pi; the result a 32-bit float.
float ConvertAngle(float value, bool toDegrees);
// The colour of those channels, unclamped.
wz::graphics::Color MakeColor(int alpha, int red, int green, int blue);

// The 32-bit float nearest 1/255: a channel times it is the slider's place.
constexpr float kChannelFactor = 1.0f / 255.0f;

namespace selection_detail {

// Whether the selection shares the getter's value (a single control always does).
template <class T, class Getter>
bool IsCommon(const std::vector<T*>& selection, const Getter& getter) {
  if (selection.size() < 2) return true;
  const auto first = getter(*selection.front());
  for (T* control : selection)
    if (!(getter(*control) == first)) return false;
  return true;
}

// The edit shows the text (an edit that shows it already is left as it is).
inline void ShowText(wz::gui::CEditWidget& edit, const std::wstring& text) {
  if (edit.GetText() != text) edit.SetText(text);
}

// The black-hole parameters of a special-object control; null for other parameter sets.
const CBlackHoleParam* BlackHoleOf(const CSpecialObjectControl& control);
CBlackHoleParam* BlackHoleOf(CSpecialObjectControl& control);

}  // namespace selection_detail

// What an object dialog's refresh shows in an edit: the text, unless the user is typing in the
// edit (it has the focus). A typed value is kept through every refresh (a check box, a list or a
// slider choice in between) and applied when the edit loses the focus.
inline void RefreshEditText(wz::gui::CEditWidget* edit, const std::wstring& text) {
  if (edit && !edit->IsFocused()) edit->SetText(text);
}

// The shared value as text (float or int getter), else `differs`.
template <class T, class Getter>
std::wstring GetCommonValueText(const std::vector<T*>& selection, const Getter& getter, const std::wstring& differs) {
  if (selection.empty() || !selection_detail::IsCommon(selection, getter)) return differs;
  return NumberToText(getter(*selection.front()));
}

// If every selected object's getter yields the same value, that value cast to R; otherwise (or
// for an empty selection) `differs`.
template <class R, class T, class Getter>
R GetCommonValue(const std::vector<T*>& selection, const Getter& getter, R differs) {
  if (selection.empty() || !selection_detail::IsCommon(selection, getter)) return differs;
  return static_cast<R>(getter(*selection.front()));
}

// Selects, without notification, the line named after the path every control is bound to (-1
// when the box has no such line); without a common path line 0 for a single control and no line
// for several. Paths are compared as objects.
template <class T>
void SelectCommonPath(const std::vector<T*>& selection, wz::gui::CComboBoxWidget& combo) {
  q5::CPathEditorPtrT path = selection.empty() ? q5::CPathEditorPtrT() : selection.front()->GetPath();
  for (std::size_t i = 1; path && i < selection.size(); ++i)
    if (selection[i]->GetPath() != path) path.reset();
  int line = -1;
  if (path) {
    line = static_cast<int>(combo.FindLine(path->GetPath().GetName()));
  } else if (selection.size() == 1) {
    line = 0;
  }
  combo.SelectLine(line, false);
}

// The edit's text read as a V (float or int) and given to every control through the setter; then
// the edit shows the common value (empty when the controls now differ).
template <class V, class T, class Setter, class Getter>
void ApplyEditValue(wz::gui::CEditWidget& edit, const std::vector<T*>& selection, const Setter& setter,
                    const Getter& getter) {
  V value{};
  if (TextToNumber(edit.GetText(), value)) {
    try {
      for (T* control : selection) setter(*control, value);
    } catch (const std::exception&) {
      // The controls written so far keep the value; the field shows what they now share.
    }
  }
  selection_detail::ShowText(edit, GetCommonValueText(selection, getter, std::wstring()));
}

// The slider's place times the scale, truncated, given to every control; then the slider sits,
// without notification, at the common value divided by the scale (0 when the controls differ).
template <class T, class Setter, class Getter>
void ApplySliderValue(wz::gui::CSliderWidget& slider, float scale, const std::vector<T*>& selection,
                      const Setter& setter, const Getter& getter) {
  const int value = static_cast<int>(slider.GetValue() * scale);
  try {
    for (T* control : selection) setter(*control, value);
  } catch (const std::exception&) {
  }
  slider.SetValue(GetCommonValue(selection, getter, 0.0f) / scale, false);
}

// The black-hole variants: the getter and setter act on the controls' black-hole parameters;
// controls with another parameter set are skipped. Without black-hole parameters on the first
// control the reading is the differs value.
template <class Getter>
std::wstring GetCommonParamText(const std::vector<CSpecialObjectControl*>& selection, const Getter& getter,
                                const std::wstring& differs) {
  const CBlackHoleParam* first = selection.empty() ? nullptr : selection_detail::BlackHoleOf(*selection.front());
  if (!first) return differs;
  const auto reference = getter(*first);
  if (selection.size() > 1) {
    for (CSpecialObjectControl* control : selection) {
      const CBlackHoleParam* param = selection_detail::BlackHoleOf(*control);
      if (param && !(getter(*param) == reference)) return differs;
    }
  }
  return NumberToText(reference);
}

template <class Getter>
bool GetCommonParamValue(const std::vector<CSpecialObjectControl*>& selection, const Getter& getter, bool differs) {
  const CBlackHoleParam* first = selection.empty() ? nullptr : selection_detail::BlackHoleOf(*selection.front());
  if (!first) return differs;
  const bool reference = getter(*first);
  for (CSpecialObjectControl* control : selection) {
    const CBlackHoleParam* param = selection_detail::BlackHoleOf(*control);
    if (param && getter(*param) != reference) return differs;
  }
  return reference;
}

template <class Setter, class Getter>
void ApplyEditParamValue(wz::gui::CEditWidget& edit, const std::vector<CSpecialObjectControl*>& selection,
                         const Setter& setter, const Getter& getter) {
  float value = 0.0f;
  if (TextToNumber(edit.GetText(), value)) {
    try {
      for (CSpecialObjectControl* control : selection)
        if (CBlackHoleParam* param = selection_detail::BlackHoleOf(*control)) setter(*param, value);
    } catch (const std::exception&) {
    }
  }
  selection_detail::ShowText(edit, GetCommonParamText(selection, getter, std::wstring()));
}

// Where a new brick control hangs in the object tree: a static brick (physical state 4) stays at
// `node` (false); any other replaces `node` by its parent (true).
bool JoinsParentGroup(const Brick& record, wz::gui::CTreeWidget::CNode*& node);

}  // namespace q5::le
