/*
 * Loads a path's current settings into widgets kept by slot, and on OK works on local values
 * first. Those are checked, and the caller's variables are written together only after the base OK
 * has run, so a refused OK leaves them untouched. A slot without a widget reads as null and falls
 * back to the current value.
 */
#include "editors/level/dialogs/PathEdit.h"

#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/WindowHelpers.h"

namespace q5::le {

namespace {

const wchar_t* const kSlotIds[] = {L"edit_path_name", L"check_lock_path", L"check_even_distribution",
                                   L"check_batch_moving"};

}  // namespace

CDialogPathEdit::CDialogPathEdit(std::wstring& name, bool& locked, bool& evenDistribution, bool& batchMoving,
                                 const q5::CPathEditorControlPtrT& pathEditorControl)
    : m_Name(name),
      m_Locked(locked),
      m_EvenDistribution(evenDistribution),
      m_BatchMoving(batchMoving),
      m_PathEditorControl(pathEditorControl) {}

CDialogPathEdit::~CDialogPathEdit() = default;

wz::gui::CWidget* CDialogPathEdit::GetSlotWidget(int slot) const {
  const auto found = m_Widgets.find(slot);
  return found == m_Widgets.end() ? nullptr : found->second.get();
}

void CDialogPathEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  for (int slot = SlotName; slot <= SlotBatchMoving; ++slot) m_Widgets[slot] = GetWidget(kSlotIds[slot], false);
  if (auto* edit = dynamic_cast<wz::gui::CEditWidget*>(GetSlotWidget(SlotName))) edit->SetText(m_Name);
  // Slot 0 is the name and has no flag; the null fills its place so that slot numbers index the
  // array. The loop starts at 1 and never reads it.
  const bool* flags[] = {nullptr, &m_Locked, &m_EvenDistribution, &m_BatchMoving};
  for (int slot = SlotLock; slot <= SlotBatchMoving; ++slot)
    if (auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(GetSlotWidget(slot))) check->Check(*flags[slot], false);
}

void CDialogPathEdit::OnOk() {
  const auto* edit = dynamic_cast<const wz::gui::CEditWidget*>(GetSlotWidget(SlotName));
  const std::wstring name = edit ? edit->GetText() : m_Name;
  bool flags[] = {false, m_Locked, m_EvenDistribution, m_BatchMoving};
  for (int slot = SlotLock; slot <= SlotBatchMoving; ++slot)
    if (const auto* check = dynamic_cast<const wz::gui::CCheckboxWidget*>(GetSlotWidget(slot)))
      flags[slot] = check->IsChecked();

  if (!ValidateId(this, name, L"dialog_path_name_empty", L"dialog_incorrect_characters", std::wstring())) return;
  // An unchanged name skips the search, since the edited path may itself be in the list and would
  // match.
  if (name != m_Name && m_PathEditorControl) {
    for (const q5::CPathEditorPtrT& path : m_PathEditorControl->GetPaths()) {
      if (path && path->GetPath().GetName() == name) {
        wz::gui::ModalWindow(L"dialog_path_name_already_used", this);
        return;
      }
    }
  }
  // No widget is read from here on, since the name and the flags were copied beforehand.
  CDialog::OnOk();
  m_Name = name;
  m_Locked = flags[SlotLock];
  m_EvenDistribution = flags[SlotEvenDistribution];
  m_BatchMoving = flags[SlotBatchMoving];
}

}  // namespace q5::le
