/*
 * Edits one level record in place: Load shows its values in the widgets, and OnChildAction passes
 * each notice to a handler that writes to the record at once. OnCancel undoes this from the
 * snapshot taken in the constructor, before the first edit. Colour and shadow alpha make a round
 * trip: a typed number goes into the record, from there to the slider, and the slider's notice
 * writes record and text again. The record may vanish while the dialog is open, so Load,
 * OnChildAction and OnCancel test m_Level before the private handlers use it.
 */
#include "editors/level/dialogs/LevelEdit.h"

#include <cmath>
#include <cwctype>

#include "editors/level/dialogs/BonusChangeWindow.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "editors/level/objects/SelectionValues.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Format.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/LevelData.h"

namespace q5::le {

namespace {

// A slider's 0..1 as a channel: times 255, truncated, clamped to 0..255.
int SliderChannel(const wz::gui::CSliderWidget* slider) {
  if (!slider) return 0;
  // The fraction is dropped, not rounded: a slider at 0.5 gives 127.5 and so 127.
  const float value = slider->GetValue() * 255.0f;
  // Written as a negated comparison so that NaN also ends as 0; it would otherwise reach the cast
  // to int, whose result is then undefined.
  if (!(value > 0.0f)) return 0;
  return value >= 255.0f ? 255 : static_cast<int>(value);
}

// The leading number of the text, 0 when there is none or it is not finite.
float ReadFloat(const std::wstring& text) {
  const float value = wz::core::StringToFloat(text);
  return std::isfinite(value) ? value : 0.0f;
}

// The value truncated toward zero, in decimal.
std::wstring TruncatedText(float value) {
  const double whole = std::isfinite(value) ? std::trunc(static_cast<double>(value)) : 0.0;
  // Truncating -0.4 gives -0.0, which would print as "-0"; since -0.0 equals 0.0, the test
  // replaces it with a plain zero.
  return wz::misc::FormatW(L"%.0f", whole == 0.0 ? 0.0 : whole);
}

}  // namespace

bool ParseDecimalInt(const std::wstring& text, int& out) {
  // The two indices close in on the text from both ends: " 42 " ends with begin 1 and end 3,
  // leaving "42". Text of blanks alone leaves an empty string for TextToNumber.
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return TextToNumber(text.substr(begin, end - begin), out);
}

// Each value copied here has its counterpart in WriteTo. A property added to the dialog needs
// both, or Cancel would leave it changed.
LevelPropertiesSnapshot::LevelPropertiesSnapshot(const CLevelData& level)
    : id(level.GetId()), name(level.GetName()), background(level.GetBackground()) {
  const CLevelContent& content = level.GetContent();
  // Copies only the light part of the content, its CDirectionalLight base; the other fields follow
  // one by one.
  light = content;
  onlyBoardShadow = content.onlyBoardShadow;
  script = content.script;
  brickBonus = content.brickBonus;
  randomBonus = content.randomBonus;
  changeEffect = content.changeEffect;
  changeEffectRandom = content.changeEffectRandom;
  minBricksForWarp = content.minBricksForWarp;
}

void LevelPropertiesSnapshot::WriteTo(CLevelData& level) const {
  level.SetId(id);
  level.SetName(name);
  level.SetBackground(background);
  CLevelContent& content = level.GetContent();
  // Assigning through the base reference replaces the light part only, so content fields the
  // snapshot does not hold keep their current values.
  static_cast<q5::CDirectionalLight&>(content) = light;
  content.onlyBoardShadow = onlyBoardShadow;
  content.script = script;
  content.brickBonus = brickBonus;
  content.randomBonus = randomBonus;
  content.changeEffect = changeEffect;
  content.changeEffectRandom = changeEffectRandom;
  content.minBricksForWarp = minBricksForWarp;
}

// An id's position must equal its Edits value. Alpha, red, green and blue stand together at 1 to
// 4, which is what lets the colour loops address them as EditAlpha + i.
const wchar_t* const CDialogLevelEdit::kEditIds[kEditCount] = {
    L"id",    L"alpha_edit", L"red_edit", L"green_edit", L"blue_edit",           L"shadow_alpha_edit",
    L"shadow_distance", L"dir_x", L"dir_y", L"name", L"min_warp_bricks_edit"};
// The first four follow the alpha, red, green, blue order of the `channels` arrays, so one index
// serves slider, channel and edit.
const wchar_t* const CDialogLevelEdit::kSliderIds[kSliderCount] = {L"alpha_slider", L"red_slider", L"green_slider",
                                                                  L"blue_slider", L"shadow_alpha_slider"};

CDialogLevelEdit::CDialogLevelEdit(CLevelData& level, std::function<void()> reloadPreview)
    : m_Level(&level), m_Snapshot(level), m_ReloadPreview(std::move(reloadPreview)) {
  // Sized before Load so that indexing by enum value is valid from the start; a slot without a
  // widget is a null pointer.
  m_Edits.resize(kEditCount);
  m_Sliders.resize(kSliderCount);
}

CDialogLevelEdit::~CDialogLevelEdit() = default;

void CDialogLevelEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CDialog::Load(element, templates);
  if (!m_Level) return;
  wz::gui::FindWidgets(m_Edits, kEditCount, this, kEditIds);
  wz::gui::FindWidgets(m_Sliders, kSliderCount, this, kSliderIds);
  wz::gui::FindWidget(m_EffectCombo, this, L"level_create_effect_combobox", false);
  wz::gui::FindWidget(m_BackgroundCombo, this, L"background", true);
  wz::gui::FindWidget(m_BoardShadowCheck, this, L"board_shadow_only", true);
  CLevelContent& content = m_Level->GetContent();

  // Backgrounds after the layout's own lines; the level's line selected (a background the list
  // lacks selects nothing and stays).
  if (m_BackgroundCombo) {
    if (const wz::core::CSettingsGroup* backgrounds = wz::core::GetAppSettings().GetChildRef(L"Backgrounds")) {
      for (const auto& child : backgrounds->GetChildren()) {
        if (child->GetId() == L"background") m_BackgroundCombo->AddLine(child->GetValue(L"name"));
      }
    }
    // Searched only after the settings' backgrounds were added, since the level's background may
    // be one of those lines.
    const unsigned line = m_BackgroundCombo->FindLine(m_Level->GetBackground());
    // If this reports "line_selected", OnLineSelected finds the level's own background and returns
    // without reloading the preview.
    if (line != static_cast<unsigned>(-1)) m_BackgroundCombo->SelectLine(static_cast<int>(line), true);
  }
  if (m_BoardShadowCheck) m_BoardShadowCheck->Check(content.onlyBoardShadow, true);
  SetEditText(EditShadowDistance, TruncatedText(content.GetShadowDistance()));
  // The colour and shadow alpha texts are not set in Load itself: moving the sliders with notice
  // leads to OnSliderChanged, which writes them.
  ColourToSliders();
  ShadowAlphaToSlider();
  ShowDirection(L"%.3f");
  SetEditText(EditId, m_Level->GetId());
  SetEditText(EditName, m_Level->GetName());
  SetEditText(EditMinWarpBricks, std::to_wstring(content.minBricksForWarp));

  if (!m_EffectCombo) return;
  bool chosen = true;
  if (content.changeEffectRandom) {
    m_EffectCombo->SelectLine(1, false);
  } else if (content.changeEffect.empty()) {
    m_EffectCombo->SelectLine(0, false);
  } else {
    // Only the template's own line shows it: nothing until that line is added.
    m_EffectCombo->SelectLine(-1, false);
    chosen = false;
  }
  if (const wz::core::CSettingsGroup* templates = wz::core::GetAppSettings().GetChildRef(L"Templates")) {
    for (const auto& child : templates->GetChildren()) {
      if (child->GetId() != L"level_build_template") continue;
      const std::wstring id = child->GetValue(L"id");
      m_EffectCombo->AddLine(id);
      // Once a line is chosen, a second template with the same id cannot move the selection.
      if (!chosen && id == content.changeEffect) {
        // The line just added is the last: after two layout lines, the first template makes the
        // count 3 and its index 2.
        m_EffectCombo->SelectLine(static_cast<int>(m_EffectCombo->EnumLines()) - 1, false);
        chosen = true;
      }
    }
  }
}

void CDialogLevelEdit::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CDialog::OnChildAction(action, sender);
  if (!sender || !m_Level) return;
  if (action == L"pressed") {
    OnPressed(sender->GetId());
  } else if (action == L"line_selected") {
    OnLineSelected(sender);
  } else if (action == L"lost_focus") {
    OnLostFocus(sender);
  } else if (action == L"value_changed") {
    OnSliderChanged(sender);
  } else if (action == L"check_changed" && m_BoardShadowCheck && sender == m_BoardShadowCheck.get()) {
    m_Level->GetContent().onlyBoardShadow = m_BoardShadowCheck->IsChecked();
  }
}

void CDialogLevelEdit::OnCancel() {
  CDialog::OnCancel();
  if (!m_Level) return;
  // Compared before the snapshot is written back, as afterwards the two would be equal. The reload
  // has to follow the write because it reads the background from the level.
  const bool backgroundChanged = m_Level->GetBackground() != m_Snapshot.background;
  m_Snapshot.WriteTo(*m_Level);
  if (backgroundChanged && m_ReloadPreview) m_ReloadPreview();
}

void CDialogLevelEdit::OnPressed(const std::wstring& id) {
  if (id == L"brick_bonus") {
    EditBonuses(m_Level->GetContent().brickBonus, L"AllPossibleEffect");
  } else if (id == L"random_bonus") {
    EditBonuses(m_Level->GetContent().randomBonus, L"RandomBonusPossibleEffect");
  } else if (id == L"scripts") {
    EditScript();
  }
}

void CDialogLevelEdit::EditBonuses(std::map<std::wstring, float>& table, const wchar_t* possibleGroup) {
  // The window rewrites the table on its OK only.
  const q5::be::CBonusChangeWindowPtrT window(
      new q5::be::CBonusChangeWindow(table, wz::core::GetAppSettings().GetChild(possibleGroup)));
  wz::gui::LoadCenteredWindow(window, L"brick_template_editor_bonus_change_window", this);
}

void CDialogLevelEdit::EditScript() {
  CLevelContent& content = m_Level->GetContent();
  // One script goes in, so only a result of exactly one is taken back; no result leaves the
  // level's script as it was.
  const std::optional<std::vector<std::string>> edited = EditScripts(kLevelScriptWindowId, {content.script}, *this);
  if (edited && edited->size() == 1) content.script = edited->front();
}

void CDialogLevelEdit::OnLineSelected(wz::gui::CWidget* sender) {
  if (m_BackgroundCombo && sender == m_BackgroundCombo.get()) {
    // No line (a selection cleared) names no background: the level keeps its own.
    if (m_BackgroundCombo->GetSelectedLine() < 0) return;
    const std::wstring text = m_BackgroundCombo->GetLine(static_cast<unsigned>(m_BackgroundCombo->GetSelectedLine()));
    if (text == m_Level->GetBackground()) return;
    m_Level->SetBackground(text);
    if (m_ReloadPreview) m_ReloadPreview();
  } else if (m_EffectCombo && sender == m_EffectCombo.get()) {
    CLevelContent& content = m_Level->GetContent();
    const int line = m_EffectCombo->GetSelectedLine();
    // No selected line, as when Load finds no template for the stored effect, keeps that effect in
    // the record.
    if (line < 0) return;
    if (line == 0) {
      content.changeEffect.clear();
      content.changeEffectRandom = false;
    } else if (line == 1) {
      // The stored template name stays, but the flag takes precedence over it when the dialog is
      // loaded again.
      content.changeEffectRandom = true;
    } else {
      content.changeEffect = m_EffectCombo->GetLine(static_cast<unsigned>(line));
      content.changeEffectRandom = false;
    }
  }
}

void CDialogLevelEdit::OnLostFocus(wz::gui::CWidget* sender) {
  const int index = EditIndex(sender);
  if (index < 0) return;
  CLevelContent& content = m_Level->GetContent();
  const std::wstring text = m_Edits[index]->GetText();
  switch (index) {
    case EditId:
      if (ValidateId(this, text, L"dialog_object_id_empty", L"dialog_incorrect_characters", std::wstring()))
        m_Level->SetId(text);
      else
        SetEditText(EditId, m_Level->GetId());
      break;
    case EditName:
      // "$" may start a string-table reference.
      if (CheckIdCharacters(text, L"$")) {
        m_Level->SetName(text);
      } else {
        wz::gui::ModalWindow(L"dialog_incorrect_characters", this);
        SetEditText(EditName, m_Level->GetName());
      }
      break;
    case EditMinWarpBricks:
      content.minBricksForWarp = wz::core::StringToInt(text);
      SetEditText(EditMinWarpBricks, std::to_wstring(content.minBricksForWarp));
      break;
    case EditShadowDistance:
      content.SetShadowDistance(ReadFloat(text));
      // Read back from the record, so the edit shows what the setter kept. It now has three
      // decimals, 12.5 as "12.500", where Load would show "12".
      SetEditText(EditShadowDistance, wz::misc::FormatW(L"%.3f", static_cast<double>(content.GetShadowDistance())));
      break;
    case EditDirX:
    case EditDirY: {
      // The direction is set as a pair, so both edits are read whichever one was left; a missing
      // edit contributes the current component.
      const float x = m_Edits[EditDirX] ? ReadFloat(m_Edits[EditDirX]->GetText()) : content.GetDirection().X;
      const float y = m_Edits[EditDirY] ? ReadFloat(m_Edits[EditDirY]->GetText()) : content.GetDirection().Y;
      content.SetDirection(wz::misc::Vector<float>(x, y));
      // Shows the record's direction, not the typed one, so a direction that SetDirection ignored
      // gives way to the old values.
      ShowDirection(L"%.2f");
      break;
    }
    case EditAlpha:
    case EditRed:
    case EditGreen:
    case EditBlue: {
      const wz::graphics::Color& old = content.GetColor();
      // Starting from the current colour lets a channel without an edit keep its value.
      int channels[4] = {old.a, old.r, old.g, old.b};
      bool valid = true;
      for (int i = 0; i < 4; ++i) {
        // One bad text refuses the whole colour: with red "12x" and green "40", neither is
        // applied.
        if (m_Edits[EditAlpha + i] && !ParseDecimalInt(m_Edits[EditAlpha + i]->GetText(), channels[i])) valid = false;
      }
      // The array starts with alpha, but Color takes it last, hence index 0 at the end.
      if (valid) content.SetColor(wz::graphics::Color(channels[1], channels[2], channels[3], channels[0]));
      ColourToSliders();
      break;
    }
    case EditShadowAlpha: {
      int alpha = 0;
      if (ParseDecimalInt(text, alpha)) content.SetShadowAlpha(alpha);
      ShadowAlphaToSlider();
      break;
    }
    default:
      break;
  }
}

void CDialogLevelEdit::OnSliderChanged(wz::gui::CWidget* sender) {
  CLevelContent& content = m_Level->GetContent();
  int index = -1;
  for (int i = 0; i < kSliderCount; ++i) {
    if (m_Sliders[i] && sender == m_Sliders[i].get()) index = i;
  }
  if (index < 0) return;
  if (index == SliderShadowAlpha) {
    content.SetShadowAlpha(SliderChannel(m_Sliders[SliderShadowAlpha].get()));
    SetEditText(EditShadowAlpha, std::to_wstring(content.GetShadowAlpha()));
    // Shadow alpha is separate from the light's colour, so the colour sliders need not be read.
    return;
  }
  // A missing slider keeps its channel.
  const wz::graphics::Color& old = content.GetColor();
  int channels[4] = {old.a, old.r, old.g, old.b};
  for (int i = 0; i < 4; ++i) {
    // Whichever colour slider moved, all four are read and their texts rewritten: alpha 1.0, red
    // 0.5 and the others 0 give 255, 127, 0, 0.
    if (m_Sliders[i]) channels[i] = SliderChannel(m_Sliders[i].get());
    SetEditText(EditAlpha + i, std::to_wstring(channels[i]));
  }
  content.SetColor(wz::graphics::Color(channels[1], channels[2], channels[3], channels[0]));
}

void CDialogLevelEdit::ColourToSliders() {
  // This must be a copy. The first SetValue can run OnSliderChanged, which stores a colour built
  // from all four sliders while three still stand at their old places. A reference into the record
  // would then feed those old channels to the later steps.
  const wz::graphics::Color colour = m_Level->GetContent().GetColor();
  const int channels[4] = {colour.a, colour.r, colour.g, colour.b};
  for (int i = 0; i < 4; ++i) {
    if (m_Sliders[i]) m_Sliders[i]->SetValue(static_cast<float>(channels[i]) / 255.0f, true);
  }
}

void CDialogLevelEdit::ShadowAlphaToSlider() {
  if (m_Sliders[SliderShadowAlpha])
    m_Sliders[SliderShadowAlpha]->SetValue(static_cast<float>(m_Level->GetContent().GetShadowAlpha()) / 255.0f, true);
}

// The caller picks the precision: a component of 0.7071 reads "0.707" after Load and "0.71" once a
// direction edit was left.
void CDialogLevelEdit::ShowDirection(const wchar_t* format) {
  const wz::misc::Vector<float>& direction = m_Level->GetContent().GetDirection();
  SetEditText(EditDirX, wz::misc::FormatW(format, static_cast<double>(direction.X)));
  SetEditText(EditDirY, wz::misc::FormatW(format, static_cast<double>(direction.Y)));
}

void CDialogLevelEdit::SetEditText(int index, const std::wstring& text) {
  // A value being typed stays until its edit is left (a slider moved meanwhile rewrites the rest).
  RefreshEditText(m_Edits[index].get(), text);
}

int CDialogLevelEdit::EditIndex(const wz::gui::CWidget* sender) const {
  for (int i = 0; i < kEditCount; ++i) {
    if (m_Edits[i] && sender == m_Edits[i].get()) return i;
  }
  // Tells OnLostFocus that the focus left some widget other than these edits, which it then
  // ignores.
  return -1;
}

}  // namespace q5::le
