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
void InstallSignalHandlers();
void RestoreSignalHandlers();
// Drops translated messages that are still queued (when the video system stops).
void ClearMessageQueue();
}  // namespace detail

}  // namespace wz::window
