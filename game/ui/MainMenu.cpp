/*
 * Adds a two-state logo and a typed code to the base window, which is offered each event first;
 * what it handles goes no further. Load finds the two logo widgets and settles whether they can be
 * used, and the mouse handlers check that result before touching either pointer. The progress of
 * the code is a single index that OnChar advances or resets.
 */
#include "game/ui/MainMenu.h"

#include <cwctype>

#include "framework/core/Poly.h"
#include "framework/gui/ImageWidget.h"
#include "game/ui/WebLink.h"
#include "platform/os/FileSystem.h"

namespace q5 {

bool g_CheatKeysEnabled = false;

namespace {

constexpr wchar_t kCode[] = L"qavit";
// Must equal the number of letters in kCode without its terminator, because reaching it is what
// marks the code complete.
constexpr int kCodeLength = 5;
constexpr char kWebsiteShortcut[] = "website.url";

bool HoldsImage(const wz::gui::CWidget* widget) {
  // The cast gives null for a null widget as well as for another widget type, so a missing child
  // counts as having no image.
  const auto* image = dynamic_cast<const wz::gui::CImageWidget*>(widget);
  return image && image->GetImage().GetTexture();
}

bool Inside(const wz::gui::CWidget* widget, const wz::misc::Vector<int>& pos) {
  return wz::misc::PointInQuad(widget->GetPoly(), pos.X, pos.Y);
}

}  // namespace

CMainMenu::CMainMenu() = default;
CMainMenu::~CMainMenu() = default;

void CMainMenu::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  m_ActiveLogo = GetWidget(L"logo_a");
  m_InactiveLogo = GetWidget(L"logo_na");
  m_LogoUsable = HoldsImage(m_ActiveLogo) && HoldsImage(m_InactiveLogo);
  if (m_ActiveLogo) m_ActiveLogo->AddFlags(FlagHidden);
  if (!m_LogoUsable && m_InactiveLogo) m_InactiveLogo->AddFlags(FlagHidden);
}

// Uses both logo pointers unchecked: call it only after Load, and only while m_LogoUsable is true.
void CMainMenu::ShowActiveLogo(bool active) {
  if (active) {
    m_InactiveLogo->AddFlags(FlagHidden);
    m_ActiveLogo->RemFlags(FlagHidden);
  } else {
    m_InactiveLogo->RemFlags(FlagHidden);
    m_ActiveLogo->AddFlags(FlagHidden);
  }
}

bool CMainMenu::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  if (wz::gui::CWindow::OnMouseMove(pos, keyFlags, broadcast)) return true;
  if (!m_LogoUsable) return false;
  const bool over = Inside(m_InactiveLogo, pos);
  ShowActiveLogo(over);
  return over;
}

bool CMainMenu::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (wz::gui::CWindow::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (!m_LogoUsable || broadcast) return false;
  if (!Inside(m_ActiveLogo, pos)) {
    ShowActiveLogo(false);
    return false;
  }
  ShowActiveLogo(true);
  // The path test alone would accept a folder of that name. The click counts as handled even when
  // there is no shortcut to open.
  if (wz::os::PathExists(kWebsiteShortcut) && !wz::os::IsFolder(kWebsiteShortcut)) OpenShortcutFile(kWebsiteShortcut);
  return true;
}

bool CMainMenu::OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  if (wz::gui::CWindow::OnChar(ch, keyFlags, keyData, broadcast)) {
    // A character the window itself takes breaks the sequence, so the code's letters must reach
    // this handler in one unbroken run.
    m_CodePosition = 0;
    return true;
  }
  // Typing "qav" brings the index to 3; an "x" then puts it back to 0 and is left unhandled.
  if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch))) == kCode[m_CodePosition]) {
    if (++m_CodePosition == kCodeLength) {
      m_CodePosition = 0;
      g_CheatKeysEnabled = !g_CheatKeysEnabled;
    }
    return true;
  }
  m_CodePosition = 0;
  return false;
}

}  // namespace q5
