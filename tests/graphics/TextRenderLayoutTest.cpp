// The kept layout against the full walk: thousands of seeded random edits (typing, deleting,
// multi-line pastes, replaced ranges), with word wrap on and off and changing widths; after every
// edit the kept lines must equal a layout built from scratch, and its cells and extent must equal
// CTextRender's for every alignment.
#include "framework/graphics/TextRenderLayout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/graphics/TestFonts.h"

namespace {

using wz::graphics::CFont;
using wz::graphics::CTextRender;
using wz::graphics::CTextRenderLayout;
using wz::misc::Rect;
using wz::misc::Vector;
using namespace wz::graphics;

// No kerning, a symbol gap, a glyph for the line feed, a glyph beyond the direct table and a
// negative advance.
std::string PlainFontXml() {
  std::string xml =
      "<data><Font KernPairs=\"\" KernData=\"\" Padding=\"0 2 0 1\" Space=\"6\" PixHeight=\"14\""
      " Baseline=\"3\" SymbolGap=\"1\" LineGap=\"-3\"/>";
  auto glyph = [&xml](int code, int width) {
    xml += "<Char Code=\"" + std::to_string(code) + "\" Rect=\"0 0 4 11\" Width=\"" + std::to_string(width) + "\"/>";
  };
  for (int c = 'A'; c <= 'Z'; ++c) glyph(c, 5 + c % 7);
  glyph(' ', 6);
  glyph(',', 3);
  glyph('.', -2);
  glyph('i', 2);
  glyph('\n', 4);
  glyph(0x416, 9);
  return xml + "</data>";
}

// Kerned pairs both ways, so that a change's neighbours matter.
std::string KernedFontXml() {
  std::string xml =
      "<data><Font KernPairs=\"Ai iA AB B. .A i,\" KernData=\"-1 2 -3 1 -2 5\" Padding=\"1 1 1 1\" Space=\"5\""
      " PixHeight=\"12\" Baseline=\"3\" SymbolGap=\"0\" LineGap=\"2\"/>";
  auto glyph = [&xml](int code, int width) {
    xml += "<Char Code=\"" + std::to_string(code) + "\" Rect=\"0 0 4 11\" Width=\"" + std::to_string(width) + "\"/>";
  };
  for (int c = 'A'; c <= 'F'; ++c) glyph(c, 10);
  glyph(' ', 5);
  glyph(',', 4);
  glyph('.', 4);
  glyph('i', 3);
  glyph(0x416, 7);
  return xml + "</data>";
}

// Letters with and without glyphs, blanks, punctuation and line feeds.
const wchar_t kAlphabet[] = {L'A', L'B', L'C', L'D', L'E', L'F', L'i', L' ', L' ', L',', L'.',
                             L'\n', L'x', L'\t', static_cast<wchar_t>(0x416), L'A', L'B', L'i'};

class LayoutModel {
 public:
  LayoutModel(const CFont& font, unsigned seed) : m_Font(font), m_Random(seed) {}

  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(m_Random() % static_cast<unsigned>(n)); }

  std::wstring RandomRun(int most) {
    std::wstring run;
    for (int n = Below(most + 1); n > 0; --n) run += kAlphabet[Below(sizeof(kAlphabet) / sizeof(kAlphabet[0]))];
    return run;
  }

  // One random edit of the kinds an edit makes.
  void Edit() {
    const int length = static_cast<int>(m_Text.size());
    int pos = Below(length + 1);
    int removed = 0;
    std::wstring inserted;
    switch (Below(6)) {
      case 0:  // typing one character, often where the last one went
        if (Below(3) != 0) pos = std::min(m_LastTyped, length);
        inserted.assign(1, kAlphabet[Below(sizeof(kAlphabet) / sizeof(kAlphabet[0]))]);
        m_LastTyped = pos + 1;
        break;
      case 1: inserted.assign(1, kAlphabet[Below(sizeof(kAlphabet) / sizeof(kAlphabet[0]))]); break;
      case 2:  // backspace or delete
        removed = pos < length ? 1 : 0;
        break;
      case 3:  // a selection deleted
        removed = Below(length - pos + 1);
        break;
      case 4:  // a paste, often over several lines
        inserted = RandomRun(30);
        break;
      default:  // a selection replaced
        removed = Below(std::min(length - pos, 20) + 1);
        inserted = RandomRun(12);
        break;
    }
    if (length > 400) {  // keep the text short enough to compare in full
      pos = 0;
      removed = length / 2;
    }
    m_Layout.Replace(m_Text, pos, removed, inserted.data(), static_cast<int>(inserted.size()));
  }

  void Reset(bool wrap, int width) {
    m_Wrap = wrap;
    m_Width = width;
    m_Layout.Reset(&m_Font, m_Text, wrap, width);
  }

  // Why the kept layout and the walk differ, or empty. Cells first: reading the lines settles
  // the shift typing leaves waiting.
  std::string Difference(bool allCells, bool lines) {
    const int wrapFlag = m_Wrap ? TextFlagWordWrap : 0;
    const int aligns[] = {0,
                          TextFlagCenter,
                          TextFlagRight | TextFlagMiddle,
                          TextFlagLeft | TextFlagBottom,
                          TextFlagCenter | TextFlagMiddle};
    const int length = static_cast<int>(m_Text.size());
    const bool endsInFeed = m_Text.empty() || m_Text.back() == L'\n';
    for (int align : aligns) {
      const Rect<int> rect(Below(7) - 3, Below(7) - 3, m_Width, Below(200) - 20);
      std::vector<int> indices;
      if (allCells) {
        for (int i = -1; i <= length + 1; ++i) indices.push_back(i);
      } else {
        for (int k = 0; k < 6; ++k) indices.push_back(Below(length + 2));
        indices.push_back(length - 1);
        indices.push_back(length);
      }
      for (bool extra : {false, true}) {
        if (extra && m_Wrap && !endsInFeed) continue;
        const std::wstring walked = extra ? m_Text + L'\n' : m_Text;
        for (int index : indices) {
          Rect<int> a(5, 5, 5, 5), b(5, 5, 5, 5);
          const bool gotA = m_Layout.GetCharRect(m_Text, rect, align, index, extra, a);
          const bool gotB = m_Walk.GetCharRect(&m_Font, walked.c_str(), rect, align | wrapFlag, 0, index, b);
          if (gotA != gotB || (gotB && a != b))
            return "cell " + std::to_string(index) + (extra ? " (extra line feed)" : "") + " flags " +
                   std::to_string(align) + ": " + std::to_string(a.X) + "," + std::to_string(a.Y) + "," +
                   std::to_string(a.Width) + " / " + std::to_string(b.X) + "," + std::to_string(b.Y) + "," +
                   std::to_string(b.Width);
        }
      }
    }
    if (!m_Wrap) {
      Vector<int> a(-1, -1), b(-2, -2);
      m_Layout.GetTextSize(a);
      m_Walk.GetTextSize(&m_Font, m_Text.c_str(), Rect<int>(0, 0, m_Width, 50), 0, 0, b);
      if (a != b) return "sizes " + std::to_string(a.X) + "," + std::to_string(a.Y) + " / " + std::to_string(b.X) +
                         "," + std::to_string(b.Y);
    }
    if (!lines) return std::string();
    CTextRenderLayout fresh;
    fresh.Reset(&m_Font, m_Text, m_Wrap, m_Width);
    const auto& kept = m_Layout.GetLines();
    const auto& want = fresh.GetLines();
    if (kept.size() != want.size()) return "line counts " + std::to_string(kept.size()) + " / " + std::to_string(want.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const auto &a = kept[i], &b = want[i];
      if (a.Start != b.Start || a.Break.Width != b.Break.Width || a.Break.End != b.Break.End ||
          a.Break.Next != b.Break.Next || a.Break.ScanEnd != b.Break.ScanEnd || a.Break.AtNewline != b.Break.AtNewline ||
          a.Break.AtBreak != b.Break.AtBreak)
        return "line " + std::to_string(i) + " differs";
    }
    return std::string();
  }

  std::wstring m_Text;

 private:
  const CFont& m_Font;
  std::mt19937 m_Random;
  CTextRenderLayout m_Layout;
  CTextRender m_Walk;
  bool m_Wrap = false;
  int m_Width = 100;
  int m_LastTyped = 0;
};

struct FontCase {
  const char* name;
  std::string xml;
};

TEST(TextRenderLayout, RandomEditsMatchTheFullLayout) {
  const FontCase fonts[] = {{"layout font", wz::test::LayoutFontXml()},
                            {"plain font", PlainFontXml()},
                            {"kerned font", KernedFontXml()}};
  for (const FontCase& f : fonts) {
    CFont font(L"model");
    ASSERT_TRUE(wz::test::LoadFont(font, f.xml)) << f.name;
    for (unsigned seed = 1; seed <= 4; ++seed) {
      LayoutModel model(font, seed * 7919u);
      const bool wrapFirst = seed % 2 == 0;
      model.Reset(wrapFirst, 60);
      for (int step = 0; step < 1500; ++step) {
        if (step % 300 == 299) {
          // A width change lays the text out again; word wrap goes on and off.
          const bool wrap = model.Below(2) == 1;
          model.Reset(wrap, model.Below(160) - 5);
        }
        model.Edit();
        const std::string why = model.Difference(step % 100 == 0, step % 3 == 0);
        ASSERT_TRUE(why.empty()) << f.name << ", seed " << seed << ", step " << step << ": " << why;
      }
    }
  }
}

TEST(TextRenderLayout, TypingIntoOneLineMovesOnlyWhatFollows) {
  CFont font(L"model");
  ASSERT_TRUE(wz::test::LoadFont(font, wz::test::LayoutFontXml()));
  std::wstring text = L"AB\nCD\nEF";
  CTextRenderLayout layout;
  layout.Reset(&font, text, false, 0);
  const wchar_t typed = L'i';
  layout.Replace(text, 3, 0, &typed, 1);
  ASSERT_EQ(text, L"AB\niCD\nEF");
  const auto& lines = layout.GetLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Start, 0);
  EXPECT_EQ(lines[1].Start, 3);
  EXPECT_EQ(lines[1].Break.Width, 23);  // "i" 3, "C" and "D" 10 each
  EXPECT_EQ(lines[2].Start, 7);
  Vector<int> size;
  layout.GetTextSize(size);
  EXPECT_EQ(size, Vector<int>(23, 36));  // rows at 0, 12, 24, each 12 high
}

TEST(TextRenderLayout, ChangedGlyphsAskForANewLayout) {
  CFont font(L"model");
  ASSERT_TRUE(wz::test::LoadFont(font, wz::test::LayoutFontXml()));
  CTextRenderLayout layout;
  layout.Reset(&font, L"AB", false, 0);
  EXPECT_TRUE(layout.IsFor(&font, false, 0));
  EXPECT_TRUE(layout.IsFor(&font, false, 50)) << "the width only matters with word wrap";
  EXPECT_FALSE(layout.IsFor(&font, true, 0));
  ASSERT_TRUE(wz::test::LoadFont(font, PlainFontXml()));
  EXPECT_FALSE(layout.IsFor(&font, false, 0));
  const CFont copy(font);
  EXPECT_NE(copy.GetGlyphGeneration(), font.GetGlyphGeneration());
  EXPECT_EQ(copy.GetGlyph(L'A')->Width, font.GetGlyph(L'A')->Width);
  EXPECT_NE(copy.GetGlyph(L'A'), font.GetGlyph(L'A')) << "a copy looks up its own glyphs";
}

}  // namespace
