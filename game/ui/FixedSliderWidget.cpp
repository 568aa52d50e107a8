/*
 * Shows an integer value as a bar whose fill is cut off at the value's edge, and turns pointer
 * positions into steps. OnMouseMove stores the step under the pointer in m_HoverValue, with -1 for
 * none; OnMouseDown passes the same mapping through SetValue, which clamps and notifies the owner.
 * DoDraw reads both values and paints the difference between them as a preview. Load must set the
 * range before the value, since SetValue clamps into it and both StepAt and EdgeOf scale by
 * m_MaxValue.
 */
#include "game/ui/FixedSliderWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/Log.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetReaders.h"

namespace q5 {

using wz::gui::CImageWidget;
using wz::gui::CImageWidgetPtrT;
using wz::misc::Rect;
using wz::misc::Vector;

namespace {

constexpr unsigned kAllSides = wz::gui::CWidget::AnchorLeft | wz::gui::CWidget::AnchorRight |
                               wz::gui::CWidget::AnchorTop | wz::gui::CWidget::AnchorBottom;

// The picture is drawn at its full size and just the clip varies, so the bar is uncovered rather
// than stretched. The pushed state keeps the clip from reaching later drawing.
void DrawClipped(wz::graphics::CRenderer& renderer, const CImageWidgetPtrT& picture, const Rect<float>& clip) {
  if (!picture) return;
  renderer.PushState();
  renderer.SetClipPoly(wz::misc::Poly4FromRect(clip));
  picture->Draw(renderer);
  renderer.PopState();
}

}  // namespace

CFixedSliderWidget::CFixedSliderWidget(const wz::graphics::CImage& back, const wz::graphics::CImage& fill,
                                       const wz::graphics::CImage& blink, const std::wstring& id, unsigned layer,
                                       unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Back(new CImageWidget(back, std::wstring(), 0, 0)),
      m_Fill(new CImageWidget(fill, std::wstring(), 0, 0)),
      m_Blink(new CImageWidget(blink, std::wstring(), 0, 0)) {
  wz::graphics::CImage& backPicture = m_Back->GetImage();
  backPicture.SetFlags(backPicture.GetFlags() | wz::graphics::CImage::FlagBoxImage |
                       wz::graphics::CImage::FlagIntDest);
  const Vector<int> size = backPicture.GetTextureSize();
  // The height argument is ignored: SetSize takes it from m_Back through GetPreferredSize, so
  // m_Back must exist by now.
  SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
  m_Back->SetOffset(0.0f, 0.0f);
  // Hidden like the pictures of Load: DoDraw draws them, and the child pass must not draw the
  // whole fill and blink pictures over it.
  AdoptPicture(m_Back);
  AdoptPicture(m_Fill);
  AdoptPicture(m_Blink);
}

CFixedSliderWidget::~CFixedSliderWidget() = default;

void CFixedSliderWidget::AdoptPicture(const CImageWidgetPtrT& picture) {
  picture->SetAnchors(kAllSides);
  picture->AddFlags(FlagHidden);
  AddWidget(picture);
}

void CFixedSliderWidget::SetSize(float width, float height) {
  (void)height;
  CWidget::SetSize(width, GetPreferredSize().Y);
}

Vector<float> CFixedSliderWidget::GetPreferredSize() const {
  const Vector<int> size = m_Back ? m_Back->GetImage().GetTextureSize() : Vector<int>();
  return Vector<float>(static_cast<float>(size.X), static_cast<float>(size.Y));
}

void CFixedSliderWidget::OnValueChanged() {
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(L"value_changed", this);
}

void CFixedSliderWidget::SetValue(int value, bool notify) {
  // The maximum is applied last and wins if a template gives a minimum above it: with 5 and 3 the
  // result is 3. std::clamp would be undefined for such a range.
  m_Value = std::min(std::max(value, m_MinValue), m_MaxValue);
  if (notify) OnValueChanged();
}

// The width stands for 0 to m_MaxValue, not minimum to maximum; steps below the minimum are raised
// to it. With width 200 and maximum 10 a step is 20 pixels: x = 41 gives 2.05 and step 2, x = 50
// gives 2.5 and step 3.
int CFixedSliderWidget::StepAt(float x) const {
  const float width = m_Size.X;
  // Both mouse handlers reject every point of a slider without width, so this serves direct
  // callers. The 0 is returned without regard to the minimum.
  if (width == 0.0f) return 0;
  const float s = x / width * static_cast<float>(m_MaxValue);
  if (!std::isfinite(s)) return m_MinValue;
  // Bounding the value first keeps the cast to int defined; the added 1 still fits.
  const float whole = std::trunc(std::clamp(s, -1e9f, 1e9f));
  // A pointer a little past a step's boundary already takes the next step.
  int step = static_cast<int>(whole) + (s - whole >= 0.1f ? 1 : 0);
  return std::min(std::max(step, m_MinValue), m_MaxValue);
}

// With width 200 and maximum 10, step 3 ends at 60. The division needs m_MaxValue to be at least
// 1, which the default and Load ensure. The step is long long because DoDraw also passes the
// distance between two ints.
float CFixedSliderWidget::EdgeOf(long long step, float width) const {
  return static_cast<float>(step) / static_cast<float>(m_MaxValue) * width;
}

bool CFixedSliderWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (!m_Editable) return false;
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  const float x = static_cast<float>(pos.X), y = static_cast<float>(pos.Y);
  if (x > 0.0f && x <= m_Size.X && y > 0.0f && y <= m_Size.Y) {
    m_HoverValue = StepAt(x);
    return true;
  }
  // A move outside the bounds ends the preview. Inside them x is above 0 and the maximum at least
  // 1, so StepAt gives no negative step and -1 stays free to mean no hover.
  m_HoverValue = -1;
  return false;
}

bool CFixedSliderWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // The base class gets the press even when the slider is not editable or the point lies outside,
  // unlike in OnMouseMove, which returns first.
  CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  const float x = static_cast<float>(pos.X), y = static_cast<float>(pos.Y);
  if (!m_Editable || x < 0.0f || x >= m_Size.X || y < 0.0f || y >= m_Size.Y) return false;
  SetValue(StepAt(x), true);
  return true;
}

void CFixedSliderWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look = templates.GetChildByAttribute(
      L"fixed_slider_template", L"id", element.GetValue(L"fixed_slider_template"));
  // A key the template lacks leaves the current limit in place, so a second Load can inherit part
  // of the earlier range.
  if (look.IsValue(L"min_value")) m_MinValue = wz::gui::ReadIntAttribute(look, L"min_value");
  if (look.IsValue(L"max_value")) m_MaxValue = wz::gui::ReadIntAttribute(look, L"max_value");
  // The fill's width divides by the maximum.
  if (m_MaxValue < 1) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                        L"Fixed slider template \"%s\": \"max_value\" %i is below 1, read as 1",
                        look.GetValue(L"id").c_str(), m_MaxValue);
    m_MaxValue = 1;
  }
  if (element.IsValue(L"editable_flag")) m_Editable = element.GetValue(L"editable_flag") == L"true";
  SetInsets(wz::gui::ReadInsets(look.GetChild(L"insets")));

  // The members still hold references to the old pictures here, so these live on until the
  // assignments below replace them.
  for (const CImageWidgetPtrT& old : {m_Back, m_Fill, m_Blink})
    if (old) RemoveWidget(old.get());
  SweepDeadChildren();
  m_Back = new CImageWidget(look.GetValue(L"back_image"), std::wstring(), 0, 0);
  const Vector<int> size = m_Back->GetImage().GetTextureSize();
  // Must follow the assignment of m_Back, whose texture supplies the height.
  SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
  m_Fill = new CImageWidget(look.GetValue(L"select_image"), std::wstring(), 0, 0);
  m_Blink = new CImageWidget(look.GetValue(L"blink_image"), std::wstring(), 0, 0);
  AdoptPicture(m_Back);
  AdoptPicture(m_Fill);
  AdoptPicture(m_Blink);

  // Notifies even if the value is unchanged, so an owner already set hears "value_changed" during
  // loading, before the base class has read the element.
  SetValue(wz::gui::ReadIntAttribute(element, L"value"), true);
  CWidget::Load(element, templates);
}

void CFixedSliderWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  const float width = m_Size.X, height = m_Size.Y;
  if (m_Back) m_Back->Draw(renderer);
  if (m_HoverValue == -1) {
    DrawClipped(renderer, m_Fill, Rect<float>(0.0f, 0.0f, EdgeOf(m_Value, width), height));
  } else {
    const int low = std::min(m_Value, m_HoverValue);
    // Widened before subtracting, since the difference of two ints can overflow an int.
    const long long span = std::llabs(static_cast<long long>(m_Value) - m_HoverValue);
    // With value 7 and hover 3 of 10 on a width of 200, the solid fill covers 0 to 60 and the
    // faded fill the 80 pixels after it. With value 3 and hover 7 the same stretch shows the blink
    // picture. Equal values give a stretch of width 0, so right after a click on the hovered step
    // no preview remains.
    const CImageWidgetPtrT& preview = m_HoverValue <= m_Value ? m_Fill : m_Blink;
    DrawClipped(renderer, m_Fill, Rect<float>(0.0f, 0.0f, EdgeOf(low, width), height));
    // Limits the translucent colour to the preview; the state DrawClipped pushes is nested inside
    // this one.
    renderer.PushState();
    renderer.SetColor(wz::graphics::Color(254, 254, 254, 150));
    DrawClipped(renderer, preview, Rect<float>(EdgeOf(low, width), 0.0f, EdgeOf(span, width), height));
    renderer.PopState();
  }
  // Comes last so that children drawn by the base class appear over the bar.
  CWidget::DoDraw(renderer);
}

}  // namespace q5
