#pragma once
// Pixels four and eight at a time: the lane helpers every span kernel shares (division by 255,
// partial loads and stores, gathers by index) and the choice of the eight-pixel forms.

#include <atomic>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Span rows eight pixels at a time, on processors with AVX2 (chosen when the program starts).
#define WZ_WIDE_SPANS 1
#define WZ_AVX2 __attribute__((target("avx2")))
#endif

namespace wz::video::detail {

#if defined(WZ_WIDE_SPANS)
inline std::atomic<bool> g_WideSpansAllowed{true};
#endif

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

#if defined(__SSE2__)
// Div255 in 16-bit lanes: x times 0x8081 / 2^23, exact for every 16-bit x.
inline __m128i Div255Lanes(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// The last one to three pixels of a row in the low lanes, read and written without touching the
// pixels beyond.
inline __m128i LoadPixels(const std::uint32_t* p, int n) {
  if (n == 1) return _mm_cvtsi32_si128(static_cast<int>(p[0]));
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int>(p[2])));
}
inline void StorePixels(std::uint32_t* p, int n, __m128i v) {
  if (n == 1) {
    p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  if (n == 3) p[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

// Lanes 0 .. n - 1 all ones, the others zero (1 <= n <= 4).
inline __m128i LeadingLanes(int n) {
  alignas(16) static const std::int32_t kLanes[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + 4 - n));
}

// row[index[k] - base] for k = 0 .. 3.
inline __m128i Gather4(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
  return _mm_set_epi32(static_cast<int>(row[index[3] - base]), static_cast<int>(row[index[2] - base]),
                       static_cast<int>(row[index[1] - base]), static_cast<int>(row[index[0] - base]));
}
#endif

// out[i] = row[index[i] - base] for i < n. Written four at a time: a row stored texel by texel and
// read back four at a time waits for every store to land.
inline void GatherRun(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base, std::uint32_t* out,
                      int n) {
  int i = 0;
#if defined(__SSE2__)
  auto at = [&](int k) { return static_cast<int>(row[index[k] - base]); };
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_set_epi32(at(i + 3), at(i + 2), at(i + 1), at(i)));
  if (i < n) {
    const int rest = n - i;
    StorePixels(out + i, rest, _mm_set_epi32(0, rest > 2 ? at(i + 2) : 0, rest > 1 ? at(i + 1) : 0, at(i)));
  }
#else
  for (; i < n; ++i) out[i] = row[index[i] - base];
#endif
}

#if defined(WZ_WIDE_SPANS)
// The same arithmetic as the four-pixel helpers above, lane for lane, on eight pixels: every
// pixel comes out bit for bit as there (the 256-bit unpack, pack and shuffle steps work on each
// 128-bit half as the 128-bit ones do on the whole).
WZ_AVX2 inline __m256i Div255Lanes8(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Lanes 0 .. n - 1 all ones, the others zero (1 <= n <= 8).
WZ_AVX2 inline __m256i LeadingLanes8(int n) {
  alignas(32) static const std::int32_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 8 - n));
}

// row[index[k] - base] for k = 0 .. 7.
WZ_AVX2 inline __m256i Gather8(const std::uint32_t* row, const std::uint32_t* index, std::uint32_t base) {
  return _mm256_set_epi32(
      static_cast<int>(row[index[7] - base]), static_cast<int>(row[index[6] - base]),
      static_cast<int>(row[index[5] - base]), static_cast<int>(row[index[4] - base]),
      static_cast<int>(row[index[3] - base]), static_cast<int>(row[index[2] - base]),
      static_cast<int>(row[index[1] - base]), static_cast<int>(row[index[0] - base]));
}

inline bool UseWideSpans() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && g_WideSpansAllowed.load(std::memory_order_relaxed);
}
#endif

}  // namespace

}  // namespace wz::video::detail
