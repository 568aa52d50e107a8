#pragma once
// Blending premultiplied texels over the target: four and eight pixels at a time, a row of them,
// and the lane operations the span rows take at each width.

#include <algorithm>
#include <cstdint>

#include "platform/video/spans/Premultiply.h"

namespace wz::video::detail {

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

#if defined(__SSE2__)
// Four premultiplied texels over four pixels: additive, the sum clamped (the alpha byte adds 0);
// normal, the texel plus the destination times 255 minus the alpha (`inv`), which never passes 255.
template <bool kAdditive, bool kTargetAlpha>
inline __m128i BlendPremultipliedPixels(__m128i p, __m128i inv, __m128i d) {
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  __m128i out;
  if (kAdditive) {
    out = _mm_adds_epu8(p, d);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Div255Lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(inv, zero), _mm_unpacklo_epi8(d, zero)));
    const __m128i hi = Div255Lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(inv, zero), _mm_unpackhi_epi8(d, zero)));
    out = _mm_add_epi8(p, _mm_packus_epi16(lo, hi));
  }
  return kTargetAlpha ? out : _mm_andnot_si128(alphaBytes, out);
}
#endif

// A premultiplied row over n pixels of the target.
template <bool kAdditive, bool kTargetAlpha>
void BlendPremultipliedRun(const std::uint32_t* pre, const std::uint32_t* inv, std::uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto invAt = [&](int k) { return kAdditive ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i*>(inv + k)); };
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pre + i));
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    // Added texels that add nothing leave the pixels as they are (and in normal blending the
    // arithmetic does so by itself); a target without alpha gets 0 in their top byte, as from the
    // rasteriser.
    if (kAdditive && _mm_movemask_epi8(_mm_cmpeq_epi32(p, zero)) == 0xFFFF) {
      if (!kTargetAlpha) {
        const __m128i d = _mm_loadu_si128(o);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alphaBytes), zero)) != 0xFFFF)
          _mm_storeu_si128(o, _mm_andnot_si128(alphaBytes, d));
      }
      continue;
    }
    _mm_storeu_si128(o, BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, invAt(i), _mm_loadu_si128(o)));
  }
  if (i < n)
    StorePixels(out + i, n - i,
                BlendPremultipliedPixels<kAdditive, kTargetAlpha>(
                    LoadPixels(pre + i, n - i), kAdditive ? zero : LoadPixels(inv + i, n - i), LoadPixels(out + i, n - i)));
#else
  (void)inv;
  for (; i < n; ++i) {
    const std::uint32_t s = pre[i];
    const std::uint32_t dst = out[i];
    const std::uint32_t sa = s >> 24;
    std::uint32_t r = 0;
    for (int shift = 0; shift < (kTargetAlpha && !kAdditive ? 32 : 24); shift += 8) {
      const std::uint32_t c = (s >> shift) & 0xFF;
      const std::uint32_t dc = (dst >> shift) & 0xFF;
      r |= (kAdditive ? std::min(255u, c + dc) : c + Div255((255u - sa) * dc)) << shift;
    }
    if (kTargetAlpha && kAdditive) r |= dst & 0xFF000000u;
    out[i] = r;
  }
#endif
}

#if defined(__SSE2__)
// Four premultiplied texels over the pixels at `out`, of which the first `left` (at least 1) are the
// span's. Short of four, the four are read and written whole where they lie inside the target (before
// `end`), the ones past the span written back as they were; else only the span's are touched.
template <bool kAdditive, bool kTargetAlpha>
inline void BlendFour(std::uint32_t* out, int left, const std::uint32_t* end, __m128i p, __m128i inv) {
  if (left >= 4) {
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, inv, _mm_loadu_si128(o)));
  } else if (out + 4 <= end) {
    __m128i* o = reinterpret_cast<__m128i*>(out);
    const __m128i d = _mm_loadu_si128(o);
    const __m128i keep = LeadingLanes(left);
    const __m128i b = BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, inv, d);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(keep, b), _mm_andnot_si128(keep, d)));
  } else {
    StorePixels(out, left, BlendPremultipliedPixels<kAdditive, kTargetAlpha>(p, inv, LoadPixels(out, left)));
  }
}

// Four pixels at a time: the lane operations the span rows take, on SSE2.
struct FourLanes {
  using V = __m128i;
  static constexpr int kWidth = 4;
  static V Zero() { return _mm_setzero_si128(); }
  static V Colour16(std::uint32_t colour) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128());
  }
  static V Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static V LoadPart(const std::uint32_t* p, int n) { return LoadPixels(p, n); }
  static void Store(std::uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Gather(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
    return Gather4(row, index, base);
  }
  template <bool kAdditive, bool kTinted>
  static V Premultiply(V s, V colour16, V& inv) {
    return PremultiplyPixels<kAdditive, kTinted>(s, colour16, inv);
  }
  template <bool kAdditive, bool kTargetAlpha>
  static void Blend(std::uint32_t* out, int left, const std::uint32_t* end, V p, V inv) {
    BlendFour<kAdditive, kTargetAlpha>(out, left, end, p, inv);
  }
};
#endif

#if defined(WZ_WIDE_SPANS)
template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 inline __m256i BlendPremultipliedPixels8(__m256i p, __m256i inv, __m256i d) {
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i out;
  if (kAdditive) {
    out = _mm256_adds_epu8(p, d);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo =
        Div255Lanes8(_mm256_mullo_epi16(_mm256_unpacklo_epi8(inv, zero), _mm256_unpacklo_epi8(d, zero)));
    const __m256i hi =
        Div255Lanes8(_mm256_mullo_epi16(_mm256_unpackhi_epi8(inv, zero), _mm256_unpackhi_epi8(d, zero)));
    out = _mm256_add_epi8(p, _mm256_packus_epi16(lo, hi));
  }
  return kTargetAlpha ? out : _mm256_andnot_si256(alphaBytes, out);
}

// Eight premultiplied texels over the pixels at `out`, of which the first `left` (at least 1) are
// the span's. Short of eight, the eight are read and written whole where they lie inside the
// target (before `end`), the ones past the span written back as they were; else only the span's
// are read and written (masked).
template <bool kAdditive, bool kTargetAlpha>
WZ_AVX2 inline void BlendEight(std::uint32_t* out, int left, const std::uint32_t* end, __m256i p, __m256i inv) {
  __m256i* o = reinterpret_cast<__m256i*>(out);
  if (left >= 8) {
    _mm256_storeu_si256(o, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, _mm256_loadu_si256(o)));
    return;
  }
  const __m256i keep = LeadingLanes8(left);
  if (out + 8 <= end) {
    const __m256i d = _mm256_loadu_si256(o);
    _mm256_storeu_si256(o, _mm256_blendv_epi8(d, BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, d), keep));
    return;
  }
  int* at = reinterpret_cast<int*>(out);
  _mm256_maskstore_epi32(at, keep,
                         BlendPremultipliedPixels8<kAdditive, kTargetAlpha>(p, inv, _mm256_maskload_epi32(at, keep)));
}

// Eight pixels at a time, on AVX2.
struct EightLanes {
  using V = __m256i;
  static constexpr int kWidth = 8;
  WZ_AVX2 static V Zero() { return _mm256_setzero_si256(); }
  WZ_AVX2 static V Colour16(std::uint32_t colour) {
    return _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), _mm256_setzero_si256());
  }
  WZ_AVX2 static V Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  WZ_AVX2 static V LoadPart(const std::uint32_t* p, int n) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), LeadingLanes8(n));
  }
  WZ_AVX2 static void Store(std::uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  WZ_AVX2 static V Gather(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
    return Gather8(row, index, base);
  }
  template <bool kAdditive, bool kTinted>
  WZ_AVX2 static V Premultiply(V s, V colour16, V& inv) {
    return PremultiplyPixels8<kAdditive, kTinted>(s, colour16, inv);
  }
  template <bool kAdditive, bool kTargetAlpha>
  WZ_AVX2 static void Blend(std::uint32_t* out, int left, const std::uint32_t* end, V p, V inv) {
    BlendEight<kAdditive, kTargetAlpha>(out, left, end, p, inv);
  }
};
#endif

}  // namespace

}  // namespace wz::video::detail
