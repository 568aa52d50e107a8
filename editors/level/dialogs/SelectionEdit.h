#pragma once
// The saved-selection dialog ("dialog_selection_edit"): the edit "edit_id" shows the selection's
// current id and has the focus; a valid OK renames the selection through its SetId. An empty id
// opens "dialog_object_id_empty", a character outside the id rule "dialog_incorrect_characters",
// and the dialog stays open with the text. A layout without the edit is logged at load and OK
// leaves the selection as it is.
//
// The selection is not owned: the main window's flow keeps it alive while the dialog runs.
//
// Main thread only.

#include <string>

#include "editors/level/edit/Dialog.h"
#include "editors/level/objects/LayerObject.h"
#include "framework/gui/EditWidget.h"

namespace q5::le {

class CDialogSelectionEdit;
typedef boost::intrusive_ptr<CDialogSelectionEdit> CDialogSelectionEditPtrT;

class CDialogSelectionEdit : public CDialog {
 public:
  // `control`: the saved selection renamed, through its SetId.
  explicit CDialogSelectionEdit(CLayerObject* control);
  ~CDialogSelectionEdit() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnOk() override;

  const wz::gui::CEditWidgetPtrT& GetEdit() const { return m_Edit; }

 private:
  CLayerObject* m_Control;
  wz::gui::CEditWidgetPtrT m_Edit;
};

}  // namespace q5::le
