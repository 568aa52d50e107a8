#pragma once
// The two-stage dot-product pass: its triangles, quads and lights, and the arithmetic of a pixel
// from a normal-map texel, a picture texel and a light, one and eight pixels at a time.

#include <algorithm>
#include <cstdint>

#include "platform/video/raster/TriangleSetup.h"
#include "platform/video/spans/Premultiply.h"
#include "platform/video/spans/QuadSpans.h"

namespace wz::video::detail {

// A triangle of DrawDotProductTriangles, taken the same way: its corners, the normal map's texels
// (stage 0) and the diffuse colour in `t`; the picture's texels (stage 1), the light vector (the
// specular colour) and the picture's place among the batch's textures.
struct DotProductSpan {
  TriangleSpan t;
  std::int64_t sx1[3], sy1[3];
  std::uint32_t specular;
  std::uint16_t texture1;
};

// An upright quad of DrawDotProductTriangles (its two triangles in the renderer's layout) as the
// rasteriser draws it: the pixels, the normal map's texels and the diffuse colour in `q`, the
// picture's texels [l1, r1) x [t1, b1), the light vector and the picture's place in the batch.
// Additive quads of several lights on the same pixels and texels are drawn as one: then `lights`
// counts them, and the batch holds their colours from `firstLight` on.
struct DotProductQuad {
  QuadSpan q;
  int l1, t1, r1, b1;
  std::uint32_t specular;
  std::uint16_t texture1;
  std::uint32_t lights = 1;
  std::uint32_t firstLight = 0;
};

// One light's colours on a dot-product quad: the diffuse colour and the light vector (specular).
struct DotProductLight {
  std::uint32_t diffuse, specular;
};
// The lights one quad joins at most; the next starts a quad of its own.
constexpr std::uint32_t kMaxJoinedLights = 8;

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// What a dot-product triangle's pixels take from its colours: the light vector (the specular
// colour) as the factors 2c - 255 of red, green and blue, and the diffuse colour as the factors that
// turn a dot product and a picture texel's alpha into each channel's light.
//
// A pixel's dot product is D = sum((2n - 255)(2l - 255)) over red, green and blue of the normal-map
// texel n and the light l, clamped to 0 .. 255 x 255 (D / 65025 is the dot product of the two
// vectors, 0..1). Each channel adds K D A a / 65025^2 of the diffuse colour's channel K, its alpha
// A and the picture texel's alpha a, rounded to the nearest level: several lights on one pixel
// stay within their rounding of the exact sum. D a (below 2^24) is exact in a float, the rest one
// product and one rounding, worked out alike four and eight pixels at a time. In normal blending
// the alpha is a A / 255, rounded.
struct DotProductFactors {
  int r, g, b;
  float kr, kg, kb;
  std::uint32_t alpha;
  DotProductFactors(std::uint32_t diffuse, std::uint32_t specular)
      : r(2 * static_cast<int>((specular >> 16) & 0xFF) - 255),
        g(2 * static_cast<int>((specular >> 8) & 0xFF) - 255),
        b(2 * static_cast<int>(specular & 0xFF) - 255),
        kr(Factor(diffuse, 16)),
        kg(Factor(diffuse, 8)),
        kb(Factor(diffuse, 0)),
        alpha(diffuse >> 24) {}
  static float Factor(std::uint32_t colour, int shift) {
    return static_cast<float>(((colour >> shift) & 0xFF) * (colour >> 24)) / (65025.0f * 65025.0f);
  }
};

// One pixel premultiplied (alpha 0 for additive blending, which keeps the target's) and, for normal
// blending, 255 minus its alpha in all four bytes into `inv`.
template <bool kAdditive>
inline std::uint32_t DotProductPixel(std::uint32_t normal, std::uint32_t picture, const DotProductFactors& f,
                                     std::uint32_t& inv) {
  const int sum = (2 * static_cast<int>((normal >> 16) & 0xFF) - 255) * f.r +
                  (2 * static_cast<int>((normal >> 8) & 0xFF) - 255) * f.g +
                  (2 * static_cast<int>(normal & 0xFF) - 255) * f.b;
  const std::uint32_t a = picture >> 24;
  const float t = static_cast<float>(static_cast<std::uint32_t>(std::clamp(sum, 0, 255 * 255)) * a);
  const auto channel = [t](float k) { return static_cast<std::uint32_t>(t * k + 0.5f); };
  std::uint32_t out = channel(f.kr) << 16 | channel(f.kg) << 8 | channel(f.kb);
  if (!kAdditive) {
    const std::uint32_t alpha = Div255(a * f.alpha + 127u);
    out |= alpha << 24;
    inv = (255u - alpha) * 0x01010101u;
  }
  return out;
}

#if defined(WZ_WIDE_SPANS)
// A normal texel's channels as 16-bit halves of its lane: blue and red in `br`, green and alpha in
// `ga`, so that one multiply-add a lane sums two channels' products and the pixels stay in order.
struct NormalLanes8 {
  __m256i br, ga;
  WZ_AVX2 explicit NormalLanes8(__m256i normals) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    br = _mm256_and_si256(normals, low);
    ga = _mm256_and_si256(_mm256_srli_epi32(normals, 8), low);
  }
};

// The factors of DotProductPixel for eight pixels of one triangle or quad. D = sum((2n - 255) L)
// over the channels, with L = 2l - 255 of the light, is worked out as sum(n 2L) - 255 sum(L): two
// multiply-adds of the split normal (NormalLanes8) and one subtraction, exact in 32 bits. The rest is
// DotProductPixel's float products and roundings, lane by lane.
struct DotProductLanes {
  __m256i lightBR, lightG, offset;
  __m256 k[3];
  __m256i diffuseAlpha;
  DotProductLanes() = default;
  WZ_AVX2 DotProductLanes(std::uint32_t diffuse, std::uint32_t specular) {
    const DotProductFactors f(diffuse, specular);
    const auto half = [](int v) { return static_cast<std::uint32_t>(2 * v) & 0xFFFFu; };
    lightBR = _mm256_set1_epi32(static_cast<int>(half(f.r) << 16 | half(f.b)));
    lightG = _mm256_set1_epi32(static_cast<int>(half(f.g)));  // alpha takes nothing
    offset = _mm256_set1_epi32(255 * (f.r + f.g + f.b));
    k[0] = _mm256_set1_ps(f.kr);
    k[1] = _mm256_set1_ps(f.kg);
    k[2] = _mm256_set1_ps(f.kb);
    diffuseAlpha = _mm256_set1_epi32(static_cast<int>(f.alpha));
  }
  // The light's red, green and blue of eight pixels, one channel a lane each, from the normals and
  // the picture texels' alpha as floats.
  WZ_AVX2 void Channels(const NormalLanes8& n, __m256 alphas, __m256i& r, __m256i& g, __m256i& b) const {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(n.br, lightBR), _mm256_madd_epi16(n.ga, lightG));
    sum = _mm256_sub_epi32(sum, offset);
    sum = _mm256_min_epi32(_mm256_max_epi32(sum, zero), _mm256_set1_epi32(255 * 255));
    // D a, both below 2^16, multiplied exactly as floats.
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(sum), alphas);
    const __m256 half = _mm256_set1_ps(0.5f);
    const auto channel = [&](int c) WZ_AVX2 {
      return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t, k[c]), half));
    };
    r = channel(0);
    g = channel(1);
    b = channel(2);
  }
  // The same as pixels, alpha 0.
  WZ_AVX2 __m256i Added(const NormalLanes8& n, __m256 alphas) const {
    __m256i r, g, b;
    Channels(n, alphas, r, g, b);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
  }
  // DotProductPixel of eight pixels.
  template <bool kAdditive>
  WZ_AVX2 __m256i Pixels(__m256i normals, __m256i pictures, __m256i& inv) const {
    const __m256i a = _mm256_srli_epi32(pictures, 24);
    __m256i out = Added(NormalLanes8(normals), _mm256_cvtepi32_ps(a));
    if (!kAdditive) {
      const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(a, diffuseAlpha), _mm256_set1_epi32(127));
      const __m256i alpha =
          _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
      out = _mm256_or_si256(out, _mm256_slli_epi32(alpha, 24));
      inv = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(255), alpha), _mm256_set1_epi32(0x01010101));
    }
    return out;
  }
  // Whether the eight picture texels are all transparent: their pixels stay as they are.
  WZ_AVX2 static bool Transparent(__m256i pictures) {
    return _mm256_testz_si256(pictures, _mm256_set1_epi32(static_cast<int>(0xFF000000u))) != 0;
  }
};
#endif

}  // namespace

}  // namespace wz::video::detail
