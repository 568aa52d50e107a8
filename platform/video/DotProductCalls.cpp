// The two-stage dot-product pass as the device draws it: its quads and triangles as spans into the
// batch, or, without a span target, composed into a texture the renderer blends.

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/DeviceState.h"
#include "platform/video/DrawCalls.h"
#include "platform/video/Shapes.h"
#include "platform/video/SpanBatch.h"
#include "platform/video/Textures.h"
#include "platform/video/Video.h"
#include "platform/video/raster/DotProduct.h"
#include "platform/video/raster/TriangleRows.h"

namespace wz::video {

// Draws on one of two paths: with a span target the triangles go into the span batch, otherwise
// ComposeDotProduct blends them into a texture. The vertices are read in threes, so count must be
// a multiple of 3, and both textures must be set because they are dereferenced unchecked.
Result CDevice::DrawDotProductNow(const DualScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count == 0) return kOk;
  TriangleCall call;
  call.r = r;
  call.dotProduct = true;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    call.software = m_Shared->padTextures;
    call.generation = m_Shared->generation;
  }
  // SpanTargetOf below asks for the target again, so spans still being drawn from before a window
  // event have to end first.
  if (m_SpansInFlight && m_Shared->targetEpoch.load() != m_DrawingEpoch) WaitSpans();
  call.spans = call.software && m_CopyQuads &&
               SpanTargetOf(r, *m_Shared, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight(), call.target);
  if (!call.spans) {
    const Result composed = ComposeDotProduct(r, vertices, count);
    if (!Failed(composed)) ++m_DrawCount;
    return composed;
  }
  SpanClip(*call.target.surface, call.clip);
  call.additive = m_Blend == Blend::Additive;
  call.texWidth = m_Texture->GetWidth();
  call.texHeight = m_Texture->GetHeight();
  const int w1 = m_Texture1->GetWidth(), h1 = m_Texture1->GetHeight();
  Result result = kOk;
  for (int i = 0; i < count && !Failed(result); i += 3) {
    // Upright quads as quads: their texels by rows and columns, as a quad span takes them.
    DotProductQuad quad;
    // The test for six remaining vertices comes first because a quad reads two triangles. With
    // count 9 and a quad at 0, i moves on to 6, where only three vertices are left, and they go as
    // a triangle.
    if (i + 6 <= count && LastDotProductQuad(vertices + i, call.texWidth, call.texHeight, w1, h1, quad)) {
      result = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
        // The second texture's index is read inside the callback so that it belongs to the batch
        // being filled.
        quad.texture1 = static_cast<std::uint16_t>(call.spanTexture1);
        if (batch.AddDotProductQuad(quad, texture, call.additive)) ++m_JoinedDotProductQuadCount;
      });
      m_DotProductSpanCount += 2;
      i += 3;
      continue;
    }
    DotProductSpans(vertices + i, call.texWidth, call.texHeight, w1, h1, call.clip, 0, [&](DotProductSpan& span) {
      // Once adding a span has failed, later spans of the same triangle are skipped, which keeps
      // the first error from being overwritten.
      if (Failed(result)) return;
      result = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
        span.texture1 = static_cast<std::uint16_t>(call.spanTexture1);
        batch.AddDotProduct(span, texture, call.additive);
      });
    });
    ++m_DotProductSpanCount;
  }
  if (Failed(result)) return result;
  ++m_DrawCount;
  return kOk;
}

// Collects the visible triangles and their common bounds, blends them in memory in call order,
// then uploads the result and draws it as one copy. Waiting spans are flushed first so that they
// stay below this draw.
Result CDevice::ComposeDotProduct(void* renderer, const DualScreenVertex* vertices, int count) {
  SDL_Renderer* const r = static_cast<SDL_Renderer*>(renderer);
  const Result waiting = FlushSpans();
  if (Failed(waiting)) return waiting;
  const int clip[4] = {0, 0, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight()};
  const int w0 = m_Texture->GetWidth(), h0 = m_Texture->GetHeight();
  const int w1 = m_Texture1->GetWidth(), h1 = m_Texture1->GetHeight();
  thread_local std::vector<DotProductSpan> spans;
  spans.clear();
  // The bounds start inside out, so the first visible triangle sets all four: on a 640 x 480
  // buffer they begin at 640, 480, 0, 0.
  std::int64_t bx0 = clip[2], by0 = clip[3], bx1 = clip[0], by1 = clip[1];
  for (int i = 0; i < count; i += 3) {
    DotProductSpans(vertices + i, w0, h0, w1, h1, clip, 0, [&](const DotProductSpan& span) {
      std::int64_t x0, y0, x1, y1;
      if (span.t.area == 0 || !ClippedBounds(span.t, clip[0], clip[1], clip[2], clip[3], x0, y0, x1, y1)) return;
      spans.push_back(span);
      bx0 = std::min(bx0, x0);
      by0 = std::min(by0, y0);
      bx1 = std::max(bx1, x1);
      by1 = std::max(by1, y1);
    });
  }
  if (spans.empty()) return kOk;
  const int width = static_cast<int>(bx1 - bx0), height = static_cast<int>(by1 - by0);
  // Zero is transparent black, which leaves the first triangle's pixels unchanged in both blend
  // modes.
  m_ComposedPixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  const bool additive = m_Blend == Blend::Additive;

  // The texels are read while no other thread writes them, as a batch of spans reads them.
  CDeviceSurface* const read[2] = {m_Texture, m_Texture1};
  // Takes both textures or neither: if the second is being written, the first one's reader count
  // is given back before the thread yields. The same surface in both places is counted twice here
  // and released twice below.
  const auto acquire = [&read]() {
    for (int i = 0; i < 2; ++i) {
      CDeviceSurface::Backend& be = read[i]->GetBackend();
      std::lock_guard<std::mutex> g(be.lock);
      if (SpanBatch::WrittenLocked(*read[i])) {
        for (int k = 0; k < i; ++k) read[k]->GetBackend().readers.fetch_sub(1, std::memory_order_release);
        return false;
      }
      be.readers.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
  };
  while (!acquire()) std::this_thread::yield();
  const std::uint32_t* normals = m_Texture->m_Levels[0].pixels.data();
  const std::uint32_t* pictures = m_Texture1->m_Levels[0].pixels.data();
  // Each triangle over what the ones before left: added, or premultiplied over them.
  for (const DotProductSpan& d : spans) {
    // The order of the sets fixes the order of the walks: walks[0] steps through the normals,
    // walks[1] through the pictures.
    const TexelSet sets[2] = {{d.t.sx, d.t.sy, w0, h0}, {d.sx1, d.sy1, w1, h1}};
    const DotProductFactors factors(d.t.colour, d.specular);
    TriangleRowsWith(d.t, sets, static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1),
                     static_cast<int>(by1), [](const TriangleTexelWalk(&)[2]) {},
                     [&](std::int64_t y, std::int64_t x, int n, TriangleTexelWalk(&walks)[2]) {
                       std::uint32_t* out = m_ComposedPixels.data() + (y - by0) * width + (x - bx0);
                       for (int i = 0; i < n; ++i) {
                         const std::uint32_t normal = normals[walks[0].Next()];
                         const std::uint32_t picture = pictures[walks[1].Next()];
                         std::uint32_t unused = 0;
                         const std::uint32_t p = additive ? DotProductPixel<true>(normal, picture, factors, unused)
                                                          : DotProductPixel<false>(normal, picture, factors, unused);
                         // Used only in normal blending. With alpha 204 the inverse is 51, so a
                         // channel of 150 over 100 gives 150 + 51 * 100 / 255 = 170. That branch
                         // has no clamp and relies on each channel being no larger than its alpha.
                         const std::uint32_t inverse = 255u - (p >> 24);
                         std::uint32_t mixed = 0;
                         for (int shift = 0; shift < 32; shift += 8) {
                           const std::uint32_t c = (p >> shift) & 0xFF, below = (out[i] >> shift) & 0xFF;
                           mixed |= (additive ? std::min(255u, c + below) : c + Div255(inverse * below)) << shift;
                         }
                         out[i] = mixed;
                       }
                     });
  }
  // From here on only the composed copy is used, so the surfaces are released before the renderer
  // calls and their error returns.
  for (CDeviceSurface* surface : read) surface->GetBackend().readers.fetch_sub(1, std::memory_order_release);
  // Blended by the backend: added at full alpha, or taken back from premultiplied to plain colour.
  for (std::uint32_t& pixel : m_ComposedPixels) {
    const std::uint32_t a = pixel >> 24;
    if (additive) {
      // SDL's additive blend multiplies the colour by its alpha, so anything below 255 would dim
      // the finished sum.
      pixel |= 0xFF000000u;
    } else if (a != 0) {
      // Undoes the premultiplication, rounding to nearest, because SDL multiplies by alpha again.
      // Alpha 204 with a channel of 170 gives (170 * 255 + 102) / 204 = 213.
      std::uint32_t plain = a << 24;
      for (int shift = 0; shift < 24; shift += 8)
        plain |= std::min(255u, (((pixel >> shift) & 0xFF) * 255u + a / 2) / a) << shift;
      pixel = plain;
    }
  }
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    generation = m_Shared->generation;
  }
  // The texture is kept while it belongs to the current renderer and is large enough in both
  // directions.
  if (m_Composed && (m_ComposedGeneration != generation || m_ComposedWidth < width || m_ComposedHeight < height)) {
    // One of a renderer that is gone went with it.
    if (m_ComposedGeneration == generation) SDL_DestroyTexture(static_cast<SDL_Texture*>(m_Composed));
    m_Composed = nullptr;
  }
  if (!m_Composed) {
    // Neither side shrinks for the same renderer: after 200 x 50, a draw of 100 x 80 makes 200 x
    // 80, so alternating shapes don't recreate it each time.
    const int w = std::max(width, m_ComposedGeneration == generation ? m_ComposedWidth : 0);
    const int h = std::max(height, m_ComposedGeneration == generation ? m_ComposedHeight : 0);
    m_Composed = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!m_Composed) return FailSdl(kErrOutOfMemory);
    m_ComposedWidth = w;
    m_ComposedHeight = h;
    m_ComposedGeneration = generation;
    SDL_SetTextureScaleMode(static_cast<SDL_Texture*>(m_Composed), SDL_ScaleModeNearest);
  }
  SDL_Texture* const texture = static_cast<SDL_Texture*>(m_Composed);
  // The texture may be larger than this draw and hold older pixels beyond it, so only this corner
  // is updated and copied.
  const SDL_Rect source{0, 0, width, height};
  const SDL_Rect destination{static_cast<int>(bx0), static_cast<int>(by0), width, height};
  if (SDL_UpdateTexture(texture, &source, m_ComposedPixels.data(), width * 4) != 0 ||
      SDL_SetTextureBlendMode(texture, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND) != 0 ||
      !SelectBackBuffer(r, *m_BackBuffer) || SDL_RenderCopy(r, texture, &source, &destination) != 0)
    return FailSdl(kErrGeneric);
  return kOk;
}

}  // namespace wz::video
