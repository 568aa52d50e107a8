/*
 * Runs the caption as a state number plus a clock that restarts at each state change. Show,
 * ShowNow and Hide set the state directly; Update turns the clock's time into an alpha and then
 * moves the state on when its duration has passed. Load fills the durations, indexed by state,
 * that both steps read.
 */
#include "game/play/ShowText.h"

#include <algorithm>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/gui/LabelWidget.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"

namespace q5 {

namespace {

const wchar_t* const kDurationKeys[5] = {nullptr, L"before_show_text", L"go_to_visible", L"show_time", L"go_to_hide"};

// The share of the state's time gone, 0 to 1; a zero duration divides by 1.
float Progress(float time, float duration) {
  const float k = time / (duration != 0.0f ? duration : 1.0f);
  return std::clamp(k, 0.0f, 1.0f);
}

}  // namespace

CShowText::CShowText(wz::gui::CLabelWidget* label) : m_Label(label) {
  // Without a time manager the clock stays null and reads 0, so Update never sees a duration of 0
  // or more pass.
  if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
    m_Clock = time->AttachTimer(std::wstring(), time->GetTimer(L"game"));
  if (m_Label) m_Color = m_Label->GetColor();
}

CShowText::~CShowText() {
  if (m_Clock) m_Clock->Destroy();
}

void CShowText::Load(const wz::core::CSettingsGroup& element) {
  for (int state = 1; state < 5; ++state)
    if (element.IsValue(kDurationKeys[state])) m_Durations[state] = ReadFloatAttribute(element, kDurationKeys[state]);
}

void CShowText::SetText(const std::wstring& text) {
  m_Text = text;
  if (m_Label) m_Label->SetText(text);
}

void CShowText::Show() {
  m_State = StateWaiting;
  if (m_Label) m_Label->RemFlags(wz::gui::CBaseWidget::FlagHidden);
  ApplyAlpha(0.0f);
  ResetClock();
}

void CShowText::ShowNow() {
  m_State = StateShown;
  // No alpha is set here; the next Update gives the label 255.
  if (m_Label) m_Label->RemFlags(wz::gui::CBaseWidget::FlagHidden);
  ResetClock();
}

void CShowText::Hide() {
  m_State = StateHidden;
  if (m_Label) m_Label->AddFlags(wz::gui::CBaseWidget::FlagHidden);
  ResetClock();
}

void CShowText::Update() {
  const float t = ClockTime();
  float alpha = 0.0f;
  switch (m_State) {
    case StateFadingIn:
      alpha = Progress(t, m_Durations[StateFadingIn]) * 255.0f;
      // A nonzero handle marks the sound as started, so later fade-in frames skip it; the shown
      // state clears it for the next showing.
      if (m_AppearSound == 0) {
        const wz::core::CSettingsGroup* appear = wz::core::GetConstants().GetChildRef(L"text_appear", true);
        if (appear) m_AppearSound = CPositionalSound::Instance().Start(appear->GetValue(L"text_appear"));
      }
      break;
    case StateShown:
      alpha = 255.0f;
      m_AppearSound = 0;
      break;
    case StateFadingOut:
      alpha = (1.0f - Progress(t, m_Durations[StateFadingOut])) * 255.0f;
      break;
    default:
      break;
  }
  // The comparison is strict and the clock restarts at 0, so a state of duration 0 still takes an
  // Update of its own, and time left over is dropped.
  if (m_State != StateHidden && t > m_Durations[m_State]) {
    if (m_State == StateFadingOut) {
      m_State = StateHidden;
      if (m_Label) m_Label->AddFlags(wz::gui::CBaseWidget::FlagHidden);
    } else {
      ++m_State;
    }
    ResetClock();
  }
  if (m_Label) ApplyAlpha(alpha);
}

void CShowText::ApplyAlpha(float alpha) {
  if (!m_Label) return;
  wz::graphics::Color color = m_Color;
  // The cast truncates: 100 ms into a 400 ms fade-in, 0.25 * 255 = 63.75 becomes 63.
  color.a = static_cast<int>(alpha);
  m_Label->SetColor(color);
}

float CShowText::ClockTime() const { return m_Clock ? m_Clock->GetTime() : 0.0f; }

void CShowText::ResetClock() {
  if (m_Clock) m_Clock->SetTime(0.0f);
}

}  // namespace q5
