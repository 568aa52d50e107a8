// The edit widget against plain models, thousands of seeded random operations (typing, deleting,
// multi-line pastes, replaced selections, cuts, undo and redo, texts set from outside, limits,
// justifications and sizes): after every operation its history must equal a history of full text
// copies kept the plain way, and its caret and bars must equal those of an edit built afresh with
// the same text, caret and scroll (whose layout is made from scratch).
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>

#include "framework/core/Settings.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/LabelWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CEditWidget;
using wz::gui::CEditWidgetPtrT;
using wz::gui::FloatInsets;
using wz::misc::Vector;

enum : int {
  ModelShift = CEditWidget::ShiftPressed,
  ModelControl = CEditWidget::ControlPressed,
};

// Printable ASCII 10 wide with a narrow "i" and kerned "AV", so that neighbours matter.
std::string ModelFontXml() {
  std::string xml =
      "<data><Font KernPairs=\"AV iA\" KernData=\"-3 2\" Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"10\""
      " Baseline=\"2\" SymbolGap=\"1\" LineGap=\"2\"/>";
  for (int c = 33; c < 127; ++c)
    xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 8 7\" Width=\"" + (c == 'i' ? "4" : "10") + "\"/>";
  xml += "<Char Code=\"233\" Rect=\"0 0 8 7\" Width=\"9\"/>";
  return xml + "</data>";
}

const char* const kModelTemplates =
    "<t><edit_template id=\"e\" font=\"f\" back_image=\"back\" cursor_image=\"caret\">"
    "<insets left=\"5\" right=\"4\" top=\"3\" bottom=\"5\"/>"
    "<horizontal_scroll scroll_template=\"h\"/><vertical_scroll scroll_template=\"v\"/></edit_template>"
    "<scroll_template id=\"h\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\" vertical=\"false\"/>"
    "<scroll_template id=\"v\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\" vertical=\"true\"/></t>";

// Letters, a narrow one, kerned ones, blanks, line feeds, one beyond ASCII and one without glyph.
const wchar_t kModelChars[] = {L'A', L'V', L'i', L'b', L' ', L' ', L'\n', L'.', static_cast<wchar_t>(233),
                               static_cast<wchar_t>(0x416), L'x', L'A', L'i'};

// The history as it was kept before: a copy of every state.
struct PlainHistory {
  std::deque<std::wstring> texts;
  std::size_t pos = 0;
  void Push(const std::wstring& text) {
    if (!texts.empty() && pos >= 1 && texts[pos - 1] == text) return;
    if (texts.size() > CEditWidget::kHistoryLimit) {
      texts.pop_front();
      if (pos > 0) --pos;
    }
    texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(pos), texts.end());
    texts.push_back(text);
    pos = texts.size();
  }
};

class EditModelTest : public wz::test::GuiDrawTest {
 protected:
  EditModelTest() : GuiDrawTest(256, 128) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    CEditWidget::SetClipboard(CEditWidget::Clipboard{[this](std::wstring& text) {
                                                       text = clipboard;
                                                       return true;
                                                     },
                                                     [this](const std::wstring& text) {
                                                       clipboard = text;
                                                       return true;
                                                     }});
    owner->SetSize(400, 300);
    resources.reset(new wz::test::GuiResources(renderer.get()));
    ASSERT_TRUE(resources->ok);
    resources->AddFont("f", ModelFontXml(), 8, 8);
    resources->AddTexture("back", 100, 46, 0xFF000040u);
    resources->AddTexture("caret", 2, 10, 0xFFFF0000u);
    resources->AddTexture("track", 16, 16, 0xFF303030u);
    resources->AddTexture("thumb", 64, 16, 0xFF00FF00u);
    resources->AddTexture("arrow", 64, 16, 0xFF808080u);
  }
  void TearDown() override {
    CEditWidget::ResetClipboard();
    owner = nullptr;
    resources.reset();
    GuiDrawTest::TearDown();
  }
  CEditWidgetPtrT Loaded(const std::string& attributes) {
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, std::string(kModelTemplates) + "<a edit_template=\"e\" " + attributes + "/>"));
    CEditWidgetPtrT edit(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(), L"", 0, 0));
    owner->AddWidget(edit);
    edit->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    return edit;
  }

  std::wstring clipboard;
  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
  std::unique_ptr<wz::test::GuiResources> resources;
};

TEST_F(EditModelTest, RandomEditsKeepTheHistoryAndMatchAFreshEdit) {
  struct Config {
    const char* attributes;
    bool bothBars;
  } const configs[] = {
      {"multiline=\"true\" horz_scroll=\"true\" vert_scroll=\"true\" width=\"120\" height=\"70\"", true},
      {"horz_scroll=\"true\" vert_scroll=\"true\" width=\"110\" height=\"40\"", true},
      {"multiline=\"true\" vert_scroll=\"true\" width=\"120\" height=\"70\"", false},
  };
  const int justifications[] = {wz::gui::CLabelWidget::JustifyLeft, wz::gui::CLabelWidget::JustifyCenterH,
                                wz::gui::CLabelWidget::JustifyRight};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const Config& config = configs[seed % 3];
    std::mt19937 random(seed * 104729u);
    const auto below = [&random](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto run = [&](int most) {
      std::wstring text;
      for (int n = below(most + 1); n > 0; --n) text += kModelChars[below(sizeof(kModelChars) / sizeof(wchar_t))];
      return text;
    };
    CEditWidgetPtrT edit = Loaded(config.attributes);
    ASSERT_NE(edit->GetFont(), nullptr);
    PlainHistory plain;
    int justification = justifications[0];
    for (int step = 0; step < 700; ++step) {
      const int length = static_cast<int>(edit->GetText().size());
      const bool selection = edit->GetSelectionStart() != edit->GetSelectionEnd();
      const int caret = edit->GetCaret();
      const unsigned limit = edit->GetMaxChars();
      bool pushes = false;
      std::wstring expected;
      bool expectText = false;
      const int kind = below(20);
      std::string what = "op " + std::to_string(kind);
      switch (kind) {
        case 0: case 1: case 2: case 3: case 4: case 5: {  // typing
          const wchar_t c = kModelChars[below(sizeof(kModelChars) / sizeof(wchar_t))];
          pushes = edit->OnChar(c, 0, 0, false);
          break;
        }
        case 6:  // a line feed by Return
          pushes = edit->IsMultiLine() &&
                   (limit == 0 || static_cast<unsigned>(length - (edit->GetSelectionEnd() - edit->GetSelectionStart())) < limit);
          edit->OnKeyDown(0x0D, 0, 0, false);
          break;
        case 7:  // backspace, a word with Control
          pushes = selection || caret > 0;
          edit->OnKeyDown(0x08, below(3) == 0 ? ModelControl : 0, 0, false);
          break;
        case 8:  // delete
          pushes = selection || caret < length;
          edit->OnKeyDown(0x2E, below(3) == 0 ? ModelControl : 0, 0, false);
          break;
        case 9: {  // caret keys, extending with Shift
          const int keys[] = {0x23, 0x24, 0x25, 0x27, 0x25, 0x27};
          edit->OnKeyDown(keys[below(6)], below(2) ? ModelShift : 0, 0, false);
          break;
        }
        case 10:  // a selection
          edit->SelectText(below(length + 1), below(length + 1));
          break;
        case 11:  // a paste, often of several lines, over the selection if any
          clipboard = run(25);
          pushes = true;
          edit->OnKeyDown(0x56, ModelControl, 0, false);
          break;
        case 12:  // a cut
          pushes = true;
          edit->OnKeyDown(0x58, ModelControl, 0, false);
          break;
        case 13: case 14:  // undo
          if (edit->CanUndo()) {
            ASSERT_GE(plain.pos, 2u);
            --plain.pos;
            expected = plain.texts[plain.pos - 1];
            expectText = true;
            pushes = true;
          }
          edit->OnKeyDown(0x5A, ModelControl, 0, false);
          break;
        case 15:  // redo
          if (edit->CanRedo()) {
            ++plain.pos;
            expected = plain.texts[plain.pos - 1];
            expectText = true;
            pushes = true;
          }
          edit->OnKeyDown(0x59, ModelControl, 0, false);
          break;
        case 16:  // a text set from outside
          pushes = true;
          edit->SetText(below(4) == 0 ? std::wstring() : run(60));
          break;
        case 17: {  // a new size (a new text width and height)
          const float w = static_cast<float>(60 + below(120)), h = static_cast<float>(30 + below(80));
          edit->SetSize(w, h);
          // A new size neither measures the bars nor moves the caret by itself: both done again.
          edit->UpdateScrollBars();
          edit->SetCaretPos(edit->GetCaret());
          what += " size " + std::to_string(w) + " x " + std::to_string(h);
          break;
        }
        case 18:  // a justification
          justification = justifications[below(3)];
          edit->SetTextJustification(justification);
          edit->SetCaretPos(edit->GetCaret());
          break;
        default:  // a limit now and then, cut at the next change
          edit->SetMaxChars(below(4) == 0 ? static_cast<unsigned>(below(40)) : 0u);
          break;
      }
      if (expectText && limit != 0 && expected.size() > limit) expected.resize(limit);
      if (expectText) {
        ASSERT_EQ(edit->GetText(), expected) << "seed " << seed << ", step " << step << ", " << what;
      }
      if (pushes) plain.Push(edit->GetText());
      ASSERT_EQ(edit->GetHistoryPos(), plain.pos) << "seed " << seed << ", step " << step << ", " << what;
      ASSERT_TRUE(edit->GetHistory() == plain.texts) << "seed " << seed << ", step " << step << ", " << what;
      ASSERT_EQ(edit->CanUndo(), plain.pos >= 2);
      ASSERT_EQ(edit->CanRedo(), plain.pos < plain.texts.size());

      // The same text, caret and scroll in an edit whose layout is made from scratch.
      CEditWidgetPtrT fresh = Loaded(config.attributes);
      fresh->SetTextJustification(justification);
      fresh->SetSize(edit->GetSize().X, edit->GetSize().Y);
      fresh->SetText(edit->GetText());
      fresh->SetCaretPos(edit->GetCaret());
      const auto& bar = edit->GetVertScroll();
      const auto& freshBar = fresh->GetVertScroll();
      ASSERT_EQ(bar->GetMaxValue(), freshBar->GetMaxValue()) << "seed " << seed << ", step " << step << ", " << what;
      ASSERT_EQ(bar->GetPageSize(), freshBar->GetPageSize()) << "seed " << seed << ", step " << step << ", " << what;
      if (config.bothBars) {
        ASSERT_EQ(edit->GetHorzScroll()->GetMaxValue(), fresh->GetHorzScroll()->GetMaxValue())
            << "seed " << seed << ", step " << step << ", " << what;
        fresh->GetHorzScroll()->SetValue(edit->GetHorzScroll()->GetValue());
        freshBar->SetValue(bar->GetValue());
        // Placed again at the same scroll (a caret may stay where it was when only the bars' range
        // moved): the cell comes from the kept layout here and from a new one there.
        edit->SetCaretPos(edit->GetCaret());
        // A text of glyphless characters only has no cell: the caret stays wherever it was.
        const std::wstring& text = edit->GetText();
        const bool hasCell = text.empty() || text.find_first_not_of(static_cast<wchar_t>(0x416)) != std::wstring::npos;
        if (hasCell) {
          ASSERT_EQ(edit->GetCaretImage()->GetOffset(), fresh->GetCaretImage()->GetOffset())
            << "seed " << seed << ", step " << step << ", " << what << ", caret " << edit->GetCaret() << " text ["
            << std::string(edit->GetText().begin(), edit->GetText().end()) << "] v " << bar->GetValue() << "/"
            << freshBar->GetValue() << " rect " << edit->GetTextRect().Y << "," << edit->GetTextRect().Height << " / "
            << fresh->GetTextRect().Y << "," << fresh->GetTextRect().Height;
        }
      }
      owner->RemoveWidget(fresh.get());
    }
    owner->RemoveWidget(edit.get());
  }
}

}  // namespace
