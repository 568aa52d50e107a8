/*
 * Builds, moves, compares and joins name strings, with m_Length alone telling whether the union
 * holds inline characters or a heap pointer. Constructors fill the object through Assign, moves go
 * through Take, and Release gives up an owned block. Code that changes m_Length must therefore
 * keep the matching union member in step.
 */
#include "script/sbind/SmallString.h"

#include <cstring>
#include <limits>
#include <utility>

namespace sbind::impl {

SmallString::SmallString(const char* text) { Assign(text, text ? std::strlen(text) : 0); }

SmallString::SmallString(const char* text, std::size_t length) { Assign(text, length); }

SmallString::SmallString(SmallString&& other) noexcept { Take(other); }

// Overwrites this object without freeing, so move assignment calls Release first. A heap block
// changes owner and empties the source; an inline source keeps its text.
void SmallString::Take(SmallString& other) noexcept {
  m_Length = other.m_Length;
  if (m_Length <= kInlineLength) {
    std::memcpy(m_Inline, other.m_Inline, m_Length + 1u);
  } else {
    m_Heap = other.m_Heap;
    other.m_Length = 0;
    other.m_Inline[0] = '\0';
  }
}

SmallString& SmallString::operator=(const SmallString& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this object unchanged.
    SmallString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

SmallString& SmallString::operator=(SmallString&& other) noexcept {
  if (this != &other) {
    Release();
    Take(other);
  }
  return *this;
}

// Expects no owned block, since the old pointer is overwritten. 13 characters plus terminator fit
// inline; 14 allocate 15 bytes.
void SmallString::Assign(const char* text, std::size_t length) {
  // Names are short; a text beyond the 16-bit length is cut rather than wrapped.
  if (length > std::numeric_limits<std::uint16_t>::max()) length = std::numeric_limits<std::uint16_t>::max();
  m_Length = static_cast<std::uint16_t>(length);
  char* target = m_Inline;
  if (m_Length > kInlineLength) {
    m_Heap = new char[m_Length + 1u];
    target = m_Heap;
  }
  if (m_Length) std::memcpy(target, text, m_Length);
  target[m_Length] = '\0';
}

void SmallString::Release() {
  if (m_Length > kInlineLength) delete[] m_Heap;
  m_Length = 0;
  m_Inline[0] = '\0';
}

SmallString operator+(const SmallString& a, const SmallString& b) {
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a.c_str(), a.size()).append(b.c_str(), b.size());
  return SmallString(joined);
}

bool operator<(const SmallString& a, const SmallString& b) {
  if (a.m_Length != b.m_Length) return a.m_Length < b.m_Length;
  return std::memcmp(a.c_str(), b.c_str(), a.m_Length) < 0;
}

bool operator==(const SmallString& a, const SmallString& b) {
  return a.m_Length == b.m_Length && std::memcmp(a.c_str(), b.c_str(), a.m_Length) == 0;
}

}  // namespace sbind::impl
