#pragma once
// The target spans are drawn into, and an opaque picture copied into it row by row.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/video/spans/SpanLanes.h"

namespace wz::video::detail {

// The pixels spans are drawn into: the software renderer's own target surface, when it is 32 bits
// per pixel (0xAARRGGBB, or 0x00RRGGBB without alpha) and of the back buffer's size.
struct SpanTarget {
  SDL_Surface* surface = nullptr;
  bool alpha = false;
};

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// One row of opaque texels into a target without alpha: the colour as it is, 0 in the top byte.
#if defined(WZ_WIDE_SPANS)
WZ_AVX2 inline void CopyColourRow8(const std::uint32_t* in, std::uint32_t* out, int n) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 8 <= n; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_and_si256(colour, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x))));
  for (; x < n; ++x) out[x] = in[x] & 0x00FFFFFFu;
}
#endif

inline void CopyColourRow(const std::uint32_t* in, std::uint32_t* out, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_and_si128(colour, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x))));
#endif
  for (; x < n; ++x) out[x] = in[x] & 0x00FFFFFFu;
}

// An opaque picture's texels at one a pixel, copied row by row into a 32-bit target: the pixels
// SDL's unblended copy gives (a target without alpha takes 0 in the top byte), at the pace of a
// plain memory copy rather than the blitter's pixel at a time. `at` lies inside the target.
inline void CopyTexelRows(const std::uint32_t* texels, int texWidth, int sx, int sy, const SpanTarget& target,
                          const SDL_Rect& at) {
  auto* base = static_cast<std::uint8_t*>(target.surface->pixels);
  const std::size_t bytes = static_cast<std::size_t>(at.w) * 4;
#if defined(WZ_WIDE_SPANS)
  const bool wide = UseWideSpans();
#endif
  for (int y = 0; y < at.h; ++y) {
    const std::uint32_t* in = texels + static_cast<std::ptrdiff_t>(sy + y) * texWidth + sx;
    auto* out =
        reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(at.y + y) * target.surface->pitch) + at.x;
    if (target.alpha) {
      std::memcpy(out, in, bytes);
      continue;
    }
#if defined(WZ_WIDE_SPANS)
    if (wide) {
      CopyColourRow8(in, out, at.w);
      continue;
    }
#endif
    CopyColourRow(in, out, at.w);
  }
}

}  // namespace

}  // namespace wz::video::detail
