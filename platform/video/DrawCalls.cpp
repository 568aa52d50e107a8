// The triangles and quads the renderer hands over, each taken the cheapest way that gives the
// rasteriser's pixels: a copy, a span or a fill into the batch, or SDL's own geometry.

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/video/DeviceState.h"
#include "platform/video/DrawCalls.h"
#include "platform/video/Shapes.h"
#include "platform/video/SpanBatch.h"
#include "platform/video/Textures.h"
#include "platform/video/Video.h"

namespace wz::video {

namespace {

// 0xAARRGGBB as SDL_Color bytes r, g, b, a.
std::uint32_t ToSdlColor(std::uint32_t argb) {
  SDL_Color c;
  c.r = static_cast<Uint8>(argb >> 16);
  c.g = static_cast<Uint8>(argb >> 8);
  c.b = static_cast<Uint8>(argb);
  c.a = static_cast<Uint8>(argb >> 24);
  std::uint32_t out;
  std::memcpy(&out, &c, sizeof out);
  return out;
}

// How many corners of triangle a lie on corners of triangle b.
int SharedCorners(const ScreenVertex* a, const ScreenVertex* b) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i].x == b[j].x && a[i].y == b[j].y) {
        ++shared;
        break;
      }
  return shared;
}

void PlaceTexels(const ScreenVertex* tri, float size, float ScreenVertex::*coord, float out[3]) {
  const float coords[3] = {tri[0].*coord, tri[1].*coord, tri[2].*coord};
  PlaceTexelCoords(coords, size, out);
}

}  // namespace

Result CDevice::BeginTriangles(void* renderer, TriangleCall& call) {
  SDL_Renderer* const r = static_cast<SDL_Renderer*>(renderer);
  call.r = r;
  // The backend texture is made when the renderer first draws with it (DrawTriangleList): the
  // spans read the surface's own texels, and most textures are drawn by spans alone.
  if (m_Texture) {
    CDeviceSurface::Backend& be = m_Texture->GetBackend();
    std::lock_guard<std::mutex> g(be.lock);
    const CDeviceSurface::Level& top = m_Texture->m_Levels[0];
    if (!be.scanned && !(top.locked && top.lockMode == LockMode::WriteOnly)) {
      be.translucent = AnyTranslucent(top.pixels);
      be.scanned = true;
    }
  }
  call.tex = nullptr;
  if (!m_Texture) SDL_SetRenderDrawBlendMode(r, m_Blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    call.software = m_Shared->padTextures;
    call.generation = m_Shared->generation;
  }
  call.copies = call.software && m_Texture && m_CopyQuads;
  // After a window event the window's surface may be made anew (the old one freed) when it is
  // next asked for: the spans being drawn into it end first.
  if (m_SpansInFlight && m_Shared->targetEpoch.load() != m_DrawingEpoch) WaitSpans();
  const bool spanTarget = (call.copies || (call.software && !m_Texture && m_CopyQuads)) &&
                          SpanTargetOf(r, *m_Shared, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight(), call.target);
  call.fillSpans = spanTarget && !m_Texture;
  if (call.copies) {
    CDeviceSurface::Backend& be = m_Texture->GetBackend();
    std::lock_guard<std::mutex> texels(be.lock);
    call.whiteDiffers = m_Blend == Blend::Normal && be.translucent;
    call.plainCopies = m_Blend == Blend::Normal && spanTarget && m_Texture->OpaqueLocked();
    const CDeviceSurface::Level& top = m_Texture->m_Levels[0];
    call.spans = spanTarget && be.scanned && !(top.locked && top.lockMode == LockMode::WriteOnly);
  }
  if (call.spans || call.fillSpans) SpanClip(*call.target.surface, call.clip);
  call.additive = m_Blend == Blend::Additive;
  call.texWidth = m_Texture ? m_Texture->GetWidth() : 0;
  call.texHeight = m_Texture ? m_Texture->GetHeight() : 0;
  return kOk;
}

Result CDevice::DrawNow(Primitive type, const ScreenVertex* vertices, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (type == Primitive::LineList) {
    count -= count % 2;
    if (count == 0) return kOk;
    const Result spans = FlushSpans();
    if (Failed(spans)) return spans;
    const SDL_BlendMode blend = m_Blend == Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    // An opaque line in normal blending takes its colour as it is: drawn without blending, the
    // same pixels for less.
    bool software = false;
    {
      std::lock_guard<std::mutex> g(m_Shared->lock);
      software = m_Shared->padTextures;
    }
    const bool plain = software && m_CopyQuads && m_Blend == Blend::Normal;
    SDL_BlendMode current = blend;
    SDL_SetRenderDrawBlendMode(r, blend);
    for (int i = 0; i < count; i += 2) {
      const ScreenVertex& a = vertices[i];
      const ScreenVertex& b = vertices[i + 1];
      const SDL_BlendMode wanted = plain && (a.diffuse >> 24) == 0xFF ? SDL_BLENDMODE_NONE : blend;
      if (wanted != current) {
        SDL_SetRenderDrawBlendMode(r, wanted);
        current = wanted;
      }
      SDL_SetRenderDrawColor(r, static_cast<Uint8>(a.diffuse >> 16), static_cast<Uint8>(a.diffuse >> 8),
                             static_cast<Uint8>(a.diffuse), static_cast<Uint8>(a.diffuse >> 24));
      if (SDL_RenderDrawLineF(r, a.x + kCentreShift, a.y + kCentreShift, b.x + kCentreShift,
                              b.y + kCentreShift) != 0)
        return FailSdl(kErrGeneric);
    }
    ++m_DrawCount;
    return kOk;
  }
  if (type != Primitive::TriangleList) return Fail(kErrUnsupported, "primitive type");
  count -= count % 3;
  if (count == 0) return kOk;
  TriangleCall call;
  const Result begun = BeginTriangles(r, call);
  if (Failed(begun)) return begun;
  const Result drawn = DrawTriangleList(call, vertices, count);
  if (!Failed(drawn)) ++m_DrawCount;
  return drawn;
}

Result CDevice::DrawTriangleList(TriangleCall& call, const ScreenVertex* vertices, int count) {
  SDL_Renderer* const r = call.r;
  SDL_Texture* tex = call.tex;
  // The backend texture, made when the renderer first draws with it.
  const auto bind = [&] {
    if (tex || !m_Texture) return true;
    void* bound = nullptr;
    if (!BindTexture(m_Texture, bound)) return false;
    tex = call.tex = static_cast<SDL_Texture*>(bound);
    return true;
  };
  bool modulated = false;
  bool unblended = false;
  int pending = 0;  // first triangle vertex not yet sent
  RasterTexelMemo texelMemo[2];
  for (int i = 0; i < count; i += 3) {
    SDL_Rect src;
    SDL_FRect dst;
    QuadSpan span;  // set where it is used
    TriangleSpan triangle;
    const bool quad = i + 6 <= count;
    const bool upright = quad && (call.copies || call.spans) && IsUprightQuad(vertices + i);
    const ScreenQuad corners = upright ? UprightQuad(vertices + i) : ScreenQuad{};
    const bool copy =
        upright && call.copies && AsCopy(corners, call.texWidth, call.texHeight, call.whiteDiffers, src, dst);
    const bool spanned =
        upright && !copy && call.spans && AsSpan(corners, call.texWidth, call.texHeight, texelMemo, span);
    const bool turned = !copy && !spanned &&
                        ((call.spans && AsTriangleSpan(vertices + i, call.texWidth, call.texHeight, triangle)) ||
                         (call.fillSpans && AsFillTriangle(vertices + i, triangle)));
    if (!copy && !spanned && !turned) continue;
    // Whatever goes to the renderer comes after the spans waiting before it.
    if (pending < i || (!turned && !spanned)) {
      const Result waiting = FlushSpans();
      if (Failed(waiting)) return waiting;
      call.spanTexture = -1;
    }
    if (pending < i) {
      if (unblended) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        unblended = false;
      }
      if (modulated) {
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
        modulated = false;
      }
      if (!bind()) return FailSdl(kErrSurfaceLost);
      if (!DrawTriangles(r, tex, vertices + pending, i - pending, call.software)) return FailSdl(kErrGeneric);
    }
    const std::uint32_t c = vertices[i].diffuse;
    if (turned || spanned) {
      const Result added = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
        if (turned) {
          batch.AddTriangle(triangle, texture, call.additive);
          ++(call.fillSpans ? m_FillSpanCount : m_TriangleSpanCount);
        } else {
          batch.AddQuad(span, texture, call.additive);
          ++m_SpanCount;
        }
      });
      if (Failed(added)) return added;
      if (spanned) i += 3;
      pending = i + 3;
      continue;
    }
    const bool plain = call.plainCopies && (c >> 24) == 0xFFu;
    if (plain && c == 0xFFFFFFFFu && call.spans) {
      const Result copied =
          CopyRowsNow(call, src.x, src.y, src.w, src.h, static_cast<int>(dst.x), static_cast<int>(dst.y));
      if (Failed(copied)) return copied;
      if (copied == kOk) {
        ++m_CopyCount;
        i += 3;
        pending = i + 3;
        continue;
      }
    }
    if (!bind()) return FailSdl(kErrSurfaceLost);
    if (plain != unblended) {
      SDL_SetTextureBlendMode(tex, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      unblended = plain;
    }
    SDL_SetTextureColorMod(tex, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
    SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(c >> 24));
    modulated = true;
    if (SDL_RenderCopyF(r, tex, &src, &dst) != 0) return FailSdl(kErrGeneric);
    ++m_CopyCount;
    i += 3;
    pending = i + 3;
  }
  if (unblended) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  if (modulated) {
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  }
  if (pending < count) {
    const Result waiting = FlushSpans();
    if (Failed(waiting)) return waiting;
    if (!bind()) return FailSdl(kErrSurfaceLost);
    if (!DrawTriangles(r, tex, vertices + pending, count - pending, call.software)) return FailSdl(kErrGeneric);
  }
  return kOk;
}

Result CDevice::CopyRowsNow(TriangleCall& call, int sx, int sy, int width, int height, int x0, int y0) {
  SDL_Rect at{std::max(x0, call.clip[0]), std::max(y0, call.clip[1]), 0, 0};
  at.w = std::min(x0 + width, call.clip[2]) - at.x;
  at.h = std::min(y0 + height, call.clip[3]) - at.y;
  if (at.w <= 0 || at.h <= 0) return kOk;
  // The texels are read while no other thread writes them, as a batch of spans reads them; one
  // being written goes to the renderer's copy instead.
  CDeviceSurface::Backend& be = m_Texture->GetBackend();
  {
    std::lock_guard<std::mutex> g(be.lock);
    if (!be.scanned || SpanBatch::WrittenLocked(*m_Texture)) return kCopyByRenderer;
    be.readers.fetch_add(1, std::memory_order_relaxed);
  }
  // What the renderer has queued lies below.
  if (SDL_RenderFlush(call.r) != 0) {
    be.readers.fetch_sub(1, std::memory_order_release);
    return FailSdl(kErrGeneric);
  }
  CopyTexelRows(m_Texture->m_Levels[0].pixels.data(), call.texWidth, sx + (at.x - x0), sy + (at.y - y0), call.target,
                at);
  be.readers.fetch_sub(1, std::memory_order_release);
  return kOk;
}

const ScreenVertex* CDevice::QuadsAsVertices(const ScreenQuad* quads, int count) {
  m_QuadVertices.resize(6 * static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) QuadVertices(quads[k], m_QuadVertices.data() + 6 * static_cast<std::size_t>(k));
  return m_QuadVertices.data();
}

Result CDevice::DrawQuadsNow(const ScreenQuad* quads, int count) {
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  if (!r) return Fail(kErrNotBound, "");
  if (count == 0) return kOk;
  TriangleCall call;
  const Result begun = BeginTriangles(r, call);
  if (Failed(begun)) return begun;
  // The quads that are not spans (copies, mirrored ones, those without a span target) go as
  // their triangles, each run of them in one list of the same call.
  // A run goes as its triangles a piece at a time: the triangles of a screen of small tiles would
  // otherwise take several times the memory of the quads.
  constexpr int kQuadsAsTriangles = 1024;
  int run = 0;
  const auto drawRun = [&](int end) -> Result {
    for (int from = run; from < end; from += kQuadsAsTriangles) {
      const int n = std::min(kQuadsAsTriangles, end - from);
      const Result drawn = DrawTriangleList(call, QuadsAsVertices(quads + from, n), 6 * n);
      if (Failed(drawn)) return drawn;
    }
    return kOk;
  };
  RasterTexelMemo texelMemo[2];
  SDL_Rect src;
  SDL_FRect dst;
  for (int i = 0; i < count && call.spans; ++i) {
    const ScreenQuad& q = quads[i];
    QuadSpan span;
    if (AsCopy(q, call.texWidth, call.texHeight, call.whiteDiffers, src, dst) ||
        !AsSpan(q, call.texWidth, call.texHeight, texelMemo, span))
      continue;
    if (run < i) {
      const Result drawn = drawRun(i);
      if (Failed(drawn)) return drawn;
    }
    run = i + 1;
    const Result added = ToSpans(call, [&](SpanBatch& batch, std::uint16_t texture) {
      batch.AddQuad(span, texture, call.additive);
      ++m_SpanCount;
    });
    if (Failed(added)) return added;
  }
  if (run < count) {
    const Result drawn = drawRun(count);
    if (Failed(drawn)) return drawn;
  }
  ++m_DrawCount;
  return kOk;
}

bool CDevice::DrawTriangles(void* renderer, void* texture, const ScreenVertex* vertices, int count, bool software) {
  auto* r = static_cast<SDL_Renderer*>(renderer);
  auto* tex = static_cast<SDL_Texture*>(texture);
  m_Xy.clear();
  m_Colors.clear();
  m_Uv.clear();
  // Texture coordinates as PlaceTexels puts them for the rasteriser.
  const bool texels = tex && software && m_Texture;
  const float texWidth = texels ? static_cast<float>(m_Texture->GetWidth()) : 0.0f;
  const float texHeight = texels ? static_cast<float>(m_Texture->GetHeight()) : 0.0f;
  float su[3] = {0, 0, 0};
  float sv[3] = {0, 0, 0};
  auto push = [&](const ScreenVertex& v, int k) {
    m_Xy.push_back(v.x + kCentreShift);
    m_Xy.push_back(v.y + kCentreShift);
    m_Colors.push_back(ToSdlColor(v.diffuse));
    if (texels) {
      m_Uv.push_back(su[k]);
      m_Uv.push_back(sv[k]);
    } else if (tex) {
      m_Uv.push_back(Clamp01(v.u));
      m_Uv.push_back(Clamp01(v.v));
    }
  };
  for (int i = 0; i < count; i += 3) {
    if (texels) {
      PlaceTexels(vertices + i, texWidth, &ScreenVertex::u, su);
      PlaceTexels(vertices + i, texHeight, &ScreenVertex::v, sv);
    }
    for (int k = 0; k < 3; ++k) push(vertices[i + k], k);
    // SDL's software renderer takes two consecutive triangles that make an axis-aligned rectangle
    // for a rectangle fill or copy, which loses the colour and blending of all but the last such
    // rectangle of a call and samples textures differently: an empty triangle keeps them apart.
    if (software && i + 3 < count && SharedCorners(vertices + i, vertices + i + 3) >= 2) {
      if (texels) {
        PlaceTexels(vertices + i, texWidth, &ScreenVertex::u, su);
        PlaceTexels(vertices + i, texHeight, &ScreenVertex::v, sv);
        su[1] = su[2] = su[0];
        sv[1] = sv[2] = sv[0];
      }
      for (int k = 0; k < 3; ++k) push(vertices[i], k);
    }
  }
  const int sent = static_cast<int>(m_Colors.size());
  return SDL_RenderGeometryRaw(r, tex, m_Xy.data(), 8, reinterpret_cast<const SDL_Color*>(m_Colors.data()), 4,
                               tex ? m_Uv.data() : nullptr, 8, sent, nullptr, 0, 0) == 0;
}

}  // namespace wz::video
