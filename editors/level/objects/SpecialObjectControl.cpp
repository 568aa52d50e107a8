/*
 * Builds the preview of a special object from its record and draws picture and particles together.
 * The constructor sets up picture and particles before it applies the record's remaining state,
 * and drawing then uses the control's current size.
 */
#include "editors/level/objects/SpecialObjectControl.h"

#include "editors/level/objects/ControlDrawing.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"

namespace q5::le {

CSpecialObjectControl& CSpecialObjectControl::operator=(const CSpecialObjectControl& other) {
  if (this == &other) return *this;
  CGenericControl::operator=(other);
  m_VisualImage = other.m_VisualImage;
  return *this;
}

CSpecialObjectControl::CSpecialObjectControl(wz::gui::CTreeWidget::CNode* treeNode, const CSpecialObject& record,
                                             const q5::CPathEditorControl* pathEditorControl)
    : CGenericControl(record, treeNode) {
  m_VisualImage.SetImage(m_Data.imageId);
  if (!m_Data.particleId.empty()) {
    // An id without a matching effect leaves the particle system as constructed; the control still
    // works with its picture alone.
    if (const wz::core::CSettingsGroup* effect =
            wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", m_Data.particleId, true))
      m_Particles.Load(*effect);
  }
  m_Particles.RestartAll();
  InitFromRecord(pathEditorControl);
}

void CSpecialObjectControl::Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights,
                                 const q5::CLight* levelLight) {
  const wz::graphics::CImage& picture = m_VisualImage.GetImage();
  const Vec scale = StretchScale(m_Size, picture.GetRect().Width, picture.GetRect().Height);
  // The particles go in as a callback, so the shared drawing code decides when they are rendered
  // between its own steps.
  DrawPictureControl(
      renderer, *this, &picture, scale, 1.0f, lights, levelLight, [&] { m_Particles.Render(&renderer); },
      RectangleOutline(m_Size));
}

}  // namespace q5::le
