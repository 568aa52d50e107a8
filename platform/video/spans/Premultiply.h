#pragma once
// Premultiplying texels by a colour and their alpha: one pixel, four and eight at a time, and a
// row of them.

#include <cstdint>

#include "platform/video/spans/SpanLanes.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// The rasteriser's arithmetic for one pixel: texel channels times the colour's (alpha too), the
// colour channels times that alpha, then normal: result + (255 - alpha) x destination, alpha
// alike; additive: result + destination, clamped, alpha kept. Every product is divided by 255 and
// truncated. Multiplying by 255 changes nothing, so the steps the rasteriser leaves out for a white
// colour or an opaque texel need no test here. A target without alpha keeps 0 in the top byte.
//
// The first two steps depend on the texel and the colour alone: a span works them out once per
// texel row it takes (a quad grown n times down reuses each row n times) and blends the
// premultiplied row, whose alpha byte holds the modulated alpha for normal blending and 0 for
// additive (which keeps the destination's); normal blending takes 255 minus that alpha from a row
// beside it.
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1u + (x >> 8)) >> 8; }  // exact for x < 65535

// kTinted is false for a white colour, which leaves the texel as it is.
template <bool kAdditive, bool kTinted>
inline std::uint32_t PremultiplyPixel(std::uint32_t s, std::uint32_t colour) {
  const std::uint32_t sa = kTinted ? Div255((s >> 24) * (colour >> 24)) : s >> 24;
  std::uint32_t out = kAdditive ? 0u : sa << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t t = (s >> shift) & 0xFF;
    out |= Div255((kTinted ? Div255(t * ((colour >> shift) & 0xFF)) : t) * sa) << shift;
  }
  return out;
}

#if defined(__SSE2__)
// Four texels at once, the same arithmetic in 16-bit lanes; for normal blending also 255 minus
// the modulated alpha in all four bytes of each, into `inv`.
template <bool kAdditive, bool kTinted>
inline __m128i PremultiplyPixels(__m128i s, __m128i colour16, __m128i& inv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i full = _mm_set1_epi16(255);
  __m128i alphas[2];
  auto half = [&](__m128i s16, __m128i& a) {
    const __m128i m = kTinted ? Div255Lanes(_mm_mullo_epi16(s16, colour16)) : s16;
    // The modulated alpha in every lane; the alpha lane is taken times 255, which keeps it.
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, 0xFF), 0xFF);
    const __m128i by = _mm_or_si128(_mm_andnot_si128(alphaLane, a), _mm_and_si128(alphaLane, full));
    return Div255Lanes(_mm_mullo_epi16(m, by));
  };
  const __m128i lo = half(_mm_unpacklo_epi8(s, zero), alphas[0]);
  const __m128i hi = half(_mm_unpackhi_epi8(s, zero), alphas[1]);
  const __m128i out = _mm_packus_epi16(lo, hi);
  if (kAdditive) return _mm_andnot_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), out);
  inv = _mm_packus_epi16(_mm_sub_epi16(full, alphas[0]), _mm_sub_epi16(full, alphas[1]));
  return out;
}
#endif

// A row of n texels premultiplied into `out`; for normal blending 255 minus their alpha, in all four
// bytes, into `inv`.
template <bool kAdditive, bool kTinted>
void PremultiplyRun(const std::uint32_t* src, std::uint32_t* out, std::uint32_t* inv, int n, std::uint32_t colour) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128());
  __m128i rest;
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     PremultiplyPixels<kAdditive, kTinted>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)),
                                                           colour16, rest));
    if (!kAdditive) _mm_storeu_si128(reinterpret_cast<__m128i*>(inv + i), rest);
  }
  if (i < n) {
    StorePixels(out + i, n - i, PremultiplyPixels<kAdditive, kTinted>(LoadPixels(src + i, n - i), colour16, rest));
    if (!kAdditive) StorePixels(inv + i, n - i, rest);
  }
#else
  for (; i < n; ++i) {
    out[i] = PremultiplyPixel<kAdditive, kTinted>(src[i], colour);
    if (!kAdditive) inv[i] = (255u - (out[i] >> 24)) * 0x01010101u;
  }
#endif
}

#if defined(WZ_WIDE_SPANS)
template <bool kTinted>
WZ_AVX2 inline __m256i PremultiplyHalf8(__m256i s16, __m256i colour16, __m256i& a) {
  // Each pixel's alpha (its fourth 16-bit lane) in all four of its lanes, by one byte shuffle.
  const __m256i alphaEverywhere =
      _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                       6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i m = kTinted ? Div255Lanes8(_mm256_mullo_epi16(s16, colour16)) : s16;
  a = _mm256_shuffle_epi8(m, alphaEverywhere);
  // The colour lanes times the alpha, the alpha lane (3 and 7 of each half) times 255.
  const __m256i by = _mm256_blend_epi16(a, full, 0x88);
  return Div255Lanes8(_mm256_mullo_epi16(m, by));
}

template <bool kAdditive, bool kTinted>
WZ_AVX2 inline __m256i PremultiplyPixels8(__m256i s, __m256i colour16, __m256i& inv) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi16(255);
  __m256i alphas[2];
  const __m256i lo = PremultiplyHalf8<kTinted>(_mm256_unpacklo_epi8(s, zero), colour16, alphas[0]);
  const __m256i hi = PremultiplyHalf8<kTinted>(_mm256_unpackhi_epi8(s, zero), colour16, alphas[1]);
  const __m256i out = _mm256_packus_epi16(lo, hi);
  if (kAdditive) return _mm256_andnot_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), out);
  inv = _mm256_packus_epi16(_mm256_sub_epi16(full, alphas[0]), _mm256_sub_epi16(full, alphas[1]));
  return out;
}
#endif

}  // namespace

}  // namespace wz::video::detail
