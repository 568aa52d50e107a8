#pragma once
// The information panel: short messages in one text line of the game window (the label
// "information_value" anywhere below the panel's window) that fade in, stay and fade out on the
// application clock, with the colour and the three times of Constants > "info_panel". A new
// message replaces the one shown and starts again from transparent. Without a window, or without
// the label (logged on "lua"), a message is dropped.
//
// The panel holds a counted reference to its window, so a window destroyed elsewhere never
// leaves it dangling; the window's owner releases it with SetWindow(nullptr) when the window
// closes (a window that clears the registration only in its destructor would never die while
// registered).
//
// FindWidgetOrLog is the label lookup the panel and the editors' windows share.
//
// Threads: main thread only.

#include <string>

#include "framework/base/Color.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/Window.h"

namespace q5 {

class CInfoPanel {
 public:
  // The window that holds the panel's label; null releases the one held.
  static void SetWindow(wz::gui::CWindow* window);
  static wz::gui::CWindow* GetWindow();
  // Resolves the text's "$" references; its first "%i", when it has one, becomes `value` (the
  // caller formats the number). Then Show.
  static void ShowText(const std::wstring& text, const std::wstring& value);
  // In the colour "text_color" of Constants > "info_panel", the "$" references resolved.
  static void ShowWithColor(const std::wstring& text, const wz::graphics::Color& color);
  static void Show(const std::wstring& text);
};

// The label with that id below `window` (with `recursive`, anywhere below it) into `result`, or
// null; a null result is logged on "lua" at level 30.
void FindWidgetOrLog(wz::gui::CLabelWidgetPtrT& result, const wz::gui::CBaseWidget* window, const std::wstring& id,
                     bool recursive);

}  // namespace q5
