/*
 * Shows and edits what several selected bricks have in common, writing each accepted change to all
 * of them. Load finds the widgets, RefreshFromSelection fills them from the bricks in m_Controls,
 * and OnChildAction turns widget reports into writes to those bricks. A value the bricks share is
 * shown, and one that differs appears empty, unselected or as a neutral default. Widgets filled by
 * code are written under a CRewrite, because OnChildAction ignores reports while IsRewriting
 * holds. The template cell is the exception: it is selected outside the guard, and ChooseTemplate
 * ends that round trip by noticing that no brick changes.
 */
#include "editors/level/dialogs/BrickEdit.h"

#include "editors/level/dialogs/BonusChangeWindow.h"
#include "editors/level/dialogs/EffectEdit.h"
#include "editors/level/window/PaletteTables.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "editors/level/objects/SelectionValues.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/play/BrickTemplateRendererWidget.h"

namespace q5::le {

namespace {

// Same order as the BrickEdits enum, whose values index the widgets found by these ids:
// "edit_restrain_dir_x" stands at 3, which is EditRestrainX. A new id needs its enum value at the
// same position.
const wchar_t* const kBrickEditIds[] = {L"edit_mass",           L"edit_hp",          L"edit_score",  L"edit_restrain_dir_x",
                                        L"edit_restrain_dir_y", L"edit_brick_group", L"edit_light_k"};
const wchar_t* const kBrickSliderIds[] = {L"slider_light_k"};
// Follows the BrickCombos enum. The filters have to stay next to each other, since
// SetTemplateFilters and FillTemplates step through them by number from FilterSetting.
const wchar_t* const kBrickComboIds[] = {L"physical_state", L"filter_setting", L"filter_shape", L"filter_hp",
                                         L"filter_flag"};
// The position also picks the bit from kFlagBits, so ids, bits and the BrickChecks enum must be
// reordered together: "flag_ignore_other_bricks" is 3 and uses bit 16.
const wchar_t* const kBrickCheckIds[] = {L"flag_not_need_to_win", L"flag_immortal", L"flag_not_physical_object",
                                         L"flag_ignore_other_bricks"};
// The bit of each check box, in the order of the ids.
const int kFlagBits[] = {1, 4, 32, 16};

// These readers are handed to the common-value and apply helpers, so that one routine can compare
// any field across the selection.
float BrickMass(const CBrickControl& c) { return c.GetData().Mass; }
int BrickHp(const CBrickControl& c) { return c.GetData().Hp; }
int BrickScore(const CBrickControl& c) { return c.GetData().Score; }
float BrickLightK(const CBrickControl& c) { return c.GetData().LightK; }
float BrickRestrainX(const CBrickControl& c) { return c.GetData().restrainDirection.X; }
float BrickRestrainY(const CBrickControl& c) { return c.GetData().restrainDirection.Y; }
int BrickPhysicalState(const CBrickControl& c) { return c.GetData().PhysicalState; }
const std::wstring& BrickGroup(const CBrickControl& c) { return c.GetData().group; }
q5::CBrickTemplatePtrT BrickTemplate(const CBrickControl& c) { return c.GetData().Template; }


}  // namespace

CDialogBrickEdit::CDialogBrickEdit(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                                   const q5::CPathEditorControlPtrT& pathEditor)
    : CObjectsChangeDialog<CBrickControl>(owner, controls, layers, pathEditor) {}

CDialogBrickEdit::~CDialogBrickEdit() = default;

void CDialogBrickEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CObjectsChangeDialog<CBrickControl>::Load(element, templates);
  wz::gui::FindWidgets(m_BrickEdits, BrickEditCount, this, kBrickEditIds);
  wz::gui::FindWidgets(m_LightSlider, 1, this, kBrickSliderIds);
  wz::gui::FindWidgets(m_BrickCombos, BrickComboCount, this, kBrickComboIds);
  wz::gui::FindWidgets(m_FlagChecks, BrickCheckCount, this, kBrickCheckIds);
  wz::gui::FindWidget(m_MaxHpLabel, this, L"label_max_hp", false);
  wz::gui::FindWidget(m_BonusButton, this, L"bonus_button", false);
  wz::gui::FindWidget(m_Table, this, L"brick_templates_list", false);
}

// Compares list lengths only. A list of full length may still hold a null widget, which is why
// users of single entries check the pointer as well. Until the lists are filled, the overrides
// return early instead of indexing empty vectors.
bool CDialogBrickEdit::IsLoaded() const {
  return m_BrickEdits.size() == BrickEditCount && m_LightSlider.size() == 1 && m_BrickCombos.size() == BrickComboCount &&
         m_FlagChecks.size() == BrickCheckCount;
}

void CDialogBrickEdit::SetTemplateFilters(int setting, int shape, int hp) {
  if (!IsLoaded()) return;
  const int lines[] = {setting, shape, hp};
  {
    // The guard covers all three line changes, so the table is refilled once below and not once
    // per filter. It ends with this block, before the shared cell is selected.
    CRewrite rewrite(*this);
    // Step i goes to combo FilterSetting + i, that is 1, 2 and 3; the flag filter keeps its line.
    for (int i = 0; i < 3; ++i)
      if (m_BrickCombos[FilterSetting + i]) m_BrickCombos[FilterSetting + i]->SelectLine(lines[i], false);
  }
  FillTemplates();
  SelectCommonTemplateCell();
}

void CDialogBrickEdit::FillPathList() {
  CObjectsChangeDialog<CBrickControl>::FillPathList();
  if (!IsLoaded()) return;
  CRewrite rewrite(*this);
  if (m_BrickCombos[FilterSetting])
    for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
      m_BrickCombos[FilterSetting]->AddLine(setting.name);
  // Comes after the settings' lines are added, because the filling reads the filter combos.
  FillTemplates();
}

void CDialogBrickEdit::FillTemplates() {
  if (!m_Table || !IsLoaded()) return;
  // All four filters are dereferenced below, so if one is missing the table is left as it was.
  for (int i = FilterSetting; i <= FilterFlag; ++i)
    if (!m_BrickCombos[i]) return;
  FillBrickTemplateTable(*m_Table, *m_BrickCombos[FilterSetting], *m_BrickCombos[FilterShape], *m_BrickCombos[FilterHp],
                         *m_BrickCombos[FilterFlag]);
}

void CDialogBrickEdit::RefreshFlag(int check, int bit) {
  wz::gui::CCheckboxWidget* box = m_FlagChecks[check].get();
  if (!box) return;
  std::size_t with = 0;
  for (const CBrickControl* brick : m_Controls)
    if (brick->GetData().Flags & bit) ++with;
  // With three bricks whose flags are 5, 4 and 0, bit 4 is set on two, giving the unspecified
  // state; bit 32 is set on none, giving a cleared box.
  if (with == 0 || with == m_Controls.size()) {
    box->Check(with != 0, false);
  } else {
    box->SetUnspecifiedState();
  }
}

void CDialogBrickEdit::RefreshFromSelection() {
  CObjectsChangeDialog<CBrickControl>::RefreshFromSelection();
  if (!IsLoaded() || m_Controls.empty()) return;
  {
    CRewrite rewrite(*this);
    const auto show = [this](int edit, const std::wstring& text) { RefreshEditText(m_BrickEdits[edit].get(), text); };
    show(EditGroup, selection_detail::IsCommon(m_Controls, BrickGroup) ? BrickGroup(*m_Controls.front()) : std::wstring());
    show(EditMass, GetCommonValueText(m_Controls, BrickMass, std::wstring()));
    show(EditScore, GetCommonValueText(m_Controls, BrickScore, std::wstring()));
    show(EditHp, GetCommonValueText(m_Controls, BrickHp, std::wstring()));
    show(EditRestrainX, GetCommonValueText(m_Controls, BrickRestrainX, std::wstring()));
    show(EditRestrainY, GetCommonValueText(m_Controls, BrickRestrainY, std::wstring()));
    // Bricks with different coefficients put the slider at 0 while the edit beside it stays empty,
    // so the empty text is what tells a mixed selection from a real 0.
    if (m_LightSlider[0]) m_LightSlider[0]->SetValue(GetCommonValue(m_Controls, BrickLightK, 0.0f), false);
    show(EditLightK, GetCommonValueText(m_Controls, BrickLightK, std::wstring()));
    if (m_BrickCombos[ComboPhysical])
      m_BrickCombos[ComboPhysical]->SelectLine(GetCommonValue(m_Controls, BrickPhysicalState, -1), false);
    for (int check : {CheckImmortal, CheckIgnoreBricks, CheckNotNeedToWin, CheckNotPhysical})
      RefreshFlag(check, kFlagBits[check]);
  }
  // Runs after the guard's block has closed, so the table's report reaches ChooseTemplate, which
  // finds nothing to change.
  SelectCommonTemplateCell();
}

void CDialogBrickEdit::SelectCommonTemplateCell() {
  // The cell of the shared template; the "cell_selected" it reports finds every brick on it.
  if (!m_Table || m_Controls.empty() || !selection_detail::IsCommon(m_Controls, BrickTemplate)) return;
  // The front brick speaks for all, as the templates were just found equal. They may also share a
  // null template, which has no cell to look for.
  const q5::CBrickTemplatePtrT common = BrickTemplate(*m_Controls.front());
  if (!common) return;
  const wz::misc::Vector<int> size = m_Table->GetSizeInCells();
  for (int row = 0; row < size.Y; ++row) {
    for (int column = 0; column < size.X; ++column) {
      const wz::gui::CWidget* cell = m_Table->GetCell(row, column);
      // An empty cell ends the filled part of the table.
      if (!cell || !(m_Table->GetFlagsOfCell(row, column) & q5::CFixedTableWidget::FlagCellEnabled)) return;
      if (TemplateOfCell(cell) == common) {
        m_Table->SetSelectedCell(row, column, false);
        return;
      }
    }
  }
}

void CDialogBrickEdit::ApplyFlag(int check, int bit) {
  wz::gui::CCheckboxWidget* box = m_FlagChecks[check].get();
  const bool on = box->IsChecked();
  for (CBrickControl* brick : m_Controls) {
    const int flags = brick->GetData().Flags;
    // Only the one bit moves: with bit 4, flags 33 become 37 when the box is on, and 37 become 33
    // when it is off.
    brick->GetData().Flags = on ? (flags | bit) : (flags & ~bit);
  }
  CRewrite rewrite(*this);
  // All bricks now agree on this bit, so the box leaves the unspecified state.
  RefreshFlag(check, bit);
}

void CDialogBrickEdit::ChangeGroup() {
  wz::gui::CEditWidget& edit = *m_BrickEdits[EditGroup];
  const std::wstring text = edit.GetText();
  // Checked before any brick is written. Refused text reaches no record, and the edit returns to
  // the shared group, or to empty text when the groups differ.
  if (!CheckIdCharacters(text, std::wstring())) {
    wz::gui::ModalWindow(L"dialog_incorrect_characters", this);
    CRewrite rewrite(*this);
    edit.SetText(selection_detail::IsCommon(m_Controls, BrickGroup) ? BrickGroup(*m_Controls.front()) : std::wstring());
    return;
  }
  for (CBrickControl* brick : m_Controls) brick->GetData().group = text;
}

void CDialogBrickEdit::ChooseTemplate() {
  const wz::misc::Vector<int> cell = m_Table->GetSelectedCell();
  if (cell.X < 0 || cell.Y < 0) return;
  // The selected cell holds the column in X and the row in Y, while GetCell takes the row first: a
  // selection of X 2, Y 0 is read as GetCell(0, 2).
  const q5::CBrickTemplatePtrT chosen = TemplateOfCell(m_Table->GetCell(cell.Y, cell.X));
  if (!chosen) return;
  bool changed = false;
  for (CBrickControl* brick : m_Controls) {
    if (brick->GetTemplate() == chosen) continue;
    brick->SetTemplate(chosen);
    changed = true;
  }
  // This return ends the recursion. RefreshFromSelection selects the shared template's cell, whose
  // report calls this method again; by then every brick has the template, so the second pass stops
  // here.
  if (!changed) return;
  RefreshFromSelection();
  RefreshSelectionFrame();
}

void CDialogBrickEdit::EditEffects() {
  if (m_Controls.empty()) return;
  std::vector<CDialogEffectEdit::EffectListT*> lists;
  // Pointers to the bricks' own lists, not copies, so the bricks must stay alive while the dialog
  // is open.
  for (CBrickControl* brick : m_Controls) lists.push_back(&brick->GetData().effects);
  const CDialogEffectEditPtrT dialog(new CDialogEffectEdit(lists));
  dialog->Load(wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id", L"dialog_effect_edit", true),
               wz::core::GetGuiTemplates());
  dialog->UpdateLayout();
  // Centred using the size after layout: a dialog 300 wide in a window 800 wide gets an offset of
  // 250.
  dialog->SetOffset((GetSize().X - dialog->GetSize().X) / 2.0f, (GetSize().Y - dialog->GetSize().Y) / 2.0f);
  DoModal(dialog);
}

void CDialogBrickEdit::EditBrickScripts() {
  std::vector<std::string> scripts(3);
  for (int i = 0; i < 3; ++i) {
    scripts[i] = m_Controls.front()->GetScript(i);
    // One brick that differs is enough to show the marker in place of the script.
    for (const CBrickControl* brick : m_Controls)
      if (brick->GetScript(i) != scripts[i]) {
        scripts[i] = kDifferentScripts;
        break;
      }
  }
  const std::optional<std::vector<std::string>> edited = EditScripts(kBrickScriptWindowId, scripts, *this);
  if (!edited) return;
  for (int i = 0; i < 3; ++i) {
    // A marker that comes back means the slot was left alone, so each brick keeps its own script.
    // The other slots are written to every brick.
    if ((*edited)[i] == kDifferentScripts) continue;
    for (CBrickControl* brick : m_Controls) brick->SetScript(i, (*edited)[i]);
  }
}

void CDialogBrickEdit::EditBonuses() {
  q5::be::CBonusChangeWindow::ChanceTableT table;
  const wz::core::CSettingsGroup* bonuses = wz::core::GetAppSettings().GetChildRef(L"Bonuses");
  // Going through the first brick's bonuses is enough, since a bonus carried by all must be among
  // them. With {a: 10, b: 20} and {a: 10}, only a enters the table.
  for (const auto& [id, chance] : m_Controls.front()->GetData().bonuses) {
    bool everywhere = true, same = true;
    for (const CBrickControl* brick : m_Controls) {
      const auto found = brick->GetData().bonuses.find(id);
      if (found == brick->GetData().bonuses.end()) {
        everywhere = false;
        break;
      }
      // Exact comparison; a NaN chance counts as different even from itself.
      if (!(found->second == chance)) same = false;
    }
    if (!everywhere) continue;
    float shown = chance;
    if (!same) {
      // Differing chances, say 10 and 30, are replaced by the chance in the bonus definition, or
      // by 0 when there is no definition.
      shown = 0.0f;
      const wz::core::CSettingsGroup* definition =
          bonuses ? bonuses->GetChildByAttributeRef(L"bonus", L"id", id) : nullptr;
      if (definition) wz::core::TryReadFiniteFloat(*definition, L"chance", shown);
    }
    table[id] = shown;
  }
  // The window keeps a reference to this local table, which is declared first and so outlives it.
  // The bricks stay untouched until the window closes with a result other than 0.
  const q5::be::CBonusChangeWindowPtrT window(
      new q5::be::CBonusChangeWindow(table, wz::core::GetAppSettings().GetChild(L"AllPossibleEffect")));
  window->Load(wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id",
                                                               L"brick_template_editor_bonus_change_window", true),
               wz::core::GetGuiTemplates());
  window->UpdateLayout();
  window->SetOffset((GetSize().X - window->GetSize().X) / 2.0f, (GetSize().Y - window->GetSize().Y) / 2.0f);
  if (DoModal(window) == 0) return;
  // Replaces each brick's whole table and does not merge, so afterwards all selected bricks have
  // identical bonuses.
  for (CBrickControl* brick : m_Controls) brick->GetData().bonuses = table;
}

void CDialogBrickEdit::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CObjectsChangeDialog<CBrickControl>::OnChildAction(action, sender);
  // The handlers below rely on the selection being non-empty here, as several read
  // m_Controls.front() without checking.
  if (IsRewriting() || !sender || !IsLoaded() || m_Controls.empty()) return;
  const auto edit = [this, sender](int index) { return m_BrickEdits[index] && sender == m_BrickEdits[index].get(); };
  if (action == L"lost_focus") {
    // Held for the whole branch, so that text or slider positions written back while a value is
    // applied are not taken for new edits.
    CRewrite rewrite(*this);
    if (edit(EditMass)) {
      ApplyEditValue<float>(*m_BrickEdits[EditMass], m_Controls, [](CBrickControl& c, float v) { c.SetMass(v); },
                            BrickMass);
    } else if (edit(EditHp)) {
      ApplyEditValue<int>(*m_BrickEdits[EditHp], m_Controls, [](CBrickControl& c, int v) { c.SetHp(v); }, BrickHp);
    } else if (edit(EditScore)) {
      ApplyEditValue<int>(*m_BrickEdits[EditScore], m_Controls, [](CBrickControl& c, int v) { c.SetScore(v); },
                          BrickScore);
    } else if (edit(EditLightK)) {
      ApplyEditValue<float>(*m_BrickEdits[EditLightK], m_Controls, [](CBrickControl& c, float v) { c.SetLightK(v); },
                            BrickLightK);
      if (m_LightSlider[0]) m_LightSlider[0]->SetValue(GetCommonValue(m_Controls, BrickLightK, 0.0f), false);
    } else if (edit(EditRestrainX)) {
      // Each brick supplies its own Y: entering 0.5 for bricks at (1, 0) and (0, 1) passes (0.5,
      // 0) and (0.5, 1).
      ApplyEditValue<float>(
          *m_BrickEdits[EditRestrainX], m_Controls,
          [](CBrickControl& c, float v) { c.SetRestrainDirection(v, c.GetData().restrainDirection.Y); }, BrickRestrainX);
      RefreshSelectionFrame();
    } else if (edit(EditRestrainY)) {
      ApplyEditValue<float>(
          *m_BrickEdits[EditRestrainY], m_Controls,
          [](CBrickControl& c, float v) { c.SetRestrainDirection(c.GetData().restrainDirection.X, v); }, BrickRestrainY);
      RefreshSelectionFrame();
    } else if (edit(EditGroup)) {
      ChangeGroup();
    }
  } else if (action == L"value_changed" && m_LightSlider[0] && sender == m_LightSlider[0].get()) {
    // The coefficient is a fraction: the slider's position as it is, not a whole number.
    const float value = m_LightSlider[0]->GetValue();
    for (CBrickControl* brick : m_Controls) brick->SetLightK(value);
    CRewrite rewrite(*this);
    // Slider and edit are read back from the bricks, so both show the stored coefficient.
    m_LightSlider[0]->SetValue(GetCommonValue(m_Controls, BrickLightK, 0.0f), false);
    RefreshEditText(m_BrickEdits[EditLightK].get(), GetCommonValueText(m_Controls, BrickLightK, std::wstring()));
  } else if (action == L"check_changed") {
    for (int check = 0; check < BrickCheckCount; ++check)
      if (m_FlagChecks[check] && sender == m_FlagChecks[check].get()) ApplyFlag(check, kFlagBits[check]);
  } else if (action == L"line_selected") {
    if (m_BrickCombos[ComboPhysical] && sender == m_BrickCombos[ComboPhysical].get()) {
      const int line = m_BrickCombos[ComboPhysical]->GetSelectedLine();
      // No line is selected, so there is no state to write.
      if (line == -1) return;
      for (CBrickControl* brick : m_Controls) brick->SetPhysicalState(line);
      CRewrite rewrite(*this);
      m_BrickCombos[ComboPhysical]->SelectLine(line, false);
    } else {
      // A filter changes only which templates the table lists; the bricks keep theirs, and the
      // shared one is selected again if it is still listed.
      for (int filter = FilterSetting; filter <= FilterFlag; ++filter)
        if (m_BrickCombos[filter] && sender == m_BrickCombos[filter].get()) {
          FillTemplates();
          SelectCommonTemplateCell();
        }
    }
  } else if (action == L"cell_selected" && m_Table && sender == m_Table.get()) {
    ChooseTemplate();
  } else if (action == L"pressed") {
    if (sender->GetId() == L"change_effect") {
      EditEffects();
    } else if (sender->GetId() == L"scripts") {
      EditBrickScripts();
    } else if (m_BonusButton && sender == m_BonusButton.get()) {
      EditBonuses();
    }
  }
}

}  // namespace q5::le
