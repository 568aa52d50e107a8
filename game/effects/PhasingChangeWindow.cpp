#include "game/effects/PhasingChangeWindow.h"

#include "framework/gui/FormHelpers.h"
#include "game/effects/ChangeWindowSupport.h"

namespace q5 {

namespace {
constexpr int kEnter = 13;
}  // namespace

CPhasingChangeWindow::CPhasingChangeWindow(const boost::intrusive_ptr<CPhasingEffectData>& data)
    : m_Data(data), m_Backup(data ? new CPhasingEffectData(*data) : nullptr) {}

CPhasingChangeWindow::~CPhasingChangeWindow() = default;

void CPhasingChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  m_Ok = wz::gui::FindWidget<wz::gui::CButtonWidget>(this, L"phasing_ok_button", false);
  m_Cancel = wz::gui::FindWidget<wz::gui::CButtonWidget>(this, L"phasing_cancel_button", false);
  m_TimeOffset = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_time_offset_edit", false);
  m_Period = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_period_edit", false);
  m_Alpha = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_alpha_edit", false);
  m_AlphaChangeTime = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"phasing_alpha_change_time_edit", false);
  Refresh();
}

void CPhasingChangeWindow::Refresh() {
  if (!m_Data) return;
  ShowFloat(m_TimeOffset, L"%.0f", m_Data->GetTimeOffset());
  ShowFloat(m_Period, L"%.0f", m_Data->GetPeriod());
  ShowInt(m_Alpha, L"%i", m_Data->GetAlpha());
  ShowFloat(m_AlphaChangeTime, L"%.0f", m_Data->GetAlphaChangeTime());
}

void CPhasingChangeWindow::AcceptFloat(const wz::gui::CEditWidgetPtrT& edit, float (CPhasingEffectData::*get)() const,
                                       void (CPhasingEffectData::*set)(float)) {
  if (!m_Data || !edit) return;
  float value = (m_Data.get()->*get)();
  const wz::gui::EditNumber read = wz::gui::ReadFloatFromEdit(value, edit.get());
  if (read == wz::gui::EditNumber::Changed) (m_Data.get()->*set)(value);
  // Also after a refused number, so that the edit shows what the data hold.
  if (read != wz::gui::EditNumber::Unchanged) Refresh();
}

void CPhasingChangeWindow::AcceptAlpha() {
  if (!m_Data || !m_Alpha) return;
  int value = m_Data->GetAlpha();
  const wz::gui::EditNumber read = wz::gui::ReadIntFromEdit(value, m_Alpha.get());
  if (read == wz::gui::EditNumber::Changed) m_Data->SetAlpha(value);
  if (read != wz::gui::EditNumber::Unchanged) Refresh();
}

void CPhasingChangeWindow::Accept(const wz::gui::CWidget* edit) {
  if (!edit) return;
  if (edit == m_TimeOffset.get())
    AcceptFloat(m_TimeOffset, &CPhasingEffectData::GetTimeOffset, &CPhasingEffectData::SetTimeOffset);
  else if (edit == m_Period.get())
    AcceptFloat(m_Period, &CPhasingEffectData::GetPeriod, &CPhasingEffectData::SetPeriod);
  else if (edit == m_Alpha.get())
    AcceptAlpha();
  else if (edit == m_AlphaChangeTime.get())
    AcceptFloat(m_AlphaChangeTime, &CPhasingEffectData::GetAlphaChangeTime, &CPhasingEffectData::SetAlphaChangeTime);
}

void CPhasingChangeWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (!sender) return;
  if (action == L"pressed") {
    if (sender == m_Ok.get())
      OnOk();
    else if (sender == m_Cancel.get())
      OnCancel();
  } else if (action == L"lost_focus") {
    Accept(sender);
  }
}

bool CPhasingChangeWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (key == kEnter) {
    for (const wz::gui::CEditWidgetPtrT* edit : {&m_TimeOffset, &m_Period, &m_Alpha, &m_AlphaChangeTime})
      if (HasFocus(*edit)) Accept(edit->get());
  }
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

void CPhasingChangeWindow::OnOk() {
  SetChildFocused(nullptr);
  EndModal(1);
}

void CPhasingChangeWindow::OnCancel() {
  if (m_Data && m_Backup) {
    m_Data->SetTimeOffset(m_Backup->GetTimeOffset());
    m_Data->SetPeriod(m_Backup->GetPeriod());
    m_Data->SetAlpha(m_Backup->GetAlpha());
    m_Data->SetAlphaChangeTime(m_Backup->GetAlphaChangeTime());
  }
  EndModal(0);
}

}  // namespace q5
