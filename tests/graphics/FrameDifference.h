#pragma once
// Two frames read back from the device, compared pixel by pixel, and the hash that fills the test
// pictures and backgrounds with busy texels.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wz::test {

// A well-mixed 32-bit value of a texel's place and a seed.
inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// The pixels that differ between frames `a` and `b` of `width` pixels a row; `first` names the
// first of them with both values, labelled `aName` and `bName`.
inline int DifferingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width,
                           const char* aName, const char* bName, std::string& first) {
  int differ = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i] && differ++ == 0) {
      char text[128];
      std::snprintf(text, sizeof text, "(%d, %d): %s %08x, %s %08x", static_cast<int>(i % width),
                    static_cast<int>(i / width), aName, a[i], bName, b[i]);
      first = text;
    }
  return differ;
}

}  // namespace wz::test
