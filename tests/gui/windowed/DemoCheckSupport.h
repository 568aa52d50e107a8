#pragma once
// What the windowed checks of the demo screen share: the widget rectangles the demo program prints,
// and pointer moves and button presses sent through the X test extension at points of the
// window's client area.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace wz::test::x11 {

// A widget's rectangle in the window's client area, as the demo program prints it.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
// The rectangles by the ids the program prints them under.
using Boxes = std::map<std::string, Box>;

// Reads "<id> x y w h" lines from the program's output until "ready" (or 60 s ran out).
inline bool ReadLayout(int fd, Boxes& boxes) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && text.find("ready\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::istringstream lines(text);
  std::string id;
  Box box;
  while (lines >> id && id != "ready" && lines >> box.x >> box.y >> box.w >> box.h) boxes[id] = box;
  return text.find("ready\n") != std::string::npos;
}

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
