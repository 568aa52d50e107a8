#pragma once
// The control of a special object (portal, black hole, the kinds of "SpecialObjects"): a preview
// of the template's picture (an image with visual effects) stretched over the control, lit by the
// level's lights, and the template's particle effect (the "effect" of the "Effects" settings with
// the record's particle id) drawn in the same space. The particles are not advanced by the control.
// A picture of width or height 0 (or none) leaves the outline only.
//
// Main thread only.

#include "editors/level/objects/GenericControl.h"
#include "game/data/LevelRecords.h"
#include "game/effects/VisualImage.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5::le {

class CSpecialObjectControl : public CGenericControl<CSpecialObjectControl, CSpecialObject> {
 public:
  CSpecialObjectControl(wz::gui::CTreeWidget::CNode* treeNode, const CSpecialObject& record,
                        const q5::CPathEditorControl* pathEditorControl);
  CSpecialObjectControl(const CSpecialObjectControl&) = default;
  // The control, its record and picture; the particle preview stays this control's own (it
  // follows the template, which an assignment between copies of one control never changes).
  CSpecialObjectControl& operator=(const CSpecialObjectControl& other);

  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) override;

  const q5::CVisualImage& GetVisualImage() const { return m_VisualImage; }
  q5::CCompositeParticleSystem& GetParticles() { return m_Particles; }

 private:
  q5::CVisualImage m_VisualImage;
  q5::CCompositeParticleSystem m_Particles;
};

}  // namespace q5::le
