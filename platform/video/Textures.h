#pragma once
// Inside platform/video only: what a texture surface keeps beside its texels (the backend's
// texture, its state and the batches reading it).

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/DeviceState.h"

namespace wz::video {

// Texture surfaces.

struct CDeviceSurface::Backend {
  std::mutex lock;  // guards the levels' lock flags, the texture and the dirty flag
  SDL_Texture* texture = nullptr;
  unsigned generation = 0;
  bool dirty = true;  // the texture's texels are not the top level's
  bool uploaded = false;  // the texture holds a whole upload, if an earlier one
  std::thread::id writer;  // the thread holding the top level locked for writing
  std::condition_variable written;  // notified when the top level's write lock ends
  bool scanned = false;  // `translucent` is the top level's, unchanged since it was worked out
  bool hasBlend = false;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  bool hasScale = false;
  SDL_ScaleMode scale = SDL_ScaleModeNearest;
  // Some texel of the uploaded top level has an alpha other than 0 and 255.
  bool translucent = false;
  // Batches of spans that will read or are reading the top level's texels (see FlushSpans).
  std::atomic<int> readers{0};
};

namespace detail {

// Whether some texel has an alpha other than 0 and 255.
inline bool AnyTranslucent(const std::vector<std::uint32_t>& pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    return a != 0 && a != 255;
  });
}

}  // namespace detail

}  // namespace wz::video
