// What the X server says goes wrong. Xlib's default handlers end the process: at the first
// protocol error (a request the server refused, such as a pointer barrier, a grab or a property
// change), and when the connection to the display breaks. The layer's own handlers keep it
// running instead:
// - an error on one of the layer's windows that is gone (another client destroyed it, as
//   XDestroyWindow or "xdotool windowclose" do) marks the window as lost, which the pump reports
//   as a close;
// - any other protocol error is described for the log (TakeRefusedRequests) and survived;
// - a broken connection to the display of the layer's windows marks the display as lost, which
//   the pump reports as a close too, so the program shuts down in order and saves what the player
//   made; Xlib leaves that connection dead, every later request on it doing nothing.
// The layer's headers before Xlib's, whose macros (None, Bool) would break them.
#include "platform/window/WindowInternal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace wz::window::detail {

namespace {

std::atomic<int> g_Lost{0};
bool g_DisplayLost = false;
// The X ids of the layer's windows, kept after they are destroyed: the error of a request on a
// lost window may come after the layer's own destruction of it (at shutdown). Read by the
// handlers, which run on the thread making the request (the main thread, as every window call).
std::vector<unsigned long> g_Watched;
// The connection of the watched windows, while the video system is up.
Display* g_Display = nullptr;
// Descriptions of refused requests not yet taken; past the cap only counted, so that a program
// that never takes them does not grow without end.
constexpr std::size_t kRefusalCap = 64;
std::vector<std::string> g_Refusals;
std::size_t g_RefusalsDropped = 0;

}  // namespace

bool MarkWindowLoss(int errorCode, unsigned long resource) {
  const bool gone = errorCode == BadWindow || errorCode == BadDrawable;
  if (!gone || std::find(g_Watched.begin(), g_Watched.end(), resource) == g_Watched.end()) return false;
  g_Lost = 1;
  return true;
}

void NoteRefusal(std::string text) {
  if (g_Refusals.size() < kRefusalCap)
    g_Refusals.push_back(std::move(text));
  else
    ++g_RefusalsDropped;
}

void WatchXWindow(unsigned long window) { g_Watched.push_back(window); }

namespace {

int OnXError(Display* display, XErrorEvent* error) {
  if (MarkWindowLoss(error->error_code, error->resourceid)) return 0;
  char what[160] = "";
  XGetErrorText(display, error->error_code, what, sizeof what);
  char text[320];
  std::snprintf(text, sizeof text, "The X server refused a request: %s (request %u.%u, resource 0x%lx)", what,
                static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
                error->resourceid);
  NoteRefusal(text);
  return 0;
}

int OnIOError(Display* display) {
  NoteRefusal(std::string("The connection to the X display \"") + DisplayString(display) + "\" is lost");
  return 0;
}

// Called by Xlib after OnIOError for the watched display; returning leaves the connection dead
// instead of ending the process.
void OnDisplayGone(Display* display, void*) {
  if (display == g_Display) g_DisplayLost = true;
}

}  // namespace

void InstallErrorHandlers() {
  // Each start of the video system again: SDL puts the handlers it found back when it stops.
  XSetErrorHandler(&OnXError);
  XSetIOErrorHandler(&OnIOError);
}

void WatchForLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  if (g_Display != info.info.x11.display) {
    g_Display = info.info.x11.display;
    XSetIOErrorExitHandler(g_Display, &OnDisplayGone, nullptr);
  }
  WatchXWindow(static_cast<unsigned long>(info.info.x11.window));
}

bool TakeWindowLoss() {
  const bool display = g_DisplayLost && g_Display;
  if (display) g_Display = nullptr;
  return g_Lost.exchange(0) != 0 || display;
}

bool IsDisplayLost() { return g_DisplayLost; }

void SettleLossErrors(bool closing) {
  // The errors of the requests made so far (the destruction of a lost window among them) reach
  // the handler now, before the video system puts Xlib's own handler back when it closes.
  if (g_Display) XSync(g_Display, False);
  if (closing) g_Display = nullptr;
}

void SyncDisplay() {
  if (g_Display && !g_DisplayLost) XSync(g_Display, False);
}

std::vector<std::string> TakeRefusals() {
  std::vector<std::string> taken;
  taken.swap(g_Refusals);
  if (g_RefusalsDropped > 0) {
    taken.push_back("... and " + std::to_string(g_RefusalsDropped) + " more refused requests");
    g_RefusalsDropped = 0;
  }
  return taken;
}

}  // namespace wz::window::detail
