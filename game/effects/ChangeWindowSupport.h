#pragma once
// What the three effect-data edit windows share: loading a window from its element in the
// settings' "GUI" group, and filling edits with formatted values.
//
// Main thread only.

#include <string>

#include "framework/gui/EditWidget.h"
#include "framework/gui/Window.h"

namespace q5 {

// Loads the window from the first element "window" anywhere under "GUI" whose "id" is `id`, with
// "GUITemplates" as the templates (an absent element or group loads from the empty group), then
// lays it out. The window is not shown.
void LoadChangeWindow(wz::gui::CWindow& window, const std::wstring& id);
// The edit's text becomes the value printed with the format; nothing without an edit.
void ShowInt(const wz::gui::CEditWidgetPtrT& edit, const wchar_t* format, int value);
void ShowFloat(const wz::gui::CEditWidgetPtrT& edit, const wchar_t* format, float value);
// Whether the edit exists and holds the keyboard focus.
bool HasFocus(const wz::gui::CEditWidgetPtrT& edit);

}  // namespace q5
