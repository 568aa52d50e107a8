/*
 * Connects four edit boxes to the parameters of one phasing data object. Load finds the boxes and
 * Refresh fills them from the data; in the other direction, a box that loses focus goes through
 * Accept, which picks the matching getter and setter and hands them to AcceptNumber. Both
 * directions work on the shared m_Data, so whoever else holds that object sees accepted values at
 * once.
 */
#include "game/effects/PhasingChangeWindow.h"

namespace q5 {

CPhasingChangeWindow::CPhasingChangeWindow(const boost::intrusive_ptr<CPhasingEffectData>& data)
    : CEffectDataChangeWindow(data) {}

CPhasingChangeWindow::~CPhasingChangeWindow() = default;

void CPhasingChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // The base load comes first because the lookups below search the widgets it creates.
  wz::gui::CWindow::Load(element, templates);
  FindButtons(L"phasing_ok_button", L"phasing_cancel_button");
  m_TimeOffset = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_time_offset_edit", false);
  m_Period = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_period_edit", false);
  m_Alpha = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_alpha_edit", false);
  m_AlphaChangeTime = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_alpha_change_time_edit", false);
  Refresh();
}

void CPhasingChangeWindow::Refresh() {
  if (!m_Data) return;
  // The format rounds only the text: a stored 12.6 is shown as 13 while the data keep 12.6.
  ShowFloat(m_TimeOffset, L"%.0f", m_Data->GetTimeOffset());
  ShowFloat(m_Period, L"%.0f", m_Data->GetPeriod());
  ShowInt(m_Alpha, L"%i", m_Data->GetAlpha());
  ShowFloat(m_AlphaChangeTime, L"%.0f", m_Data->GetAlphaChangeTime());
}

// ValueT is deduced from both getter and setter, so the pair must agree on float or int. The calls
// go through m_Data.get() because the counted pointer has no member-pointer operator.
template <class ValueT>
void CPhasingChangeWindow::AcceptParameter(const wz::gui::CEditWidgetPtrT& edit,
                                           ValueT (CPhasingEffectData::*get)() const,
                                           void (CPhasingEffectData::*set)(ValueT)) {
  AcceptNumber(
      edit, [this, get] { return (m_Data.get()->*get)(); }, [this, set](ValueT value) { (m_Data.get()->*set)(value); });
}

void CPhasingChangeWindow::Accept(const wz::gui::CWidget* edit) {
  // An edit the layout lacks is a null pointer, so without this check a null sender would match
  // the first missing one below.
  if (!edit) return;
  if (edit == m_TimeOffset.get())
    AcceptParameter(m_TimeOffset, &CPhasingEffectData::GetTimeOffset, &CPhasingEffectData::SetTimeOffset);
  else if (edit == m_Period.get())
    AcceptParameter(m_Period, &CPhasingEffectData::GetPeriod, &CPhasingEffectData::SetPeriod);
  else if (edit == m_Alpha.get())
    AcceptParameter(m_Alpha, &CPhasingEffectData::GetAlpha, &CPhasingEffectData::SetAlpha);
  else if (edit == m_AlphaChangeTime.get())
    AcceptParameter(m_AlphaChangeTime, &CPhasingEffectData::GetAlphaChangeTime,
                    &CPhasingEffectData::SetAlphaChangeTime);
}

void CPhasingChangeWindow::OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (action == L"lost_focus") Accept(sender);
}

// An edit that still has the focus has not sent "lost_focus", so its typed number is not in the
// data yet.
void CPhasingChangeWindow::AcceptFocusedEdits() {
  for (const wz::gui::CEditWidgetPtrT* edit : {&m_TimeOffset, &m_Period, &m_Alpha, &m_AlphaChangeTime})
    if (HasFocus(*edit)) Accept(edit->get());
}

void CPhasingChangeWindow::Restore(const CPhasingEffectData& backup) {
  m_Data->SetTimeOffset(backup.GetTimeOffset());
  m_Data->SetPeriod(backup.GetPeriod());
  m_Data->SetAlpha(backup.GetAlpha());
  m_Data->SetAlphaChangeTime(backup.GetAlphaChangeTime());
}

}  // namespace q5
