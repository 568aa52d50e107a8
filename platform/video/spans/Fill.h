#pragma once
// Filling pixels with one colour in a blending mode, as the software rasteriser fills a triangle:
// a pixel, four and eight at a time.

#include <cstdint>

#include "platform/video/spans/SpanLanes.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// An untextured triangle of one colour as the software rasteriser draws it in a blending mode: its
// pixels filled into a scratch surface the size of its box, which is then blitted onto the target.
// Normal blending: the blitter's pixel-alpha blend, per channel (alpha too)
// (s * a >> 8) + (d * (255 - a) >> 8), the alpha channel's own source taken as 255; alpha 255 is
// a copy, alpha 0 leaves the pixel. Additive: the colour times its alpha / 255 (exact) added with
// saturation; the target's alpha stays (a window's pixels have none: their top byte shows nothing).
struct FillColour {
  std::uint32_t add;  // what the source adds to each channel (normal: s * a >> 8, alpha 255 * a >> 8)
  std::uint32_t keep; // the destination's weight (normal: 255 - a)
};

inline FillColour FillOf(std::uint32_t colour, bool additive) {
  const std::uint32_t a = colour >> 24;
  FillColour f{0, 0};
  if (additive) {
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = (colour >> shift) & 0xFFu;
      f.add |= (a < 255 ? c * a / 255 : c) << shift;
    }
    return f;
  }
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = shift == 24 ? 255u : (colour >> shift) & 0xFFu;
    f.add |= (c * a >> 8) << shift;
  }
  f.keep = 255 - a;
  return f;
}

template <bool kAdditive>
inline std::uint32_t FillPixel(std::uint32_t d, const FillColour& f) {
  std::uint32_t out = 0;
  if constexpr (kAdditive) {
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t sum = ((d >> shift) & 0xFFu) + ((f.add >> shift) & 0xFFu);
      out |= (sum > 255 ? 255u : sum) << shift;
    }
    return out | (d & 0xFF000000u);
  } else {
    for (int shift = 0; shift < 32; shift += 8)
      out |= ((((d >> shift) & 0xFFu) * f.keep >> 8) + ((f.add >> shift) & 0xFFu)) << shift;
    return out;
  }
}

#if defined(__SSE2__)
template <bool kAdditive>
inline __m128i FillFour(__m128i d, __m128i add, __m128i add16, __m128i keep16) {
  if constexpr (kAdditive) {
    return _mm_adds_epu8(d, add);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep16), 8), add16);
    const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep16), 8), add16);
    return _mm_packus_epi16(lo, hi);
  }
}
#endif

template <bool kAdditive>
void FillRow(std::uint32_t* out, int n, const FillColour& f) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i add = _mm_set1_epi32(static_cast<int>(f.add));
  const __m128i zero = _mm_setzero_si128();
  const __m128i add16 = _mm_unpacklo_epi8(add, zero);
  const __m128i keep16 = _mm_set1_epi16(static_cast<short>(f.keep));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(p, FillFour<kAdditive>(_mm_loadu_si128(p), add, add16, keep16));
  }
#endif
  for (; i < n; ++i) out[i] = FillPixel<kAdditive>(out[i], f);
}

#if defined(WZ_WIDE_SPANS)
template <bool kAdditive>
WZ_AVX2 void FillRow8(std::uint32_t* out, int n, const FillColour& f) {
  int i = 0;
  const __m256i add = _mm256_set1_epi32(static_cast<int>(f.add));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i add16 = _mm256_unpacklo_epi8(add, zero);
  const __m256i keep16 = _mm256_set1_epi16(static_cast<short>(f.keep));
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(out + i);
    const __m256i d = _mm256_loadu_si256(p);
    __m256i r;
    if constexpr (kAdditive) {
      r = _mm256_adds_epu8(d, add);
    } else {
      const __m256i lo =
          _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep16), 8), add16);
      const __m256i hi =
          _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep16), 8), add16);
      r = _mm256_packus_epi16(lo, hi);
    }
    _mm256_storeu_si256(p, r);
  }
  for (; i < n; ++i) out[i] = FillPixel<kAdditive>(out[i], f);
}
#endif

}  // namespace

}  // namespace wz::video::detail
