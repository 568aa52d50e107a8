/*
 * Shows a fraction as a partly revealed picture. Changes of size, value or images end in
 * UpdateFill, which derives the fill from m_Size and m_Value, so the setters may be called in any
 * order.
 */
#include "framework/gui/ProgressBarWidget.h"

#include <cmath>

#include "framework/core/SettingsGroup.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::misc::Vector;

CProgressBarWidget::CProgressBarWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask),
      m_Frame(new CImageWidget(CImage(), std::wstring(), 0, 0)),
      m_Progress(new CImageWidget(CImage(), std::wstring(), 0, 0)) {
  m_Progress->AddFlags(FlagClipDraw);
  AddWidget(m_Frame);
  AddWidget(m_Progress);
}

CProgressBarWidget::~CProgressBarWidget() = default;

void CProgressBarWidget::SetImages(const CImage& frame, const CImage& progress) {
  m_Frame->SetImage(frame);
  m_Frame->GetImage().SetFlags(CImage::FlagBoxImage);
  m_Progress->SetImage(progress);
  m_Progress->GetImage().SetFlags(CImage::FlagBoxImage);
  UpdateFill();
}

void CProgressBarWidget::SetValue(float value) {
  // NaN is tested first because its comparisons are false, so min and max would pass it through.
  m_Value = std::isnan(value) ? 0.0f : std::min(std::max(value, 0.0f), 1.0f);
  UpdateFill();
}

void CProgressBarWidget::SetSize(float width, float height) {
  CWidget::SetSize(width, height);
  m_Frame->SetSize(width, height);
  UpdateFill();
}

void CProgressBarWidget::UpdateFill() {
  // At 200 wide and value 0.25 the widget is 50 wide while its picture still spans 200, so the
  // clip flag shows the left quarter.
  m_Progress->SetSize(m_Size.X * m_Value, m_Size.Y);
  m_Progress->GetImage().SetRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y));
}

void CProgressBarWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  SetImages(CImage(element.GetValue(L"frame")), CImage(element.GetValue(L"progress")));
  CWidget::Load(element, templates);
  Vector<float> size = m_Size;
  const Vector<int> texture = m_Progress->GetImage().GetTextureSize();
  // A size this close to zero counts as not given. The images are set before this point, so the
  // texture can supply it.
  if (std::fabs(size.X) < 0.001f) size.X = static_cast<float>(texture.X);
  if (std::fabs(size.Y) < 0.001f) size.Y = static_cast<float>(texture.Y);
  SetSize(size.X, size.Y);
}

}  // namespace wz::gui
