/*
 * Edits a light's colour and two radii straight in the data object. Each colour channel has an
 * edit and a slider, kept in arrays that share one index, and Channel maps that index to the
 * colour's member. Input arrives in OnEditAction, which finds the widget and calls its Accept
 * method; that method limits or converts the value, stores it and has the widgets show the result.
 */
#include "game/effects/LightEffectChangeWindow.h"

#include <algorithm>

#include "game/effects/EffectRendererHelpers.h"

namespace q5 {

namespace {

// The position in both lists is the channel index, so their order must match the cases in Channel.
const wchar_t* const kEditIds[] = {L"alpha_edit", L"red_edit", L"green_edit", L"blue_edit"};
const wchar_t* const kSliderIds[] = {L"alpha_slider", L"red_slider", L"green_slider", L"blue_slider"};

}  // namespace

CLightEffectChangeWindow::CLightEffectChangeWindow(const boost::intrusive_ptr<CLightEffectData>& data)
    : CEffectDataChangeWindow(data) {}

CLightEffectChangeWindow::~CLightEffectChangeWindow() = default;

// Returns a reference into the caller's colour, so assigning to the result changes that colour. An
// index other than 0, 1 or 2 means blue.
int& CLightEffectChangeWindow::Channel(wz::graphics::Color& color, int index) {
  switch (index) {
    case 0:
      return color.a;
    case 1:
      return color.r;
    case 2:
      return color.g;
    default:
      return color.b;
  }
}

void CLightEffectChangeWindow::Load(const wz::core::CSettingsGroup& element,
                                    const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  FindButtons(L"ok", L"cancel");
  m_BigRadius = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"big_radius", false);
  m_SmallRadius = wz::gui::FindWidget<wz::gui::CEditWidget>(this, L"small_radius", false);
  for (int i = 0; i < kChannels; ++i) m_Edits[i] = wz::gui::FindWidget<wz::gui::CEditWidget>(this, kEditIds[i], false);
  for (int i = 0; i < kChannels; ++i)
    m_Sliders[i] = wz::gui::FindWidget<wz::gui::CSliderWidget>(this, kSliderIds[i], false);
  Refresh();
}

void CLightEffectChangeWindow::Refresh() {
  if (!m_Data) return;
  ShowFloat(m_BigRadius, L"%.2f", m_Data->GetBigRadius());
  ShowFloat(m_SmallRadius, L"%.2f", m_Data->GetSmallRadius());
  // A copy, because Channel needs a colour it may change and the data give out a const one.
  wz::graphics::Color color = m_Data->GetColor();
  for (int i = 0; i < kChannels; ++i) ShowInt(m_Edits[i], L"%i", Channel(color, i));
  // Not notified: a channel read back from its slider could lose one step to rounding.
  for (int i = 0; i < kChannels; ++i)
    if (m_Sliders[i]) m_Sliders[i]->SetValue(static_cast<float>(Channel(color, i)) / 255.0f, false);
}

void CLightEffectChangeWindow::AcceptChannelEdit(int index) {
  AcceptNumber(
      m_Edits[index],
      [this, index] {
        wz::graphics::Color color = m_Data->GetColor();
        return Channel(color, index);
      },
      [this, index](int value) {
        // The colour is read again at the moment of storing, so that only this channel changes and
        // the other three keep their present values.
        wz::graphics::Color color = m_Data->GetColor();
        // Typed values are limited, not refused: 300 becomes 255 and -4 becomes 0.
        Channel(color, index) = std::clamp(value, 0, 255);
        m_Data->SetColor(color);
      });
}

void CLightEffectChangeWindow::AcceptSlider(int index) {
  if (!m_Data || !m_Sliders[index]) return;
  wz::graphics::Color color = m_Data->GetColor();
  // Drops the fraction: a slider at 0.5 gives 127.5 and so 127. Refresh then moves the slider to
  // 127/255, about 0.498.
  const int value = static_cast<int>(TruncToInt64(m_Sliders[index]->GetValue() * 255.0f));
  // A movement too small to reach another whole step changes nothing, and the slider stays where
  // it was put.
  if (value == Channel(color, index)) return;
  Channel(color, index) = value;
  m_Data->SetColor(color);
  Refresh();
}

void CLightEffectChangeWindow::AcceptBigRadius() {
  // The small radius is the lower limit: with a small radius of 30, a typed 10 is stored as 30. To
  // go lower, the small radius has to be reduced first.
  AcceptNumber(
      m_BigRadius, [this] { return m_Data->GetBigRadius(); },
      [this](float value) { m_Data->SetBigRadius(std::max(value, m_Data->GetSmallRadius())); });
}

void CLightEffectChangeWindow::AcceptSmallRadius() {
  AcceptNumber(
      m_SmallRadius, [this] { return m_Data->GetSmallRadius(); },
      [this](float value) {
        const float big = m_Data->GetBigRadius();
        // std::clamp needs its lower limit not to exceed the upper one, and a loaded big radius
        // may be negative. With big at 100 the range is [0, 100] and 150 becomes 100; with big at
        // -5 the range is [-5, 0].
        m_Data->SetSmallRadius(std::clamp(value, std::min(0.0f, big), std::max(0.0f, big)));
      });
}

void CLightEffectChangeWindow::OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (action == L"value_changed") {
    // The return ends the search at the first match. Slider and edit with the same index lead to
    // the same colour channel.
    for (int i = 0; i < kChannels; ++i)
      if (sender == m_Sliders[i].get()) return AcceptSlider(i);
  } else if (action == L"lost_focus") {
    for (int i = 0; i < kChannels; ++i)
      if (sender == m_Edits[i].get()) return AcceptChannelEdit(i);
    if (sender == m_BigRadius.get())
      AcceptBigRadius();
    else if (sender == m_SmallRadius.get())
      AcceptSmallRadius();
  }
}

void CLightEffectChangeWindow::AcceptFocusedEdits() {
  for (int i = 0; i < kChannels; ++i)
    if (HasFocus(m_Edits[i])) AcceptChannelEdit(i);
}

// The setters do not compare the radii with each other, so the order of these calls does not
// matter and the backup's values come back exactly.
void CLightEffectChangeWindow::Restore(const CLightEffectData& backup) {
  m_Data->SetColor(backup.GetColor());
  m_Data->SetBigRadius(backup.GetBigRadius());
  m_Data->SetSmallRadius(backup.GetSmallRadius());
}

}  // namespace q5
