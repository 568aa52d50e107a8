/*
 * Keeps a value from 0 to 1 and shows it as the share of its travel that the thumb has covered.
 * Mouse positions go through SetValueFromX into SetValue, which stores the value, moves the thumb
 * and, if asked, tells the owner. m_Dragging links the three mouse handlers: a press on the thumb
 * sets it, moves act only while it is set, and the release clears it. The pictures must exist
 * before SetSize, and the size must be set before SetUpPictures centres them.
 */
#include "framework/gui/SliderWidget.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::misc::Vector;

CSliderWidget::CSliderWidget(const wz::graphics::CImage& track, const wz::graphics::CImage& thumb,
                             const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Thumb(new CImageWidget(thumb, std::wstring(), 0, 0)),
      m_Track(new CImageWidget(track, std::wstring(), 0, 0)) {
  const Vector<int> size = m_Track->GetImage().GetTextureSize();
  // The height passed here is ignored in favour of the taller picture's: a 200x8 track with a
  // 12x20 thumb gives a 200x20 widget.
  SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
  SetUpPictures();
  AddWidget(m_Track);
  AddWidget(m_Thumb);
  // SetUpPictures leaves the thumb at 0, so this moves it to the left inset.
  PlaceThumb();
}

CSliderWidget::~CSliderWidget() = default;

void CSliderWidget::SetUpPictures() {
  m_Thumb->SetOffset(0.0f, (m_Size.Y - m_Thumb->GetSize().Y) / 2.0f);
  m_Thumb->SetAnchors(AnchorLeft | AnchorTop);
  m_Thumb->GetImage().SetFlags(m_Thumb->GetImage().GetFlags() | wz::graphics::CImage::FlagIntDest);
  m_Track->GetImage().SetFlags(m_Track->GetImage().GetFlags() | wz::graphics::CImage::FlagBoxImage |
                               wz::graphics::CImage::FlagIntDest);
  // Centres a track lower than the thumb: 8 in a height of 20 puts it at 6.
  m_Track->SetOffset(0.0f, (m_Size.Y - m_Track->GetSize().Y) / 2.0f);
  m_Track->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
}

void CSliderWidget::SetSize(float width, float height) {
  (void)height;
  CWidget::SetSize(width, GetPreferredSize().Y);
  PlaceThumb();
}

// Uses the texture sizes because the track widget itself may have been stretched with the slider.
Vector<float> CSliderWidget::GetPreferredSize() const {
  const Vector<int> track = m_Track ? m_Track->GetImage().GetTextureSize() : Vector<int>();
  const Vector<int> thumb = m_Thumb ? m_Thumb->GetImage().GetTextureSize() : Vector<int>();
  return Vector<float>(static_cast<float>(track.X), static_cast<float>(std::max(track.Y, thumb.Y)));
}

float CSliderWidget::GetTravel() const {
  const float thumb = m_Thumb ? m_Thumb->GetSize().X : 0.0f;
  // A width of 200, insets of 5 on both sides and a thumb of 12 leave 178. The result is negative
  // when the slider is too narrow for them; SetValueFromX allows for that.
  return m_Size.X - m_Insets.Left - m_Insets.Right - thumb;
}

void CSliderWidget::PlaceThumb() {
  if (!m_Thumb) return;
  // With that travel of 178 and an inset of 5, a value of 0.5 puts the left edge at 94. The
  // vertical place stays as SetUpPictures set it.
  m_Thumb->SetOffset(m_Insets.Left + GetTravel() * m_Value, m_Thumb->GetOffset().Y);
}

void CSliderWidget::OnValueChanged() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"value_changed", this);
}

void CSliderWidget::SetValue(float value, bool notify) {
  // NaN fails both comparisons of the clamp; it counts as 0.
  m_Value = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  PlaceThumb();
  if (notify) OnValueChanged();
}

void CSliderWidget::SetValueFromX(float x) {
  const float travel = GetTravel();
  const float thumb = m_Thumb ? m_Thumb->GetSize().X : 0.0f;
  // Half a thumb is taken off to go from its centre to its left edge: with the same sizes x = 100
  // gives 89, and 89 / 178 is 0.5. The upper bound is held at 0 or more because std::clamp is
  // undefined when its bounds are reversed.
  const float left = std::clamp(x - m_Insets.Left - thumb / 2.0f, 0.0f, std::max(travel, 0.0f));
  SetValue(travel > 0.0f ? left / travel : 0.0f, true);
}

bool CSliderWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  const float x = static_cast<float>(pos.X), y = static_cast<float>(pos.Y);
  const Vector<float> at = m_Thumb->GetOffset(), size = m_Thumb->GetSize();
  const float trackY = m_Track->GetOffset().Y, trackH = m_Track->GetSize().Y;
  // The thumb is tested before the track it lies on, so pressing it starts a drag without changing
  // the value. Right and bottom edges are outside.
  if (x >= at.X && x < at.X + size.X && y >= at.Y && y < at.Y + size.Y) {
    m_Dragging = true;
  } else if (x >= 0.0f && x < m_Size.X && y >= trackY && y < trackY + trackH) {
    // The whole width counts as track, insets included; a press inside an inset is clamped to the
    // nearest end. This does not start a drag.
    SetValueFromX(x);
  } else {
    return false;
  }
  PlayGuiSound(m_Sound);
  return true;
}

bool CSliderWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  if (!m_Dragging) return false;
  SetValueFromX(static_cast<float>(pos.X));
  return true;
}

bool CSliderWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
  if (!m_Dragging) return false;
  // The release point is the last position of the drag. m_Dragging is cleared afterwards, so an
  // owner that asks IsDragging during this notice still gets true.
  SetValueFromX(static_cast<float>(pos.X));
  PlayGuiSound(m_Sound);
  m_Dragging = false;
  return true;
}

void CSliderWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"slider_template", L"id", element.GetValue(L"slider_template"));
  if (look.IsValue(L"sound")) m_Sound = look.GetValue(L"sound");
  const wz::core::CSettingsGroup& insets = look.GetChild(L"insets");
  // The insets come before the resize because the thumb's travel is computed from them.
  SetInsets(ReadInsets(insets));
  m_Track = new CImageWidget(look.GetValue(L"slider_image"), std::wstring(), 0, 0);
  // The thumb of the new look is measured for the height, so it comes before the resize.
  m_Thumb = new CImageWidget(look.GetValue(L"thumb_image"), std::wstring(), 0, 0);
  const Vector<int> size = m_Track->GetImage().GetTextureSize();
  SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
  SetUpPictures();
  AddWidget(m_Track);
  AddWidget(m_Thumb);
  // Notifies, so the owner hears the loaded value even if it equals the old one.
  SetValue(ReadFloatAttribute(element, L"value"), true);
  PlaceThumb();
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
