#pragma once
// The copy-level window ("dialog_level_copy"): duplicates the open level into a campaign the user
// may change, then switches the editor to the duplicate. The combo box "campaigns"
// lists the ids of the editable campaigns (the second preselected, or the first when there is only
// one); the edit "level_id" offers the source's name with its string references expanded.
//
// OK checks the new name with the id rule ("$" allowed, as for level names; refused: the message
// "dialog_incorrect_characters" and the window stays open). Then it drives the main window as a
// user would: the target picked in the panel's "campaign_list", a level added there ("add_level":
// named "level " and the campaign's next number) and made current; that level record takes a copy
// of the whole source (content, header, thumbnail) but keeps its own id, gets the typed name and
// no file name, so the next save gives it an entry of its own; the campaign is marked modified,
// its level list reloaded and the copy's line selected. The view lets go of the added level before
// the copy goes in, so storing the shown level cannot overwrite the copy.
//
// Nothing changes before OK. Main thread only.

#include <string>

#include "editors/level/edit/Dialog.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "game/data/LevelData.h"

namespace q5::le {

class CLevelEditorMainWindow;

class CCopyLevelWindow;
typedef boost::intrusive_ptr<CCopyLevelWindow> CCopyLevelWindowPtrT;

class CCopyLevelWindow : public CDialog {
 public:
  // The source is the main window's level now, or `source` when given (the level shown before a
  // new campaign was made for the copy); the window reads the main window's level again after the
  // level addition. The main window must outlive the window; a source its campaign drops while the
  // window is open is not copied.
  explicit CCopyLevelWindow(CLevelEditorMainWindow& mainWindow, CLevelData* source = nullptr);
  ~CCopyLevelWindow() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnOk() override;

  wz::gui::CComboBoxWidget* GetCampaignsCombo() const { return m_CampaignsCombo.get(); }
  wz::gui::CEditWidget* GetNameEdit() const { return m_NameEdit.get(); }

 private:
  // Copies the source into the target campaign through the main window's panel.
  void CopyInto(int targetIndex);

  CLevelRef m_Source;
  CLevelEditorMainWindow& m_MainWindow;
  wz::gui::CComboBoxWidgetPtrT m_CampaignsCombo;
  wz::gui::CEditWidgetPtrT m_NameEdit;
};

// Overwrites the level record with a copy of the source: id, name, background, content (through
// its document, so the copy holds what the source would store) and the thumbnail set since the
// source's last save, or else the one stored in the source's archive. The target keeps its
// campaign and gets no file name: the next save of its campaign gives it an entry of its own.
void CopyLevelRecord(const CLevelData& source, CLevelData& target);

}  // namespace q5::le
