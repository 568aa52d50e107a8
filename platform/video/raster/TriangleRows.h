#pragma once
// The rows of a triangle: the pixels inside its edges with their texel walks, drawn as spans of
// premultiplied texels four or eight pixels at a time, or filled with one colour.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video/raster/TriangleSetup.h"
#include "platform/video/spans/Blend.h"
#include "platform/video/spans/Fill.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// The texel a triangle's pixel takes along a row, stepped a pixel at a time: a texel coordinate
// and its remainder times the area, kept exact in integers.
struct TriangleTexelWalk {
  std::int64_t u, uRest, v, vRest;
  std::int64_t stepU, stepURest, stepV, stepVRest, area;
  int texWidth, texHeight;
  // The current pixel's texel index (column and row texWidth, texHeight are the padding, copies of
  // the last ones), then on to the next pixel.
  int Next() {
    const int tx = static_cast<int>(std::min<std::int64_t>(u, texWidth - 1));
    const int ty = static_cast<int>(std::min<std::int64_t>(v, texHeight - 1));
    // The carries without branches: which way they go is no pattern a predictor learns.
    uRest += stepURest;
    const std::int64_t uCarry = -static_cast<std::int64_t>(uRest >= area);
    u += stepU - uCarry;
    uRest -= uCarry & area;
    vRest += stepVRest;
    const std::int64_t vCarry = -static_cast<std::int64_t>(vRest >= area);
    v += stepV - vCarry;
    vRest -= vCarry & area;
    return ty * texWidth + tx;
  }
};

// One texture's corners in a triangle's rows: its texels and its size.
struct TexelSet {
  const std::int64_t* sx;
  const std::int64_t* sy;
  int width;
  int height;
};

// The rows of a triangle in [y0, y1) of its bounds, with a texel walk for each of kSets textures:
// begin(walks) once their texel steps are known, then for each row with pixels inside all three
// edges, row(y, x, n, walks) with the row, its first pixel, their count and the walks at it.
// Inlined into each entry, which carries its own instruction set.
// Without texels (kTexels false), a fill: the sets are not read, `begin` is not called and the
// walks are left unset.
template <bool kTexels = true, int kSets, class Begin, class Row>
__attribute__((always_inline)) inline void TriangleRowsWith(const TriangleSpan& t,
                                                            const TexelSet (&sets)[kSets], int clipX0,
                                                            int clipY0, int clipX1, int clipY1, Begin&& begin,
                                                            Row&& row) {
  std::int64_t area = t.area;
  if (area == 0) return;
  const bool clockwise = area > 0;
  if (!clockwise) area = -area;
  std::int64_t x0, y0, x1, y1;
  if (!ClippedBounds(t, clipX0, clipY0, clipX1, clipY1, x0, y0, x1, y1)) return;
  // Edge k runs from corner k + 1 to corner k + 2; its function steps by `step` a pixel across
  // and by `down` a pixel down, from its value at the first pixel's centre.
  const int sign = clockwise ? 1 : -1;
  std::int64_t value[3], step[3], down[3], bias[3];
  for (int k = 0; k < 3; ++k) {
    const int a = (k + 1) % 3, b = (k + 2) % 3;
    step[k] = sign * (t.dy[a] - t.dy[b]) * 2;
    down[k] = sign * (t.dx[b] - t.dx[a]) * 2;
    value[k] = sign * Cross(t.dx[a], t.dy[a], t.dx[b], t.dy[b], x0 * 2 + 1, y0 * 2 + 1);
    bias[k] = TopLeftEdge(t.dx[a], t.dy[a], t.dx[b], t.dy[b], clockwise) ? 0 : -1;
  }
  // Texel = (w0 (s0 - s2) + w1 (s1 - s2) + s2 area) / area, the weights never negative inside: a
  // quotient and remainder of a numerator from 0 to INT32_MAX (as the rasteriser's arithmetic keeps
  // texel times area), through the area's reciprocal and one correction instead of a division.
  const double reciprocal = 1.0 / static_cast<double>(area);
  const auto divide = [area, reciprocal](std::int64_t n, std::int64_t& q, std::int64_t& r) {
    q = static_cast<std::int64_t>(static_cast<double>(n) * reciprocal);
    r = n - q * area;
    if (r < 0) {
      --q;
      r += area;
    } else if (r >= area) {
      ++q;
      r -= area;
    }
  };
  std::int64_t ux0[kSets], ux1[kSets], uy0[kSets], uy1[kSets];
  TriangleTexelWalk walks[kSets] = {};
  for (int s = 0; s < (kTexels ? kSets : 0); ++s) {
    const std::int64_t* sx = sets[s].sx;
    const std::int64_t* sy = sets[s].sy;
    ux0[s] = sx[0] - sx[2];
    ux1[s] = sx[1] - sx[2];
    uy0[s] = sy[0] - sy[2];
    uy1[s] = sy[1] - sy[2];
    TriangleTexelWalk& walk = walks[s];
    walk.area = area;
    walk.texWidth = sets[s].width;
    walk.texHeight = sets[s].height;
    FloorDivide(step[0] * ux0[s] + step[1] * ux1[s], area, walk.stepU, walk.stepURest);
    FloorDivide(step[0] * uy0[s] + step[1] * uy1[s], area, walk.stepV, walk.stepVRest);
  }
  if constexpr (kTexels) begin(static_cast<const TriangleTexelWalk(&)[kSets]>(walks));
  // Where a sloped edge crosses the row: floor(c / |step|) of its biased value c and the remainder,
  // stepped down the rows without dividing (an edge rising across bounds the row's first pixel
  // at -floor(c / step) while c < 0; a falling one its last at floor(c / -step) while c >= 0).
  std::int64_t cross[3], rest[3], crossDown[3], restDown[3], slope[3];
  for (int k = 0; k < 3; ++k) {
    slope[k] = step[k] < 0 ? -step[k] : step[k];
    if (slope[k] == 0) continue;
    FloorDivide(value[k] + bias[k], slope[k], cross[k], rest[k]);
    FloorDivide(down[k], slope[k], crossDown[k], restDown[k]);
  }
  for (std::int64_t y = y0; y < y1; ++y) {
    // The row's pixels inside all three edges: [from, to) of the clipped width.
    std::int64_t from = 0, to = x1 - x0;
    for (int k = 0; k < 3; ++k) {
      if (step[k] == 0) {
        if (value[k] + bias[k] < 0) to = from;
      } else if (step[k] > 0) {
        if (cross[k] < 0) from = std::max(from, -cross[k]);
      } else {
        to = cross[k] < 0 ? from : std::min(to, cross[k] + 1);
      }
    }
    if (from < to) {
      if constexpr (kTexels) {
        const std::int64_t w0 = value[0] + from * step[0];
        const std::int64_t w1 = value[1] + from * step[1];
        for (int s = 0; s < kSets; ++s) {
          TriangleTexelWalk& walk = walks[s];
          divide(w0 * ux0[s] + w1 * ux1[s] + sets[s].sx[2] * area, walk.u, walk.uRest);
          divide(w0 * uy0[s] + w1 * uy1[s] + sets[s].sy[2] * area, walk.v, walk.vRest);
        }
      }
      row(y, x0 + from, static_cast<int>(to - from), walks);
    }
    for (int k = 0; k < 3; ++k) {
      value[k] += down[k];
      if (slope[k] == 0) continue;
      rest[k] += restDown[k];
      const std::int64_t carry = rest[k] >= slope[k] ? 1 : 0;
      cross[k] += crossDown[k] + carry;
      rest[k] -= carry * slope[k];
    }
  }
}

// n texels of a row walk gathered into `out`, written four at a time as GatherRun writes them.
inline void GatherWalk(const std::uint32_t* texels, TriangleTexelWalk& walk, std::uint32_t* out, int n) {
  const auto next = [&] { return static_cast<int>(texels[walk.Next()]); };
#if defined(__SSE2__)
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const int a = next(), b = next(), c = next(), d = next();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_set_epi32(d, c, b, a));
  }
  if (i < n) {
    const int rest = n - i;
    const int a = next();
    const int b = rest > 1 ? next() : 0;
    const int c = rest > 2 ? next() : 0;
    StorePixels(out + i, rest, _mm_set_epi32(0, c, b, a));
  }
#else
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint32_t>(next());
#endif
}

template <bool kAdditive, bool kTargetAlpha, bool kTinted>
void DrawTriangleRows(const TriangleSpan& t, const std::uint32_t* texels, int texWidth, int texHeight,
                      std::uint32_t* target, int targetPitch, const std::uint32_t*, int clipX0, int clipY0,
                      int clipX1, int clipY1, std::vector<std::uint32_t>& scratch) {
  const TexelSet sets[1] = {{t.sx, t.sy, texWidth, texHeight}};
  TriangleRowsWith(t, sets, clipX0, clipY0, clipX1, clipY1, [](const TriangleTexelWalk(&)[1]) {},
                   [&](std::int64_t y, std::int64_t x, int n, TriangleTexelWalk(&walks)[1]) {
                     const std::size_t width = static_cast<std::size_t>(n);
                     if (scratch.size() < 3 * width) scratch.resize(3 * width);
                     std::uint32_t* gathered = scratch.data();
                     std::uint32_t* pre = scratch.data() + width;
                     std::uint32_t* inv = scratch.data() + 2 * width;
                     GatherWalk(texels, walks[0], gathered, n);
                     PremultiplyRun<kAdditive, kTinted>(gathered, pre, inv, n, t.colour);
                     BlendPremultipliedRun<kAdditive, kTargetAlpha>(
                         pre, inv, target + static_cast<std::ptrdiff_t>(y) * targetPitch + x, n);
                   });
}

#if defined(WZ_WIDE_SPANS)
// Lanes of texel coordinates and their remainders less the area (so that they stay in 32 bits and
// carry when they reach 0), stepped on by `whole` and `restStep`.
WZ_AVX2 inline void StepLanes(__m256i& coordinate, __m256i& rest, __m256i whole, __m256i restStep, __m256i area) {
  rest = _mm256_add_epi32(rest, restStep);
  const __m256i carry = _mm256_cmpgt_epi32(rest, _mm256_set1_epi32(-1));
  coordinate = _mm256_sub_epi32(_mm256_add_epi32(coordinate, whole), carry);
  rest = _mm256_sub_epi32(rest, _mm256_and_si256(carry, area));
}

// A texel walk eight pixels at a time: each lane starts from a row's first pixel's walk plus its
// own offset (its number of pixels' steps, worked out once a triangle), then every lane steps eight
// pixels at once. Lanes past the row's end step on but are never read.
class WalkLanes {
 public:
  // The lanes' offsets and the step of eight pixels, from the triangle's walk.
  WZ_AVX2 void Begin(const TriangleTexelWalk& walk) {
    m_Area = _mm256_set1_epi32(static_cast<int>(walk.area));
    m_LastColumn = _mm256_set1_epi32(walk.texWidth - 1);
    m_LastRow = _mm256_set1_epi32(walk.texHeight - 1);
    m_Width = _mm256_set1_epi32(walk.texWidth);
    alignas(32) std::int32_t u[8], uRest[8], v[8], vRest[8];
    TriangleTexelWalk lane = walk;
    lane.u = lane.uRest = lane.v = lane.vRest = 0;
    for (int j = 0; j < 8; ++j, lane.Next()) {
      u[j] = static_cast<std::int32_t>(lane.u);
      uRest[j] = static_cast<std::int32_t>(lane.uRest);
      v[j] = static_cast<std::int32_t>(lane.v);
      vRest[j] = static_cast<std::int32_t>(lane.vRest);
    }
    m_LaneU = _mm256_load_si256(reinterpret_cast<const __m256i*>(u));
    m_LaneURest = _mm256_load_si256(reinterpret_cast<const __m256i*>(uRest));
    m_LaneV = _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
    m_LaneVRest = _mm256_load_si256(reinterpret_cast<const __m256i*>(vRest));
    std::int64_t whole, rest;
    FloorDivide(8 * (walk.stepU * walk.area + walk.stepURest), walk.area, whole, rest);
    m_WholeU = _mm256_set1_epi32(static_cast<int>(whole));
    m_RestU = _mm256_set1_epi32(static_cast<int>(rest));
    FloorDivide(8 * (walk.stepV * walk.area + walk.stepVRest), walk.area, whole, rest);
    m_WholeV = _mm256_set1_epi32(static_cast<int>(whole));
    m_RestV = _mm256_set1_epi32(static_cast<int>(rest));
  }
  // The lanes at a row's first pixel, whose walk is `walk`.
  WZ_AVX2 void Start(const TriangleTexelWalk& walk) {
    const __m256i zero = _mm256_setzero_si256();
    m_U = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(walk.u)), m_LaneU);
    m_URest = _mm256_set1_epi32(static_cast<int>(walk.uRest - walk.area));
    m_V = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(walk.v)), m_LaneV);
    m_VRest = _mm256_set1_epi32(static_cast<int>(walk.vRest - walk.area));
    StepLanes(m_U, m_URest, zero, m_LaneURest, m_Area);
    StepLanes(m_V, m_VRest, zero, m_LaneVRest, m_Area);
  }
  // The eight texels of the lanes, then on by eight pixels.
  WZ_AVX2 __m256i Next(const int* texels) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tx = _mm256_max_epi32(_mm256_min_epi32(m_U, m_LastColumn), zero);
    const __m256i ty = _mm256_max_epi32(_mm256_min_epi32(m_V, m_LastRow), zero);
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_mullo_epi32(ty, m_Width), tx));
    const __m256i s = _mm256_set_epi32(texels[at[7]], texels[at[6]], texels[at[5]], texels[at[4]], texels[at[3]],
                                       texels[at[2]], texels[at[1]], texels[at[0]]);
    StepLanes(m_U, m_URest, m_WholeU, m_RestU, m_Area);
    StepLanes(m_V, m_VRest, m_WholeV, m_RestV, m_Area);
    return s;
  }

 private:
  __m256i m_Area, m_LastColumn, m_LastRow, m_Width;
  __m256i m_LaneU, m_LaneURest, m_LaneV, m_LaneVRest;
  __m256i m_WholeU, m_RestU, m_WholeV, m_RestV;
  __m256i m_U, m_URest, m_V, m_VRest;
};

// The same rows eight pixels at a time. The texels are premultiplied and blended in registers, with
// the arithmetic of the four-pixel helpers.
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void DrawTriangleRows8(const TriangleSpan& t, const std::uint32_t* texels, int texWidth, int texHeight,
                               std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, int clipX0,
                               int clipY0, int clipX1, int clipY1, std::vector<std::uint32_t>&) {
  const __m256i colour16 = EightLanes::Colour16(t.colour);
  const __m256i zero = _mm256_setzero_si256();
  const int* const base = reinterpret_cast<const int*>(texels);
  const TexelSet sets[1] = {{t.sx, t.sy, texWidth, texHeight}};
  WalkLanes lanes;
  TriangleRowsWith(
      t, sets, clipX0, clipY0, clipX1, clipY1,
      [&](const TriangleTexelWalk(&walks)[1]) WZ_AVX2 { lanes.Begin(walks[0]); },
      [&](std::int64_t y, std::int64_t x, int n, const TriangleTexelWalk(&walks)[1]) WZ_AVX2 {
        std::uint32_t* const out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x;
        lanes.Start(walks[0]);
        for (int i = 0; i < n; i += 8) {
          __m256i inv = zero;
          const __m256i p = PremultiplyPixels8<kAdditive, kTinted>(lanes.Next(base), colour16, inv);
          BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, p, kAdditive ? zero : inv);
        }
      });
}
#endif

// Draws a triangle into a 32-bit target inside the clip rectangle, as DrawSpan does.
inline void DrawTriangleSpan(const TriangleSpan& t, const std::uint32_t* texels, int texWidth, int texHeight,
                             bool additive, std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd,
                             bool targetAlpha, int clipX0, int clipY0, int clipX1, int clipY1,
                             std::vector<std::uint32_t>& scratch) {
  using Rows = void (*)(const TriangleSpan&, const std::uint32_t*, int, int, std::uint32_t*, int, const std::uint32_t*,
                        int, int, int, int, std::vector<std::uint32_t>&);
  static const Rows kRows[8] = {DrawTriangleRows<false, false, false>, DrawTriangleRows<false, false, true>,
                                DrawTriangleRows<false, true, false>,  DrawTriangleRows<false, true, true>,
                                DrawTriangleRows<true, false, false>,  DrawTriangleRows<true, false, true>,
                                DrawTriangleRows<true, true, false>,   DrawTriangleRows<true, true, true>};
  const bool tinted = t.colour != 0xFFFFFFFFu;
  const int kind = (additive ? 4 : 0) | (targetAlpha ? 2 : 0) | (tinted ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[8] = {DrawTriangleRows8<false, false, false>, DrawTriangleRows8<false, false, true>,
                                    DrawTriangleRows8<false, true, false>,  DrawTriangleRows8<false, true, true>,
                                    DrawTriangleRows8<true, false, false>,  DrawTriangleRows8<true, false, true>,
                                    DrawTriangleRows8<true, true, false>,   DrawTriangleRows8<true, true, true>};
  if (UseWideSpans()) {
    kWideRows[kind](t, texels, texWidth, texHeight, target, targetPitch, targetEnd, clipX0, clipY0, clipX1, clipY1,
                    scratch);
    return;
  }
#endif
  kRows[kind](t, texels, texWidth, texHeight, target, targetPitch, targetEnd, clipX0, clipY0, clipX1, clipY1, scratch);
}

// Fills a triangle of one colour into a 32-bit target inside the clip rectangle.
inline void DrawFillTriangle(const TriangleSpan& t, bool additive, std::uint32_t* target, int targetPitch, int clipX0,
                             int clipY0, int clipX1, int clipY1) {
  const std::uint32_t a = t.colour >> 24;
  // Normal blending: nothing shows at alpha 0, and alpha 255 is a plain copy of the colour.
  if (!additive && a == 0) return;
  const FillColour f = FillOf(t.colour, additive);
  const TexelSet none[1] = {{t.sx, t.sy, 1, 1}};
  const auto rows = [&](auto row) {
    TriangleRowsWith<false>(t, none, clipX0, clipY0, clipX1, clipY1, [](const TriangleTexelWalk(&)[1]) {},
                            [&](std::int64_t y, std::int64_t x, int n, const TriangleTexelWalk(&)[1]) {
                              row(target + static_cast<std::ptrdiff_t>(y) * targetPitch + x, n);
                            });
  };
  if (!additive && a == 255) {
    rows([&](std::uint32_t* out, int n) { std::fill(out, out + n, t.colour); });
    return;
  }
  using Row = void (*)(std::uint32_t*, int, const FillColour&);
  Row row = additive ? FillRow<true> : FillRow<false>;
#if defined(WZ_WIDE_SPANS)
  if (UseWideSpans()) row = additive ? FillRow8<true> : FillRow8<false>;
#endif
  rows([&](std::uint32_t* out, int n) { row(out, n, f); });
}

}  // namespace

}  // namespace wz::video::detail
