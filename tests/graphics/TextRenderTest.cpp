#include "framework/graphics/TextRender.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/graphics/TestFonts.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::graphics::CFont;
using wz::graphics::Color;
using wz::graphics::CTextRender;
using wz::misc::Rect;
using wz::misc::Vector;
using namespace wz::graphics;

// Line step 12 (PixHeight 10 + line gap 2), line height 12, baseline 7, left padding 2.
class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(wz::test::LoadFont(m_Font, wz::test::LayoutFontXml())); }

  Rect<int> CharRect(const wchar_t* text, int flags, int index, Rect<int> box = Rect<int>(0, 0, 100, 100)) {
    Rect<int> out(-1, -1, -1, -1);
    EXPECT_TRUE(m_Render.GetCharRect(&m_Font, text, box, flags, 0, index, out)) << index;
    return out;
  }
  Vector<int> Size(const wchar_t* text, int flags = 0) {
    Vector<int> out(-1, -1);
    EXPECT_TRUE(m_Render.GetTextSize(&m_Font, text, Rect<int>(0, 0, 100, 100), flags, 0, out));
    return out;
  }

  CFont m_Font{L"layout"};
  CTextRender m_Render;
};

TEST_F(TextLayout, RefusedFlagsAreLogged) {
  struct Case {
    int flags;
    int level;
    const wchar_t* logged;
  } const cases[] = {
      {TextFlagCenter | TextFlagRight, 20, L"Invalid horizontal text alignment"},
      {TextFlagLeft | TextFlagCenter, 20, L"Invalid horizontal text alignment"},
      {TextFlagMiddle | TextFlagBottom, 20, L"Invalid vertical text alignment"},
      {TextFlagWordWrap | 0x2, 20, L"Invalid text wrapping flags"},
      {TextFlagWordWrap | 0x4, 20, L"Invalid text wrapping flags"},
  };
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    Vector<int> size;
    Rect<int> cell;
    int index = 0;
    bool left = false, upper = false;
    EXPECT_FALSE(m_Render.GetCharRect(&m_Font, L"AB", Rect<int>(0, 0, 100, 100), c.flags, 0, 0, cell));
    EXPECT_FALSE(m_Render.HitTest(&m_Font, L"AB", Rect<int>(0, 0, 100, 100), c.flags, 0, Vector<int>(1, 1), true,
                                  index, left, upper));
    EXPECT_TRUE(log.Contains(L"graphics", c.level, c.logged)) << c.flags;
  }
  // Measuring drops the alignment bits before they are checked, and the wrap bit after.
  EXPECT_EQ(Size(L"AB", TextFlagCenter | TextFlagRight), Vector<int>(20, 12));
  EXPECT_EQ(Size(L"AB", TextFlagWordWrap), Vector<int>(20, 12));
}

TEST_F(TextLayout, NullTextIsRefused) {
  wz::test::LogCapture log;
  Vector<int> size;
  EXPECT_FALSE(m_Render.GetTextSize(&m_Font, nullptr, Rect<int>(0, 0, 10, 10), 0, 0, size));
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"CTextRender::RenderText - invalid string pointer"));
}

TEST_F(TextLayout, FlagsZeroMeanLeftAndTop) {
  EXPECT_EQ(CharRect(L"AB", 0, 1, Rect<int>(7, 9, 100, 100)), Rect<int>(17, 9, 10, 10));
}

TEST_F(TextLayout, AlignmentPlacesLines) {
  struct Case {
    const wchar_t* text;
    int flags;
    Vector<int> first;  // cell of character `index`
    int index = 0;
  } const cases[] = {
      {L"AB", TextFlagCenter, {40, 0}},
      {L"AB", TextFlagRight, {80, 0}},
      {L"AB", TextFlagMiddle, {0, (100 - 12) / 2}},
      {L"AB", TextFlagBottom, {0, 100 - 12}},
      {L"AB", TextFlagRight | TextFlagBottom, {80, 88}},
      // Too wide to centre, too tall to sit on the bottom: both start at 0.
      {L"AAAAAAAAAAAA", TextFlagCenter, {0, 0}},
      {L"A\nA\nA\nA\nA\nA\nA\nA\nA", TextFlagBottom, {0, 0}},
      // A trailing newline adds an (empty) counted line.
      {L"A\n", TextFlagMiddle, {0, (100 - 24) / 2}},
      // Three wrapped lines count as three.
      {L"AAAAAAA BBBBBBB CCCC", TextFlagMiddle | TextFlagWordWrap, {0, (100 - 36) / 2}},
      // Wrapped lines are centred without the space they broke at: 50 wide at 25, 60 wide at 20.
      {L"AAAAA BBBBBB", TextFlagCenter | TextFlagWordWrap, {25, 0}},
      {L"AAAAA BBBBBB", TextFlagCenter | TextFlagWordWrap, {20, 12}, 6},
  };
  for (const Case& c : cases) {
    const Rect<int> cell = CharRect(c.text, c.flags, c.index);
    EXPECT_EQ(Vector<int>(cell.X, cell.Y), c.first) << c.flags << " " << std::wstring(c.text).size() << " " << c.index;
  }
}

TEST_F(TextLayout, WordWrapBreaks) {
  const int flags = TextFlagWordWrap;
  struct Case {
    const wchar_t* text;
    int index;
    Rect<int> cell;
  } const cases[] = {
      // The second word would pass 100: it starts the next line; the space is on neither line.
      {L"AAAAA BBBBBB", 4, {40, 0, 10, 10}},
      {L"AAAAA BBBBBB", 6, {0, 12, 10, 10}},
      {L"AAAAA BBBBBB", 11, {50, 12, 10, 10}},
      // A break after the comma, which stays on the first line.
      {L"AAAAA,BBBBBB", 5, {50, 0, 4, 10}},
      {L"AAAAA,BBBBBB", 6, {0, 12, 10, 10}},
      // One long word keeps the character that reached 100 (an exact fit wraps).
      {L"AAAAAAAAAAAA", 9, {90, 0, 10, 10}},
      {L"AAAAAAAAAAAA", 10, {0, 12, 10, 10}},
      // The space just before the overflowing letter is the break.
      {L"AAAAAAAAA, AB", 9, {90, 0, 4, 10}},
      {L"AAAAAAAAA, AB", 11, {0, 12, 10, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(CharRect(c.text, flags, c.index), c.cell) << c.index;
}

TEST_F(TextLayout, KerningAndNewlines) {
  // "i" after "A" moves 1 to the left.
  EXPECT_EQ(CharRect(L"Ai", 0, 1), Rect<int>(9, 0, 3, 10));
  // A letter, a line feed and a letter: the newline's cell ends the first line with width 0.
  EXPECT_EQ(CharRect(L"A\nB", 0, 1), Rect<int>(10, 0, 0, 10));
  EXPECT_EQ(CharRect(L"A\nB", 0, 2), Rect<int>(0, 12, 10, 10));
  // An empty text gives the rectangle's corner.
  EXPECT_EQ(CharRect(L"", 0, 5, Rect<int>(3, 4, 100, 100)), Rect<int>(3, 4, 0, 0));
  Rect<int> out;
  EXPECT_FALSE(m_Render.GetCharRect(&m_Font, L"AB", Rect<int>(0, 0, 100, 100), 0, 0, 2, out));
  EXPECT_FALSE(m_Render.GetCharRect(&m_Font, L"AB", Rect<int>(0, 0, 100, 100), 0, 0, -1, out));
}

TEST_F(TextLayout, LengthLimitsTheText) {
  Vector<int> size;
  ASSERT_TRUE(m_Render.GetTextSize(&m_Font, L"ABCD", Rect<int>(0, 0, 100, 100), 0, 2, size));
  EXPECT_EQ(size, Vector<int>(20, 12));
  // A length beyond the text is cut to it.
  ASSERT_TRUE(m_Render.GetTextSize(&m_Font, L"ABCD", Rect<int>(0, 0, 100, 100), 0, 4000, size));
  EXPECT_EQ(size, Vector<int>(40, 12));
}

TEST_F(TextLayout, TextSize) {
  EXPECT_EQ(Size(L""), Vector<int>(0, 0));
  EXPECT_EQ(Size(L"AB"), Vector<int>(20, 12));
  // Two lines: widest line, PixHeight + LineSpacing + line height.
  EXPECT_EQ(Size(L"AB\nABC"), Vector<int>(30, 12 + 12));
  EXPECT_EQ(Size(L"A\n"), Vector<int>(10, 12));
  // Characters without glyphs are skipped.
  EXPECT_EQ(Size(L"A\x263A"), Vector<int>(10, 12));
}

TEST_F(TextLayout, HitTest) {
  struct Case {
    const wchar_t* text;
    Vector<int> point;
    bool exact;
    int index;
    bool left;
    bool upper;
  } const cases[] = {
      {L"AB", {12, 3}, true, 1, true, true},
      {L"AB", {17, 9}, true, 1, false, false},
      {L"AB\nAB", {3, 15}, true, 3, true, true},
      // Left of the line: the nearest character when not exact, nothing when exact.
      {L"AB", {-5, 5}, false, 0, true, true},
      {L"AB", {-5, 5}, true, -1, false, false},
      // Right of the line: the last character.
      {L"AB", {60, 5}, false, 1, false, true},
      // Below every line.
      {L"AB", {5, 40}, false, -1, false, false},
  };
  for (const Case& c : cases) {
    int index = 99;
    bool left = false, upper = false;
    ASSERT_TRUE(m_Render.HitTest(&m_Font, c.text, Rect<int>(50, 50, 100, 100), 0, 0, c.point, c.exact, index, left,
                                 upper));
    EXPECT_EQ(index, c.index) << c.point.X << "," << c.point.Y;
    if (c.index >= 0) {
      EXPECT_EQ(left, c.left) << c.point.X << "," << c.point.Y;
      EXPECT_EQ(upper, c.upper) << c.point.X << "," << c.point.Y;
    }
  }
}

// Records what the drawing modules ask of the canvas.
class RecordingCanvas : public ITextCanvas {
 public:
  struct Fill {
    Rect<float> rect;
    std::uint32_t color;
  };
  struct Line {
    Vector<float> from, to;
    std::uint32_t color;
  };
  Color GetCurrentColor() const override { return current; }
  bool IsAdditive() const override { return additive; }
  void FillPoly4(const wz::misc::Poly<4>& poly, const Color& color) override {
    fills.push_back({poly.GetBoundingRect(), color.GetPacked()});
  }
  void DrawLine(const Vector<float>& from, const Vector<float>& to, const Color& color) override {
    lines.push_back({from, to, color.GetPacked()});
  }
  bool HasDeviceSurface(CSurface*) override { return true; }
  void DrawGlyphQuads(CSurface*, const GlyphVertex* v, int count, bool) override {
    quads.insert(quads.end(), v, v + count);
  }

  Color current;
  bool additive = false;
  std::vector<Fill> fills;
  std::vector<Line> lines;
  std::vector<GlyphVertex> quads;
};

TEST_F(TextLayout, SelectionLineBackgroundAndUnderline) {
  RecordingCanvas canvas;
  const Color none(0, 0, 0, 0);
  // Selection 2..4 of "ABCDEF" on one line: one highlight from C to E.
  ASSERT_TRUE(m_Render.RenderText(canvas, &m_Font, L"ABCDEF", Rect<int>(5, 6, 100, 100), 0, 0, Color(), none,
                                  Color(), Color(0, 0, 255, 128), 2, 4));
  ASSERT_EQ(canvas.fills.size(), 1u);
  EXPECT_EQ(canvas.fills[0].rect, Rect<float>(25, 6, 30, 12));
  EXPECT_EQ(canvas.fills[0].color, 0x800000FFu);

  // A selection across a line break closes at the end of the line.
  canvas.fills.clear();
  ASSERT_TRUE(m_Render.RenderText(canvas, &m_Font, L"AB\nCD", Rect<int>(0, 0, 100, 100), 0, 0, Color(), none, Color(),
                                  Color(0, 0, 255, 128), 1, 3));
  ASSERT_EQ(canvas.fills.size(), 2u);
  EXPECT_EQ(canvas.fills[0].rect, Rect<float>(10, 0, 10, 12));  // B and the newline (width 0)
  EXPECT_EQ(canvas.fills[1].rect, Rect<float>(0, 12, 10, 12));

  // Line backgrounds under each line, underlines at the baseline + 4, in the text colour.
  canvas.fills.clear();
  ASSERT_TRUE(m_Render.RenderText(canvas, &m_Font, L"AB\nC", Rect<int>(5, 6, 100, 100), TextFlagUnderline, 0,
                                  Color(255, 0, 0), Color(0, 255, 0), Color(), none, -1, -1));
  ASSERT_EQ(canvas.fills.size(), 2u);
  EXPECT_EQ(canvas.fills[0].rect, Rect<float>(5, 6, 20, 12));
  EXPECT_EQ(canvas.fills[1].rect, Rect<float>(5, 18, 10, 12));
  EXPECT_EQ(canvas.fills[0].color, 0xFF00FF00u);
  ASSERT_EQ(canvas.lines.size(), 2u);
  EXPECT_EQ(canvas.lines[0].from, Vector<float>(5, 6 + 7 + 4));
  EXPECT_EQ(canvas.lines[0].to, Vector<float>(25, 6 + 7 + 4));
  EXPECT_EQ(canvas.lines[1].from, Vector<float>(5, 18 + 7 + 4));
  EXPECT_EQ(canvas.lines[0].color, 0xFFFF0000u);
}

TEST_F(TextLayout, GlyphlessFontDrawsNothing) {
  // Glyphs that were never resolved against a font image have no surface.
  RecordingCanvas canvas;
  ASSERT_TRUE(m_Render.RenderText(canvas, &m_Font, L"AB", Rect<int>(0, 0, 100, 100), 0, 0, Color(), Color(0, 0, 0, 0),
                                  Color(), Color(0, 0, 0, 0), -1, -1));
  EXPECT_TRUE(canvas.quads.empty());
  EXPECT_TRUE(canvas.fills.empty());
}

}  // namespace
