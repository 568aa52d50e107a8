#pragma once
// The property dialogs of selected special objects: the black-hole dialog (mass, radius, turning),
// the portal dialog (the exit portal, picked from the level's exit portals) and the choice among
// them and the plain special-object dialog by the selection's parameter sets.
//
// Main thread only.

#include <string>
#include <vector>

#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "editors/level/objects/SpecialObjectControl.h"

namespace q5::le {

class CLayerList;

// The special-object name of exit portals.
extern const wchar_t* const kExitPortalName;

// "edit_mass" and "edit_radius" (negative values stored as 0) and "check_clockwise" (unchecked
// when the black holes differ). Controls without black-hole parameters are neither read nor
// written, the turning included.
class CBlackHoleDialog : public CObjectsChangeDialog<CSpecialObjectControl> {
 public:
  CBlackHoleDialog(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                   const q5::CPathEditorControlPtrT& pathEditor);
  ~CBlackHoleDialog() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void RefreshFromSelection() override;

 private:
  enum ParamEdits : int { EditMass = 0, EditRadius, ParamEditCount };
  std::vector<wz::gui::CEditWidgetPtrT> m_ParamEdits;
  std::vector<wz::gui::CCheckboxWidgetPtrT> m_ParamChecks;
};

// "combobox_portal_ids": one line per exit-portal id handed in, selected on refresh when every
// portal leads to that exit; a picked line becomes the exit of every selected portal.
class CPortalDialog : public CObjectsChangeDialog<CSpecialObjectControl> {
 public:
  CPortalDialog(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                const q5::CPathEditorControlPtrT& pathEditor);
  ~CPortalDialog() override;

  // The ids offered; set before FillPathList.
  void SetPortalIds(const std::vector<std::wstring>& ids) { m_PortalIds = ids; }
  const std::vector<std::wstring>& GetPortalIds() const { return m_PortalIds; }

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void RefreshFromSelection() override;
  // The path list, then the ids appended to the exit list.
  void FillPathList() override;

 private:
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_PortalCombos;
  std::vector<std::wstring> m_PortalIds;
};

// True when every selected special object has the first one's special-object name.
bool IsSameKind(const std::vector<CSpecialObjectControl*>& controls);

// The dialog for the selection, made from the first control's parameter set and loaded (not
// filled or shown): black-hole parameters make a CBlackHoleDialog ("dialog_black_hole_edit") and
// portal parameters a CPortalDialog ("dialog_portal_edit"), both only when `sameKind`; anything
// else the plain special-object dialog ("dialog_special_object_edit"). Null for no selection.
CObjectsDialogPtrT CreateEditDialog(IObjectsDialogOwner* owner, const std::vector<CSpecialObjectControl*>& controls,
                                    const CLayerList* layers, const q5::CPathEditorControlPtrT& pathEditor,
                                    bool sameKind);

// The ids of the exit portals of every layer, layer by layer, in each layer's order: the special
// objects named kExitPortalName or whose "SpecialObjects" template has that type.
std::vector<std::wstring> CollectExitPortalIds(const CLayerList& layers);

}  // namespace q5::le
