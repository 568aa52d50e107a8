#pragma once
// Boxed pictures composed once: the renderer's store of nine-part boxes laid out into a texture of
// their own, so that a box drawn again is one copy instead of one quad per piece. Owned by the
// renderer and used only on the thread that renders.
//
// An entry is keyed by the source device surface (its serial, never reused), the source rectangle
// in it and the box's size, and remembers the surface's write version it was composed at; a
// surface written since is composed again, so stale texels never show. A box is
// composed the second time it is asked for (one drawn once, or a size passing by in an animation,
// costs nothing). Colour and blending are not part of the entry: the composed texels are the
// source's, modulated and blended when the one copy is drawn, as each piece was.
//
// At most kMaxEntries boxes and kMaxPixels composed pixels are kept; the least recently used go
// first. A texture dropped during a frame lives until the frame ends (the batch may still hold
// it). Clear drops everything, for a device rebuilt or released.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/core/Rect.h"
#include "platform/video/Video.h"

namespace wz::graphics {

class CBoxCache {
 public:
  static constexpr std::size_t kMaxEntries = 64;
  static constexpr std::size_t kMaxPixels = 8u << 20;
  // A box larger than this is drawn piece by piece.
  static constexpr std::size_t kMaxBoxPixels = 2u << 20;

  // One piece: texels at (srcX, srcY) in the source surface, placed at (x, y) in the box.
  struct Piece {
    int srcX, srcY, width, height, x, y;
  };

  // The composed texture for the box; null while it is not (yet) composed or cannot be, with
  // `compose` set when the box is seen for the second time and the caller should hand its pieces
  // to Compose now. `source` is the source rectangle in the surface, which every piece reads from.
  wz::video::CDeviceSurface* Find(wz::video::CDeviceSurface& surface, const wz::misc::Rect<int>& source, int width,
                                  int height, bool& compose);
  // Composes the box that Find has just asked for; null when the pieces do not fit the box and
  // the source or the texture cannot be made.
  wz::video::CDeviceSurface* Compose(wz::video::CDisplay& display, wz::video::CDeviceSurface& surface,
                                     const std::vector<Piece>& pieces);
  // Ends a frame: textures dropped during it are freed.
  void EndFrame() { m_Retired.clear(); }
  void Clear();

 private:
  struct Entry {
    std::uint64_t serial = 0;
    std::uint64_t version = 0;  // the surface's write version when composed
    wz::misc::Rect<int> source;
    int width = 0;
    int height = 0;
    std::unique_ptr<wz::video::CDeviceSurface> composed;
  };
  // Copies the source rectangle of the surface into `out`; false when the surface cannot be read.
  static bool ReadSource(wz::video::CDeviceSurface& surface, const wz::misc::Rect<int>& source,
                         std::vector<std::uint32_t>& out);
  // Lays the pieces out from `texels`, the entry's source rectangle row after row.
  bool ComposeEntry(wz::video::CDisplay& display, Entry& entry, const std::vector<Piece>& pieces,
                    const std::vector<std::uint32_t>& texels);
  void Retire(Entry& entry);
  void Trim();

  std::list<Entry> m_Entries;  // most recently used first
  std::size_t m_Pixels = 0;    // composed pixels held
  std::vector<std::unique_ptr<wz::video::CDeviceSurface>> m_Retired;
  std::vector<std::uint32_t> m_Scratch;  // the source texels while composing
};

}  // namespace wz::graphics
