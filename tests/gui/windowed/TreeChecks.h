#pragma once
// The windowed checks of the demo screen's tree page, run by gui_demo_check on the running demo
// program: a click on the last tab shows the page, a click on a tree expander shows the group's
// child rows, and hovering the label with a tool tip for 700 ms shows the tip below the pointer.
// Each state is checked in a screenshot, and the screenshots are saved beside the main one.

#include <X11/Xlib.h>

#include <map>
#include <string>

namespace wz::test {

// A rectangle in the window's client area, as the demo program prints it.
struct WidgetBox {
  int x = 0, y = 0, w = 0, h = 0;
};

// `screenshotStem` is the main screenshot's path without ".ppm"; the page's screenshots get
// "_tree.ppm" and "_tip.ppm" after it.
void CheckTreePage(Display* display, Window window, const std::map<std::string, WidgetBox>& boxes,
                   const std::string& screenshotStem);

}  // namespace wz::test
