#pragma once
// The windowed check of the demo screen's "Text" tab (see EditChecks.cpp).

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace wz::test::x11 {

// The rectangle the demo program reported for an id (client coordinates); false when none.
using BoxLookup = std::function<bool(const std::string& id, int& x, int& y, int& w, int& h)>;

// Clicks the "Text" tab, types into both edits through X key events and checks the screenshots;
// the last screenshot is saved to `screenshotPath`.
void CheckEdits(Display* display, Window window, const BoxLookup& box, const std::string& screenshotPath);

}  // namespace wz::test::x11
