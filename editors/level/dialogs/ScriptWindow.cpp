/*
 * Lets the user edit several scripts in one modal window and hands back the resulting texts, or
 * nothing when the window can't be shown or isn't accepted. Three lists share one index per
 * script: the original bytes, the edit and the text as first shown. Comparing the edit with the
 * shown text decides whether a script is converted back at all.
 */
#include "editors/level/dialogs/ScriptWindow.h"

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"

namespace q5::le {

const wchar_t* const kBrickScriptWindowId = L"dialog_brick_script";
const wchar_t* const kLevelScriptWindowId = L"dialog_level_script";

CScriptWindow::CScriptWindow(std::vector<std::string> scripts) : m_Scripts(std::move(scripts)) {}

CScriptWindow::~CScriptWindow() = default;

std::wstring CScriptWindow::EditId(std::size_t index) { return L"edit_script_" + std::to_wstring(index); }

void CScriptWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CDialog::Load(element, templates);
  m_Edits.assign(m_Scripts.size(), nullptr);
  m_Shown.assign(m_Scripts.size(), std::wstring());
  for (std::size_t i = 0; i < m_Scripts.size(); ++i) {
    wz::gui::FindWidget(m_Edits[i], this, EditId(i), true);
    if (!m_Edits[i]) continue;
    m_Edits[i]->SetMaxChars(0);
    m_Edits[i]->SetText(wz::misc::AnsiToWide(m_Scripts[i]));
    // Read back from the edit, not taken from the converted string, so a change the edit itself
    // makes on SetText doesn't count as typing.
    m_Shown[i] = m_Edits[i]->GetText();
  }
}

// Before Load the counts differ and the answer is false, except with no scripts at all, when it is
// true.
bool CScriptWindow::HasEdits() const {
  if (m_Edits.size() != m_Scripts.size()) return false;
  for (const auto& edit : m_Edits)
    if (!edit) return false;
  return true;
}

std::vector<std::string> CScriptWindow::GetScripts() const {
  std::vector<std::string> scripts = m_Scripts;
  for (std::size_t i = 0; i < scripts.size() && i < m_Edits.size(); ++i) {
    // An untouched script keeps its original bytes, so characters that wouldn't survive the trip
    // to wide text and back aren't lost by pressing OK.
    if (!m_Edits[i] || m_Edits[i]->GetText() == m_Shown[i]) continue;
    scripts[i] = wz::misc::WideToAnsi(m_Edits[i]->GetText());
  }
  return scripts;
}

std::optional<std::vector<std::string>> EditScripts(const std::wstring& windowId, const std::vector<std::string>& scripts,
                                                    wz::gui::CBaseWindow& parent) {
  const auto refuse = [&windowId](const wchar_t* why) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogError, L"Script window \"%s\" not shown: %s; scripts kept",
                        windowId.c_str(), why);
    return std::nullopt;
  };
  if (!parent.IsInMainWindowTree()) return refuse(L"its owner is not in the application's window tree");
  const wz::core::CSettingsGroup* element =
      wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", windowId, true);
  if (!element) return refuse(L"no such window in \"GUI\"");
  const CScriptWindowPtrT window(new CScriptWindow(scripts));
  window->Load(*element, wz::core::GetGuiTemplates());
  // A partly bound window is refused, since the user would otherwise accept it without seeing one
  // of the scripts.
  if (!window->HasEdits()) return refuse(L"an edit is missing");
  window->UpdateLayout();
  const wz::misc::Vector<float> outer = parent.GetSize();
  const wz::misc::Vector<float> inner = window->GetSize();
  window->SetOffset((outer.X - inner.X) / 2.0f, (outer.Y - inner.Y) / 2.0f);
  if (parent.DoModal(window) != 1) return std::nullopt;
  return window->GetScripts();
}

}  // namespace q5::le
