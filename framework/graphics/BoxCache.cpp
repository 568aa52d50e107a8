/*
 * Caches boxes assembled from pieces of a source surface, so that a repeated box can be drawn from
 * one ready surface. Find looks a box up by surface serial, source rectangle and size, and moves
 * it to the front of the list. When it sets compose, the caller passes the pieces to Compose,
 * which works on that front entry, so no other Find may come between. Trim drops entries from the
 * back, the least recently used.
 */
#include "framework/graphics/BoxCache.h"

#include <algorithm>
#include <cstring>

namespace wz::graphics {

using wz::misc::Rect;

wz::video::CDeviceSurface* CBoxCache::Find(wz::video::CDeviceSurface& surface, const Rect<int>& source, int width,
                                           int height, bool& compose) {
  compose = false;
  // Widening before multiplying keeps large sizes from overflowing int.
  if (width <= 0 || height <= 0 ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxBoxPixels)
    return nullptr;
  auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& e) {
    return e.serial == surface.GetSerial() && e.width == width && e.height == height && e.source.X == source.X &&
           e.source.Y == source.Y && e.source.Width == source.Width && e.source.Height == source.Height;
  });
  // A first sighting only records the key, so a box seen once costs no surface; the second
  // sighting asks for composing.
  if (it == m_Entries.end()) {
    Entry fresh;
    fresh.serial = surface.GetSerial();
    fresh.source = source;
    fresh.width = width;
    fresh.height = height;
    m_Entries.push_front(std::move(fresh));
    Trim();
    return nullptr;
  }
  if (it != m_Entries.begin()) m_Entries.splice(m_Entries.begin(), m_Entries, it);
  Entry& entry = m_Entries.front();
  if (!entry.composed) {
    compose = true;
    return nullptr;
  }
  // After a write to the source, this call returns null with compose false; the next one finds no
  // composed surface and sets compose.
  if (entry.version == surface.GetVersion()) return entry.composed.get();
  // The surface was written since: composed again when next seen.
  Retire(entry);
  return nullptr;
}

wz::video::CDeviceSurface* CBoxCache::Compose(wz::video::CDisplay& display, wz::video::CDeviceSurface& surface,
                                              const std::vector<Piece>& pieces) {
  if (m_Entries.empty()) return nullptr;
  Entry& entry = m_Entries.front();
  // Refuses when the front entry already has a surface or belongs to another source.
  if (entry.composed || entry.serial != surface.GetSerial()) return nullptr;
  entry.version = surface.GetVersion();
  if (!ReadSource(surface, entry.source, m_Scratch) || !ComposeEntry(display, entry, pieces, m_Scratch))
    return nullptr;
  // Composing raised the pixel count, so the limits are applied again. Trim never removes the
  // front entry, which keeps the returned pointer valid.
  Trim();
  return entry.composed.get();
}

bool CBoxCache::ReadSource(wz::video::CDeviceSurface& surface, const Rect<int>& source,
                           std::vector<std::uint32_t>& out) {
  if (source.X < 0 || source.Y < 0 || source.Width <= 0 || source.Height <= 0 ||
      source.X + source.Width > surface.GetWidth() || source.Y + source.Height > surface.GetHeight())
    return false;
  wz::video::LockedRect locked;
  if (wz::video::Failed(surface.Lock(0, wz::video::LockMode::ReadOnly, locked))) return false;
  out.resize(static_cast<std::size_t>(source.Width) * static_cast<std::size_t>(source.Height));
  // Rows are copied singly because the pitch may exceed the row's bytes. With source X 8, Y 2 and
  // pitch 256, the first row starts at byte 2 * 256 + 8 * 4 = 544.
  const auto* bits = static_cast<const unsigned char*>(locked.bits);
  for (int y = 0; y < source.Height; ++y)
    std::memcpy(out.data() + static_cast<std::size_t>(y) * source.Width,
                bits + static_cast<std::size_t>(source.Y + y) * locked.pitch + static_cast<std::size_t>(source.X) * 4,
                static_cast<std::size_t>(source.Width) * 4);
  surface.Unlock(0);
  return true;
}

bool CBoxCache::ComposeEntry(wz::video::CDisplay& display, Entry& entry, const std::vector<Piece>& pieces,
                             const std::vector<std::uint32_t>& texels) {
  const Rect<int>& s = entry.source;
  // Every piece is checked against box and source before a surface is created, since the copies
  // below have no bounds checks.
  for (const Piece& p : pieces)
    if (p.width <= 0 || p.height <= 0 || p.x < 0 || p.y < 0 || p.x + p.width > entry.width ||
        p.y + p.height > entry.height || p.srcX < s.X || p.srcY < s.Y || p.srcX + p.width > s.X + s.Width ||
        p.srcY + p.height > s.Y + s.Height)
      return false;
  std::unique_ptr<wz::video::CDeviceSurface> composed;
  if (wz::video::Failed(display.CreateSurface(entry.width, entry.height, 0, composed))) return false;
  wz::video::LockedRect locked;
  if (wz::video::Failed(composed->Lock(0, wz::video::LockMode::WriteOnly, locked))) return false;
  auto* bits = static_cast<unsigned char*>(locked.bits);
  // Texels no piece covers stay transparent: blended, they leave the target as it is.
  for (int y = 0; y < entry.height; ++y)
    std::memset(bits + static_cast<std::size_t>(y) * locked.pitch, 0, static_cast<std::size_t>(entry.width) * 4);
  for (const Piece& p : pieces) {
    for (int y = 0; y < p.height; ++y) {
      // The texels start at the source rectangle's corner, so its origin is subtracted. For a
      // source at (8, 2) of width 16, a piece at (10, 3) starts at index 1 * 16 + 2 = 18.
      const std::uint32_t* from =
          texels.data() + static_cast<std::size_t>(p.srcY - s.Y + y) * s.Width + (p.srcX - s.X);
      std::memcpy(bits + static_cast<std::size_t>(p.y + y) * locked.pitch + static_cast<std::size_t>(p.x) * 4, from,
                  static_cast<std::size_t>(p.width) * 4);
    }
  }
  composed->Unlock(0);
  // The entry takes the surface only once it is filled; a failure earlier leaves the entry without
  // one and the pixel count unchanged.
  entry.composed = std::move(composed);
  m_Pixels += static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height);
  return true;
}

// Moves the surface to the retired list instead of destroying it, so a pointer Find returned
// earlier outlives the entry. Retired pixels no longer count towards the limit.
void CBoxCache::Retire(Entry& entry) {
  if (!entry.composed) return;
  m_Pixels -= static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height);
  m_Retired.push_back(std::move(entry.composed));
}

void CBoxCache::Trim() {
  while (m_Entries.size() > 1 && (m_Entries.size() > kMaxEntries || m_Pixels > kMaxPixels)) {
    Retire(m_Entries.back());
    m_Entries.pop_back();
  }
}

// Destroys retired surfaces too, so no pointer from Find or Compose may be used afterwards.
void CBoxCache::Clear() {
  m_Entries.clear();
  m_Retired.clear();
  m_Pixels = 0;
}

}  // namespace wz::graphics
