/*
 * Keeps a picture in step with the record's image id and draws it stretched over the control
 * through the shared lit drawing.
 */
#include "editors/level/objects/ImageControl.h"

#include "editors/level/objects/ControlDrawing.h"

namespace q5::le {

CImageControl::CImageControl(wz::gui::CTreeWidget::CNode* treeNode, const Image& record,
                             const q5::CPathEditorControl* pathEditorControl)
    : CGenericControl(record, treeNode) {
  InitFromRecord(pathEditorControl);
}

void CImageControl::SyncFromData() {
  CGenericControl::SyncFromData();
  // The constructor reaches this through InitFromRecord, so a new control has its picture set
  // without a separate call.
  m_Image.SetTexture(m_Data.imageId, true);
}

void CImageControl::SetImage(const std::wstring& imageId) {
  m_Data.imageId = imageId;
  m_Image.SetTexture(m_Data.imageId, true);
}

void CImageControl::Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights,
                         const q5::CLight* levelLight) {
  const wz::misc::Rect<float>& picture = m_Image.GetRect();
  // Worked out at each draw, so a new size or picture needs no stored scale to be updated.
  const Vec scale = StretchScale(m_Size, picture.Width, picture.Height);
  DrawPictureControl(renderer, *this, &m_Image, scale, 1.0f, lights, levelLight, {}, RectangleOutline(m_Size));
}

}  // namespace q5::le
