/*
 * Loads fonts from small XML property texts and checks the metrics, glyphs, kerning and string
 * widths that result. One sample font serves the metric, width and corruption tests, while the
 * others write a short XML of their own around the single rule they check. Bad input is held to
 * two outcomes: a faulty character or kerning value costs only that entry, while a faulty metric
 * or a missing data element refuses the whole load. Tests of reported faults open a log capture
 * before loading and look for the exact line.
 */
#include "framework/graphics/Font.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/core/Settings.h"
#include "tests/graphics/TestFonts.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::graphics::CFont;
using wz::test::LoadFont;

// Codes 65, 66 and 86 are A, B and V. V has no Width on purpose, and three kerning entries stand
// against two values, so the defaults and the too short pair are covered as well. The expected
// numbers in several tests are worked out from this text, so a change here moves them too.
const char* const kFontXml =
    "<data>"
    "<Font KernPairs=\"AB VA A\" KernData=\"-2 3\" Padding=\"1 2 3 4\" Space=\"7\" PixHeight=\"20\""
    " Baseline=\"10\" SymbolGap=\"1\" LineGap=\"5\"/>"
    "<Char Code=\"65\" Rect=\"0 0 9 19\" Width=\"10\"/>"
    "<Char Code=\"66\" Rect=\"10 0 21 19\" Width=\"12\"/>"
    "<Char Code=\"86\" Rect=\"22 0 30 19\"/>"
    "</data>";

TEST(Font, PropertiesFillMetricsGlyphsAndKerning) {
  CFont font(L"main");
  ASSERT_TRUE(LoadFont(font, kFontXml));
  // Padding is written left, top, right, bottom and kept left, right, top, bottom.
  EXPECT_EQ(font.GetPadding(CFont::PaddingLeft), 1);
  EXPECT_EQ(font.GetPadding(CFont::PaddingTop), 2);
  EXPECT_EQ(font.GetPadding(CFont::PaddingRight), 3);
  EXPECT_EQ(font.GetPadding(CFont::PaddingBottom), 4);
  // The top and bottom padding come off the height in the file: 20 - 2 - 4 = 14.
  EXPECT_EQ(font.GetPixHeight(), 20 - 2 - 4);
  // The baseline is taken from the reduced height, not from the 20 in the file: 14 - 10 = 4.
  EXPECT_EQ(font.GetBaseline(), 14 - 10);
  EXPECT_EQ(font.GetSpaceWidth(), 7);
  EXPECT_EQ(font.GetSymbolGap(), 1);
  EXPECT_EQ(font.GetLineSpacing(), 5);

  const wz::graphics::Glyph* b = font.GetGlyph(L'B');
  ASSERT_NE(b, nullptr);
  // x1 y1 x2 y2: the width has no +1, the height has.
  EXPECT_EQ(b->Rect, wz::misc::Rect<int>(10, 0, 11, 20));
  EXPECT_EQ(b->Width, 12);
  // A pair is stored with its second character and looked up by the one before it, so "AB" with -2
  // sits in B under A. A pair that was not listed gives 0.
  EXPECT_EQ(b->GetKerning(L'A'), -2);
  EXPECT_EQ(b->GetKerning(L'V'), 0);
  // "VA" is kept by the A; "A" alone is too short to be a pair.
  EXPECT_EQ(font.GetGlyph(L'A')->GetKerning(L'V'), 3);
  EXPECT_EQ(font.GetGlyph(L'A')->Kerning.size(), 1u);
  // An absent width keeps the new record's 0.
  EXPECT_EQ(font.GetGlyph(L'V')->Width, 0);
  EXPECT_EQ(font.GetGlyph(L'C'), nullptr);
}

// Values are matched to pairs by position, so "AB" takes the 4 and "BA" has none left.
TEST(Font, MissingKernValuesCountAsZero) {
  CFont font(L"f");
  ASSERT_TRUE(LoadFont(font,
                       "<data><Font KernPairs=\"AB BA\" KernData=\"4\"/>"
                       "<Char Code=\"65\" Rect=\"0 0 1 1\" Width=\"5\"/><Char Code=\"66\" Rect=\"0 0 1 1\" Width=\"5\"/>"
                       "</data>"));
  EXPECT_EQ(font.GetGlyph(L'B')->GetKerning(L'A'), 4);
  // GetKerning also gives 0 for an unknown pair, so only the count shows that the pair was really
  // recorded.
  ASSERT_EQ(font.GetGlyph(L'A')->Kerning.count(L'B'), 1u);
  EXPECT_EQ(font.GetGlyph(L'A')->GetKerning(L'B'), 0);
}

// Each character with a glyph adds its width and the symbol gap of 1, the last one included, plus
// its kerning against the character before it. "VA" gives 0 + 1 + 10 + 1 + 3 = 15.
TEST(Font, StringWidthAddsGapsAndKerning) {
  CFont font(L"main");
  ASSERT_TRUE(LoadFont(font, kFontXml));
  struct Case {
    const wchar_t* text;
    unsigned width;
  } const cases[] = {
      {L"", 0},
      {L"A", 10 + 1},
      {L"AB", 10 + 1 + 12 + 1 - 2},  // B after A is kerned by -2
      {L"BA", 12 + 1 + 10 + 1},
      {L"VA", 0 + 1 + 10 + 1 + 3},
      {L"AxB", 10 + 1 + 12 + 1},  // x has no glyph: it adds nothing and breaks the pair
      {L"x", 0},
      {L"A\nB", 10 + 1 + 12 + 1},  // one line: the newline adds nothing
  };
  for (const Case& c : cases) EXPECT_EQ(font.GetStringWidth(c.text), c.width) << std::wstring(c.text).c_str();
}

TEST(Font, StringWidthIsNeverNegative) {
  CFont font(L"f");
  ASSERT_TRUE(LoadFont(font,
                       "<data><Font KernPairs=\"AB\" KernData=\"-50\"/>"
                       "<Char Code=\"65\" Rect=\"0 0 1 1\" Width=\"5\"/><Char Code=\"66\" Rect=\"0 0 1 1\" Width=\"5\"/>"
                       "</data>"));
  // The plain sum would be 5 + 5 - 50 = -40, which would wrap to a huge number in an unsigned
  // result; the width stops at 0.
  EXPECT_EQ(font.GetStringWidth(L"AB"), 0u);
}

// A bad character entry is skipped with a log line; the rest of the font loads.
TEST(Font, BadCharacterEntriesAreSkipped) {
  // The values fail in different ways: not a number, outside 16 bits, negative, absent, too few or
  // too many numbers, a right edge left of the left one, and a number too big for an int.
  struct Case {
    const char* entry;
    const wchar_t* logged;
  } const cases[] = {
      {"<Char Code=\"x\" Rect=\"0 0 1 1\"/>", L"Font 'f': character skipped, bad value 'x' of \"Code\""},
      {"<Char Code=\"70000\" Rect=\"0 0 1 1\"/>", L"Font 'f': character skipped, bad value '70000' of \"Code\""},
      {"<Char Code=\"-1\" Rect=\"0 0 1 1\"/>", L"Font 'f': character skipped, bad value '-1' of \"Code\""},
      {"<Char Rect=\"0 0 1 1\"/>", L"Font 'f': character skipped, bad value '' of \"Code\""},
      {"<Char Code=\"67\" Rect=\"0 0 1\"/>", L"Font 'f': character skipped, bad value '0 0 1' of \"Rect\""},
      {"<Char Code=\"67\" Rect=\"5 0 1 1\"/>", L"Font 'f': character skipped, bad value '5 0 1 1' of \"Rect\""},
      {"<Char Code=\"67\" Rect=\"0 0 1 1 9\"/>", L"Font 'f': character skipped, bad value '0 0 1 1 9' of \"Rect\""},
      {"<Char Code=\"67\" Rect=\"0 0 99999999999 1\"/>",
       L"Font 'f': character skipped, bad value '0 0 99999999999 1' of \"Rect\""},
      {"<Char Code=\"67\" Rect=\"0 0 1 1\" Width=\"wide\"/>",
       L"Font 'f': character skipped, bad value 'wide' of \"Width\""},
  };
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    CFont font(L"f");
    // The good A comes after the bad entry, so finding it proves that reading went on past the
    // fault.
    const std::string xml = std::string("<data><Font Space=\"3\"/>") + c.entry +
                            "<Char Code=\"65\" Rect=\"0 0 1 1\" Width=\"4\"/></data>";
    ASSERT_TRUE(LoadFont(font, xml)) << c.entry;
    EXPECT_EQ(font.GetGlyphs().size(), 1u) << c.entry;
    EXPECT_EQ(font.GetGlyph(L'A')->Width, 4) << c.entry;
    EXPECT_TRUE(log.Contains(L"graphics", 30, c.logged)) << c.entry;
  }
}

// The font is loaded twice: first with good values, then with a bad metric and a different
// character. The old height, gap and A must remain and B must not appear, so nothing of a refused
// file may reach the font.
TEST(Font, BadMetricsRefuseTheFileAndKeepTheFont) {
  struct Case {
    const char* font;
    const wchar_t* logged;
  } const cases[] = {
      {"<Font Padding=\"1 2 3\"/>", L"Font 'f': bad value '1 2 3' of \"Padding\""},
      {"<Font Padding=\"a b c d\"/>", L"Font 'f': bad value 'a b c d' of \"Padding\""},
      {"<Font PixHeight=\"12px\"/>", L"Font 'f': bad value '12px' of \"PixHeight\""},
      {"<Font Space=\"1e9\"/>", L"Font 'f': bad value '1e9' of \"Space\""},
      {"<Font LineGap=\"2147483648\"/>", L"Font 'f': bad value '2147483648' of \"LineGap\""},
  };
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    CFont font(L"f");
    ASSERT_TRUE(LoadFont(font, "<data><Font PixHeight=\"9\" LineGap=\"2\"/><Char Code=\"65\" Rect=\"0 0 1 1\"/></data>"));
    EXPECT_FALSE(LoadFont(font, std::string("<data>") + c.font + "<Char Code=\"66\" Rect=\"0 0 1 1\"/></data>"));
    EXPECT_TRUE(log.Contains(L"graphics", 30, c.logged)) << c.font;
    EXPECT_EQ(font.GetPixHeight(), 9);
    EXPECT_EQ(font.GetLineSpacing(), 2);
    EXPECT_NE(font.GetGlyph(L'A'), nullptr);
    EXPECT_EQ(font.GetGlyph(L'B'), nullptr);
  }
}

TEST(Font, FileWithoutDataIsRefused) {
  wz::test::LogCapture log;
  CFont font(L"f");
  EXPECT_FALSE(LoadFont(font, "<Font PixHeight=\"9\"/>"));
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"Font 'f': the properties file has no \"data\" element"));
}

// Unlike a missing value, which counts as 0, an unreadable one leaves its pair out. It still uses
// up its position, so "BA" gets the 6.
TEST(Font, KernValueThatIsNotANumberDropsOnlyThatPair) {
  wz::test::LogCapture log;
  CFont font(L"f");
  ASSERT_TRUE(LoadFont(font,
                       "<data><Font KernPairs=\"AB BA\" KernData=\"x 6\"/>"
                       "<Char Code=\"65\" Rect=\"0 0 1 1\"/><Char Code=\"66\" Rect=\"0 0 1 1\"/></data>"));
  EXPECT_TRUE(font.GetGlyph(L'B')->Kerning.empty());
  EXPECT_EQ(font.GetGlyph(L'A')->GetKerning(L'B'), 6);
  EXPECT_TRUE(log.Contains(L"graphics", 30, L"Font 'f': kerning pair 'AB' skipped, bad value 'x'"));
}

// Truncated and randomly damaged properties files never crash the reader.
TEST(Font, CorruptPropertiesFilesNeverCrash) {
  const std::string valid = wz::test::XmlDecl(kFontXml);
  std::mt19937 random(1234);
  // The cut runs up to and including the full size, so the last round loads the undamaged text.
  for (std::size_t cut = 0; cut <= valid.size(); ++cut) {
    CFont font(L"f");
    wz::core::CSettings tree;
    if (tree.LoadXmlString(valid.substr(0, cut))) font.LoadProperties(tree);
    (void)font.GetStringWidth(L"ABVA");
  }
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = valid;
    const int hits = 1 + static_cast<int>(random() % 6);
    // One to six bytes are overwritten, possibly the same one twice. The fixed seed gives the same
    // damage on every run, so a failure can be repeated.
    for (int h = 0; h < hits; ++h) damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    CFont font(L"f");
    wz::core::CSettings tree;
    // The result is ignored because either answer is acceptable here. The width is then measured
    // even after a refusal, since the font must stay usable whatever was loaded.
    if (tree.LoadXmlString(damaged)) font.LoadProperties(tree);
    (void)font.GetStringWidth(L"ABVA");
  }
}

}  // namespace
