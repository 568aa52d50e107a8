/*
 * Draws a framed box with one content widget inside it. The content is held in m_Content, and the
 * box itself passes updates and drawing on to it. Every size change goes through SetSize, which
 * keeps the frame's rectangle equal to the box. Load takes the insets from a template and the
 * frame image from the element, then settles the size before the base class loads the rest.
 */
#include "framework/gui/ImageBoxWidget.h"

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::misc::Vector;

CImageBoxWidget::CImageBoxWidget(const std::wstring& imageName, const std::wstring& id, unsigned layer,
                                 unsigned broadcastMask)
    : CImageBoxWidget(CImage(imageName), id, layer, broadcastMask) {}

CImageBoxWidget::CImageBoxWidget(const CImage& image, const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Frame(image) {
  m_Frame.SetFlags(CImage::FlagBoxImage);
  const Vector<int> size = m_Frame.GetTextureSize();
  // The box starts at the size of its frame texture.
  SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
}

CImageBoxWidget::~CImageBoxWidget() = default;

void CImageBoxWidget::SetSize(float width, float height) {
  // Comes first because UpdateFrameRect reads m_Size.
  CWidget::SetSize(width, height);
  UpdateFrameRect();
}

void CImageBoxWidget::UpdateFrameRect() { m_Frame.SetRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y)); }

void CImageBoxWidget::SetContent(CBaseWidget* widget) {
  m_Content = widget;
  if (m_Content) {
    const Vector<float> size = m_Content->GetSize();
    // Centres the content once, at this call: in a box 200 wide, content 80 wide gets offset 60,
    // and content 240 wide gets -20, sticking out equally on both sides.
    m_Content->SetOffset(m_Size.X / 2.0f - size.X / 2.0f, m_Size.Y / 2.0f - size.Y / 2.0f);
  }
  UpdateFrameRect();
}

void CImageBoxWidget::SetStretchMode(int mode) {
  // A mode of 5 or more is ignored and the current one stays.
  if (mode < 5) m_StretchMode = mode;
  UpdateFrameRect();
}

bool CImageBoxWidget::OnMouseMove(const Vector<int>&, int, bool) { return true; }

bool CImageBoxWidget::OnMouseDown(const Vector<int>&, int, int, bool) {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"on_mouse_down", this);
  return true;
}

bool CImageBoxWidget::OnMouseWheel(const Vector<int>&, int, int, bool) { return true; }

void CImageBoxWidget::DoUpdate() {
  CWidget::DoUpdate();
  // Held for the call: the content's update may hand the box other content.
  const CBaseWidgetPtrT content = m_Content;
  if (content) content->Update();
}

void CImageBoxWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  // Drawn before the clip is set, so the insets do not cut the frame's border.
  m_Frame.Draw(&renderer);
  const float left = m_Insets.Left, top = m_Insets.Top;
  const float right = m_Size.X - m_Insets.Right, bottom = m_Size.Y - m_Insets.Bottom;
  wz::misc::Poly<4> clip;
  clip.Point(0) = Vector<float>(left, top);
  clip.Point(1) = Vector<float>(right, top);
  clip.Point(2) = Vector<float>(right, bottom);
  clip.Point(3) = Vector<float>(left, bottom);
  // Limits the content to the inside of the insets: a 200 by 100 box with insets of 10 clips to
  // (10, 10) through (190, 90).
  renderer.SetClipPoly(clip);
  // Held for the call, as in DoUpdate.
  const CBaseWidgetPtrT content = m_Content;
  if (content) content->Draw(renderer);
}

void CImageBoxWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"imagebox_template", L"id", element.GetValue(L"imagebox_template"));
  const wz::core::CSettingsGroup& insets = look.GetChild(L"insets");
  SetInsets(ReadInsets(insets));
  m_Frame.SetTexture(element.GetValue(L"frame_image"), true);
  m_Frame.SetFlags(CImage::FlagBoxImage);

  const std::wstring& stretch = element.GetValue(L"stretch");
  const struct {
    const wchar_t* name;
    int mode;
  } modes[] = {{L"no", StretchNo}, {L"fit", StretchFit}, {L"width", StretchWidth}, {L"height", StretchHeight},
               {L"fill", StretchFill}};
  // A name not in the table leaves the mode as it was.
  for (const auto& m : modes)
    if (stretch == m.name) m_StretchMode = m.mode;

  // Needs the texture set above. Each axis falls back on its own: a size of 0 by 40 with a 64 by
  // 32 texture becomes 64 by 40.
  const Vector<int> frame = m_Frame.GetTextureSize();
  const float width = m_Size.X != 0.0f ? m_Size.X : static_cast<float>(frame.X);
  const float height = m_Size.Y != 0.0f ? m_Size.Y : static_cast<float>(frame.Y);
  SetSize(width, height);
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
