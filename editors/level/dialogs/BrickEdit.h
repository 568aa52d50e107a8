#pragma once
// Property dialog for the selected bricks, built on the objects-change dialog. It edits the
// brick record's own fields (mass, hit points up to the template's maximum, score, light
// coefficient, restrain direction, group name checked with the id rule, physical state, four
// flags), the template (filterable table), and opens the script, bonus-table and effect-list
// windows. Every change is written to all selected bricks at once; the third check-box state
// marks bricks that differ. Cancel restores every brick, its record included.
//
// Main thread only.

#include "editors/level/objects/BrickControl.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/LabelWidget.h"
#include "game/ui/FixedTableWidget.h"

namespace q5::le {

class CDialogBrickEdit : public CObjectsChangeDialog<CBrickControl> {
 public:
  // Shown in a script edit whose bricks differ in that script; left as it is, it changes nothing.
  static constexpr const char* kDifferentScripts = "<different scripts>";

  CDialogBrickEdit(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                   const q5::CPathEditorControlPtrT& pathEditor);
  ~CDialogBrickEdit() override;

  // Selects these lines of "filter_setting", "filter_shape" and "filter_hp", refilling the table
  // with the shared template's cell selected when the filters show it.
  void SetTemplateFilters(int setting, int shape, int hp);

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void RefreshFromSelection() override;
  // The path list, the settings' lines of "filter_setting", then the template table.
  void FillPathList() override;

 private:
  enum BrickEdits : int { EditMass = 0, EditHp, EditScore, EditRestrainX, EditRestrainY, EditGroup, EditLightK, BrickEditCount };
  enum BrickCombos : int { ComboPhysical = 0, FilterSetting, FilterShape, FilterHp, FilterFlag, BrickComboCount };
  enum BrickChecks : int { CheckNotNeedToWin = 0, CheckImmortal, CheckNotPhysical, CheckIgnoreBricks, BrickCheckCount };

  bool IsLoaded() const;
  void FillTemplates();
  void SelectCommonTemplateCell();
  void RefreshFlag(int check, int bit);
  void ApplyFlag(int check, int bit);
  void ChangeGroup();
  void ChooseTemplate();
  void EditEffects();
  void EditBrickScripts();
  void EditBonuses();

  std::vector<wz::gui::CEditWidgetPtrT> m_BrickEdits;
  std::vector<wz::gui::CSliderWidgetPtrT> m_LightSlider;
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_BrickCombos;
  std::vector<wz::gui::CCheckboxWidgetPtrT> m_FlagChecks;
  boost::intrusive_ptr<wz::gui::CLabelWidget> m_MaxHpLabel;
  boost::intrusive_ptr<wz::gui::CButtonWidget> m_BonusButton;
  boost::intrusive_ptr<q5::CFixedTableWidget> m_Table;
};

}  // namespace q5::le
