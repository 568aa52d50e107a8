#pragma once
// What the three effect-data edit windows share: loading a window from its element in the
// settings' "GUI" group, filling edits with formatted values, reading numbers back, and the frame
// of OK, Cancel, Enter and the data edited in place.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/Window.h"

namespace q5 {

// Loads the window from the first element "window" anywhere under "GUI" whose "id" is `id`, with
// "GUITemplates" as the templates (an absent element or group loads from the empty group), then
// lays it out. The window is not shown.
void LoadChangeWindow(wz::gui::CWindow& window, const std::wstring& id);
// A new window of type WindowT that edits `data`, loaded from the window `id` as above.
template <class WindowT, class DataT>
wz::gui::CWindowPtrT MakeChangeWindow(DataT* data, const std::wstring& id) {
  boost::intrusive_ptr<WindowT> window(new WindowT(data));
  LoadChangeWindow(*window, id);
  return window;
}
// The edit's text becomes the value printed with the format; nothing without an edit.
void ShowInt(const wz::gui::CEditWidgetPtrT& edit, const wchar_t* format, int value);
void ShowFloat(const wz::gui::CEditWidgetPtrT& edit, const wchar_t* format, float value);
// Whether the edit exists and holds the keyboard focus.
bool HasFocus(const wz::gui::CEditWidgetPtrT& edit);
// The edit's number into `value`, by the number's type.
inline wz::gui::EditNumber ReadEditNumber(int& value, const wz::gui::CEditWidget* edit) {
  return wz::gui::ReadIntFromEdit(value, edit);
}
inline wz::gui::EditNumber ReadEditNumber(float& value, const wz::gui::CEditWidget* edit) {
  return wz::gui::ReadFloatFromEdit(value, edit);
}

// A modal window that edits one effect data in place, with a copy of the data as they were when
// the window was made. OK ends the modal run with 1 and keeps the edits; Cancel puts the copy's
// values back and ends it with 0. A window of a null data shows and changes nothing.
template <class DataT>
class CEffectDataChangeWindow : public wz::gui::CWindow {
 public:
  explicit CEffectDataChangeWindow(const boost::intrusive_ptr<DataT>& data)
      : m_Data(data), m_Backup(data ? new DataT(*data) : nullptr) {}

  // OK and Cancel take "pressed"; every other action of a child goes to OnEditAction.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    if (!sender) return;
    if (action == L"pressed") {
      if (sender == m_Ok.get())
        OnOk();
      else if (sender == m_Cancel.get())
        OnCancel();
    } else {
      OnEditAction(action, sender);
    }
  }
  // Enter accepts the focused edits first (AcceptFocusedEdits); then the window's own keys.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override {
    if (key == kEnterKey) AcceptFocusedEdits();
    return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
  }

  // The data's values into the widgets.
  virtual void Refresh() = 0;
  // Accepts a focused edit (its focus is taken away), then ends the modal run with 1.
  void OnOk() {
    SetChildFocused(nullptr);
    EndModal(1);
  }
  // Restores the data, then ends the modal run with 0.
  void OnCancel() {
    if (m_Data && m_Backup) Restore(*m_Backup);
    EndModal(0);
  }

  const boost::intrusive_ptr<DataT>& GetData() const { return m_Data; }

 protected:
  static constexpr int kEnterKey = 13;

  // The buttons among the window's direct children (a missing one is logged once).
  void FindButtons(const wchar_t* okId, const wchar_t* cancelId) {
    m_Ok = wz::gui::FindWidget<wz::gui::CButtonWidget>(this, okId, false);
    m_Cancel = wz::gui::FindWidget<wz::gui::CButtonWidget>(this, cancelId, false);
  }
  // Reads the edit's number, starting from `get()`: a changed number goes to `set`, and after
  // any number that differs (also a refused one) the widgets show the data again.
  template <class GetT, class SetT>
  void AcceptNumber(const wz::gui::CEditWidgetPtrT& edit, GetT get, SetT set) {
    if (!m_Data || !edit) return;
    auto value = get();
    const wz::gui::EditNumber read = ReadEditNumber(value, edit.get());
    if (read == wz::gui::EditNumber::Changed) set(value);
    if (read != wz::gui::EditNumber::Unchanged) Refresh();
  }

  // A child's action other than "pressed".
  virtual void OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) = 0;
  // The edits that Enter accepts when they hold the focus.
  virtual void AcceptFocusedEdits() = 0;
  // The edited values of `backup` into the data.
  virtual void Restore(const DataT& backup) = 0;

  boost::intrusive_ptr<DataT> m_Data;
  boost::intrusive_ptr<DataT> m_Backup;
  wz::gui::CButtonWidgetPtrT m_Ok;
  wz::gui::CButtonWidgetPtrT m_Cancel;
};

}  // namespace q5
