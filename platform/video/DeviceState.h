#pragma once
// Inside platform/video only: the state a display shares with its surfaces and devices, the back
// buffer's backend, and the failures every part of the device reports.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/Video.h"

namespace wz::video {

namespace detail {

// Records the failure (its code and the backend's message) for GetResultText and returns the code.
Result Fail(Result code, const char* detail);
Result FailSdl(Result code);

// Storage bits of an SDL pixel format: bytes per pixel times 8, so an X8R8G8B8 mode counts 32
// bits and an X1R5G5B5 mode 16.
inline unsigned StorageBits(Uint32 format) { return SDL_BYTESPERPIXEL(format) * 8u; }

}  // namespace detail

// The helpers of the rooms below (spans/, raster/) and of the device's own headers, which live in
// detail, are the device's own.
using namespace detail;

// Shared state of a display, its surfaces and devices.

struct DisplayShared {
  std::mutex lock;                      // guards the fields below
  SDL_Renderer* renderer = nullptr;     // the renderer on the bound target
  unsigned generation = 1;              // raised whenever the renderer goes
  bool closed = false;                  // the display was destroyed
  std::vector<SDL_Texture*> graveyard;  // textures released off the rendering thread
  std::atomic<bool> reset{false};       // the backend reset its device
  // SDL's software rasteriser turns a texture coordinate into texels as u x (width - 1); a copy of
  // the last column and row keeps u x width exact and clamps at 1.
  bool padTextures = false;
  // The bound target's pixels: a memory surface, or a window whose surface the software renderer
  // draws into.
  SDL_Surface* memory = nullptr;
  SDL_Window* window = nullptr;
  // The device drawing on the bound target, and the thread it draws on: surfaces tell it before
  // they change (see CDevice::OnSurfaceChange).
  CDevice* device = nullptr;
  std::atomic<std::thread::id> drawThread{};
  // Raised by every window event: what the window shows may have been lost or resized.
  std::atomic<std::uint64_t> targetEpoch{0};

  // Destroys the released textures; rendering thread only.
  void Bury() {
    std::vector<SDL_Texture*> dead;
    {
      std::lock_guard<std::mutex> g(lock);
      dead.swap(graveyard);
    }
    for (SDL_Texture* t : dead) SDL_DestroyTexture(t);
  }
};

// Back buffers.

struct CBackBuffer::Backend {
  std::shared_ptr<DisplayShared> shared;
  // Null where the device draws on the target itself: a memory target, or a window whose
  // renderer keeps the frame in the window between presents (SDL's software renderer).
  SDL_Texture* texture = nullptr;
  bool window = false;  // presenting shows the frame on a window
  unsigned generation = 0;
  ~Backend() {
    if (!texture) return;
    std::lock_guard<std::mutex> g(shared->lock);
    if (!shared->closed && generation == shared->generation) shared->graveyard.push_back(texture);
  }
};

namespace detail {

inline SDL_Renderer* CurrentRenderer(DisplayShared& shared) {
  std::lock_guard<std::mutex> g(shared.lock);
  return shared.closed ? nullptr : shared.renderer;
}

// Makes the back buffer the renderer's target when it is not.
inline bool SelectBackBuffer(SDL_Renderer* renderer, CBackBuffer& bb) {
  SDL_Texture* tex = bb.GetBackend().texture;
  if (SDL_GetRenderTarget(renderer) == tex) return true;
  return SDL_SetRenderTarget(renderer, tex) == 0;
}

}  // namespace detail

}  // namespace wz::video
