/*
 * Turns mouse input into a value, and the value back into the thumb's length and place. Handlers
 * that move the bar go through SetValue, which clamps, refits the thumb with PlaceThumb and then
 * tells the owner. PlaceThumb measures along the bar's axis from the track widget itself, so
 * LayOut has to place the track before the thumb can end up right. The setters keep the max value
 * at 1 or more and the page between 1 and the max, which the divisions and the upper clamp rely
 * on.
 */
#include "framework/gui/ScrollWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

CButtonWidgetPtrT MakeButton(const wz::graphics::CImage& image) {
  return CButtonWidgetPtrT(new CButtonWidget(image, nullptr, std::wstring(), 0, 0));
}

// A missing button counts as not pressed. The handlers compare this before and after the base call
// to learn what that call did to a button.
bool IsPressed(const CButtonWidgetPtrT& button) {
  return button && button->GetButtonState() == CButtonWidget::StatePressed;
}

}  // namespace

CScrollWidget::CScrollWidget(const wz::graphics::CImage& track, const wz::graphics::CImage& thumb,
                             const wz::graphics::CImage& up, const wz::graphics::CImage& down, bool vertical,
                             const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Thumb(MakeButton(thumb)),
      m_Up(MakeButton(up)),
      m_Down(MakeButton(down)),
      m_Track(new CImageWidget(track, std::wstring(), 0, 0)),
      m_Vertical(vertical) {
  // The arrows add to the length, while the thumb lies over the track and only sets a minimum for
  // it. Vertical example: track 16x100, arrows 16x16, thumb 12x20 give 16 wide and 100 + 16 + 16 =
  // 132 high.
  const Vector<float> U = m_Up->GetSize(), D = m_Down->GetSize(), T = m_Thumb->GetSize(), B = m_Track->GetSize();
  const Vector<float> size = m_Vertical ? Vector<float>(std::max({B.X, U.X, D.X}), std::max(B.Y, T.Y) + U.Y + D.Y)
                                        : Vector<float>(std::max(B.X, T.X) + U.X + D.X, std::max({B.Y, U.Y, D.Y}));
  // The base version is called because the override would also fit the thumb, to a track that
  // LayOut has not placed yet.
  CWidget::SetSize(size.X, size.Y);
  LayOut(size.X, size.Y);
  AddWidget(m_Track);
  AddWidget(m_Thumb);
  AddWidget(m_Up);
  AddWidget(m_Down);
  PlaceThumb();
}

CScrollWidget::~CScrollWidget() = default;

// The track fills what the arrows leave: with H = 132 and arrows 16 high it starts at 16, is 100
// long, and the down arrow sits at 116. The cross-axis offsets set here last, since PlaceThumb
// later changes only the thumb's place and length along the axis.
void CScrollWidget::LayOut(float W, float H) {
  const Vector<float> U = m_Up->GetSize(), D = m_Down->GetSize(), T = m_Thumb->GetSize();
  wz::graphics::CImage& track = m_Track->GetImage();
  track.SetFlags(track.GetFlags() | wz::graphics::CImage::FlagBoxImage | wz::graphics::CImage::FlagIntDest);
  if (m_Vertical) {
    // Held at both ends, the track follows the bar's length; SetSize counts on this when it refits
    // the thumb after the base resize.
    m_Track->SetAnchors(AnchorTop | AnchorBottom);
    m_Track->SetOffset(0.0f, U.Y);
    m_Track->SetSize(W, H - U.Y - D.Y);
    m_Thumb->SetAnchors(AnchorTop);
    m_Thumb->SetOffset((W - T.X) / 2.0f, U.Y);
    m_Up->SetAnchors(AnchorTop);
    m_Up->SetOffset((W - U.X) / 2.0f, 0.0f);
    m_Down->SetAnchors(AnchorBottom);
    m_Down->SetOffset((W - D.X) / 2.0f, H - D.Y);
  } else {
    m_Track->SetAnchors(AnchorLeft | AnchorRight);
    m_Track->SetOffset(U.X, 0.0f);
    m_Track->SetSize(W - U.X - D.X, H);
    m_Thumb->SetAnchors(AnchorLeft);
    m_Thumb->SetOffset(U.X, (H - T.Y) / 2.0f);
    m_Up->SetAnchors(AnchorLeft);
    m_Up->SetOffset(0.0f, (H - U.Y) / 2.0f);
    m_Down->SetAnchors(AnchorRight);
    m_Down->SetOffset(W - D.X, (H - D.Y) / 2.0f);
  }
}

// The thumb takes the page's share of the track and starts at the value's share. With a track of
// 100 starting at 16, max 40, page 10 and value 20, it is 25 long at 66; at the highest value, 30,
// it starts at 91 and ends at 116, the track's end.
void CScrollWidget::PlaceThumb() {
  if (!m_Thumb || !m_Track) return;
  const float L = TrackLength(), P = TrackStart();
  // Rounded up so that a tiny page still leaves a thumb: page 1 of 1000 on a track of 100 gives
  // 0.1, hence 1.
  const float length = std::ceil(m_PageSize / m_MaxValue * L);
  const float at = P + L * m_Value / m_MaxValue;
  const Vector<float> size = m_Thumb->GetSize(), offset = m_Thumb->GetOffset();
  if (m_Vertical) {
    m_Thumb->SetSize(size.X, length);
    m_Thumb->SetOffset(offset.X, at);
  } else {
    m_Thumb->SetSize(length, size.Y);
    m_Thumb->SetOffset(at, offset.Y);
  }
}

void CScrollWidget::SetSize(float width, float height) {
  if (m_Vertical && m_Size.X != 0.0f) width = m_Size.X;
  if (!m_Vertical && m_Size.Y != 0.0f) height = m_Size.Y;
  CWidget::SetSize(width, height);
  PlaceThumb();
}

// Measures the pictures rather than the current widgets, because the track is stretched by LayOut
// and the thumb by PlaceThumb. Load sizes the bar from this result.
Vector<float> CScrollWidget::GetPreferredSize() const {
  const Vector<float> U = m_Up ? m_Up->GetPreferredSize() : Vector<float>();
  const Vector<float> D = m_Down ? m_Down->GetPreferredSize() : Vector<float>();
  const Vector<float> T = m_Thumb ? m_Thumb->GetPreferredSize() : Vector<float>();
  const Vector<float> t = m_Track ? Vector<float>(m_Track->GetImage().GetTextureSize()) : Vector<float>();
  if (m_Vertical) return Vector<float>(std::max({U.X, D.X, t.X}), std::max(t.Y, T.Y) + U.Y + D.Y);
  return Vector<float>(std::max(t.X, T.X) + U.X + D.X, std::max({U.Y, D.Y, t.Y}));
}

void CScrollWidget::OnValueChanged() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"value_changed", this);
}

void CScrollWidget::SetValue(float value) {
  // NaN fails every comparison; it counts as 0 like a value below the range.
  if (!(value > 0.0f)) value = 0.0f;
  // The limit cannot fall below 0, since the page never exceeds the max value. With max 100 and
  // page 20, a request for 95 becomes 80.
  if (value > m_MaxValue - m_PageSize) value = m_MaxValue - m_PageSize;
  // Stored before the notice, so an owner that calls GetValue while handling it reads the new
  // value.
  m_Value = value;
  PlaceThumb();
  OnValueChanged();
}

void CScrollWidget::SetMaxValue(float max) {
  if (!(max >= 1.0f)) max = 1.0f;
  // Must run while m_MaxValue still holds the old range: value 30 of 100 becomes 15 when the max
  // drops to 50.
  m_Value = m_Value * max / m_MaxValue;
  m_MaxValue = max;
  if (m_MaxValue < m_PageSize) SetPageSize(m_MaxValue);
  PlaceThumb();
}

void CScrollWidget::SetPageSize(float page) {
  // NaN fails the comparison and becomes 1 too. The cap that follows cannot undo this minimum,
  // because the max value is itself at least 1.
  if (!(page >= 1.0f)) page = 1.0f;
  if (page > m_MaxValue) page = m_MaxValue;
  m_PageSize = page;
  PlaceThumb();
}

bool CScrollWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  if (!IsPressed(m_Thumb)) return false;
  // The room the thumb has to move in. When it fills the track there is nothing to drag, and the
  // division below would be by about zero.
  const float free = TrackLength() - Along(m_Thumb->GetSize());
  if (std::fabs(free) < 0.01f) return false;
  const float pointer = Along(Vector<float>(pos));
  // The reverse of PlaceThumb: the free room stands for the range up to max minus page. With track
  // 100 at 16, thumb 25, max 40 and page 10, a pointer at 70 that grabbed the thumb 4 from its
  // start gives (66 - 16) * 30 / 75 = 20.
  SetValue(((pointer - m_GrabOffset) - TrackStart()) * (m_MaxValue - m_PageSize) / free);
  return true;
}

bool CScrollWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // Read before the base call, which can press the thumb. Only the change to pressed starts a
  // drag, so a further press during one keeps the grab point.
  const bool thumbWasPressed = IsPressed(m_Thumb);
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) {
    if (!thumbWasPressed && IsPressed(m_Thumb)) {
      PlayGuiSound(m_DragSound);
      // The pointer's distance from the thumb's leading edge; subtracting it in OnMouseMove keeps
      // the thumb from jumping under the pointer when the drag begins.
      m_GrabOffset = Along(Vector<float>(pos)) - Along(m_Thumb->GetOffset());
    }
    return true;
  }
  // From here no child has taken the press. A broadcast press never turns a page.
  if (broadcast || !m_Track) return false;
  if (!m_Track->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y))) return false;
  PlayGuiSound(m_PageSound);
  const bool beforePointer = Along(m_Thumb->GetOffset()) <= Along(Vector<float>(pos));
  SetValue(beforePointer ? m_Value + m_PageSize : m_Value - m_PageSize);
  return true;
}

bool CScrollWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // Taken before the base call because that call can release the buttons; pressed before and not
  // after means this event released it.
  const bool up = IsPressed(m_Up), down = IsPressed(m_Down), thumb = IsPressed(m_Thumb);
  if (!CWidget::OnMouseUp(pos, button, keyFlags, broadcast)) return false;
  if (up && !IsPressed(m_Up)) {
    PlayGuiSound(m_ArrowSound);
    SetValue(m_Value - m_Step);
  } else if (down && !IsPressed(m_Down)) {
    PlayGuiSound(m_ArrowSound);
    SetValue(m_Value + m_Step);
  } else if (thumb && !IsPressed(m_Thumb)) {
    PlayGuiSound(m_DragSound);
  }
  return true;
}

bool CScrollWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  // The base goes first, and the bar scrolls only if the wheel was not handled there. With factor
  // 2 a delta of 3 lowers the value by 6.
  if (!CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast))
    SetValue(m_Value - static_cast<float>(delta) * m_WheelFactor);
  return true;
}

void CScrollWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // The old parts are removed while the members still point to them, as they are replaced below.
  for (const CWidgetPtrT& part : {CWidgetPtrT(m_Track), CWidgetPtrT(m_Thumb), CWidgetPtrT(m_Up), CWidgetPtrT(m_Down)})
    if (part) RemoveWidget(part.get());
  SweepDeadChildren();

  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"scroll_template", L"id", element.GetValue(L"scroll_template"));
  if (look.IsValue(L"sound_on_drag_and_drop")) m_DragSound = look.GetValue(L"sound_on_drag_and_drop");
  if (look.IsValue(L"sound_on_button_press")) m_ArrowSound = look.GetValue(L"sound_on_button_press");
  if (look.IsValue(L"sound_on_set_value")) m_PageSound = look.GetValue(L"sound_on_set_value");
  // Has to be known before the sizing and layout below, which all branch on the direction.
  if (look.IsValue(L"vertical")) m_Vertical = look.GetBoolValue(L"vertical");
  m_Thumb = MakeButton(wz::graphics::CImage(look.GetValue(L"thumb_image")));
  m_Track = new CImageWidget(look.GetValue(L"back_image"), std::wstring(), 0, 0);
  m_Up = MakeButton(wz::graphics::CImage(look.GetValue(L"top_image")));
  m_Down = MakeButton(wz::graphics::CImage(look.GetValue(L"bottom_image")));

  const Vector<float> preferred = GetPreferredSize();
  SetSize(preferred.X, preferred.Y);
  // SetSize has just fitted the thumb to a track not yet in place; the range setters below fit it
  // again after this layout.
  LayOut(m_Size.X, m_Size.Y);
  AddWidget(m_Track);
  AddWidget(m_Thumb);
  AddWidget(m_Up);
  AddWidget(m_Down);

  // The order matters: the page is capped by the max value, and the value by both. SetValue also
  // notifies the owner during loading.
  SetMaxValue(ReadFloatAttribute(element, L"max_value"));
  SetPageSize(ReadFloatAttribute(element, L"page_size"));
  SetValue(ReadFloatAttribute(element, L"value"));
  m_WheelFactor = element.IsValue(L"mouse_wheel_k") ? ReadFloatAttribute(element, L"mouse_wheel_k") : 1.0f;
  m_Step = element.IsValue(L"button_value") ? ReadFloatAttribute(element, L"button_value") : 1.0f;
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
