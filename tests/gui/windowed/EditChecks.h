#pragma once
// The windowed check of the demo screen's "Text" tab (see EditChecks.cpp).

#include <X11/Xlib.h>

#include <string>

#include "tests/gui/windowed/DemoCheckSupport.h"

namespace wz::test::x11 {

// Clicks the "Text" tab, types into both edits through X key events and checks the screenshots;
// `boxes` are the rectangles the program printed; the last screenshot is saved to
// `screenshotPath`.
void CheckEdits(Display* display, Window window, const Boxes& boxes, const std::string& screenshotPath);

}  // namespace wz::test::x11
