#pragma once
// Text entry box (single- or multi-line) used by dialogs, editor panels and name prompts. Besides
// caret and selection [start, end) it offers 40 undo steps, clipboard use and a length limit. The
// text is laid out in the inner rectangle (insets and scroll bars removed, scroll applied); the
// caret is an image child shown while focused; optional bottom/right scroll bars scroll the text.
// All text changes go through SetText, which tells the owner "text_changed".
//
// The edit keeps its text's line layout between changes and updates only the lines a change
// reaches, so the caret's place and the bars' ranges after a typed character cost what the edited
// line costs; the undo history keeps the differences between its states, not copies.
//
// Mouse moves and releases are taken as broadcasts so that drag-selecting keeps working after the
// pointer leaves the edit. Character classes (what may be typed, where words end) come from the
// user's locale when it is a UTF-8 one, else from C.UTF-8.
//
// Threads: main thread only.

#include <array>
#include <deque>
#include <functional>
#include <string>

#include "framework/core/Rect.h"
#include "framework/graphics/TextRenderLayout.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ScrollWidget.h"

namespace wz::graphics {
class CFont;
}

namespace wz::gui {

class CEditWidget;
typedef boost::intrusive_ptr<CEditWidget> CEditWidgetPtrT;

class CEditWidget : public CWidget {
 public:
  enum EditColors : int { EditColorText = 0, EditColorSelectedText = 1, EditColorSelection = 2 };
  // The number of text states the undo history keeps besides the current one.
  static constexpr std::size_t kHistoryLimit = 40;
  // The change of the scroll bars' value for one arrow click and for one wheel notch.
  static constexpr float kScrollStep = 20.0f;

  // How the edit reaches the clipboard; the window layer's clipboard unless replaced (tests).
  struct Clipboard {
    std::function<bool(std::wstring&)> get;
    std::function<bool(const std::wstring&)> set;
  };
  static void SetClipboard(const Clipboard& clipboard);
  // The window layer's clipboard again.
  static void ResetClipboard();

  // Always receives mouse moves and releases as broadcasts. Initial size: the back image's,
  // grown if needed (when there is a font) to fit the text and one font line plus the insets.
  CEditWidget(const wz::graphics::CImage& backImage, const wz::graphics::CImage& caretImage, const std::wstring& text,
              const wz::graphics::CFont* font, const FloatInsets& insets, const std::wstring& id, unsigned layer,
              unsigned broadcastMask);
  ~CEditWidget() override;

  // Typed characters: graphic ones, the space and the line feed are inserted at the caret.
  bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) override;
  // The editing and caret keys; true exactly for the keys the edit handles.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // Shows the caret while focused; losing the focus ends a mouse selection and collapses the
  // selection onto the caret. Then "got_focus" or "lost_focus" goes to the owner.
  void SetFocused(bool focused) override;
  // A removed edit stops being its window's focused widget.
  void ClearParent() override;
  // Forwards to the owner; a change of a scroll bar's value re-places the caret image.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The wheel over the edit, its text as well as its bars, scrolls by the bars' step a notch:
  // over a bar that bar, elsewhere the vertical one.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The look from the "edit_template" the element names, "text", "max_chars", "multiline" and the
  // scroll bars from the element.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Nothing without a font: else the children clipped to the edit, then the text clipped to the
  // text area, with the selection while focused.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Sends "text_changed" to the owner.
  virtual void OnTextChanged();

  // Replaces the text (cut to max chars), pushes it to the history, re-places the caret and
  // updates the scroll bars; always sends "text_changed".
  void SetText(const std::wstring& text);
  const std::wstring& GetText() const { return m_Text; }
  // Both ends clamped into the text and ordered; a caret at neither end moves to the larger one.
  void SelectText(int first, int second);
  // 0 is unlimited; the text is cut at the next SetText.
  void SetMaxChars(unsigned max) { m_MaxChars = max; }
  unsigned GetMaxChars() const { return m_MaxChars; }
  // CLabelWidget::JustifyLeft, JustifyCenterH or JustifyRight; other values change nothing.
  void SetTextJustification(int justification);
  void SetEditColors(EditColors which, const wz::graphics::Color& color);
  wz::graphics::Color GetEditColor(EditColors which) const;

  // The caret moves to the index clamped into the text; when it changed, the text scrolls to it.
  void SetCaretPos(int index);
  // Scrolls so that the character at the index (the last one at the end) is in view.
  void ScrollToChar(int index);
  // The caret index for a point in the edit's coordinates.
  int HitTest(int x, int y);
  // The bars' ranges from the text's extent; sends "text_changed" first.
  void UpdateScrollBars();
  // The rectangle the text is laid out in, shifted by the scroll.
  wz::misc::Rect<int> GetTextRect() const;

  int GetCaret() const { return m_Caret; }
  int GetSelectionStart() const { return m_SelStart; }
  int GetSelectionEnd() const { return m_SelEnd; }
  bool IsMultiLine() const { return m_MultiLine; }
  // Set by Load; for code that builds an edit without a template (not for Lua).
  void SetMultiLine(bool multiLine);
  bool IsSelecting() const { return m_Selecting; }
  // Horizontal | vertical justification as text-layout flags.
  int GetTextFlags() const { return m_JustifyH | m_JustifyV; }
  float GetHorizontalOffset() const { return m_HorzOffset; }
  const wz::graphics::CFont* GetFont() const { return m_Font; }
  const CImageWidgetPtrT& GetBackImage() const { return m_BackImage; }
  const CImageWidgetPtrT& GetCaretImage() const { return m_CaretImage; }
  const CScrollWidgetPtrT& GetHorzScroll() const { return m_HorzScroll; }
  const CScrollWidgetPtrT& GetVertScroll() const { return m_VertScroll; }
  // The history: its texts, oldest first (built from the kept differences on each call), and the
  // number up to the current one.
  const std::deque<std::wstring>& GetHistory() const;
  std::size_t GetHistoryPos() const { return m_HistoryPos; }
  bool CanUndo() const { return m_HistorySize != 0 && m_HistoryPos >= 2; }
  bool CanRedo() const { return m_HistorySize != 0 && m_HistoryPos < m_HistorySize; }

 private:
  // A laid-out character cell relative to the text rectangle's origin, remembered for the text
  // as it was when measured (the caret and the scroll ask for the same cells many times).
  struct CellCache {
    unsigned long long generation = 0;
    int width = -1, height = -1, flags = 0, index = -1;
    bool extraLineFeed = false;
    bool found = false;
    wz::misc::Rect<int> cell;
  };

  // One step of the history: the later state is the earlier one with `before` at `at` replaced
  // by `after`.
  struct HistoryStep {
    int at = 0;
    std::wstring before;
    std::wstring after;
  };

  // The cell of the character at the index laid out in `rect`; with `extraLineFeed` a line feed
  // is laid out after the text. False when the layout has no such cell.
  bool CharCell(const wz::misc::Rect<int>& rect, int index, bool extraLineFeed, wz::misc::Rect<int>& out);
  // Every change of the text: `removed` characters at `pos` replaced by `count` characters at
  // `inserted` (not inside the text), the kept layout and the history's difference updated.
  void ReplaceText(int pos, int removed, const wchar_t* inserted, int count);
  // The text becomes the first `length` characters of `text` (changing only what differs).
  void AssignText(const std::wstring& text, std::size_t length);
  // Whether the kept layout can answer (a font, no NUL in the text); lays the text out if needed.
  bool UseLayout();
  // Adds the text as the newest state unless the current state holds it already.
  void PushHistory();
  // The history's state at `index`.
  std::wstring HistoryText(std::size_t index) const;
  // The current state is now `text` (after an undo or redo moved the position).
  void RebaseHistory(std::wstring text);
  // Selection end the caret is not on (the caret itself with no selection).
  int Anchor() const;
  // Called after the caret moved: Shift extends the selection from the anchor, otherwise the
  // selection becomes empty at the caret.
  void MoveCaret(int to, bool extend);
  // Erases the selection and puts the caret at its start (the text is not set).
  void EraseSelection();
  void ClampSelection();
  void SetScroll(const CScrollWidgetPtrT& bar, float value, bool horizontal);
  void PlaceCaretImage(int x, int y);
  bool HasSelection() const { return m_SelStart != m_SelEnd; }
  int Length() const { return static_cast<int>(m_Text.size()); }
  CScrollWidgetPtrT MakeScroll(const wz::core::CSettingsGroup& look, const wchar_t* part,
                               const wz::core::CSettingsGroup& templates, unsigned anchors);

  std::wstring m_Text;
  unsigned long long m_TextGeneration = 1;
  const wz::graphics::CFont* m_Font;
  int m_Caret = 0;
  int m_SelStart = 0;
  int m_SelEnd = 0;
  unsigned m_MaxChars = 0;
  bool m_MultiLine = false;
  bool m_Selecting = false;
  std::array<wz::graphics::Color, 3> m_Colors;
  int m_JustifyH;
  int m_JustifyV;
  // States: m_Steps[k] leads from state k to state k + 1; the current state (m_HistoryPos - 1)
  // differs from the text only in m_PendingLength characters at m_PendingAt, which are
  // m_PendingBefore in that state (nothing differs while m_PendingSame).
  std::deque<HistoryStep> m_Steps;
  std::size_t m_HistorySize = 0;
  std::size_t m_HistoryPos = 0;
  bool m_PendingSame = true;
  int m_PendingAt = 0;
  int m_PendingLength = 0;
  std::wstring m_PendingBefore;
  mutable std::deque<std::wstring> m_HistoryTexts;
  // The text's lines, kept while the text holds no NUL (the layout stops at one).
  wz::graphics::CTextRenderLayout m_Layout;
  std::size_t m_Nuls = 0;
  CImageWidgetPtrT m_BackImage;
  CImageWidgetPtrT m_CaretImage;
  CScrollWidgetPtrT m_HorzScroll;
  CScrollWidgetPtrT m_VertScroll;
  float m_HorzOffset = 0.0f;
  std::array<CellCache, 4> m_Cells;
  std::size_t m_NextCell = 0;
};

}  // namespace wz::gui
