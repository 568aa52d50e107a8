#pragma once
// The property dialog of selected point lights: the minimal objects-change dialog (a light has no
// size or angle) with the inner and outer radius, "inner_radius" and "outer_radius". A radius
// written keeps every light's outer radius at least its inner one; only the field left is shown
// again (the other shows its value until the next refresh).
//
// Main thread only.

#include "editors/level/objects/LightControl.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"

namespace q5::le {

class CDialogLightEdit : public CMinimalObjectsChangeDialog<CLightControl> {
 public:
  CDialogLightEdit(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                   const q5::CPathEditorControlPtrT& pathEditor);
  ~CDialogLightEdit() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void RefreshFromSelection() override;

 private:
  enum RadiusEdits : int { EditInner = 0, EditOuter, RadiusEditCount };
  std::vector<wz::gui::CEditWidgetPtrT> m_RadiusEdits;
};

}  // namespace q5::le
