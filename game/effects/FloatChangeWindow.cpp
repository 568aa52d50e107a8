/*
 * Edits a float effect's three values straight in the data object it is given. Load binds the
 * widgets and fills them through Refresh. After that, a lost focus or a check box change reaches
 * OnEditAction, which picks an Accept method by comparing the sender with the bound widgets, and
 * that method writes through the data's setters.
 */
#include "game/effects/FloatChangeWindow.h"

#include <algorithm>

namespace q5 {

CFloatChangeWindow::CFloatChangeWindow(const boost::intrusive_ptr<CFloatEffectData>& data)
    : CEffectDataChangeWindow(data) {}

CFloatChangeWindow::~CFloatChangeWindow() = default;

void CFloatChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  FindButtons(L"float_ok_button", L"float_cancel_button");
  m_Period = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"float_period_edit", false);
  m_Amplitude = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"float_amplitude_edit", false);
  m_Clockwise = wz::gui::FindWidget<wz::gui::CCheckboxWidget>(this, L"float_clockwise_checkbox", false);
  Refresh();
}

void CFloatChangeWindow::Refresh() {
  if (!m_Data) return;
  ShowInt(m_Period, L"%i", m_Data->GetPeriod());
  // The format has no decimals: an amplitude of 12.7 is shown as 13 while the data keep 12.7.
  ShowFloat(m_Amplitude, L"%0.f", m_Data->GetAmplitude());
  // Sent with notification; the echo through OnChildAction sees the value already matches.
  if (m_Clockwise) m_Clockwise->Check(m_Data->GetClockwise(), true);
}

void CFloatChangeWindow::AcceptPeriod() {
  // A typed 0 or -5 is stored as 1, because the renderer does not move the owner for a period of 0
  // or less.
  AcceptNumber(
      m_Period, [this] { return m_Data->GetPeriod(); }, [this](int value) { m_Data->SetPeriod(std::max(1, value)); });
}

void CFloatChangeWindow::AcceptAmplitude() {
  AcceptNumber(
      m_Amplitude, [this] { return m_Data->GetAmplitude(); },
      [this](float value) { m_Data->SetAmplitude(std::max(0.0f, value)); });
}

void CFloatChangeWindow::AcceptClockwise() {
  // Leaving on equal values keeps this method and Refresh, which checks the box with notification,
  // from calling each other again and again.
  if (!m_Data || !m_Clockwise || m_Clockwise->IsChecked() == m_Data->GetClockwise()) return;
  m_Data->SetClockwise(m_Clockwise->IsChecked());
  Refresh();
}

void CFloatChangeWindow::OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (action == L"lost_focus") {
    if (sender == m_Period.get())
      AcceptPeriod();
    else if (sender == m_Amplitude.get())
      AcceptAmplitude();
  } else if (action == L"check_changed") {
    if (sender == m_Clockwise.get()) AcceptClockwise();
  }
}

void CFloatChangeWindow::AcceptFocusedEdits() {
  // An edit that still has the focus has not sent "lost_focus", so its text is not in the data
  // yet. The check box needs no turn here, as its change is accepted when it happens.
  if (HasFocus(m_Period)) AcceptPeriod();
  if (HasFocus(m_Amplitude)) AcceptAmplitude();
}

// Writes the backup's values without the limits of the Accept methods, so a period loaded as 0
// comes back as 0. m_Data must be set, as it is not tested here.
void CFloatChangeWindow::Restore(const CFloatEffectData& backup) {
  m_Data->SetPeriod(backup.GetPeriod());
  m_Data->SetAmplitude(backup.GetAmplitude());
  m_Data->SetClockwise(backup.GetClockwise());
}

}  // namespace q5
