/*
 * Renames one saved selection: Load copies its id into the edit, and OnOk checks the edited text
 * and writes it back.
 */
#include "editors/level/dialogs/SelectionEdit.h"

#include "framework/gui/FormHelpers.h"

namespace q5::le {

CDialogSelectionEdit::CDialogSelectionEdit(CLayerObject* control) : m_Control(control) {}

CDialogSelectionEdit::~CDialogSelectionEdit() = default;

void CDialogSelectionEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  wz::gui::FindWidget(m_Edit, this, L"edit_id", false);
  SetChildFocused(m_Edit.get());
  if (m_Edit && m_Control) m_Edit->SetText(m_Control->GetId());
}

void CDialogSelectionEdit::OnOk() {
  // Without the edit there is nothing to rename: OK only closes.
  if (m_Edit &&
      !ValidateId(this, m_Edit->GetText(), L"dialog_object_id_empty", L"dialog_incorrect_characters", std::wstring()))
    return;
  // Closing comes first, so the edit has lost the focus and finished its own handling before its
  // text is read for the rename.
  CDialog::OnOk();
  if (m_Edit && m_Control) m_Control->SetId(m_Edit->GetText());
}

}  // namespace q5::le
