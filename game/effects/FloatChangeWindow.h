#pragma once
// The modal window that edits one float effect data in place: period (whole milliseconds, at
// least 1), amplitude (at least 0) and direction. Each accepted input changes the data at once;
// Cancel puts back the values the data had when the window was made, OK keeps them. Made and
// loaded by the data's CreateEditWindow (window "float_change_window"); the caller runs it with
// DoModal. A widget its layout lacks is logged once when loaded and ignored.
//
// Main thread only.

#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/EditWidget.h"
#include "game/effects/ChangeWindowSupport.h"
#include "game/effects/FloatEffectData.h"

namespace q5 {

class CFloatChangeWindow : public CEffectDataChangeWindow<CFloatEffectData> {
 public:
  explicit CFloatChangeWindow(const boost::intrusive_ptr<CFloatEffectData>& data);
  ~CFloatChangeWindow() override;

  // The window's layout, then its widgets among its direct children, then Refresh.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void Refresh() override;

 private:
  // Accepts the edits' "lost_focus" and the check box's "check_changed"; nothing else.
  void OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void AcceptFocusedEdits() override;
  void Restore(const CFloatEffectData& backup) override;

  void AcceptPeriod();
  void AcceptAmplitude();
  void AcceptClockwise();

  wz::gui::CEditWidgetPtrT m_Period;
  wz::gui::CEditWidgetPtrT m_Amplitude;
  wz::gui::CCheckboxWidgetPtrT m_Clockwise;
};

}  // namespace q5
