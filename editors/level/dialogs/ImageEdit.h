#pragma once
// The property dialog of selected images: the objects-change dialog with a table of the brick
// pictures ("image_list", filled as the editor's image palette) filtered by setting
// ("filter_setting": line 0 every setting, then one line per brick-template setting) and shape
// ("filter_shape"). The cell of the picture every selected image shows is selected on refresh; a
// chosen cell gives every selected image that picture.
//
// Main thread only.

#include "editors/level/objects/ImageControl.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "game/ui/FixedTableWidget.h"

namespace q5::le {

class CDialogImageEdit : public CObjectsChangeDialog<CImageControl> {
 public:
  CDialogImageEdit(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                   const q5::CPathEditorControlPtrT& pathEditor);
  ~CDialogImageEdit() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void RefreshFromSelection() override;
  // The path list, the settings' lines, then the table.
  void FillPathList() override;

 private:
  void FillTable();
  void ApplyPicture();

  enum Filters : int { FilterSetting = 0, FilterShape, FilterCount };
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_Filters;
  boost::intrusive_ptr<q5::CFixedTableWidget> m_Table;
};

}  // namespace q5::le
