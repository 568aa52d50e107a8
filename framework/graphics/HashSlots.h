#pragma once
// An index from hash codes to values for the renderer's stores (texts laid out, glyph runs): open
// addressing in one table of a power-of-two size kept at most half full, linear probing from the
// slot the code's high bits pick, and removal that moves the later entries of a probe run back
// (no tombstones). Several values may share a hash code. A lookup reads one or two neighbouring
// slots where a node-based map walks a chain and divides by its bucket count at every step.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace wz::graphics {

template <class T>
class CHashSlots {
 public:
  void Insert(std::size_t hash, T value) {
    if (2 * (m_Count + 1) > m_Slots.size()) Grow();
    std::size_t i = Home(hash);
    while (m_Slots[i].used) i = (i + 1) & m_Mask;
    m_Slots[i] = Slot{hash, std::move(value), true};
    ++m_Count;
  }

  // The first value of the code for which match(value) is true, or null.
  template <class Match>
  T* Find(std::size_t hash, Match&& match) {
    if (m_Count == 0) return nullptr;
    for (std::size_t i = Home(hash); m_Slots[i].used; i = (i + 1) & m_Mask)
      if (m_Slots[i].hash == hash && match(m_Slots[i].value)) return &m_Slots[i].value;
    return nullptr;
  }

  // Removes the entry of that code and value, when there is one.
  void Erase(std::size_t hash, const T& value) {
    if (m_Count == 0) return;
    std::size_t i = Home(hash);
    while (m_Slots[i].used && !(m_Slots[i].hash == hash && m_Slots[i].value == value)) i = (i + 1) & m_Mask;
    if (!m_Slots[i].used) return;
    // Later entries of the run whose home is not in (i, j] move back into the gap.
    for (std::size_t j = i;;) {
      j = (j + 1) & m_Mask;
      if (!m_Slots[j].used) break;
      const std::size_t home = Home(m_Slots[j].hash);
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      m_Slots[i] = std::move(m_Slots[j]);
      i = j;
    }
    m_Slots[i] = Slot();
    --m_Count;
  }

  void Clear() {
    m_Slots.clear();
    m_Mask = 0;
    m_Shift = 64;
    m_Count = 0;
  }
  std::size_t Size() const { return m_Count; }

 private:
  struct Slot {
    std::size_t hash = 0;
    T value{};
    bool used = false;
  };

  // The code's high bits after a multiplication by 2^64 / golden ratio: every bit of the code
  // counts, whatever bits a store's hash varies in.
  std::size_t Home(std::size_t hash) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> m_Shift) & m_Mask;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(m_Slots);
    const std::size_t size = old.empty() ? 64 : 2 * old.size();
    m_Slots.resize(size);
    m_Mask = size - 1;
    m_Shift = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --m_Shift;
    m_Count = 0;
    for (Slot& s : old)
      if (s.used) Insert(s.hash, std::move(s.value));
  }

  std::vector<Slot> m_Slots;
  std::size_t m_Mask = 0;
  unsigned m_Shift = 64;
  std::size_t m_Count = 0;
};

}  // namespace wz::graphics
