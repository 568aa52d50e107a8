/*
 * Keeps the measured lines of a text between calls, so that a character's cell or the text's
 * extent can be found without walking the whole text. Reset measures everything; Replace edits the
 * string and repairs only the records the edit touches. The text itself is passed in, so it must
 * be the one the records describe, changed through Replace or followed by a Reset. Position shifts
 * of later lines may wait in m_ShiftFrom and m_ShiftDelta, and two cursors remember offsets inside
 * lines.
 */
#include "framework/graphics/TextRenderLayout.h"

#include <algorithm>
#include <climits>

namespace wz::graphics {

namespace {

using wz::misc::Rect;
using wz::misc::Vector;

int ClampInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Whether the walk stops at the character: a line feed, or one with a glyph.
bool IsWalked(const CFont& font, wchar_t c) { return c == L'\n' || font.GetGlyph(c) != nullptr; }

// The line's left edge for the horizontal alignment, as the walk places it.
long long LineLeft(int flags, int rectWidth, long long rawWidth) {
  const int width = ClampInt(rawWidth);
  long long x = 0;
  if (flags & TextFlagCenter)
    x = (static_cast<long long>(rectWidth) - width) / 2;
  else if (flags & TextFlagRight)
    x = static_cast<long long>(rectWidth) - width;
  return x < 0 ? 0 : x;
}

}  // namespace

// Without a font there are no records and the queries give up early. A text ending in a line feed
// gets no record for the empty row after it: "a\n" has one, and AlignmentLineCount adds the other.
void CTextRenderLayout::Reset(const CFont* font, const std::wstring& text, bool wrap, int wrapWidth) {
  m_Font = font;
  m_Generation = font ? font->GetGlyphGeneration() : 0;
  m_Wrap = wrap;
  m_WrapWidth = wrapWidth;
  m_Lines.clear();
  m_ShiftFrom = 0;
  m_ShiftDelta = 0;
  m_Widest = LLONG_MIN;
  m_WidestKnown = true;
  for (Cursor& cursor : m_Cursors) cursor.Line = -1;
  if (!font) return;
  const int length = static_cast<int>(text.size());
  for (int s = 0; s < length;) {
    LineRecord line;
    line.Start = s;
    line.Break = MeasureTextLine(*font, text.data(), length, s, wrap, wrapWidth);
    NoteWidth(line.Break.Width);
    m_Lines.push_back(line);
    s = line.Break.Next;
  }
}

// Finds the last line starting at or before the index, or -1 without lines. White space dropped at
// a break thus belongs to the line before it, and an index past the end to the last line.
int CTextRenderLayout::LineOf(int index) const {
  if (m_Lines.empty()) return -1;
  // Typing asks for the same line again and again.
  const int count = static_cast<int>(m_Lines.size());
  if (m_LastLine < count && Line(m_LastLine).Start <= index &&
      (m_LastLine + 1 == count || index < Line(m_LastLine + 1).Start))
    return m_LastLine;
  const int shiftFrom = m_ShiftFrom, shift = m_ShiftDelta;
  const LineRecord* first = m_Lines.data();
  const auto after = std::upper_bound(m_Lines.begin(), m_Lines.end(), index, [&](int i, const LineRecord& line) {
    return i < line.Start + (&line - first >= shiftFrom ? shift : 0);
  });
  m_LastLine = after == m_Lines.begin() ? 0 : static_cast<int>(after - m_Lines.begin()) - 1;
  return m_LastLine;
}

// Moves the records from m_ShiftFrom on by the waiting amount. Clearing the amount afterwards
// keeps a second call from moving them again.
void CTextRenderLayout::Settle() const {
  if (m_ShiftDelta == 0) return;
  for (auto it = m_Lines.begin() + std::min<std::size_t>(static_cast<std::size_t>(m_ShiftFrom), m_Lines.size());
       it != m_Lines.end(); ++it) {
    it->Start += m_ShiftDelta;
    it->Break.End += m_ShiftDelta;
    it->Break.Next += m_ShiftDelta;
    it->Break.ScanEnd += m_ShiftDelta;
  }
  m_ShiftDelta = 0;
}

long long CTextRenderLayout::Advance(const Glyph* glyph, wchar_t previous) const {
  if (!glyph) return 0;
  return static_cast<long long>(KerningAfter(*m_Font, *glyph, previous)) + glyph->Width + m_Font->GetSymbolGap();
}

// last returns the final character that had a glyph, or previous if none had, ready for the
// kerning of whatever follows the run.
long long CTextRenderLayout::RunAdvance(const wchar_t* run, int count, wchar_t previous, wchar_t& last) const {
  long long width = 0;
  last = previous;
  for (int i = 0; i < count; ++i) {
    const Glyph* glyph = m_Font->GetGlyph(run[i]);
    if (!glyph) continue;
    width += Advance(glyph, last);
    last = run[i];
  }
  return width;
}

// Can only raise the maximum. When a widest line shrinks or goes, m_WidestKnown is cleared instead
// and Widest scans the records on demand.
void CTextRenderLayout::NoteWidth(long long width) {
  if (m_WidestKnown && width > m_Widest) m_Widest = width;
}

long long CTextRenderLayout::Widest() const {
  if (!m_WidestKnown) {
    m_Widest = LLONG_MIN;
    for (const LineRecord& line : m_Lines) m_Widest = std::max(m_Widest, line.Break.Width);
    m_WidestKnown = true;
  }
  return m_Widest;
}

// An edit within one unwrapped line, without line feeds, corrects that line's width by the
// difference and leaves later lines a waiting shift. Other edits measure again from the first
// affected line until the old breaks fit. The range pos to pos + removed must lie within the text.
void CTextRenderLayout::Replace(std::wstring& text, int pos, int removed, const wchar_t* inserted, int insertedLength) {
  if (!m_Font) {
    text.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(removed), inserted,
                 static_cast<std::size_t>(insertedLength));
    return;
  }
  const int delta = insertedLength - removed;
  if (!m_Wrap && !m_Lines.empty()) {
    const wchar_t* gone = text.data() + pos;
    const bool feeds = std::find(gone, gone + removed, L'\n') != gone + removed ||
                       std::find(inserted, inserted + insertedLength, L'\n') != inserted + insertedLength;
    const int index = LineOf(pos);
    // The records behind the line may wait for a shift from an edit of this same line; any other
    // waiting shift is applied first.
    if (m_ShiftDelta != 0 && m_ShiftFrom != index + 1) Settle();
    // This record holds true positions: a waiting shift either begins behind it or has just been
    // applied.
    LineRecord& line = m_Lines[static_cast<std::size_t>(index)];
    // Inside one line: before its line feed, or anywhere on a last line without one that keeps
    // a character.
    const bool inside = line.Break.AtNewline ? pos < line.Break.Next : line.Break.Next + delta > line.Start;
    // With no feed among the removed characters, pos < Next keeps the edit before the line's own
    // feed. Emptying the last line fails the test, since its record must go: for "ab" with both
    // removed, 2 - 2 is not above 0.
    if (!feeds && inside) {
      long long change = 0;
      wchar_t lastOld = 0, lastNew = 0;
      if (!m_Font->HasKerning()) {
        change = RunAdvance(inserted, insertedLength, 0, lastNew) - RunAdvance(gone, removed, 0, lastOld);
      } else {
        // Kerning ties the change to the glyph characters on either side of it.
        wchar_t before = 0;
        for (int j = pos - 1; j >= line.Start; --j) {
          if (m_Font->GetGlyph(text[static_cast<std::size_t>(j)])) {
            before = text[static_cast<std::size_t>(j)];
            break;
          }
        }
        long long old = RunAdvance(gone, removed, before, lastOld);
        long long now = RunAdvance(inserted, insertedLength, before, lastNew);
        const int contentEnd = line.Break.AtNewline ? line.Break.End - 1 : line.Break.End;
        // Only the first glyph after the edit gets a new left neighbour. Its own width and gap are
        // the same before and after, so its kerning alone enters the difference.
        for (int j = pos + removed; j < contentEnd; ++j) {
          if (const Glyph* after = m_Font->GetGlyph(text[static_cast<std::size_t>(j)])) {
            old += after->GetKerning(lastOld);
            now += after->GetKerning(lastNew);
            break;
          }
        }
        change = now - old;
      }
      text.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(removed), inserted,
                   static_cast<std::size_t>(insertedLength));
      // Compared before the width changes. With widths 50 and 40, cutting the first to 30 makes
      // the stored 50 stale, and Widest then finds 40.
      if (change < 0 && m_WidestKnown && line.Break.Width >= m_Widest) m_WidestKnown = false;
      line.Break.Width += change;
      NoteWidth(line.Break.Width);
      line.Break.End += delta;
      line.Break.Next += delta;
      line.Break.ScanEnd += delta;
      AdjustCursors(index, pos, delta, index + 1, INT_MAX);
      m_ShiftFrom = index + 1;
      // Added up, not applied, so repeated typing in one line leaves the records behind it
      // untouched.
      m_ShiftDelta += delta;
      return;
    }
  }
  Settle();
  // The first line whose measurement read the changed place (lines before it keep their breaks;
  // a line that ended at the text's end depends on where the text ends).
  const auto reaches = [pos](const LineRecord& line) {
    return line.Break.ScanEnd > pos || (line.Break.ScanEnd == pos && !line.Break.AtNewline && !line.Break.AtBreak);
  };
  const int count = static_cast<int>(m_Lines.size());
  int first = count;
  // An unwrapped line reads no further than its own end, so the line at pos or the one after it is
  // the first affected.
  if (!m_Wrap) {
    if (count > 0) {
      const int index = LineOf(pos);
      first = reaches(m_Lines[static_cast<std::size_t>(index)]) ? index : index + 1;
    }
  } else {
    // With word wrap a line may read past its end (the characters up to where it overflowed).
    for (int i = 0; i < count; ++i) {
      if (reaches(m_Lines[static_cast<std::size_t>(i)])) {
        first = i;
        break;
      }
    }
  }
  text.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(removed), inserted,
               static_cast<std::size_t>(insertedLength));
  const int length = static_cast<int>(text.size());
  int s = first < count ? m_Lines[static_cast<std::size_t>(first)].Start
                        : (count > 0 ? m_Lines.back().Break.Next : 0);
  // Measure until a new line starts where an old line behind the change started: from there the
  // old lines hold, moved by the change's length.
  std::vector<LineRecord> fresh;
  int old = first;
  bool joined = false;
  while (s < length) {
    LineRecord line;
    line.Start = s;
    line.Break = MeasureTextLine(*m_Font, text.data(), length, s, m_Wrap, m_WrapWidth);
    fresh.push_back(line);
    s = line.Break.Next;
    if (s >= pos + insertedLength) {
      // The same start in old positions. Inserting "x\n" at 2 in "a\nb\nc" measures one new line
      // and reaches s = 4; with delta 2, was is 2, the old start of b, so the lines from b on are
      // kept and moved by 2.
      const long long was = static_cast<long long>(s) - delta;
      while (old < count && m_Lines[static_cast<std::size_t>(old)].Start < was) ++old;
      // Breaks depend only on the text from a line's start on, so an equal start in unchanged text
      // means equal lines from there. A start inside the removed part does not qualify.
      if (old < count && m_Lines[static_cast<std::size_t>(old)].Start == was && was >= pos + removed) {
        joined = true;
        break;
      }
    }
  }
  const int end = joined ? old : count;
  // Lines before `first` keep their places; the line `first` keeps its start.
  AdjustCursors(first, pos, delta, INT_MAX, first + 1);
  for (int i = first; i < end && m_WidestKnown; ++i)
    if (m_Lines[static_cast<std::size_t>(i)].Break.Width >= m_Widest) m_WidestKnown = false;
  for (int i = end; i < count; ++i) {
    LineRecord& line = m_Lines[static_cast<std::size_t>(i)];
    line.Start += delta;
    line.Break.End += delta;
    line.Break.Next += delta;
    line.Break.ScanEnd += delta;
  }
  m_Lines.erase(m_Lines.begin() + first, m_Lines.begin() + end);
  m_Lines.insert(m_Lines.begin() + first, fresh.begin(), fresh.end());
  if (m_Lines.empty()) {
    m_Widest = LLONG_MIN;
    m_WidestKnown = true;
  }
  for (const LineRecord& line : fresh) NoteWidth(line.Break.Width);
}

// A cursor holds the offset of the text before its index, so one exactly at pos stays valid and
// one beyond it is dropped. On shifted lines only the index moves, as X counts from the line's
// start.
void CTextRenderLayout::AdjustCursors(int line, int pos, int delta, int shiftFrom, int dropFrom) {
  for (Cursor& cursor : m_Cursors) {
    if (cursor.Line < 0) continue;
    if (cursor.Line >= dropFrom || (cursor.Line == line && cursor.Index > pos)) {
      cursor.Line = -1;
    } else if (cursor.Line >= shiftFrom) {
      cursor.Index += delta;
    }
  }
}

// Continues from the furthest cursor at or before the index, or else from the line's start; the
// two slots are overwritten in turn.
long long CTextRenderLayout::OffsetInLine(const std::wstring& text, int line, int index) const {
  const LineRecord record = Line(line);
  const CFont& font = *m_Font;
  const wchar_t* chars = text.data();
  long long x = 0;
  wchar_t previous = 0;
  int from = record.Start;
  Cursor* base = nullptr;
  for (Cursor& cursor : m_Cursors) {
    if (cursor.Line == line && cursor.Index <= index && cursor.Index >= from) {
      from = cursor.Index;
      base = &cursor;
    }
  }
  if (base) {
    x = base->X;
    previous = base->Previous;
  }
  if (!font.HasKerning()) {
    const long long gap = font.GetSymbolGap();
    for (int p = from; p < index; ++p) {
      if (const Glyph* glyph = font.GetGlyph(chars[p])) {
        x += glyph->Width + gap;
        previous = chars[p];
      }
    }
  } else {
    for (int p = from; p < index; ++p) {
      const Glyph* glyph = font.GetGlyph(chars[p]);
      if (!glyph) continue;
      x += Advance(glyph, previous);
      previous = chars[p];
    }
  }
  if (!base || base->Index != index) {
    Cursor& slot = m_Cursors[m_NextCursor];
    m_NextCursor = (m_NextCursor + 1) % 2;
    slot.Line = line;
    slot.Index = index;
    slot.X = x;
    slot.Previous = previous;
  }
  // Added after the cursor is stored: a later call continuing from that cursor adds this kerning
  // itself through Advance. The bound also guards an index at the text's end.
  if (font.HasKerning() && index < record.Break.End && chars[index] != L'\n') {
    if (const Glyph* glyph = font.GetGlyph(chars[index])) x += glyph->GetKerning(previous);
  }
  return x;
}

// Matches the row count in CTextRender::Walk: 1 for an empty text, 2 for "a\n", one more for the
// added feed.
long long CTextRenderLayout::AlignmentLineCount(bool extraLineFeed) const {
  long long lines = m_Lines.empty() ? 1 : static_cast<long long>(m_Lines.size()) + (m_Lines.back().Break.AtNewline ? 1 : 0);
  return extraLineFeed ? lines + 1 : lines;
}

// Finds the cell CTextRender's walk would stop at. With extraLineFeed the text is treated as if
// one more line feed followed it.
bool CTextRenderLayout::GetCharRect(const std::wstring& text, const Rect<int>& rect, int flags, int index,
                                    bool extraLineFeed, Rect<int>& out) const {
  if (!m_Font) return false;
  const CFont& font = *m_Font;
  const int textLength = static_cast<int>(text.size());
  const int length = textLength + (extraLineFeed ? 1 : 0);
  if (length == 0) {
    out = Rect<int>(rect.X, rect.Y, 0, 0);
    return true;
  }
  if (index < 0 || index >= length) return false;
  const bool endsInFeed = textLength == 0 || text[static_cast<std::size_t>(textLength - 1)] == L'\n';
  // With word wrap the last line may have ended at a break, and then a feed would not belong to
  // that line.
  if (extraLineFeed && m_Wrap && !endsInFeed) return false;

  // The walk stops at the first walked character at or after the index, else at the last one.
  const int count = static_cast<int>(m_Lines.size());
  int line = -1, at = -1;
  bool extra = extraLineFeed && index == textLength;
  if (!extra) {
    const int home = LineOf(index);
    // The search runs to End, not Next, so an index on white space dropped at a break lands on a
    // following line.
    for (int l = home; l < count && at < 0; ++l) {
      const LineRecord record = Line(l);
      for (int j = l == home ? index : record.Start; j < record.Break.End; ++j) {
        if (IsWalked(font, text[static_cast<std::size_t>(j)])) {
          at = j;
          line = l;
          break;
        }
      }
    }
    if (at < 0 && extraLineFeed) {
      extra = true;
    } else if (at < 0) {
      for (int l = home; l >= 0 && at < 0; --l) {
        const LineRecord record = Line(l);
        for (int j = std::min(record.Break.End, index) - 1; j >= record.Start; --j) {
          if (IsWalked(font, text[static_cast<std::size_t>(j)])) {
            at = j;
            line = l;
            break;
          }
        }
      }
      if (at < 0) {
        out = Rect<int>();
        return false;
      }
    }
  }

  long long y = 0;
  const int lineStep = font.GetPixHeight() + font.GetLineSpacing();
  if (flags & (TextFlagMiddle | TextFlagBottom)) {
    const long long height = static_cast<long long>(lineStep) * AlignmentLineCount(extraLineFeed);
    y = (flags & TextFlagMiddle) ? (rect.Height - height) / 2 : rect.Height - height;
    if (y < 0) y = 0;
  }

  const Glyph* glyph = nullptr;
  long long x = 0;
  if (extra) {
    static const Glyph empty;
    glyph = font.GetGlyph(L'\n');
    if (!glyph) glyph = &empty;
    // After a closing feed, or in an empty text, the added feed stands on a new row of width 0;
    // otherwise it sits at the end of the last line.
    if (endsInFeed) {
      line = count;
      x = LineLeft(flags, rect.Width, 0);
    } else {
      line = count - 1;
      x = LineLeft(flags, rect.Width, m_Lines.back().Break.Width) + OffsetInLine(text, line, textLength);
    }
  } else {
    static const Glyph empty;
    const wchar_t c = text[static_cast<std::size_t>(at)];
    glyph = c == L'\n' ? font.GetGlyph(L'\n') : font.GetGlyph(c);
    if (!glyph) glyph = &empty;
    x = LineLeft(flags, rect.Width, m_Lines[static_cast<std::size_t>(line)].Break.Width) + OffsetInLine(text, line, at);
  }
  y += static_cast<long long>(lineStep) * line;
  out = Rect<int>(ClampInt(static_cast<long long>(rect.X) + ClampInt(x)),
                  ClampInt(static_cast<long long>(rect.Y) + ClampInt(y)), glyph->Width, font.GetPixHeight());
  return out != Rect<int>();
}

// Uses the lines as they were broken, so a wrapped layout gives its wrapped extent, whereas
// CTextRender::GetTextSize ignores word wrap. No lines give (0, 0).
void CTextRenderLayout::GetTextSize(Vector<int>& out) const {
  out = Vector<int>(0, 0);
  if (!m_Font || m_Lines.empty()) return;
  const CFont& font = *m_Font;
  out.X = std::max(0, ClampInt(Widest()));
  const float lineHeight = static_cast<float>(font.GetPixHeight() + font.GetPadding(CFont::PaddingTop) +
                                              font.GetPadding(CFont::PaddingBottom));
  const long long lineStep = font.GetPixHeight() + font.GetLineSpacing();
  // Rows go one way: the lowest bottom is the first row's or the last row's.
  const auto bottom = [&](long long row) {
    // Goes through float as the walk's size module does, so both round large values alike.
    return ClampInt(static_cast<long long>(static_cast<float>(ClampInt(lineStep * row)) + lineHeight));
  };
  out.Y = std::max({0, bottom(0), bottom(static_cast<long long>(m_Lines.size()) - 1)});
}

}  // namespace wz::graphics
