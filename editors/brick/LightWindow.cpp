/*
 * Edits a light that belongs to the editor through references, so each change takes effect at
 * once, and keeps a copy of its values for cancelling. Actions of the edits and sliders lead to
 * methods that read one control, bound the value, write it to the light and then call
 * UpdateControls to show what was really stored. ChangeMode creates the light when mode 0 is left
 * and drops it when mode 0 returns, then hands the changed list to the preview.
 */
#include "editors/brick/LightWindow.h"

#include <algorithm>

#include "editors/brick/ColorChannel.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"
#include "game/effects/ChangeWindowSupport.h"
#include "platform/window/VirtualKeys.h"

namespace q5::be {

namespace {

// This table and the two below share one index, so a reorder must change all three: channel 1 is
// the red edit, the red slider and Color::r.
const wchar_t* const kChannelEdits[] = {L"light_color_alpha_edit", L"light_color_red_edit", L"light_color_green_edit",
                                        L"light_color_blue_edit"};
const wchar_t* const kChannelSliders[] = {L"light_color_alpha_slider", L"light_color_red_slider",
                                          L"light_color_green_slider", L"light_color_blue_slider"};
// Pointers to members let the same methods serve all four channels instead of a copy for each.
int wz::graphics::Color::*const kChannelMembers[] = {&wz::graphics::Color::a, &wz::graphics::Color::r,
                                                     &wz::graphics::Color::g, &wz::graphics::Color::b};

float LeadingFloat(const wz::gui::CEditWidgetPtrT& edit) {
  return edit ? wz::core::ParseLeadingFloat(edit->GetText()) : 0.0f;
}

}  // namespace

CLightWindow::CLightWindow(q5::CPointLightPtrT& light, q5::EffectLightListT& lights, int& lightMode,
                           const q5::CBrickTemplateRendererWidgetPtrT& preview, const wz::gui::CImageWidgetPtrT& bulb)
    : m_Light(light), m_Lights(lights), m_Mode(lightMode), m_Preview(preview), m_Bulb(bulb), m_BackupMode(lightMode) {
  // Without a light the backup stays null, and Cancel then puts that null back.
  if (!m_Light) return;
  m_Backup = new q5::CPointLight();
  m_Backup->SetPosPair(m_Light->GetPos());
  m_Backup->SetRadii(m_Light->GetInnerRadius(), m_Light->GetOuterRadius());
  m_Backup->SetColor(m_Light->GetColor());
}

CLightWindow::~CLightWindow() = default;

void CLightWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // A null sender would compare equal to a widget that was not bound, so it has to stop here.
  if (!sender) return;
  if (action == L"pressed") {
    if (sender->GetId() == L"ok_button") Ok();
    else if (sender->GetId() == L"cancel_button") Cancel();
  } else if (action == L"lost_focus") {
    if (sender == m_SmallRadius.get()) CommitSmallRadius();
    if (sender == m_BigRadius.get()) CommitBigRadius();
    for (int i = 0; i < kChannels; ++i)
      if (sender == m_ChannelEdits[i].get()) CommitChannel(i);
  } else if (action == L"line_selected" && sender == m_Type.get()) {
    ChangeMode();
  } else if (action == L"value_changed") {
    for (int i = 0; i < kChannels; ++i)
      if (sender == m_ChannelSliders[i].get()) SetChannelFromSlider(i);
  }
}

bool CLightWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (key == wz::window::VkReturn) {
    // The small radius is taken only when its field is left; the edit itself would leave on Enter.
    if (q5::HasFocus(m_SmallRadius)) return true;
    if (q5::HasFocus(m_BigRadius)) CommitBigRadius();
    for (int i = 0; i < kChannels; ++i)
      if (q5::HasFocus(m_ChannelEdits[i])) CommitChannel(i);
  } else if (key == wz::window::VkEscape) {
    Cancel();
    return true;
  }
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

void CLightWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  // Emptied first, so that loading again does not list a widget twice.
  m_LightWidgets.clear();
  for (const wz::gui::CWidgetPtrT& child : GetWidgets()) {
    const std::wstring& id = child->GetId();
    // The test is for a prefix. The type widgets are left out because hiding the type box in mode
    // 0 would leave no way to choose another mode.
    if (id.rfind(L"light_", 0) == 0 && id.find(L"light_type_") == std::wstring::npos) m_LightWidgets.push_back(child);
  }
  wz::gui::FindWidget(m_Type, this, L"light_type_combobox", true);
  wz::gui::FindWidget(m_SmallRadius, this, L"light_small_radius_edit", true);
  wz::gui::FindWidget(m_BigRadius, this, L"light_big_radius_edit", true);
  for (int i = 0; i < kChannels; ++i) {
    wz::gui::FindWidget(m_ChannelEdits[i], this, kChannelEdits[i], true);
    wz::gui::FindWidget(m_ChannelSliders[i], this, kChannelSliders[i], true);
  }
  if (m_Type) m_Type->SelectLine(m_BackupMode, true);
  // Called even if no line was reported, so that mode 0 starts with the light's widgets hidden.
  UpdateControls();
}

void CLightWindow::Ok() {
  // The edits are already in the editor's light; only the copy has to go.
  m_Backup.reset();
  EndModal(1);
}

void CLightWindow::Cancel() {
  // The editor receives the copy as its light, not the object it had before the dialog, so the
  // list is rebuilt to hold this one.
  m_Light = m_Backup;
  m_Backup.reset();
  m_Lights.clear();
  if (m_Light) m_Lights.push_back(m_Light.get());
  // This method does not write the mode itself: ChangeMode takes it over when the box reports the
  // line. The light is already back by then, so ChangeMode does not create another.
  if (m_Type) m_Type->SelectLine(m_BackupMode, true);
  if (m_Preview) m_Preview->SetLights(m_Lights);
  EndModal(0);
}

void CLightWindow::ChangeMode() {
  const int selected = m_Type ? m_Type->GetSelectedLine() : -1;
  // No box, no chosen line or the mode already in use changes nothing.
  if (selected < 0 || selected == m_Mode) return;
  // m_Mode is still the old mode here. A change between modes 1 and 2 keeps the light and its
  // values.
  if (m_Mode == 0 && !m_Light) {
    m_Light = new q5::CPointLight();
    m_Lights.push_back(m_Light.get());
    const wz::misc::Vector<float> previewSize = m_Preview ? m_Preview->GetSize() : wz::misc::Vector<float>();
    // The values are copied and the backup object is not reused, so later edits leave it intact
    // for Cancel.
    if (m_Backup) {
      m_Light->SetColor(m_Backup->GetColor());
      m_Light->SetPosPair(m_Backup->GetPos());
      m_Light->SetRadii(m_Backup->GetInnerRadius(), m_Backup->GetOuterRadius());
    } else {
      m_Light->SetColor(wz::graphics::Color(255, 255, 255, 255));
      m_Light->SetPosPair(wz::misc::Vector<float>(previewSize.X / 4.0f, previewSize.Y / 4.0f));
      const float small = LeadingFloat(m_SmallRadius);
      // Typed radii of 30 and 20 become 30 and 30.
      m_Light->SetRadii(small, std::max(small, LeadingFloat(m_BigRadius)));
    }
    if (m_Bulb) {
      const wz::misc::Vector<float> origin = m_Preview ? m_Preview->GetOffset() : wz::misc::Vector<float>();
      // Centres the bulb on the light, whose position counts from the preview's corner: preview at
      // 100, light at 40 and a bulb 16 wide give 100 + 40 - 8 = 132.
      const wz::misc::Vector<float> at = origin + m_Light->GetPos() - m_Bulb->GetSize() / 2.0f;
      m_Bulb->SetOffset(at.X, at.Y);
    }
  }
  m_Mode = selected;
  // m_Mode is the new mode from here on, so this is the switch to no light.
  if (m_Mode == 0 && !m_Lights.empty()) {
    m_Light.reset();
    m_Lights.clear();
  }
  // The preview keeps its own copy of the list and has to be given each change.
  if (m_Preview) m_Preview->SetLights(m_Lights);
  UpdateControls();
}

void CLightWindow::UpdateControls() {
  for (const wz::gui::CWidgetPtrT& widget : m_LightWidgets) {
    if (m_Mode == 0)
      widget->AddFlags(FlagHidden | FlagDisabled);
    else
      widget->RemFlags(FlagHidden | FlagDisabled);
  }
  // Without a light the fields keep their text, and ChangeMode reads the two radius fields if it
  // has to create a light without a backup.
  if (!m_Light) return;
  q5::ShowFloat(m_SmallRadius, L"%.2f", m_Light->GetInnerRadius());
  q5::ShowFloat(m_BigRadius, L"%.2f", m_Light->GetOuterRadius());
  const wz::graphics::Color color = m_Light->GetColor();
  for (int i = 0; i < kChannels; ++i) {
    q5::ShowInt(m_ChannelEdits[i], L"%i", color.*kChannelMembers[i]);
    if (m_ChannelSliders[i])
      m_ChannelSliders[i]->SetValue(static_cast<float>(color.*kChannelMembers[i]) / 255.0f, true);
  }
}

// A committed field shows the value in use afterwards, also when its text was refused (not a
// number that fits) or read as the value the light already has.
void CLightWindow::CommitSmallRadius() {
  if (!m_Light) return;
  float small = m_Light->GetInnerRadius();
  if (wz::gui::UpdateFloatFromEdit(small, m_SmallRadius.get())) {
    const float big = m_Light->GetOuterRadius();
    // With a big radius of 50, a typed 80 becomes 50. The inner max keeps the upper bound from
    // falling below 0, which std::clamp requires.
    m_Light->SetRadii(std::clamp(small, 0.0f, std::max(big, 0.0f)), big);
  }
  UpdateControls();
}

void CLightWindow::CommitBigRadius() {
  if (!m_Light) return;
  float big = m_Light->GetOuterRadius();
  if (wz::gui::UpdateFloatFromEdit(big, m_BigRadius.get())) {
    const float small = m_Light->GetInnerRadius();
    // Only the field's own radius gives way: with a small radius of 30, a typed 10 becomes 30 and
    // the small one stays.
    m_Light->SetRadii(small, std::max(big, small));
  }
  UpdateControls();
}

void CLightWindow::CommitChannel(int channel) {
  if (!m_Light) return;
  int value = m_Light->GetColor().*kChannelMembers[channel];
  if (wz::gui::UpdateIntFromEdit(value, m_ChannelEdits[channel].get()))
    SetChannelValue(channel, std::clamp(value, 0, 255));
  else
    UpdateControls();
}

void CLightWindow::SetChannelFromSlider(int channel) {
  if (!m_Light) return;
  int value = m_Light->GetColor().*kChannelMembers[channel];
  // The factor 255 undoes the division in UpdateControls.
  if (!UpdateIntFromSlider(value, m_ChannelSliders[channel], 255.0f)) return;
  SetChannelValue(channel, std::clamp(value, 0, 255));
}

void CLightWindow::SetChannelValue(int channel, int value) {
  // The colour is read, changed in one channel and stored whole, so the other three keep their
  // values.
  wz::graphics::Color color = m_Light->GetColor();
  color.*kChannelMembers[channel] = value;
  m_Light->SetColor(color);
  UpdateControls();
}

}  // namespace q5::be
