// Texture surfaces: their texels and mip levels, their locks, and the backend texture made from
// them (padded for SDL's software rasteriser) when the renderer first draws with it.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/DeviceState.h"
#include "platform/video/Textures.h"
#include "platform/video/Video.h"
#include "platform/video/VideoSdl.h"

namespace wz::video {

namespace {

// Counted up before use, so the first surface gets 1. No two surfaces share a number, even when
// one is allocated at the address of another that has gone.
std::atomic<std::uint64_t> g_SurfaceSerial{0};

// The device of the display, when the calling thread is the one it draws on.
CDevice* DrawingDevice(DisplayShared& shared) {
  // Any other thread gets null, and the callers then skip OnSurfaceChange: the batches belong to
  // the drawing thread.
  if (shared.drawThread.load(std::memory_order_relaxed) != std::this_thread::get_id()) return nullptr;
  std::lock_guard<std::mutex> g(shared.lock);
  return shared.device;
}

// The hook a test set with detail::SetWriteWaitHook.
std::atomic<void (*)(void*)> g_WriteWaitHook{nullptr};
std::atomic<void*> g_WriteWaitContext{nullptr};

// Called from BindTexture's wait with the surface's backend lock held, so a hook that locks or
// unlocks the same surface would deadlock.
void NoteWriteWait() {
  if (void (*hook)(void*) = g_WriteWaitHook.load(std::memory_order_acquire)) hook(g_WriteWaitContext.load());
}

}  // namespace

void detail::SetWriteWaitHook(void (*hook)(void* context), void* context) {
  // The context goes in before the hook is released: a thread that sees the new hook also sees its
  // context.
  g_WriteWaitContext.store(context);
  g_WriteWaitHook.store(hook, std::memory_order_release);
}

CDeviceSurface::CDeviceSurface(std::shared_ptr<DisplayShared> shared, int width, int height, int mipLevels)
    : m_Shared(std::move(shared)),
      m_Width(width),
      m_Height(height),
      m_Backend(std::make_unique<Backend>()),
      m_Serial(++g_SurfaceSerial) {
  // mipLevels counts the levels below the top one, hence one more here. Each side halves per level
  // but stays at least 1: 64 by 16 at level 5 is 2 by 1, since 16 >> 5 would give 0.
  m_Levels.resize(static_cast<std::size_t>(mipLevels) + 1);
  for (int i = 0; i <= mipLevels; ++i) {
    Level& l = m_Levels[static_cast<std::size_t>(i)];
    l.width = std::max(1, width >> i);
    l.height = std::max(1, height >> i);
    l.pixels.assign(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height), 0u);
  }
}

CDeviceSurface::~CDeviceSurface() {
  // A batch keeps bare pointers to the surface and its texels, so the device is told while both
  // still exist.
  if (CDevice* device = DrawingDevice(*m_Shared)) device->OnSurfaceChange(this);
  if (!m_Backend->texture) return;
  std::lock_guard<std::mutex> g(m_Shared->lock);
  // A texture of a renderer that is gone went with it.
  if (!m_Shared->closed && m_Backend->generation == m_Shared->generation)
    m_Shared->graveyard.push_back(m_Backend->texture);
}

Result CDeviceSurface::Lock(int level, LockMode mode, LockedRect& out) {
  out = LockedRect();
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed) return Fail(kErrSurfaceLost, "");
  }
  if (level < 0) return Fail(kErrInvalidParams, "negative mip level");
  if (level >= static_cast<int>(m_Levels.size())) return kErrNotFound;
  if (level == 0 && mode == LockMode::WriteOnly) {
    // Told before the backend lock is taken: preparing a batch takes that same lock in Acquire,
    // and the mutex is not recursive.
    if (CDevice* device = DrawingDevice(*m_Shared)) device->OnSurfaceChange(this);
  }
  std::unique_lock<std::mutex> g(m_Backend->lock);
  Level& l = m_Levels[static_cast<std::size_t>(level)];
  if (l.locked) return Fail(kErrGeneric, "surface level is already locked");
  if (level == 0 && mode == LockMode::WriteOnly) {
    // The version rises when the write begins, so an opacity kept for the old texels no longer
    // matches.
    ++m_Version;
    m_Backend->writer = std::this_thread::get_id();
  }
  l.locked = true;
  l.lockMode = mode;
  out.bits = l.pixels.data();
  out.pitch = l.width * 4;
  // With the level marked locked first, a batch's Acquire has either counted itself in readers
  // already, and is waited for below, or sees the write and backs off. The mutex is let go before
  // the wait so that other threads can still query the surface meanwhile.
  g.unlock();
  // Spans being drawn on other threads may still read the texels: the write waits for them. No
  // batch takes the surface while it is locked for writing.
  if (level == 0 && mode == LockMode::WriteOnly)
    while (m_Backend->readers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  return kOk;
}

Result CDeviceSurface::Unlock(int level) {
  if (level < 0 || level >= static_cast<int>(m_Levels.size())) return Fail(kErrInvalidParams, "no such mip level");
  std::lock_guard<std::mutex> g(m_Backend->lock);
  Level& l = m_Levels[static_cast<std::size_t>(level)];
  if (!l.locked) return Fail(kErrNotLocked, "");
  l.locked = false;
  // Only a write to the top level makes the backend texture stale; lower levels are not uploaded.
  // The notify wakes a BindTexture waiting for the first picture.
  if (level == 0 && l.lockMode == LockMode::WriteOnly) {
    m_Backend->dirty = true;
    m_Backend->scanned = false;
    m_Backend->written.notify_all();
  }
  return kOk;
}

bool CDeviceSurface::IsOpaque() const {
  std::lock_guard<std::mutex> g(m_Backend->lock);
  return OpaqueLocked();
}

// The caller holds the backend lock, which also guards the cached answer. During a write it
// answers false without reading the texels or touching the cache.
bool CDeviceSurface::OpaqueLocked() const {
  const Level& top = m_Levels[0];
  if (top.locked && top.lockMode == LockMode::WriteOnly) return false;
  const std::uint64_t version = m_Version.load(std::memory_order_relaxed);
  if (m_OpaqueKnown && m_OpaqueVersion == version) return m_Opaque;
  // One texel below full alpha is enough for false: 0xFF102030 passes, 0xFE102030 does not.
  m_Opaque = std::all_of(top.pixels.begin(), top.pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFFu; });
  m_OpaqueVersion = version;
  m_OpaqueKnown = true;
  return m_Opaque;
}

bool CDevice::BindTexture(CDeviceSurface* surface, void*& result) {
  result = nullptr;
  CDeviceSurface::Backend& be = surface->GetBackend();
  SDL_Renderer* renderer = nullptr;
  unsigned generation = 0;
  bool padTextures = false;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed || !m_Shared->renderer) return false;
    renderer = m_Shared->renderer;
    generation = m_Shared->generation;
    padTextures = m_Shared->padTextures;
  }
  std::unique_lock<std::mutex> g(be.lock);
  if (be.texture && be.generation != generation) be.texture = nullptr;  // went with its renderer
  const int pad = padTextures ? 1 : 0;
  if (!be.texture) {
    be.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   surface->GetWidth() + pad, surface->GetHeight() + pad);
    if (!be.texture) return false;
    be.generation = generation;
    // A new texture holds no picture and no modes, so all are set again even if the texels never
    // changed. The translucency scan stays valid, as it depends on the texels alone.
    be.dirty = true;
    be.uploaded = false;
    be.hasBlend = false;
    be.hasScale = false;
  }
  const auto& top = surface->m_Levels[0];
  // A texture never uploaded has no earlier picture to show while another thread writes the
  // texels: the write is waited for.
  if (!be.uploaded && be.writer != std::this_thread::get_id())
    be.written.wait(g, [&] {
      const bool writing = top.locked && top.lockMode == LockMode::WriteOnly;
      if (writing) NoteWriteWait();
      return !writing;
    });
  // During a write the upload is skipped and dirty stays set, so the earlier picture is drawn
  // until a later bind.
  if (be.dirty && !(top.locked && top.lockMode == LockMode::WriteOnly)) {
    if (!be.scanned) {
      be.translucent = AnyTranslucent(top.pixels);
      be.scanned = true;
    }
    if (pad) {
      const int w = top.width;
      const int h = top.height;
      m_Padded.resize(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h + 1));
      for (int y = 0; y <= h; ++y) {
        // The extra row and column repeat the last ones: rows a b and c d become a b b, c d d and
        // c d d.
        const std::uint32_t* src = top.pixels.data() + static_cast<std::size_t>(y < h ? y : h - 1) * w;
        std::uint32_t* dst = m_Padded.data() + static_cast<std::size_t>(y) * (w + 1);
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 4);
        dst[w] = src[w - 1];
      }
      const bool updated = SDL_UpdateTexture(be.texture, nullptr, m_Padded.data(), (w + 1) * 4) == 0;
      // The padded copy is let go once uploaded: kept, it would hold the largest texture's size
      // for the program's life.
      std::vector<std::uint32_t>().swap(m_Padded);
      // Dirty is still set on failure, so the next bind tries the upload again.
      if (!updated) return false;
    } else if (SDL_UpdateTexture(be.texture, nullptr, top.pixels.data(), top.width * 4) != 0) {
      return false;
    }
    be.dirty = false;
    be.uploaded = true;
  }
  const SDL_BlendMode blend = m_Blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
  if (!be.hasBlend || be.blend != blend) {
    SDL_SetTextureBlendMode(be.texture, blend);
    be.blend = blend;
    be.hasBlend = true;
  }
  const SDL_ScaleMode scale = m_Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
  if (!be.hasScale || be.scale != scale) {
    SDL_SetTextureScaleMode(be.texture, scale);
    be.scale = scale;
    be.hasScale = true;
  }
  result = be.texture;
  return true;
}

}  // namespace wz::video
