#pragma once
// An image together with the texture id it was made from, animated under the timer group
// "visual_effects_timer" so that pausing visual effects pauses it: the picture of an image
// effect data, a brick template's images and the editors' previews. A value: copies share the
// texture and run their own clock (a clone of the original's, under the same group).
//
// Main thread only.

#include <memory>
#include <string>
#include <utility>

#include "framework/core/SettingsString.h"
#include "framework/graphics/Image.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
struct XmlElementCopy;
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

  // What the element the image was read from held beyond what its owner writes (a newer
  // version's attributes and children, or a hand's): it goes with the image through copies and
  // edits, and the owner writes it back. Null when there is none.
  const std::shared_ptr<const wz::misc::XmlElementCopy>& GetCarried() const { return m_Carried; }
  void SetCarried(std::shared_ptr<const wz::misc::XmlElementCopy> carried) { m_Carried = std::move(carried); }

 private:
  wz::core::CSettingsRefCountedConstString m_ImageId;
  wz::graphics::CImage m_Image;
  std::shared_ptr<const wz::misc::XmlElementCopy> m_Carried;
};

}  // namespace q5
