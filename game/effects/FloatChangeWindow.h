#pragma once
// The modal window that edits one float effect data in place: period (whole milliseconds, at
// least 1), amplitude (at least 0) and direction. Each accepted input changes the data at once;
// Cancel puts back the values the data had when the window was made, OK keeps them. Made and
// loaded by the data's CreateEditWindow (window "float_change_window"); the caller runs it with
// DoModal. A widget its layout lacks is logged once when loaded and ignored.
//
// Main thread only.

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/Window.h"
#include "game/effects/FloatEffectData.h"

namespace q5 {

class CFloatChangeWindow : public wz::gui::CWindow {
 public:
  explicit CFloatChangeWindow(const boost::intrusive_ptr<CFloatEffectData>& data);
  ~CFloatChangeWindow() override;

  // Accepts the edits' "lost_focus" and the check box's "check_changed"; OK and Cancel. Nothing
  // else is handled or passed on.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter accepts the focused edit first; then the window's own key handling.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // The window's layout, then its widgets among its direct children, then Refresh.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  // The data's values into the widgets.
  void Refresh();
  // Accepts a focused edit, then ends the modal run with 1.
  void OnOk();
  // Restores the data, then ends the modal run with 0.
  void OnCancel();

  const boost::intrusive_ptr<CFloatEffectData>& GetData() const { return m_Data; }

 private:
  void AcceptPeriod();
  void AcceptAmplitude();
  void AcceptClockwise();

  boost::intrusive_ptr<CFloatEffectData> m_Data;
  boost::intrusive_ptr<CFloatEffectData> m_Backup;
  wz::gui::CButtonWidgetPtrT m_Ok;
  wz::gui::CButtonWidgetPtrT m_Cancel;
  wz::gui::CEditWidgetPtrT m_Period;
  wz::gui::CEditWidgetPtrT m_Amplitude;
  wz::gui::CCheckboxWidgetPtrT m_Clockwise;
};

}  // namespace q5
