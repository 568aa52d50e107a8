#pragma once
// The base of the level editor's modal dialogs, and the rule every id typed in the editor follows.
//
// A dialog is a draggable window that ends its modal loop with 1 (OK) or 0 (Cancel): by its
// buttons "ok" and "cancel", or by Enter and Escape when no widget of the window took the key and
// the key was not passed on (broadcast). Both first take the keyboard focus away, so that a
// focused edit commits its text ("lost_focus") before the loop ends. Derived dialogs check their
// input in OnOk and call the base only when it is valid, so invalid input keeps them open.
//
// The main window makes a dialog with references to what it edits and shows it with
// wz::gui::LoadCenteredWindow (its "window" element of "GUI", centred over the main window).
//
// Main thread only.

#include <string>

#include "framework/gui/Window.h"

namespace q5::le {

class CDialog;
typedef boost::intrusive_ptr<CDialog> CDialogPtrT;

class CDialog : public wz::gui::CWindow {
 public:
  CDialog();
  ~CDialog() override;

  // A "pressed" from the button "ok" is OnOk, from "cancel" OnCancel; nothing else is handled.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // The window (its focused widget) first; then, unless passed on, Escape (27) is OnCancel and
  // Enter (13) OnOk.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;

  // Removes the focus (so a half-typed edit is handled first); DoModal then returns 1.
  virtual void OnOk();
  // Removes the focus (so a half-typed edit is handled first); DoModal then returns 0.
  virtual void OnCancel();

  static constexpr int kKeyEnter = 13;
  static constexpr int kKeyEscape = 27;
};

// Id check: ASCII letters, digits, "(", ")", "_", space and whatever `extra` lists are allowed;
// an empty text is accepted.
bool CheckIdCharacters(const std::wstring& text, const std::wstring& extra);

// An empty text opens the message window `emptyMessage`, one that fails CheckIdCharacters the
// window `badCharactersMessage`, each modally over `dialog`, and answers false; otherwise true.
bool ValidateId(wz::gui::CBaseWindow* dialog, const std::wstring& text, const std::wstring& emptyMessage,
                const std::wstring& badCharactersMessage, const std::wstring& extra);

}  // namespace q5::le
