/*
 * Turns button presses and the Enter and Escape keys into OnOk or OnCancel, which end the modal
 * loop with 1 or 0, and checks typed ids for the derived dialogs.
 */
#include "editors/level/edit/Dialog.h"

#include "framework/gui/WindowHelpers.h"

namespace q5::le {

CDialog::CDialog() { SetCanDrag(true); }

CDialog::~CDialog() = default;

void CDialog::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (action != L"pressed" || !sender) return;
  if (sender->GetId() == L"ok") {
    OnOk();
  } else if (sender->GetId() == L"cancel") {
    OnCancel();
  }
}

bool CDialog::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast)) return true;
  if (broadcast) return false;
  if (key == kKeyEscape) {
    OnCancel();
    return true;
  }
  if (key == kKeyEnter) {
    OnOk();
    return true;
  }
  return false;
}

void CDialog::OnOk() {
  SetChildFocused(nullptr);
  EndModal(1);
}

void CDialog::OnCancel() {
  SetChildFocused(nullptr);
  EndModal(0);
}

bool CheckIdCharacters(const std::wstring& text, const std::wstring& extra) {
  for (const wchar_t c : text) {
    // The ranges are spelled out instead of asking the locale, so an accented letter such as é
    // fails unless extra lists it.
    const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                         c == L'(' || c == L')' || c == L'_' || c == L' ' || extra.find(c) != std::wstring::npos;
    if (!allowed) return false;
  }
  return true;
}

bool ValidateId(wz::gui::CBaseWindow* dialog, const std::wstring& text, const std::wstring& emptyMessage,
                const std::wstring& badCharactersMessage, const std::wstring& extra) {
  // Tested first because CheckIdCharacters accepts an empty text; without this an empty id would
  // pass as valid. Each failure opens one message only.
  if (text.empty()) {
    wz::gui::ModalWindow(emptyMessage, dialog);
    return false;
  }
  if (!CheckIdCharacters(text, extra)) {
    wz::gui::ModalWindow(badCharactersMessage, dialog);
    return false;
  }
  return true;
}

}  // namespace q5::le
