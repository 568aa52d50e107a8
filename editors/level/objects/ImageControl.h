#pragma once
// The control of a decorative level image: the record's picture stretched over the control and
// lit by the level's lights. A picture of width or height 0 (or none) leaves the outline only.
//
// Main thread only.

#include "editors/level/objects/GenericControl.h"
#include "framework/graphics/Image.h"
#include "game/data/LevelRecords.h"

namespace q5::le {

class CImageControl : public CGenericControl<CImageControl, Image> {
 public:
  CImageControl(wz::gui::CTreeWidget::CNode* treeNode, const Image& record,
                const q5::CPathEditorControl* pathEditorControl);
  CImageControl(const CImageControl&) = default;

  // The generic one, then the picture of the record's image id.
  void SyncFromData() override;
  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) override;

  const wz::graphics::CImage& GetImage() const { return m_Image; }
  const std::wstring& GetImageId() const { return m_Data.imageId; }
  // The record's image id and the picture of that resource.
  void SetImage(const std::wstring& imageId);

 private:
  wz::graphics::CImage m_Image;
};

}  // namespace q5::le
