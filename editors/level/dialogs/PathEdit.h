#pragma once
// The path properties dialog ("dialog_path_edit"): the path's name in the edit "edit_path_name"
// and its lock, even-distribution and batch-moving flags in the check boxes "check_lock_path",
// "check_even_distribution" and "check_batch_moving". It edits the caller's copies through
// references and writes them only on a valid OK; a widget the layout lacks is skipped silently and
// its value kept.
//
// OK refuses, with a message window and the dialog left open: an empty name
// ("dialog_path_name_empty"), a character outside the id rule ("dialog_incorrect_characters"),
// and a changed name that another path of the control already has, compared case-sensitively
// ("dialog_path_name_already_used").
//
// Main thread only.

#include <map>
#include <string>

#include "editors/level/edit/Dialog.h"
#include "editors/level/edit/PathEditorControl.h"

namespace q5::le {

class CDialogPathEdit;
typedef boost::intrusive_ptr<CDialogPathEdit> CDialogPathEditPtrT;

class CDialogPathEdit : public CDialog {
 public:
  enum WidgetSlot : int { SlotName = 0, SlotLock = 1, SlotEvenDistribution = 2, SlotBatchMoving = 3 };

  CDialogPathEdit(std::wstring& name, bool& locked, bool& evenDistribution, bool& batchMoving,
                  const q5::CPathEditorControlPtrT& pathEditorControl);
  ~CDialogPathEdit() override;

  // The window, then the four widgets among its direct children, showing the current values.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnOk() override;

  // The widget of a slot; null when the layout lacks it.
  wz::gui::CWidget* GetSlotWidget(int slot) const;

 private:
  std::wstring& m_Name;
  bool& m_Locked;
  bool& m_EvenDistribution;
  bool& m_BatchMoving;
  q5::CPathEditorControlPtrT m_PathEditorControl;
  std::map<int, wz::gui::CWidgetPtrT> m_Widgets;
};

}  // namespace q5::le
