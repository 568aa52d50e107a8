// The hand-over to the window: the display bound to its target (a window or a memory surface) and
// its modes, the back buffer made for it, and the finished frame shown or read back.

#include <SDL.h>

#include <memory>
#include <mutex>

#include "platform/video/DeviceState.h"
#include "platform/video/SpanBatch.h"
#include "platform/video/Video.h"
#include "platform/video/VideoSdl.h"
#include "platform/video/threads/SpanWorkers.h"

namespace wz::video {

Result CDevice::Present() {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) {
    SetFrameReuse(m_Reuse);
    return Fail(kErrNotBound, "");
  }
  const bool drawn = !Failed(Resolve(true)) && !Failed(FlushSpans());
  // The next frame's spans come after a frame's time at the earliest.
  detail::RestBands();
  m_ShareFrame = m_FramePixels >= kShareFramePixels;
  m_FramePixels = 0;
  if (!drawn) {
    SetFrameReuse(m_Reuse);
    return FailSdl(kErrGeneric);
  }
  const bool unchanged = m_FrameReused;
  EndFrameRecord();
  SDL_Texture* bb = m_BackBuffer->GetBackend().texture;
  if (!bb) {
    if (!m_BackBuffer->GetBackend().window) return SDL_RenderFlush(r) == 0 ? kOk : FailSdl(kErrGeneric);
    // The window shows the frame the back buffer holds; a window event in between (exposed,
    // resized, restored) would have made this frame drawn anew.
    if (!unchanged) SDL_RenderPresent(r);
    return kOk;
  }
  if (SDL_SetRenderTarget(r, nullptr) != 0) return FailSdl(kErrGeneric);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_Rect dst{0, 0, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight()};
  const int copied = SDL_RenderCopy(r, bb, nullptr, &dst);
  SDL_RenderPresent(r);
  SDL_SetRenderTarget(r, bb);
  return copied == 0 ? kOk : FailSdl(kErrGeneric);
}

Result CDevice::ReadBack(int x, int y, int width, int height, std::uint32_t* pixels, int pitch) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  Result waiting = Resolve(true);
  if (!Failed(waiting)) waiting = FlushSpans();
  if (Failed(waiting)) return waiting;
  if (!pixels || width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_BackBuffer->GetWidth() - width ||
      y > m_BackBuffer->GetHeight() - height || pitch < width * 4)
    return Fail(kErrInvalidParams, "read-back rectangle");
  if (!SelectBackBuffer(r, *m_BackBuffer)) return FailSdl(kErrGeneric);
  SDL_Rect rect{x, y, width, height};
  if (SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) != 0) return FailSdl(kErrGeneric);
  return kOk;
}

Result CDisplay::SetCooperativeLevel(CTarget* target, bool fullscreen) {
  if (target != m_Target) {
    // Spans still being drawn into the old target end before it goes.
    CDevice* device = nullptr;
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      device = m_Shared->device;
    }
    if (device) device->WaitSpans();
    SDL_Renderer* old = nullptr;
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      old = m_Shared->renderer;
      m_Shared->renderer = nullptr;
      m_Shared->memory = nullptr;
      m_Shared->window = nullptr;
      ++m_Shared->generation;
      m_Shared->graveyard.clear();  // destroyed with their renderer
    }
    if (old) {
      // Back on the window first: SDL's software renderer leaks a reading of a target texture
      // that is still the target when the renderer goes.
      SDL_SetRenderTarget(old, nullptr);
      SDL_DestroyRenderer(old);
    }
    m_Target = nullptr;
    m_Fullscreen = false;
    if (!target) return kOk;
    CTarget::Impl& impl = target->GetImpl();
    SDL_Renderer* renderer = nullptr;
    if (impl.window) {
      // SDL's software renderer over the window's own pixel buffer: the device draws every pixel
      // itself, and an accelerated renderer would only load a graphics driver to show them.
      renderer = SDL_CreateRenderer(impl.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    } else {
      renderer = SDL_CreateSoftwareRenderer(impl.surface);
    }
    if (!renderer) return FailSdl(kErrGeneric);
    SDL_RendererInfo info;
    const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      m_Shared->renderer = renderer;
      m_Shared->padTextures = software;
      m_Shared->memory = software ? impl.surface : nullptr;
      m_Shared->window = software ? impl.window : nullptr;
    }
    m_Target = target;
  }
  if (!m_Target) return kOk;
  SDL_Window* window = m_Target->GetImpl().window;
  if (!fullscreen && window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
    if (SDL_SetWindowFullscreen(window, 0) != 0) return FailSdl(kErrGeneric);
  }
  m_Fullscreen = fullscreen;
  return kOk;
}

Result CDisplay::SetDisplayMode(unsigned width, unsigned height, unsigned bitsPerPixel) {
  if (!m_Target) return Fail(kErrNotBound, "");
  if (width == 0 || height == 0 || (bitsPerPixel != 16 && bitsPerPixel != 32))
    return Fail(kErrInvalidParams, "display mode");
  SDL_Window* window = m_Target->GetImpl().window;
  if (!window) return kOk;
  // The window layer puts its windows in full screen with the closest mode itself.
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) return kOk;
  SDL_DisplayMode mode{};
  mode.format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  mode.w = static_cast<int>(width);
  mode.h = static_cast<int>(height);
  SDL_DisplayMode closest;
  if (!SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window), &mode, &closest))
    return FailSdl(kErrUnsupported);
  if (SDL_SetWindowDisplayMode(window, &closest) != 0) return FailSdl(kErrUnsupported);
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return FailSdl(kErrUnsupported);
  return kOk;
}

Result CDisplay::TestCooperativeLevel() const {
  if (!m_Target) return kErrNotBound;
  if (m_Shared->reset) return kErrWrongMode;
  SDL_Window* window = m_Target->GetImpl().window;
  if (m_Fullscreen && window && (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)))
    return kErrNoExclusiveMode;
  return kOk;
}

Result CDisplay::CreateBackBuffer(int width, int height, std::unique_ptr<CBackBuffer>& out) {
  out.reset();
  if (!m_Target) return Fail(kErrNotBound, "");
  SDL_Renderer* renderer = CurrentRenderer(*m_Shared);
  if (!renderer) return Fail(kErrNotBound, "");
  auto backend = std::make_unique<CBackBuffer::Backend>();
  backend->shared = m_Shared;
  CTarget::Impl& impl = m_Target->GetImpl();
  if (impl.surface) {
    if (width != impl.surface->w || height != impl.surface->h)
      return Fail(kErrInvalidParams, "back buffer size differs from the memory target");
    out.reset(new CBackBuffer(width, height, static_cast<int>(StorageBits(impl.surface->format->format)),
                              std::move(backend)));
    return kOk;
  }
  if (width <= 0 || height <= 0) return Fail(kErrInvalidParams, "back buffer size");
  backend->window = true;
  bool software = false;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    software = m_Shared->padTextures;
  }
  // SDL's software renderer draws into the window's own pixel buffer, which keeps the frame after
  // it was shown (for read-back): no texture and no copy at each present.
  if (software) {
    out.reset(new CBackBuffer(width, height, 32, std::move(backend)));
    return kOk;
  }
  backend->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!backend->texture) return FailSdl(kErrGeneric);
  SDL_SetTextureBlendMode(backend->texture, SDL_BLENDMODE_NONE);
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    backend->generation = m_Shared->generation;
  }
  out.reset(new CBackBuffer(width, height, 32, std::move(backend)));
  return kOk;
}

}  // namespace wz::video
