#pragma once
// Pieces shared by the plain SDL2 baselines of the drawing benchmarks: the pixels of their software
// target read back for the equality checks, and particles as quads for one geometry call.

#include <SDL.h>

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/graphics/ParticleSystem.h"

namespace wz::bench {

// Why two frames are not the same picture beyond the copy blitter's rounding (2 levels a channel)
// and `edgePixels` pixels more; empty when they are. `drawer` names what drew nothing, if nothing
// was drawn.
inline std::string CompareFrames(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                 std::size_t edgePixels, const char* drawer) {
  if (a.size() != b.size()) return "frames of different sizes";
  std::size_t beyond = 0, lit = 0;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    lit += (a[i] & 0xFFFFFFu) != 0;
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
      d = std::max(d, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
    worst = std::max(worst, d);
    beyond += d > 2;
  }
  if (lit == 0) return std::string(drawer) + " drew nothing";
  if (beyond > edgePixels)
    return std::to_string(beyond) + " pixels differ by more than 2 levels (worst " + std::to_string(worst) + ")";
  return std::string();
}

// The target's pixels, row by row without the pitch's padding.
inline std::vector<std::uint32_t> SurfacePixels(const SDL_Surface* target, int width, int height) {
  const auto* p = static_cast<const std::uint32_t*>(target->pixels);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = p + y * target->pitch / 4;
    out.insert(out.end(), row, row + width);
  }
  return out;
}

inline Uint8 ParticleChannel(float v) {
  return static_cast<Uint8>(v > 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0);
}

// The live particles of `system` as turned, scaled quads of a `spark`-pixel picture, appended to
// one vertex and index list; particles with a negative or non-finite size are not drawn. Each quad
// is two triangles split from its top-right corner (top-left, top-right, bottom-left), (bottom-left,
// top-right, bottom-right), or with `splitFromTopLeft` from its top-left corner (top-left,
// top-right, bottom-right), (top-left, bottom-right, bottom-left): SDL's software renderer takes
// the first form of an upright quad for a scaled copy (a stretch into a surface of its own, then a
// blend, per quad), the second it rasterises as two triangles.
inline void AppendParticleQuads(const wz::graphics::CParticleSystem& system, float spark,
                                std::vector<SDL_Vertex>& vertices, std::vector<int>& indices,
                                bool splitFromTopLeft = false) {
  const wz::graphics::Particle* particles = system.GetParticles();
  for (int i = system.IsStopped() - 1; i >= 0; --i) {
    const wz::graphics::Particle& p = particles[i];
    if (!(p.Size >= 0.0f) || !std::isfinite(p.Size)) continue;
    const float hw = spark * p.ScaleX * p.Size / 2.0f, hh = spark * p.ScaleY * p.Size / 2.0f;
    const float c = p.Rotation.m[0], s = p.Rotation.m[1];
    const SDL_Color colour{ParticleChannel(p.Color[0]), ParticleChannel(p.Color[1]), ParticleChannel(p.Color[2]),
                           ParticleChannel(p.Color[3])};
    const int base = static_cast<int>(vertices.size());
    const float corners[4][4] = {{-hw, -hh, 0, 0}, {hw, -hh, 1, 0}, {-hw, hh, 0, 1}, {hw, hh, 1, 1}};
    for (const auto& k : corners)
      vertices.push_back({{p.Position.X + k[0] * c - k[1] * s, p.Position.Y + k[0] * s + k[1] * c}, colour, {k[2], k[3]}});
    if (splitFromTopLeft)
      for (int k : {0, 1, 3, 0, 3, 2}) indices.push_back(base + k);
    else
      for (int k : {0, 1, 2, 2, 1, 3}) indices.push_back(base + k);
  }
}

}  // namespace wz::bench
