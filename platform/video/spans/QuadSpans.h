#pragma once
// The span of an upright quad as the rasteriser draws it, and its rows: each texel row
// premultiplied once and blended over the target, four or eight pixels at a time.

#include <cstddef>
#include <cstdint>

#include "platform/video/spans/Blend.h"

namespace wz::video::detail {

// An upright quad as the rasteriser draws it: destination pixels [x0, x1) x [y0, y1) and, for
// each, the texel the rasteriser samples at its centre, in the texel ranges [l, r) and [t, b).
struct QuadSpan {
  int x0, y0, x1, y1;
  int l, t, r, b;
  std::uint32_t colour;
};

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// The texel the rasteriser samples for pixel `i` of `pixels` across a corner-to-corner texel range
// [first, last): its edge functions, in half pixels, put the pixel's centre at (2i + 1) / (2 pixels)
// of the way, and the interpolated texel is truncated. Both triangles of the quad give the same
// exact fraction, hence the same texel: first + (last - first) (2i + 1) / (2 pixels), truncated.
// The walk gives it for pixels i, i + 1, ... in turn without a division each (last >= first).
class SpanTexelWalk {
 public:
  // 2 (last - first) pixels fits in 32 bits (AsSpan sees to it).
  SpanTexelWalk(int first, int last, int i, int pixels)
      : m_Denominator(2 * pixels), m_StepTexels(2 * (last - first) / m_Denominator),
        m_StepRest(2 * (last - first) % m_Denominator) {
    const int n = (last - first) * (2 * i + 1);
    m_Texel = first + n / m_Denominator;
    m_Rest = n % m_Denominator;
  }
  int Texel() const { return m_Texel; }
  void Next() {
    m_Texel += m_StepTexels;
    m_Rest += m_StepRest;
    if (m_Rest >= m_Denominator) {
      m_Rest -= m_Denominator;
      ++m_Texel;
    }
  }

 private:
  int m_Denominator;
  int m_StepTexels;
  int m_StepRest;
  int m_Texel = 0;
  int m_Rest = 0;
};

// Working rows of a span, each of its clipped width.
struct SpanRows {
  const std::uint32_t* columns;  // the texel column of each pixel, or null at one texel a pixel
  std::uint32_t* gathered;
  std::uint32_t* pre;
  std::uint32_t* inv;
  std::uint32_t* preTexels;
  std::uint32_t* invTexels;
};

#if defined(__SSE2__)
// The rows of a span, L::kWidth pixels at a time. A new texel row is premultiplied and blended in
// one pass (grown across to twice its texels or more, its texels are premultiplied first and then
// repeated), and kept for the rows below that take it again. `rows.columns` (when set) holds a
// multiple of L::kWidth entries, the last column repeated past the span; the working rows hold as
// many. Inlined into each width's entry, which carries that width's instruction set; never made
// as a function of its own, so the ABI of its wide values without AVX (-Wpsabi) never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class L, bool kAdditive, bool kTargetAlpha, bool kTinted>
__attribute__((always_inline)) inline void SpanRowsWith(const QuadSpan& q, const std::uint32_t* texels, int texPitch,
                                                        const std::uint32_t* texelEnd, std::uint32_t* target,
                                                        int targetPitch, const std::uint32_t* targetEnd, int x0,
                                                        int y0, int x1, int y1, const SpanRows& rows) {
  using V = typename L::V;
  constexpr int kWidth = L::kWidth;
  const int n = x1 - x0;
  const std::uint32_t* columns = rows.columns;
  const int first = columns ? static_cast<int>(columns[0]) : 0;
  const int texelCount = columns ? static_cast<int>(columns[n - 1]) - first + 1 : n;
  const bool repeat = columns && 2 * texelCount <= n;
  const V colour16 = L::Colour16(q.colour);
  const V zero = L::Zero();
  std::uint32_t* pre = rows.pre;
  std::uint32_t* inv = rows.inv;
  int lastRow = -1;
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  for (int y = y0; y < y1; ++y, walk.Next()) {
    const int texelRow = walk.Texel();
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
    if (texelRow != lastRow) {
      lastRow = texelRow;
      const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(texelRow) * texPitch;
      if (repeat) {
        PremultiplyRun<kAdditive, kTinted>(row + first, rows.preTexels, rows.invTexels, texelCount, q.colour);
        const std::uint32_t base = static_cast<std::uint32_t>(first);
        for (int i = 0; i < n; i += kWidth) {
          L::Store(pre + i, L::Gather(rows.preTexels, columns + i, base));
          if (!kAdditive) L::Store(inv + i, L::Gather(rows.invTexels, columns + i, base));
        }
      } else {
        const std::uint32_t* from = row + q.l + (x0 - q.x0);
        for (int i = 0; i < n; i += kWidth) {
          const int left = n - i;
          V s;
          if (columns)
            s = L::Gather(row, columns + i, 0);
          else if (left >= kWidth || from + i + kWidth <= texelEnd)
            s = L::Load(from + i);
          else
            s = L::LoadPart(from + i, left);
          V a = zero;
          const V p = L::template Premultiply<kAdditive, kTinted>(s, colour16, a);
          L::Store(pre + i, p);
          if (!kAdditive) L::Store(inv + i, a);
          L::template Blend<kAdditive, kTargetAlpha>(out + i, left, targetEnd, p, kAdditive ? zero : a);
        }
        continue;
      }
    }
    for (int i = 0; i < n; i += kWidth)
      L::template Blend<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, L::Load(pre + i),
                                                 kAdditive ? zero : L::Load(inv + i));
  }
}
#pragma GCC diagnostic pop

template <bool kAdditive, bool kTargetAlpha, bool kTinted>
void DrawSpanRows(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t* texelEnd,
                  std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, int x0, int y0, int x1,
                  int y1, const SpanRows& rows) {
  SpanRowsWith<FourLanes, kAdditive, kTargetAlpha, kTinted>(q, texels, texPitch, texelEnd, target, targetPitch,
                                                            targetEnd, x0, y0, x1, y1, rows);
}

#if defined(WZ_WIDE_SPANS)
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void DrawSpanRows8(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t* texelEnd,
                           std::uint32_t* target, int targetPitch, const std::uint32_t* targetEnd, int x0, int y0,
                           int x1, int y1, const SpanRows& rows) {
  SpanRowsWith<EightLanes, kAdditive, kTargetAlpha, kTinted>(q, texels, texPitch, texelEnd, target, targetPitch,
                                                             targetEnd, x0, y0, x1, y1, rows);
}
#endif
#else
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
void DrawSpanRows(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t*,
                  std::uint32_t* target, int targetPitch, const std::uint32_t*, int x0, int y0, int x1, int y1,
                  const SpanRows& rows) {
  const int n = x1 - x0;
  const std::uint32_t* columns = rows.columns;
  // Grown across, the row's texels are premultiplied before they are repeated; shrunk, after.
  const int first = columns ? static_cast<int>(columns[0]) : 0;
  const int texelCount = columns ? static_cast<int>(columns[n - 1]) - first + 1 : n;
  const bool repeat = columns && texelCount <= n;
  int lastRow = -1;
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  for (int y = y0; y < y1; ++y, walk.Next()) {
    const int texelRow = walk.Texel();
    if (texelRow != lastRow) {
      const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(texelRow) * texPitch;
      if (repeat) {
        PremultiplyRun<kAdditive, kTinted>(row + first, rows.preTexels, rows.invTexels, texelCount, q.colour);
        GatherRun(rows.preTexels, columns, static_cast<std::uint32_t>(first), rows.pre, n);
        if (!kAdditive) GatherRun(rows.invTexels, columns, static_cast<std::uint32_t>(first), rows.inv, n);
      } else if (columns) {
        GatherRun(row, columns, 0, rows.gathered, n);
        PremultiplyRun<kAdditive, kTinted>(rows.gathered, rows.pre, rows.inv, n, q.colour);
      } else {
        PremultiplyRun<kAdditive, kTinted>(row + q.l + (x0 - q.x0), rows.pre, rows.inv, n, q.colour);
      }
      lastRow = texelRow;
    }
    BlendPremultipliedRun<kAdditive, kTargetAlpha>(rows.pre, rows.inv,
                                                   target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0, n);
  }
}
#endif

}  // namespace

}  // namespace wz::video::detail
