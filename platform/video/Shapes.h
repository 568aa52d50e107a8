#pragma once
// Inside platform/video only: the renderer's vertices as the rasteriser takes them: upright quads
// (copies, spans, dot-product quads), triangles and dot-product triangles.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/video/Video.h"
#include "platform/video/raster/DotProduct.h"
#include "platform/video/raster/TriangleSetup.h"
#include "platform/video/spans/QuadSpans.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// Whether v, within (-2^24, 2^24), is a whole number.
inline bool WholeBelow24(float v) { return v == static_cast<float>(static_cast<std::int32_t>(v)); }

// Recognises the six vertices the renderer emits for a single-colour, axis-aligned quad (its
// TL TR BL / BL TR BR order) whose texture coordinates line up with the corners.
inline bool IsUprightQuad(const ScreenVertex* v) {
  const std::uint32_t c = v[0].diffuse;
  for (int k = 1; k < 6; ++k)
    if (v[k].diffuse != c) return false;
  auto same = [](const ScreenVertex& a, const ScreenVertex& b) {
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v;
  };
  if (!same(v[3], v[2]) || !same(v[4], v[1])) return false;
  const ScreenVertex& tl = v[0];
  const ScreenVertex& tr = v[1];
  const ScreenVertex& bl = v[2];
  const ScreenVertex& br = v[5];
  if (tl.y != tr.y || tl.x != bl.x || br.x != tr.x || br.y != bl.y) return false;
  if (tl.u != bl.u || tr.u != br.u || tl.v != tr.v || bl.v != br.v) return false;
  return true;
}

// The six vertices at `v`, an upright quad (IsUprightQuad), as its corners.
inline ScreenQuad UprightQuad(const ScreenVertex* v) {
  return ScreenQuad{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u, v[0].v, v[5].u, v[5].v, v[0].diffuse};
}

// The source and destination rectangles of the copy that draws an upright quad exactly as the
// rasteriser draws its triangles, or false when it must go as triangles. `texWidth` and
// `texHeight` are the texture's size without the padding; `whiteDiffers` is set where a white
// quad's copy would be blended by a blitter of its own.
// Inlined: a particle system's quads each ask it, and the copy is seldom the answer.
__attribute__((always_inline)) inline bool AsCopy(const ScreenQuad& q, int texWidth, int texHeight, bool whiteDiffers,
                                                  SDL_Rect& src, SDL_FRect& dst) {
  if (q.diffuse == 0xFFFFFFFFu && whiteDiffers) return false;
  // Whole pixels, upright (not mirrored), inside the range SDL's rectangles hold.
  const float x0 = q.x0 + kCentreShift;
  const float y0 = q.y0 + kCentreShift;
  const float x1 = q.x1 + kCentreShift;
  const float y1 = q.y1 + kCentreShift;
  constexpr float kLimit = 1 << 24;
  if (!(x0 > -kLimit && y0 > -kLimit && x1 < kLimit && y1 < kLimit && x0 < x1 && y0 < y1)) return false;
  if (!WholeBelow24(x0) || !WholeBelow24(y0) || !WholeBelow24(x1) || !WholeBelow24(y1)) return false;
  // A texel range of the quad's own size: SDL's copies sample exactly, its rasteriser too.
  if (!(q.u0 >= 0.0f && q.v0 >= 0.0f && q.u1 <= 1.0f && q.v1 <= 1.0f)) return false;
  const float w = static_cast<float>(texWidth);
  const float h = static_cast<float>(texHeight);
  const float l = std::round(q.u0 * w);
  const float t = std::round(q.v0 * h);
  const float r = std::round(q.u1 * w);
  const float b = std::round(q.v1 * h);
  constexpr float kTexelTolerance = 1.0f / 256.0f;
  if (std::fabs(q.u0 * w - l) > kTexelTolerance || std::fabs(q.v0 * h - t) > kTexelTolerance ||
      std::fabs(q.u1 * w - r) > kTexelTolerance || std::fabs(q.v1 * h - b) > kTexelTolerance)
    return false;
  if (r - l != x1 - x0 || b - t != y1 - y0) return false;
  src = SDL_Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
  dst = SDL_FRect{x0, y0, x1 - x0, y1 - y0};
  return true;
}

// The span of an upright quad at any scale, not mirrored, or false when it is anything else.
__attribute__((always_inline)) inline bool AsSpan(const ScreenQuad& q, int texWidth, int texHeight,
                                                  RasterTexelMemo (&memo)[2], QuadSpan& out) {
  // The rasteriser's corners: the shifted position truncated to whole pixels. Far off the target
  // its edge functions would overflow: those quads stay triangles.
  const float fx0 = q.x0 + kCentreShift;
  const float fy0 = q.y0 + kCentreShift;
  const float fx1 = q.x1 + kCentreShift;
  const float fy1 = q.y1 + kCentreShift;
  constexpr float kLimit = 4096.0f;
  if (!(fx0 > -kLimit && fy0 > -kLimit && fx1 < kLimit && fy1 < kLimit)) return false;
  if (!(fx0 <= fx1 && fy0 <= fy1)) return false;
  out.x0 = static_cast<int>(fx0);
  out.y0 = static_cast<int>(fy0);
  out.x1 = static_cast<int>(fx1);
  out.y1 = static_cast<int>(fy1);
  out.colour = q.diffuse;
  // No width or no height on whole pixels (a space's glyph): the rasteriser draws nothing.
  if (out.x0 == out.x1 || out.y0 == out.y1) {
    out.l = out.t = 0;
    out.r = out.b = 1;
    return true;
  }
  // Both triangles, (top-left, top-right, bottom-left) and (bottom-left, top-right,
  // bottom-right), have the left and right u and the top and bottom v among their corners: the
  // rasteriser takes the same texels for them in both, one affine map over the rectangle.
  memo[0].Get(q.u0, q.u1, texWidth, out.l, out.r);
  memo[1].Get(q.v0, q.v1, texHeight, out.t, out.b);
  if (!(0 <= out.l && out.l < out.r && out.r <= texWidth && 0 <= out.t && out.t < out.b && out.b <= texHeight))
    return false;
  // The texel walks work in 32 bits: a texel range times twice the pixels stays within them.
  const std::int64_t pixels = std::max(out.x1 - out.x0, out.y1 - out.y0);
  return 2 * pixels * std::max(out.r - out.l, out.b - out.t) <= INT32_MAX;
}

// Whether the six vertices at `v` are one upright quad of one diffuse and specular colour in the
// renderer's layout, both texture coordinate sets aligned with it (IsUprightQuad of each set).
inline bool IsUprightDotProductQuad(const DualScreenVertex* v) {
  ScreenVertex first[6], second[6];
  for (int k = 0; k < 6; ++k) {
    if (v[k].specular != v[0].specular) return false;
    first[k] = ScreenVertex{v[k].x, v[k].y, v[k].z, v[k].rhw, v[k].diffuse, 0u, v[k].u0, v[k].v0};
    second[k] = ScreenVertex{v[k].x, v[k].y, v[k].z, v[k].rhw, v[k].diffuse, 0u, v[k].u1, v[k].v1};
  }
  return IsUprightQuad(first) && IsUprightQuad(second);
}

// The quad at `v` (IsUprightDotProductQuad) as AsSpan takes each texture's coordinates; false when
// either is not a span.
inline bool AsDotProductQuad(const DualScreenVertex* v, int w0, int h0, int w1, int h1, DotProductQuad& out) {
  const ScreenQuad first{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u0, v[0].v0, v[5].u0, v[5].v0, v[0].diffuse};
  const ScreenQuad second{v[0].x, v[0].y, v[5].x, v[5].y, v[0].u1, v[0].v1, v[5].u1, v[5].v1, v[0].diffuse};
  RasterTexelMemo memo[2], again[2];
  QuadSpan picture;
  if (!AsSpan(first, w0, h0, memo, out.q) || !AsSpan(second, w1, h1, again, picture)) return false;
  out.l1 = picture.l;
  out.t1 = picture.t;
  out.r1 = picture.r;
  out.b1 = picture.b;
  out.specular = v[0].specular;
  return true;
}

// The quad of the last six vertices AsDotProductQuad took whole. The lights on one picture hand
// the same corners again and again with their own colours only, so the quad is placed once.
struct DotProductQuadMemo {
  DualScreenVertex corners[6];
  int sizes[4];
  DotProductQuad quad;
  bool valid = false;
};

// Whether two vertices are the same but for their colours, bit for bit.
inline bool SamePlaceBits(const DualScreenVertex& a, const DualScreenVertex& b) {
  return std::memcmp(&a.x, &b.x, 4 * sizeof(float)) == 0 && std::memcmp(&a.u0, &b.u0, 4 * sizeof(float)) == 0;
}

// AsDotProductQuad of an upright quad (IsUprightDotProductQuad); false for anything else.
inline bool LastDotProductQuad(const DualScreenVertex* v, int w0, int h0, int w1, int h1, DotProductQuad& out) {
  thread_local DotProductQuadMemo memo;
  const int sizes[4] = {w0, h0, w1, h1};
  bool same = memo.valid && std::memcmp(sizes, memo.sizes, sizeof sizes) == 0;
  for (int k = 0; k < 6 && same; ++k)
    same = SamePlaceBits(v[k], memo.corners[k]) && v[k].diffuse == v[0].diffuse && v[k].specular == v[0].specular;
  if (same) {
    out = memo.quad;
    out.q.colour = v[0].diffuse;
    out.specular = v[0].specular;
    return true;
  }
  memo.valid = false;
  if (!IsUprightDotProductQuad(v) || !AsDotProductQuad(v, w0, h0, w1, h1, out)) return false;
  std::memcpy(memo.corners, v, sizeof memo.corners);
  std::memcpy(memo.sizes, sizes, sizeof sizes);
  memo.quad = out;
  memo.valid = true;
  return true;
}

// The corners of the triangle at `v` and their colour; false for corners of different colours or
// too far out for the rasteriser's arithmetic.
inline bool TriangleCornersOf(const ScreenVertex* v, TriangleSpan& out) {
  const std::uint32_t c = v[0].diffuse;
  if (v[1].diffuse != c || v[2].diffuse != c) return false;
  const float x[3] = {v[0].x, v[1].x, v[2].x};
  const float y[3] = {v[0].y, v[1].y, v[2].y};
  if (!TriangleCorners(x, y, out)) return false;
  out.colour = c;
  return true;
}

// An untextured triangle of one colour as the rasteriser fills it: the same corners and edges as
// a textured one, no texels.
inline bool AsFillTriangle(const ScreenVertex* v, TriangleSpan& out) {
  if (!TriangleCornersOf(v, out)) return false;
  out.sx[0] = out.sx[1] = out.sx[2] = out.sy[0] = out.sy[1] = out.sy[2] = 0;
  return true;
}

// The triangle at `v` as the rasteriser takes it, or false when it is one drawn otherwise (corners
// of different colours, or so large that the rasteriser's arithmetic would overflow).
inline bool AsTriangleSpan(const ScreenVertex* v, int texWidth, int texHeight, TriangleSpan& out) {
  if (!TriangleCornersOf(v, out)) return false;
  const float u[3] = {v[0].u, v[1].u, v[2].u};
  const float tv[3] = {v[0].v, v[1].v, v[2].v};
  return TriangleTexels(u, tv, texWidth, texHeight, out.area, out.sx, out.sy);
}

// The same for a triangle of DrawDotProductTriangles on a normal map of w0 x h0 and a picture of
// w1 x h1 texels (its corners' colours are the same, as the device checked).
inline bool AsDotProductSpan(const DualScreenVertex* v, int w0, int h0, int w1, int h1, DotProductSpan& out) {
  const float x[3] = {v[0].x, v[1].x, v[2].x};
  const float y[3] = {v[0].y, v[1].y, v[2].y};
  if (!TriangleCorners(x, y, out.t)) return false;
  out.t.colour = v[0].diffuse;
  out.specular = v[0].specular;
  const float u0[3] = {v[0].u0, v[1].u0, v[2].u0};
  const float v0[3] = {v[0].v0, v[1].v0, v[2].v0};
  const float u1[3] = {v[0].u1, v[1].u1, v[2].u1};
  const float v1[3] = {v[0].v1, v[1].v1, v[2].v1};
  return TriangleTexels(u0, v0, w0, h0, out.t.area, out.t.sx, out.t.sy) &&
         TriangleTexels(u1, v1, w1, h1, out.t.area, out.sx1, out.sy1);
}

// The DotProductSpans of a triangle, each handed to `take`: the triangle itself, or, where its
// corners lie too far off the target or it is too large for that arithmetic, the four triangles
// between its corners and the middles of its sides, taken the same way. Parts wholly outside the
// clip rectangle [clip0, clip2) x [clip1, clip3) are left out, as is what is still too large after
// kMaxDepth halvings.
template <class Take>
void DotProductSpans(const DualScreenVertex* v, int w0, int h0, int w1, int h1, const int (&clip)[4], int depth,
                     Take&& take) {
  constexpr int kMaxDepth = 16;
  const float minX = std::min(v[0].x, std::min(v[1].x, v[2].x)), maxX = std::max(v[0].x, std::max(v[1].x, v[2].x));
  const float minY = std::min(v[0].y, std::min(v[1].y, v[2].y)), maxY = std::max(v[0].y, std::max(v[1].y, v[2].y));
  if (!(maxX + kCentreShift >= static_cast<float>(clip[0]) && minX + kCentreShift < static_cast<float>(clip[2]) + 1 &&
        maxY + kCentreShift >= static_cast<float>(clip[1]) && minY + kCentreShift < static_cast<float>(clip[3]) + 1))
    return;
  DotProductSpan span;
  if (AsDotProductSpan(v, w0, h0, w1, h1, span)) {
    take(span);
    return;
  }
  if (depth >= kMaxDepth) return;
  const auto middle = [](const DualScreenVertex& a, const DualScreenVertex& b) {
    DualScreenVertex m = a;
    m.x = (a.x + b.x) / 2.0f;
    m.y = (a.y + b.y) / 2.0f;
    m.u0 = (a.u0 + b.u0) / 2.0f;
    m.v0 = (a.v0 + b.v0) / 2.0f;
    m.u1 = (a.u1 + b.u1) / 2.0f;
    m.v1 = (a.v1 + b.v1) / 2.0f;
    return m;
  };
  const DualScreenVertex ab = middle(v[0], v[1]), bc = middle(v[1], v[2]), ca = middle(v[2], v[0]);
  const DualScreenVertex parts[4][3] = {{v[0], ab, ca}, {ab, v[1], bc}, {ca, bc, v[2]}, {ab, bc, ca}};
  for (const auto& part : parts) DotProductSpans(part, w0, h0, w1, h1, clip, depth + 1, take);
}

}  // namespace

}  // namespace wz::video::detail
