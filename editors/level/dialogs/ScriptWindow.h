#pragma once
// The script window: a modal window of labels over multi-line edits with "ok" and "cancel", in
// which the brick dialog edits a brick's three scripts ("dialog_brick_script") and the level
// dialog the level's script ("dialog_level_script").
//
// Edit i of the window is "edit_script_<i>" and shows text i. Texts have no length limit (the
// edits are made unlimited whatever their layout says). A text that comes back as the edit
// showed it is answered with its original bytes, so line ends (CR LF) and bytes that are not
// UTF-8 survive an OK; only an edited text is converted from the edit's wide text.
//
// Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "editors/level/edit/Dialog.h"
#include "framework/gui/EditWidget.h"

namespace q5::le {

// The window element ids of the brick's three scripts and of the level's script.
extern const wchar_t* const kBrickScriptWindowId;
extern const wchar_t* const kLevelScriptWindowId;

class CScriptWindow : public CDialog {
 public:
  explicit CScriptWindow(std::vector<std::string> scripts);
  ~CScriptWindow() override;

  // The window's Load, then one edit per text, bound and filled (each missing edit logged).
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // True when every text has its edit.
  bool HasEdits() const;
  // The texts as the edits hold them now; an unchanged one with its original bytes.
  std::vector<std::string> GetScripts() const;

  // "edit_script_<index>".
  static std::wstring EditId(std::size_t index);

 private:
  std::vector<std::string> m_Scripts;
  // What each edit showed when filled: an edit still showing it answers the stored bytes.
  std::vector<std::wstring> m_Shown;
  std::vector<wz::gui::CEditWidgetPtrT> m_Edits;
};
typedef boost::intrusive_ptr<CScriptWindow> CScriptWindowPtrT;

// Shows the script window `windowId` centred over `parent` with `scripts`. OK answers the texts,
// Cancel nothing. A window that cannot be shown (no such element in "GUI", an edit missing, a
// parent outside the application's window tree) is logged and answers nothing, so the caller
// keeps its scripts.
std::optional<std::vector<std::string>> EditScripts(const std::wstring& windowId, const std::vector<std::string>& scripts,
                                                    wz::gui::CBaseWindow& parent);

}  // namespace q5::le
