#pragma once
// The new-campaign dialog ("dialog_new_campaign"): the edit "edit_id" shows the proposed id with
// the whole text selected and the focus, so typing replaces it; a valid OK stores the text into
// the caller's string. An empty id opens "dialog_object_id_empty", a character outside the id
// rule "dialog_incorrect_characters", and the dialog stays open with the text. A layout without
// the edit is logged at load and OK keeps the string.
//
// Main thread only.

#include <string>

#include "editors/level/edit/Dialog.h"
#include "framework/gui/EditWidget.h"

namespace q5::le {

class CDialogNewCampaign;
typedef boost::intrusive_ptr<CDialogNewCampaign> CDialogNewCampaignPtrT;

class CDialogNewCampaign : public CDialog {
 public:
  explicit CDialogNewCampaign(std::wstring& id);
  ~CDialogNewCampaign() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnOk() override;

  const wz::gui::CEditWidgetPtrT& GetEdit() const { return m_Edit; }

 private:
  std::wstring& m_Id;
  wz::gui::CEditWidgetPtrT m_Edit;
};

}  // namespace q5::le
