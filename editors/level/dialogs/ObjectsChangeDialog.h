#pragma once
// The objects-change dialogs: the property dialogs that edit every selected control of one kind at
// once and show, field by field, the value the controls share (Selection value helpers).
//
// CMinimalObjectsChangeDialog<T> edits the id ("edit_id", only with one control selected), the
// position ("edit_x", "edit_y"), the colour ("edit_alpha" ... "edit_blue" and the sliders
// "slider_alpha" ... "slider_blue"), the snap flag ("check_snap") and the bound path
// ("combo_paths", one line per path of the path editor, in its order). CObjectsChangeDialog<T>
// adds the size ("edit_width", "edit_height") and the angle in degrees ("edit_angle"). Every
// change goes into the controls at once through their own setters; after each the field shows the
// common value again (empty, slider at 0, check box in its third state, no line, when the controls
// differ), and moves, resizes, turns, snap and path changes refit the selection frame. An id is
// checked before it is set: empty ("dialog_object_id_empty"), a character outside letters,
// digits, "(", ")", "_" and the space ("dialog_incorrect_characters"), or the id of any object of
// any layer ("dialog_object_id_already_used") opens that message window and brings the old id
// back.
//
// The constructor copies every control (whole copies of type T); Cancel first lets a focused
// edit commit, then assigns the copies back and refits the frame, so the controls are exactly as
// they were when the dialog was made. While the dialog rewrites its own widgets their
// notifications change nothing.
//
// The dialog holds plain pointers to the selected controls: they belong to the editor's layers,
// which must not drop them while the dialog runs (the editor's input goes to the dialog only).
// Main thread only.

#include <string>
#include <vector>

#include "editors/level/edit/PathEditorControl.h"
#include "editors/level/edit/PropDialog.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/SliderWidget.h"

namespace q5::le {

class CBrickControl;
class CControl;
class CGroupControl;
class CImageControl;
class CLayerList;
class CLightControl;
class CSpecialObjectControl;

// What an object dialog asks of the editor's main window.
class IObjectsDialogOwner {
 public:
  virtual ~IObjectsDialogOwner() = default;
  // Refits the select tool's frame around the selected controls.
  virtual void RefreshSelectionFrame() = 0;
};

class CLevelEditorMainWindow;

// The main window as the object dialogs' owner: RefreshSelectionFrame refits the frame of the
// window's select-control tool around that tool's selection (hidden when it holds nothing);
// nothing when the window has no such tool.
class CEditorDialogOwner : public IObjectsDialogOwner {
 public:
  explicit CEditorDialogOwner(CLevelEditorMainWindow& window) : m_Window(window) {}
  void RefreshSelectionFrame() override;

 private:
  CLevelEditorMainWindow& m_Window;
};

// What the loader needs of every object dialog, whatever its control kind.
class CObjectsDialog : public CPropDialog {
 public:
  // Shows the common values of the selection in every field.
  virtual void RefreshFromSelection() = 0;
  // Fills the path list.
  virtual void FillPathList() = 0;
};
typedef boost::intrusive_ptr<CObjectsDialog> CObjectsDialogPtrT;

// Loads the dialog from the "window" element of "GUI" (searched through the whole group) with
// that id, templates "GUITemplates" (a missing element loads the empty one, and each missing
// widget is logged), fills its path list, refreshes it, lays it out and centres it over the
// parent (a dialog larger than the parent gets negative offsets, half the excess each side).
void LoadObjectsDialog(CObjectsDialog& dialog, const std::wstring& windowId, const wz::gui::CBaseWindow& parent);
void LoadObjectsDialog(const CObjectsDialogPtrT& dialog, const std::wstring& windowId,
                       const wz::gui::CBaseWindow& parent);
// Loads it as above and runs it modally over the parent: 1 accepted, 0 cancelled (or not shown).
int ShowObjectsDialog(const CObjectsDialogPtrT& dialog, const std::wstring& windowId, wz::gui::CBaseWindow& parent);

template <class T>
class CMinimalObjectsChangeDialog : public CObjectsDialog {
 public:
  using ControlsT = std::vector<T*>;

  // The selection must hold at least one control; owner and layers may be null (no frame to
  // refit, no other ids to check against), as may the path editor (no paths).
  CMinimalObjectsChangeDialog(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                              const q5::CPathEditorControlPtrT& pathEditor);
  ~CMinimalObjectsChangeDialog() override;

  // The window's Load, then the widgets bound by id (each missing one logged).
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // The base's cancel (the focused edit commits, the loop ends with 0), then the copies back.
  void OnCancel() override;

  // Shows the common values; with one unbound control and paths present, binds it to the first.
  void RefreshFromSelection() override;
  // One line per path of the path editor, with its name.
  void FillPathList() override;

  const ControlsT& GetControls() const { return m_Controls; }

 protected:
  enum Edits : int { EditId = 0, EditX, EditY, EditAlpha, EditRed, EditGreen, EditBlue, EditCount };
  enum Sliders : int { SliderAlpha = 0, SliderRed, SliderGreen, SliderBlue, SliderCount };

  void RefreshSelectionFrame();
  // True while the dialog writes its own widgets: their notifications are ignored.
  bool IsRewriting() const { return m_Rewriting > 0; }

  IObjectsDialogOwner* m_Owner;
  ControlsT m_Controls;
  std::vector<T> m_Saved;
  const CLayerList* m_Layers;
  q5::CPathEditorControlPtrT m_PathEditor;
  std::vector<wz::gui::CEditWidgetPtrT> m_Edits;
  std::vector<wz::gui::CSliderWidgetPtrT> m_Sliders;
  std::vector<wz::gui::CComboBoxWidgetPtrT> m_Combos;
  std::vector<wz::gui::CCheckboxWidgetPtrT> m_Checks;
  int m_Rewriting = 0;

  // Counts a rewrite of the dialog's own widgets for its scope.
  class CRewrite {
   public:
    explicit CRewrite(CMinimalObjectsChangeDialog& dialog) : m_Dialog(dialog) { ++m_Dialog.m_Rewriting; }
    ~CRewrite() { --m_Dialog.m_Rewriting; }
    CRewrite(const CRewrite&) = delete;
    CRewrite& operator=(const CRewrite&) = delete;

   private:
    CMinimalObjectsChangeDialog& m_Dialog;
  };

 private:
  void ChangeId();
  void ChangeSnap();
  void ChangePath();
  // Every control set to its own position, so a snapped one lands on its path.
  void ReplaceOnPaths();
  void ApplyChannelEdit(int channel);
  void ApplyChannelSlider(int channel);
  void ShowChannelSlider(int channel);
  void ShowChannelEdit(int channel);
};

template <class T>
class CObjectsChangeDialog : public CMinimalObjectsChangeDialog<T> {
 public:
  using typename CMinimalObjectsChangeDialog<T>::ControlsT;

  CObjectsChangeDialog(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                       const q5::CPathEditorControlPtrT& pathEditor);
  ~CObjectsChangeDialog() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void RefreshFromSelection() override;

 protected:
  enum SizeEdits : int { EditWidth = 0, EditHeight, EditAngle, SizeEditCount };
  std::vector<wz::gui::CEditWidgetPtrT> m_SizeEdits;
};

// The instances the editor uses (lights have no size and angle fields).
extern template class CMinimalObjectsChangeDialog<CGroupControl>;
extern template class CMinimalObjectsChangeDialog<CControl>;
extern template class CMinimalObjectsChangeDialog<CSpecialObjectControl>;
extern template class CMinimalObjectsChangeDialog<CBrickControl>;
extern template class CMinimalObjectsChangeDialog<CImageControl>;
extern template class CMinimalObjectsChangeDialog<CLightControl>;
extern template class CObjectsChangeDialog<CGroupControl>;
extern template class CObjectsChangeDialog<CControl>;
extern template class CObjectsChangeDialog<CSpecialObjectControl>;
extern template class CObjectsChangeDialog<CBrickControl>;
extern template class CObjectsChangeDialog<CImageControl>;

}  // namespace q5::le
