#pragma once
// Drawing a quad span (DrawSpan): its texel columns by table, and the scaled pictures' own forms
// (a small picture from eight texels in a register, a picture drawn again and again from the
// rows kept for it).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video/spans/QuadSpans.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

#if defined(WZ_WIDE_SPANS)
// The rows of a scaled span whose pixels take at most eight texel columns (a small picture such as
// a particle's, at any size): a texel row's eight texels are premultiplied in a register, and each
// group of eight pixels picks its texels from them by one lane permutation. The same texels and
// arithmetic as SpanRowsWith, without its gathers and working rows.
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void SpanRowsFromEightTexels(const QuadSpan& q, const std::uint32_t* texels, int texPitch,
                                     const std::uint32_t* texelEnd, std::uint32_t* target, int targetPitch,
                                     const std::uint32_t* targetEnd, int x0, int y0, int x1, int y1,
                                     const std::uint32_t* columns) {
  const int n = x1 - x0;
  const int groups = (n + 7) / 8;
  const int first = static_cast<int>(columns[0]);
  const __m256i base = _mm256_set1_epi32(first);
  const __m256i colour16 = EightLanes::Colour16(q.colour);
  const __m256i zero = _mm256_setzero_si256();
  // The row's last group, short of eight pixels, is read and written whole (the pixels past the
  // span written back as they were) wherever the target goes on past it, as BlendEight does: the
  // last row tells for all. Its lanes are worked out once.
  const int lastLeft = n - 8 * (groups - 1);
  const bool lastWhole =
      lastLeft == 8 ||
      target + static_cast<std::ptrdiff_t>(y1 - 1) * targetPitch + x0 + 8 * (groups - 1) + 8 <= targetEnd;
  const __m256i keep = LeadingLanes8(lastLeft);
  const auto blendRow = [&](std::uint32_t* out, auto&& pixels) WZ_AVX2 {
    for (int g = 0; g < groups; ++g) {
      __m256i p, inv;
      pixels(g, p, inv);
      __m256i* o = reinterpret_cast<__m256i*>(out + 8 * g);
      if (g + 1 < groups || lastLeft == 8) {
        _mm256_storeu_si256(o, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, _mm256_loadu_si256(o)));
      } else if (lastWhole) {
        const __m256i d = _mm256_loadu_si256(o);
        _mm256_storeu_si256(o,
                            _mm256_blendv_epi8(d, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, d), keep));
      } else {
        BlendEight<kAdditive, kTargetAlpha>(out + 8 * g, lastLeft, targetEnd, p, inv);
      }
    }
  };
  // A texel row's eight texels, premultiplied (and 255 minus their alpha for normal blending).
  const auto premultiplied = [&](int texelRow, __m256i& inv) WZ_AVX2 {
    const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(texelRow) * texPitch + first;
    // The lanes past the span's texels are never picked; past the texture's end they are not read.
    const __m256i s =
        from + 8 <= texelEnd ? EightLanes::Load(from) : EightLanes::LoadPart(from, static_cast<int>(texelEnd - from));
    inv = zero;
    return PremultiplyPixels8<kAdditive, kTinted>(s, colour16, inv);
  };
  const auto pick = [&](int g) WZ_AVX2 { return _mm256_sub_epi32(EightLanes::Load(columns + 8 * g), base); };
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  // Grown down, a span takes each texel row for several rows: each of the rows it may take (from
  // its first to the quad's last) is premultiplied and picked once, into a table the rows blend
  // from.
  const int top = walk.Texel();
  const int distinct = q.b - top;
  constexpr int kTableRows = 8;
  constexpr int kTableGroups = 8;
  if (distinct < y1 - y0 && distinct <= kTableRows && groups <= kTableGroups) {
    alignas(32) __m256i pre[kTableRows * kTableGroups];
    alignas(32) __m256i invs[kAdditive ? 1 : kTableRows * kTableGroups];
    for (int r = 0; r < distinct; ++r) {
      __m256i inv;
      const __m256i p = premultiplied(top + r, inv);
      for (int g = 0; g < groups; ++g) {
        const __m256i lanes = pick(g);
        pre[r * groups + g] = _mm256_permutevar8x32_epi32(p, lanes);
        if (!kAdditive) invs[r * groups + g] = _mm256_permutevar8x32_epi32(inv, lanes);
      }
    }
    for (int y = y0; y < y1; ++y, walk.Next()) {
      const int at = (walk.Texel() - top) * groups;
      std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
      blendRow(out, [&](int g, __m256i& p, __m256i& inv) WZ_AVX2 {
        p = pre[at + g];
        inv = kAdditive ? zero : invs[kAdditive ? 0 : at + g];
      });
    }
    return;
  }
  for (int y = y0; y < y1; ++y, walk.Next()) {
    // Every row premultiplies its texel row again: cheaper than a branch on whether the row is new,
    // which at a scale that is no whole number follows no pattern the predictor learns.
    __m256i rowInv;
    const __m256i rowPre = premultiplied(walk.Texel(), rowInv);
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
    blendRow(out, [&](int g, __m256i& p, __m256i& inv) WZ_AVX2 {
      const __m256i lanes = pick(g);
      p = _mm256_permutevar8x32_epi32(rowPre, lanes);
      inv = kAdditive ? zero : _mm256_permutevar8x32_epi32(rowInv, lanes);
    });
  }
}
#endif

#if defined(WZ_WIDE_SPANS)
// The premultiplied rows of a scaled picture drawn again and again at one size, in one colour (the
// shadow under each of many balls), kept by the drawing thread and blended again: the gathers and
// the premultiplying are done once. They depend on the texture's texels (its serial and its write
// version: its texels change only under a write lock, which raises the version) and on the key:
// the quad's texels [l, r) x [t, b), its size in pixels, its drawn columns and its colour and
// blending. Each row is made the first time it is drawn.
struct KeptRows {
  static constexpr int kMaxSide = 64;  // rows, and drawn columns, of a picture kept at the most
  std::uint64_t serial = 0;
  std::uint64_t version = 0;
  int key[10] = {};
  std::uint64_t made = 0;  // bit r: row r of the quad is kept
  int stride = 0;          // entries a row (the drawn columns rounded up to eight)
  unsigned used = 0;       // when it was last taken
  std::vector<std::uint32_t> pre;
  std::vector<std::uint32_t> inv;
};
// A few pictures, the one taken longest ago replaced. One set per drawing thread.
struct KeptPictures {
  static constexpr int kCount = 4;
  KeptRows pictures[kCount];
  unsigned clock = 0;
  // The rows kept for this quad's drawn columns [x0, x1), made anew (none kept) if none are.
  KeptRows& For(const QuadSpan& q, std::uint64_t serial, std::uint64_t version, bool additive, int x0, int x1) {
    const int key[10] = {q.l, q.t, q.r, q.b, q.x1 - q.x0, q.y1 - q.y0, x0 - q.x0, x1 - x0,
                         static_cast<int>(q.colour), additive ? 1 : 0};
    ++clock;
    KeptRows* oldest = &pictures[0];
    for (KeptRows& kept : pictures) {
      if (kept.stride != 0 && kept.serial == serial && kept.version == version &&
          std::memcmp(kept.key, key, sizeof key) == 0) {
        kept.used = clock;
        return kept;
      }
      if (kept.used < oldest->used) oldest = &kept;
    }
    KeptRows& kept = *oldest;
    kept.serial = serial;
    kept.version = version;
    std::memcpy(kept.key, key, sizeof key);
    kept.made = 0;
    kept.stride = (x1 - x0 + 7) & ~7;
    const std::size_t size = static_cast<std::size_t>(kept.stride) * static_cast<std::size_t>(q.y1 - q.y0);
    if (kept.pre.size() < size) kept.pre.resize(size);
    if (!additive && kept.inv.size() < size) kept.inv.resize(size);
    kept.used = clock;
    return kept;
  }
};
thread_local KeptPictures t_Kept;

// The rows of a scaled span from the rows kept for it, each made (gathered, premultiplied and
// kept) the first time: the same texels and arithmetic as SpanRowsWith.
template <bool kAdditive, bool kTargetAlpha, bool kTinted>
WZ_AVX2 void SpanRowsKept(const QuadSpan& q, const std::uint32_t* texels, int texPitch, std::uint32_t* target,
                          int targetPitch, const std::uint32_t* targetEnd, int x0, int y0, int x1, int y1,
                          const std::uint32_t* columns, KeptRows& kept) {
  const int n = x1 - x0;
  const __m256i colour16 = EightLanes::Colour16(q.colour);
  const __m256i zero = _mm256_setzero_si256();
  SpanTexelWalk walk(q.t, q.b, y0 - q.y0, q.y1 - q.y0);
  for (int y = y0; y < y1; ++y, walk.Next()) {
    const int r = y - q.y0;
    std::uint32_t* pre = kept.pre.data() + static_cast<std::ptrdiff_t>(r) * kept.stride;
    std::uint32_t* inv = kAdditive ? nullptr : kept.inv.data() + static_cast<std::ptrdiff_t>(r) * kept.stride;
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * targetPitch + x0;
    if (kept.made >> r & 1u) {
      for (int i = 0; i < n; i += 8)
        BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, EightLanes::Load(pre + i),
                                            kAdditive ? zero : EightLanes::Load(inv + i));
      continue;
    }
    const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(walk.Texel()) * texPitch;
    for (int i = 0; i < n; i += 8) {
      __m256i a = zero;
      const __m256i p = PremultiplyPixels8<kAdditive, kTinted>(Gather8(row, columns + i, 0), colour16, a);
      EightLanes::Store(pre + i, p);
      if (!kAdditive) EightLanes::Store(inv + i, a);
      BlendEight<kAdditive, kTargetAlpha>(out + i, n - i, targetEnd, p, kAdditive ? zero : a);
    }
    kept.made |= std::uint64_t{1} << r;
  }
}
#endif

#if defined(WZ_WIDE_SPANS)
// The column table SpanTexelWalk(first, last, from, pixels) steps through, eight columns at a time:
// column i takes texel first + (last - first) (2 (from + i) + 1) / (2 pixels). The quotient is
// estimated in floats, within one of the true one below kColumnsEightTexels texels, then made
// exact by whole steps of the remainder (the numerator and 2 pixels fit in 32 bits). `stride`
// entries (a multiple of eight), those from n on the last column again.
constexpr int kColumnsEightTexels = 1 << 20;
WZ_AVX2 inline void ColumnsEight(int first, int last, int from, int pixels, int n, int stride, std::uint32_t* out) {
  const int denominator = 2 * pixels;
  const __m256i span = _mm256_set1_epi32(last - first);
  const __m256 reciprocal = _mm256_set1_ps(1.0f / static_cast<float>(denominator));
  const __m256i d = _mm256_set1_epi32(denominator);
  const __m256i lanes = _mm256_set_epi32(15, 13, 11, 9, 7, 5, 3, 1);  // 2 j + 1
  const __m256i base = _mm256_set1_epi32(first);
  const std::int64_t lastNumerator = static_cast<std::int64_t>(last - first) * (2 * (from + n - 1) + 1);
  const __m256i lastColumn = _mm256_set1_epi32(first + static_cast<int>(lastNumerator / denominator));
  const __m256i one = _mm256_set1_epi32(1);
  for (int i = 0; i < stride; i += 8) {
    const __m256i numerator =
        _mm256_mullo_epi32(span, _mm256_add_epi32(_mm256_set1_epi32(2 * (from + i)), lanes));
    // An estimate in floats, then whole steps until the remainder is in [0, denominator).
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(numerator), reciprocal));
    for (int k = 0; k < 2; ++k) {
      const __m256i rest = _mm256_sub_epi32(numerator, _mm256_mullo_epi32(q, d));
      q = _mm256_add_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(rest, _mm256_sub_epi32(d, one)), one));
      q = _mm256_sub_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), rest), one));
    }
    const __m256i column = _mm256_add_epi32(base, q);
    // Past n the numerator may leave 32 bits: those entries are held to [first, the last column].
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_max_epi32(_mm256_min_epi32(column, lastColumn), base));
  }
}
#endif

// A column table a span took, with what it depends on: the quad's texel columns [l, r), its first
// drawn pixel, its width in pixels and the drawn (clipped) width; its entries up to that width
// rounded up to eight are set (the last column repeated), and it only grows.
struct ColumnTable {
  int key[5] = {0, 0, 0, 0, 0};
  std::vector<std::uint32_t> columns;
};
// The last tables, one a width (modulo their count): a particle system's quads take a few widths
// in turn as they grow and shrink. One set per drawing thread.
struct ColumnTables {
  static constexpr int kCount = 32;
  ColumnTable& For(int width) { return tables[static_cast<unsigned>(width) % kCount]; }
  ColumnTable tables[kCount];
};
thread_local ColumnTables t_Columns;

// Draws a span into a 32-bit target (0xAARRGGBB with alpha, or 0x00RRGGBB without) inside the
// clip rectangle [clipX0, clipX1) x [clipY0, clipY1). The texture's texels end at `texelEnd`, the
// target's pixels at `targetEnd`. `scratch` is working space.
inline void DrawSpan(const QuadSpan& q, const std::uint32_t* texels, int texPitch, const std::uint32_t* texelEnd,
                     std::uint64_t serial, std::uint64_t version, bool additive, std::uint32_t* target, int targetPitch,
                     const std::uint32_t* targetEnd, bool targetAlpha, int clipX0, int clipY0, int clipX1, int clipY1,
                     std::vector<std::uint32_t>& scratch) {
  const int x0 = std::max(q.x0, clipX0);
  const int y0 = std::max(q.y0, clipY0);
  const int x1 = std::min(q.x1, clipX1);
  const int y1 = std::min(q.y1, clipY1);
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t n = static_cast<std::size_t>(x1 - x0);
  // Rows of whole groups of eight (the four-pixel rows take whole groups of four of them).
  const std::size_t stride = (n + 7) & ~std::size_t{7};
#if defined(WZ_WIDE_SPANS)
  const bool wide = UseWideSpans();
  // Unscaled across, a span of at most eight pixels takes the small pictures' rows too, by the
  // table of its own columns.
  const bool narrow = wide && n <= 8;
#else
  const bool narrow = false;
#endif
  // A quad scaled across takes its row's texels by a column table, the last one of its width again
  // when it is the same.
  const std::uint32_t* columns = nullptr;
  if (q.x1 - q.x0 != q.r - q.l || narrow) {
    ColumnTable& table = t_Columns.For(q.x1 - q.x0);
    const int key[5] = {q.l, q.r, x0 - q.x0, q.x1 - q.x0, x1 - x0};
    if (std::memcmp(key, table.key, sizeof key) != 0 || table.columns.size() < stride) {
      if (table.columns.size() < stride) table.columns.resize(stride);
      std::memcpy(table.key, key, sizeof key);
      std::uint32_t* out = table.columns.data();
#if defined(WZ_WIDE_SPANS)
      if (UseWideSpans() && q.r - q.l < kColumnsEightTexels) {
        ColumnsEight(q.l, q.r, x0 - q.x0, q.x1 - q.x0, static_cast<int>(n), static_cast<int>(stride), out);
      } else
#endif
      {
        SpanTexelWalk walk(q.l, q.r, x0 - q.x0, q.x1 - q.x0);
        for (std::size_t i = 0; i < n; ++i, walk.Next()) out[i] = static_cast<std::uint32_t>(walk.Texel());
        for (std::size_t i = n; i < stride; ++i) out[i] = out[n - 1];
      }
    }
    columns = table.columns.data();
  }
  const bool tinted = q.colour != 0xFFFFFFFFu;
  const int kind = (additive ? 4 : 0) | (targetAlpha ? 2 : 0) | (tinted ? 1 : 0);
#if defined(WZ_WIDE_SPANS)
  if (wide && columns && columns[n - 1] - columns[0] < 8) {
    // A small picture at any size: no working rows.
    using EightTexelRows = void (*)(const QuadSpan&, const std::uint32_t*, int, const std::uint32_t*, std::uint32_t*,
                                    int, const std::uint32_t*, int, int, int, int, const std::uint32_t*);
    static const EightTexelRows kEightTexelRows[8] = {
        SpanRowsFromEightTexels<false, false, false>, SpanRowsFromEightTexels<false, false, true>,
        SpanRowsFromEightTexels<false, true, false>,  SpanRowsFromEightTexels<false, true, true>,
        SpanRowsFromEightTexels<true, false, false>,  SpanRowsFromEightTexels<true, false, true>,
        SpanRowsFromEightTexels<true, true, false>,   SpanRowsFromEightTexels<true, true, true>};
    kEightTexelRows[kind](q, texels, texPitch, texelEnd, target, targetPitch, targetEnd, x0, y0, x1, y1, columns);
    return;
  }
  if (wide && columns && q.y1 - q.y0 <= KeptRows::kMaxSide && x1 - x0 <= KeptRows::kMaxSide) {
    // A scaled picture of some size: its rows kept for the next time it is drawn the same.
    using KeptRowsOf = void (*)(const QuadSpan&, const std::uint32_t*, int, std::uint32_t*, int, const std::uint32_t*,
                                int, int, int, int, const std::uint32_t*, KeptRows&);
    static const KeptRowsOf kKeptRows[8] = {
        SpanRowsKept<false, false, false>, SpanRowsKept<false, false, true>, SpanRowsKept<false, true, false>,
        SpanRowsKept<false, true, true>,   SpanRowsKept<true, false, false>, SpanRowsKept<true, false, true>,
        SpanRowsKept<true, true, false>,   SpanRowsKept<true, true, true>};
    KeptRows& kept = t_Kept.For(q, serial, version, additive, x0, x1);
    kKeptRows[kind](q, texels, texPitch, target, targetPitch, targetEnd, x0, y0, x1, y1, columns, kept);
    return;
  }
#endif
  scratch.resize(6 * stride);
  const SpanRows rows{columns,
                      scratch.data() + stride,
                      scratch.data() + 2 * stride,
                      scratch.data() + 3 * stride,
                      scratch.data() + 4 * stride,
                      scratch.data() + 5 * stride};
  using Rows = void (*)(const QuadSpan&, const std::uint32_t*, int, const std::uint32_t*, std::uint32_t*, int,
                        const std::uint32_t*, int, int, int, int, const SpanRows&);
#if defined(WZ_WIDE_SPANS)
  static const Rows kWideRows[8] = {DrawSpanRows8<false, false, false>, DrawSpanRows8<false, false, true>,
                                    DrawSpanRows8<false, true, false>,  DrawSpanRows8<false, true, true>,
                                    DrawSpanRows8<true, false, false>,  DrawSpanRows8<true, false, true>,
                                    DrawSpanRows8<true, true, false>,   DrawSpanRows8<true, true, true>};
  if (wide) {
    kWideRows[kind](q, texels, texPitch, texelEnd, target, targetPitch, targetEnd, x0, y0, x1, y1, rows);
    return;
  }
#endif
  static const Rows kRows[8] = {DrawSpanRows<false, false, false>, DrawSpanRows<false, false, true>,
                                DrawSpanRows<false, true, false>,  DrawSpanRows<false, true, true>,
                                DrawSpanRows<true, false, false>,  DrawSpanRows<true, false, true>,
                                DrawSpanRows<true, true, false>,   DrawSpanRows<true, true, true>};
  kRows[kind](q, texels, texPitch, texelEnd, target, targetPitch, targetEnd, x0, y0, x1, y1, rows);
}

}  // namespace

}  // namespace wz::video::detail
