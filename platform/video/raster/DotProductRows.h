#pragma once
// The rows of the dot-product pass: its triangles and its upright quads (several lights on one
// quad at once) drawn into the target, four or eight pixels at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video/raster/DotProduct.h"
#include "platform/video/raster/TriangleRows.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// The rows of a dot-product triangle four pixels at a time: both textures' texels gathered, the
// pixels worked out one by one, then blended as a triangle's premultiplied texels are.
template <bool kAdditive, bool kTargetAlpha>
void DrawDotProductRows(const DotProductSpan& d, const std::uint32_t* normals, int w0, int h0,
                        const std::uint32_t* pictures, int w1, int h1, std::uint32_t* target, int targetPitch,
                        const std::uint32_t*, int clipX0, int clipY0, int clipX1, int clipY1,
                        std::vector<std::uint32_t>& scratch) {
  const TexelSet sets[2] = {{d.t.sx, d.t.sy, w0, h0}, {d.sx1, d.sy1, w1, h1}};
  const DotProductFactors factors(d.t.colour, d.specular);
  TriangleRowsWith(d.t, sets, clipX0, clipY0, clipX1, clipY1, [](const TriangleTexelWalk(&)[2]) {},
                   [&](std::int64_t y, std::int64_t x, int n, TriangleTexelWalk(&walks)[2]) {
                     const std::size_t width = static_cast<std::size_t>(n);
                     if (scratch.size() < 4 * width) scratch.resize(4 * width);
                     std::uint32_t* gathered = scratch.data();
                     std::uint32_t* pictured = scratch.data() + width;
                     std::uint32_t* pre = scratch.data() + 2 * width;
                     std::uint32_t* inv = scratch.data() + 3 * width;
                     GatherWalk(normals, walks[0], gathered, n);
                     GatherWalk(pictures, walks[1], pictured, n);
                     for (int i = 0; i < n; ++i)
                       pre[i] = DotProductPixel<kAdditive>(gathered[i], pictured[i], factors, inv[i]);
                     BlendPremultipliedRun<kAdditive, kTargetAlpha>(
                         pre, inv, target + static_cast<std::ptrdiff_t>(y) * targetPitch + x, n);
                   });
}

#if defined(WZ_WIDE_SPANS)
template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 void DrawDotProductRows8(const DotProductSpan& d, const std::uint32_t* normals, int w0, int h0,
                                 const std::uint32_t* pictures, int w1, int h1, std::uint32_t* target,
                                 int targetPitch, const std::uint32_t* targetEnd, int clipX0, int clipY0, int clipX1,
                                 int clipY1, std::vector<std::uint32_t>&) {
  const __m256i zero = _mm256_setzero_si256();
  const DotProductLanes lanes(d.t.colour, d.specular);
  const int* const normalBase = reinterpret_cast<const int*>(normals);
  const int* const pictureBase = reinterpret_cast<const int*>(pictures);
  const TexelSet sets[2] = {{d.t.sx, d.t.sy, w0, h0}, {d.sx1, d.sy1, w1, h1}};
  WalkLanes normalLanes, pictureLanes;
  TriangleRowsWith(
      d.t, sets, clipX0, clipY0, clipX1, clipY1,
      [&](const TriangleTexelWalk(&walks)[2]) WZ_AVX2 {
        normalLanes.Begin(walks[0]);
        pictureLanes.Begin(walks[1]);
      },
      [&](std::int64_t y, std::int64_t x, int n, const TriangleTexelWalk(&walks)[2]) WZ_AVX2 {
        std::uint32_t* const out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x;
        normalLanes.Start(walks[0]);
        pictureLanes.Start(walks[1]);
        for (int i = 0; i < n; i += 8) {
          __m256i inv = zero;
          const __m256i picture = pictureLanes.Next(pictureBase);
          const __m256i normal = normalLanes.Next(normalBase);
          // A target without alpha gets 0 in every blended pixel's top byte, as from a triangle.
          if (kTargetAlpha && DotProductLanes::Transparent(picture)) continue;
          const __m256i p = lanes.Pixels<kAdditive>(normal, picture, inv);
          BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, p, inv);
        }
      });
}
#endif

// Draws a dot-product triangle into a 32-bit target inside the clip rectangle, as DrawTriangleSpan
// does: the normal map's texels are `normals` (w0 x h0), the picture's `pictures` (w1 x h1).
inline void DrawDotProductSpan(const DotProductSpan& d, const std::uint32_t* normals, int w0, int h0,
                               const std::uint32_t* pictures, int w1, int h1, bool additive, std::uint32_t* target,
                               int targetPitch, const std::uint32_t* targetEnd, bool targetAlpha, int clipX0,
                               int clipY0, int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  using Rows = void (*)(const DotProductSpan&, const std::uint32_t*, int, int, const std::uint32_t*, int, int,
                        std::uint32_t*, int, const std::uint32_t*, int, int, int, int, std::vector<std::uint32_t>&);
  static const Rows kRows[4] = {DrawDotProductRows<false, false>, DrawDotProductRows<false, true>,
                                DrawDotProductRows<true, false>, DrawDotProductRows<true, true>};
  const int kind = (additive ? 2 : 0) | (targetAlpha ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[4] = {DrawDotProductRows8<false, false>, DrawDotProductRows8<false, true>,
                                    DrawDotProductRows8<true, false>, DrawDotProductRows8<true, true>};
  if (UseWideSpans()) {
    kWideRows[kind](d, normals, w0, h0, pictures, w1, h1, target, targetPitch, targetEnd, clipX0, clipY0, clipX1,
                    clipY1, scratch);
    return;
  }
#endif
  kRows[kind](d, normals, w0, h0, pictures, w1, h1, target, targetPitch, targetEnd, clipX0, clipY0, clipX1, clipY1,
              scratch);
}

// The columns and rows of a dot-product quad's pixels, clipped: for each texture, the texel column
// of each pixel across (n entries, then the last repeated to a multiple of eight) and the walk down
// its texel rows, as the rasteriser takes them for an upright quad (SpanTexelWalk).
struct DotProductQuadRows {
  int x0, y0, x1, y1;
  const std::uint32_t* columns0;
  const std::uint32_t* columns1;
  std::uint32_t* pre;
  std::uint32_t* inv;
  // A texture not scaled across takes its texels one a pixel from its first column on: read
  // straight from the row, not through its column table. Its texels end at `end`.
  bool straight0, straight1;
  const std::uint32_t* end0;
  const std::uint32_t* end1;
};

// Four pixels at a time: each pixel worked out alone, the row blended as a triangle's.
template <bool kAdditive, bool kTargetAlpha>
void DotProductQuadRowsOf(const DotProductQuad& d, const std::uint32_t* normals, int w0, const std::uint32_t* pictures,
                          int w1, std::uint32_t* target, int targetPitch, const std::uint32_t*,
                          const DotProductQuadRows& rows) {
  const DotProductFactors factors(d.q.colour, d.specular);
  const int n = rows.x1 - rows.x0;
  SpanTexelWalk down0(d.q.t, d.q.b, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  SpanTexelWalk down1(d.t1, d.b1, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  for (int y = rows.y0; y < rows.y1; ++y, down0.Next(), down1.Next()) {
    const std::uint32_t* row0 = normals + static_cast<std::ptrdiff_t>(down0.Texel()) * w0;
    const std::uint32_t* row1 = pictures + static_cast<std::ptrdiff_t>(down1.Texel()) * w1;
    for (int i = 0; i < n; ++i)
      rows.pre[i] = DotProductPixel<kAdditive>(row0[rows.columns0[i]], row1[rows.columns1[i]], factors, rows.inv[i]);
    BlendPremultipliedRun<kAdditive, kTargetAlpha>(rows.pre, rows.inv,
                                                   target + static_cast<std::ptrdiff_t>(y) * targetPitch + rows.x0, n);
  }
}

#if defined(WZ_WIDE_SPANS)
// Texels i..i+7 of a row of `n`: straight from the row at `from` (fewer past `end`, where the
// texture ends), or gathered by the column table.
WZ_AVX2 inline __m256i RowTexels8(bool straight, const std::uint32_t* row, const std::uint32_t* from,
                                  const std::uint32_t* columns, const std::uint32_t* end, int i, int n) {
  if (!straight) return Gather8(row, columns + i, 0);
  return from + i + 8 <= end ? EightLanes::Load(from + i) : EightLanes::LoadPart(from + i, std::min(8, n - i));
}

// Walks a dot-product quad's clipped rows eight pixels at a time: eight(out, left, normals,
// pictures) for the eight target pixels at `out`, of which the first `left` are the quad's, and
// their texels. A group whose picture texels are all transparent is skipped on a target with alpha
// (without alpha every blended pixel gets 0 in its top byte, as from a triangle).
template <bool kTargetAlpha, typename Eight>
WZ_AVX2 inline void DotProductQuadEights(const DotProductQuad& d, const std::uint32_t* normals, int w0,
                                         const std::uint32_t* pictures, int w1, std::uint32_t* target,
                                         int targetPitch, const DotProductQuadRows& rows, const Eight& eight) {
  const int n = rows.x1 - rows.x0;
  SpanTexelWalk down0(d.q.t, d.q.b, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  SpanTexelWalk down1(d.t1, d.b1, rows.y0 - d.q.y0, d.q.y1 - d.q.y0);
  for (int y = rows.y0; y < rows.y1; ++y, down0.Next(), down1.Next()) {
    const std::uint32_t* row0 = normals + static_cast<std::ptrdiff_t>(down0.Texel()) * w0;
    const std::uint32_t* row1 = pictures + static_cast<std::ptrdiff_t>(down1.Texel()) * w1;
    std::uint32_t* const out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + rows.x0;
    const std::uint32_t* from0 = row0 + rows.columns0[0];
    const std::uint32_t* from1 = row1 + rows.columns1[0];
    for (int i = 0; i < n; i += 8) {
      const __m256i picture = RowTexels8(rows.straight1, row1, from1, rows.columns1, rows.end1, i, n);
      if (kTargetAlpha && DotProductLanes::Transparent(picture)) continue;
      eight(out + i, n - i, RowTexels8(rows.straight0, row0, from0, rows.columns0, rows.end0, i, n), picture);
    }
  }
}

// Eight pixels at a time, their texels gathered by the column tables.
template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 void DotProductQuadRowsOf8(const DotProductQuad& d, const std::uint32_t* normals, int w0,
                                   const std::uint32_t* pictures, int w1, std::uint32_t* target, int targetPitch,
                                   const std::uint32_t* targetEnd, const DotProductQuadRows& rows) {
  const DotProductLanes lanes(d.q.colour, d.specular);
  DotProductQuadEights<kTargetAlpha>(
      d, normals, w0, pictures, w1, target, targetPitch, rows,
      [&](std::uint32_t* out, int left, __m256i normal, __m256i picture) WZ_AVX2 {
        __m256i inv = _mm256_setzero_si256();
        // The pixels first: they set `inv`.
        const __m256i p = lanes.Pixels<kAdditive>(normal, picture, inv);
        BlendEight<kAdditive, kTargetAlpha>(out, left, targetEnd, p, inv);
      });
}

// Eight target pixels at `out`, of which the first `left` (at least 1) are the span's, replaced by
// `change` of them: read and written as BlendEight reads and writes them.
template <typename Change>
WZ_AVX2 inline void ChangeEight(std::uint32_t* out, int left, const std::uint32_t* end, const Change& change) {
  __m256i* o = reinterpret_cast<__m256i*>(out);
  if (left >= 8) {
    _mm256_storeu_si256(o, change(_mm256_loadu_si256(o)));
    return;
  }
  const __m256i keep = LeadingLanes8(left);
  if (out + 8 <= end) {
    const __m256i d = _mm256_loadu_si256(o);
    _mm256_storeu_si256(o, _mm256_blendv_epi8(d, change(d), keep));
    return;
  }
  int* at = reinterpret_cast<int*>(out);
  _mm256_maskstore_epi32(at, keep, change(_mm256_maskload_epi32(at, keep)));
}

// The additive quad of several lights eight pixels at a time: the texels read and the target's
// pixels read and written once. Every light adds to each channel a level that is at least 0, so
// adding them one by one with saturation, as their own passes do, comes to the target's level plus
// their sum, saturated once: the lights' levels are summed in 32-bit lanes and added to the target
// with saturation.
template <bool kTargetAlpha>
WZ_AVX2 void DotProductQuadLightsOf8(const DotProductQuad& d, const DotProductLight* lights,
                                     const std::uint32_t* normals, int w0, const std::uint32_t* pictures, int w1,
                                     std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd,
                                     const DotProductQuadRows& rows) {
  DotProductLanes factors[kMaxJoinedLights];
  for (std::uint32_t l = 0; l < d.lights; ++l) factors[l] = DotProductLanes(lights[l].diffuse, lights[l].specular);
  const DotProductLanes* const first = factors;
  const DotProductLanes* const last = first + d.lights;
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i transpose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                             9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  DotProductQuadEights<kTargetAlpha>(
      d, normals, w0, pictures, w1, target, targetPitch, rows,
      [&](std::uint32_t* out, int left, __m256i normals8, __m256i picture) WZ_AVX2 {
        const NormalLanes8 normal(normals8);
        const __m256 alphas = _mm256_cvtepi32_ps(_mm256_srli_epi32(picture, 24));
        __m256i r, g, b;
        first->Channels(normal, alphas, r, g, b);
        for (const DotProductLanes* l = first + 1; l != last; ++l) {
          __m256i lr, lg, lb;
          l->Channels(normal, alphas, lr, lg, lb);
          r = _mm256_add_epi32(r, lr);
          g = _mm256_add_epi32(g, lg);
          b = _mm256_add_epi32(b, lb);
        }
        // Each 128-bit half: blue, green, red and zero of its four pixels, 255 at most, as bytes;
        // then each pixel's four bytes together.
        const __m256i levels = _mm256_shuffle_epi8(
            _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, _mm256_setzero_si256())), transpose);
        ChangeEight(out, left, targetEnd, [&](__m256i pixels) WZ_AVX2 {
          pixels = _mm256_adds_epu8(levels, pixels);
          // A target without alpha gets 0 in every blended pixel's top byte, as from a triangle.
          return kTargetAlpha ? pixels : _mm256_andnot_si256(alphaBytes, pixels);
        });
      });
}
#endif

// Draws a dot-product quad into a 32-bit target inside the clip rectangle, as DrawSpan draws a
// quad: the normal map's texels are `normals` (w0 wide, ending at `normalsEnd`), the picture's
// `pictures` (w1 wide, ending at `picturesEnd`).
inline void DrawDotProductQuad(const DotProductQuad& d, const DotProductLight* lights, const std::uint32_t* normals,
                               int w0, const std::uint32_t* normalsEnd, const std::uint32_t* pictures, int w1,
                               const std::uint32_t* picturesEnd, bool additive,
                               std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, bool targetAlpha,
                               int clipX0, int clipY0, int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  const QuadSpan& q = d.q;
  DotProductQuadRows rows{std::max(q.x0, clipX0),
                          std::max(q.y0, clipY0),
                          std::min(q.x1, clipX1),
                          std::min(q.y1, clipY1),
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          q.r - q.l == q.x1 - q.x0,
                          d.r1 - d.l1 == q.x1 - q.x0,
                          normalsEnd,
                          picturesEnd};
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const int n = rows.x1 - rows.x0;
  const std::size_t stride = (static_cast<std::size_t>(n) + 7) & ~std::size_t{7};
  if (scratch.size() < 4 * stride) scratch.resize(4 * stride);
  std::uint32_t* columns0 = scratch.data();
  std::uint32_t* columns1 = scratch.data() + stride;
#if defined(WZ_WIDE_SPANS)
  const bool wide = UseWideSpans();
#else
  const bool wide = false;
#endif
  // The eight-pixel rows read a texture not scaled across straight from its first column: its
  // table holds only that one.
  const auto fill = [&](int first, int last, bool straight, std::uint32_t* out) {
    SpanTexelWalk across(first, last, rows.x0 - q.x0, q.x1 - q.x0);
    if (wide && straight) {
      out[0] = static_cast<std::uint32_t>(across.Texel());
      return;
    }
    for (int i = 0; i < n; ++i, across.Next()) out[i] = static_cast<std::uint32_t>(across.Texel());
    for (std::size_t i = static_cast<std::size_t>(n); i < stride; ++i) out[i] = out[n - 1];
  };
  fill(q.l, q.r, rows.straight0, columns0);
  fill(d.l1, d.r1, rows.straight1, columns1);
  rows.columns0 = columns0;
  rows.columns1 = columns1;
  rows.pre = scratch.data() + 2 * stride;
  rows.inv = scratch.data() + 3 * stride;
  using Rows = void (*)(const DotProductQuad&, const std::uint32_t*, int, const std::uint32_t*, int, std::uint32_t*,
                        int, const std::uint32_t*, const DotProductQuadRows&);
  const int kind = (additive ? 2 : 0) | (targetAlpha ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[4] = {DotProductQuadRowsOf8<false, false>, DotProductQuadRowsOf8<false, true>,
                                    DotProductQuadRowsOf8<true, false>, DotProductQuadRowsOf8<true, true>};
  if (wide) {
    if (d.lights > 1) {
      (targetAlpha ? DotProductQuadLightsOf8<true> : DotProductQuadLightsOf8<false>)(
          d, lights, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
      return;
    }
    kWideRows[kind](d, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
    return;
  }
#endif
  static const Rows kRows[4] = {DotProductQuadRowsOf<false, false>, DotProductQuadRowsOf<false, true>,
                                DotProductQuadRowsOf<true, false>, DotProductQuadRowsOf<true, true>};
  if (d.lights == 1) {
    kRows[kind](d, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
    return;
  }
  // Four pixels at a time the lights are drawn as their own passes.
  DotProductQuad one = d;
  for (std::uint32_t l = 0; l < d.lights; ++l) {
    one.q.colour = lights[l].diffuse;
    one.specular = lights[l].specular;
    kRows[kind](one, normals, w0, pictures, w1, target, targetPitch, targetEnd, rows);
  }
}

}  // namespace

}  // namespace wz::video::detail
