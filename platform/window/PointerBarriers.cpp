// The pointer's clip on an X display: pointer barriers (XFixes) of the layer's own, in place of
// SDL's. SDL builds its barriers from the window's client rectangle at the window's place of the
// moment, and builds them again by itself when the pointer enters the window or the focus comes
// back, before the program has seen the window's move: a window past the screen's left or top
// edge then gives barriers at negative coordinates, which the server refuses. These barriers come
// only from a rectangle the layer has cut to the displays.
// The layer's headers before Xlib's, whose macros (None, Bool) would break them.
#include "platform/window/WindowInternal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace wz::window::detail {

namespace {

// Each barrier spans its whole axis, so that the pointer cannot slip past a corner: as far as the
// protocol's 16-bit coordinates reach.
constexpr int kFar = 32767;

bool X11Window(SDL_Window* window, Display*& display, ::Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

// Barriers came with version 5 of the extension.
bool HasBarriers(Display* display) {
  static Display* s_Asked = nullptr;
  static bool s_Has = false;
  if (display != s_Asked) {
    int event = 0, error = 0, major = 5, minor = 0;
    s_Has = XFixesQueryExtension(display, &event, &error) && XFixesQueryVersion(display, &major, &minor) && major >= 5;
    s_Asked = display;
  }
  return s_Has;
}

}  // namespace

bool OwnsPointerBarriers(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  return X11Window(window, display, xwindow) && HasBarriers(display);
}

void SetPointerBarriers(NativeWindow& window, const Rectangle* screenRect) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (!X11Window(window.sdl, display, xwindow)) return;
  for (unsigned long& barrier : window.barriers) {
    if (barrier != 0) XFixesDestroyPointerBarrier(display, barrier);
    barrier = 0;
  }
  if (screenRect && HasBarriers(display)) {
    // Each lets the pointer cross only into the rectangle.
    const int left = screenRect->x, top = screenRect->y;
    const int right = left + screenRect->width, bottom = top + screenRect->height;
    const auto make = [&](int x1, int y1, int x2, int y2, int directions) {
      return XFixesCreatePointerBarrier(display, xwindow, x1, y1, x2, y2, directions, 0, nullptr);
    };
    window.barriers[0] = make(left, 0, left, kFar, BarrierPositiveX);
    window.barriers[1] = make(right, 0, right, kFar, BarrierNegativeX);
    window.barriers[2] = make(0, top, kFar, top, BarrierPositiveY);
    window.barriers[3] = make(0, bottom, kFar, bottom, BarrierNegativeY);
  }
  XFlush(display);
}

}  // namespace wz::window::detail
