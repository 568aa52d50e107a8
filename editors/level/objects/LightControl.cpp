/*
 * Shows a point light as a small circle, plus an outline when it is selected, and feeds its radii,
 * position and colour to the shared light pass. The position is the centre of everything drawn
 * here.
 */
#include "editors/level/objects/LightControl.h"

#include "editors/level/objects/ControlDrawing.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

CLightControl::CLightControl(wz::gui::CTreeWidget::CNode* treeNode, const Light& record,
                             const q5::CPathEditorControl* pathEditorControl)
    : CGenericControl(record, treeNode) {
  // Called in the body, when the base already holds the record and this class's overrides are in
  // force for any virtual call it makes.
  InitFromRecord(pathEditorControl);
}

void CLightControl::SetSize(float, float) { CControl::SetSize(kSide, kSide); }

void CLightControl::SetAngle(float angle) { CControl::SetAngle(angle); }

void CLightControl::Draw(wz::graphics::CRenderer& renderer, const LightControlsT&, const q5::CLight*) {
  wz::graphics::RenderCircle(&renderer, m_Position.X, m_Position.Y, m_Size.X / 2.0f, 8,
                             wz::graphics::Color(255, 255, 0, 255));
  if (!m_Selected) return;
  // The outline is built from the origin and then shifted. At position (100, 50) with a 15 x 15
  // marker, its corner lands at (92.5, 42.5).
  const Vec topLeft = m_Position - m_Size * 0.5f;
  std::vector<Vec> box = RectangleOutline(m_Size);
  for (Vec& point : box) point = point + topLeft;
  DrawOutline(renderer, box);
}

void CLightControl::LightImage(wz::graphics::CRenderer& renderer, const wz::graphics::CImage& image,
                               const wz::misc::Matrix<float>& inverse, float factor,
                               q5::LightAccumulator* accumulated) const {
  q5::LightImage(&renderer, m_Data.innerCircle, m_Data.outerCircle, m_Position, m_Color, image, inverse, factor,
                 nullptr, accumulated);
}

}  // namespace q5::le
