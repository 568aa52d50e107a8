#pragma once
// What the windowed checks of the demo screen share: the widget rectangles the demo program prints,
// and pointer moves and button presses sent through the X test extension at points of the
// window's client area.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace wz::test::x11 {

// A widget's rectangle in the window's client area, as the demo program prints it.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
// The rectangles by the ids the program prints them under.
using Boxes = std::map<std::string, Box>;

inline void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Moves the pointer to a point of the client area (the X server takes root coordinates).
inline void PointerTo(Display* display, Window window, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  XFlush(display);
}

// Presses the button (1 left, 4 and 5 the wheel's turns) and releases it `holdMs` later.
inline void PressButton(Display* display, unsigned button, int holdMs) {
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XFlush(display);
  Pause(holdMs);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XFlush(display);
}

// Moves the pointer to the point, gives the program 150 ms to see it there, and clicks the left
// button, held for `holdMs`.
inline void ClickAt(Display* display, Window window, int x, int y, int holdMs = 100) {
  PointerTo(display, window, x, y);
  Pause(150);
  PressButton(display, 1, holdMs);
}

}  // namespace wz::test::x11
