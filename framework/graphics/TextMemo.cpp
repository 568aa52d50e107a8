/*
 * Stores laid-out glyph runs in a list ordered by last use, with a hash index of list iterators
 * for lookup. A caller tries Find first and passes the runs to Keep after a miss; Keep admits a
 * key on its second appearance and evicts from the back. List, index and vertex total must change
 * together, which Drop does for single entries and Clear for all.
 */
#include "framework/graphics/TextMemo.h"

#include <functional>

namespace wz::graphics {

bool CTextMemo::Key::operator==(const Key& o) const {
  return font == o.font && generation == o.generation && fontColour == o.fontColour && rect == o.rect &&
         flags == o.flags && textColour == o.textColour && selectedColour == o.selectedColour &&
         selectionStart == o.selectionStart && selectionEnd == o.selectionEnd && current == o.current &&
         additive == o.additive && text == o.text;
}

// Mixes the same fields that operator== compares; a field added to one belongs in the other.
std::size_t CTextMemo::Hash(const Key& key) {
  std::size_t h = std::hash<std::wstring>()(key.text);
  const auto mix = [&h](std::uint64_t v) { h = (h ^ static_cast<std::size_t>(v)) * 1099511628211ull; };
  mix(reinterpret_cast<std::uintptr_t>(key.font));
  mix(key.generation);
  const auto colour = [&mix](const Color& c) {
    // Going through 32 bits first stops a negative value from sign-extending over the half that
    // holds its partner.
    mix(static_cast<std::uint32_t>(c.r) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.g)) << 32);
    mix(static_cast<std::uint32_t>(c.b) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.a)) << 32);
  };
  colour(key.fontColour);
  mix(static_cast<std::uint32_t>(key.rect.X) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.rect.Y)) << 32);
  mix(static_cast<std::uint32_t>(key.rect.Width) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.rect.Height)) << 32);
  mix(static_cast<std::uint32_t>(key.flags));
  colour(key.textColour);
  colour(key.selectedColour);
  mix(static_cast<std::uint32_t>(key.selectionStart) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.selectionEnd)) << 32);
  colour(key.current);
  mix(key.additive ? 1u : 0u);
  return h;
}

const std::vector<CTextMemo::Run>* CTextMemo::Find(const Key& key) {
  m_FrontFound = false;
  const EntryList::iterator* found =
      m_Index.Find(Hash(key), [&key](const EntryList::iterator& it) { return it->key == key; });
  if (!found) return nullptr;
  // Splicing relinks the node without invalidating iterators, so the index needs no update.
  if (*found != m_Entries.begin()) m_Entries.splice(m_Entries.begin(), m_Entries, *found);
  m_FrontFound = true;
  return &m_Entries.front().runs;
}

void CTextMemo::DropFound() {
  if (m_FrontFound && !m_Entries.empty()) Drop(m_Entries.begin());
  m_FrontFound = false;
}

// Does not check for an existing entry with the same key, so call it only after Find has missed.
void CTextMemo::Keep(const Key& key, std::vector<Run> runs) {
  m_FrontFound = false;
  std::size_t vertices = 0;
  for (const Run& r : runs) vertices += r.vertices.size();
  // A text above 65536 vertices, a quarter of the budget, is never stored, so one text cannot push
  // out most others.
  if (vertices > kMaxVertices / 4) return;
  const std::size_t hash = Hash(key);
  // A hash of 0 marks an empty slot: such a key is kept at once.
  if (hash != 0) {
    if (m_Seen.empty()) m_Seen.assign(kSeenSlots, 0);
    // The top 11 bits of the product pick one of 2048 slots.
    std::size_t& slot = m_Seen[(static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> (64 - kSeenBits)];
    if (slot != hash) {
      slot = hash;
      return;
    }
    // Freeing the slot means that a key evicted later must again be laid out twice.
    slot = 0;
  }
  Entry entry;
  entry.hash = hash;
  entry.key = key;
  entry.vertices = vertices;
  entry.runs = std::move(runs);
  m_Entries.push_front(std::move(entry));
  m_Index.Insert(m_Entries.front().hash, m_Entries.begin());
  m_Vertices += vertices;
  // The entry just added is at the front and always survives.
  while (m_Entries.size() > 1 && (m_Entries.size() > kMaxEntries || m_Vertices > kMaxVertices))
    Drop(std::prev(m_Entries.end()));
}

void CTextMemo::Drop(EntryList::iterator it) {
  m_Vertices -= it->vertices;
  // The index must let go of the iterator while its node still exists.
  m_Index.Erase(it->hash, it);
  m_Entries.erase(it);
}

void CTextMemo::Clear() {
  m_Seen.clear();
  m_Entries.clear();
  m_Index.Clear();
  m_Vertices = 0;
  m_FrontFound = false;
}

}  // namespace wz::graphics
