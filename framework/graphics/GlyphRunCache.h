#pragma once
// Texts composed once: the renderer's store of glyph runs laid out into a texture of their own, so
// that a text drawn again is one copy instead of one quad per glyph. Owned by the renderer and used
// only on the thread that renders.
//
// A run is the glyph pieces of one text from one glyph surface: each a rectangle of texels copied
// 1:1 to its place in the run. An entry is keyed by the surface (its serial, never reused) and the
// pieces, and remembers the surface's write version it was composed at; a surface written since
// is composed again. A run is composed the second time it is asked for (a text drawn once, or one
// that changes every frame, costs one lookup), and only when no two pieces overlap: then every
// pixel of the composed copy shows the one glyph texel the pieces would have put there, and the
// texels between the pieces stay transparent, which blending leaves as the target was. Colour
// and blending are not part of the entry: they apply to the one copy as to each piece.
//
// At most kMaxEntries runs and kMaxPixels composed pixels are kept; the least recently used go
// first. A texture dropped during a frame lives until the frame ends (the batch may still hold
// it). Clear drops everything, for a device rebuilt or released.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/graphics/BoxCache.h"
#include "framework/graphics/HashSlots.h"
#include "platform/video/Video.h"

namespace wz::graphics {

class CGlyphRunCache {
 public:
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::size_t kMaxPixels = 2u << 20;
  // Runs with more pieces, or larger than this, are drawn glyph by glyph.
  static constexpr std::size_t kMaxPieces = 512;
  static constexpr std::size_t kMaxRunPixels = 256u << 10;

  using Piece = CBoxCache::Piece;

  // The key of a run's pieces on a surface (by its serial), worked out once for many lookups.
  static std::size_t Hash(std::uint64_t serial, const std::vector<Piece>& pieces, int width, int height);

  // The composed texture of the run (pieces placed in a width x height texture); null while it is
  // not composed or cannot be, with `compose` set when the run is seen for the second time and the
  // caller should call Compose now.
  wz::video::CDeviceSurface* Find(wz::video::CDeviceSurface& surface, const std::vector<Piece>& pieces, int width,
                                  int height, bool& compose);
  // The same with the key's hash given (Hash of the surface's serial and the same pieces and size).
  wz::video::CDeviceSurface* Find(wz::video::CDeviceSurface& surface, const std::vector<Piece>& pieces, int width,
                                  int height, std::size_t hash, bool& compose);
  // Composes the run that Find has just asked for; null when its pieces overlap or leave the run
  // or the surface, or the texture cannot be made (the run is then not tried again until it
  // leaves the store).
  wz::video::CDeviceSurface* Compose(wz::video::CDisplay& display, wz::video::CDeviceSurface& surface);
  // Ends a frame: textures dropped during it are freed.
  void EndFrame() { m_Retired.clear(); }
  void Clear();
  std::size_t GetEntryCount() const { return m_Entries.size(); }

 private:
  struct Entry {
    std::uint64_t serial = 0;
    std::uint64_t version = 0;  // the surface's write version when composed
    std::size_t hash = 0;
    int width = 0;
    int height = 0;
    bool refused = false;  // composing failed: drawn glyph by glyph while the entry lasts
    std::vector<Piece> pieces;
    std::unique_ptr<wz::video::CDeviceSurface> composed;
  };
  using EntryList = std::list<Entry>;

  // No two pieces share a pixel, and each lies inside the run and the surface.
  static bool Disjoint(const std::vector<Piece>& pieces, int width, int height, int surfaceWidth, int surfaceHeight);
  void Retire(Entry& entry);
  void Drop(EntryList::iterator it);
  void Trim();

  EntryList m_Entries;  // most recently used first
  CHashSlots<EntryList::iterator> m_Index;
  std::size_t m_Pixels = 0;  // composed pixels held
  std::vector<std::unique_ptr<wz::video::CDeviceSurface>> m_Retired;
};

}  // namespace wz::graphics
