#pragma once
// The modal window that edits one phasing effect data in place: time offset, period, phasing
// alpha and alpha change time, stored as typed (nothing is clamped here; loading the data from
// XML clamps the change time). Each accepted input changes the data at once; Cancel puts back the
// values the data had when the window was made, OK keeps them. Made and loaded by the data's
// CreateEditWindow (window "phasing_change_window"); the caller runs it with DoModal. A widget
// its layout lacks is logged once when loaded and ignored.
//
// Main thread only.

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/Window.h"
#include "game/effects/PhasingEffectData.h"

namespace q5 {

class CPhasingChangeWindow : public wz::gui::CWindow {
 public:
  explicit CPhasingChangeWindow(const boost::intrusive_ptr<CPhasingEffectData>& data);
  ~CPhasingChangeWindow() override;

  // Accepts the edits' "lost_focus"; OK and Cancel. Nothing else is handled or passed on.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter accepts the focused edit first; then the window's own key handling.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // The window's layout, then its widgets among its direct children, then Refresh.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  void Refresh();
  // Accepts a focused edit, then ends the modal run with 1.
  void OnOk();
  // Restores the data, then ends the modal run with 0.
  void OnCancel();

  const boost::intrusive_ptr<CPhasingEffectData>& GetData() const { return m_Data; }

 private:
  // The edit's number into one parameter through its getter and setter.
  void AcceptFloat(const wz::gui::CEditWidgetPtrT& edit, float (CPhasingEffectData::*get)() const,
                   void (CPhasingEffectData::*set)(float));
  void AcceptAlpha();
  // Accepts the edit that sent the action or holds the focus.
  void Accept(const wz::gui::CWidget* edit);

  boost::intrusive_ptr<CPhasingEffectData> m_Data;
  boost::intrusive_ptr<CPhasingEffectData> m_Backup;
  wz::gui::CButtonWidgetPtrT m_Ok;
  wz::gui::CButtonWidgetPtrT m_Cancel;
  wz::gui::CEditWidgetPtrT m_TimeOffset;
  wz::gui::CEditWidgetPtrT m_Period;
  wz::gui::CEditWidgetPtrT m_Alpha;
  wz::gui::CEditWidgetPtrT m_AlphaChangeTime;
};

}  // namespace q5
