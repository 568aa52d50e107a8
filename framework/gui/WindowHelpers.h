#pragma once
// Loading and modal showing of the windows described in the settings' "GUI" group, and the
// innermost modal window of the window tree.
//
// Threads: main thread only.

#include <string>

#include "framework/gui/BaseWindow.h"

namespace wz::gui {

// Loads `window` from the first element "window" (depth first in "GUI") whose "id" is `id`, with
// "GUITemplates" as templates (from the shared empty group when there is none), lays it out,
// centres it in `parent` and shows it modally there; returns the modal result. When the host has
// a main window, a parent outside its window tree (which alone the loop updates) is refused with
// a log line and 0; so is an id that "GUI" lacks (an empty window would have nothing to close it).
int LoadCenteredWindow(const CBaseWindowPtrT& window, const std::wstring& id, CBaseWindow* parent);
// The same for a new CWindow.
int ModalWindow(const std::wstring& id, CBaseWindow* parent);
// From the main window down its child windows to the innermost; null without a main window.
CBaseWindow* FindTopModalWindow();

}  // namespace wz::gui
