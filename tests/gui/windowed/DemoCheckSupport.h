#pragma once
// What the windowed checks of the demo screen share: the widget rectangles the demo program prints,
// and pointer moves and button presses sent through the X test extension at points of the
// window's client area.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/XWindowCheck.h"

namespace wz::test::x11 {

// A widget's rectangle in the window's client area, as the demo program prints it.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
// The rectangles by the ids the program prints them under.
using Boxes = std::map<std::string, Box>;

// Reads "<id> x y w h" lines from the program's output until "ready" (waited for with WaitFor: on
// the program's clock when it runs on one).
inline bool ReadLayout(int fd, Boxes& boxes) {
  std::string text;
  WaitFor(60.0, [&] {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return true;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.find("ready\n") != std::string::npos;
  });
  std::istringstream lines(text);
  std::string id;
  Box box;
  while (lines >> id && id != "ready" && lines >> box.x >> box.y >> box.w >> box.h) boxes[id] = box;
  return text.find("ready\n") != std::string::npos;
}

// `milliseconds` of the program's time (its frames on the check clock).
inline void Pause(int milliseconds) { ProgramPause(milliseconds); }

// Moves the pointer to a point of the client area (the X server takes root coordinates).
inline void PointerTo(Display* display, Window window, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  XSync(display, False);
}

// Presses the button (1 left, 4 and 5 the wheel's turns) and releases it `holdMs` later.
inline void PressButton(Display* display, unsigned button, int holdMs) {
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XSync(display, False);
  Pause(holdMs);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

// Moves the pointer to the point, gives the program 150 ms to see it there, and clicks the left
// button, held for `holdMs`.
inline void ClickAt(Display* display, Window window, int x, int y, int holdMs = 100) {
  PointerTo(display, window, x, y);
  Pause(150);
  PressButton(display, 1, holdMs);
}

}  // namespace wz::test::x11
