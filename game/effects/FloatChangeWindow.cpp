#include "game/effects/FloatChangeWindow.h"

#include <algorithm>

#include "framework/gui/FormHelpers.h"
#include "game/effects/ChangeWindowSupport.h"

namespace q5 {

namespace {
constexpr int kEnter = 13;
}  // namespace

CFloatChangeWindow::CFloatChangeWindow(const boost::intrusive_ptr<CFloatEffectData>& data)
    : m_Data(data), m_Backup(data ? new CFloatEffectData(*data) : nullptr) {}

CFloatChangeWindow::~CFloatChangeWindow() = default;

void CFloatChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  m_Ok = wz::gui::FindWidget<wz::gui::CButtonWidget>(this, L"float_ok_button", false);
  m_Cancel = wz::gui::FindWidget<wz::gui::CButtonWidget>(this, L"float_cancel_button", false);
  m_Period = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"float_period_edit", false);
  m_Amplitude = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"float_amplitude_edit", false);
  m_Clockwise = wz::gui::FindWidget<wz::gui::CCheckboxWidget>(this, L"float_clockwise_checkbox", false);
  Refresh();
}

void CFloatChangeWindow::Refresh() {
  if (!m_Data) return;
  ShowInt(m_Period, L"%i", m_Data->GetPeriod());
  ShowFloat(m_Amplitude, L"%0.f", m_Data->GetAmplitude());
  // Notified: the check comes back through OnChildAction and finds nothing to change.
  if (m_Clockwise) m_Clockwise->Check(m_Data->GetClockwise(), true);
}

void CFloatChangeWindow::AcceptPeriod() {
  if (!m_Data || !m_Period) return;
  int value = m_Data->GetPeriod();
  const wz::gui::EditNumber read = wz::gui::ReadIntFromEdit(value, m_Period.get());
  if (read == wz::gui::EditNumber::Changed) m_Data->SetPeriod(std::max(1, value));
  // Also after a refused number, so that the edit shows what the data hold.
  if (read != wz::gui::EditNumber::Unchanged) Refresh();
}

void CFloatChangeWindow::AcceptAmplitude() {
  if (!m_Data || !m_Amplitude) return;
  float value = m_Data->GetAmplitude();
  const wz::gui::EditNumber read = wz::gui::ReadFloatFromEdit(value, m_Amplitude.get());
  if (read == wz::gui::EditNumber::Changed) m_Data->SetAmplitude(std::max(0.0f, value));
  if (read != wz::gui::EditNumber::Unchanged) Refresh();
}

void CFloatChangeWindow::AcceptClockwise() {
  if (!m_Data || !m_Clockwise || m_Clockwise->IsChecked() == m_Data->GetClockwise()) return;
  m_Data->SetClockwise(m_Clockwise->IsChecked());
  Refresh();
}

void CFloatChangeWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (!sender) return;
  if (action == L"pressed") {
    if (sender == m_Ok.get())
      OnOk();
    else if (sender == m_Cancel.get())
      OnCancel();
  } else if (action == L"lost_focus") {
    if (sender == m_Period.get())
      AcceptPeriod();
    else if (sender == m_Amplitude.get())
      AcceptAmplitude();
  } else if (action == L"check_changed") {
    if (sender == m_Clockwise.get()) AcceptClockwise();
  }
}

bool CFloatChangeWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (key == kEnter) {
    if (HasFocus(m_Period)) AcceptPeriod();
    if (HasFocus(m_Amplitude)) AcceptAmplitude();
  }
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

void CFloatChangeWindow::OnOk() {
  SetChildFocused(nullptr);
  EndModal(1);
}

void CFloatChangeWindow::OnCancel() {
  if (m_Data && m_Backup) {
    m_Data->SetPeriod(m_Backup->GetPeriod());
    m_Data->SetAmplitude(m_Backup->GetAmplitude());
    m_Data->SetClockwise(m_Backup->GetClockwise());
  }
  EndModal(0);
}

}  // namespace q5
