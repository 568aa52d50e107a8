/*
 * Builds an image from a texture id, and both the element and id constructors end in SetImage,
 * which keeps the stored id and the image in step.
 */
#include "game/effects/VisualImage.h"

#include "framework/core/ApplicationServices.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"

namespace q5 {

CVisualImage::CVisualImage(const std::wstring& imageId) { SetImage(imageId); }

CVisualImage::CVisualImage(const wz::core::CSettingsGroup& element) { Load(element); }

void CVisualImage::Load(const wz::core::CSettingsGroup& element) { SetImage(element.GetValue(L"image_id")); }

void CVisualImage::SetImage(const std::wstring& imageId) {
  m_ImageId = imageId;
  m_Image = wz::graphics::CImage(imageId);
  // Each call makes a new image, so the timer group must be set again every time.
  if (wz::core::IApplicationServices* app = wz::core::GetApplicationServices())
    m_Image.ReparentTimer(app->GetTimeManager().GetTimer(L"visual_effects_timer"));
}

}  // namespace q5
