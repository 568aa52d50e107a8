#pragma once
// The modal window that edits one phasing effect data in place: time offset, period, phasing
// alpha and alpha change time, stored as typed (nothing is clamped here; loading the data from
// XML clamps the change time). Each accepted input changes the data at once; Cancel puts back the
// values the data had when the window was made, OK keeps them. Made and loaded by the data's
// CreateEditWindow (window "phasing_change_window"); the caller runs it with DoModal. A widget
// its layout lacks is logged once when loaded and ignored.
//
// Main thread only.

#include "framework/gui/EditWidget.h"
#include "game/effects/ChangeWindowSupport.h"
#include "game/effects/PhasingEffectData.h"

namespace q5 {

class CPhasingChangeWindow : public CEffectDataChangeWindow<CPhasingEffectData> {
 public:
  explicit CPhasingChangeWindow(const boost::intrusive_ptr<CPhasingEffectData>& data);
  ~CPhasingChangeWindow() override;

  // The window's layout, then its widgets among its direct children, then Refresh.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void Refresh() override;

 private:
  // Accepts the edits' "lost_focus"; nothing else.
  void OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void AcceptFocusedEdits() override;
  void Restore(const CPhasingEffectData& backup) override;

  // The edit's number into one parameter through its getter and setter.
  template <class ValueT>
  void AcceptParameter(const wz::gui::CEditWidgetPtrT& edit, ValueT (CPhasingEffectData::*get)() const,
                       void (CPhasingEffectData::*set)(ValueT));
  // Accepts the edit that sent the action or holds the focus.
  void Accept(const wz::gui::CWidget* edit);

  wz::gui::CEditWidgetPtrT m_TimeOffset;
  wz::gui::CEditWidgetPtrT m_Period;
  wz::gui::CEditWidgetPtrT m_Alpha;
  wz::gui::CEditWidgetPtrT m_AlphaChangeTime;
};

}  // namespace q5
