#pragma once
// Two frames read back from the device, compared pixel by pixel.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wz::test {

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
