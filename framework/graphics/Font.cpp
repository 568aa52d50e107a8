/*
 * Loading a font takes two steps: a settings tree is parsed into glyph records and metrics, then
 * each glyph's rectangle is looked up in the tiles of the font image to get its surface and
 * texture coordinates. Parsing works on locals and stores them only at the end, so a refusal
 * midway has nothing to undo. The glyph map owns the records, while a direct table holds pointers
 * into it. Code that changes the map must therefore finish with GlyphsChanged, which rebuilds that
 * table and takes a new generation number.
 */
#include "framework/graphics/Font.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"

namespace wz::graphics {

namespace {

using wz::core::CSettingsGroup;

// Reads exactly `count` decimal integers separated by blanks (leading and trailing blanks
// allowed). False for anything else, and for a value beyond ±CFont::kMaxMetric.
bool ParseInts(const std::wstring& text, int* out, int count) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (int k = 0; k < count; ++k) {
    while (i < n && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i >= n || text[i] < L'0' || text[i] > L'9') return false;
    long long value = 0;
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
      value = value * 10 + (text[i] - L'0');
      // Checking after each digit keeps value at 65536 or less before the next multiplication, so
      // a digit run of any length is refused long before it could overflow.
      if (value > CFont::kMaxMetric) return false;
    }
    out[k] = static_cast<int>(negative ? -value : value);
    // A number must stop at a blank or at the end of the text, so "12x" and "1-2" are refused. By
    // then out already holds the numbers read so far, so callers must not use it after a failure.
    if (i < n && !std::iswspace(text[i])) return false;
  }
  while (i < n && std::iswspace(text[i])) ++i;
  return i == n;
}

// An optional single integer: absent or empty keeps `out`.
bool ReadOptionalInt(const CSettingsGroup& group, const wchar_t* name, int& out) {
  const std::wstring& text = group.GetValue(name);
  if (text.empty()) return true;
  return ParseInts(text, &out, 1);
}

// The text split at every blank; consecutive blanks give empty pieces, so that the pair list and
// the value list keep their positions in step.
std::vector<std::wstring> SplitAtBlanks(const std::wstring& text) {
  std::vector<std::wstring> parts;
  std::wstring current;
  for (wchar_t c : text) {
    // Just the plain space separates pieces; a tab stays inside its piece. "ab  cd" gives "ab", ""
    // and "cd".
    if (c == L' ') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // An empty text gives no pieces, while a trailing space gives a last, empty one.
  if (!text.empty()) parts.push_back(current);
  return parts;
}

void LogFont(const std::wstring& font, const wchar_t* format, const std::wstring& a, const std::wstring& b) {
  wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError, format, font.c_str(), a.c_str(), b.c_str());
}

}  // namespace

CFont::CFont(const std::wstring& name) : m_Name(name) { GlyphsChanged(); }

CFont::CFont(const CFont& other) { Assign(other); }

CFont::CFont(CFont&& other) noexcept { Assign(std::move(other)); }

CFont& CFont::operator=(const CFont& other) {
  if (this != &other) Assign(other);
  return *this;
}

CFont& CFont::operator=(CFont&& other) noexcept {
  // Without this test a self-move would move the name and the map onto themselves, which need not
  // preserve their contents.
  if (this != &other) Assign(std::move(other));
  return *this;
}

template <class Other>
void CFont::Assign(Other&& other) {
  // The cast moves nothing by itself: each line takes just the member it names, so the rest of
  // other can still be read below.
  m_Name = std::forward<Other>(other).m_Name;
  m_Glyphs = std::forward<Other>(other).m_Glyphs;
  m_PixHeight = other.m_PixHeight;
  m_SpaceWidth = other.m_SpaceWidth;
  m_LineSpacing = other.m_LineSpacing;
  m_SymbolGap = other.m_SymbolGap;
  m_Baseline = other.m_Baseline;
  std::copy(std::begin(other.m_Padding), std::end(other.m_Padding), std::begin(m_Padding));
  m_Color = other.m_Color;
  m_Texture = other.m_Texture;
  // The direct table points into the map: both fonts index their own glyphs again.
  GlyphsChanged();
  // After a move the source's table still points at nodes this font now owns, so it is rebuilt
  // from whatever its map holds.
  if constexpr (!std::is_lvalue_reference_v<Other>) other.GlyphsChanged();
}

void CFont::GlyphsChanged() {
  static std::atomic<unsigned long long> generations{0};
  // The counter is shared by all fonts and incremented first, so numbers start at 1 and the
  // member's default 0 is never handed out.
  m_GlyphGeneration = ++generations;
  m_Direct.fill(nullptr);
  m_HasKerning = false;
  for (const auto& [code, glyph] : m_Glyphs) {
    // Map nodes stay in place when others are inserted, so these pointers hold until a glyph is
    // erased or the map's contents are replaced.
    if (static_cast<unsigned long>(code) < kDirectGlyphs) m_Direct[static_cast<std::size_t>(code)] = &glyph;
    if (!glyph.Kerning.empty()) m_HasKerning = true;
  }
}

bool CFont::LoadProperties(const CSettingsGroup& tree) {
  const CSettingsGroup* data = tree.GetChildRef(L"data");
  if (!data) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError,
                        L"Font '%s': the properties file has no \"data\" element", m_Name.c_str());
    return false;
  }
  const CSettingsGroup& font = data->GetChild(L"Font");

  // Metrics first: a bad one refuses the file before anything changes.
  int padding[4] = {0, 0, 0, 0};  // as written: left, top, right, bottom
  // A metric the file leaves out stays 0 here and is stored as 0, even if an earlier load had set
  // it.
  int space = 0, pixHeight = 0, baseline = 0, symbolGap = 0, lineGap = 0;
  const std::wstring& paddingText = font.GetValue(L"Padding");
  if (!paddingText.empty() && !ParseInts(paddingText, padding, 4)) {
    LogFont(m_Name, L"Font '%s': bad value '%s' of \"%s\"", paddingText, L"Padding");
    return false;
  }
  struct {
    const wchar_t* name;
    int* out;
  } const metrics[] = {{L"Space", &space},
                       {L"PixHeight", &pixHeight},
                       {L"Baseline", &baseline},
                       {L"SymbolGap", &symbolGap},
                       {L"LineGap", &lineGap}};
  for (const auto& metric : metrics) {
    if (!ReadOptionalInt(font, metric.name, *metric.out)) {
      LogFont(m_Name, L"Font '%s': bad value '%s' of \"%s\"", font.GetValue(metric.name), metric.name);
      return false;
    }
  }

  // Kerning: the pair "ab" with value v gives the glyph of b the entry a -> v.
  std::map<wchar_t, std::map<wchar_t, int>> kerning;
  const std::vector<std::wstring> pairs = SplitAtBlanks(font.GetValue(L"KernPairs"));
  const std::vector<std::wstring> values = SplitAtBlanks(font.GetValue(L"KernData"));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // A skipped piece still advances i, so later pairs keep their own values.
    if (pairs[i].size() < 2) continue;
    int value = 0;
    if (i < values.size() && !values[i].empty() && !ParseInts(values[i], &value, 1)) {
      LogFont(m_Name, L"Font '%s': kerning pair '%s' skipped, bad value '%s'", pairs[i], values[i]);
      continue;
    }
    // A missing or empty value is stored as 0, a repeated pair keeps its last value, and
    // characters after the second are ignored. "AV" with -2 sets kerning['V']['A'] to -2.
    kerning[pairs[i][1]][pairs[i][0]] = value;
  }

  GlyphsT glyphs;
  for (const auto& child : data->GetChildren()) {
    if (child->GetId() != L"Char") continue;
    const CSettingsGroup& entry = *child;
    int code = 0;
    const std::wstring& codeText = entry.GetValue(L"Code");
    // ParseInts alone would let 65536 through, which a 16-bit wchar_t would turn into 0.
    if (!ParseInts(codeText, &code, 1) || code < 0 || code > 65535) {
      LogFont(m_Name, L"Font '%s': character skipped, bad value '%s' of \"%s\"", codeText, L"Code");
      continue;
    }
    int corners[4] = {0, 0, 0, 0};  // x1 y1 x2 y2
    const std::wstring& rectText = entry.GetValue(L"Rect");
    const bool rectOk = ParseInts(rectText, corners, 4) && corners[2] >= corners[0] && corners[3] + 1 >= corners[1];
    Glyph glyph;
    if (!rectOk) {
      LogFont(m_Name, L"Font '%s': character skipped, bad value '%s' of \"%s\"", rectText, L"Rect");
      continue;
    }
    if (!ReadOptionalInt(entry, L"Width", glyph.Width)) {
      LogFont(m_Name, L"Font '%s': character skipped, bad value '%s' of \"%s\"", entry.GetValue(L"Width"), L"Width");
      continue;
    }
    // The right edge is exclusive and the bottom edge inclusive: "10 20 18 31" gives width 8 and
    // height 12. A bottom one less than the top is accepted as height 0.
    glyph.Rect = wz::misc::Rect<int>(corners[0], corners[1], corners[2] - corners[0], corners[3] - corners[1] + 1);
    const wchar_t c = static_cast<wchar_t>(code);
    const auto k = kerning.find(c);
    if (k != kerning.end()) glyph.Kerning = k->second;
    // A repeated code replaces the earlier glyph.
    glyphs[c] = glyph;
  }

  // The old glyphs now sit in the local map and die on return, so the direct table must be rebuilt
  // before then. The new ones have no surface until BuildGlyphs runs.
  m_Glyphs.swap(glyphs);
  // The file's order differs from PaddingIndex, so each value is placed by name: top is second in
  // the file but has index 2 here.
  m_Padding[PaddingLeft] = padding[0];
  m_Padding[PaddingTop] = padding[1];
  m_Padding[PaddingRight] = padding[2];
  m_Padding[PaddingBottom] = padding[3];
  m_SpaceWidth = space;
  // The stored height excludes the vertical padding, and the baseline is measured from that
  // reduced height. PixHeight 20 with top 2, bottom 3 and Baseline 4 gives 15 and 11.
  m_PixHeight = pixHeight - padding[1] - padding[3];
  m_Baseline = m_PixHeight - baseline;
  m_SymbolGap = symbolGap;
  m_LineSpacing = lineGap;
  GlyphsChanged();
  return true;
}

bool CFont::BuildGlyphs() { return BuildGlyphs(m_Texture ? m_Texture->GetTexture(0.0f) : nullptr); }

bool CFont::BuildGlyphs(const CTexture* frame) {
  if (!frame) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError, L"Font '%s' has no texture", m_Name.c_str());
    return false;
  }
  const std::vector<TextureTile>& tiles = frame->GetTiles();
  if (tiles.empty()) return false;
  for (auto& [code, glyph] : m_Glyphs) {
    const wz::misc::Rect<int>& r = glyph.Rect;
    const TextureTile* holder = nullptr;
    for (const TextureTile& tile : tiles) {
      // Offsets place a tile within the whole image. Touching the tile's edge is allowed, but a
      // glyph that straddles two tiles is held by neither.
      if (r.X >= tile.offsetX && r.Y >= tile.offsetY && r.X + r.Width <= tile.offsetX + tile.width &&
          r.Y + r.Height <= tile.offsetY + tile.height) {
        holder = &tile;
        break;
      }
    }
    if (!holder) {
      wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError, L"Character '%c' do not found in font '%s'",
                          static_cast<wint_t>(code), m_Name.c_str());
      // Glyphs before this one may already have new surfaces, so the generation must change on
      // failure too.
      GlyphsChanged();
      return false;
    }
    // Image position becomes surface position: with r.X 300, offsetX 256 and a tile at x 2, the
    // result is 46.
    const int x = r.X + holder->x - holder->offsetX;
    const int y = r.Y + holder->y - holder->offsetY;
    glyph.Surface = holder->surface;
    glyph.SurfaceRect = wz::misc::Rect<float>(static_cast<float>(x), static_cast<float>(y),
                                              static_cast<float>(r.Width), static_cast<float>(r.Height));
    const float width = holder->surface ? static_cast<float>(holder->surface->GetWidth()) : 0.0f;
    const float height = holder->surface ? static_cast<float>(holder->surface->GetHeight()) : 0.0f;
    // Without a surface of non-zero size there is nothing to divide by, and the coordinates keep
    // their former values.
    if (width > 0.0f && height > 0.0f) {
      glyph.TexCoords[0] = static_cast<float>(x) / width;
      glyph.TexCoords[1] = static_cast<float>(y) / height;
      glyph.TexCoords[2] = static_cast<float>(x + r.Width) / width;
      glyph.TexCoords[3] = static_cast<float>(y + r.Height) / height;
    }
  }
  // This fresh record replaces any space the file defined, along with its kerning.
  Glyph space;
  space.Width = m_SpaceWidth;
  space.Surface = tiles.front().surface;
  m_Glyphs[L' '] = space;
  Glyph newline;
  newline.Surface = tiles.front().surface;
  m_Glyphs[L'\n'] = newline;
  GlyphsChanged();
  return true;
}

unsigned CFont::GetStringWidth(const std::wstring& text) const {
  float width = 0.0f;
  wchar_t previous = 0;
  for (wchar_t c : text) {
    const Glyph* glyph = GetGlyph(c);
    // Each glyph adds the symbol gap, the last one included. Widths 10 and 9 with gap 1 and
    // kerning -2 give 11 + 8 = 19.
    if (glyph) width += static_cast<float>(glyph->GetKerning(previous) + glyph->Width + m_SymbolGap);
    // A character without a glyph still counts as the predecessor, so kerning across it does not
    // apply.
    previous = c;
  }
  // Negative kerning can pull a short text below zero; a width is never negative.
  return width > 0.0f ? static_cast<unsigned>(width) : 0u;
}

// The result points into the map and must not be kept across a load or an assignment to this font.
const Glyph* CFont::FindGlyph(wchar_t c) const {
  const auto it = m_Glyphs.find(c);
  return it == m_Glyphs.end() ? nullptr : &it->second;
}

}  // namespace wz::graphics
