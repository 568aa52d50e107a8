#pragma once
// What dialogs that edit values through their widgets share: finding a widget of a given type by
// id (a missing or mistyped one is logged), and reading a number typed into an edit into a value
// the dialog keeps, and numbering new ids. A number that does not fit is refused, so a value
// never becomes infinite, not a number or wrapped.
//
// Threads: main thread only.

#include <cstddef>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Log.h"
#include "framework/gui/BaseWidget.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

class CEditWidget;

// The direct child of `parent` (with `recursive`, any descendant) with that id when it is a T;
// else null, logged on the "lua" channel at level 30.
template <class T>
T* FindWidget(const CBaseWidget* parent, const std::wstring& id, bool recursive) {
  T* found = parent ? dynamic_cast<T*>(parent->GetWidget(id, recursive)) : nullptr;
  if (!found) wz::core::LogPrintW(wz::core::GetLog(), 30, L"Cannot found widget with id=\"%s\"", id.c_str());
  return found;
}

// The same into a counted reference: null when missing (logged).
template <class T>
void FindWidget(boost::intrusive_ptr<T>& out, const CBaseWidget* parent, const std::wstring& id, bool recursive) {
  out = FindWidget<T>(parent, id, recursive);
}

// `widgets` resized to `count`, element i the direct child ids[i] when it is a T (each missing one
// logged and left null). Id lists are static arrays at the call sites.
template <class T>
void FindWidgets(std::vector<boost::intrusive_ptr<T>>& widgets, std::size_t count, const CBaseWidget* parent,
                 const wchar_t* const* ids) {
  widgets.resize(count);
  for (std::size_t i = 0; i < count; ++i) FindWidget<T>(widgets[i], parent, ids[i], false);
}

// What reading a number typed into an edit did to the target.
enum class EditNumber {
  Unchanged,  // no edit, or the number equals the target
  Changed,    // the target took the number
  Refused,    // the number does not fit (beyond the range, infinite, not a number)
};
EditNumber ReadIntFromEdit(int& target, const CEditWidget* edit, int scale = 1);
EditNumber ReadFloatFromEdit(float& target, const CEditWidget* edit, float scale = 1.0f);

// The edit's text as a decimal integer (its leading digits; 0 when it starts with none) times
// the scale. True, with the target set, when the edit exists, the number fits an int and it
// differs from the target.
bool UpdateIntFromEdit(int& target, const CEditWidget* edit, int scale = 1);
// The edit's text as a decimal number (its leading number; 0 when it starts with none) times the
// scale. True, with the target set, when the edit exists, the product is finite and it differs
// from the target by at least 0.001.
bool UpdateFloatFromEdit(float& target, const CEditWidget* edit, float scale = 1.0f);

// The prefix, "_" and the number with leading zeros: at least four digits up to 9, five from 10 to
// 99999 ("brick_template_0007", "_00012", "_12345"), none added above. A number below 1 is padded
// as one of a single digit.
std::wstring MakeNumberedId(const std::wstring& prefix, int number);

}  // namespace wz::gui
