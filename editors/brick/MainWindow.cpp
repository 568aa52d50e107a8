/*
 * Runs the brick-template editor's window: it binds and fills the widgets, sends their actions and
 * the keys to the methods that edit a template, and moves a test light over the preview. Load has
 * to bind the widgets before it fills them, and applies the filters before it fills the template
 * list. Child actions arrive in OnChildActionHandled, which finds the handler by comparing the
 * sender with the bound widgets. The light, its list and its mode are members that the light
 * dialog changes by reference; the per-frame update and the mouse handlers then act on whatever it
 * left there.
 */
#include "editors/brick/MainWindow.h"

#include <algorithm>
#include <cmath>

#include "editors/brick/EffectsChangeWindow.h"
#include "editors/brick/LightWindow.h"
#include "editors/level/window/BrickTemplateEditorOpener.h"
#include "editors/level/window/MainWindow.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/BrickTemplateRegistry.h"

namespace q5::be {

namespace {

using wz::gui::FindWidget;

// Sound groups nest in the resources file; a deeper nesting is not walked.
constexpr int kMaxSoundGroupDepth = 32;

// Walks the groups depth first and adds the sounds as one flat list in file order, without the
// groups' names. Children of another kind are passed over.
void AddSoundLines(const wz::core::CSettingsGroup& group, wz::gui::CComboBoxWidget& combo, int depth) {
  // The callers start at depth 0, so depths 0 to 32 are read and a group at depth 33 is skipped
  // with a warning.
  if (depth > kMaxSoundGroupDepth) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning, L"Sound groups nested deeper than %i are skipped",
                        kMaxSoundGroupDepth);
    return;
  }
  for (const auto& child : group.GetChildren()) {
    if (child->GetId() == L"sound")
      combo.AddLine(child->GetValue(L"id"));
    else if (child->GetId() == L"group")
      AddSoundLines(*child, combo, depth + 1);
  }
}

// The level editor's button opens the window over the editor with the editor's layers; the
// editor then refills its template palette.
[[maybe_unused]] const bool kOpenerSet = [] {
  // Set during static initialisation, so the level editor can open this window through the hook
  // alone. The lambda's return value merely gives the constant something to be initialised with.
  q5::le::SetBrickTemplateEditorOpener([](q5::le::CLevelEditorMainWindow& editor) {
    // The window gets the address of the editor's layers, not a copy, so it works on the list the
    // editor has open.
    CMainWindowPtrT window(new CMainWindow(&editor.GetLayers()));
    wz::gui::LoadCenteredWindow(window, CMainWindow::kWindowId, &editor);
  });
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and loading

CMainWindow::CMainWindow() = default;

// The layer list stays the caller's and has to outlive the window.
CMainWindow::CMainWindow(q5::le::CLayerList* layers) : m_Layers(layers) {}

CMainWindow::~CMainWindow() {
  // The preview holds a copy of the light list; the lights die with the window.
  if (m_Preview) m_Preview->SetLights(q5::EffectLightListT());
  m_Lights.clear();
}

void CMainWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  // A damaged settings file the game found: what could be read is shown, and the first save
  // keeps the file aside.
  wz::core::TellDamagedFiles(L"Brick-template editor", [](const wz::core::DamagedFile& file) {
    return file.what == q5::CBrickTemplateRegistry::kDamagedFileWhat;
  });
  // The children went in as they were made, before their "layer" was read: ordered by it now, so
  // that an open combo box list lies over the widgets below it.
  SortChildren();
  m_TemplateWidgets.clear();
  for (const wz::gui::CWidgetPtrT& child : GetWidgets()) {
    // Collects the widgets whose id starts with this prefix, so an id's spelling in the layout
    // decides whether the widget belongs to the group.
    if (child->GetId().rfind(L"brick_template_", 0) == 0) m_TemplateWidgets.push_back(child);
  }
  BindWidgets();

  m_Bulb = new wz::gui::CImageWidget(kBulbImage, std::wstring(), 0, 0);
  // Added after the sorting above, so the bulb is not ordered by layer with the layout's widgets.
  AddWidget(m_Bulb);
  const wz::misc::Rect<float>& bulb = m_Bulb->GetImage().GetRect();
  // The bulb takes its image's own size. OnMouseDown uses that size as the area that can be
  // grabbed, and SetLightPosition centres by the same image size.
  m_Bulb->SetSize(bulb.Width, bulb.Height);

  FillFeedbackLines();
  // Both boxes list the settings in the registry's order.
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings()) {
    if (m_SettingFilter) m_SettingFilter->AddLine(setting.name);
    if (m_SettingCombo) m_SettingCombo->AddLine(setting.name);
  }
  FillSoundLines();

  // The filters have to be current before the list is filled from them; a change of a filter box
  // later runs the same two calls in the same order.
  ApplyFilters();
  FillTemplateList();
  if (m_SettingCombo) {
    // The box was already filled above, so without clearing it each name would appear twice.
    m_SettingCombo->ClearLines();
    for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
      m_SettingCombo->AddLine(setting.name);
    // The refill emptied the caption of a template selected by the list's first fill.
    if (m_CurrentCopy) RefreshFields();
  }
  // Comes last, when the boxes that show a template's values have their lines.
  OnTemplateSelected();
}

// The ids here are the contract with the layout, so one renamed there has to be renamed here too.
// The fill methods called after this skip a box whose pointer is null.
void CMainWindow::BindWidgets() {
  FindWidget(m_IdImage, this, L"brick_template_id_image", true);
  FindWidget(m_EffectUpdateButton, this, L"brick_template_effect_update_button", true);
  FindWidget(m_PrevImageButton, this, L"brick_template_prev_image_button", true);
  FindWidget(m_NextImageButton, this, L"brick_template_next_image_button", true);
  // The four filter boxes lack the "brick_template_" prefix, so Load does not count them among the
  // template widgets.
  FindWidget(m_SettingFilter, this, L"setting_combobox", true);
  FindWidget(m_ShapeFilter, this, L"shape_combobox", true);
  FindWidget(m_FlagsFilter, this, L"flags_combobox", true);
  FindWidget(m_HitPointsFilter, this, L"hit_points_combobox", true);
  FindWidget(m_IdEdit, this, L"brick_template_id_edit", true);
  FindWidget(m_AddImageButton, this, L"brick_template_add_image_button", true);
  FindWidget(m_EditImageButton, this, L"brick_template_edit_image_button", true);
  FindWidget(m_DeleteImageButton, this, L"brick_template_delete_image_button", true);
  FindWidget(m_ImagesList, this, L"brick_template_id_images_list", true);
  FindWidget(m_SettingCombo, this, L"brick_template_setting_combobox", true);
  FindWidget(m_MassEdit, this, L"brick_template_mass_edit", true);
  FindWidget(m_ShapeCombo, this, L"brick_template_shape_combobox", true);
  FindWidget(m_WidthEdit, this, L"brick_template_width_edit", true);
  FindWidget(m_HeightLabel, this, L"brick_template_height_label", true);
  FindWidget(m_HeightEdit, this, L"brick_template_height_edit", true);
  FindWidget(m_AngleEdit, this, L"brick_template_angle_edit", true);
  FindWidget(m_MaxHpEdit, this, L"brick_template_max_hp_edit", true);
  FindWidget(m_ScoreEdit, this, L"brick_template_destroy_score_edit", true);
  FindWidget(m_LightSlider, this, L"brick_template_light_slider", true);
  FindWidget(m_PhysicalStateCombo, this, L"brick_template_physical_state_combobox", true);
  FindWidget(m_RestrainXLabel, this, L"brick_template_restrain_direction_x_label", true);
  FindWidget(m_RestrainXEdit, this, L"brick_template_restrain_direction_x_edit", true);
  FindWidget(m_RestrainYLabel, this, L"brick_template_restrain_direction_y_label", true);
  FindWidget(m_RestrainYEdit, this, L"brick_template_restrain_direction_y_edit", true);
  FindWidget(m_NewButton, this, L"new_brick_button", true);
  FindWidget(m_SaveButton, this, L"brick_template_save_button", true);
  FindWidget(m_DeleteButton, this, L"brick_template_delete_button", true);
  FindWidget(m_ChangeEffectsButton, this, L"brick_template_change_effects_button", true);
  FindWidget(m_NotNeedToWinCheck, this, L"brick_template_not_need_to_win_check", true);
  FindWidget(m_HaveHardSideCheck, this, L"brick_template_have_hard_side_check", true);
  FindWidget(m_ImmortalCheck, this, L"brick_template_immortal_check", true);
  FindWidget(m_NotPhysicalObjectCheck, this, L"brick_template_not_physical_object_check", true);
  FindWidget(m_IgnoreOtherBrickCheck, this, L"brick_template_ignore_other_brick_check", true);
  FindWidget(m_HpFromHardSideEdit, this, L"brick_template_hp_from_hard_side_edit", true);
  FindWidget(m_HpFromHardSideLabel, this, L"brick_template_hp_from_hard_side_label", true);
  FindWidget(m_SwapWithPrevButton, this, L"brick_template_swap_image_with_prev", true);
  FindWidget(m_SwapWithNextButton, this, L"brick_template_swap_image_with_next", true);
  FindWidget(m_RestrainLabel, this, L"brick_template_restrain_direction_label", true);
  FindWidget(m_Preview, this, L"brick_template_preview_widget", true);
  FindWidget(m_SoundCombo, this, L"brick_template_stroke_sound_combobox", true);
  // Despite the end of its id this is a combo box, filled with the same sounds as m_SoundCombo.
  FindWidget(m_HardSideSoundCombo, this, L"brick_template_stroke_by_hard_side_sound_edit", true);
  FindWidget(m_PlaySoundButton, this, L"play_sound_button", true);
  FindWidget(m_PlayHardSideSoundButton, this, L"play_hard_side_sound_button", true);
  FindWidget(m_List, this, L"brick_list", true);
  FindWidget(m_ChangeLightButton, this, L"change_light_button", true);
  FindWidget(m_ExitButton, this, L"exit_button", true);
  FindWidget(m_FeedbackCombo, this, L"brick_template_feed_back", true);
}

void CMainWindow::FillFeedbackLines() {
  if (!m_FeedbackCombo) return;
  // The lines are the ids of the feedback templates in the settings, in file order.
  const wz::core::CSettingsGroup& list =
      wz::core::GetAppSettings().GetChild(L"Templates").GetChild(L"feed_back_templates");
  for (const auto& child : list.GetChildren()) {
    if (child->GetId() == L"feed_back_template") m_FeedbackCombo->AddLine(child->GetValue(L"id"));
  }
}

void CMainWindow::FillSoundLines() {
  const wz::core::CSettingsGroup* sounds =
      wz::core::GetAppSettings().GetChild(L"Resources").GetChildByAttributeRef(L"group", L"id", L"sounds", false);
  // Without a group called "sounds" neither box gets any lines.
  if (!sounds) return;
  if (m_SoundCombo) AddSoundLines(*sounds, *m_SoundCombo, 0);
  if (m_HardSideSoundCombo) AddSoundLines(*sounds, *m_HardSideSoundCombo, 0);
}

// ---------------------------------------------------------------------------------------------
// Dispatch and keys

void CMainWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // Child actions stay here: they never reach a script table.
  OnChildActionHandled(action, sender);
}

bool CMainWindow::OnChildActionHandled(const std::wstring& action, wz::gui::CWidget* sender) {
  // A null sender would compare equal to a widget that was not bound and so set off its action.
  if (!sender) return false;
  if (action == L"cell_selected") {
    // The same action from another widget counts as not handled.
    if (sender != m_List.get()) return false;
    OnTemplateSelected();
    return true;
  }
  if (action == L"pressed") {
    if (sender == m_EffectUpdateButton.get()) {
      RefreshEffectRenderers();
      return true;
    }
    // Asked before the buttons below; when it returns false the search goes on.
    if (OnStepAction(sender)) return true;
    if (sender == m_ChangeEffectsButton.get()) {
      OpenEffectsWindow();
      return true;
    }
    // New, save and delete pass on their own result as the answer to whether the action was
    // handled, unlike the buttons that simply return true.
    if (sender == m_NewButton.get()) return NewTemplate();
    if (sender == m_SaveButton.get()) return SaveTemplate();
    if (sender == m_DeleteButton.get()) return DeleteTemplate();
    if (sender == m_ChangeLightButton.get()) {
      OpenLightWindow();
      return true;
    }
    if (sender == m_ExitButton.get()) {
      Exit();
      return true;
    }
    if (sender == m_PlaySoundButton.get()) {
      PlaySelectedSound(m_SoundCombo.get());
      return true;
    }
    if (sender == m_PlayHardSideSoundButton.get()) {
      PlaySelectedSound(m_HardSideSoundCombo.get());
      return true;
    }
    return false;
  }
  // Leaving a field is what commits it. Enter reaches the same ApplyEdit from OnKeyDown.
  if (action == L"lost_focus") return ApplyEdit(sender);
  if (action == L"line_selected") {
    // Choosing a line in the image list goes through the same method as the buttons that step
    // through images.
    if (sender == m_ImagesList.get()) return OnStepAction(sender);
    if (sender == m_SettingFilter.get() || sender == m_ShapeFilter.get() || sender == m_FlagsFilter.get() ||
        sender == m_HitPointsFilter.get()) {
      // Filters first, then the list that depends on them, as in Load.
      ApplyFilters();
      FillTemplateList();
      return true;
    }
    // What is left are the boxes that edit the template itself.
    return ApplyCombo(sender);
  }
  if (action == L"value_changed" && sender == m_LightSlider.get()) {
    ApplyLight();
    return true;
  }
  if (action == L"check_changed") {
    // Only these five boxes stand for template flags; a check box outside this list falls through
    // to false.
    for (const wz::gui::CCheckboxWidgetPtrT& check : {m_NotNeedToWinCheck, m_HaveHardSideCheck, m_ImmortalCheck,
                                                      m_NotPhysicalObjectCheck, m_IgnoreOtherBrickCheck}) {
      if (check && sender == check.get()) {
        ApplyFlag(sender);
        return true;
      }
    }
  }
  return false;
}

bool CMainWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  // Returns before the base class sees the key, so Escape goes through the question about unsaved
  // copies in Exit.
  if (key == kKeyEscape) {
    Exit();
    return true;
  }
  if (key == kKeyEnter) {
    // Width and height apply only when they lose the focus: Enter leaves them focused.
    if ((m_WidthEdit && m_WidthEdit->IsFocused()) || (m_HeightEdit && m_HeightEdit->IsFocused())) return true;
    for (const wz::gui::CEditWidgetPtrT& edit : {m_IdEdit, m_MassEdit, m_AngleEdit, m_MaxHpEdit, m_ScoreEdit,
                                                 m_RestrainXEdit, m_RestrainYEdit, m_HpFromHardSideEdit}) {
      // Commits the field but does not end the key's way: the base window still gets Enter
      // afterwards.
      if (edit && edit->IsFocused()) ApplyEdit(edit.get());
    }
  }
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

// Both Escape and the exit button end here. Without unsaved copies the && skips the question; with
// them an answer of 0 keeps the window open and any other closes it.
void CMainWindow::Exit() {
  // Unsaved copies go with the window; after a save that did not happen the user says so first.
  if (!m_UnsavedCopies.empty() && wz::gui::LoadCenteredWindow(new wz::gui::CWindow(), kLeaveUnsavedWindowId, this) == 0)
    return;
  EndModal(0);
}

// ---------------------------------------------------------------------------------------------
// The light preview

bool CMainWindow::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (m_Light && m_LightMode == LightDragged && m_Bulb) {
    const wz::misc::Vector<float> offset = m_Bulb->GetOffset();
    const wz::misc::Vector<float> size = m_Bulb->GetSize();
    const float x = static_cast<float>(pos.X);
    const float y = static_cast<float>(pos.Y);
    // The left and top edges count and the right and bottom ones do not: a bulb at 100 that is 16
    // wide is hit from 100 to 115.
    if (x >= offset.X && x < offset.X + size.X && y >= offset.Y && y < offset.Y + size.Y) {
      m_Dragging = true;
      // The press stops here, so a widget underneath the bulb does not react to it as well.
      return true;
    }
  }
  return wz::gui::CWindow::OnMouseDown(pos, button, keyFlags, broadcast);
}

bool CMainWindow::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Light && m_LightMode == LightDragged && m_Dragging && m_Preview) {
    const wz::misc::Vector<float> offset = m_Preview->GetOffset();
    const wz::misc::Vector<float> size = m_Preview->GetSize();
    // Turned into the preview's own coordinates and held inside it. With the preview at 100 and
    // 200 wide, a pointer at 90 gives 0 and one at 350 gives 200, so the light waits at the edge
    // while the pointer is outside.
    const float x = std::clamp(static_cast<float>(pos.X) - offset.X, 0.0f, size.X);
    const float y = std::clamp(static_cast<float>(pos.Y) - offset.Y, 0.0f, size.Y);
    SetLightPosition(x, y);
  }
  // The base class also gets the move during a drag.
  return wz::gui::CWindow::OnMouseMove(pos, keyFlags, broadcast);
}

bool CMainWindow::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // Does not look at the pointer's place, so a release outside the preview ends the drag too.
  if (m_Light && m_LightMode == LightDragged) m_Dragging = false;
  return wz::gui::CWindow::OnMouseUp(pos, button, keyFlags, broadcast);
}

void CMainWindow::DoUpdate() {
  wz::gui::CWindow::DoUpdate();
  if (!m_Bulb) return;
  // Checked on each update, so the bulb follows the light's coming and going without the light
  // dialog having to show or hide it.
  if (!m_Light) {
    m_Bulb->AddFlags(kHiddenAndDisabled);
    return;
  }
  m_Bulb->RemFlags(kHiddenAndDisabled);
  if (m_LightMode == LightOrbit && m_Preview) {
    const wz::core::CTimeManager* time = wz::core::GetTimeManager();
    // The value serves as an angle in radians: 1000 units of time turn the light by one radian, a
    // full round by about 6283. Without a time manager the angle stays 0 and the light rests to
    // the right of the centre.
    const double seconds = time ? static_cast<double>(time->GetTime()) / 1000.0 : 0.0;
    const wz::misc::Vector<float> size = m_Preview->GetSize();
    // Circles around the middle of the preview, whose size is read anew each time, so the orbit
    // stays centred if that changes.
    SetLightPosition(static_cast<float>(std::cos(seconds) * kOrbitRadius + size.X / 2.0f),
                     static_cast<float>(std::sin(seconds) * kOrbitRadius + size.Y / 2.0f));
  }
}

// Takes a position counted from the preview's corner and keeps light and bulb together; the orbit
// and the drag both move the light through here.
void CMainWindow::SetLightPosition(float x, float y) {
  if (!m_Light) return;
  m_Light->SetPosPair(wz::misc::Vector<float>(x, y));
  if (!m_Bulb) return;
  const wz::misc::Vector<float> preview = m_Preview ? m_Preview->GetOffset() : wz::misc::Vector<float>();
  const wz::misc::Rect<float>& bulb = m_Bulb->GetImage().GetRect();
  // The bulb is placed in the window's coordinates, so the preview's offset is added and half the
  // image taken off: preview at 300, x of 50 and a bulb 20 wide give 340.
  m_Bulb->SetOffset(preview.X + x - bulb.Width / 2.0f, preview.Y + y - bulb.Height / 2.0f);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void CMainWindow::ShowDialog(const wz::gui::CBaseWindowPtrT& dialog, const std::wstring& id) {
  // The dialog's result is dropped. Exit needs the answer and therefore calls LoadCenteredWindow
  // itself.
  wz::gui::LoadCenteredWindow(dialog, id, this);
}

void CMainWindow::OpenEffectsWindow() {
  // The effects window edits the current template's copy, so without one there is nothing to open.
  if (!m_CurrentCopy) return;
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(m_CurrentCopy));
  wz::gui::LoadCenteredWindow(window, CEffectsChangeWindow::kWindowId, this);
  // Refreshed without looking at the dialog's result, so the preview matches the copy however the
  // dialog was closed.
  RefreshEffectRenderers();
}

void CMainWindow::OpenLightWindow() {
  // The light, the list and the mode go in by reference, so the dialog's changes, and their
  // undoing on Cancel, are already in these members when it closes and no result has to be read.
  CLightWindowPtrT window(new CLightWindow(m_Light, m_Lights, m_LightMode, m_Preview, m_Bulb));
  wz::gui::LoadCenteredWindow(window, CLightWindow::kWindowId, this);
}

}  // namespace q5::be
