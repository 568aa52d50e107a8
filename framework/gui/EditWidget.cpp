/*
 * Edits a string with a caret, a selection, undo and scroll bars, and draws it. Text changes go
 * through ReplaceText, which keeps the layout, the count of null characters and the undo
 * difference in step; SetText then applies the length limit, records a history state, places the
 * caret and refreshes the bars and the owner. Caret and selection are character indexes from 0 to
 * the text's length. Character cells are measured for unscrolled text and shifted by GetTextRect,
 * which holds the scroll, so scrolling needs no new measuring.
 */
#include "framework/gui/EditWidget.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <limits>

#include "framework/core/OsUtils.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/TextRender.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::misc::Rect;
using wz::misc::Vector;
namespace gfx = wz::graphics;

namespace {

constexpr unsigned AllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
constexpr unsigned BottomEdgeAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorBottom;
constexpr unsigned RightEdgeAnchors = CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

enum Keys : int {
  KeyBackspace = 0x08,
  KeyReturn = 0x0D,
  KeyEnd = 0x23,
  KeyHome = 0x24,
  KeyLeft = 0x25,
  KeyRight = 0x27,
  KeyDelete = 0x2E,
  KeyA = 0x41,
  KeyC = 0x43,
  KeyV = 0x56,
  KeyX = 0x58,
  KeyY = 0x59,
  KeyZ = 0x5A,
};

// The character classes of typing and of the word keys: the user's locale when it is a UTF-8
// one, else C.UTF-8, so that letters beyond ASCII type alike on a desktop and in CI.
class CharClasses {
 public:
  static const CharClasses& Instance() {
    static const CharClasses classes;
    return classes;
  }
  bool IsGraph(wchar_t c) const { return iswgraph_l(static_cast<wint_t>(c), m_Locale) != 0; }
  // Both punctuation and white space stop the word forms of Backspace and Delete.
  bool EndsWord(wchar_t c) const {
    return iswpunct_l(static_cast<wint_t>(c), m_Locale) != 0 || iswspace_l(static_cast<wint_t>(c), m_Locale) != 0;
  }

 private:
  CharClasses() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    // A locale with another character set is freed and replaced by C.UTF-8, and where that cannot
    // be made either, by plain C.
    if (user && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) {
      m_Locale = user;
      return;
    }
    if (user) freelocale(user);
    m_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!m_Locale) m_Locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  // Lives until exit, like the locale it stands for.
  locale_t m_Locale = static_cast<locale_t>(nullptr);
};

// The layout the edit measures with (hit tests, character cells, the text's extent); drawing
// goes through the renderer's own.
gfx::CTextRender& MeasuringLayout() {
  static gfx::CTextRender layout;
  return layout;
}

// One override for all edits in the process. An empty function in it leaves that direction to the
// system clipboard, so reading and writing can be replaced separately.
CEditWidget::Clipboard& ClipboardInUse() {
  static CEditWidget::Clipboard clipboard;
  return clipboard;
}

bool ClipboardGet(std::wstring& text) {
  const CEditWidget::Clipboard& c = ClipboardInUse();
  return c.get ? c.get(text) : wz::misc::GetClipboardText(text);
}

void ClipboardSet(const std::wstring& text) {
  const CEditWidget::Clipboard& c = ClipboardInUse();
  if (c.set)
    c.set(text);
  else
    wz::misc::SetClipboardText(text);
}

void MakeBoxImage(CImageWidget& widget) {
  CImage& image = widget.GetImage();
  image.SetFlags(image.GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
}

// A colour the look does not give becomes fully transparent black.
Color TemplateColor(const wz::core::CSettingsGroup& look, const wchar_t* name) {
  return look.IsValue(name) ? Color::FromString(look.GetValue(name)) : Color(0, 0, 0, 0);
}

int Trunc(float v) { return wz::misc::detail::TruncToInt(v); }

// 2^24 is the end of the range in which a float holds every whole number exactly, and it leaves an
// int ample room for adding positions.
constexpr int kMaxTextCoordinate = 1 << 24;

// Coordinates are added as long long and brought back here, because overflow of a signed int is
// undefined.
int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

wz::misc::Poly<4> RectPoly(float x, float y, float w, float h) {
  return wz::misc::Poly4FromRect(wz::misc::Rect<float>(x, y, w, h));
}

}  // namespace

void CEditWidget::SetClipboard(const Clipboard& clipboard) { ClipboardInUse() = clipboard; }

void CEditWidget::ResetClipboard() { ClipboardInUse() = Clipboard(); }

// Moves and releases are asked for as broadcasts, so a drag selection goes on, and ends, outside
// the edit as well. The starting size is the larger of the back image and the text with its
// insets.
CEditWidget::CEditWidget(const CImage& backImage, const CImage& caretImage, const std::wstring& text,
                         const gfx::CFont* font, const FloatInsets& insets, const std::wstring& id, unsigned layer,
                         unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Text(text),
      m_Font(font),
      m_Colors{Color(255, 255, 255, 255), Color(64, 64, 64, 255), Color(192, 192, 192, 255)},
      m_JustifyH(gfx::TextFlagLeft),
      m_JustifyV(gfx::TextFlagMiddle),
      m_BackImage(new CImageWidget(backImage, std::wstring(), 0, 0)),
      m_CaretImage(new CImageWidget(caretImage, std::wstring(), 0, 0)) {
  m_Insets = insets;
  m_Nuls = static_cast<std::size_t>(std::count(m_Text.begin(), m_Text.end(), L'\0'));
  Vector<float> size = m_BackImage->GetSize();
  if (m_Font) {
    size.X = std::max(size.X, static_cast<float>(m_Font->GetStringWidth(m_Text)) + insets.Left + insets.Right);
    size.Y = std::max(size.Y, static_cast<float>(m_Font->GetPixHeight()) + insets.Top + insets.Bottom);
  }
  MakeBoxImage(*m_BackImage);
  // The image starts at 0 by 0 and is anchored to all edges, so that the SetSize below stretches
  // it along with the edit.
  m_BackImage->SetSize(0.0f, 0.0f);
  m_BackImage->SetAnchors(AllAnchors);
  AddWidget(m_BackImage);
  CWidget::SetSize(size.X, size.Y);
  AddWidget(m_CaretImage);
  SetCaretPos(0);
  // The caret shows only while the edit has the focus; SetFocused takes this flag away.
  m_CaretImage->AddFlags(FlagHidden);
}

CEditWidget::~CEditWidget() = default;

// ---- text model ---------------------------------------------------------------------------------

void CEditWidget::ReplaceText(int pos, int removed, const wchar_t* inserted, int count) {
  // Nothing is clamped here: the caller must make sure that pos and removed lie within the text.
  // The new generation makes the cells cached for the old text miss.
  ++m_TextGeneration;
  if (m_HistoryPos >= 1) {
    // Widen the difference to the current state over the replaced range; what the widening takes
    // in lies outside the old difference, so the state holds it as the text does.
    if (m_PendingSame) {
      // The pending difference says how the text departs from the current history state:
      // m_PendingLength characters at m_PendingAt stand where the state has m_PendingBefore. It
      // starts out empty at the place of the edit.
      m_PendingSame = false;
      m_PendingAt = pos;
      m_PendingLength = 0;
      m_PendingBefore.clear();
    }
    // From "abcdef", replacing "c" by "XY" leaves at 2, length 2, before "c". Deleting "b" next
    // gives start 1 and end 4, puts "b" in front of the old part and leaves at 1, length 4 - 1 - 1
    // + 0 = 2, before "bc", for the text "aXYdef".
    const int start = std::min(m_PendingAt, pos);
    const int oldEnd = m_PendingAt + m_PendingLength;
    const int end = std::max(oldEnd, pos + removed);
    if (start < m_PendingAt)
      m_PendingBefore.insert(0, m_Text, static_cast<std::size_t>(start), static_cast<std::size_t>(m_PendingAt - start));
    if (end > oldEnd)
      m_PendingBefore.append(m_Text, static_cast<std::size_t>(oldEnd), static_cast<std::size_t>(end - oldEnd));
    m_PendingAt = start;
    m_PendingLength = end - start - removed + count;
  }
  const auto gone = m_Text.begin() + pos;
  // Counted before the text changes, while the removed characters are still there.
  m_Nuls -= static_cast<std::size_t>(std::count(gone, gone + removed, L'\0'));
  m_Nuls += static_cast<std::size_t>(std::count(inserted, inserted + count, L'\0'));
  // The layout can follow a small edit only if it was built for this font and the text has no null
  // character. Otherwise it is dropped, and UseLayout builds it again when it is next needed and
  // possible.
  if (m_Nuls == 0 && m_Layout.IsFor(m_Font, false, 0)) {
    m_Layout.Replace(m_Text, pos, removed, inserted, count);
  } else {
    m_Text.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(removed), inserted,
                   static_cast<std::size_t>(count));
    m_Layout.Invalidate();
  }
}

// Keeps the common start and end and replaces just the middle, so the layout has little to redo.
// Going from "hello world" to "hello brave world" finds a head of 6 and a tail of 5 and inserts
// the 6 characters "brave ". The tail may not reach into the head, hence its limit of shorter -
// head.
void CEditWidget::AssignText(const std::wstring& text, std::size_t length) {
  const std::size_t old = m_Text.size();
  const std::size_t shorter = std::min(old, length);
  std::size_t head = 0;
  while (head < shorter && m_Text[head] == text[head]) ++head;
  // An equal text changes nothing, so the cached cells stay valid.
  if (head == old && head == length) return;
  std::size_t tail = 0;
  while (tail < shorter - head && m_Text[old - 1 - tail] == text[length - 1 - tail]) ++tail;
  ReplaceText(static_cast<int>(head), static_cast<int>(old - head - tail), text.data() + head,
              static_cast<int>(length - head - tail));
}

// Makes the layout ready for the present text. On false, without a font or with a null character
// in the text, callers fall back on MeasuringLayout or do without.
bool CEditWidget::UseLayout() {
  if (!m_Font || m_Nuls != 0) return false;
  if (!m_Layout.IsFor(m_Font, false, 0)) m_Layout.Reset(m_Font, m_Text, false, 0);
  return true;
}

// The editing methods change m_Text first and then pass it in here, which runs the steps that must
// follow each edit. In that case the text only has to be cut to the limit; a limit of 0 means
// none.
void CEditWidget::SetText(const std::wstring& text) {
  if (&text == &m_Text) {
    if (m_MaxChars != 0 && m_Text.size() > m_MaxChars)
      ReplaceText(static_cast<int>(m_MaxChars), static_cast<int>(m_Text.size() - m_MaxChars), L"", 0);
  } else {
    AssignText(text, m_MaxChars != 0 ? std::min<std::size_t>(text.size(), m_MaxChars) : text.size());
  }
  // A text set from outside may be shorter than the selection.
  ClampSelection();
  PushHistory();
  SetCaretPos(m_Caret);
  // This also sends "text_changed", and does so when the text stayed the same. By now the text,
  // history and caret are up to date for an owner that reads them.
  UpdateScrollBars();
  // The bars' ranges only now include the new text: the caret's character is brought into view
  // under them.
  ScrollToChar(m_Caret);
}

// Records the text as a new state after the current one. m_HistoryPos counts from 1, so the
// current state has index m_HistoryPos - 1, and m_Steps[k] leads from state k to state k + 1:
// three states have two steps.
void CEditWidget::PushHistory() {
  // A difference that cancels out counts as none. Undo and redo rely on this: their SetText ends
  // up equal to the state they moved to, returns here and so keeps the states after it.
  if (m_HistoryPos >= 1 &&
      (m_PendingSame ||
       (m_PendingBefore.size() == static_cast<std::size_t>(m_PendingLength) &&
        m_Text.compare(static_cast<std::size_t>(m_PendingAt), m_PendingBefore.size(), m_PendingBefore) == 0))) {
    m_PendingSame = true;
    return;
  }
  // One state is dropped before one is added, so at most kHistoryLimit + 1 states are kept. The
  // indexes move down with the oldest one.
  if (m_HistorySize > kHistoryLimit) {
    if (!m_Steps.empty()) m_Steps.pop_front();
    --m_HistorySize;
    if (m_HistoryPos > 0) --m_HistoryPos;
  }
  // The states after the current one go; the new state follows the current one.
  m_Steps.resize(m_HistoryPos >= 1 ? m_HistoryPos - 1 : 0);
  m_HistorySize = m_HistoryPos;
  if (m_HistoryPos >= 1) {
    // The step is trimmed to what really differs: a change from "cat" to "cut" at 10 is stored as
    // "a" to "u" at 11.
    HistoryStep step;
    std::size_t at = static_cast<std::size_t>(m_PendingAt);
    std::size_t before = m_PendingBefore.size(), after = static_cast<std::size_t>(m_PendingLength);
    std::size_t head = 0;
    while (head < before && head < after && m_PendingBefore[head] == m_Text[at + head]) ++head;
    std::size_t tail = 0;
    while (tail < before - head && tail < after - head &&
           m_PendingBefore[before - 1 - tail] == m_Text[at + after - 1 - tail])
      ++tail;
    step.at = static_cast<int>(at + head);
    step.before = m_PendingBefore.substr(head, before - head - tail);
    step.after = m_Text.substr(at + head, after - head - tail);
    m_Steps.push_back(std::move(step));
  }
  ++m_HistorySize;
  m_HistoryPos = m_HistorySize;
  m_PendingSame = true;
}

// Builds the text of state index, counted from 0 and below m_HistorySize, without changing
// anything. It first takes back the pending difference to reach the current state, then walks the
// steps backward or forward from there.
std::wstring CEditWidget::HistoryText(std::size_t index) const {
  std::wstring text = m_Text;
  if (m_HistoryPos == 0) return text;
  if (!m_PendingSame)
    text.replace(static_cast<std::size_t>(m_PendingAt), static_cast<std::size_t>(m_PendingLength), m_PendingBefore);
  // Step k - 1 made state k, so putting its old part back in place of the new one gives state k -
  // 1.
  for (std::size_t k = m_HistoryPos - 1; k > index; --k) {
    const HistoryStep& step = m_Steps[k - 1];
    text.replace(static_cast<std::size_t>(step.at), step.after.size(), step.before);
  }
  for (std::size_t k = m_HistoryPos - 1; k < index; ++k) {
    const HistoryStep& step = m_Steps[k];
    text.replace(static_cast<std::size_t>(step.at), step.before.size(), step.after);
  }
  return text;
}

// Must run after m_HistoryPos has moved and before the text is set. The text passed in is that of
// the state now current, which lets PushHistory recognise it.
void CEditWidget::RebaseHistory(std::wstring text) {
  // The whole text differs from the new current state until the text is set to it.
  m_PendingSame = false;
  m_PendingAt = 0;
  m_PendingLength = Length();
  m_PendingBefore = std::move(text);
}

// Rebuilds the texts of all states from the steps, oldest first. The list is a member that the
// next call overwrites, so the reference should not be kept across calls.
const std::deque<std::wstring>& CEditWidget::GetHistory() const {
  m_HistoryTexts.clear();
  if (m_HistoryPos == 0) return m_HistoryTexts;
  std::wstring text = HistoryText(m_HistoryPos - 1);
  m_HistoryTexts.push_back(text);
  for (std::size_t k = m_HistoryPos - 1; k > 0; --k) {
    const HistoryStep& step = m_Steps[k - 1];
    text.replace(static_cast<std::size_t>(step.at), step.after.size(), step.before);
    m_HistoryTexts.push_front(text);
  }
  // The walk back only added at the front, so the last entry is still the current state, where the
  // walk forward starts.
  text = m_HistoryTexts.back();
  for (std::size_t k = m_HistoryPos - 1; k + 1 < m_HistorySize; ++k) {
    const HistoryStep& step = m_Steps[k];
    text.replace(static_cast<std::size_t>(step.at), step.before.size(), step.after);
    m_HistoryTexts.push_back(text);
  }
  return m_HistoryTexts;
}

void CEditWidget::ClampSelection() {
  m_SelStart = std::clamp(m_SelStart, 0, Length());
  m_SelEnd = std::clamp(m_SelEnd, 0, Length());
}

void CEditWidget::SelectText(int first, int second) {
  first = std::clamp(first, 0, Length());
  second = std::clamp(second, 0, Length());
  if (second < first) std::swap(first, second);
  m_SelStart = first;
  m_SelEnd = second;
  // A caret on either end stays there, so a selection extended to the left keeps its caret on the
  // left.
  if (m_Caret != first && m_Caret != second) SetCaretPos(second);
}

void CEditWidget::SetTextJustification(int justification) {
  switch (justification) {
    case CLabelWidget::JustifyLeft: m_JustifyH = gfx::TextFlagLeft; break;
    case CLabelWidget::JustifyCenterH: m_JustifyH = gfx::TextFlagCenter; break;
    case CLabelWidget::JustifyRight: m_JustifyH = gfx::TextFlagRight; break;
    default: break;
  }
}

// An index outside the colour table is ignored here and reads as transparent black in
// GetEditColor.
void CEditWidget::SetEditColors(EditColors which, const Color& color) {
  if (which >= 0 && which < static_cast<int>(m_Colors.size())) m_Colors[static_cast<std::size_t>(which)] = color;
}

Color CEditWidget::GetEditColor(EditColors which) const {
  return which >= 0 && which < static_cast<int>(m_Colors.size()) ? m_Colors[static_cast<std::size_t>(which)]
                                                                  : Color(0, 0, 0, 0);
}

void CEditWidget::SetMultiLine(bool multiLine) {
  m_MultiLine = multiLine;
  // Several lines start at the top; a single line is centred in the height.
  m_JustifyV = multiLine ? gfx::TextFlagTop : gfx::TextFlagMiddle;
}

void CEditWidget::OnTextChanged() {
  static const std::wstring textChanged = L"text_changed";
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(textChanged, this);
}

// The fixed end of the selection, opposite the caret: for 2 to 5 it is 2 with the caret at 5, and
// 5 with the caret at 2.
int CEditWidget::Anchor() const { return m_Caret == m_SelEnd ? m_SelStart : m_SelEnd; }

// Takes targets outside the text, as SetCaretPos clamps them; Left at 0 passes -1. With extend,
// moving from 3 to 4 selects 3 to 4, and moving back to 3 leaves the selection empty.
void CEditWidget::MoveCaret(int to, bool extend) {
  if (!HasSelection()) m_SelStart = m_SelEnd = m_Caret;
  // Read before the caret moves, because Anchor is worked out from the caret.
  const int anchor = Anchor();
  SetCaretPos(to);
  if (extend)
    SelectText(anchor, m_Caret);
  else
    SelectText(m_Caret, m_Caret);
}

// Records no history and tells nobody; the callers finish with SetText.
void CEditWidget::EraseSelection() {
  ClampSelection();
  const int start = m_SelStart, end = m_SelEnd;
  ReplaceText(start, end - start, L"", 0);
  m_SelStart = m_SelEnd = start;
  SetCaretPos(start);
}

bool CEditWidget::OnChar(wchar_t ch, int /*keyFlags*/, int /*keyData*/, bool /*broadcast*/) {
  // Control characters such as tab are refused and reported as not handled; the line feed is let
  // through for the Return key.
  if (!(CharClasses::Instance().IsGraph(ch) || ch == L' ' || ch == L'\n')) return false;
  // The selection goes before the limit is tested, so typing over selected text works in a full
  // edit.
  if (HasSelection()) EraseSelection();
  if (m_MaxChars != 0 && m_Text.size() >= m_MaxChars) return false;
  ReplaceText(m_Caret, 0, &ch, 1);
  // The caret is on neither end of this empty range, so SelectText moves it past the new
  // character.
  SelectText(m_Caret + 1, m_Caret + 1);
  SetText(m_Text);
  SetCaretPos(m_Caret);
  return true;
}

// The first group of keys works with or without Control, the second needs it. True means the key
// was used, even where it changed nothing.
bool CEditWidget::OnKeyDown(int key, int keyFlags, int /*keyData*/, bool /*broadcast*/) {
  const bool shift = (keyFlags & ShiftPressed) != 0;
  const bool control = (keyFlags & ControlPressed) != 0;
  const CharClasses& classes = CharClasses::Instance();
  switch (key) {
    case KeyLeft: MoveCaret(m_Caret - 1, shift); return true;
    case KeyRight: MoveCaret(m_Caret + 1, shift); return true;
    case KeyHome: MoveCaret(0, shift); return true;
    case KeyEnd: MoveCaret(Length(), shift); return true;
    case KeyBackspace:
      if (HasSelection()) {
        EraseSelection();
        SetText(m_Text);
      } else if (m_Caret > 0) {
        // With Control the loop goes on to the character that ends the word, and that one is
        // deleted too: from the end of "one,two" it stops at 3 and leaves "one".
        int from = m_Caret - 1;
        if (control)
          while (from > 0 && !classes.EndsWord(m_Text[static_cast<std::size_t>(from)])) --from;
        ReplaceText(from, m_Caret - from, L"", 0);
        m_SelStart = m_SelEnd = from;
        SetCaretPos(from);
        SetText(m_Text);
      }
      return true;
    case KeyDelete:
      if (HasSelection()) {
        // Delete over a selection acts as a cut: the text goes to the clipboard before it is
        // erased.
        ClampSelection();
        ClipboardSet(m_Text.substr(static_cast<std::size_t>(m_SelStart),
                                   static_cast<std::size_t>(m_SelEnd - m_SelStart)));
        EraseSelection();
        SetText(m_Text);
      } else if (m_Caret < Length()) {
        // Here the character that ends the word stays: at the start of "one,two" the loop stops at
        // 3 and leaves ",two".
        int to = m_Caret + 1;
        if (control)
          while (to < Length() && !classes.EndsWord(m_Text[static_cast<std::size_t>(to)])) ++to;
        ReplaceText(m_Caret, to - m_Caret, L"", 0);
        m_SelStart = m_SelEnd = m_Caret;
        SetText(m_Text);
      }
      return true;
    case KeyReturn:
      // In a single line Return gives up the focus instead of adding a character.
      if (m_MultiLine)
        OnChar(L'\n', keyFlags, 0, false);
      else
        SetChildFocused(nullptr);
      return true;
    default: break;
  }
  if (!control) return false;
  switch (key) {
    case KeyC:
      // Without a selection the whole text is copied; Control with X likewise cuts all of it.
      ClampSelection();
      ClipboardSet(HasSelection() ? m_Text.substr(static_cast<std::size_t>(m_SelStart),
                                                  static_cast<std::size_t>(m_SelEnd - m_SelStart))
                                  : m_Text);
      return true;
    case KeyV: {
      std::wstring pasted;
      if (!ClipboardGet(pasted)) return true;
      if (!HasSelection()) {
        // A full edit takes no paste without a selection. Otherwise everything is inserted and
        // SetText cuts the end of the whole text: with a limit of 5, "XY" pasted at 1 into "abcd"
        // gives "aXYbc".
        if (m_MaxChars == 0 || m_Text.size() < m_MaxChars)
          ReplaceText(std::min(m_Caret, Length()), 0, pasted.data(), static_cast<int>(pasted.size()));
      } else {
        ClampSelection();
        const int start = m_SelStart, end = m_SelEnd;
        // Set directly, since SetText places the caret once the new text is in.
        m_Caret = start;
        ReplaceText(start, end - start, pasted.data(), static_cast<int>(pasted.size()));
      }
      m_SelStart = m_SelEnd = m_Caret;
      SetText(m_Text);
      return true;
    }
    case KeyX:
      if (HasSelection()) {
        ClampSelection();
        ClipboardSet(m_Text.substr(static_cast<std::size_t>(m_SelStart),
                                   static_cast<std::size_t>(m_SelEnd - m_SelStart)));
        EraseSelection();
      } else {
        ClipboardSet(m_Text);
        ReplaceText(0, Length(), L"", 0);
        m_SelStart = m_SelEnd = 0;
        SetCaretPos(0);
      }
      SetText(m_Text);
      return true;
    case KeyA:
      if (!m_Text.empty()) {
        SelectText(0, Length());
        // SelectText leaves a caret already at 0 where it is; this takes it to the end.
        SetCaretPos(Length());
      }
      return true;
    case KeyZ:
      if (CanUndo()) {
        // The current state is at m_HistoryPos - 1, so the one before it is at m_HistoryPos - 2.
        // The text has to be built before the position moves, because HistoryText walks from that
        // position.
        const std::wstring undone = HistoryText(m_HistoryPos - 2);
        --m_HistoryPos;
        RebaseHistory(undone);
        SetText(undone);
      }
      return true;
    case KeyY:
      if (CanRedo()) {
        // The state after the current one has index m_HistoryPos.
        const std::wstring redone = HistoryText(m_HistoryPos);
        ++m_HistoryPos;
        RebaseHistory(redone);
        SetText(redone);
      }
      return true;
    default: return false;
  }
}

// ---- focus --------------------------------------------------------------------------------------

void CEditWidget::SetFocused(bool focused) {
  CWidget::SetFocused(focused);
  if (focused) {
    m_CaretImage->RemFlags(FlagHidden);
  } else {
    m_CaretImage->AddFlags(FlagHidden);
    // Losing the focus also ends a drag and drops the selection, leaving the caret where it was.
    m_Selecting = false;
    SelectText(m_Caret, m_Caret);
  }
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(focused ? L"got_focus" : L"lost_focus", this);
}

void CEditWidget::ClearParent() {
  CWidget::ClearParent();
  // Keys would otherwise still be aimed at an edit no longer shown (or about to be freed).
  if (CBaseWindow* window = GetFocusWindow(); window && window->GetFocusedWidget() == this)
    window->SetChildFocused(nullptr);
  // The window does not tell a dead widget; the caret and the selection still follow.
  if (IsFocused()) SetFocused(false);
}

// ---- geometry, caret and scrolling --------------------------------------------------------------

Rect<int> CEditWidget::GetTextRect() const {
  // The rectangle's origin moves with the scroll while its size does not. With a left inset of 4
  // and a scroll of 30, X is -26; an edit 200 wide with side insets of 4 and a vertical bar of 16
  // has a width of 176. m_HorzOffset is the scroll used when there is no horizontal bar.
  const float hs = m_HorzScroll ? m_HorzScroll->GetValue() : 0.0f;
  const float vs = m_VertScroll ? m_VertScroll->GetValue() : 0.0f;
  const float vbw = m_VertScroll ? m_VertScroll->GetSize().X : 0.0f;
  const float hbh = m_HorzScroll ? m_HorzScroll->GetSize().Y : 0.0f;
  // Garbled insets or sizes stay far from the int range the layout adds positions in.
  // Truncated toward zero and clamped; NaN counts as 0 (as Trunc has it).
  const auto bounded = [](float v) {
    constexpr float limit = static_cast<float>(kMaxTextCoordinate);
    if (v >= limit) return kMaxTextCoordinate;
    if (v <= -limit) return -kMaxTextCoordinate;
    return v == v ? static_cast<int>(v) : 0;
  };
  return Rect<int>(bounded(m_Insets.Left - hs - m_HorzOffset), bounded(m_Insets.Top - vs),
                   bounded(m_Size.X - m_Insets.Right - m_Insets.Left - vbw),
                   bounded(m_Size.Y - m_Insets.Bottom - m_Insets.Top - hbh));
}

// Finds the cell of one character, shifted to where rect lies. With extraLineFeed the text is
// measured as if one more line feed followed, so that index Length() has a cell as well. On false,
// out is left alone.
bool CEditWidget::CharCell(const Rect<int>& rect, int index, bool extraLineFeed, Rect<int>& out) {
  if (!m_Font || index < 0) return false;
  const int flags = GetTextFlags();
  for (const CellCache& c : m_Cells) {
    if (c.generation == m_TextGeneration && c.width == rect.Width && c.height == rect.Height && c.flags == flags &&
        c.index == index && c.extraLineFeed == extraLineFeed) {
      // Failed measurements are cached too, so they are not repeated for the same text.
      if (!c.found) return false;
      out = Rect<int>(ClampToInt(static_cast<long long>(c.cell.X) + rect.X),
                      ClampToInt(static_cast<long long>(c.cell.Y) + rect.Y), c.cell.Width, c.cell.Height);
      return true;
    }
  }
  // Measured at the origin: the layout only depends on the rectangle's size, so a scroll does
  // not invalidate the cell.
  const Rect<int> origin(0, 0, rect.Width, rect.Height);
  Rect<int> cell;
  bool found;
  if (UseLayout()) {
    found = m_Layout.GetCharRect(m_Text, origin, flags, index, extraLineFeed, cell);
  } else if (extraLineFeed) {
    // The plain layout measures the string it is given, so the extra line feed needs a copy of the
    // text.
    const std::wstring measured = m_Text + L'\n';
    found = MeasuringLayout().GetCharRect(m_Font, measured.c_str(), origin, flags, 0, index, cell);
  } else {
    found = MeasuringLayout().GetCharRect(m_Font, m_Text.c_str(), origin, flags, 0, index, cell);
  }
  // The slots are overwritten in turn, the oldest result first.
  CellCache& slot = m_Cells[m_NextCell];
  m_NextCell = (m_NextCell + 1) % m_Cells.size();
  slot.generation = m_TextGeneration;
  slot.width = rect.Width;
  slot.height = rect.Height;
  slot.flags = flags;
  slot.index = index;
  slot.extraLineFeed = extraLineFeed;
  slot.found = found;
  slot.cell = cell;
  if (!found) return false;
  out = Rect<int>(ClampToInt(static_cast<long long>(cell.X) + rect.X), ClampToInt(static_cast<long long>(cell.Y) + rect.Y),
                  cell.Width, cell.Height);
  return true;
}

// The point is the middle of the caret: an image 2 by 16 at 50, 20 gets the offset 49, 12.
void CEditWidget::PlaceCaretImage(int x, int y) {
  const Vector<float> size = m_CaretImage->GetSize();
  m_CaretImage->SetOffset(static_cast<float>(x) - size.X / 2.0f, static_cast<float>(y) - size.Y / 2.0f);
}

// Moves the caret within the text and places its image, scrolling if needed. The selection is left
// alone, so callers set it themselves.
void CEditWidget::SetCaretPos(int index) {
  const int previous = m_Caret;
  m_Caret = std::clamp(index, 0, Length());
  if (!m_Font) {
    m_CaretImage->SetOffset(0.0f, 0.0f);
    m_HorzOffset = 0.0f;
    return;
  }
  if (m_Text.empty()) {
    Rect<int> box;
    const Rect<int> rect = GetTextRect();
    m_HorzOffset = 0.0f;
    // An empty text has no cell, so a space is measured in its place to find the line's position
    // and height.
    if (MeasuringLayout().GetCharRect(m_Font, L" ", rect, GetTextFlags(), 0, 0, box))
      PlaceCaretImage(box.X, ClampToInt(static_cast<long long>(box.Y) + box.Height / 2));
    return;
  }
  // Scrolls only when the caret really moved. A scroll bar's notice calls this with the same
  // index, and scrolling then would pull the view straight back to the caret.
  if (m_Caret != previous) ScrollToChar(m_Caret);

  // The caret stands at the right edge of the character before it, but at the left edge of the
  // next one at 0 and after a line feed. In "ab\n", caret 2 uses the right edge of "b"; caret 3 is
  // past the end and needs the extra line feed to have a cell on the new line.
  const bool afterLineFeed = m_Caret > 0 && m_Text[static_cast<std::size_t>(m_Caret - 1)] == L'\n';
  int reference = m_Caret - 1;
  bool extraLineFeed = false;
  if (m_Caret == 0) {
    reference = 0;
  } else if (afterLineFeed) {
    reference = m_Caret;
    extraLineFeed = m_Caret == Length();
  }
  Rect<int> box;
  if (!CharCell(GetTextRect(), reference, extraLineFeed, box)) return;
  long long x = box.X;
  if (m_Caret != 0 && !afterLineFeed) x += box.Width;
  PlaceCaretImage(ClampToInt(x), ClampToInt(static_cast<long long>(box.Y) + box.Height / 2));
}

// Without a bar a horizontal scroll is kept in m_HorzOffset, and a vertical one is dropped.
void CEditWidget::SetScroll(const CScrollWidgetPtrT& bar, float value, bool horizontal) {
  if (bar) {
    bar->SetValue(value);
  } else if (horizontal) {
    m_HorzOffset = value;
  }
}

void CEditWidget::ScrollToChar(int index) {
  if (index < 0 || index > Length() || m_Text.empty() || !m_Font) return;
  const Rect<int> R = GetTextRect();
  Rect<int> box;
  // The end of the text has no character of its own, so the last one is brought into view instead.
  if (!CharCell(R, index == Length() ? index - 1 : index, false, box)) return;
  const long long boxX = box.X, boxY = box.Y, boxRight = boxX + box.Width, boxBottom = boxY + box.Height;
  const long long left = Trunc(m_Insets.Left), top = Trunc(m_Insets.Top);
  // The visible area starts at the insets; a character already inside it scrolls nothing, so a
  // click on a shown character never moves the text under the pointer.
  if (boxX < left) {
    SetScroll(m_HorzScroll, static_cast<float>(std::clamp<long long>(boxX - left, 0, 1000000)), true);
  } else if (R.Width < boxRight - left) {
    // Taking off R.X removes the present scroll. With an inset of 4, a width of 100 and an
    // unscrolled right edge at 150, the value is 150 - 4 - 100 = 46, which moves that edge to 104,
    // the end of the visible area.
    SetScroll(m_HorzScroll, static_cast<float>(boxRight - R.X - R.Width), true);
  }
  if (!m_VertScroll) return;
  if (boxY < top) {
    SetScroll(m_VertScroll, static_cast<float>(std::clamp<long long>(boxY - top, 0, 1000000)), false);
  } else if (R.Height < boxBottom - top) {
    SetScroll(m_VertScroll, static_cast<float>(boxBottom - R.Y - R.Height), false);
  }
}

void CEditWidget::UpdateScrollBars() {
  // Sent before the check for bars, so an edit without bars tells its owner too.
  OnTextChanged();
  if (!m_HorzScroll && !m_VertScroll) return;
  Vector<int> extent;
  if (UseLayout())
    m_Layout.GetTextSize(extent);
  else if (m_Font)
    MeasuringLayout().GetTextSize(m_Font, m_Text.c_str(), GetTextRect(), GetTextFlags(), 0, extent);
  const Rect<int> R = GetTextRect();
  if (m_HorzScroll) {
    // The value is read first and set again last, so the bar takes it under its new range and page
    // size.
    const float value = m_HorzScroll->GetValue();
    m_HorzScroll->SetMaxValue(static_cast<float>(extent.X));
    m_HorzScroll->SetPageSize(static_cast<float>(R.Width));
    m_HorzScroll->SetValue(value);
  }
  if (m_VertScroll) {
    const float value = m_VertScroll->GetValue();
    m_VertScroll->SetMaxValue(static_cast<float>(extent.Y));
    m_VertScroll->SetPageSize(static_cast<float>(R.Height));
    m_VertScroll->SetValue(value);
  }
}

// Turns a point in the edit into a caret index. A hit on the left part of a character gives the
// index before it, otherwise the one after it; without a font or a hit the result is 0.
int CEditWidget::HitTest(int x, int y) {
  if (!m_Font) return 0;
  const Rect<int> R = GetTextRect();
  // Relative to the laid-out text, whichever way it is scrolled (bar or offset).
  const Vector<int> point(ClampToInt(static_cast<long long>(x) - R.X), ClampToInt(static_cast<long long>(y) - R.Y));
  int index = -1;
  bool left = false, upper = false;
  if (!MeasuringLayout().HitTest(m_Font, m_Text.c_str(), R, GetTextFlags(), 0, point, false, index, left, upper) ||
      index < 0)
    return 0;
  if (left) return index;
  // Going past the line feed would put the caret on the next line. In "ab\ncd" a hit on the line
  // feed at 2 gives 2, the end of the first line.
  if (m_MultiLine && index < Length() && m_Text[static_cast<std::size_t>(index)] == L'\n') return index;
  return index + 1;
}

void CEditWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  CWidget::OnChildAction(action, sender);
  // The text follows its bars when it is drawn, but the caret is a widget with an offset of its
  // own and has to be placed again.
  if (action == L"value_changed" && sender &&
      ((m_HorzScroll && sender == m_HorzScroll.get()) || (m_VertScroll && sender == m_VertScroll.get())))
    SetCaretPos(m_Caret);
}

// ---- mouse --------------------------------------------------------------------------------------

bool CEditWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // The children come first, so a press that a scroll bar takes neither moves the caret nor starts
  // a selection.
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (!IsFocused()) SetChildFocused(this);
  m_Selecting = true;
  if (!HasSelection()) m_SelStart = m_SelEnd = m_Caret;
  // Read before the caret moves: with Shift the selection runs from this old fixed end to the
  // point pressed.
  const int anchor = Anchor();
  SetCaretPos(HitTest(pos.X, pos.Y));
  if (keyFlags & ShiftPressed)
    SelectText(anchor, m_Caret);
  else
    SelectText(m_Caret, m_Caret);
  return true;
}

bool CEditWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseMove(pos, keyFlags, broadcast)) return true;
  // Only a move over the edit itself chooses the text cursor; a broadcast one may be over another
  // widget.
  if (!broadcast) CCursor::Instance().SetCursor(CCursor::StateText);
  if (m_Selecting) {
    // Broadcast moves get here as well, so the drag follows the mouse outside the edit, and the
    // fixed end stays put from move to move.
    const int anchor = Anchor();
    SetCaretPos(HitTest(pos.X, pos.Y));
    SelectText(anchor, m_Caret);
  }
  return false;
}

bool CEditWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // A release anywhere ends the selection, also one a scroll bar takes.
  m_Selecting = false;
  return CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CEditWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast)) return true;
  // Over the text the wheel turns the vertical bar, as it does over the bar itself.
  if (broadcast || !m_VertScroll) return false;
  // The bar expects the position in its own coordinates.
  return m_VertScroll->OnMouseWheel(m_VertScroll->AdaptPos(pos), delta, keyFlags, broadcast);
}

// ---- loading ------------------------------------------------------------------------------------

CScrollWidgetPtrT CEditWidget::MakeScroll(const wz::core::CSettingsGroup& look, const wchar_t* part,
                                          const wz::core::CSettingsGroup& templates, unsigned anchors) {
  const CImage none;
  CScrollWidgetPtrT bar(new CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0));
  bar->Load(look.GetChild(part), templates);
  // These are set after the bar's Load, so they replace whatever the look gave for them.
  bar->SetValue(0.0f);
  bar->SetStep(kScrollStep);
  bar->SetWheelFactor(kScrollStep);
  bar->SetAnchors(anchors);
  return bar;
}

void CEditWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // Runs first, as the size it leaves in m_Size is the least size used further down.
  CWidget::Load(element, templates);
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"edit_template", L"id", element.GetValue(L"edit_template"));

  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_Font = resources ? resources->GetFont(look.GetValue(L"font")) : nullptr;
  if (element.IsValue(L"text")) {
    const std::wstring& text = element.GetValue(L"text");
    // Set without SetText, so loading a text records no history state and sends no "text_changed".
    AssignText(text, text.size());
  }
  if (element.IsValue(L"max_chars")) m_MaxChars = static_cast<unsigned>(ReadIntAttribute(element, L"max_chars"));
  if (element.IsValue(L"multiline")) m_MultiLine = element.GetBoolValue(L"multiline");
  m_JustifyV = m_MultiLine ? gfx::TextFlagTop : gfx::TextFlagMiddle;

  const std::wstring& justification = look.GetValue(L"justification");
  if (justification == L"left")
    m_JustifyH = gfx::TextFlagLeft;
  else if (justification == L"right")
    m_JustifyH = gfx::TextFlagRight;
  else if (justification == L"center")
    m_JustifyH = gfx::TextFlagCenter;

  m_Colors[EditColorText] = TemplateColor(look, L"color_text");
  m_Colors[EditColorSelectedText] = TemplateColor(look, L"color_selected_text");
  m_Colors[EditColorSelection] = TemplateColor(look, L"color_selection");

  const wz::core::CSettingsGroup& insets = look.GetChild(L"insets");
  if (insets.IsValue(L"left")) m_Insets.Left = ReadLengthAttribute(insets, L"left");
  if (insets.IsValue(L"top")) m_Insets.Top = ReadLengthAttribute(insets, L"top");
  if (insets.IsValue(L"right")) m_Insets.Right = ReadLengthAttribute(insets, L"right");
  if (insets.IsValue(L"bottom")) m_Insets.Bottom = ReadLengthAttribute(insets, L"bottom");

  m_CaretImage = new CImageWidget(look.GetValue(L"cursor_image"), std::wstring(), 0, 0);
  m_BackImage = new CImageWidget(look.GetValue(L"back_image"), std::wstring(), 0, 0);

  const Vector<float> back = m_BackImage->GetSize();
  // The edit only grows here: 100 wide with a text of 120 and side insets of 4 becomes 128.
  Vector<float> size(std::max(back.X, m_Size.X), std::max(back.Y, m_Size.Y));
  if (m_Font) {
    size.X = std::max(size.X, static_cast<float>(m_Font->GetStringWidth(m_Text)) + m_Insets.Left + m_Insets.Right);
    size.Y = std::max(size.Y, static_cast<float>(m_Font->GetPixHeight()) + m_Insets.Top + m_Insets.Bottom);
  }
  SetSize(size.X, size.Y);
  MakeBoxImage(*m_BackImage);
  m_BackImage->SetSize(m_Size.X, m_Size.Y);
  m_BackImage->SetAnchors(AllAnchors);
  AddWidget(m_BackImage);
  AddWidget(m_CaretImage);

  // A second load replaces the bars of the first instead of stacking them.
  for (CScrollWidgetPtrT* bar : {&m_HorzScroll, &m_VertScroll}) {
    if (*bar) RemoveWidget(bar->get());
    bar->reset();
  }
  SweepDeadChildren();
  if (element.IsValue(L"horz_scroll") && element.GetBoolValue(L"horz_scroll"))
    m_HorzScroll = MakeScroll(look, L"horizontal_scroll", templates, BottomEdgeAnchors);
  if (element.IsValue(L"vert_scroll") && element.GetBoolValue(L"vert_scroll"))
    m_VertScroll = MakeScroll(look, L"vertical_scroll", templates, RightEdgeAnchors);
  // Each bar stops short of the other, leaving the corner free. At 200 by 100 with bars 16 thick,
  // the horizontal one is 184 wide at y = 84 and the vertical one 84 high at x = 184.
  const float vbw = m_VertScroll ? m_VertScroll->GetSize().X : 0.0f;
  const float hbh = m_HorzScroll ? m_HorzScroll->GetSize().Y : 0.0f;
  if (m_HorzScroll) {
    m_HorzScroll->SetOffset(0.0f, m_Size.Y - hbh);
    m_HorzScroll->SetSize(m_Size.X - vbw, hbh);
    AddWidget(m_HorzScroll);
  }
  if (m_VertScroll) {
    m_VertScroll->SetOffset(m_Size.X - vbw, 0.0f);
    m_VertScroll->SetSize(vbw, m_Size.Y - hbh);
    AddWidget(m_VertScroll);
  }
  // Set directly so that SetCaretPos sees no move and does not scroll.
  m_Caret = 0;
  ClampSelection();
  SetCaretPos(0);
  m_CaretImage->AddFlags(FlagHidden);
}

// ---- drawing ------------------------------------------------------------------------------------

void CEditWidget::DoDraw(gfx::CRenderer& renderer) {
  // Without a font nothing is drawn, the back image included.
  if (!m_Font) return;
  // The children are drawn first, within the whole edit, so the text comes out on top of the back
  // image. The narrower clip set afterwards keeps scrolled text off the insets and the bars.
  renderer.SetClipPoly(RectPoly(0.0f, 0.0f, m_Size.X, m_Size.Y));
  CWidget::DoDraw(renderer);
  const float vbw = m_VertScroll ? m_VertScroll->GetSize().X : 0.0f;
  const float hbh = m_HorzScroll ? m_HorzScroll->GetSize().Y : 0.0f;
  renderer.SetClipPoly(RectPoly(m_Insets.Left, m_Insets.Top, m_Size.X - m_Insets.Left - m_Insets.Right - vbw,
                                m_Size.Y - m_Insets.Top - m_Insets.Bottom - hbh));
  const Rect<int> rect = GetTextRect();
  const Color none(0, 0, 0, 0);
  // The selection shows only with the focus. The renderer takes the index of the last selected
  // character, so a selection from 2 to 5 is passed as 2 and 4, and none at all as -1 and -1.
  if (IsFocused() && HasSelection()) {
    renderer.RenderText(m_Font, m_Text.c_str(), rect, GetTextFlags(), 0, m_Colors[EditColorText], none,
                        m_Colors[EditColorSelectedText], m_Colors[EditColorSelection], m_SelStart, m_SelEnd - 1);
  } else {
    renderer.RenderText(m_Font, m_Text.c_str(), rect, GetTextFlags(), 0, m_Colors[EditColorText], none, none, none, -1,
                        -1);
  }
}

}  // namespace wz::gui
