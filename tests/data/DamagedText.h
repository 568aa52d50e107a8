#pragma once
// Damaged copies of a good file for the tests that feed the readers broken input.

#include <random>
#include <string>

namespace q5::test {

// `text` after 1 to 8 random edits, each a byte replaced, 1 to 4 bytes removed or a byte
// inserted, the new bytes drawn from `bytes`; "<" rather than nothing.
inline std::string DamageText(std::string text, std::mt19937& random, const std::string& bytes) {
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = random() % text.size();
    switch (random() % 3) {
      case 0: text[at] = bytes[random() % bytes.size()]; break;
      case 1: text.erase(at, 1 + random() % 4); break;
      default: text.insert(at, 1, bytes[random() % bytes.size()]); break;
    }
    if (text.empty()) text = "<";
  }
  return text;
}

}  // namespace q5::test
