#pragma once
// The control of a point light: a fixed 15 x 15 marker drawn as a yellow circle around its
// position (a white box when selected). Its size and angle are the control's only: the record
// keeps its own. Its radii and colour light the pictures of the other controls (LightImage).
//
// Main thread only.

#include "editors/level/objects/GenericControl.h"
#include "game/data/LevelRecords.h"
#include "game/level/Light.h"

namespace q5::le {

class CLightControl : public CGenericControl<CLightControl, Light> {
 public:
  static constexpr float kSide = 15.0f;

  CLightControl(wz::gui::CTreeWidget::CNode* treeNode, const Light& record,
                const q5::CPathEditorControl* pathEditorControl);
  CLightControl(const CLightControl&) = default;

  // Always 15 x 15; the record's size stays.
  void SetSize(float width, float height) override;
  // The control's angle only.
  void SetAngle(float angle) override;
  float GetInnerRadius() const { return m_Data.innerCircle; }
  float GetOuterRadius() const { return m_Data.outerCircle; }
  // Through the record: the outer radius never falls below the inner one.
  void SetInnerRadius(float inner) { m_Data.SetRadii(inner, m_Data.outerCircle); }
  void SetOuterRadius(float outer) { m_Data.SetRadii(m_Data.innerCircle, outer); }
  bool KeepsAspectRatio() const override { return true; }
  bool IsResizable() const override { return false; }
  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) override;

  // The point-light pass with the record's radii, the control's position and colour, on an image
  // drawn with the inverse transform `inverse`.
  void LightImage(wz::graphics::CRenderer& renderer, const wz::graphics::CImage& image,
                  const wz::misc::Matrix<float>& inverse, float factor, q5::LightAccumulator* accumulated) const;
};

}  // namespace q5::le
