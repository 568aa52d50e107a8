// The label widget: justification words and values, the font scale, measuring and resizing to
// the text, string-table references, loading from garbled elements, and the text drawn on the
// offscreen device at a font scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/gui/LabelWidget.h"
#include "tests/core/TempFolder.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CLabelWidget;
using wz::gui::CLabelWidgetPtrT;
using wz::misc::Vector;

// The layout font of the text-layout tests: "A" to "Z" 10 wide, line height 12.
class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(wz::test::LoadFont(font, wz::test::LayoutFontXml())); }
  // A label loaded from `element` (the child "label" of the parsed text) with no templates.
  CLabelWidgetPtrT Loaded(const std::string& xml) {
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, xml));
    CLabelWidgetPtrT label(new CLabelWidget());
    label->Load(tree.GetChild(L"label"), wz::core::CSettingsGroup::GetEmptyGroup());
    return label;
  }
  wz::graphics::CFont font{L"layout"};
};

TEST_F(LabelTest, JustificationWordsAndValuesGiveTheTextFlags) {
  const struct {
    const char* attribute;
    int flags;
  } words[] = {
      {" justification=\"center\"", 0x40 | 0x200},
      {" justification=\"right bottom\"", 0x80 | 0x400},
      {" justification=\"bottom, right\"", 0x80 | 0x400},
      {" justification=\"left\"", 0x20},
      {" justification=\"top center\"", 0x40 | 0x100},
      {" justification=\"left right top bottom\"", 0x20 | 0x100},
      {" justification=\"middle\"", 0},
      {"", 0},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.attribute);
    EXPECT_EQ(Loaded(std::string("<label") + w.attribute + "/>")->GetJustification(), w.flags);
  }

  const struct {
    int h, v, flags;
  } values[] = {
      {CLabelWidget::JustifyCenterH, CLabelWidget::JustifyTop, 0x40 | 0x100},
      {CLabelWidget::JustifyRight, CLabelWidget::JustifyBottom, 0x80 | 0x400},
      {CLabelWidget::JustifyLeft, CLabelWidget::JustifyCenterV, 0x20 | 0x200},
      {5, -7, 0},
  };
  CLabelWidget label;
  for (const auto& v : values) {
    label.SetJustifications(v.h, v.v);
    EXPECT_EQ(label.GetJustification(), v.flags) << v.h << " " << v.v;
  }
}

TEST_F(LabelTest, TheFontScaleStaysWithinItsRangeAndBecomesTheMatrix) {
  CLabelWidget label;
  const float cases[][2] = {{0.05f, 0.1f}, {500.0f, 100.0f}, {2.0f, 2.0f}, {-3.0f, 0.1f}, {100.0f, 100.0f}};
  for (const auto& c : cases) {
    label.SetFontScale(c[0]);
    EXPECT_FLOAT_EQ(label.GetFontScale(), c[1]) << c[0];
  }
  label.SetFontScale(2.0f);
  label.Update();
  EXPECT_EQ(label.GetRotation(), wz::misc::MatrixScale(2.0f, 2.0f));

  // "label_font_scale" counts only above 0.001; an absent or tiny one keeps the scale.
  EXPECT_FLOAT_EQ(Loaded("<label label_font_scale=\"3\"/>")->GetFontScale(), 3.0f);
  EXPECT_FLOAT_EQ(Loaded("<label label_font_scale=\"0.001\"/>")->GetFontScale(), 1.0f);
  EXPECT_FLOAT_EQ(Loaded("<label label_font_scale=\"1000\"/>")->GetFontScale(), 100.0f);
}

TEST_F(LabelTest, MeasuresItsTextPlusInsetsAndResizesToIt) {
  CLabelWidgetPtrT label(new CLabelWidget(&font, L"ABC", L"l", 0, 0));
  label->SetInsets(wz::gui::FloatInsets(2, 3, 4, 5));
  // Three 10-wide letters on one 12-high line.
  EXPECT_EQ(label->GetPreferredSize(), Vector<float>(30 + 5, 12 + 9));

  label->SetSize(200, 100);
  label->ResizeToFitText(false);  // only grows
  EXPECT_EQ(label->GetSize(), Vector<float>(200, 100));
  label->SetSize(10, 100);
  label->ResizeToFitText(false);
  EXPECT_EQ(label->GetSize(), Vector<float>(35, 100));
  label->SetSize(200, 100);
  label->ResizeToFitText(true);  // shrinks
  EXPECT_EQ(label->GetSize(), Vector<float>(35, 21));

  // An empty text measures its insets alone on one line. On several lines the height runs down
  // to the layout's box of the last character, which for an empty text is the rectangle's top
  // left corner, below the top inset: that inset counts twice.
  label->SetText(L"");
  EXPECT_EQ(label->GetPreferredSize(), Vector<float>(5, 9));
  label->SetMultiLine(true);
  label->SetSize(100, 50);
  EXPECT_EQ(label->GetPreferredSize(), Vector<float>(100, 4 + 4 + 5));

  // Several lines: the width of the text rectangle, the height down to the last character's
  // cell (third line at 24, cell 10 high); one line when the words fit.
  label->SetInsets(wz::gui::FloatInsets());
  label->SetSize(25, 100);
  label->SetText(L"AB AB AB");
  EXPECT_EQ(label->GetPreferredSize(), Vector<float>(25, 2 * 12 + 10));
  label->SetSize(100, 100);
  EXPECT_EQ(label->GetPreferredSize(), Vector<float>(100, 10));

  // Without a font nothing is measured and the size stays.
  CLabelWidget bare;
  bare.SetText(L"ABC");
  bare.SetSize(7, 8);
  EXPECT_EQ(bare.GetPreferredSize(), Vector<float>(0, 0));
  bare.ResizeToFitText(false);
  EXPECT_EQ(bare.GetSize(), Vector<float>(7, 8));
}

TEST_F(LabelTest, StringTableReferencesShowTheirEntry) {
  wz::test::TempFolder folder;
  {
    std::FILE* f = std::fopen((folder / "strings.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings><string id=\"240\">BAC</string></strings>", f);
    std::fclose(f);
  }
  wz::misc::CStringTable& table = wz::misc::CStringTable::Instance();
  const std::wstring before = table.GetFileName();
  table.SetFileName(folder.Wide("strings.xml"));
  {
    CLabelWidget label(&font, L"$240", L"l", 0, 0);
    EXPECT_EQ(label.GetText(), L"BAC");
    EXPECT_EQ(label.GetPreferredSize().X, 30.0f);
    CLabelWidgetPtrT loaded = Loaded("<label text=\"$240\"/>");
    EXPECT_EQ(loaded->GetText(), L"BAC");
  }
  table.SetFileName(before);
}

TEST_F(LabelTest, GarbledElementsLoadWithoutHarm) {
  const char* elements[] = {
      "<label text=\"\" label_template=\"none\" x=\"abc\" y=\"1e999\" color=\"#zz\" multi_string_flag=\"maybe\"/>",
      "<label label_font_scale=\"nan\" justification=\"\xC3\xA9\"/>",
      "<label label_font_scale=\"-1e38\" layer=\"-5\" width=\"x\"/>",
      "<label text=\"$99999999999\" label_font_scale=\"1e39\"/>",
  };
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    CLabelWidgetPtrT label = Loaded(element);
    EXPECT_GE(label->GetFontScale(), 0.1f);
    EXPECT_LE(label->GetFontScale(), 100.0f);
    label->Update();
  }
}

// Drawing on the offscreen device.
class LabelDraw : public wz::test::GuiDrawTest {};

TEST_F(LabelDraw, AScaledLabelLaysOutInTheDividedRectangleAndFillsItsWidth) {
  // 200 wide at scale 2: right-justified "ABC" ends at 100 in the layout, at 200 on the screen.
  CLabelWidgetPtrT label(new CLabelWidget(&font, L"ABC", L"l", 0, 0));
  label->SetSize(200, 40);
  label->SetJustifications(CLabelWidget::JustifyRight, CLabelWidget::JustifyTop);
  label->SetFontScale(2.0f);
  label->Update();
  Frame([&] { label->Draw(*renderer); });
  // The text starts at 70 of the 100-unit layout rectangle; doubled, "A" covers 140..156, "B"
  // 160..176 and "C" 180..196, 16 rows high.
  EXPECT_EQ(LitInRow(4, 140, 156), 16);
  EXPECT_EQ(LitInRow(4, 156, 160), 0);
  EXPECT_EQ(LitInRow(4, 180, 196), 16);
  EXPECT_EQ(LitInRow(4, 196, 256), 0);
  EXPECT_EQ(LitInRow(4, 0, 140), 0);
  EXPECT_NE(At(185, 15), 0u);
  EXPECT_EQ(At(185, 17), 0u);

  // At scale 1 the same label puts the text at its right edge: 170..200.
  label->SetFontScale(1.0f);
  label->Update();
  Frame([&] { label->Draw(*renderer); });
  EXPECT_EQ(LitInRow(4, 190, 198), 8);
  EXPECT_EQ(LitInRow(4, 200, 256), 0);
}

// A text wider than its label is drawn smaller, whole, inside the label's width; one that fits
// keeps its size; a multi-line label wraps instead.
TEST_F(LabelDraw, AFittedTextIsDrawnWholeInsideItsWidth) {
  const struct {
    const wchar_t* text;  // 10 pixels a letter
    float width;
    float scale;  // the scale it is drawn at
  } cases[] = {
      {L"ABC", 100, 1.0f},
      {L"ABCABC", 60, 1.0f},
      {L"ABCABCABCA", 50, 50.0f / 101.0f},
      {L"ABCABCABCABCABCABCAB", 64, 64.0f / 201.0f},
      {L"ABCABCABCABCABCABCAB", 150, 150.0f / 201.0f},
  };
  for (const auto& c : cases) {
    const std::string name = wz::misc::WideToUtf8(c.text) + " in " + std::to_string(c.width);
    CLabelWidgetPtrT label(new CLabelWidget(&font, c.text, L"l", 0, 0));
    label->SetSize(c.width, 20);
    label->SetFontScale(3.0f);  // whatever it was
    label->FitFontScaleToWidth();
    EXPECT_FLOAT_EQ(label->GetFontScale(), c.scale) << name;
    label->Update();
    Frame([&] { label->Draw(*renderer); });
    // The last letter's 8-pixel cell, at the scale.
    const float letters = static_cast<float>(std::wcslen(c.text) - 1) * 10.0f;
    const int lastFrom = static_cast<int>(letters * c.scale);
    const int lastTo = static_cast<int>(std::ceil((letters + 8.0f) * c.scale)) + 1;
    int beyond = 0;
    int last = 0;
    const int right = static_cast<int>(c.width);
    for (int y = 0; y < 20; ++y) {
      beyond += LitInRow(y, right, 256);
      last += LitInRow(y, lastFrom, lastTo);
    }
    EXPECT_EQ(beyond, 0) << name << ": drawn past the label";
    EXPECT_GT(last, 0) << name << ": the last letter is not drawn";
  }
  CLabelWidgetPtrT lines(new CLabelWidget(&font, L"ABC ABC ABC", L"l", 0, 0));
  lines->SetMultiLine(true);
  lines->SetSize(40, 60);
  lines->FitFontScaleToWidth();
  EXPECT_FLOAT_EQ(lines->GetFontScale(), 1.0f);
}

// Fitted with a smallest scale: a text is shrunk to fit down to that scale; one that would need
// less is cut to the longest start that fits there, followed by the ellipsis, and drawn at that
// scale. A "$" shown stays a "$" (not a string-table reference); a multi-line label wraps instead.
TEST_F(LabelDraw, AFittedTextIsCutWithAnEllipsisBelowTheSmallestScale) {
  // 10 pixels a character, the ellipsis and "$" too.
  wz::graphics::CFont cutFont;
  ASSERT_TRUE(wz::test::LoadFont(
      cutFont, "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" SymbolGap=\"0\" "
               "LineGap=\"2\"/><Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"10\"/>"
               "<Char Code=\"66\" Rect=\"8 0 16 7\" Width=\"10\"/><Char Code=\"67\" Rect=\"16 0 24 7\" Width=\"10\"/>"
               "<Char Code=\"36\" Rect=\"0 0 8 7\" Width=\"10\"/><Char Code=\"8230\" Rect=\"0 0 8 7\" Width=\"10\"/>"
               "</data>"));
  std::wstring thousand;
  for (int i = 0; i < 1000; ++i) thousand += L"ABC";
  // The label is 50 wide and the smallest scale 0.5: a text of width w fits at 0.5 when
  // (w + 1) * 0.5 <= 50, so up to 99 pixels: eight letters and the ellipsis.
  const struct {
    const char* name;
    std::wstring text;  // as set (string-table references expand)
    bool multiLine;
    std::wstring shown;
    float scale;
    bool cut;
  } cases[] = {
      {"fits as it is", L"ABCAB", false, L"ABCAB", 1.0f, false},
      {"shrunk, whole", L"ABCABCABC", false, L"ABCABCABC", 50.0f / 91.0f, false},
      {"one letter too many", L"ABCABCABCA", false, L"ABCABCAB\u2026", 0.5f, true},
      {"three thousand letters", thousand, false, L"ABCABCAB\u2026", 0.5f, true},
      {"a dollar shown", L"$$ABCABCABCA", false, L"$ABCABCA\u2026", 0.5f, true},
      {"several lines", L"ABCABCABCABC", true, L"ABCABCABCABC", 1.0f, false},
  };
  for (const auto& c : cases) {
    CLabelWidgetPtrT label(new CLabelWidget(&cutFont, c.text, L"l", 0, 0));
    label->SetMultiLine(c.multiLine);
    label->SetSize(50, 20);
    label->SetFontScale(3.0f);  // whatever it was
    EXPECT_EQ(label->FitOrCutToWidth(0.5f), c.cut) << c.name;
    EXPECT_EQ(label->GetText(), c.shown) << c.name;
    EXPECT_FLOAT_EQ(label->GetFontScale(), c.scale) << c.name;
    if (!c.multiLine) {
      EXPECT_LE(label->GetPreferredSize().X * label->GetFontScale(), 50.0f) << c.name << ": inside the label";
    }
  }
}

TEST_F(LabelDraw, BackgroundBorderAndColourDraw) {
  CLabelWidgetPtrT label(new CLabelWidget(&font, L"A", L"l", 0, 0));
  label->SetSize(40, 20);
  label->SetJustifications(CLabelWidget::JustifyCenterH, CLabelWidget::JustifyCenterV);
  label->SetBackgroundColor(wz::graphics::Color(0, 0, 255, 255));
  label->SetBorder(true);
  label->SetColor(wz::graphics::Color(255, 0, 255, 255));  // modulates the text and its background
  label->SetOffset(10, 10);
  label->Update();
  Frame([&] { label->Draw(*renderer); });
  // The glyph, tinted by the widget colour, in the middle: x 25..33 of the screen.
  EXPECT_EQ(At(29, 20), 0xFF00FFu);
  // The line box (the advance, 25..35) is blue beside the glyph; the border is in the widget colour.
  EXPECT_EQ(At(34, 20), 0x0000FFu);
  EXPECT_EQ(At(24, 20), 0u);
  EXPECT_EQ(At(30, 10), 0xFF00FFu);
  EXPECT_EQ(At(10, 20), 0xFF00FFu);
  EXPECT_EQ(At(5, 5), 0u);
}

}  // namespace
