// The edit widget: typing and its character classes, the limit, the editing and caret keys with
// the clipboard, the undo history, focus, the caret's place and the scrolling that keeps it in
// view, mouse placement and drag selection, the scroll bars, loading (garbled templates
// included), clipped drawing with the selection, long texts, and a focused edit that is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Texture.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/LabelWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::gui::CEditWidget;
using wz::gui::CEditWidgetPtrT;
using wz::gui::FloatInsets;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// The key values are Windows virtual-key codes, in which a letter's code is its uppercase ASCII
// value (KeyA is 0x41). The two modifiers live in the same unscoped enum, so keys and flags both
// convert to the plain int arguments of Key(), and flags can be combined with "|".
enum : int {
  Shift = CEditWidget::ShiftPressed,
  Control = CEditWidget::ControlPressed,
  KeyBackspace = 0x08,
  KeyTab = 0x09,
  KeyReturn = 0x0D,
  KeyPageUp = 0x21,
  KeyEnd = 0x23,
  KeyHome = 0x24,
  KeyLeft = 0x25,
  KeyUp = 0x26,
  KeyRight = 0x27,
  KeyDown = 0x28,
  KeyInsert = 0x2D,
  KeyDelete = 0x2E,
  KeyA = 0x41,
  KeyC = 0x43,
  KeyV = 0x56,
  KeyX = 0x58,
  KeyY = 0x59,
  KeyZ = 0x5A,
};

// Every printable ASCII character and a few beyond: a white 8 x 7 cell advancing 10; line
// height 10, lines 12 apart.
std::string EditFontXml() {
  // The blank has no Char element of its own: Space="10" gives it the same advance as a glyph.
  // Character n of an unscrolled, left-justified line therefore starts at 10 * n, and the line
  // pitch is PixHeight 10 + LineGap 2 = 12. Nearly all positions expected below rest on these two
  // numbers.
  std::string xml =
      "<data><Font Padding=\"0 0 0 0\" Space=\"10\" PixHeight=\"10\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
  for (int c = 33; c < 127; ++c) xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
  // Three codes beyond ASCII: one letter and two punctuation marks, for the typing cases and for
  // the word ends tested with Control.
  for (int c : {0xAB, 0xBB, 0xE9}) xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
  return xml + "</data>";
}

// Runs an edit inside a recording owner, on a 256 x 128 target, with a clipboard that is only a
// string in the fixture. Edit() builds and adopts the widget, Type() and Key() feed its handlers
// directly, and CaretX() and CaretY() read back where the caret image stands. The owner, the
// clipboard and its write counter are shared by all edits of one test, so a test that makes
// several edits has to mind what the earlier ones left there.
class EditTest : public wz::test::GuiDrawTest {
 protected:
  EditTest() : GuiDrawTest(256, 128) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    // One opaque white cell serves every glyph, since each Char in the font names the same Rect. A
    // lit pixel therefore shows that some character is drawn there and in which colour, but not
    // which character it is.
    m_GlyphSurface = MakeSurface(8, 8, wz::graphics::CSurface::PF_A8R8G8B8, [](int, int) { return 0xFFFFFFFFu; });
    m_GlyphTexture = std::make_unique<wz::graphics::CTexture>(m_GlyphSurface.get());
    ASSERT_TRUE(wz::test::LoadFont(editFont, EditFontXml()));
    ASSERT_TRUE(editFont.BuildGlyphs(m_GlyphTexture.get()));
    caret = CImage(Picture(2, 10, [](int, int) { return 0xFFFF0000u; }));
    // The clipboard hook is static, shared by every edit in the process, and these lambdas capture
    // the fixture. TearDown has to reset it, or an edit in a later test would call into a fixture
    // that no longer exists.
    CEditWidget::SetClipboard(CEditWidget::Clipboard{
        [this](std::wstring& text) {
          // The stored string is handed over even when the result is false. A test can thus leave
          // text in place, clear clipboardHasText and check that the edit goes by the returned
          // value and not by the string.
          text = clipboard;
          return clipboardHasText;
        },
        [this](const std::wstring& text) {
          clipboard = text;
          // A copy or cut makes the clipboard readable, so a following paste needs no setup. The
          // counter tells a second write of the same text from no write at all, which comparing
          // the string could not do.
          clipboardHasText = true;
          ++clipboardWrites;
          return true;
        }});
    owner->SetSize(256, 128);
  }
  // The order matters: the hook that captures this fixture goes first, then the fixture's hold on
  // the owner and its widgets, then the glyph texture before the surface it was made from, and the
  // base's drawing setup last.
  void TearDown() override {
    CEditWidget::ResetClipboard();
    owner = nullptr;
    m_GlyphTexture.reset();
    m_GlyphSurface.reset();
    GuiDrawTest::TearDown();
  }
  // An edit w x h with insets 5 in the owner: its text area is (5, 5, w - 10, h - 10).
  CEditWidgetPtrT Edit(const std::wstring& text, float w = 100, float h = 30, bool multiLine = false) {
    // The size is set by hand because the constructor does not derive it from the text. With the
    // default 100 x 30 the text area is 90 x 20, room for nine characters of 10 and one line of
    // 12.
    CEditWidgetPtrT edit(new CEditWidget(CImage(), caret, text, &editFont, FloatInsets(5, 5, 5, 5), L"edit", 0, 0));
    owner->AddWidget(edit);
    edit->SetMultiLine(multiLine);
    edit->SetSize(w, h);
    // Whatever building the edit announced is dropped, so counts start at zero. The list belongs
    // to the shared owner: making a second edit also wipes what the first one recorded, so check
    // the first one's actions before that.
    owner->actions.clear();
    return edit;
  }
  // The result of OnChar is ignored: a refused character, such as one beyond the limit, is skipped
  // without failing the test.
  static void Type(CEditWidget& edit, const std::wstring& text) {
    for (wchar_t c : text) edit.OnChar(c, 0, 0, false);
  }
  static bool Key(CEditWidget& edit, int key, int flags = 0) { return edit.OnKeyDown(key, flags, 0, false); }
  // The caret image's centre x (the image is 2 wide).
  static float CaretX(const CEditWidget& edit) { return edit.GetCaretImage()->GetOffset().X + 1.0f; }
  // The offset is the image's top left corner; the picture is 10 high, so adding 5 gives its
  // middle.
  static float CaretY(const CEditWidget& edit) { return edit.GetCaretImage()->GetOffset().Y + 5.0f; }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  OwnerPtr owner{new Owner()};
  wz::graphics::CFont editFont{L"edit"};
  CImage caret;
  std::wstring clipboard;
  bool clipboardHasText = false;
  int clipboardWrites = 0;

 private:
  // Declared before the texture, so that even without TearDown the texture, made from this
  // surface, is destroyed first.
  std::unique_ptr<wz::graphics::CSurface> m_GlyphSurface;
  std::unique_ptr<wz::graphics::CTexture> m_GlyphTexture;
};

// ---- typing -------------------------------------------------------------------------------------

TEST_F(EditTest, TypingInsertsAtTheCaretAndAnnouncesEachChange) {
  CEditWidgetPtrT edit = Edit(L"xy");
  // The caret stands between "x" and "y"; the typed "a" goes in at index 1 and the caret moves
  // behind it, to 2.
  edit->SetCaretPos(1);
  EXPECT_TRUE(edit->OnChar(L'a', 0, 0, false));
  EXPECT_EQ(edit->GetText(), L"xay");
  EXPECT_EQ(edit->GetCaret(), 2);
  EXPECT_EQ(owner->Count(L"text_changed"), 1);

  // Typing over a selection replaces it.
  CEditWidgetPtrT selected = Edit(L"abc");
  // The selection ends up collapsed at the new caret, 1..1. If it kept its old range 0..3, the
  // next key would act on text that is gone.
  selected->SelectText(0, 3);
  EXPECT_TRUE(selected->OnChar(L'z', 0, 0, false));
  EXPECT_EQ(selected->GetText(), L"z");
  EXPECT_EQ(selected->GetCaret(), 1);
  EXPECT_EQ(selected->GetSelectionStart(), 1);
  EXPECT_EQ(selected->GetSelectionEnd(), 1);

  // Graphic characters (beyond ASCII too, whatever the process locale), the space and the line
  // feed are typed; control characters are refused without a notice.
  const struct {
    wchar_t ch;
    // The line feed counts as typed even though these edits are single-line: OnChar does not look
    // at the mode. Only the Return key does, as the next test shows.
    bool typed;
  } cases[] = {{L'A', true},   {L' ', true},    {L'\n', true},   {L'\x00e9', true}, {L'\x00ab', true},
               {L'\r', false}, {L'\t', false},  {L'\b', false},  {L'\x03', false},  {L'\x1b', false},
               {L'\x7f', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    // A new edit for each case also empties the owner's action list, so the count below belongs to
    // this one character.
    CEditWidgetPtrT e = Edit(L"");
    EXPECT_EQ(e->OnChar(c.ch, 0, 0, false), c.typed);
    EXPECT_EQ(e->GetText(), c.typed ? std::wstring(1, c.ch) : std::wstring());
    EXPECT_EQ(owner->Count(L"text_changed"), c.typed ? 1 : 0);
  }
}

TEST_F(EditTest, ReturnBreaksTheLineOrLeavesTheEdit) {
  CEditWidgetPtrT multi = Edit(L"ab", 100, 60, true);
  // With the caret between "a" and "b", Return inserts the line feed at index 1 and leaves the
  // caret at 2, the start of the new line.
  multi->SetCaretPos(1);
  EXPECT_TRUE(Key(*multi, KeyReturn));
  EXPECT_EQ(multi->GetText(), L"a\nb");
  EXPECT_EQ(multi->GetCaret(), 2);

  boost::intrusive_ptr<wz::gui::CBaseWindow> window(new wz::gui::CBaseWindow(L"window"));
  // The focus is kept by the window, so the owner has to hang in one before the edit can be
  // focused and before Return has a focus to give up.
  window->AddWidget(owner);
  CEditWidgetPtrT single = Edit(L"ab");
  window->SetChildFocused(single.get());
  EXPECT_TRUE(single->IsFocused());
  EXPECT_FALSE(single->GetCaretImage()->GetFlags() & CEditWidget::FlagHidden);
  // In a single-line edit Return changes no text but drops the focus: the window forgets the edit,
  // the caret image is hidden and the owner hears "lost_focus". The key still counts as handled.
  EXPECT_TRUE(Key(*single, KeyReturn));
  EXPECT_EQ(single->GetText(), L"ab");
  EXPECT_EQ(window->GetFocusedWidget(), nullptr);
  EXPECT_FALSE(single->IsFocused());
  EXPECT_TRUE(single->GetCaretImage()->GetFlags() & CEditWidget::FlagHidden);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"got_focus", L"lost_focus"}));

  // Without an owner Return does nothing but is still the edit's key.
  CEditWidgetPtrT alone(new CEditWidget(CImage(), caret, L"x", &editFont, FloatInsets(), L"", 0, 0));
  EXPECT_TRUE(Key(*alone, KeyReturn));
  EXPECT_EQ(alone->GetText(), L"x");
  // The owner is a fixture member and outlives this local window, so it is taken out before the
  // window goes.
  window->RemoveAllWidgets();
}

TEST_F(EditTest, TheLimitRefusesTypingAndCutsPastesButNotLoadedText) {
  CEditWidgetPtrT full = Edit(L"abc");
  // The limit equals the present length, so there is no room left. A refused character returns
  // false and announces nothing, whereas the paste key further down returns true although it
  // changes nothing either.
  full->SetMaxChars(3);
  full->SetCaretPos(3);
  EXPECT_FALSE(full->OnChar(L'd', 0, 0, false));
  EXPECT_EQ(full->GetText(), L"abc");
  EXPECT_EQ(owner->Count(L"text_changed"), 0);
  // A full edit takes no paste.
  clipboard = L"x";
  clipboardHasText = true;
  EXPECT_TRUE(Key(*full, KeyV, Control));
  EXPECT_EQ(full->GetText(), L"abc");

  CEditWidgetPtrT empty = Edit(L"");
  empty->SetMaxChars(3);
  clipboard = L"12345";
  // Five characters meet a limit of 3: the paste keeps the first three and does not fail as a
  // whole. The caret stays at 0, before the pasted text, as with every paste.
  EXPECT_TRUE(Key(*empty, KeyV, Control));
  EXPECT_EQ(empty->GetText(), L"123");
  EXPECT_EQ(empty->GetCaret(), 0);

  // Characters are whole code points.
  CEditWidgetPtrT wide = Edit(L"");
  // The three characters take two bytes each in UTF-8, so a limit of 2 counted in bytes would let
  // only one through; two are expected.
  wide->SetMaxChars(2);
  clipboard = L"\x00e9\x00e9\x00e9";
  Key(*wide, KeyV, Control);
  EXPECT_EQ(wide->GetText(), L"\x00e9\x00e9");

  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<t/><a max_chars=\"10\" text=\"abcdefghijklmnopqrst\"/>"));
  CEditWidgetPtrT loaded(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(), L"", 0, 0));
  owner->AddWidget(loaded);
  owner->actions.clear();
  // Loading neither applies the limit nor adds a history state nor announces a change: all 20
  // characters stay under a limit of 10. Typing is then refused, because 20 is already past the
  // limit, and the first SetText, even with the same text, cuts it to the first ten.
  loaded->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  EXPECT_EQ(loaded->GetText().size(), 20u) << "loading assigns the text as it stands";
  EXPECT_EQ(loaded->GetMaxChars(), 10u);
  EXPECT_TRUE(loaded->GetHistory().empty());
  EXPECT_EQ(owner->Count(L"text_changed"), 0);
  EXPECT_FALSE(loaded->OnChar(L'x', 0, 0, false));
  loaded->SetText(loaded->GetText());
  EXPECT_EQ(loaded->GetText(), L"abcdefghij");
}

// ---- keys ---------------------------------------------------------------------------------------

TEST_F(EditTest, KeysEditAndMoveAsTheTableSays) {
  // Control+Backspace also takes the blank before a word: from the end of "hello world" it leaves
  // "hello", not "hello ". Control+Delete stops at the word's end and keeps the blank after it.
  // Punctuation is a class of its own, so at 6 in "hello, world" only the comma goes. Editing and
  // caret keys count as handled even at the text's ends, where they change nothing; Up, Down, Tab,
  // Page Up and Insert are refused here.
  const struct {
    const wchar_t* text;
    int caret;
    int key;
    int flags;
    bool handled;
    const wchar_t* after;
    int caretAfter;
  } cases[] = {
      {L"hello world", 11, KeyBackspace, Control, true, L"hello", 5},
      {L"hello world", 0, KeyDelete, Control, true, L" world", 0},
      {L"hello, world", 12, KeyBackspace, Control, true, L"hello,", 6},
      {L"hello, world", 0, KeyDelete, Control, true, L", world", 0},
      {L"hello, world", 6, KeyBackspace, Control, true, L"hello world", 5},
      {L"helloworld", 10, KeyBackspace, Control, true, L"", 0},
      {L"helloworld", 0, KeyDelete, Control, true, L"", 0},
      // Word ends beyond ASCII come from the same classes as typing.
      {L"ab\x00ab" L"cd", 5, KeyBackspace, Control, true, L"ab", 2},
      {L"ab\x00bb" L"cd", 0, KeyDelete, Control, true, L"\x00bb" L"cd", 0},
      {L"hello world", 5, KeyBackspace, 0, true, L"hell world", 4},
      {L"hello world", 5, KeyDelete, 0, true, L"helloworld", 5},
      {L"hello world", 0, KeyBackspace, 0, true, L"hello world", 0},
      {L"hello world", 11, KeyDelete, 0, true, L"hello world", 11},
      {L"hello world", 0, KeyLeft, 0, true, L"hello world", 0},
      {L"hello world", 11, KeyRight, 0, true, L"hello world", 11},
      {L"hello world", 5, KeyLeft, Control | CEditWidget::AltPressed, true, L"hello world", 4},
      {L"hello world", 5, KeyRight, Control, true, L"hello world", 6},
      {L"hello world", 5, KeyHome, Control, true, L"hello world", 0},
      {L"hello world", 5, KeyEnd, 0, true, L"hello world", 11},
      {L"hello world", 5, KeyUp, 0, false, L"hello world", 5},
      {L"hello world", 5, KeyDown, 0, false, L"hello world", 5},
      {L"hello world", 5, KeyTab, 0, false, L"hello world", 5},
      {L"hello world", 5, KeyPageUp, 0, false, L"hello world", 5},
      {L"hello world", 5, KeyInsert, 0, false, L"hello world", 5},
      {L"hello world", 5, KeyA, 0, false, L"hello world", 5},
      {L"hello world", 5, KeyZ, Shift, false, L"hello world", 5},
      {L"hello world", 5, KeyV, CEditWidget::AltPressed, false, L"hello world", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.text) + L" key " + std::to_wstring(c.key) + L" at " + std::to_wstring(c.caret));
    // At 400 wide the text area is 390, far more than the 110 pixels of the longest text, so
    // scrolling plays no part in these cases.
    CEditWidgetPtrT edit = Edit(c.text, 400);
    edit->SetCaretPos(c.caret);
    EXPECT_EQ(Key(*edit, c.key, c.flags), c.handled);
    EXPECT_EQ(edit->GetText(), c.after);
    EXPECT_EQ(edit->GetCaret(), c.caretAfter);
    EXPECT_EQ(edit->GetSelectionStart(), edit->GetSelectionEnd()) << "no selection without Shift";
  }
}

TEST_F(EditTest, ShiftExtendsFromTheAnchor) {
  CEditWidgetPtrT edit = Edit(L"hello world", 400);
  edit->SetCaretPos(5);
  // The steps run on one edit and each starts from the state the last one left. The anchor stays
  // at 5 while Shift is held: the range shrinks to 5..5, grows on the other side to 5..6, and Home
  // and End give 0..5 and 5..11. The plain Left then moves the caret from 11 to 10 and makes 10
  // the new anchor, which is why the next Home selects 0..10.
  const struct {
    int key;
    int flags;
    int start, end, caret;
  } steps[] = {
      {KeyLeft, Shift, 4, 5, 4},  {KeyLeft, Shift, 3, 5, 3},    {KeyRight, Shift, 4, 5, 4},
      {KeyRight, Shift, 5, 5, 5}, {KeyRight, Shift, 5, 6, 6},   {KeyHome, Shift, 0, 5, 0},
      {KeyEnd, Shift, 5, 11, 11}, {KeyLeft, 0, 10, 10, 10},     {KeyHome, Shift | Control, 0, 10, 0},
      {KeyRight, 0, 1, 1, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.key) + " -> " + std::to_string(s.caret));
    EXPECT_TRUE(Key(*edit, s.key, s.flags));
    EXPECT_EQ(edit->GetSelectionStart(), s.start);
    EXPECT_EQ(edit->GetSelectionEnd(), s.end);
    EXPECT_EQ(edit->GetCaret(), s.caret);
  }
  EXPECT_EQ(owner->Count(L"text_changed"), 0) << "moving the caret changes no text";
}

TEST_F(EditTest, TheClipboardKeys) {
  // Delete with a selection puts it on the clipboard first; Backspace does not.
  CEditWidgetPtrT edit = Edit(L"hello world", 400);
  edit->SelectText(0, 5);
  EXPECT_TRUE(Key(*edit, KeyDelete));
  EXPECT_EQ(edit->GetText(), L" world");
  EXPECT_EQ(clipboard, L"hello");
  EXPECT_EQ(edit->GetCaret(), 0);
  // In " world" the range 1..3 is "wo", so " rld" remains with the caret at 1. The clipboard still
  // holds "hello" and the counter is still 1, so Backspace wrote nothing, not even the same text
  // again.
  edit->SelectText(1, 3);
  EXPECT_TRUE(Key(*edit, KeyBackspace));
  EXPECT_EQ(edit->GetText(), L" rld");
  EXPECT_EQ(edit->GetCaret(), 1);
  EXPECT_EQ(clipboard, L"hello");
  EXPECT_EQ(clipboardWrites, 1);

  // Control+C: the selection, or the whole text.
  edit->SetText(L"hello world");
  EXPECT_TRUE(Key(*edit, KeyC, Control));
  EXPECT_EQ(clipboard, L"hello world");
  edit->SelectText(6, 11);
  EXPECT_TRUE(Key(*edit, KeyC, Control));
  EXPECT_EQ(clipboard, L"world");
  EXPECT_EQ(edit->GetText(), L"hello world");

  // Control+V leaves the caret before the pasted text; with a selection it replaces it.
  edit->SelectText(5, 5);
  // Selecting the empty range 5..5 drops the copied selection 6..11, so the paste inserts at 5 and
  // does not replace "world".
  edit->SetCaretPos(5);
  clipboard = L"-big";
  EXPECT_TRUE(Key(*edit, KeyV, Control));
  EXPECT_EQ(edit->GetText(), L"hello-big world");
  EXPECT_EQ(edit->GetCaret(), 5);
  // In "hello-big world" the range 9..15 is " world". The paste puts "-big" in its place, and the
  // caret and the collapsed selection stay at 9, where the pasted text begins.
  edit->SelectText(9, 15);
  EXPECT_TRUE(Key(*edit, KeyV, Control));
  EXPECT_EQ(edit->GetText(), L"hello-big-big");
  EXPECT_EQ(edit->GetCaret(), 9);
  EXPECT_EQ(edit->GetSelectionStart(), 9);
  EXPECT_EQ(edit->GetSelectionEnd(), 9);
  // Pasted text is not filtered, line breaks included.
  clipboard = L"\r\n\t";
  // The carriage return and the tab, which OnChar refuses when typed, get in by a paste.
  edit->SetCaretPos(0);
  Key(*edit, KeyV, Control);
  EXPECT_EQ(edit->GetText(), L"\r\n\thello-big-big");
  // No text on the clipboard: nothing happens.
  clipboardHasText = false;
  owner->actions.clear();
  // The string still holds the earlier text, but the read callback returns false, and that is what
  // stops the paste. The key is handled all the same.
  EXPECT_TRUE(Key(*edit, KeyV, Control));
  EXPECT_EQ(edit->GetText(), L"\r\n\thello-big-big");
  EXPECT_EQ(owner->Count(L"text_changed"), 0);

  // Control+X: the selection, or everything.
  CEditWidgetPtrT cut = Edit(L"hello world", 400);
  cut->SelectText(0, 6);
  EXPECT_TRUE(Key(*cut, KeyX, Control));
  EXPECT_EQ(cut->GetText(), L"world");
  EXPECT_EQ(clipboard, L"hello ");
  // The first cut left no selection, so this one takes all of "world" and leaves an empty text
  // with the caret at 0.
  EXPECT_TRUE(Key(*cut, KeyX, Control));
  EXPECT_EQ(cut->GetText(), L"");
  EXPECT_EQ(clipboard, L"world");
  EXPECT_EQ(cut->GetCaret(), 0);

  // Control+A selects everything, nothing in an empty text.
  EXPECT_TRUE(Key(*cut, KeyA, Control));
  EXPECT_EQ(cut->GetSelectionStart(), 0);
  EXPECT_EQ(cut->GetSelectionEnd(), 0);
  CEditWidgetPtrT all = Edit(L"abc");
  EXPECT_TRUE(Key(*all, KeyA, Control));
  EXPECT_EQ(all->GetSelectionStart(), 0);
  EXPECT_EQ(all->GetSelectionEnd(), 3);
  EXPECT_EQ(all->GetCaret(), 3);
}

TEST_F(EditTest, ASelectionLongerThanANewTextIsCutWithIt) {
  CEditWidgetPtrT edit = Edit(L"hello");
  // The range 1..5 reaches past the end of the two-character text set next. It is cut to 1..2, so
  // the copy yields "b" and Delete removes just that character; neither reads beyond the text.
  edit->SelectText(1, 5);
  edit->SetText(L"ab");
  EXPECT_EQ(edit->GetSelectionStart(), 1);
  EXPECT_EQ(edit->GetSelectionEnd(), 2);
  EXPECT_TRUE(Key(*edit, KeyC, Control));
  EXPECT_EQ(clipboard, L"b");
  EXPECT_TRUE(Key(*edit, KeyDelete));
  EXPECT_EQ(edit->GetText(), L"a");
}

// ---- history ------------------------------------------------------------------------------------

TEST_F(EditTest, UndoAndRedoWalkTheHistory) {
  CEditWidgetPtrT edit = Edit(L"");
  for (const wchar_t* text : {L"1", L"2", L"3", L"4", L"5"}) edit->SetText(text);
  // Five states, three steps back: the position goes from "5" to "2" while all five states stay
  // stored, so redo can still reach "3".
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Key(*edit, KeyZ, Control));
  EXPECT_EQ(edit->GetText(), L"2");
  EXPECT_TRUE(edit->CanRedo());
  EXPECT_EQ(edit->GetHistory().size(), 5u) << "undo adds no state";
  EXPECT_TRUE(Key(*edit, KeyY, Control));
  EXPECT_EQ(edit->GetText(), L"3");
  EXPECT_TRUE(Key(*edit, KeyZ, Control));
  // Setting a text after an undo drops the states ahead of it: "3", "4" and "5" go and the history
  // is "1", "2", "6". Redo then has nowhere to go, and undo returns to "2".
  edit->SetText(L"6");
  EXPECT_FALSE(edit->CanRedo());
  EXPECT_TRUE(Key(*edit, KeyY, Control));
  EXPECT_EQ(edit->GetText(), L"6");
  EXPECT_TRUE(Key(*edit, KeyZ, Control));
  EXPECT_EQ(edit->GetText(), L"2");

  // An unchanged text still announces itself but adds no state.
  owner->actions.clear();
  edit->SetText(L"2");
  EXPECT_EQ(owner->Count(L"text_changed"), 1);
  // The position is on "2" and the same text is set again, so nothing is pushed; the three states,
  // the undone "6" among them, all stay.
  EXPECT_EQ(edit->GetHistory().size(), 3u);

  // The first state cannot be undone.
  CEditWidgetPtrT typed = Edit(L"");
  // The states are "a" and "ab"; the empty text the edit was built with is not one of them. The
  // second undo therefore finds nothing earlier and leaves "a", though the key is still handled.
  Type(*typed, L"ab");
  EXPECT_TRUE(Key(*typed, KeyZ, Control));
  EXPECT_EQ(typed->GetText(), L"a");
  EXPECT_TRUE(Key(*typed, KeyZ, Control));
  EXPECT_EQ(typed->GetText(), L"a");
}

TEST_F(EditTest, TheHistoryKeepsFortyOneStates) {
  CEditWidgetPtrT edit = Edit(L"");
  // Of the texts 0 to 44 the newest 41 stay, so the oldest is 45 - 41 = 4. Forty undos lead from
  // "edit 44" to "edit 4", and forty redos lead back.
  for (int i = 0; i < 45; ++i) edit->SetText(L"edit " + std::to_wstring(i));
  EXPECT_EQ(edit->GetHistory().size(), 41u);
  EXPECT_EQ(edit->GetHistory().front(), L"edit 4");
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(Key(*edit, KeyZ, Control));
  EXPECT_EQ(edit->GetText(), L"edit 4");
  EXPECT_FALSE(edit->CanUndo());
  Key(*edit, KeyZ, Control);
  EXPECT_EQ(edit->GetText(), L"edit 4");
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(Key(*edit, KeyY, Control));
  EXPECT_EQ(edit->GetText(), L"edit 44");
}

// ---- focus --------------------------------------------------------------------------------------

TEST_F(EditTest, LosingTheFocusCollapsesTheSelectionAndEndsAMouseSelection) {
  CEditWidgetPtrT edit = Edit(L"hello");
  edit->SetFocused(true);
  // The press starts a mouse selection that is never released here, so it is the loss of the focus
  // that has to end it. Otherwise later moves would go on selecting in an edit without focus.
  edit->OnMouseDown(Vector<int>(7, 15), 0, 0, false);
  EXPECT_TRUE(edit->IsSelecting());
  edit->SelectText(1, 4);
  edit->SetFocused(false);
  EXPECT_FALSE(edit->IsSelecting());
  EXPECT_EQ(edit->GetSelectionStart(), edit->GetCaret());
  EXPECT_EQ(edit->GetSelectionEnd(), edit->GetCaret());
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"got_focus", L"lost_focus"}));
}

TEST_F(EditTest, ARemovedFocusedEditNoLongerTakesKeys) {
  boost::intrusive_ptr<wz::gui::CBaseWindow> window(new wz::gui::CBaseWindow(L"window"));
  window->AddWidget(owner);
  // Marked dead, then swept: the window forgets it at once, though someone still holds it.
  CEditWidgetPtrT edit = Edit(L"abc");
  window->SetChildFocused(edit.get());
  // The edit is only marked here and stays among the owner's children until the next Update, yet a
  // key in between must already be refused. The local pointer keeps it alive, so its text and
  // focus can still be checked after the sweep.
  owner->RemoveWidget(edit.get());
  EXPECT_FALSE(window->OnChar(L'x', 0, 0, false));
  window->Update();
  EXPECT_EQ(window->GetFocusedWidget(), nullptr);
  EXPECT_EQ(edit->GetFocusWindow(), nullptr);
  EXPECT_FALSE(edit->IsFocused());
  EXPECT_FALSE(window->OnChar(L'x', 0, 0, false));
  EXPECT_EQ(edit->GetText(), L"abc");

  // Taken out with all its siblings and freed: later keys reach nothing freed.
  CEditWidget* raw = nullptr;
  {
    CEditWidgetPtrT second = Edit(L"def");
    // The inner block gives up the test's own reference, so RemoveAllWidgets can free the edit.
    // From then on the raw pointer must not be used; the checks go through the window only.
    raw = second.get();
    window->SetChildFocused(raw);
  }
  owner->RemoveAllWidgets();
  EXPECT_EQ(window->GetFocusedWidget(), nullptr);
  EXPECT_FALSE(window->OnChar(L'y', 0, 0, false));
  EXPECT_FALSE(window->OnKeyDown(KeyBackspace, 0, 0, false));
  window->RemoveAllWidgets();
}

// ---- caret place and scrolling ------------------------------------------------------------------

TEST_F(EditTest, TypingPastTheRightEdgeScrollsTheCaretsCharacterToTheEdge) {
  // Text area (5, 5, 90, 20): nine characters of 10 fit.
  CEditWidgetPtrT edit = Edit(L"", 100, 30);
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    Type(*edit, L"A");
    // The view scrolls only by what does not fit: nothing up to nine characters, 10 for the tenth
    // and 120 - 90 = 30 for the twelfth. From the ninth on the caret stays at 5 + 90 = 95.
    const float offset = static_cast<float>(std::max(0, 10 * n - 90));
    EXPECT_EQ(edit->GetHorizontalOffset(), offset);
    EXPECT_EQ(CaretX(*edit), 5.0f + 10.0f * static_cast<float>(n) - offset);
    EXPECT_EQ(CaretY(*edit), 14.0f) << "centred on the line box: (20 - 12) / 2 + 5 below the area's top";
  }
  EXPECT_EQ(CaretX(*edit), 95.0f) << "the caret's character ends at the text area's right edge";

  EXPECT_TRUE(Key(*edit, KeyHome));
  EXPECT_EQ(edit->GetHorizontalOffset(), 0.0f);
  EXPECT_EQ(CaretX(*edit), 5.0f);

  // A caret step left of the first visible character jumps the view back to the text's start.
  EXPECT_TRUE(Key(*edit, KeyEnd));
  EXPECT_EQ(edit->GetHorizontalOffset(), 30.0f);
  // With an offset of 30 the first visible character is number 3, so nine steps from 12 bring the
  // caret to the left inset without scrolling. One more step would leave the area: the offset goes
  // to 0, not to 20, and caret 2 shows at 5 + 20 = 25.
  for (int i = 0; i < 9; ++i) Key(*edit, KeyLeft);
  EXPECT_EQ(edit->GetCaret(), 3);
  EXPECT_EQ(edit->GetHorizontalOffset(), 30.0f);
  EXPECT_EQ(CaretX(*edit), 5.0f);
  Key(*edit, KeyLeft);
  EXPECT_EQ(edit->GetHorizontalOffset(), 0.0f);
  EXPECT_EQ(CaretX(*edit), 25.0f);
}

TEST_F(EditTest, TheCaretAtLineStartsAndInAnEmptyText) {
  // After a trailing line feed: the start of the empty last line.
  CEditWidgetPtrT multi = Edit(L"", 100, 60, true);
  multi->SetText(L"ab\n");
  // Index 3 is behind the line feed, where there is no character to stand beside, so the caret's
  // place has to come from the empty second line, 12 lower than the first.
  multi->SetCaretPos(3);
  EXPECT_EQ(CaretX(*multi), 5.0f);
  EXPECT_EQ(CaretY(*multi), 5.0f + 12.0f + 5.0f);
  // After an inner line feed: the start of the next line; at a line's end: after its last letter.
  multi->SetText(L"ab\ncd");
  multi->SetCaretPos(3);
  EXPECT_EQ(CaretX(*multi), 5.0f);
  EXPECT_EQ(CaretY(*multi), 22.0f);
  // Index 2 lies before the line feed and still belongs to the first line: 5 + 2 * 10 = 25, at the
  // first line's height.
  multi->SetCaretPos(2);
  EXPECT_EQ(CaretX(*multi), 25.0f);
  EXPECT_EQ(CaretY(*multi), 10.0f);

  // Empty edit, per justification: the caret stands where a typed space would go, at mid-line.
  const struct {
    int justification;
    float x;
  } cases[] = {{wz::gui::CLabelWidget::JustifyLeft, 5}, {wz::gui::CLabelWidget::JustifyCenterH, 45},
               {wz::gui::CLabelWidget::JustifyRight, 85}};
  // The typed space is 10 wide in an area from 5 to 95: its left edge is 5 when left-justified, 5
  // + (90 - 10) / 2 = 45 when centred and 95 - 10 = 85 when right-justified.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.justification);
    CEditWidgetPtrT empty = Edit(L"x", 100, 30);
    empty->SetTextJustification(c.justification);
    // The first Backspace deletes the "x" only if the caret stands behind it. End and the second
    // Backspace see to it that the text is empty in either case.
    Key(*empty, KeyBackspace, 0);
    Key(*empty, KeyEnd);
    Key(*empty, KeyBackspace);
    EXPECT_EQ(empty->GetText(), L"");
    EXPECT_EQ(CaretX(*empty), c.x);
    EXPECT_EQ(CaretY(*empty), 14.0f);
  }
  // Also after the text had scrolled: the empty text starts at the left inset.
  CEditWidgetPtrT scrolled = Edit(L"", 100, 30);
  Type(*scrolled, L"ABCDEFGHIJKL");
  EXPECT_EQ(scrolled->GetHorizontalOffset(), 30.0f);
  // With nothing selected the cut takes the whole text. The offset of 30 has to go with it, or the
  // caret of the empty text would stand 30 pixels left of the inset.
  EXPECT_TRUE(Key(*scrolled, KeyX, Control));
  EXPECT_EQ(scrolled->GetHorizontalOffset(), 0.0f);
  EXPECT_EQ(CaretX(*scrolled), 5.0f);

  // Without a font the caret stays at the origin.
  CEditWidgetPtrT blind(new CEditWidget(CImage(), caret, L"abc", nullptr, FloatInsets(5, 5, 5, 5), L"", 0, 0));
  // The index is kept even though there is no layout to find a place from; only the image stays
  // where it was.
  blind->SetCaretPos(2);
  EXPECT_EQ(blind->GetCaretImage()->GetOffset(), Vector<float>(0, 0));
  EXPECT_EQ(blind->GetCaret(), 2);
  EXPECT_EQ(blind->GetSize(), Vector<float>(0, 0)) << "the size ignores the text";
}

TEST_F(EditTest, ClicksPlaceTheCaretByTheHalvesOfCharacters) {
  CEditWidgetPtrT edit = Edit(L"ABCD", 100, 30);
  // "B" spans x 15..25 and y 9..19 in the edit.
  const struct {
    int x, y;
    int caret;
  } cases[] = {{16, 14, 1}, {19, 14, 1}, {21, 14, 2}, {24, 14, 2}, {2, 14, 0}, {90, 14, 4}, {20, 100, 0}};
  // The halves of "B" meet at x 20, so 16 and 19 give the index before it, 1, and 21 and 24 the
  // one behind it, 2. Points left and right of the text give its ends, and a point far below the
  // line gives 0. HitTest is asked first because it only reports the index, while the press moves
  // the caret.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(edit->HitTest(c.x, c.y), c.caret);
    EXPECT_TRUE(edit->OnMouseDown(Vector<int>(c.x, c.y), 0, 0, false));
    edit->OnMouseUp(Vector<int>(c.x, c.y), 0, 0, false);
    EXPECT_EQ(edit->GetCaret(), c.caret);
  }
  // Shift+click spans the anchor and the new caret.
  edit->OnMouseDown(Vector<int>(16, 14), 0, 0, false);
  edit->OnMouseUp(Vector<int>(16, 14), 0, 0, false);
  // The plain click at 16 set the anchor to 1. Here x 36 is in the left half of "D", which spans
  // 35..45, so the new caret is 3 and the range 1..3.
  edit->OnMouseDown(Vector<int>(36, 14), 0, Shift, false);
  EXPECT_EQ(edit->GetSelectionStart(), 1);
  EXPECT_EQ(edit->GetSelectionEnd(), 3);

  // A click right of a line's end in a multi-line edit stays on that line.
  CEditWidgetPtrT multi = Edit(L"ab\ncd", 100, 60, true);
  // The line boxes are y 5..17 and 17..29, so y 10 and y 22 pick the first and the second line.
  // The line feed is index 2, which makes the end of "cd" 5.
  EXPECT_EQ(multi->HitTest(80, 10), 2);
  EXPECT_EQ(multi->HitTest(80, 22), 5);

  // In a scrolled single-line edit a click lands on the character drawn under it.
  CEditWidgetPtrT scrolled = Edit(L"", 100, 30);
  Type(*scrolled, L"ABCDEFGHIJKL");
  ASSERT_EQ(scrolled->GetHorizontalOffset(), 30.0f);
  // The last character is drawn at 85..95.
  EXPECT_EQ(scrolled->HitTest(93, 14), 12);
  // The offset of 30 is added back: the last character, index 11, is drawn from 5 + 110 - 30 = 85,
  // so its halves meet at 90. That puts 87 before it and the earlier 93 behind it.
  EXPECT_EQ(scrolled->HitTest(87, 14), 11);
  // A click on a shown character does not move the text under the pointer.
  EXPECT_TRUE(scrolled->OnMouseDown(Vector<int>(60, 14), 0, 0, false));
  // x 60 is 60 - 5 + 30 = 85 in the text, the exact middle of character 8, and the middle counts
  // as the right half: caret 9. The move to 72 gives 97, the right half of character 9, so the
  // selection is 9..10.
  EXPECT_EQ(scrolled->GetCaret(), 9);
  EXPECT_EQ(scrolled->GetHorizontalOffset(), 30.0f);
  scrolled->OnMouseMove(Vector<int>(72, 14), 0, false);
  EXPECT_EQ(scrolled->GetHorizontalOffset(), 30.0f);
  EXPECT_EQ(scrolled->GetSelectionStart(), 9);
  EXPECT_EQ(scrolled->GetSelectionEnd(), 10);
}

TEST_F(EditTest, ADragSelectsOnOutsideTheEditUntilTheButtonIsReleasedAnywhere) {
  CEditWidgetPtrT edit = Edit(L"ABCDEF", 100, 30);
  edit->SetFocused(true);
  EXPECT_TRUE(edit->OnMouseDown(Vector<int>(16, 14), 0, 0, false));
  // A move during a drag returns false although it extends the selection.
  EXPECT_FALSE(edit->OnMouseMove(Vector<int>(36, 14), 0, false));
  EXPECT_EQ(edit->GetSelectionStart(), 1);
  EXPECT_EQ(edit->GetSelectionEnd(), 3);
  // Out of the edit the moves come as broadcasts.
  EXPECT_FALSE(edit->OnMouseMove(Vector<int>(300, 14), 0, true));
  EXPECT_EQ(edit->GetSelectionEnd(), 6);
  EXPECT_EQ(edit->GetCaret(), 6);
  // Left of the text the caret goes to 0 and the range turns over around the anchor at 1, giving
  // 0..1.
  edit->OnMouseMove(Vector<int>(-50, 14), 0, true);
  EXPECT_EQ(edit->GetSelectionStart(), 0);
  EXPECT_EQ(edit->GetSelectionEnd(), 1);
  EXPECT_FALSE(edit->OnMouseUp(Vector<int>(400, 300), 0, 0, true));
  EXPECT_FALSE(edit->IsSelecting());
  // The button is up, so this move, which selected to the end a moment ago, must leave 0..1 alone.
  edit->OnMouseMove(Vector<int>(300, 14), 0, true);
  EXPECT_EQ(edit->GetSelectionStart(), 0);
  EXPECT_EQ(edit->GetSelectionEnd(), 1);

  // Through the owner: the edit asks for moves and releases as broadcasts.
  EXPECT_TRUE(edit->GetBroadcastMask() & CEditWidget::BroadcastOnMouseMove);
  EXPECT_TRUE(edit->GetBroadcastMask() & CEditWidget::BroadcastOnMouseUp);
  // The edit lies at the owner's origin, so both share the same coordinates. x 250 is inside the
  // owner but far outside the 100 wide edit, which therefore gets the move and the release only
  // because it asked for broadcasts.
  owner->OnMouseDown(Vector<int>(16, 14), 0, 0, false);
  owner->OnMouseMove(Vector<int>(250, 14), 0, true);
  EXPECT_EQ(edit->GetSelectionEnd(), 6);
  owner->OnMouseUp(Vector<int>(250, 100), 0, 0, true);
  EXPECT_FALSE(edit->IsSelecting());
}

TEST_F(EditTest, ThePointerOverTheEditShowsTheTextCursor) {
  CEditWidgetPtrT edit = Edit(L"AB");
  wz::gui::CCursor::Instance().SetCursor(wz::gui::CCursor::StatePointer);
  // The point is inside the edit, but a broadcast move reaches widgets wherever the pointer is, so
  // it must not choose the cursor. Only the direct move below does.
  edit->OnMouseMove(Vector<int>(10, 10), 0, true);
  EXPECT_EQ(wz::gui::CCursor::Instance().GetCursor(), wz::gui::CCursor::StatePointer);
  edit->OnMouseMove(Vector<int>(10, 10), 0, false);
  EXPECT_EQ(wz::gui::CCursor::Instance().GetCursor(), wz::gui::CCursor::StateText);
  // The cursor object is shared by the whole process; the pointer is put back so that later tests
  // do not start in the text state.
  wz::gui::CCursor::Instance().SetCursor(wz::gui::CCursor::StatePointer);
}

// ---- loading and scroll bars --------------------------------------------------------------------

// A 100 x 46 back image; bars 16 thick (arrows 16 x 16, a thumb 16 x 16, tracks 16 long).
const char* const kTemplates =
    "<t><edit_template id=\"e\" font=\"f\" back_image=\"back\" cursor_image=\"caret\" justification=\"right\""
    " color_text=\"#255 250 250 250\" color_selected_text=\"#255 1 2 3\" color_selection=\"#255 0 0 200\">"
    "<insets left=\"5\" right=\"5\" top=\"5\" bottom=\"5\"/>"
    "<horizontal_scroll scroll_template=\"h\"/><vertical_scroll scroll_template=\"v\"/></edit_template>"
    "<scroll_template id=\"h\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\" vertical=\"false\"/>"
    "<scroll_template id=\"v\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\" vertical=\"true\"/></t>";

// Adds what loading needs to the plain edit fixture: a resource holder with the font and pictures
// under the names that kTemplates uses. Loaded() then builds an edit from an element and those
// templates, the way a window description would, and the tests reuse the base fixture's keys,
// caret readers and clipboard.
class EditLoadTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // The base SetUp has to come first, because the resources are created for its renderer.
    resources.reset(new wz::test::GuiResources(renderer.get()));
    ASSERT_TRUE(resources->ok);
    resources->AddFont("f", EditFontXml(), 8, 8);
    resources->AddTexture("back", 100, 46, 0xFF000040u);
    resources->AddTexture("caret", 2, 10, 0xFFFF0000u);
    resources->AddTexture("track", 16, 16, 0xFF303030u);
    // Buttons use a quarter of the picture's width, one part per state, so a 64 x 16 picture makes
    // a 16 x 16 thumb or arrow.
    resources->AddTexture("thumb", 64, 16, 0xFF00FF00u);
    resources->AddTexture("arrow", 64, 16, 0xFF808080u);
  }
  // The owner goes before the resources, so that widgets using the loaded font and pictures are
  // let go while these still exist. The base TearDown clears the pointer again, which does nothing
  // by then.
  void TearDown() override {
    owner = nullptr;
    resources.reset();
    EditTest::TearDown();
  }
  // The caller's attributes are appended to edit_template, x and y, so they must not repeat these:
  // an XML element may not carry the same attribute twice. The parsed tree ends with this call, so
  // the edit has to have taken all it needs when Load returns.
  CEditWidgetPtrT Loaded(const std::string& attributes) {
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) + "<a edit_template=\"e\" x=\"10\" y=\"10\" " +
                                             attributes + "/>"));
    CEditWidgetPtrT edit(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(), L"", 0, 0));
    owner->AddWidget(edit);
    edit->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    owner->actions.clear();
    return edit;
  }

  std::unique_ptr<wz::test::GuiResources> resources;
};

TEST_F(EditLoadTest, LoadsItsLookAndPlacesItsBars) {
  CEditWidgetPtrT edit = Loaded("text=\"AB\" multiline=\"true\" horz_scroll=\"true\" vert_scroll=\"true\"");
  ASSERT_NE(edit->GetFont(), nullptr);
  EXPECT_EQ(edit->GetSize(), Vector<float>(100, 46));
  EXPECT_EQ(edit->GetText(), L"AB");
  EXPECT_TRUE(edit->IsMultiLine());
  EXPECT_EQ(edit->GetTextFlags(), 0x80 | 0x100);
  EXPECT_EQ(edit->GetEditColor(CEditWidget::EditColorSelectedText), Color(1, 2, 3, 255));
  EXPECT_EQ(edit->GetBackImage()->GetSize(), Vector<float>(100, 46));
  EXPECT_TRUE(edit->GetCaretImage()->GetFlags() & CEditWidget::FlagHidden);
  ASSERT_TRUE(edit->GetHorzScroll() && edit->GetVertScroll());
  EXPECT_FALSE(edit->GetHorzScroll()->IsVertical());
  EXPECT_TRUE(edit->GetVertScroll()->IsVertical());
  // The back picture gives 100 x 46. Each bar gives up the 16 x 16 corner to the other: the
  // horizontal one lies at y 46 - 16 = 30 and is 84 long, the vertical one at x 84 and is 30 long.
  // With insets of 5 the text area is 84 - 10 = 74 by 30 - 10 = 20.
  EXPECT_EQ(edit->GetHorzScroll()->GetOffset(), Vector<float>(0, 30));
  EXPECT_EQ(edit->GetHorzScroll()->GetSize(), Vector<float>(84, 16));
  EXPECT_EQ(edit->GetVertScroll()->GetOffset(), Vector<float>(84, 0));
  EXPECT_EQ(edit->GetVertScroll()->GetSize(), Vector<float>(16, 30));
  EXPECT_EQ(edit->GetHorzScroll()->GetStep(), 20.0f);
  EXPECT_EQ(edit->GetTextRect(), wz::misc::Rect<int>(5, 5, 74, 20));
  EXPECT_EQ(edit->GetHorzScroll()->GetMaxValue(), 1.0f) << "the ranges wait for the first SetText";

  // Loading again replaces the bars; an element without them leaves none.
  const std::size_t children = edit->GetWidgets().size();
  wz::core::CSettings again;
  ASSERT_TRUE(wz::test::ParseXml(again, std::string(kTemplates) + "<a edit_template=\"e\" vert_scroll=\"true\"/>"));
  edit->Load(again.GetChild(L"a"), again.GetChild(L"t"));
  EXPECT_EQ(edit->GetHorzScroll(), nullptr);
  ASSERT_NE(edit->GetVertScroll(), nullptr);
  EXPECT_EQ(edit->GetWidgets().size(), children + 2 - 1) << "new back and caret images, one bar fewer";

  // Without a template: no font, no images, transparent colours, the insets as constructed.
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) + "<a edit_template=\"none\" text=\"x\"/>"));
  CEditWidgetPtrT bare(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(1, 2, 3, 4), L"", 0, 0));
  bare->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  EXPECT_EQ(bare->GetInsets(), FloatInsets(1, 2, 3, 4));
  EXPECT_EQ(bare->GetFont(), nullptr);
  EXPECT_EQ(bare->GetEditColor(CEditWidget::EditColorText), Color(0, 0, 0, 0));
  EXPECT_EQ(bare->GetTextFlags(), 0x20 | 0x200);
}

TEST_F(EditLoadTest, TheHorizontalBarScrollsTheTextAndTheCaretStaysOnItsCharacter) {
  CEditWidgetPtrT edit = Loaded("horz_scroll=\"true\"");
  // Text area (5, 5, 90, 20); justification right does not move a text wider than the area.
  edit->SetText(L"ABCDEFGHIJKLMNOPQRST");
  const wz::gui::CScrollWidgetPtrT& bar = edit->GetHorzScroll();
  // Twenty characters make 200 pixels and the page is the 90 wide text area, so the bar can run
  // from 0 to 110.
  EXPECT_EQ(bar->GetMaxValue(), 200.0f);
  EXPECT_EQ(bar->GetPageSize(), 90.0f);
  EXPECT_EQ(bar->GetValue(), 0.0f);
  edit->SetFocused(true);
  // The character after the caret spans 120..130 in the text; bringing its end to the right edge
  // needs 130 - 90 = 40, which puts the caret at 5 + 120 - 40 = 85.
  edit->SetCaretPos(12);
  EXPECT_EQ(bar->GetValue(), 40.0f) << "the character after the caret is scrolled to the right edge";
  EXPECT_EQ(CaretX(*edit), 85.0f);

  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
  // A copy, because the next Frame draws into the same buffer.
  const std::vector<std::uint32_t> before = pixels;
  const auto litAt = [](const std::vector<std::uint32_t>& frame, int w, int x, int y) {
    // Text is near white; the caret is red and the back image dark blue.
    const std::uint32_t p = frame[static_cast<std::size_t>(y) * w + x];
    return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0;
  };

  // Drag the thumb 20 pixels right through the edit's own mouse handlers.
  const auto thumb = bar->GetThumb();
  // The thumb's offset is relative to its bar and the bar's to the edit, so the two are added,
  // plus half the thumb's size, to get its middle in the edit's coordinates.
  const Vector<int> grab(static_cast<int>(bar->GetOffset().X + thumb->GetOffset().X + thumb->GetSize().X / 2),
                         static_cast<int>(bar->GetOffset().Y + thumb->GetOffset().Y + thumb->GetSize().Y / 2));
  EXPECT_TRUE(edit->OnMouseDown(grab, 0, 0, false));
  EXPECT_FALSE(edit->IsSelecting()) << "the bar took the press";
  EXPECT_TRUE(edit->OnMouseMove(grab + Vector<int>(20, 0), 0, true));
  edit->OnMouseUp(grab + Vector<int>(20, 0), 0, 0, true);
  // How far the text moved beyond the 40 it was already scrolled. The check below makes sure the
  // drag had a visible effect, since with a shift of 0 the column comparison would prove nothing.
  const int shift = static_cast<int>(bar->GetValue()) - 40;
  EXPECT_GT(shift, 10);
  EXPECT_EQ(edit->GetCaret(), 12);
  EXPECT_EQ(CaretX(*edit), 85.0f - static_cast<float>(shift));

  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
  // The glyph row (edit at 10, 10; glyph rows 9..15): every column of the text area that was lit
  // is lit again `shift` pixels further left.
  int compared = 0;
  // In the owner the text area spans x 15..105. Starting at 15 + shift keeps each compared column
  // inside the area after it has moved left; columns before that are clipped away.
  for (int x = 15 + shift; x < 105; ++x) {
    if (!litAt(before, width, x, 22)) continue;
    ++compared;
    EXPECT_TRUE(litAt(pixels, width, x - shift, 22)) << x;
  }
  // Guards against a loop that found no lit column and so checked nothing.
  EXPECT_GT(compared, 10);
  EXPECT_FALSE(litAt(pixels, width, 106, 22)) << "the text is clipped at the right inset";

  // A drag selection released over the bar ends there too.
  EXPECT_TRUE(edit->OnMouseDown(Vector<int>(50, 14), 0, 0, false));
  EXPECT_TRUE(edit->IsSelecting());
  const auto arrow = bar->GetUpArrow();
  const Vector<int> onArrow(static_cast<int>(bar->GetOffset().X + arrow->GetOffset().X + 4),
                            static_cast<int>(bar->GetOffset().Y + arrow->GetOffset().Y + 4));
  // Over the arrow the pointer is on the bar, which could keep the events to itself. The release
  // must still reach the edit, or it would go on selecting with the button up.
  edit->OnMouseMove(onArrow, 0, false);
  edit->OnMouseUp(onArrow, 0, 0, false);
  EXPECT_FALSE(edit->IsSelecting());
}

TEST_F(EditLoadTest, TypingPastTheHeightKeepsTheCaretsLineInView) {
  // Multi-line with a vertical bar: text area (5, 5, 74, 36), three lines of 12 fit.
  CEditWidgetPtrT edit = Loaded("multiline=\"true\" vert_scroll=\"true\" height=\"46\"");
  const wz::gui::CScrollWidgetPtrT& bar = edit->GetVertScroll();
  for (int line = 0; line < 8; ++line) {
    SCOPED_TRACE(line);
    // The first character of a line is the one that needs the grown range.
    if (line > 0) Key(*edit, KeyReturn);
    Type(*edit, L"A");
    // Only the height is used: the rectangle's Y moves with the scrolling, while the visible area
    // stays at the top inset.
    const wz::misc::Rect<int> area = edit->GetTextRect();
    const float caretY = CaretY(*edit);
    EXPECT_GE(caretY - 5.0f, 5.0f);
    EXPECT_LE(caretY + 5.0f, 5.0f + static_cast<float>(area.Height)) << "the caret's line is inside the text area";
    // The last line adds only its height of 10, without a gap, so the range grows from 10 for one
    // line to 7 * 12 + 10 = 94 for eight. The bar ends at 94 - 36 = 58, with the last line at the
    // bottom of the 36 high area.
    EXPECT_EQ(bar->GetMaxValue(), std::max(1.0f, 12.0f * static_cast<float>(line) + 10.0f));
  }
  EXPECT_EQ(bar->GetValue(), 12.0f * 7 + 10 - 36);
}

TEST_F(EditLoadTest, GarbledTemplatesAndElementsLoadWithoutHarm) {
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      std::string(kTemplates) +
          "<t2><edit_template id=\"bad\" font=\"none\" back_image=\"no such\" cursor_image=\"\" justification=\"1e9\""
          " color_text=\"#zz\" color_selection=\"#9000000 -5 1e40 x\"><insets left=\"nan\" top=\"1e999\""
          " right=\"-1e38\" bottom=\"x\"/><horizontal_scroll scroll_template=\"missing\"/></edit_template>"
          "<edit_template id=\"huge\" font=\"f\"><insets left=\"1e30\" right=\"-1e30\" top=\"3e38\" bottom=\"-3e38\"/>"
          "<vertical_scroll scroll_template=\"v\"/></edit_template>"
          "<scroll_template id=\"v\" back_image=\"track\" thumb_image=\"thumb\" vertical=\"maybe\"/></t2>"
          "<a edit_template=\"bad\" max_chars=\"-5\" multiline=\"2\" horz_scroll=\"true\" vert_scroll=\"true\""
          " text=\"abc\" width=\"-100\" height=\"nan\"/>"
          "<b edit_template=\"huge\" max_chars=\"99999999999\" vert_scroll=\"true\" multiline=\"true\""
          " text=\"A&#10;B&#10;C\" x=\"1e30\"/>"
          "<c edit_template=\"e\" max_chars=\"abc\" horz_scroll=\"yes\" vert_scroll=\"true\" text=\"\" width=\"1\""
          " height=\"1\"/>"
          "<d edit_template=\"unknown\" max_chars=\"0x10\"/>"));
  // A line feed in the pasted text also reaches the edits that are not multi-line.
  clipboard = L"pasted\ntext";
  clipboardHasText = true;
  // Takes an edit through typing, every key with each modifier, the clipboard and history keys, a
  // drag far outside, and a focused draw. It checks no results: the point is that all of it runs
  // to the end whatever was loaded.
  const auto exercise = [&](CEditWidget& edit) {
    Type(edit, L"Hello\n");
    // The casts in the flag list give all three entries the type int; a braced list that mixes int
    // and enum values has no single type for the loop.
    for (int key : {KeyHome, KeyEnd, KeyLeft, KeyRight, KeyBackspace, KeyDelete, KeyReturn})
      for (int flags : {0, static_cast<int>(Shift), static_cast<int>(Control)}) Key(edit, key, flags);
    // The order feeds itself: everything is selected and copied, pasted over the selection, cut,
    // brought back by undo, redone, and pasted into what is left.
    for (int key : {KeyA, KeyC, KeyV, KeyX, KeyZ, KeyY, KeyV}) Key(edit, key, Control);
    edit.OnMouseDown(Vector<int>(3, 3), 0, 0, false);
    edit.OnMouseMove(Vector<int>(500, -500), 0, true);
    edit.OnMouseUp(Vector<int>(0, 0), 0, 0, true);
    edit.SetFocused(true);
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    edit.SetFocused(false);
  };
  // Each element is loaded with both template sets, so a missing template is tried as well: "bad"
  // and "huge" exist only in t2, "e" only in t, and "unknown" in neither.
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
    SCOPED_TRACE(std::wstring(name));
    for (const wchar_t* templates : {L"t", L"t2"}) {
      CEditWidgetPtrT edit(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(), L"", 0, 0));
      owner->AddWidget(edit);
      edit->Load(tree.GetChild(name), tree.GetChild(templates));
      // The first round leaves text, history and perhaps bars behind, so the second load has to
      // replace parts already in use, not fill an empty edit.
      exercise(*edit);
      // A second load keeps working.
      edit->Load(tree.GetChild(name), tree.GetChild(templates));
      exercise(*edit);
      owner->RemoveWidget(edit.get());
    }
  }

  // Random damage to a good element and template.
  std::mt19937 random(7);
  const std::vector<std::string> values = {"",  "-1", "0", "1e38", "-1e38", "nan", "inf", "true", "x", "#1 2",
                                           "99999999999", "2147483647", "-2147483648", "e", "none", "  7  "};
  const std::vector<std::string> names = {"max_chars", "multiline", "horz_scroll", "vert_scroll", "text",
                                          "x", "y", "edit_template"};
  // Sizes stay drawable: a box picture tiled over a huge size is the renderer's concern.
  const std::vector<std::string> sizes = {"", "-1", "0", "1", "nan", "x", "-1e38", "300", "2.5"};
  for (int round = 0; round < 60; ++round) {
    std::string attributes;
    // Each attribute is present about half the time. None of the values contains a quote or an
    // angle bracket, so the document still parses and the damage reaches the edit's own reading of
    // the values.
    for (const std::string& name : names)
      if (random() % 2) attributes += name + "=\"" + values[random() % values.size()] + "\" ";
    for (const char* name : {"width", "height"})
      if (random() % 2) attributes += std::string(name) + "=\"" + sizes[random() % sizes.size()] + "\" ";
    // Without a template there would be little to damage, so the good one is filled in when none
    // was drawn. A drawn one may still be empty, unknown or "e".
    if (attributes.find("edit_template") == std::string::npos) attributes += "edit_template=\"e\"";
    wz::core::CSettings damaged;
    ASSERT_TRUE(wz::test::ParseXml(damaged, std::string(kTemplates) + "<a " + attributes + "/>"));
    CEditWidgetPtrT edit(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(), L"", 0, 0));
    owner->AddWidget(edit);
    edit->Load(damaged.GetChild(L"a"), damaged.GetChild(L"t"));
    exercise(*edit);
    owner->RemoveWidget(edit.get());
    owner->Update();
  }
}

// ---- drawing ------------------------------------------------------------------------------------

TEST_F(EditTest, DrawsTheTextClippedAndTheSelectionOnlyWhileFocused) {
  CEditWidgetPtrT edit = Edit(L"ABCDEFGHIJKL", 100, 30);
  edit->SetOffset(10, 10);
  edit->SelectText(1, 3);
  // "B" and "C" span x 25..45 (edit at 10), the line box y 19..29; glyphs are 8 x 7.
  Frame([&] { owner->Draw(*renderer); });
  // "A" covers columns 15..22 of rows 19..25. The pixel at (34, 28) is right of the 8 wide glyph
  // of "B" and below its 7 rows but still inside its line box, so only the selection's background
  // can light it.
  EXPECT_EQ(At(17, 20), 0xFFFFFFu) << "text in its colour";
  EXPECT_EQ(At(34, 28), 0u) << "no selection drawn while unfocused";
  EXPECT_EQ(At(27, 20), 0xFFFFFFu);
  EXPECT_EQ(LitInRow(20, 105, 120), 0) << "clipped at the right inset";
  EXPECT_GT(LitInRow(20, 95, 105), 0);

  // The same frame is drawn again with nothing but the focus changed, so every difference below
  // comes from it.
  edit->SetFocused(true);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(34, 28), 0xC0C0C0u) << "the selection colour behind the selected characters";
  EXPECT_EQ(At(27, 20), 0x404040u) << "the selected text colour";
  EXPECT_EQ(At(47, 20), 0xFFFFFFu);
  EXPECT_EQ(At(54, 24), 0u) << "the character after the selection is not selected";
  // The caret image is drawn while focused: 2 wide at x 35 - 1 in the edit.
  EXPECT_EQ(At(44, 24), 0xC0C0C0u) << "beneath the selection";
  // An empty selection at 3 keeps the caret in place but takes away the background that covered
  // it, so the same pixel now shows the caret's red.
  edit->SelectText(3, 3);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(44, 24), 0xFF0000u);
  EXPECT_EQ(At(34, 28), 0u);

  // Without a font nothing is drawn at all, not even the back image.
  CEditWidgetPtrT blind(new CEditWidget(CImage(Picture(40, 20, [](int, int) { return 0xFF00FF00u; })), caret,
                                        L"AB", nullptr, FloatInsets(), L"", 0, 0));
  // The first edit goes, so that anything lit could only come from the edit without a font. Its 40
  // x 20 green picture would cover the pixel that is checked.
  owner->RemoveAllWidgets();
  owner->AddWidget(blind);
  blind->SetOffset(10, 10);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(20, 20), 0u);
}

// ---- long texts ---------------------------------------------------------------------------------

TEST_F(EditTest, LongTextsTypeUndoAndPaste) {
  const std::wstring big(100000, L'A');
  CEditWidgetPtrT edit = Edit(L"", 200, 60, true);
  edit->SetText(big);
  edit->SetCaretPos(100000);
  Type(*edit, L"xyz");
  EXPECT_EQ(edit->GetText().size(), 100003u);
  edit->SetCaretPos(50000);
  // Two characters make two history states, so exactly two undos bring back the 100003 characters.
  Type(*edit, L"\nq");
  EXPECT_TRUE(Key(*edit, KeyZ, Control));
  EXPECT_TRUE(Key(*edit, KeyZ, Control));
  EXPECT_EQ(edit->GetText().size(), 100003u);
  EXPECT_TRUE(Key(*edit, KeyA, Control));
  EXPECT_TRUE(Key(*edit, KeyC, Control));
  EXPECT_EQ(clipboard.size(), 100003u);
  // End drops the selection made by Control+A. Otherwise the paste would replace the text and
  // leave 100003 characters, not twice as many.
  EXPECT_TRUE(Key(*edit, KeyEnd));
  EXPECT_TRUE(Key(*edit, KeyV, Control));
  EXPECT_EQ(edit->GetText().size(), 200006u);
  EXPECT_TRUE(Key(*edit, KeyBackspace, Control));
  EXPECT_TRUE(Key(*edit, KeyX, Control));
  // The cut itself pushed the empty text, which is the state at GetHistoryPos() - 1. The one
  // before it, at - 2, is the text as it was cut, so its length must match the clipboard's
  // whatever the word deletion removed.
  EXPECT_EQ(clipboard.size(), edit->GetHistory()[edit->GetHistoryPos() - 2].size());
  EXPECT_EQ(edit->GetText(), L"");
  edit->SetFocused(true);
  edit->SetText(big);
  // Nearly the whole text is selected and the edit is focused, so the selection, too, is drawn for
  // a very long line.
  edit->SelectText(10, 99990);
  Frame([&] { owner->Draw(*renderer); });

  // A text with a NUL inside (a script may set one): the layout ends there, the edit goes on.
  edit->SetText(std::wstring(L"ab\0cd", 5));
  // End goes to index 5, the end of the stored text, not to 2 where the layout stops: the typed
  // "e" lands behind "cd". A click far to the right finds only the laid out part and gives 2.
  Key(*edit, KeyEnd);
  Type(*edit, L"e");
  EXPECT_EQ(edit->GetText(), std::wstring(L"ab\0cde", 6));
  EXPECT_EQ(edit->HitTest(150, 10), 2);
  // The selection now covers characters that have no place in the layout, and the draw that
  // follows has to cope with such a range.
  Key(*edit, KeyLeft, Shift);
  Key(*edit, KeyHome, Shift);
  Frame([&] { owner->Draw(*renderer); });
}

}  // namespace
