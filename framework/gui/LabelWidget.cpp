/*
 * Lays out, measures, shrinks and draws a label's text. Measuring goes through one shared layout
 * engine at scale 1 and works inside the rectangle that GetTextRect cuts from size and insets, so
 * both must be set before a measurement counts. The fitting methods turn a measured width into a
 * font scale; DoUpdate then puts that scale into the widget's matrix and DoDraw divides the text
 * rectangle by it. Without a font nothing is measured and neither text nor border is drawn.
 */
#include "framework/gui/LabelWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/TextRender.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::Color;
using wz::misc::Rect;
using wz::misc::Vector;
namespace gfx = wz::graphics;

namespace {

// The lower limit is above 0, which keeps the divisions by the font scale in DoDraw defined.
constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 100.0f;

// Measuring needs no device: one layout engine serves every label (main thread only).
gfx::CTextRender& MeasuringLayout() {
  static gfx::CTextRender layout;
  return layout;
}

// Caps the length at the largest int, the type in which it is handed to the layout calls.
int TextLength(const std::wstring& text) {
  return text.size() > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(text.size());
}

}  // namespace

CLabelWidget::CLabelWidget() : CWidget(std::wstring(), 0, 0) {}

CLabelWidget::CLabelWidget(const gfx::CFont* font, const std::wstring& text, const std::wstring& id, unsigned layer,
                           unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Font(font) {
  SetText(text);
}

void CLabelWidget::SetText(const std::wstring& text) { m_Text.SetText(text); }

void CLabelWidget::SetJustifications(int horizontal, int vertical) {
  int flags = 0;
  if (horizontal == JustifyLeft) flags |= gfx::TextFlagLeft;
  else if (horizontal == JustifyRight) flags |= gfx::TextFlagRight;
  else if (horizontal == JustifyCenterH) flags |= gfx::TextFlagCenter;
  if (vertical == JustifyTop) flags |= gfx::TextFlagTop;
  else if (vertical == JustifyBottom) flags |= gfx::TextFlagBottom;
  else if (vertical == JustifyCenterV) flags |= gfx::TextFlagMiddle;
  m_Justification = flags;
}

// Each axis takes the first of its words found anywhere in the text, and "center" serves both:
// "center" alone centres both ways, "left center" gives left and middle, "top center" gives top
// and centred across. An axis with no word gets no flag.
int CLabelWidget::ParseJustification(const std::wstring& text) {
  const auto has = [&text](const wchar_t* word) { return text.find(word) != std::wstring::npos; };
  int flags = 0;
  if (has(L"left")) flags |= gfx::TextFlagLeft;
  else if (has(L"right")) flags |= gfx::TextFlagRight;
  else if (has(L"center")) flags |= gfx::TextFlagCenter;
  if (has(L"top")) flags |= gfx::TextFlagTop;
  else if (has(L"bottom")) flags |= gfx::TextFlagBottom;
  else if (has(L"center")) flags |= gfx::TextFlagMiddle;
  return flags;
}

void CLabelWidget::SetFontScale(float scale) {
  // A NaN compares false both ways and would pass a plain clamp.
  if (!(scale >= kMinScale)) scale = kMinScale;
  if (scale > kMaxScale) scale = kMaxScale;
  m_FontScale = scale;
}

Rect<int> CLabelWidget::GetTextRect() const {
  const FloatInsets& in = m_Insets;
  // Insets and sizes set from scripts may lie outside the int range: the conversion saturates.
  using wz::misc::detail::TruncToInt;
  return Rect<int>(TruncToInt(in.Left), TruncToInt(in.Top), TruncToInt(m_Size.X - in.Right - in.Left),
                   TruncToInt(m_Size.Y - in.Bottom - in.Top));
}

Vector<float> CLabelWidget::GetPreferredSize() const {
  if (!m_Font) return Vector<float>(0.0f, 0.0f);
  const std::wstring& text = m_Text.GetResolved();
  const Rect<int> rect = GetTextRect();
  float width = 0.0f;
  float height = 0.0f;
  // A wrapped text keeps the current width of the text rectangle, so only the height is measured:
  // the bottom edge of the last character once the words are wrapped. An empty text or a failed
  // measurement leaves a box of no height.
  if (m_MultiLine) {
    Rect<int> box(rect.X, rect.Y, 0, 0);
    const int length = TextLength(text);
    if (length > 0 &&
        !MeasuringLayout().GetCharRect(m_Font, text.c_str(), rect, m_Justification | gfx::TextFlagWordWrap, length,
                                       length - 1, box))
      box = Rect<int>(rect.X, rect.Y, 0, 0);
    width = static_cast<float>(rect.Width);
    height = static_cast<float>(box.Y + box.Height);
  } else {
    Vector<int> size(0, 0);
    if (!MeasuringLayout().GetTextSize(m_Font, text.c_str(), rect, m_Justification, TextLength(text), size))
      size = Vector<int>(0, 0);
    width = static_cast<float>(size.X);
    height = static_cast<float>(size.Y);
  }
  return Vector<float>(width + m_Insets.Left + m_Insets.Right, height + m_Insets.Top + m_Insets.Bottom);
}

// For a text needing 80 x 20 in a label of 100 x 16, the size becomes 100 x 20, or 80 x 20 when
// exact.
void CLabelWidget::ResizeToFitText(bool exact) {
  Vector<float> size = GetPreferredSize();
  if (!exact) {
    size.X = std::max(size.X, m_Size.X);
    size.Y = std::max(size.Y, m_Size.Y);
  }
  SetSize(size.X, size.Y);
}

// Starts again from scale 1, so a text that has become shorter gets its full size back. With a
// room of 100 and a text 124 wide the scale is 100 / 125 = 0.8.
void CLabelWidget::FitFontScaleToWidth() {
  SetFontScale(1.0f);
  if (m_MultiLine || !m_Font) return;
  const float room = m_Size.X - m_Insets.Left - m_Insets.Right;
  // GetPreferredSize counts the insets; taking them off leaves the bare text width.
  const float width = GetPreferredSize().X - m_Insets.Left - m_Insets.Right;
  // A pixel to spare: the text rectangle's width is cut to whole pixels after the division.
  if (width > room && room > 0.0f) SetFontScale(room / (width + 1.0f));
}

bool CLabelWidget::FitOrCutToWidth(float smallest) {
  FitFontScaleToWidth();
  if (!(smallest >= kMinScale)) smallest = kMinScale;
  if (smallest > kMaxScale) smallest = kMaxScale;
  // A label that wraps, has no font or already fits at an allowed scale keeps its whole text.
  if (m_MultiLine || !m_Font || m_FontScale >= smallest) return false;
  const float room = m_Size.X - m_Insets.Left - m_Insets.Right;
  const Rect<int> rect = GetTextRect();
  // As FitFontScaleToWidth counts: a text of width w fits at scale s when (w + 1) * s <= room.
  const auto fits = [&](const std::wstring& text) {
    // A failed measurement counts as fitting, so it does not itself cause a cut.
    Vector<int> size(0, 0);
    if (!MeasuringLayout().GetTextSize(m_Font, text.c_str(), rect, m_Justification, TextLength(text), size))
      return true;
    return (static_cast<float>(size.X) + 1.0f) * smallest <= room;
  };
  const std::wstring whole = m_Text.GetResolved();
  // The longest start that fits with the ellipsis: found by halving, so a long text costs a few
  // measurements rather than one per character.
  std::size_t low = 0;
  // low is a length found to fit, or 0, and high is the longest still possible. If low ends at 0
  // the ellipsis is shown alone, whether or not it fits.
  std::size_t high = whole.size();
  while (low < high) {
    // Rounded up so that each pass narrows the span: with low 0 and high 1 it tests 1, where
    // rounding down would test 0 and could loop for ever.
    const std::size_t middle = low + (high - low + 1) / 2;
    if (fits(whole.substr(0, middle) + kEllipsis)) low = middle;
    else high = middle - 1;
  }
  std::wstring shown;
  shown.reserve(low + 2);
  // "$" starts a string-table reference; doubled it stands for itself.
  for (std::size_t i = 0; i < low; ++i) {
    if (whole[i] == L'$') shown += L'$';
    shown += whole[i];
  }
  SetText(shown + kEllipsis);
  SetFontScale(smallest);
  return true;
}

void CLabelWidget::DoUpdate() { SetRotation(wz::misc::MatrixScale(m_FontScale, m_FontScale)); }

void CLabelWidget::DoDraw(gfx::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  if (!m_Font) return;
  Rect<int> rect = GetTextRect();
  // At scale 2 a rectangle 200 wide is laid out as 100, and the matrix draws it back to 200.
  rect.Width = static_cast<int>(static_cast<float>(rect.Width) / m_FontScale);
  rect.Height = static_cast<int>(static_cast<float>(rect.Height) / m_FontScale);
  int flags = m_Justification;
  if (m_MultiLine) flags |= gfx::TextFlagWordWrap;
  if (m_Underline) flags |= gfx::TextFlagUnderline;
  const std::wstring& text = m_Text.GetResolved();
  const Color none(0, 0, 0, 0);
  renderer.RenderText(m_Font, text.c_str(), rect, flags, TextLength(text), Color(255, 255, 255, 255),
                      m_BackgroundColor, none, none, -1, -1);
  if (m_Border) {
    const float x = static_cast<float>(rect.X), y = static_cast<float>(rect.Y);
    const float r = x + static_cast<float>(rect.Width), b = y + static_cast<float>(rect.Height);
    const Vector<float> corners[4] = {Vector<float>(x, y), Vector<float>(r, y), Vector<float>(r, b),
                                      Vector<float>(x, b)};
    // (i + 3) % 4 is the corner before i, so i = 0 draws the closing side from corner 3 to corner
    // 0.
    for (int i = 0; i < 4; ++i) renderer.RenderLine(corners[(i + 3) % 4], corners[i], m_Color);
  }
}

void CLabelWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"label_template", L"id", element.GetValue(L"label_template"));
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  // The font comes from the template alone; a template without one, or no resource manager, leaves
  // the label without a font.
  m_Font = (look.IsValue(L"font") && resources) ? resources->GetFont(look.GetValue(L"font")) : nullptr;
  if (look.IsValue(L"label_underline")) m_Underline = look.GetBoolValue(L"label_underline");
  SetText(element.GetValue(L"text"));
  if (element.IsValue(L"multi_string_flag")) m_MultiLine = element.GetBoolValue(L"multi_string_flag");
  m_Justification = ParseJustification(element.GetValue(L"justification"));
  CWidget::Load(element, templates);
  // Runs after the base keys, so it only enlarges the size they left.
  ResizeToFitText(false);
  if (element.IsValue(L"label_font_scale")) {
    // Values up to 0.001 are ignored and keep the current scale; anything above is clamped, so
    // 0.05 becomes 0.1.
    const float scale = ReadFloatAttribute(element, L"label_font_scale");
    if (scale > 0.001f) SetFontScale(scale);
  }
}

}  // namespace wz::gui
