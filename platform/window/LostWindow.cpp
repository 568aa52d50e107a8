// A window that another client destroyed (XDestroyWindow, "xdotool windowclose"): Xlib's default
// error handler ends the process at the first request on it. The layer's own handler takes the
// errors on the layer's windows and marks the loss, which the pump reports as a close; every
// other error goes on to the handler that was there before.
// The layer's headers before Xlib's, whose macros (None, Bool) would break them.
#include "platform/window/WindowInternal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace wz::window::detail {

namespace {

std::atomic<int> g_Lost{0};
// The X ids of the layer's windows, kept after they are destroyed: the error of a request on a
// lost window may come after the layer's own destruction of it (at shutdown). Read by the
// handler, which runs on the thread making the request (the main thread, as every window call).
std::vector<unsigned long> g_Watched;
XErrorHandler g_Previous = nullptr;
bool g_Installed = false;
// The connection of the watched windows, while the video system is up.
Display* g_Display = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (gone && std::find(g_Watched.begin(), g_Watched.end(), error->resourceid) != g_Watched.end()) {
    g_Lost = 1;
    return 0;
  }
  return g_Previous ? g_Previous(display, error) : 0;
}

}  // namespace

void WatchForLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  g_Display = info.info.x11.display;
  g_Watched.push_back(static_cast<unsigned long>(info.info.x11.window));
  if (!g_Installed) {
    g_Previous = XSetErrorHandler(&OnXError);
    g_Installed = true;
  }
}

bool TakeWindowLoss() { return g_Lost.exchange(0) != 0; }

void SettleLossErrors(bool closing) {
  // The errors of the requests made so far (the destruction of a lost window among them) reach
  // the handler now, before the video system puts Xlib's own handler back when it closes.
  if (g_Display) XSync(g_Display, False);
  if (closing) g_Display = nullptr;
}

}  // namespace wz::window::detail
