#pragma once
// The windowed checks of the demo screen's "Lists" page, run by gui_demo_check on the program's
// window: the third tab shows the page; wheel turns over the list scroll it; a click on the combo
// box's caption opens its drop-down over the table below and a click on a line makes it the
// caption; wheel turns over the table scroll its rows under the title, which stays. Each step is
// checked on a screenshot, and the screenshots are saved beside the main one.

#include <X11/Xlib.h>

#include <string>

#include "tests/gui/windowed/DemoCheckSupport.h"

namespace wz::test::x11 {

// `boxes` are the rectangles the program printed (client coordinates of the window);
// `screenshotPath` is the main screenshot's path, whose ".png" the page's shots replace with
// "-lists-<step>.png".
void CheckListsPage(Display* display, Window window, const Boxes& boxes, const std::string& screenshotPath);

}  // namespace wz::test::x11
