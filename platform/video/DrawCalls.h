#pragma once
// Inside platform/video only: what a call of triangles draws with, and how its spans join the
// batch.

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/video/SpanBatch.h"
#include "platform/video/threads/SpanWorkers.h"

namespace wz::video {

// What a call of triangles draws with, worked out once a call.
struct CDevice::TriangleCall {
  SDL_Renderer* r = nullptr;
  SDL_Texture* tex = nullptr;
  bool software = false;
  unsigned generation = 0;
  // Upright quads go out as copies where SDL's blitters give the rasteriser's pixels: on the
  // software renderer, except a white quad in normal blending over a texture with translucent
  // texels (the blitter of that one case rounds differently).
  bool copies = false;
  bool whiteDiffers = false;
  // An opaque texture in normal blending overwrites what it covers (the target's alpha becomes
  // 255 either way): copied without blending, the same pixels for less.
  bool plainCopies = false;
  // The other upright quads are drawn as spans straight into the target, from the surface's own
  // pixels, where those are what the backend's texture holds (see FlushSpans for their lock).
  bool spans = false;
  // Untextured triangles of one colour are filled straight into the same kind of target.
  bool fillSpans = false;
  SpanTarget target;
  int clip[4] = {0, 0, 0, 0};
  bool additive = false;
  int texWidth = 0;
  int texHeight = 0;
  // This call's texture in the span batch, once the batch has taken a span of this call (same
  // target and clip for the whole call); -1 again whenever the batch is drawn or handed on.
  int spanTexture = -1;
  // A DrawDotProductTriangles call: its second texture (stage 1) in the batch too.
  bool dotProduct = false;
  int spanTexture1 = -1;
};

namespace detail {

// The clip rectangle of spans into a target surface: its own clip inside its bounds.
inline void SpanClip(const SDL_Surface& surface, int (&clip)[4]) {
  const SDL_Rect& c = surface.clip_rect;
  clip[0] = std::max(0, c.x);
  clip[1] = std::max(0, c.y);
  clip[2] = std::min(surface.w, c.x + c.w);
  clip[3] = std::min(surface.h, c.y + c.h);
}

}  // namespace detail

template <class Add>
Result CDevice::ToSpans(TriangleCall& call, Add&& add) {
  if (call.spanTexture < 0 || m_Spans->Full()) {
    if (!m_Spans->Takes(call.target.surface, call.generation, call.clip)) {
      const Result waiting = FlushSpans();
      if (Failed(waiting)) return waiting;
    }
    m_Spans->Begin(call.target, call.generation, call.clip);
    call.spanTexture = call.fillSpans ? SpanBatch::kFill
                                      : m_Spans->TextureOf(m_Texture, m_Texture->m_Levels[0].pixels, call.texWidth,
                                                           call.texHeight);
    if (call.dotProduct)
      call.spanTexture1 = m_Spans->TextureOf(m_Texture1, m_Texture1->m_Levels[0].pixels, m_Texture1->GetWidth(),
                                             m_Texture1->GetHeight());
  }
  add(*m_Spans, static_cast<std::uint16_t>(call.spanTexture));
  if (m_Spans->area >= kLaunchPixels &&
      (!m_SpansInFlight || m_Spans->area >= kMaxLaunchPixels || detail::BandsFinished())) {
    const Result launched = LaunchSpans();
    if (Failed(launched)) return launched;
    call.spanTexture = -1;
  }
  return kOk;
}

}  // namespace wz::video
