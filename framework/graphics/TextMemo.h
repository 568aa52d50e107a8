#pragma once
// Texts laid out once: the renderer's store of the glyph quads a text's layout produced, so that
// the same text drawn again skips the layout walk. Owned by the renderer and used only on the
// thread that renders.
//
// An entry is keyed by everything the layout of a text without line backgrounds, selection
// highlight or underline reads: the font (its glyph generation and colour), the text itself, the
// box, the flags, the text and selected-text colours with the selection range, the renderer's
// colour and blending. It holds, per glyph surface, the quads and, for quads that can be drawn as
// one composed run, that run's plan (see CRenderer::RenderGlyphRun). An entry also remembers the
// device surface (by serial) each glyph surface had: a surface made again drops the entry.
//
// A text is kept the second time it is laid out: a window zooming or fading in draws each of its
// texts at a new box or colour every frame, layouts that never come back and would only push out
// those that do. The keys laid out once are remembered by their hashes in a small table, where a
// later key that lands on the same slot takes its place.
//
// At most kMaxEntries texts and kMaxVertices quad vertices are kept; the least recently used go
// first. Clear drops everything, for a device rebuilt or released.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Rect.h"
#include "framework/graphics/GlyphRunCache.h"
#include "framework/graphics/HashSlots.h"
#include "framework/graphics/TextRender.h"

namespace wz::graphics {

class CFont;
class CSurface;

// Glyph quads that make one copy of a composed run: the pieces, where the run's box lies in
// drawing coordinates, its size, the one colour, and the key's hash on the surface.
struct GlyphRunPlan {
  std::vector<CGlyphRunCache::Piece> pieces;
  float x = 0.0f;
  float y = 0.0f;
  int width = 0;
  int height = 0;
  std::uint32_t colour = 0;
  std::size_t hash = 0;
};

class CTextMemo {
 public:
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::size_t kMaxVertices = 1u << 18;
  // Slots of the table of keys laid out once.
  static constexpr unsigned kSeenBits = 11;
  static constexpr std::size_t kSeenSlots = std::size_t{1} << kSeenBits;

  struct Key {
    const CFont* font = nullptr;
    unsigned long long generation = 0;
    Color fontColour;
    std::wstring text;  // the characters laid out
    wz::misc::Rect<int> rect;
    int flags = 0;
    Color textColour;
    Color selectedColour;
    int selectionStart = 0;
    int selectionEnd = 0;
    Color current;  // the renderer's colour
    bool additive = false;
    bool operator==(const Key& o) const;
  };
  // The quads of one glyph surface, in the order the layout drew them.
  struct Run {
    CSurface* surface = nullptr;
    std::uint64_t deviceSerial = 0;
    std::vector<GlyphVertex> vertices;
    bool planned = false;  // the quads make a composed run
    GlyphRunPlan plan;
  };

  // The runs kept for the key (moved to the front), or null.
  const std::vector<Run>* Find(const Key& key);
  // Keeps the runs of a key laid out before (since the last Clear); remembers it otherwise.
  void Keep(const Key& key, std::vector<Run> runs);
  // A key to fill for Find, kept from call to call so that its text needs no new allocation.
  Key& Scratch() { return m_Scratch; }
  // Drops the entry Find returned last (its surfaces changed).
  void DropFound();
  void Clear();
  std::size_t GetEntryCount() const { return m_Entries.size(); }

 private:
  struct Entry {
    Key key;
    std::size_t hash = 0;
    std::size_t vertices = 0;
    std::vector<Run> runs;
  };
  using EntryList = std::list<Entry>;
  static std::size_t Hash(const Key& key);
  void Drop(EntryList::iterator it);

  EntryList m_Entries;  // most recently used first
  CHashSlots<EntryList::iterator> m_Index;
  std::size_t m_Vertices = 0;
  bool m_FrontFound = false;  // the front entry is the one Find returned last
  Key m_Scratch;
  std::vector<std::size_t> m_Seen;  // hashes of keys laid out once; 0 for none

};

}  // namespace wz::graphics
