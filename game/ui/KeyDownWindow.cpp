/*
 * Turns an Escape or Enter that the base window leaves unhandled into a child action, and reports
 * the key as handled whatever the hook does with it.
 */
#include "game/ui/KeyDownWindow.h"

namespace q5 {

COnKeyDownWindow::COnKeyDownWindow() = default;
COnKeyDownWindow::~COnKeyDownWindow() = default;

wz::gui::CWidget* COnKeyDownWindow::GetPlaceholderSender() {
  // The static reference keeps the widget alive, so the raw pointer returned stays valid between
  // calls.
  static const wz::gui::CWidgetPtrT sender(new wz::gui::CWidget(std::wstring(), 0, 0));
  return sender.get();
}

bool COnKeyDownWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast)) return true;
  const wchar_t* action = nullptr;
  if (key == KeyEscape)
    action = L"key_down_escape";
  else if (key == KeyEnter)
    action = L"key_down_enter";
  else
    return false;
  // The hook may close the window: it stays alive until the call returns.
  const wz::gui::CWindowPtrT self(this);
  OnChildAction(action, GetPlaceholderSender());
  return true;
}

}  // namespace q5
