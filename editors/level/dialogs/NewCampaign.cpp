/*
 * Offers a proposed id for editing and takes over the text only when OK finds it valid.
 */
#include "editors/level/dialogs/NewCampaign.h"

#include "framework/gui/FormHelpers.h"

namespace q5::le {

CDialogNewCampaign::CDialogNewCampaign(std::wstring& id) : m_Id(id) {}

CDialogNewCampaign::~CDialogNewCampaign() = default;

void CDialogNewCampaign::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  wz::gui::FindWidget(m_Edit, this, L"edit_id", false);
  SetChildFocused(m_Edit.get());
  if (!m_Edit) return;
  m_Edit->SetText(m_Id);
  SetChildFocused(m_Edit.get());
  // The whole proposal is selected, so typing replaces it at once.
  m_Edit->SelectText(0, static_cast<int>(m_Edit->GetText().size()));
}

void CDialogNewCampaign::OnOk() {
  // Without the edit there is nothing to check: OK closes and keeps the proposed id.
  if (m_Edit &&
      !ValidateId(this, m_Edit->GetText(), L"dialog_object_id_empty", L"dialog_incorrect_characters", std::wstring()))
    return;
  // Reached only with a valid id or no edit; a refused id returns above, which keeps the dialog
  // open for another try.
  CDialog::OnOk();
  if (m_Edit) m_Id = m_Edit->GetText();
}

}  // namespace q5::le
