#pragma once
// A text in a bitmap font inside the widget's rectangle: the caption of buttons, the text of
// lists and tool tips. The text may hold string-table references ("$240"); it can wrap over
// several lines, be justified both ways, underlined, framed, drawn on a background colour and at
// a font scale, and the label can size itself to its text.
//
// The font scale works through the widget's matrix (set every update), so the text is laid out
// in the rectangle divided by the scale and drawn back up to fill the widget. Measuring ignores
// the scale.
//
// Threads: main thread only.

#include <string>

#include "framework/core/LocalString.h"
#include "framework/gui/Widget.h"

namespace wz::graphics {
class CFont;
}

namespace wz::gui {

class CLabelWidget;
typedef boost::intrusive_ptr<CLabelWidget> CLabelWidgetPtrT;

class CLabelWidget : public CWidget {
 public:
  enum JustificationH : int { JustifyLeft = -1, JustifyCenterH = 0, JustifyRight = 1 };
  enum JustificationV : int { JustifyTop = -1, JustifyCenterV = 0, JustifyBottom = 1 };

  CLabelWidget();
  CLabelWidget(const wz::graphics::CFont* font, const std::wstring& text, const std::wstring& id, unsigned layer,
               unsigned broadcastMask);

  // The text's size at scale 1 plus the insets; (0, 0) without a font.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // The label template's "font" and "label_underline"; the element's "text", "multi_string_flag",
  // "justification", the base widget's keys, then grows to the text and reads "label_font_scale".
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // The widget's matrix becomes the uniform scale of the font scale.
  void DoUpdate() override;

  // Stores and expands the text; the size does not change.
  void SetText(const std::wstring& text);
  // The expanded text.
  const std::wstring& GetText() const { return m_Text.GetResolved(); }
  void SetJustifications(int horizontal, int vertical);
  int GetJustification() const { return m_Justification; }
  // Clamped to [0.1, 100].
  void SetFontScale(float scale);
  float GetFontScale() const { return m_FontScale; }
  // The preferred size; unless exact, never smaller than the current size in either direction.
  void ResizeToFitText(bool exact);
  // The font scale at which the one-line text fits the width inside the insets: 1 where it fits
  // as it is, smaller where it does not (a name that must be seen whole in a fixed place). A
  // multi-line label wraps instead and keeps scale 1.
  void FitFontScaleToWidth();
  // FitFontScaleToWidth, but never below `smallest` (clamped as SetFontScale clamps): a text that
  // would need less is cut to the longest start that fits at `smallest`, followed by kEllipsis.
  // The cut text replaces the text (as expanded, so a "$" it shows stays a "$"). True when cut.
  bool FitOrCutToWidth(float smallest);
  static constexpr const wchar_t* kEllipsis = L"\u2026";
  void SetBackgroundColor(const wz::graphics::Color& color) { m_BackgroundColor = color; }
  const wz::graphics::Color& GetBackgroundColor() const { return m_BackgroundColor; }
  void SetBorder(bool on) { m_Border = on; }
  bool IsBorder() const { return m_Border; }
  void SetFont(const wz::graphics::CFont* font) { m_Font = font; }
  const wz::graphics::CFont* GetFont() const { return m_Font; }
  void SetMultiLine(bool on) { m_MultiLine = on; }
  bool IsMultiLine() const { return m_MultiLine; }
  void SetUnderline(bool on) { m_Underline = on; }
  bool IsUnderline() const { return m_Underline; }

  // The justification flags for the words of a "justification" value.
  static int ParseJustification(const std::wstring& text);

 private:
  // The size and insets as an integer rectangle.
  wz::misc::Rect<int> GetTextRect() const;

  wz::misc::CLocalString m_Text;
  const wz::graphics::CFont* m_Font = nullptr;
  wz::graphics::Color m_BackgroundColor = wz::graphics::Color(0, 0, 0, 0);
  int m_Justification = 0;
  float m_FontScale = 1.0f;
  bool m_MultiLine = false;
  bool m_Border = false;
  bool m_Underline = false;
};

}  // namespace wz::gui
