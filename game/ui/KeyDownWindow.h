#pragma once
// A script window that takes Escape and Enter like buttons: when its own key handling (its Lua
// hook or the plain dispatch) leaves them, they become the child actions "key_down_escape" and
// "key_down_enter" of the window itself, which hands them to its Lua table's "OnChildAction".
// The sender is one placeholder widget shared by every such window (empty id), made at the first
// key that needs it and kept for the process.
//
// Threads: main thread only.

#include "framework/gui/Window.h"

namespace q5 {

class COnKeyDownWindow : public wz::gui::CWindow {
 public:
  enum Keys : int { KeyEnter = 13, KeyEscape = 27 };

  COnKeyDownWindow();
  ~COnKeyDownWindow() override;

  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;

  // The shared placeholder sender.
  static wz::gui::CWidget* GetPlaceholderSender();
};

}  // namespace q5
