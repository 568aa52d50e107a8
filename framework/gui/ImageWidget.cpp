/*
 * Fits one picture into a widget's rectangle and draws it under whatever the base widget draws. A
 * change of size, picture or fit mode made through these methods ends in ApplyFit, which turns the
 * widget's size and the picture's current rectangle into a new destination rectangle. Load and the
 * constructors get there through SetSize.
 */
#include "framework/gui/ImageWidget.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"

namespace wz::gui {

using wz::misc::Rect;
using wz::misc::Vector;

CImageWidget::CImageWidget(const std::wstring& imageId, const std::wstring& id, unsigned layer,
                           unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Image(imageId) {
  AddFlags(FlagDisabled);
  SetSize(m_Image.GetRect().Width, m_Image.GetRect().Height);
}

CImageWidget::CImageWidget(const wz::graphics::CImage& image, const std::wstring& id, unsigned layer,
                           unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Image(image) {
  AddFlags(FlagDisabled);
  SetSize(m_Image.GetRect().Width, m_Image.GetRect().Height);
}

void CImageWidget::SetSize(float width, float height) {
  // The base call comes first because ApplyFit reads m_Size, not the arguments.
  CWidget::SetSize(width, height);
  ApplyFit();
}

Vector<float> CImageWidget::GetPreferredSize() const {
  if (m_FitMode == FitCenter) return Vector<float>(m_Image.GetRect().Width, m_Image.GetRect().Height);
  return CWidget::GetPreferredSize();
}

void CImageWidget::SetImage(const std::wstring& imageId) {
  m_Image.SetTexture(imageId, true);
  ApplyFit();
}

void CImageWidget::SetImage(const wz::graphics::CImage& image) {
  m_Image = image;
  ApplyFit();
}

void CImageWidget::SetFitMode(int mode) {
  m_FitMode = mode;
  ApplyFit();
}

void CImageWidget::ApplyFit() {
  const float W = m_Size.X, H = m_Size.Y;
  const float w = m_Image.GetRect().Width, h = m_Image.GetRect().Height;
  int mode = m_FitMode;
  // Shrinking decides case by case: a 200x100 picture in a 100x100 widget is scaled by 0.5 to (0,
  // 25, 100, 50), while a 50x50 one keeps its size and is centred at (25, 25).
  if (mode == FitShrinkKeepRatio) mode = (W < w || H < h) ? FitScaleKeepRatio : FitCenter;
  // Guards the divisions below against a picture with no width or height.
  if (mode == FitScaleKeepRatio && (w == 0.0f || h == 0.0f)) mode = FitCenter;
  Rect<float> rect(0.0f, 0.0f, W, H);
  if (mode == FitScaleKeepRatio) {
    const float s = std::min(W / w, H / h);
    rect = Rect<float>((W - s * w) / 2.0f, (H - s * h) / 2.0f, s * w, s * h);
  } else if (mode == FitCenter) {
    rect = Rect<float>((W - w) / 2.0f, (H - h) / 2.0f, w, h);
  }
  m_Image.SetRect(rect);
}

void CImageWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CWidget::Load(element, templates);
  m_Image.SetTexture(element.GetValue(L"image"), true);
  // Taken after the base keys, so that only an axis they left at 0 is filled from the texture set
  // above.
  Vector<float> size = m_Size;
  if (size.X == 0.0f) size.X = m_Image.GetRect().Width;
  if (size.Y == 0.0f) size.Y = m_Image.GetRect().Height;
  SetSize(size.X, size.Y);
}

void CImageWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  // Under a colour of alpha 0 the renderer draws nothing of the picture.
  if (renderer.GetColor().a != 0) m_Image.Draw(&renderer);
  CWidget::DoDraw(renderer);
}

}  // namespace wz::gui
