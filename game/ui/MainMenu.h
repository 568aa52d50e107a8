#pragma once
// The main menu's window: a logo that lights up under the mouse (the child "logo_na" swapped for
// "logo_a") and, when clicked, opens the address of the Internet shortcut "website.url" in the
// working folder (http and https only, through WebLink). Typing "qavit" (case-insensitive) flips
// the global cheat-key flag consulted by the game window's key handling. Everything
// else (layout, buttons, flows) comes from the window's XML and its Lua hooks, which see every
// event first.
//
// Threads: main thread only.

#include "framework/gui/Window.h"

namespace q5 {

// Toggled by the main menu's code; false at start, lasts for the process.
extern bool g_CheatKeysEnabled;

class CMainMenu : public wz::gui::CWindow {
 public:
  CMainMenu();
  ~CMainMenu() override;

  bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The window's Load, then the logos: "logo_a" hidden; both hidden when either lacks an image.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  bool IsLogoUsable() const { return m_LogoUsable; }
  int GetCodePosition() const { return m_CodePosition; }

 private:
  void ShowActiveLogo(bool active);

  int m_CodePosition = 0;
  bool m_LogoUsable = true;
  wz::gui::CWidget* m_ActiveLogo = nullptr;
  wz::gui::CWidget* m_InactiveLogo = nullptr;
};

}  // namespace q5
