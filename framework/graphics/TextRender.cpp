/*
 * Lays out a wide string line by line and hands the lines and characters to modules that draw them
 * or answer questions about them. An entry calls Prepare to check the arguments and fill
 * m_Context, lists its modules in m_Active, then calls Walk, which measures lines and feeds the
 * modules in list order. Prepare has to come first, as it clears the context and module list of
 * the previous call. Context and modules are shared by all entries, so one object serves one call
 * at a time.
 */
#include "framework/graphics/TextRender.h"

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "framework/core/Log.h"

namespace wz::graphics {

namespace {

using wz::misc::Rect;
using wz::misc::Vector;

constexpr int kFlagNoWrap = 0x2;
constexpr int kFlagWrapMode = 0x4;
constexpr int kHorizontalFlags = TextFlagLeft | TextFlagCenter | TextFlagRight;
constexpr int kVerticalFlags = TextFlagTop | TextFlagMiddle | TextFlagBottom;

int ClampInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// v &= v - 1 clears the lowest set bit, so the loop runs once per bit: 0x60 becomes 0x40, then 0,
// and gives 2.
int BitCount(int v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Each channel: the integer part of a x b / 255.
Color Modulate(Color a, const Color& b) {
  a.Modulate(b);
  return a;
}

bool IsBreakChar(wchar_t c) { return std::iswspace(c) || std::iswpunct(c); }

// The record a newline walks with when the font has none of its own.
const Glyph& EmptyGlyph() {
  static const Glyph empty;
  return empty;
}

}  // namespace

// Adds kerning, glyph width and symbol gap per character. For start < length, Next comes out
// greater than start, which lets the callers' loops over lines finish. CTextRenderLayout measures
// with this function too, so both agree on the breaks.
TextLineBreak MeasureTextLine(const CFont& font, const wchar_t* text, int length, int start, bool wrap,
                              int wrapWidth) {
  const int gap = font.GetSymbolGap();
  TextLineBreak line;
  long long width = 0;
  wchar_t previous = 0;
  for (int p = start; p < length; ++p) {
    const wchar_t c = text[p];
    if (c == L'\n') {
      line.Width = width;
      line.End = line.Next = line.ScanEnd = p + 1;
      line.AtNewline = true;
      return line;
    }
    const Glyph* glyph = font.GetGlyph(c);
    // A character without a glyph adds nothing and leaves previous alone, so kerning pairs the
    // glyphs on either side of it.
    if (!glyph) continue;
    width += KerningAfter(font, *glyph, previous) + glyph->Width + gap;
    previous = c;
    // Reaching the wrap width is enough. At 10 per character and a wrap width of 40, "ab cd"
    // breaks at c (p = 3); q steps back to the space at 2, giving End 2, Next 3, ScanEnd 4 and
    // Width 20.
    if (wrap && width >= wrapWidth) {
      // Break at the last white space or punctuation of the line (its first character excluded);
      // without one, after the character that overflowed.
      int q = p;
      while (q > start && !IsBreakChar(text[q])) --q;
      if (q == start) q = p;
      // White space at the break is left off both this line and the next; punctuation stays here,
      // with End equal to Next.
      line.End = std::iswspace(text[q]) ? q : q + 1;
      line.Next = q + 1;
      // The decision read text up to p, beyond End; CTextRenderLayout::Replace uses this to tell
      // which lines an edit can affect.
      line.ScanEnd = p + 1;
      // The advance of the characters kept on the line.
      long long kept = 0;
      wchar_t before = 0;
      for (int k = start; k < line.End; ++k) {
        const Glyph* g = font.GetGlyph(text[k]);
        if (!g) continue;
        kept += KerningAfter(font, *g, before) + g->Width + gap;
        before = text[k];
      }
      line.Width = kept;
      line.AtBreak = true;
      return line;
    }
  }
  line.Width = width;
  line.End = line.Next = line.ScanEnd = length;
  return line;
}

// ---- argument check and the walk -----------------------------------------------------------------

bool CTextRender::Prepare(const CFont* font, const wchar_t* text, const Rect<int>& rect, int flags, int length) {
  if (!text) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogError,
                        L"CTextRender::RenderText - invalid string pointer");
    return false;
  }
  if (!font) return false;
  // Stripped before the checks below, so a measuring call is not refused for conflicting alignment
  // bits.
  if (flags & TextFlagMeasure) flags &= ~(kHorizontalFlags | kVerticalFlags);
  const int horizontal = flags & kHorizontalFlags;
  if (BitCount(horizontal) > 1) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogWarning, L"Invalid horizontal text alignment");
    return false;
  }
  if (!horizontal) flags |= TextFlagLeft;
  const int vertical = flags & kVerticalFlags;
  if (BitCount(vertical) > 1) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogWarning, L"Invalid vertical text alignment");
    return false;
  }
  if (!vertical) flags |= TextFlagTop;
  if ((flags & TextFlagWordWrap) && (flags & (kFlagWrapMode | kFlagNoWrap))) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogWarning, L"Invalid text wrapping flags");
    return false;
  }
  // Follows the conflict test, so a measuring call may carry the word wrap bit; it is dropped
  // here, and lines then break at line feeds only.
  if (flags & TextFlagMeasure) flags = (flags & ~TextFlagWordWrap) | kFlagNoWrap;

  // A length beyond the text would read past its end: it is cut to the text.
  const std::size_t textLength = std::wcslen(text);
  const int whole = textLength > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(textLength);
  if (length <= 0 || length > whole) length = whole;

  // Canvas and colours are null again until RenderText sets them, so the other entries may
  // activate only modules that do not use them.
  m_Context = WalkContext();
  m_Context.Font = font;
  m_Context.Text = text;
  m_Context.Length = length;
  m_Context.Rect = &rect;
  m_Context.Flags = flags;
  m_Context.LineHeight = static_cast<float>(font->GetPixHeight() + font->GetPadding(CFont::PaddingTop) +
                                            font->GetPadding(CFont::PaddingBottom));
  m_ActiveCount = 0;
  return true;
}

CTextRender::Line CTextRender::MeasureLine(int start) const {
  const TextLineBreak b = MeasureTextLine(*m_Context.Font, m_Context.Text, m_Context.Length, start,
                                          (m_Context.Flags & TextFlagWordWrap) != 0, m_Context.Rect->Width);
  Line line;
  line.Width = ClampInt(b.Width);
  line.End = b.End;
  line.Next = b.Next;
  line.AtNewline = b.AtNewline;
  line.AtBreak = b.AtBreak;
  return line;
}

// For a line the modules get BeginLine, then PlaceLine once width and left edge are known, then
// ProcessChar per walked character. Positions are relative to the rectangle; drawing modules add
// its origin.
void CTextRender::Walk() {
  WalkContext& c = m_Context;
  const CFont& font = *c.Font;
  const Rect<int>& rect = *c.Rect;
  const int lineStep = font.GetPixHeight() + font.GetLineSpacing();
  const Glyph* newline = font.GetGlyph(L'\n');
  if (!newline) newline = &EmptyGlyph();

  // A lambda, so that a return from inside the nested loops ends the walk but still reaches the
  // End calls below.
  auto walk = [&]() {
    for (int m = 0; m < m_ActiveCount; ++m)
      if (!m_Active[m]->Begin(c)) return;

    long long y = 0;
    if (c.Flags & (TextFlagMiddle | TextFlagBottom)) {
      long long lines = 1;
      Line line = MeasureLine(0);
      // A closing line feed counts one more, empty row: "a\n" counts 2 here although the loop
      // below walks one line. A break at the very end of the text adds none.
      while (line.AtNewline || (line.AtBreak && line.Next < c.Length)) {
        ++lines;
        line = MeasureLine(line.Next);
      }
      const long long height = static_cast<long long>(lineStep) * lines;
      y = (c.Flags & TextFlagMiddle) ? (rect.Height - height) / 2 : rect.Height - height;
      if (y < 0) y = 0;
    }

    int pos = 0;
    for (int index = 0; pos < c.Length; ++index, y += lineStep) {
      const int lineY = ClampInt(y);
      for (int m = 0; m < m_ActiveCount; ++m)
        if (!m_Active[m]->BeginLine(c, index, lineY)) return;
      const Line line = MeasureLine(pos);
      long long x = 0;
      if (c.Flags & TextFlagCenter)
        x = (static_cast<long long>(rect.Width) - line.Width) / 2;
      else if (c.Flags & TextFlagRight)
        x = static_cast<long long>(rect.Width) - line.Width;
      if (x < 0) x = 0;
      for (int m = 0; m < m_ActiveCount; ++m)
        if (!m_Active[m]->PlaceLine(c, index, lineY, ClampInt(x), line.Width)) return;

      wchar_t previous = 0;
      for (int p = pos; p < line.End; ++p) {
        CharInfo ch;
        ch.Char = c.Text[p];
        ch.Index = p;
        ch.Y = lineY;
        // The feed is reported where the line's text ends and does not move x. Its record is
        // non-null too, as modules read it unchecked.
        if (ch.Char == L'\n') {
          ch.X = ClampInt(x);
          ch.GlyphRecord = newline;
        } else {
          ch.GlyphRecord = font.GetGlyph(ch.Char);
          if (!ch.GlyphRecord) continue;
          x += KerningAfter(font, *ch.GlyphRecord, previous);
          ch.X = ClampInt(x);
          x += ch.GlyphRecord->Width + font.GetSymbolGap();
          previous = ch.Char;
        }
        for (int m = 0; m < m_ActiveCount; ++m)
          if (!m_Active[m]->ProcessChar(c, ch)) return;
      }
      // May skip a white space dropped at a break; no module is told of it.
      pos = line.Next;
    }
  };
  walk();
  for (int m = 0; m < m_ActiveCount; ++m) m_Active[m]->End(c);
}

// ---- entries -------------------------------------------------------------------------------------

bool CTextRender::RenderText(ITextCanvas& canvas, const CFont* font, const wchar_t* text, const Rect<int>& rect,
                             int flags, int length, const Color& textColor, const Color& lineBackColor,
                             const Color& selectedTextColor, const Color& selectionColor, int selectionStart,
                             int selectionEnd) {
  if (!Prepare(font, text, rect, flags, length)) return false;
  m_Context.Canvas = &canvas;
  m_Context.TextColor = &textColor;
  m_Context.LineBackColor = &lineBackColor;
  m_Context.SelectedTextColor = &selectedTextColor;
  m_Context.SelectionColor = &selectionColor;
  m_Context.SelectionStart = selectionStart;
  m_Context.SelectionEnd = selectionEnd;
  // List order matters: the selection's End sends the last highlight before the glyphs' End draws
  // over it. Underlines are drawn as lines are placed, so they too lie beneath the glyphs.
  if (selectionColor.GetPacked() != 0) m_Active[m_ActiveCount++] = &m_SelectionRender;
  m_Active[m_ActiveCount++] = &m_NormalRender;
  if (m_Context.Flags & TextFlagUnderline) m_Active[m_ActiveCount++] = &m_UnderlineRender;
  Walk();
  return true;
}

bool CTextRender::GetCharRect(const CFont* font, const wchar_t* text, const Rect<int>& rect, int flags, int length,
                              int index, Rect<int>& out) {
  if (!Prepare(font, text, rect, flags, length)) return false;
  if (m_Context.Length == 0) {
    out = Rect<int>(rect.X, rect.Y, 0, 0);
    return true;
  }
  if (index < 0 || index >= m_Context.Length) return false;
  out = Rect<int>();
  m_CharPos.Target = index;
  m_CharPos.Out = &out;
  m_Active[m_ActiveCount++] = &m_CharPos;
  Walk();
  // The default rectangle survives when no character was walked; a cell equal to it also counts as
  // not found.
  return out != Rect<int>();
}

// True means only that the arguments were accepted: with nothing hit, index is -1 and the two half
// flags keep the caller's values.
bool CTextRender::HitTest(const CFont* font, const wchar_t* text, const Rect<int>& rect, int flags, int length,
                          const Vector<int>& point, bool exact, int& index, bool& leftHalf, bool& upperHalf) {
  if (!Prepare(font, text, rect, flags, length)) return false;
  index = -1;
  m_HitTester.Point = point;
  m_HitTester.Exact = exact;
  m_HitTester.BestDistance = 1000000;
  m_HitTester.Index = &index;
  m_HitTester.LeftHalf = &leftHalf;
  m_HitTester.UpperHalf = &upperHalf;
  m_Active[m_ActiveCount++] = &m_HitTester;
  Walk();
  return true;
}

bool CTextRender::GetTextSize(const CFont* font, const wchar_t* text, const Rect<int>& rect, int flags, int length,
                              Vector<int>& out) {
  // The added flag drops alignment and word wrap, so the rectangle has no influence on the result.
  if (!Prepare(font, text, rect, flags | TextFlagMeasure, length)) return false;
  out = Vector<int>(0, 0);
  m_TextSize.Out = &out;
  m_Active[m_ActiveCount++] = &m_TextSize;
  Walk();
  return true;
}

// ---- modules -------------------------------------------------------------------------------------

bool CTextRender::WalkModuleNormalRender::Begin(WalkContext& c) {
  for (int i = 0; i < m_SurfaceCount; ++i) {
    m_Surfaces[i].Surface = nullptr;
    m_Surfaces[i].Vertices.clear();
  }
  m_SurfaceCount = 0;
  const Color current = c.Canvas->GetCurrentColor();
  const Color& fontColor = c.Font->GetColor();
  m_NormalColor = Modulate(Modulate(*c.TextColor, current), fontColor).GetPacked();
  m_SelectedColor = Modulate(Modulate(*c.SelectedTextColor, current), fontColor).GetPacked();
  return true;
}

bool CTextRender::WalkModuleNormalRender::PlaceLine(WalkContext& c, int, int y, int x, int width) {
  // Drawn at once, while glyphs wait for End, so the background lies below them. A colour packing
  // to zero means none.
  if (c.LineBackColor->GetPacked() != 0) {
    const Rect<float> r(static_cast<float>(c.Rect->X + x), static_cast<float>(c.Rect->Y + y),
                        static_cast<float>(width), c.LineHeight);
    c.Canvas->FillPoly4(wz::misc::Poly4FromRect(r), *c.LineBackColor);
  }
  return true;
}

bool CTextRender::WalkModuleNormalRender::ProcessChar(WalkContext& c, const CharInfo& ch) {
  const Glyph& glyph = *ch.GlyphRecord;
  if (!glyph.Surface || !c.Canvas->HasDeviceSurface(glyph.Surface)) return true;
  SurfaceVertices* target = nullptr;
  for (int i = 0; i < m_SurfaceCount && !target; ++i)
    if (m_Surfaces[i].Surface == glyph.Surface) target = &m_Surfaces[i];
  if (!target) {
    // With all sixteen slots taken, glyphs on a further surface are left out and the walk goes on.
    if (m_SurfaceCount == kMaxSurfaces) return true;
    target = &m_Surfaces[m_SurfaceCount++];
    target->Surface = glyph.Surface;
  }
  // With -1 and -1 nothing matches, as indices start at 0. This does not depend on the highlight
  // module, so selected text changes colour even without a highlight.
  const bool selected = c.SelectionStart <= ch.Index && ch.Index <= c.SelectionEnd;
  const std::uint32_t color = selected ? m_SelectedColor : m_NormalColor;
  // The quad starts the left padding before the cell and is as wide as the glyph's surface
  // rectangle, not its advance.
  const float left = static_cast<float>(c.Rect->X + ch.X - c.Font->GetPadding(CFont::PaddingLeft));
  const float right = left + glyph.SurfaceRect.Width;
  const float top = static_cast<float>(c.Rect->Y + ch.Y);
  const float bottom = top + c.LineHeight;
  const float u0 = glyph.TexCoords[0], v0 = glyph.TexCoords[1], u1 = glyph.TexCoords[2], v1 = glyph.TexCoords[3];
  const GlyphVertex quad[6] = {{left, top, color, u0, v0},     {right, top, color, u1, v0},
                               {left, bottom, color, u0, v1},  {left, bottom, color, u0, v1},
                               {right, top, color, u1, v0},    {right, bottom, color, u1, v1}};
  target->Vertices.insert(target->Vertices.end(), quad, quad + 6);
  return true;
}

bool CTextRender::WalkModuleNormalRender::End(WalkContext& c) {
  const bool additive = c.Canvas->IsAdditive();
  for (int i = 0; i < m_SurfaceCount; ++i) {
    SurfaceVertices& s = m_Surfaces[i];
    if (!s.Vertices.empty())
      c.Canvas->DrawGlyphQuads(s.Surface, s.Vertices.data(), static_cast<int>(s.Vertices.size()), additive);
  }
  return true;
}

bool CTextRender::WalkModuleSelectionRender::Begin(WalkContext&) {
  m_Open = false;
  return true;
}

// Closes the row before, so a selection over several lines does not stretch one rectangle across
// them.
bool CTextRender::WalkModuleSelectionRender::PlaceLine(WalkContext& c, int, int, int, int) {
  Flush(c);
  return true;
}

bool CTextRender::WalkModuleSelectionRender::ProcessChar(WalkContext& c, const CharInfo& ch) {
  if (ch.Index < c.SelectionStart || ch.Index > c.SelectionEnd) {
    Flush(c);
    return true;
  }
  const float x = static_cast<float>(c.Rect->X + ch.X);
  const float width = static_cast<float>(ch.GlyphRecord->Width);
  if (!m_Open) {
    m_Rect = Rect<float>(x, static_cast<float>(c.Rect->Y + ch.Y), width, c.LineHeight);
    m_Open = true;
  } else {
    // Measured to this character's right edge, which takes in the gap between: opened at x = 10, a
    // character at 20 that is 8 wide gives 18.
    m_Rect.Width = x + width - m_Rect.X;
  }
  return true;
}

bool CTextRender::WalkModuleSelectionRender::End(WalkContext& c) {
  Flush(c);
  return true;
}

void CTextRender::WalkModuleSelectionRender::Flush(WalkContext& c) {
  if (!m_Open) return;
  c.Canvas->FillPoly4(wz::misc::Poly4FromRect(m_Rect), *c.SelectionColor);
  m_Open = false;
}

// Spans the measured width, trailing symbol gap included. The text colour is used as passed,
// without the modulation glyphs get.
bool CTextRender::WalkModuleUnderlineRender::PlaceLine(WalkContext& c, int, int y, int x, int width) {
  const float left = static_cast<float>(c.Rect->X + x);
  const float lineY = static_cast<float>(c.Rect->Y + y + c.Font->GetBaseline() + 4);
  c.Canvas->DrawLine(Vector<float>(left, lineY), Vector<float>(left + static_cast<float>(width), lineY), *c.TextColor);
  return true;
}

// Overwrites the cell until the target is reached, so a target without a glyph yields the next
// walked character, or the last one if none follows.
bool CTextRender::WalkModuleCharPosCalculator::ProcessChar(WalkContext& c, const CharInfo& ch) {
  *Out = Rect<int>(c.Rect->X + ch.X, c.Rect->Y + ch.Y, ch.GlyphRecord->Width, c.Font->GetPixHeight());
  return ch.Index < Target;
}

// Both edges of a cell count, so a point on the border of two touching cells goes to the one
// walked first, and the walk stops there.
bool CTextRender::WalkModuleHitTester::ProcessChar(WalkContext& c, const CharInfo& ch) {
  const int width = ch.GlyphRecord->Width;
  const float top = static_cast<float>(ch.Y);
  const float py = static_cast<float>(Point.Y);
  const bool onLine = top <= py && py <= top + c.LineHeight;
  if (!onLine) return true;
  const bool left = Point.X < ch.X + width / 2;
  const bool upper = py < top + c.LineHeight / 2;
  if (ch.X <= Point.X && Point.X <= ch.X + width) {
    *Index = ch.Index;
    *LeftHalf = left;
    *UpperHalf = upper;
    return false;
  }
  if (!Exact) {
    // Distance to the cell's middle. The strict comparison keeps the earlier character on a tie;
    // the walk goes on, as a later cell may contain the point.
    const long long distance = std::llabs(static_cast<long long>(Point.X) - ch.X - width / 2);
    if (distance < BestDistance) {
      BestDistance = static_cast<int>(distance);
      *Index = ch.Index;
      *LeftHalf = left;
      *UpperHalf = upper;
    }
  }
  return true;
}

// With a row step of 20 and a line height of 18, two lines give a height of 38. A closing line
// feed adds no row.
bool CTextRender::WalkModuleTextSizeCalculator::PlaceLine(WalkContext& c, int, int y, int, int width) {
  if (width > Out->X) Out->X = width;
  const int bottom = ClampInt(static_cast<long long>(static_cast<float>(y) + c.LineHeight));
  if (bottom > Out->Y) Out->Y = bottom;
  return true;
}

}  // namespace wz::graphics
