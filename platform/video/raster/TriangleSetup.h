#pragma once
// A triangle as SDL's software rasteriser takes it: its corners in half pixels, its texels on the
// padded texture, the pixels its rows may touch; and the texel numbers it takes along an axis.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace wz::video::detail {

// A textured triangle of one colour as SDL's software rasteriser draws it: corners truncated to
// whole pixels and kept in half pixels, texels as PlaceTexels sends them times the padded size,
// truncated, with the largest column and row moved in by one; the pixels whose centres pass the
// three edge functions under the top-left rule, each taking the texel its barycentric weights
// give, truncated. All of it integer arithmetic, so the same pixels come out of the same numbers.
struct TriangleSpan {
  std::int64_t dx[3], dy[3];  // corners in half pixels
  std::int64_t sx[3], sy[3];  // texels on the padded texture
  std::int64_t area;          // twice the signed area in half pixels, positive clockwise
  std::uint32_t colour;
};

// The pixels a triangle's rows may touch: its bounding rectangle in whole pixels, clipped to
// [clipX0, clipX1) x [clipY0, clipY1); false when nothing of it is left.
inline bool ClippedBounds(const TriangleSpan& t, std::int64_t clipX0, std::int64_t clipY0, std::int64_t clipX1,
                          std::int64_t clipY1, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1, std::int64_t& y1) {
  const std::int64_t minX = std::min(t.dx[0], std::min(t.dx[1], t.dx[2]));
  const std::int64_t maxX = std::max(t.dx[0], std::max(t.dx[1], t.dx[2]));
  const std::int64_t minY = std::min(t.dy[0], std::min(t.dy[1], t.dy[2]));
  const std::int64_t maxY = std::max(t.dy[0], std::max(t.dy[1], t.dy[2]));
  x0 = std::max(minX / 2, clipX0);
  y0 = std::max(minY / 2, clipY0);
  x1 = std::min(minX / 2 + (maxX - minX) / 2, clipX1);
  y1 = std::min(minY / 2 + (maxY - minY) / 2, clipY1);
  return x0 < x1 && y0 < y1;
}

// Internal to each file that includes them, as when the device was one file: the compiler
// inlines them into their callers as it did then.
namespace {

// Pixel centres: the layer's vertices put them on whole coordinates, SDL at half coordinates.
constexpr float kCentreShift = 0.5f;

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// std::floor for the texel arithmetic, without a library call for the numbers it meets: a float
// from 0 up to 2^31 truncates to the same whole number; anything else (a NaN too) goes to floor.
inline float FloorTexel(float x) {
  return x >= 0.0f && x < 2147483520.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : std::floor(x);
}

// SDL's software rasteriser takes a vertex's texel as (int)(u x padded width), then moves the
// triangle's last texel column and row in by one; those corners go one texel further out so that
// every corner lands on texel u x width. `out` receives the coordinates sent for the three corners.
inline void PlaceTexelCoords(const float (&coord)[3], float size, float out[3]) {
  float texel[3];
  for (int k = 0; k < 3; ++k) texel[k] = FloorTexel(Clamp01(coord[k]) * size + 1.0f / 256.0f);
  const float last = std::max(texel[0], std::max(texel[1], texel[2]));
  const bool wide = texel[0] != last || texel[1] != last || texel[2] != last;
  for (int k = 0; k < 3; ++k) {
    const float target = texel[k] + (wide && texel[k] == last ? 1.0f : 0.0f);
    out[k] = std::min(1.0f, (target + 0.5f) / (size + 1.0f));
  }
}

// The texel numbers the rasteriser takes along one axis for the corners of a triangle whose
// coordinates on that axis are `first` and `second` (both among its three corners, no other): as
// PlaceTexels sends them, times the padded size, truncated, with the larger moved in by one when
// they differ.
inline void RasterTexels(float first, float second, int size, int& outFirst, int& outSecond) {
  const float fsize = static_cast<float>(size);
  const float a = FloorTexel(Clamp01(first) * fsize + 1.0f / 256.0f);
  const float b = FloorTexel(Clamp01(second) * fsize + 1.0f / 256.0f);
  const float last = std::max(a, b);
  const bool wide = a != b;
  auto sent = [&](float texel) {
    const float target = texel + (wide && texel == last ? 1.0f : 0.0f);
    return static_cast<int>(std::min(1.0f, (target + 0.5f) / (fsize + 1.0f)) * static_cast<float>(size + 1));
  };
  outFirst = sent(a);
  outSecond = sent(b);
  if (outFirst > outSecond)
    --outFirst;
  else if (outSecond > outFirst)
    --outSecond;
}

// RasterTexels of the last corner pair asked, kept: the quads of one draw (a particle system's)
// mostly share their texture coordinates.
struct RasterTexelMemo {
  float first = 0.0f, second = 0.0f;
  int size = -1;
  int outFirst = 0, outSecond = 0;
  void Get(float a, float b, int texels, int& outA, int& outB) {
    if (!(a == first && b == second && texels == size)) {
      RasterTexels(a, b, texels, outFirst, outSecond);
      first = a;
      second = b;
      size = texels;
    }
    outA = outFirst;
    outB = outSecond;
  }
};

inline std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t cx,
                          std::int64_t cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The corners (x, y) as the rasteriser takes them, and the area; false when one lies so far off
// the target that the rasteriser's arithmetic would overflow.
inline bool TriangleCorners(const float (&x)[3], const float (&y)[3], TriangleSpan& out) {
  constexpr float kLimit = 4096.0f;
  for (int k = 0; k < 3; ++k) {
    const float px = x[k] + kCentreShift;
    const float py = y[k] + kCentreShift;
    if (!(px > -kLimit && px < kLimit && py > -kLimit && py < kLimit)) return false;
    out.dx[k] = static_cast<std::int64_t>(static_cast<int>(px)) * 2;
    out.dy[k] = static_cast<std::int64_t>(static_cast<int>(py)) * 2;
  }
  out.area = Cross(out.dx[0], out.dy[0], out.dx[1], out.dy[1], out.dx[2], out.dy[2]);
  return true;
}

// The texels the rasteriser takes for the corners' texture coordinates on a texture of that size;
// false when a texel times the area would pass the 32 bits the rasteriser keeps it in.
inline bool TriangleTexels(const float (&u)[3], const float (&v)[3], int texWidth, int texHeight, std::int64_t area,
                           std::int64_t (&sx)[3], std::int64_t (&sy)[3]) {
  float su[3], sv[3];
  PlaceTexelCoords(u, static_cast<float>(texWidth), su);
  PlaceTexelCoords(v, static_cast<float>(texHeight), sv);
  const float paddedWidth = static_cast<float>(texWidth + 1);
  const float paddedHeight = static_cast<float>(texHeight + 1);
  for (int k = 0; k < 3; ++k) {
    sx[k] = static_cast<int>(su[k] * paddedWidth);
    sy[k] = static_cast<int>(sv[k] * paddedHeight);
  }
  auto moveIn = [](std::int64_t (&s)[3]) {
    const std::int64_t low = std::min(s[0], std::min(s[1], s[2]));
    const std::int64_t high = std::max(s[0], std::max(s[1], s[2]));
    if (high > low)
      for (std::int64_t& t : s)
        if (t == high) --t;
  };
  moveIn(sx);
  moveIn(sy);
  // The rasteriser keeps a texel times the area in 32 bits.
  const std::int64_t texel = std::max({sx[0], sx[1], sx[2], sy[0], sy[1], sy[2]});
  return std::abs(area) * texel <= INT32_MAX;
}

// The rasteriser's top-left rule: pixels on an edge of this kind are inside.
inline bool TopLeftEdge(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, bool clockwise) {
  if (clockwise) return (ay == by && ax < bx) || by < ay;
  return (ay == by && bx < ax) || ay < by;
}

// floor(n / d) and its remainder in [0, d), d > 0.
inline void FloorDivide(std::int64_t n, std::int64_t d, std::int64_t& q, std::int64_t& r) {
  q = n / d;
  r = n % d;
  if (r < 0) {
    r += d;
    --q;
  }
}

}  // namespace

}  // namespace wz::video::detail
