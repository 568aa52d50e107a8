#pragma once
// Bitmap font: glyphs live in one image, and a properties file supplies per glyph its source
// rectangle, advance and kerning. The resource manager fills a font from its
// properties file (LoadProperties) and then resolves the glyphs against the font image
// (BuildGlyphs); the text layout draws with the glyph records.

#include <array>
#include <map>
#include <string>

#include "framework/base/Color.h"
#include "framework/core/Rect.h"

namespace wz::core {
class CSettingsGroup;
}

namespace wz::graphics {

class CAnimatedTexture;
class CSurface;
class CTexture;

// One glyph of a font. A new record is all zero, without kerning and without surface.
struct Glyph {
  // Advance in pixels.
  int Width = 0;
  // The glyph's place in the font image.
  wz::misc::Rect<int> Rect;
  // Left, top, right, bottom texture coordinates in its surface.
  float TexCoords[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Added to the advance when this glyph follows the keyed character.
  std::map<wchar_t, int> Kerning;
  // The surface that holds the glyph (not owned), and the glyph's rectangle in it.
  CSurface* Surface = nullptr;
  wz::misc::Rect<float> SurfaceRect;

  // The kerning for this glyph after `previous`, 0 when there is none.
  int GetKerning(wchar_t previous) const {
    const auto it = Kerning.find(previous);
    return it == Kerning.end() ? 0 : it->second;
  }
};

class CFont {
 public:
  using GlyphsT = std::map<wchar_t, Glyph>;

  // Padding values as the font keeps them.
  enum PaddingIndex { PaddingLeft = 0, PaddingRight = 1, PaddingTop = 2, PaddingBottom = 3 };

  // Metric values a properties file may give, in either direction; larger ones are refused so that
  // the layout's pixel arithmetic stays far from the int range.
  static constexpr int kMaxMetric = 1 << 16;

  explicit CFont(const std::wstring& name = std::wstring());
  // Copies and moves rebuild the direct glyph table for the glyphs they hold.
  CFont(const CFont& other);
  CFont(CFont&& other) noexcept;
  CFont& operator=(const CFont& other);
  CFont& operator=(CFont&& other) noexcept;

  // Fills the glyphs and metrics from a font properties file loaded into a settings tree: the tree's
  // "data" element with its "Font" element (kerning pairs, padding, space, pixel height, baseline,
  // symbol and line gaps) and its "Char" elements (code, rectangle, width). A "Char" that cannot be
  // read is skipped with a log line; a "Font" element that cannot be read refuses the whole file
  // (false, logged, the font left unchanged).
  bool LoadProperties(const wz::core::CSettingsGroup& tree);

  // Resolves every glyph against the tiles of the font image's frame: each glyph takes the first
  // tile that holds its whole rectangle, and from it its surface, its rectangle in that surface
  // and its texture coordinates. Then the space gets the width SpaceWidth and the newline the
  // width 0, both on the first tile's surface. False, logged, at the first glyph that no tile holds
  // (the glyphs resolved so far stay) and for a missing frame; false without a message for a frame
  // without tiles.
  bool BuildGlyphs(const CTexture* frame);
  // The same with the font image's frame at time 0.
  bool BuildGlyphs();

  // The advance of one line of text in pixels, kerning and symbol gaps included. Characters without
  // a glyph add nothing; a newline adds nothing and does not restart the count.
  unsigned GetStringWidth(const std::wstring& text) const;

  // The glyph of a character, or null. The first kDirectGlyphs code points come from a table,
  // the rest from the glyph map.
  const Glyph* GetGlyph(wchar_t c) const {
    if (static_cast<unsigned long>(c) < kDirectGlyphs) return m_Direct[static_cast<std::size_t>(c)];
    return FindGlyph(c);
  }
  const GlyphsT& GetGlyphs() const { return m_Glyphs; }
  // Whether any glyph has a kerning entry (layouts skip the kerning look-up when none has).
  bool HasKerning() const { return m_HasKerning; }
  // Changes whenever the glyphs or metrics may have changed (loading, building, copying), unique
  // across all fonts: a layout kept for a font checks it before reusing its measurements.
  unsigned long long GetGlyphGeneration() const { return m_GlyphGeneration; }

  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  int GetPixHeight() const { return m_PixHeight; }
  int GetSpaceWidth() const { return m_SpaceWidth; }
  int GetLineSpacing() const { return m_LineSpacing; }
  int GetSymbolGap() const { return m_SymbolGap; }
  int GetBaseline() const { return m_Baseline; }
  // Left, right, top, bottom (see PaddingIndex).
  int GetPadding(int index) const { return m_Padding[index < 0 ? 0 : (index > 3 ? 3 : index)]; }
  const Color& GetColor() const { return m_Color; }
  void SetColor(const Color& color) { m_Color = color; }
  // The font image (not owned).
  const CAnimatedTexture* GetTexture() const { return m_Texture; }
  void SetTexture(const CAnimatedTexture* texture) { m_Texture = texture; }

 private:
  static constexpr std::size_t kDirectGlyphs = 256;

  const Glyph* FindGlyph(wchar_t c) const;
  // Refills the direct table and the kerning flag from the map and takes a new generation.
  void GlyphsChanged();
  // Copies or moves every member from `other`, then indexes the glyphs again.
  template <class Other>
  void Assign(Other&& other);

  std::wstring m_Name;
  GlyphsT m_Glyphs;
  std::array<const Glyph*, kDirectGlyphs> m_Direct{};
  bool m_HasKerning = false;
  unsigned long long m_GlyphGeneration = 0;
  int m_PixHeight = 0;
  int m_SpaceWidth = 0;
  int m_LineSpacing = 0;
  int m_SymbolGap = 0;
  int m_Baseline = 0;
  int m_Padding[4] = {0, 0, 0, 0};
  Color m_Color;
  const CAnimatedTexture* m_Texture = nullptr;
};

}  // namespace wz::graphics
