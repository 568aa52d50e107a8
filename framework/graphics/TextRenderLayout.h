#pragma once
// The lines of one text kept between edits, for a widget that edits a long text and asks for
// character cells and the text's extent after every change (the edit widget). Built once in full
// from the font (Reset), then told every change of the text (Replace): a change inside one line
// without line feeds and without word wrap only adjusts that line's width and moves the lines
// behind it; any other change measures the lines again from the first one that read the changed
// place until a measured line starts where an old line behind the change started. Cells and the
// extent come out exactly as CTextRender's walk gives them (GetCharRect, GetTextSize).
//
// The text itself stays with the owner, which passes it to every call; it must not hold a NUL
// (the walk stops at one). Owned by one widget; main thread only.

#include <string>
#include <vector>

#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/graphics/TextRender.h"

namespace wz::graphics {

class CTextRenderLayout {
 public:
  struct LineRecord {
    int Start = 0;
    TextLineBreak Break;
  };

  // Lays the whole text out for `font`, with word wrap at `wrapWidth` when `wrap` is set.
  void Reset(const CFont* font, const std::wstring& text, bool wrap, int wrapWidth);
  // Forgets the layout (IsFor answers false until the next Reset).
  void Invalidate() { m_Font = nullptr; }
  // Whether the layout holds lines for this font (its glyphs unchanged since) and wrapping.
  bool IsFor(const CFont* font, bool wrap, int wrapWidth) const {
    return font && m_Font == font && m_Generation == font->GetGlyphGeneration() && m_Wrap == wrap &&
           (!wrap || m_WrapWidth == wrapWidth);
  }
  bool IsValid() const { return m_Font != nullptr; }

  // Replaces `removed` characters at `pos` of `text` (the text the layout holds) by the
  // `insertedLength` characters at `inserted`, and updates the lines. Without a layout only the
  // text changes.
  void Replace(std::wstring& text, int pos, int removed, const wchar_t* inserted, int insertedLength);

  const std::vector<LineRecord>& GetLines() const {
    Settle();
    return m_Lines;
  }
  // The line that holds the character at `index` (the last line for the text's end), -1 for none.
  int LineOf(int index) const;

  // CTextRender::GetCharRect of the kept text with these alignment flags (at most one bit of each
  // group, no word wrap or measuring bits: wrapping is the layout's own). With `extraLineFeed` a
  // line feed is laid out after the text; with word wrap only after a text that is empty or ends
  // in a line feed.
  bool GetCharRect(const std::wstring& text, const wz::misc::Rect<int>& rect, int flags, int index,
                   bool extraLineFeed, wz::misc::Rect<int>& out) const;
  // CTextRender::GetTextSize of the kept text; the layout must be one without word wrap.
  void GetTextSize(wz::misc::Vector<int>& out) const;

 private:
  // Advance of one glyph after `previous` (0 without glyph).
  long long Advance(const Glyph* glyph, wchar_t previous) const;
  // The in-line offset of the character at `index` of line `line` (kerning after the character
  // before it included when it has a glyph). Starts from the nearest remembered offset before the
  // index on that line, and remembers this one.
  long long OffsetInLine(const std::wstring& text, int line, int index) const;
  // After a change at `pos`: remembered offsets behind it on the same line are dropped, those on
  // later lines (from `shiftFrom`) move by `delta`, and with `dropFrom` those on lines from there on
  // are dropped.
  void AdjustCursors(int line, int pos, int delta, int shiftFrom, int dropFrom);
  // The advance of a run walked after `previous`; `last` gets its last glyph character (else
  // `previous`).
  long long RunAdvance(const wchar_t* run, int count, wchar_t previous, wchar_t& last) const;
  // The line with the places it has now (the records from m_ShiftFrom on lag by m_ShiftDelta).
  LineRecord Line(int index) const {
    LineRecord line = m_Lines[static_cast<std::size_t>(index)];
    if (index >= m_ShiftFrom) {
      line.Start += m_ShiftDelta;
      line.Break.End += m_ShiftDelta;
      line.Break.Next += m_ShiftDelta;
      line.Break.ScanEnd += m_ShiftDelta;
    }
    return line;
  }
  // Moves the lagging records by the shift they wait for.
  void Settle() const;
  void NoteWidth(long long width);
  long long Widest() const;
  // The lines CTextRender counts for vertical alignment.
  long long AlignmentLineCount(bool extraLineFeed) const;

  // A remembered in-line offset: the advance of [line start, Index) and the last glyph character
  // before Index (the next kerning's key).
  struct Cursor {
    int Line = -1;
    int Index = 0;
    long long X = 0;
    wchar_t Previous = 0;
  };

  const CFont* m_Font = nullptr;
  unsigned long long m_Generation = 0;
  bool m_Wrap = false;
  int m_WrapWidth = 0;
  // Typing into one line moves every line behind it: the move is kept as one shift of the records
  // from m_ShiftFrom on and applied when an edit elsewhere needs the records themselves.
  mutable std::vector<LineRecord> m_Lines;
  mutable int m_ShiftFrom = 0;
  mutable int m_ShiftDelta = 0;
  // The widest line's raw advance; recomputed on demand after the widest line narrowed.
  mutable long long m_Widest = 0;
  mutable bool m_WidestKnown = true;
  // Typing asks for the cells beside the caret again and again: two remembered offsets.
  mutable Cursor m_Cursors[2];
  mutable int m_NextCursor = 0;
  mutable int m_LastLine = 0;
};

}  // namespace wz::graphics
