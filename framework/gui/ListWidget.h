#pragma once
// A column of single-line texts on a background picture, optionally with a scroll bar on the
// right that scrolls by whole lines. A click or a call selects one line; the hovered line is
// highlighted too. Normal, hovered and selected lines each use their own text colour, and the
// selected one also gets a filled box behind it. The owner hears "line_selected".
//
// The line labels are owned and drawn by the list, not children of it; the background and the
// scroll bar are children. Adding or removing a line costs the same whatever the length of the
// list: the scroll bar follows at once (its state is a handful of numbers), while the lines are
// placed when something reads them (drawing, hit testing, GetLines, the preferred size), and only
// the lines that changed place are recoloured.
//
// Threads: main thread only.

#include <array>
#include <string>
#include <vector>

#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ScrollWidget.h"

namespace wz::graphics {
class CFont;
}

namespace wz::gui {

class CListWidget;
typedef boost::intrusive_ptr<CListWidget> CListWidgetPtrT;

class CListWidget : public CWidget {
 public:
  enum ListColors : int {
    ListColorTextNormal = 0,
    ListColorTextSelected = 1,
    ListColorTextOver = 2,
    ListColorSelection = 3
  };

  // Always receives mouse moves and releases from its owner as broadcasts.
  CListWidget(const wz::graphics::CImage& background, const CScrollWidgetPtrT& scroll, const wz::graphics::CFont* font,
              const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CListWidget() override;

  // The base SetSize, then the lines are laid out and the scroll bar updated.
  void SetSize(float width, float height) override;
  // The widest line plus the bar and the insets, and the list height in lines.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // Forwards to the owner; a change of the bar's value scrolls the lines.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // Hover tracking.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // A click on a line selects it (any button); false over the bar's strip.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Passed to the scroll bar when no child took it.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The look from the "list_template" the element names; "list_height", "strings" and "selected"
  // from the element; then the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The children, then the selection and the lines clipped to the insets (less the bar's strip).
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Sends "line_selected" to the owner.
  virtual void OnLineSelected();

  // 0 without a font; else the insets plus n line heights.
  float CalcHeightToFitLines(unsigned n) const;
  // A value <= 0 stores 5; nothing is re-laid out.
  void SetListHeight(int n) { m_ListHeight = n > 0 ? n : 5; }
  int GetListHeight() const { return m_ListHeight; }
  unsigned EnumLines() const { return static_cast<unsigned>(m_Lines.size()); }
  // The selected index is kept.
  void ClearLines();
  // Nothing without a font.
  void AddLine(const std::wstring& text);
  // The resolved text; empty past the end.
  std::wstring GetLine(unsigned i) const;
  // The first line whose resolved text equals `text`; the all-ones value when none.
  unsigned FindLine(const std::wstring& text) const;
  void SetLine(unsigned i, const std::wstring& text);
  // Removing the selected line or one above it re-selects with a notice.
  void RemoveLine(unsigned i);
  // -1 clears the selection; indices past the end or below -1 are ignored.
  void SelectLine(int i, bool notify);
  int GetSelectedLine() const { return m_SelectedLine; }
  int GetHoveredLine() const { return m_HoveredLine; }
  float GetScrollWidth() const;
  void SetLineJustifications(int horizontal, int vertical);
  void SetListColors(ListColors key, const wz::graphics::Color& color);
  // White until set.
  wz::graphics::Color GetListColor(ListColors key) const;

  const CScrollWidgetPtrT& GetScroll() const { return m_Scroll; }
  const CImageWidgetPtrT& GetBackground() const { return m_Background; }
  // Every line placed first. A label changed through this gets its place and colour back at the
  // next layout and colouring, as every label does.
  const std::vector<CLabelWidgetPtrT>& GetLines() const;
  const wz::graphics::CFont* GetFont() const { return m_Font; }
  float GetScrollOffset() const { return m_ScrollOffset; }
  const std::wstring& GetSelectSound() const { return m_SelectSound; }
  const FloatInsets& GetLabelInsets() const { return m_LabelInsets; }

 private:
  // Where every line goes: its insets, width and height, and the scroll offset it is moved up by.
  struct Placement {
    FloatInsets insets;
    float width = 0.0f, height = 0.0f, scroll = 0.0f;
    bool operator==(const Placement& o) const {
      return insets == o.insets && width == o.width && height == o.height && scroll == o.scroll;
    }
  };

  void UpdateScrollBar();
  // Records where the lines go now; they are moved there when read.
  void LayoutLines();
  // Moves line i to its place.
  void PlaceLine(std::size_t i) const;
  // Places the lines in [first, end) that are not in place.
  void PlaceLines(std::size_t first, std::size_t end) const;
  void PlaceAllLines() const { PlaceLines(0, m_Lines.size()); }
  // Colours the hovered line, the selected line and the lines that may not have their colour.
  void UpdateLineColors();
  const wz::graphics::Color& ColorOf(std::size_t i) const;
  // Creates the label of a new line and appends it; no layout.
  void AppendLine(const std::wstring& text);
  void ClearHoveredLine();
  bool IsScrollShown() const { return m_Scroll && !(m_Scroll->GetFlags() & FlagHidden); }
  // Keeps the largest number of text lines a line holds, which bounds how far it draws.
  void NoteTextLines(const std::wstring& text);
  // The first line whose rectangle holds pos; -1 when none.
  int LineAt(const wz::misc::Vector<int>& pos) const;

  CScrollWidgetPtrT m_Scroll;
  CImageWidgetPtrT m_Background;
  const wz::graphics::CFont* m_Font;
  std::vector<CLabelWidgetPtrT> m_Lines;
  std::array<wz::graphics::Color, 4> m_Colors;
  int m_ListHeight = 5;
  int m_JustifyH = CLabelWidget::JustifyCenterH;
  int m_JustifyV = CLabelWidget::JustifyCenterV;
  int m_SelectedLine = -1;
  int m_HoveredLine = -1;
  float m_ScrollOffset = 0.0f;
  std::size_t m_MaxTextLines = 1;
  std::wstring m_SelectSound;
  FloatInsets m_LabelInsets;

  // The placement of the last layout; lines [0, m_PlacedLines) carry it. A line removed moves the
  // ones below it, a line added has no place yet.
  Placement m_Placement;
  mutable std::size_t m_PlacedLines = 0;
  // GetLines gave the labels out: the next layout places every line again, the next colouring
  // colours every line, and hit tests look at the labels themselves.
  mutable bool m_LinesGivenOut = false;
  mutable bool m_RecolorAll = false;
  // Lines outside these may only have the normal colour: the lines coloured as hovered and
  // selected by the last colouring (-1 when none) and the lines added since.
  int m_ColoredOver = -1;
  int m_ColoredSelected = -1;
  std::size_t m_UncoloredFrom = 0;
};

}  // namespace wz::gui
