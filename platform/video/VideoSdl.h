#pragma once
// Inside platform/ (and its tests) only: the SDL side of the video layer's objects.

#include <SDL.h>

#include <memory>

#include "platform/video/Video.h"

namespace wz::video {

struct CTarget::Impl {
  SDL_Window* window = nullptr;    // a window target; not owned
  SDL_Surface* surface = nullptr;  // a memory target; owned
  ~Impl();
};

// A target over a window made by the window layer. The window must outlive the target.
std::unique_ptr<CTarget> CreateWindowTarget(SDL_Window* window);

namespace detail {
// For tests: spans are drawn into `surface` in place of the bound target's pixels (the renderer
// still draws into those), as when the target's surface is made anew with no window event; null
// gives the target its own again. The surface has the target's size and stays while spans may go
// into it.
void SetSpanSurface(SDL_Surface* surface);
// For tests: `hook(context)` is called on the drawing thread when a draw starts waiting for
// another thread's write of a texture it uploads for the first time (and again after each wake
// that finds the write going on). It is called with the texture's lock held: it may only signal.
// Null for none.
void SetWriteWaitHook(void (*hook)(void* context), void* context);
}  // namespace detail

}  // namespace wz::video
