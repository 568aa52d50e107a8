#pragma once
// Text layout in a bitmap font: a wide string placed into a rectangle a line at a time, aligned
// horizontally and vertically, wrapped at words when asked. One walk over the lines and
// characters feeds a list of walk modules; the modules draw the text (glyphs, selection, line
// background, underline), find a character's cell, find the character under a point, or measure
// the text.

#include <cstdint>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Font.h"

namespace wz::graphics {

class CSurface;

// Text flags: at most one bit of each alignment group.
enum TextFlags : int {
  TextFlagMeasure = 0x1,  // measuring: alignment and word wrap off
  TextFlagWordWrap = 0x8,
  TextFlagLeft = 0x20,  // the default
  TextFlagCenter = 0x40,
  TextFlagRight = 0x80,
  TextFlagTop = 0x100,  // the default
  TextFlagMiddle = 0x200,
  TextFlagBottom = 0x400,
  TextFlagUnderline = 0x800,
};

// One corner of a glyph quad in drawing coordinates.
struct GlyphVertex {
  float X = 0.0f;
  float Y = 0.0f;
  std::uint32_t Color = 0;  // packed 0xAARRGGBB
  float U = 0.0f;
  float V = 0.0f;
};

// What the drawing modules draw with: the renderer's current colour and blend mode, filled
// quadrilaterals and lines through its drawing operations, and glyph quads sent per surface.
class ITextCanvas {
 public:
  virtual ~ITextCanvas() = default;
  virtual Color GetCurrentColor() const = 0;
  virtual bool IsAdditive() const = 0;
  virtual void FillPoly4(const wz::misc::Poly<4>& poly, const Color& color) = 0;
  virtual void DrawLine(const wz::misc::Vector<float>& from, const wz::misc::Vector<float>& to, const Color& color) = 0;
  // Whether the surface has (or can restore) a device surface to draw from.
  virtual bool HasDeviceSurface(CSurface* surface) = 0;
  // Quads of six vertices (two triangles) on one surface, already coloured; each quad is mapped
  // and clipped (clipping always on) and what remains is drawn as a triangle list.
  virtual void DrawGlyphQuads(CSurface* surface, const GlyphVertex* vertices, int count, bool additive) = 0;
};

// One line of a text as the layout breaks it: from its start up to a line feed (included), the
// text's end, or with word wrap where the line reaches the wrap width (at the last white space or
// punctuation, else after the character that reached it).
struct TextLineBreak {
  long long Width = 0;  // the advance of [start, End), not yet clamped to int
  int End = 0;          // one past the last character walked (a closing newline included)
  int Next = 0;         // where the next line starts
  int ScanEnd = 0;      // one past the last character the measurement read
  bool AtNewline = false;
  bool AtBreak = false;
};

// Measures the line that starts at `start` in the first `length` characters of `text`.
TextLineBreak MeasureTextLine(const CFont& font, const wchar_t* text, int length, int start, bool wrap,
                              int wrapWidth);

// The kerning of `glyph` after `previous`; skips the look-up for fonts without kerning.
inline int KerningAfter(const CFont& font, const Glyph& glyph, wchar_t previous) {
  return font.HasKerning() ? glyph.GetKerning(previous) : 0;
}

class CTextRender {
 public:
  // Everything one call walks with; reused by every call.
  struct WalkContext {
    const CFont* Font = nullptr;
    const wchar_t* Text = nullptr;
    int Length = 0;
    const wz::misc::Rect<int>* Rect = nullptr;
    int Flags = 0;
    const Color* TextColor = nullptr;
    const Color* LineBackColor = nullptr;
    const Color* SelectedTextColor = nullptr;
    const Color* SelectionColor = nullptr;
    int SelectionStart = -1;  // inclusive; -1 for none
    int SelectionEnd = -1;    // inclusive
    float LineHeight = 0.0f;  // PixHeight + top and bottom padding
    ITextCanvas* Canvas = nullptr;
  };

  // One character as the walk passes it: its cell relative to the rectangle's origin.
  struct CharInfo {
    wchar_t Char = 0;
    int Index = 0;
    int X = 0;
    int Y = 0;
    const Glyph* GlyphRecord = nullptr;
  };

  // A module of the walk. Any false from the first four operations stops the walk; End always runs.
  class WalkModule {
   public:
    virtual ~WalkModule() = default;
    virtual bool Begin(WalkContext&) { return true; }
    virtual bool BeginLine(WalkContext&, int /*line*/, int /*y*/) { return true; }
    virtual bool PlaceLine(WalkContext&, int /*line*/, int /*y*/, int /*x*/, int /*width*/) { return true; }
    virtual bool ProcessChar(WalkContext&, const CharInfo&) { return true; }
    virtual bool End(WalkContext&) { return true; }
  };

  // Glyph quads, gathered per surface and sent at End.
  class WalkModuleNormalRender : public WalkModule {
   public:
    static constexpr int kMaxSurfaces = 16;
    bool Begin(WalkContext& c) override;
    bool PlaceLine(WalkContext& c, int line, int y, int x, int width) override;
    bool ProcessChar(WalkContext& c, const CharInfo& ch) override;
    bool End(WalkContext& c) override;

   private:
    struct SurfaceVertices {
      CSurface* Surface = nullptr;
      std::vector<GlyphVertex> Vertices;
    };
    SurfaceVertices m_Surfaces[kMaxSurfaces];
    int m_SurfaceCount = 0;
    std::uint32_t m_NormalColor = 0;
    std::uint32_t m_SelectedColor = 0;
  };

  // Selection highlight: one open rectangle extended along the selected characters of a line.
  class WalkModuleSelectionRender : public WalkModule {
   public:
    bool Begin(WalkContext& c) override;
    bool PlaceLine(WalkContext& c, int line, int y, int x, int width) override;
    bool ProcessChar(WalkContext& c, const CharInfo& ch) override;
    bool End(WalkContext& c) override;

   private:
    void Flush(WalkContext& c);
    bool m_Open = false;
    wz::misc::Rect<float> m_Rect;
  };

  class WalkModuleUnderlineRender : public WalkModule {
   public:
    bool PlaceLine(WalkContext& c, int line, int y, int x, int width) override;
  };

  // The cell of the character at a target index.
  class WalkModuleCharPosCalculator : public WalkModule {
   public:
    bool ProcessChar(WalkContext& c, const CharInfo& ch) override;
    int Target = 0;
    wz::misc::Rect<int>* Out = nullptr;
  };

  // The character under a point (or, when not exact, the nearest on the point's line).
  class WalkModuleHitTester : public WalkModule {
   public:
    bool ProcessChar(WalkContext& c, const CharInfo& ch) override;
    wz::misc::Vector<int> Point;
    bool Exact = false;
    int BestDistance = 1000000;
    int* Index = nullptr;
    bool* LeftHalf = nullptr;
    bool* UpperHalf = nullptr;
  };

  class WalkModuleTextSizeCalculator : public WalkModule {
   public:
    bool PlaceLine(WalkContext& c, int line, int y, int x, int width) override;
    wz::misc::Vector<int>* Out = nullptr;
  };

  static constexpr int kMaxModules = 8;

  // Draws the text. A length of 0 (or one beyond the text) means the whole text. The selection
  // (start to end, inclusive; -1 for none) is highlighted when the selection colour packs non-zero.
  bool RenderText(ITextCanvas& canvas, const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect,
                  int flags, int length, const Color& textColor, const Color& lineBackColor,
                  const Color& selectedTextColor, const Color& selectionColor, int selectionStart, int selectionEnd);
  // The cell of the character at `index` (the caret's place).
  bool GetCharRect(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags, int length,
                   int index, wz::misc::Rect<int>& out);
  // The character under `point` (relative to the rectangle's origin); index -1 when none.
  bool HitTest(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags, int length,
               const wz::misc::Vector<int>& point, bool exact, int& index, bool& leftHalf, bool& upperHalf);
  // Extent of laid-out text: max line width, and the last line's bottom.
  bool GetTextSize(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags, int length,
                   wz::misc::Vector<int>& out);

 private:
  struct Line {
    int Width = 0;
    int End = 0;   // one past the last character walked (a closing newline included)
    int Next = 0;  // where the next line starts
    bool AtNewline = false;
    bool AtBreak = false;
  };

  // Validates and normalises the arguments into the context; false when they are refused.
  bool Prepare(const CFont* font, const wchar_t* text, const wz::misc::Rect<int>& rect, int flags, int length);
  Line MeasureLine(int start) const;
  void Walk();

  WalkContext m_Context;
  WalkModule* m_Active[kMaxModules] = {};
  int m_ActiveCount = 0;
  WalkModuleNormalRender m_NormalRender;
  WalkModuleSelectionRender m_SelectionRender;
  WalkModuleUnderlineRender m_UnderlineRender;
  WalkModuleCharPosCalculator m_CharPos;
  WalkModuleHitTester m_HitTester;
  WalkModuleTextSizeCalculator m_TextSize;
};

}  // namespace wz::graphics
