#pragma once
// The windowed checks of the demo screen's tree page, run by gui_demo_check on the running demo
// program: a click on the last tab shows the page, a click on a tree expander shows the group's
// child rows, and hovering the label with a tool tip for 700 ms shows the tip below the pointer.
// Each state is checked in a screenshot, and the screenshots are saved beside the main one.

#include <X11/Xlib.h>

#include <string>

#include "tests/gui/windowed/DemoCheckSupport.h"

namespace wz::test {

// `boxes` are the rectangles the program printed; `screenshotStem` is the main screenshot's path
// without ".png"; the page's screenshots get "_tree.png" and "_tip.png" after it.
void CheckTreePage(Display* display, Window window, const x11::Boxes& boxes, const std::string& screenshotStem);

}  // namespace wz::test
