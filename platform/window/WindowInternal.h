#pragma once
// Shared inside the window layer only: the windows it created and the signal flags.

#include <SDL.h>

#include <cstdint>

#include "platform/window/Window.h"

namespace wz::window {

struct NativeWindow {
  SDL_Window* sdl = nullptr;
  std::uint32_t id = 0;
};

// The window of this layer with that SDL window id, or null.
WindowHandle FindWindowById(std::uint32_t id);
// The first window still open (the main window), or null.
WindowHandle GetFirstWindow();

namespace detail {
// Set from signal handlers, read and cleared by the pump.
bool TakeEndSessionSignal();
bool TakeCloseSignal();
// Whether SIGTERM, SIGHUP or SIGINT came and the pump has not taken it yet (any thread may ask).
bool HasPendingEndSignal();
void InstallSignalHandlers();
void RestoreSignalHandlers();
// A window destroyed by another client counts as closed: the X errors on a watched window are
// taken instead of ending the process, and TakeWindowLoss reports them once (LostWindow.cpp).
void WatchForLoss(SDL_Window* window);
bool TakeWindowLoss();
// Lets the errors of the requests made so far reach the handler (after a window is destroyed);
// `closing` when the video system stops next.
void SettleLossErrors(bool closing);
// Drops translated messages that are still queued (when the video system stops).
void ClearMessageQueue();
}  // namespace detail

}  // namespace wz::window
