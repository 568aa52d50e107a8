#pragma once
// Shared inside the window layer only: the windows it created and the signal flags.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace wz::window {

struct NativeWindow {
  SDL_Window* sdl = nullptr;
  std::uint32_t id = 0;
  // The cursor clip asked for (client pixels), of which the window system gets the part on the
  // displays; that part while it is in force.
  bool clipAsked = false;
  Rectangle clip;
  bool clipInForce = false;
  Rectangle clipPart;
  // The layer's own pointer barriers on an X display (PointerBarriers.cpp); 0 for none.
  unsigned long barriers[4] = {0, 0, 0, 0};
};

// The window of this layer with that SDL window id, or null.
WindowHandle FindWindowById(std::uint32_t id);
// The first window still open (the main window), or null.
WindowHandle GetFirstWindow();

namespace detail {
// Hands each window's asked cursor clip to the window system again (the displays or the focus
// changed).
void ClipAgain();
// Whether the window's cursor clip is the layer's own pointer barriers (an X display with the
// barriers of XFixes 5) rather than SDL's clip.
bool OwnsPointerBarriers(SDL_Window* window);
// Puts the window's barriers around a screen rectangle, or takes them down (null).
void SetPointerBarriers(NativeWindow& window, const Rectangle* screenRect);
// Set from signal handlers, read and cleared by the pump.
bool TakeEndSessionSignal();
bool TakeCloseSignal();
// Whether SIGTERM, SIGHUP or SIGINT came and the pump has not taken it yet (any thread may ask).
bool HasPendingEndSignal();
// Whether one of them came since the handlers were installed, taken or not.
bool HasEndSignalCome();
void InstallSignalHandlers();
void RestoreSignalHandlers();
// The X error handlers (XErrors.cpp), installed at each start of the video system: a refused
// request is kept for TakeRefusals instead of ending the process.
void InstallErrorHandlers();
std::vector<std::string> TakeRefusals();
// A window destroyed by another client, or the display of the windows gone, counts as closed:
// TakeWindowLoss reports it once.
void WatchForLoss(SDL_Window* window);
bool TakeWindowLoss();
// The X error handler's rules apart from Xlib, for the handler and the tests: an error of that
// code (BadWindow or BadDrawable) about a watched window marks it lost (true); the description of
// any other error is kept for TakeRefusals, up to a cap past which refusals are only counted.
bool MarkWindowLoss(int errorCode, unsigned long resource);
void NoteRefusal(std::string text);
// Watches the X window of that id for its loss (WatchForLoss, once it has the window's id).
void WatchXWindow(unsigned long window);
// Whether the connection to the display of the windows broke.
bool IsDisplayLost();
// Lets the errors of the requests made so far reach the handler (after a window is destroyed);
// `closing` when the video system stops next.
void SettleLossErrors(bool closing);
// A round trip to the display of the windows (nothing without one).
void SyncDisplay();
// Drops translated messages that are still queued (when the video system stops).
void ClearMessageQueue();
}  // namespace detail

}  // namespace wz::window
