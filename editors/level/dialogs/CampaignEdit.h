#pragma once
// The campaign properties dialog ("dialog_campaign_edit"): the campaign's bonus brick template,
// picked in a brick-template table under the palette's four filters ("filter_setting",
// "filter_shape", "filter_hp", "filter_flag"; the settings of the template registry appended to
// the first). A chosen cell applies its template to the campaign at once and the label
// "brick_template_id" shows it; Cancel and Escape put the template of the opening back.
//
// Only an editable campaign is changed: OK (the button and Enter alike) on a campaign without
// FlagEditable shows "dialog_cannot_save_campaign" (ShowCannotChangeCampaign) and then acts as Cancel, so a read-only
// campaign never keeps a choice it will not save. OK on an editable one marks it modified.
//
// Main thread only.

#include <string>
#include <vector>

#include "editors/level/edit/Dialog.h"
#include "framework/gui/ComboBoxWidget.h"
#include "game/ui/FixedTableWidget.h"

namespace q5::le {

class CCampaign;

// The message window "dialog_cannot_save_campaign" modally over `parent`, naming the campaign in
// quotes in its label "campaign_name" (a layout without that label shows its text alone);
// returns the window's result.
int ShowCannotChangeCampaign(const CCampaign& campaign, wz::gui::CBaseWindow* parent);
inline constexpr const wchar_t* kCannotChangeCampaignWindowId = L"dialog_cannot_save_campaign";

class CDialogCampaignEdit;
typedef boost::intrusive_ptr<CDialogCampaignEdit> CDialogCampaignEditPtrT;

class CDialogCampaignEdit : public CDialog {
 public:
  // The campaign must outlive the dialog.
  explicit CDialogCampaignEdit(CCampaign& campaign);
  ~CDialogCampaignEdit() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Editable: marks the campaign modified and ends with 1. Otherwise the message, then OnCancel.
  void OnOk() override;
  // Ends with 0, then the template of the opening goes back.
  void OnCancel() override;

  // The table under the filters, the cell showing the campaign's template selected (none when
  // no cell shows it) without the choice being applied again.
  void RefreshTable();

  const std::wstring& GetSavedTemplate() const { return m_SavedTemplate; }
  wz::gui::CComboBoxWidget* GetFilter(int index) const { return m_Filters[index].get(); }
  q5::CFixedTableWidget* GetTable() const { return m_Table.get(); }

  static const wchar_t* const kFilterIds[4];

 private:
  void OnCellSelected();

  CCampaign& m_Campaign;
  std::wstring m_SavedTemplate;
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_Filters;
  q5::CFixedTableWidgetPtrT m_Table;
  // Set while RefreshTable selects a cell: that selection is no choice.
  bool m_Refreshing = false;
};

}  // namespace q5::le
