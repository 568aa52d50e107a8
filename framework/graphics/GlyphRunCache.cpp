/*
 * Recognises repeated runs by hash and, from their second sighting, serves them from one texture
 * holding copies of their glyph texels. Find stores just the key at first; on a later call it sets
 * compose, and Compose then works on whatever entry is at the list's front, so it must follow that
 * Find with no other Find between. The list owns the entries while m_Index holds iterators into
 * it, so both change together. m_Pixels counts the pixels of entries that currently have a
 * texture, and Compose, Retire and Clear keep it in step.
 */
#include "framework/graphics/GlyphRunCache.h"

#include <cstring>

namespace wz::graphics {

namespace {

// Compares raw bytes, which relies on Piece having no padding that could differ between equal
// pieces. Empty lists skip memcmp, since their data() may be null.
bool SamePieces(const std::vector<CBoxCache::Piece>& a, const std::vector<CBoxCache::Piece>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

}  // namespace

std::size_t CGlyphRunCache::Hash(std::uint64_t serial, const std::vector<Piece>& pieces, int width, int height) {
  // FNV-1a over the key's numbers.
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(serial);
  mix(static_cast<std::uint32_t>(width));
  mix(static_cast<std::uint32_t>(height));
  for (const Piece& p : pieces) {
    // The inner cast to 32 bits keeps a negative srcX from sign-extending over srcY's half. With
    // srcX 3 and srcY 2 the mixed value is 2 * 2^32 + 3 = 8589934595.
    mix(static_cast<std::uint32_t>(p.srcX) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.srcY)) << 32);
    mix(static_cast<std::uint32_t>(p.width) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.height)) << 32);
    mix(static_cast<std::uint32_t>(p.x) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.y)) << 32);
  }
  return static_cast<std::size_t>(h);
}

wz::video::CDeviceSurface* CGlyphRunCache::Find(wz::video::CDeviceSurface& surface, const std::vector<Piece>& pieces,
                                                int width, int height, bool& compose) {
  return Find(surface, pieces, width, height, Hash(surface.GetSerial(), pieces, width, height), compose);
}

wz::video::CDeviceSurface* CGlyphRunCache::Find(wz::video::CDeviceSurface& surface, const std::vector<Piece>& pieces,
                                                int width, int height, std::size_t hash, bool& compose) {
  compose = false;
  // A run of 1024 x 256 is exactly kMaxRunPixels and still accepted. Rejected runs leave no entry
  // behind.
  if (width <= 0 || height <= 0 || pieces.empty() || pieces.size() > kMaxPieces ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxRunPixels)
    return nullptr;
  const std::uint64_t serial = surface.GetSerial();
  // Different runs can share a hash, so the whole key is compared. The version is left out: a
  // rewritten surface must find its old entry.
  const EntryList::iterator* hit = m_Index.Find(hash, [&](const EntryList::iterator& it) {
    return it->serial == serial && it->width == width && it->height == height && SamePieces(it->pieces, pieces);
  });
  if (!hit) {
    Entry fresh;
    fresh.serial = serial;
    fresh.hash = hash;
    fresh.width = width;
    fresh.height = height;
    fresh.pieces = pieces;
    m_Entries.push_front(std::move(fresh));
    m_Index.Insert(hash, m_Entries.begin());
    Trim();
    return nullptr;
  }
  // Splicing keeps list iterators valid, so the index needs no update. The move to the front is
  // also what lets Compose find this entry.
  const EntryList::iterator found = *hit;
  if (found != m_Entries.begin()) m_Entries.splice(m_Entries.begin(), m_Entries, found);
  Entry& entry = m_Entries.front();
  if (entry.refused) return nullptr;
  if (!entry.composed) {
    compose = true;
    return nullptr;
  }
  // If the run was composed at version 7 and the surface is now at 8, this call retires the
  // texture and returns null; the next one sets compose.
  if (entry.version == surface.GetVersion()) return entry.composed.get();
  // The glyph surface was written since: composed again when next seen.
  Retire(entry);
  return nullptr;
}

bool CGlyphRunCache::Disjoint(const std::vector<Piece>& pieces, int width, int height, int surfaceWidth,
                              int surfaceHeight) {
  for (const Piece& p : pieces)
    if (p.width <= 0 || p.height <= 0 || p.x < 0 || p.y < 0 || p.x > width - p.width || p.y > height - p.height ||
        p.srcX < 0 || p.srcY < 0 || p.srcX > surfaceWidth - p.width || p.srcY > surfaceHeight - p.height)
      return false;
  // Compares each pair once, at most 512 * 511 / 2 = 130816 tests. Edges are half-open: pieces 10
  // wide at x 0 and x 10 touch without overlapping.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      const Piece& a = pieces[i];
      const Piece& b = pieces[j];
      if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height) return false;
    }
  return true;
}

wz::video::CDeviceSurface* CGlyphRunCache::Compose(wz::video::CDisplay& display, wz::video::CDeviceSurface& surface) {
  if (m_Entries.empty()) return nullptr;
  Entry& entry = m_Entries.front();
  if (entry.composed || entry.refused || entry.serial != surface.GetSerial()) return nullptr;
  entry.refused = true;  // until it is made below
  if (!Disjoint(entry.pieces, entry.width, entry.height, surface.GetWidth(), surface.GetHeight())) return nullptr;
  std::unique_ptr<wz::video::CDeviceSurface> composed;
  if (wz::video::Failed(display.CreateSurface(entry.width, entry.height, 0, composed))) return nullptr;
  // Taken before the texels are read, so that a later write makes Find see a different version.
  const std::uint64_t version = surface.GetVersion();
  wz::video::LockedRect from;
  if (wz::video::Failed(surface.Lock(0, wz::video::LockMode::ReadOnly, from))) return nullptr;
  wz::video::LockedRect to;
  if (wz::video::Failed(composed->Lock(0, wz::video::LockMode::WriteOnly, to))) {
    surface.Unlock(0);
    return nullptr;
  }
  auto* bits = static_cast<unsigned char*>(to.bits);
  const auto* source = static_cast<const unsigned char*>(from.bits);
  // Texels no piece covers stay transparent: blended, they leave the target as it is.
  for (int y = 0; y < entry.height; ++y)
    std::memset(bits + static_cast<std::size_t>(y) * to.pitch, 0, static_cast<std::size_t>(entry.width) * 4);
  // Rows are copied singly because either pitch may exceed the row's bytes. With a target pitch of
  // 256, a piece at x 5, y 2 starts at byte 2 * 256 + 5 * 4 = 532.
  for (const Piece& p : entry.pieces)
    for (int y = 0; y < p.height; ++y)
      std::memcpy(bits + static_cast<std::size_t>(p.y + y) * to.pitch + static_cast<std::size_t>(p.x) * 4,
                  source + static_cast<std::size_t>(p.srcY + y) * from.pitch + static_cast<std::size_t>(p.srcX) * 4,
                  static_cast<std::size_t>(p.width) * 4);
  composed->Unlock(0);
  surface.Unlock(0);
  entry.refused = false;
  entry.version = version;
  entry.composed = std::move(composed);
  m_Pixels += static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height);
  wz::video::CDeviceSurface* made = entry.composed.get();
  // Cannot drop the entry just made: Trim removes from the back and stops at one entry.
  Trim();
  return made;
}

void CGlyphRunCache::Retire(Entry& entry) {
  if (!entry.composed) return;
  m_Pixels -= static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height);
  m_Retired.push_back(std::move(entry.composed));
}

// The list erase comes last, because the index needs the entry's hash and a valid iterator.
void CGlyphRunCache::Drop(EntryList::iterator it) {
  Retire(*it);
  m_Index.Erase(it->hash, it);
  m_Entries.erase(it);
}

void CGlyphRunCache::Trim() {
  while (m_Entries.size() > 1 && (m_Entries.size() > kMaxEntries || m_Pixels > kMaxPixels))
    Drop(std::prev(m_Entries.end()));
}

// Retired textures go at once here, without waiting for EndFrame, so pointers obtained from Find
// or Compose must no longer be in use.
void CGlyphRunCache::Clear() {
  m_Entries.clear();
  m_Index.Clear();
  m_Retired.clear();
  m_Pixels = 0;
}

}  // namespace wz::graphics
