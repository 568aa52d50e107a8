#pragma once
// An image together with the texture id it was made from, animated under the timer group
// "visual_effects_timer" so that pausing visual effects pauses it: the picture of an image
// effect data, a brick template's images and the editors' previews. A value: copies share the
// texture and run their own clock (a clone of the original's, under the same group).
//
// Main thread only.

#include <string>

#include "framework/core/SettingsString.h"
#include "framework/graphics/Image.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CVisualImage {
 public:
  CVisualImage() = default;
  explicit CVisualImage(const std::wstring& imageId);
  explicit CVisualImage(const wz::core::CSettingsGroup& element);
  CVisualImage(const CVisualImage&) = default;
  CVisualImage& operator=(const CVisualImage&) = default;

  // SetImage with the element's "image_id" (empty when absent).
  void Load(const wz::core::CSettingsGroup& element);
  // Stores the id and makes a new image of that texture (none when the resource manager does not
  // hold it); an animated one gets its timer under "visual_effects_timer".
  void SetImage(const std::wstring& imageId);

  const std::wstring& GetImageId() const { return m_ImageId.Get(); }
  const wz::graphics::CImage& GetImage() const { return m_Image; }
  wz::graphics::CImage& GetImage() { return m_Image; }

 private:
  wz::core::CSettingsRefCountedConstString m_ImageId;
  wz::graphics::CImage m_Image;
};

}  // namespace q5
