#pragma once
// What dialogs that edit values through their widgets share: finding a widget of a given type by
// id (a missing or mistyped one is logged), and reading a number typed into an edit into a value
// the dialog keeps. A number that does not fit is refused, so a value never becomes infinite,
// not a number or wrapped.
//
// Threads: main thread only.

#include <string>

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

}  // namespace wz::gui
