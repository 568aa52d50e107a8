/*
 * Connects the editor's controls to the methods that act on the current canvas. Load finds the
 * controls and stores raw pointers to them in m_Controls, so it has to run before input arrives.
 * OnChildAction then compares an action's sender with those pointers and calls the matching
 * method, and reports of the current canvas go on to DispatchCanvasAction, which refreshes the
 * panels and sets the modified mark. Key and mouse handlers sort out whether a dialog, the tool
 * panel or the canvas gets the input. Questions to the user pass through RunDialog, whose result 0
 * stands for a refusal.
 */
#include "editors/background/BackgroundEditorMainWindow.h"

#include <cstdio>
#include <utility>

#include "editors/background/PanelWidget.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/ImageBoxWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/TabWidget.h"

namespace q5::bge {

namespace {

using wz::gui::CCheckboxWidget;
using wz::gui::CComboBoxWidget;
using wz::gui::CEditWidget;
using wz::gui::CListWidget;
using wz::misc::Vector;

constexpr unsigned kHiddenDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;

// The handler is a static inside the function, built on first use, so the application can install
// it before a window exists. It is shared by all windows of this class.
std::function<void()>& ExitHandler() {
  static std::function<void()> handler;
  return handler;
}

// The label's text with its first "%s" replaced by the name; the text is never used as a format.
std::wstring FillName(const std::wstring& text, const std::wstring& name) {
  // With the text "Save %s now?" and the name "sky", at is 5: the first 5 characters, the name and
  // the text from character 7 on give "Save sky now?". A "%s" inside the name is left as it is,
  // because the result is not searched again.
  const std::size_t at = text.find(L"%s");
  if (at == std::wstring::npos) return text;
  return text.substr(0, at) + name + text.substr(at + 2);
}

}  // namespace

CBackgroundEditorMainWindow::CBackgroundEditorMainWindow() = default;

// The marks are keyed by raw canvas pointers and go before the canvases do. A canvas can be held
// by both m_Saved and m_Open, so this window's references to it end when the second of the two is
// cleared.
CBackgroundEditorMainWindow::~CBackgroundEditorMainWindow() {
  m_Modified.clear();
  m_Controls.fill(nullptr);
  m_CopiedPathName.clear();
  m_AnimationClipboard.reset();
  m_Saved.clear();
  m_Open.clear();
}

void CBackgroundEditorMainWindow::SetExitHandler(std::function<void()> handler) { ExitHandler() = std::move(handler); }

void CBackgroundEditorMainWindow::CallExitHandler() {
  // Calling an empty std::function throws, so the test makes Exit harmless when no handler is
  // installed.
  if (ExitHandler()) ExitHandler()();
}

// Stores the pointer without taking a reference: the widget must outlive its entry. Null is a
// valid value and means the layout lacks the control.
void CBackgroundEditorMainWindow::Bind(ControlKey key, wz::gui::CWidget* widget) { m_Controls[key] = widget; }

// Looks the id up on the tab pages and binds it as a T. MainPanel must be bound already, since the
// search starts from it.
template <class T>
void CBackgroundEditorMainWindow::BindInMainPanel(ControlKey key, const wchar_t* id) {
  wz::gui::CWidget* found = FindInMainPanel(id);
  // The cast yields null both for a missing control and for one of another class, so a layout
  // mistake of either kind is logged and bound as null instead of being used as the wrong type.
  T* typed = dynamic_cast<T*>(found);
  if (!typed)
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBackgroundEditorMainWindow: no control \"%s\" of its kind in main_panel", id);
  Bind(key, typed);
}

// Searches the pages in order and returns the first widget with that id, whatever its class. A
// second widget with the same id on a later page is not reached. Null when there is no main panel
// or no page has the id.
wz::gui::CWidget* CBackgroundEditorMainWindow::FindInMainPanel(const std::wstring& id) const {
  auto* tabs = Control<wz::gui::CTabWidget>(MainPanel);
  if (!tabs) return nullptr;
  // Stops at four pages or at the number the control really has, whichever is smaller.
  for (int page = 0; page < 4 && page < static_cast<int>(tabs->EnumPanels()); ++page) {
    const wz::gui::CWidget* content = tabs->GetPanelContent(page);
    if (!content) continue;
    if (wz::gui::CWidget* found = content->GetWidget(id, false)) return found;
  }
  return nullptr;
}

// ---- GUI build ----------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::Load(const wz::core::CSettingsGroup& element,
                                       const wz::core::CSettingsGroup& templates) {
  // The base class goes first because the lookups below search the children of the loaded window.
  wz::gui::CWindow::Load(element, templates);
  // Pointers and placement of an earlier load are dropped, so a control or element that the new
  // layout lacks does not keep its old value.
  m_Controls.fill(nullptr);
  m_Placement = Placement();
  // Without this element, present stays false and the sizes stay 0.
  if (const wz::core::CSettingsGroup* place = element.GetChildRef(L"background_widget", true)) {
    m_Placement.present = true;
    m_Placement.x = place->GetFloatValue(L"x");
    m_Placement.y = place->GetFloatValue(L"y");
    m_Placement.width = place->GetFloatValue(L"width");
    m_Placement.height = place->GetFloatValue(L"height");
    m_Placement.layer = place->GetIntValue(L"layer");
  }

  auto* panel = wz::gui::FindWidget<CPanelWidget>(this, L"panel_tools", false);
  Bind(PanelTools, panel);
  // These four are searched from the panel, so without it they stay null and the whole main panel
  // block below is passed over as well.
  if (panel) {
    Bind(MainPanel, wz::gui::FindWidget<wz::gui::CTabWidget>(panel, L"main_panel", false));
    Bind(RadioGroupTools, wz::gui::FindWidget<wz::gui::CRadioButtonGroupWidget>(panel, L"radio_group_tools", false));
    Bind(ListObjects, wz::gui::FindWidget<CListWidget>(panel, L"list_objects", false));
    Bind(ButtonExit, wz::gui::FindWidget<wz::gui::CButtonWidget>(panel, L"button_exit", false));
  }
  // Without the main panel, each binding below would fail and write its own error line. The test
  // passes over them together.
  if (Control<wz::gui::CTabWidget>(MainPanel)) {
    BindInMainPanel<CComboBoxWidget>(ListGroups, L"list_groups");
    BindInMainPanel<CListWidget>(ListImages, L"list_images");
    BindInMainPanel<wz::gui::CImageBoxWidget>(PreviewWindow, L"preview_window");
    // The order of these three counts: the resource list reads the selected group, and the preview
    // reads the selected resource. They need the three controls bound just above.
    FillGroupList();
    FillResourceList();
    UpdatePreview();
    using wz::gui::CButtonWidget;
    using wz::gui::CLabelWidget;
    BindInMainPanel<CEditWidget>(EditName, L"edit_name");
    BindInMainPanel<CEditWidget>(EditDescription, L"edit_description");
    BindInMainPanel<CEditWidget>(EditWidth, L"edit_width");
    BindInMainPanel<CEditWidget>(EditHeight, L"edit_height");
    BindInMainPanel<CEditWidget>(EditPositionX, L"edit_position_x");
    BindInMainPanel<CEditWidget>(EditPositionY, L"edit_position_y");
    BindInMainPanel<CEditWidget>(EditAngle, L"edit_angle");
    BindInMainPanel<CEditWidget>(EditLayer, L"edit_layer");
    BindInMainPanel<CEditWidget>(EditColorR, L"edit_color_r");
    BindInMainPanel<CEditWidget>(EditColorG, L"edit_color_g");
    BindInMainPanel<CEditWidget>(EditColorB, L"edit_color_b");
    BindInMainPanel<CEditWidget>(EditColorA, L"edit_color_a");
    BindInMainPanel<CCheckboxWidget>(CheckboxNoDrag, L"checkbox_no_drag");
    BindInMainPanel<CCheckboxWidget>(CheckFixEmiter, L"check_fix_emiter");
    BindInMainPanel<CCheckboxWidget>(CheckboxAdditive, L"checkbox_additive");
    BindInMainPanel<CButtonWidget>(ButtonRemoveObject, L"button_remove_object");
    BindInMainPanel<CButtonWidget>(ButtonTileObject, L"button_tile_object");
    BindInMainPanel<CComboBoxWidget>(ComboboxPath, L"combobox_path");
    BindInMainPanel<CCheckboxWidget>(CheckboxSnap, L"checkbox_snap");
    BindInMainPanel<CCheckboxWidget>(CheckboxVerticalFlip, L"checkbox_vertical_flip");
    BindInMainPanel<CCheckboxWidget>(CheckboxHorizontalFlip, L"checkbox_horizontal_flip");
    BindInMainPanel<CEditWidget>(EditBeginTime, L"edit_begin_time");
    BindInMainPanel<CButtonWidget>(ButtonLoad, L"button_load");
    BindInMainPanel<CButtonWidget>(ButtonSave, L"button_save");
    BindInMainPanel<CButtonWidget>(ButtonSaveAll, L"button_save_all");
    BindInMainPanel<CButtonWidget>(ButtonAddBackground, L"button_add_background");
    BindInMainPanel<CButtonWidget>(ButtonRemoveBackground, L"button_remove_background");
    BindInMainPanel<CEditWidget>(EditBackgroundName, L"edit_background_name");
    BindInMainPanel<CListWidget>(ListBackgrounds, L"list_backgrounds");
    BindInMainPanel<CCheckboxWidget>(CheckboxMaintainRatio, L"checkbox_maintain_ratio");
    BindInMainPanel<CCheckboxWidget>(CheckboxDragWithStates, L"checkbox_drag_with_states");
    BindInMainPanel<CComboBoxWidget>(ComboboxSettings, L"combobox_settings");
    // Needs ComboboxSettings, bound on the line before.
    FillSettingList();
    BindInMainPanel<CButtonWidget>(ButtonInsertKeypoint, L"button_insert_keypoint");
    BindInMainPanel<CButtonWidget>(ButtonRemoveKeypoint, L"button_remove_keypoint");
    BindInMainPanel<CCheckboxWidget>(CheckboxInterpolateAnimation, L"checkbox_interpolate_animation");
    BindInMainPanel<CButtonWidget>(ButtonPlay, L"button_play");
    BindInMainPanel<CButtonWidget>(ButtonPlayAll, L"button_play_all");
    BindInMainPanel<CButtonWidget>(ButtonStop, L"button_stop");
    BindInMainPanel<CButtonWidget>(ButtonPause, L"button_pause");
    BindInMainPanel<CComboBoxWidget>(ComboboxAnimbehavior, L"combobox_animbehavior");
    BindInMainPanel<CEditWidget>(EditPathName, L"edit_path_name");
    BindInMainPanel<CCheckboxWidget>(CheckboxLockPath, L"checkbox_lock_path");
    BindInMainPanel<CCheckboxWidget>(CheckboxLinePath, L"checkbox_line_path");
    BindInMainPanel<CButtonWidget>(ButtonCopyAnimation, L"button_copy_animation");
    BindInMainPanel<CButtonWidget>(ButtonPasteAnimation, L"button_paste_animation");
    BindInMainPanel<CButtonWidget>(ButtonInsertPathPoint, L"button_insert_path_point");
    BindInMainPanel<CButtonWidget>(ButtonDeletePathPoint, L"button_delete_path_point");
    BindInMainPanel<CLabelWidget>(LabelKeyPointCurPos, L"label_key_point_cur_pos");
    BindInMainPanel<CLabelWidget>(LabelLeftKeyPointPos, L"label_left_key_point_pos");
    BindInMainPanel<CLabelWidget>(LabelRightKeyPointPos, L"label_right_key_point_pos");
    BindInMainPanel<CEditWidget>(EditKeyPointNewPos, L"edit_key_point_new_pos");
    BindInMainPanel<CCheckboxWidget>(CheckboxShowPaths, L"checkbox_show_paths");
    // The path-point buttons start disabled, which matches tool 0 checked below; ShowToolState
    // governs them once the tool changes.
    for (ControlKey key : {ButtonInsertPathPoint, ButtonDeletePathPoint})
      if (m_Controls[key]) m_Controls[key]->AddFlags(FlagDisabled);
    if (auto* tools = Control<wz::gui::CRadioButtonGroupWidget>(RadioGroupTools)) tools->Check(0);
  }
  // Stands outside the block because Control gives null for an unbound key, so no main panel is
  // needed for the test itself.
  if (auto* showPaths = Control<CCheckboxWidget>(CheckboxShowPaths)) showPaths->Check(true, true);
}

// ---- input --------------------------------------------------------------------------------------

bool CBackgroundEditorMainWindow::OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  // A character that a control has used goes no further, so it cannot also start a path command.
  if (wz::gui::CBaseWindow::OnChar(ch, keyFlags, keyData, broadcast)) return true;
  if (!(keyFlags & kModifierControl)) return false;
  // An edit with the keyboard focus copies and pastes its own text on the key itself: a path is
  // neither copied nor pasted then.
  if (dynamic_cast<CEditWidget*>(GetFocusedWidget())) return false;
  // With Ctrl held, a letter arrives as its control character, its place in the alphabet: C is 3
  // and V, tested below, is 22.
  if (ch == 3) {
    CopyPathName();
    return true;
  }
  if (ch == 22) {
    PastePath();
    return true;
  }
  return false;
}

// Routes keys in a fixed order: an open dialog, then the base class, then the editor's own
// shortcuts. While a dialog is open, Insert and Delete do nothing to the background behind it.
bool CBackgroundEditorMainWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (wz::gui::CBaseWindow* dialog = GetChildWindow()) {
    // The action may close the dialog and release it. This reference keeps the object alive until
    // the call has returned.
    const wz::gui::CBaseWindowPtrT hold(dialog);
    if (key == kKeyEnter) {
      dialog->OnChildAction(L"key_down_enter", nullptr);
      return true;
    }
    if (key == kKeyEscape) {
      dialog->OnChildAction(L"key_down_escape", nullptr);
      return true;
    }
    return false;
  }
  // The focused control gets the key first, so a Delete it uses for its text does not also remove
  // an object.
  if (wz::gui::CBaseWindow::OnKeyDown(key, keyFlags, keyData, broadcast)) return true;
  if (key == kKeyInsert) {
    InsertKeyPoint();
    return true;
  }
  // A selected object takes precedence over a selected path: with both selected, the first Delete
  // asks about the object.
  if (key == kKeyDelete && m_Current) {
    if (m_Current->GetSelectedObject()) {
      RemoveSelectedObject();
      return true;
    }
    if (m_Current->GetPathEditor() && m_Current->GetPathEditor()->GetSelectedPath()) {
      DeleteSelectedPath();
      return true;
    }
  }
  return false;
}

bool CBackgroundEditorMainWindow::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_PanelDragging && m_Controls[PanelTools]) {
    // The offset is worked out from the start of the drag, not from the previous move, so no error
    // builds up. A panel at (100, 50) grabbed with the mouse at (300, 200) stands at (110, 45)
    // once the mouse is at (310, 195).
    const Vector<float> moved = m_DragStartOffset + Vector<float>(static_cast<float>(pos.X - m_DragStartMouse.X),
                                                                  static_cast<float>(pos.Y - m_DragStartMouse.Y));
    m_Controls[PanelTools]->SetOffset(moved.X, moved.Y);
  }
  return wz::gui::CBaseWindow::OnMouseMove(pos, keyFlags, broadcast);
}

// Decides who gets a press: an open dialog through the base class, else the tool panel when the
// point lies on it, else the current canvas. A disabled panel does not stand in the way, and the
// press goes to the canvas.
bool CBackgroundEditorMainWindow::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (GetChildWindow()) return wz::gui::CBaseWindow::OnMouseDown(pos, button, keyFlags, broadcast);
  auto* panel = Control<CPanelWidget>(PanelTools);
  if (panel && !(panel->GetFlags() & FlagDisabled) &&
      panel->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y))) {
    // A broadcast press over the panel is taken here and neither reaches the panel nor starts a
    // drag.
    if (broadcast) return true;
    // The panel's controls get the press first, in the panel's own coordinates. A drag starts only
    // when none of them used it and the panel may be moved, so pressing a button does not pull the
    // panel along.
    if (!panel->OnMouseDown(panel->AdaptPos(pos), button, keyFlags, false) && panel->IsMovable()) {
      m_PanelDragging = true;
      m_DragStartOffset = panel->GetOffset();
      m_DragStartMouse = pos;
    }
    // Reported as handled even when nothing on the panel used it, so a click on the panel does not
    // act on the canvas beneath.
    return true;
  }
  if (!m_Current) return false;
  return m_Current->OnMouseDown(m_Current->AdaptPos(pos), button, keyFlags, broadcast);
}

// Does nothing unless a drag is running, so OnMouseUp can call it for every release. It places the
// panel from the release position, since the last move may have been reported elsewhere.
void CBackgroundEditorMainWindow::EndPanelDrag(const Vector<int>& pos) {
  if (!m_PanelDragging) return;
  if (m_Controls[PanelTools]) {
    const Vector<float> moved = m_DragStartOffset + Vector<float>(static_cast<float>(pos.X - m_DragStartMouse.X),
                                                                  static_cast<float>(pos.Y - m_DragStartMouse.Y));
    m_Controls[PanelTools]->SetOffset(moved.X, moved.Y);
  }
  // Cleared even when the panel is not bound, so the drag cannot outlast the button.
  m_PanelDragging = false;
}

bool CBackgroundEditorMainWindow::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // The drag ends before the base class passes the release on, so handlers it reaches already see
  // the panel at rest.
  EndPanelDrag(pos);
  return wz::gui::CBaseWindow::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CBackgroundEditorMainWindow::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  return wz::gui::CBaseWindow::OnDoubleClick(pos, keyFlags, broadcast);
}

void CBackgroundEditorMainWindow::DoDraw(wz::graphics::CRenderer& renderer) { wz::gui::CWindow::DoDraw(renderer); }

void CBackgroundEditorMainWindow::DoUpdate() {
  wz::gui::CWindow::DoUpdate();
  // However many changes set the mark since the last update, the object list is refilled once.
  if (m_ListsDirty) {
    FillObjectList();
    m_ListsDirty = false;
  }
}

// ---- dispatch -----------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // A null sender would equal each unbound control, as those are null in m_Controls too, and an
  // action without a sender would then run commands of missing buttons.
  if (!sender) return;
  // True when the action comes from that control and has that name. An unbound key cannot match,
  // because the sender is not null here.
  const auto is = [&](ControlKey key, const wchar_t* name) { return sender == m_Controls[key] && action == name; };
  // The edits and check boxes of the object and path panels, each with a rule of its own.
  static constexpr ControlKey kEdits[] = {EditName,   EditPathName, EditDescription, EditLayer,     EditPositionX,
                                          EditPositionY, EditAngle, EditWidth,       EditHeight,    EditColorR,
                                          EditColorG, EditColorB,   EditColorA,      EditBeginTime, EditKeyPointNewPos};
  // The boxes for ratio, dragging with states and showing paths are not in this table: their
  // branches below set a canvas option directly, without ApplyCheck.
  static constexpr ControlKey kChecks[] = {CheckFixEmiter, CheckboxVerticalFlip, CheckboxHorizontalFlip,
                                           CheckboxAdditive, CheckboxInterpolateAnimation, CheckboxSnap,
                                           CheckboxLockPath, CheckboxLinePath, CheckboxNoDrag};
  // Returns the key of the sender within the table, or ControlCount when it is not there.
  // ControlCount is no control's key, so it can serve as "none".
  const auto keyIn = [&](const auto& keys) {
    for (ControlKey key : keys)
      if (sender == m_Controls[key]) return key;
    return ControlCount;
  };
  const ControlKey edit = keyIn(kEdits);
  const ControlKey check = keyIn(kChecks);
  if (is(ListGroups, L"line_selected")) {
    // The list must be refilled before the preview and the brush, which both read its selected
    // line.
    FillResourceList();
    UpdatePreview();
    UpdateBrush();
  } else if (is(ListImages, L"line_selected")) {
    UpdatePreview();
    UpdateBrush();
  } else if (is(ListObjects, L"line_selected")) {
    SelectObjectAtLine();
  } else if (is(EditBackgroundName, L"lost_focus")) {
    // A focus change without an edit leaves the background unmarked.
    if (m_Current && Control<CEditWidget>(EditBackgroundName)->GetText() != m_Current->GetName()) {
      // The canvas has its new name before the list is refilled, and the mark is set before
      // UpdateBackgroundList runs, so the list shows both.
      m_Current->SetName(Control<CEditWidget>(EditBackgroundName)->GetText());
      FillBackgroundList();
      // The refilled list shows the marks of every background again and keeps its line.
      m_Modified[m_Current] = true;
      UpdateBackgroundList();
      // The line is chosen by the canvas's place in m_Open, not by its name, so two backgrounds
      // with equal names are not confused.
      if (auto* list = Control<CListWidget>(ListBackgrounds)) list->SelectLine(IndexOf(m_Current), false);
    }
  } else if (edit != ControlCount) {
    // A value is applied when the edit loses the focus, not at each typed character, so a
    // half-typed number is not taken. Other actions of an edit end here without effect.
    if (action == L"lost_focus") ApplyEdit(edit);
  } else if (check != ControlCount) {
    if (action == L"check_changed") ApplyCheck(check);
  } else if (is(CheckboxMaintainRatio, L"check_changed")) {
    // This option and the next two go to the current canvas without setting the modified mark.
    if (m_Current) m_Current->SetKeepRatio(Control<CCheckboxWidget>(CheckboxMaintainRatio)->IsChecked());
  } else if (is(CheckboxDragWithStates, L"check_changed")) {
    if (m_Current) m_Current->SetDragWithStates(Control<CCheckboxWidget>(CheckboxDragWithStates)->IsChecked());
  } else if (is(CheckboxShowPaths, L"check_changed")) {
    if (m_Current) m_Current->SetShowPaths(Control<CCheckboxWidget>(CheckboxShowPaths)->IsChecked());
  } else if (is(ButtonInsertKeypoint, L"pressed")) {
    InsertKeyPoint();
  } else if (is(ButtonRemoveKeypoint, L"pressed")) {
    if (m_Current) {
      m_Current->RemoveKeyPoint();
      MarkModified();
    }
  } else if (is(ButtonCopyAnimation, L"pressed")) {
    CopyAnimation();
  } else if (is(ButtonPasteAnimation, L"pressed")) {
    PasteAnimation();
  } else if (is(ButtonPlay, L"pressed")) {
    // The four playback commands act on the current canvas and leave the modified mark alone.
    if (m_Current) m_Current->PlaySelected();
  } else if (is(ButtonPlayAll, L"pressed")) {
    if (m_Current) m_Current->PlayAll();
  } else if (is(ButtonStop, L"pressed")) {
    if (m_Current) m_Current->StopAll();
  } else if (is(ButtonPause, L"pressed")) {
    if (m_Current) m_Current->PauseAll();
  } else if (is(ButtonRemoveObject, L"pressed")) {
    RemoveSelectedObject();
  } else if (is(ButtonTileObject, L"pressed")) {
    TileSelectedObject();
  } else if (is(ButtonInsertPathPoint, L"pressed")) {
    InsertPathPoint();
  } else if (is(ButtonDeletePathPoint, L"pressed")) {
    DeletePathPoint();
  } else if (is(ComboboxAnimbehavior, L"line_selected")) {
    OnBehaviorLineSelected();
  } else if (is(ComboboxPath, L"line_selected")) {
    OnPathLineSelected();
  } else if (is(RadioGroupTools, L"change_checked")) {
    OnToolChecked();
  } else if (is(ComboboxSettings, L"line_selected")) {
    OnSettingSelected();
  } else if (is(ButtonLoad, L"pressed")) {
    ReadBackgrounds();
  } else if (is(ButtonSave, L"pressed")) {
    SaveBackgroundList();
  } else if (is(ButtonSaveAll, L"pressed")) {
    SaveAllBackgrounds();
  } else if (is(ButtonAddBackground, L"pressed")) {
    AddBackground();
  } else if (is(ButtonRemoveBackground, L"pressed")) {
    RemoveBackground();
  } else if (is(ListBackgrounds, L"line_selected")) {
    OnBackgroundLineSelected();
  } else if (is(ButtonExit, L"pressed")) {
    Exit();
  } else if (m_Current && sender == m_Current) {
    // Only the current canvas is listened to. A report from another open one is dropped, so it
    // cannot change the panels or mark the wrong background.
    DispatchCanvasAction(action);
  }
}

// Turns a report of the current canvas into updates of the lists, panels and marks. The caller has
// checked that m_Current is set, and the code here relies on it.
void CBackgroundEditorMainWindow::DispatchCanvasAction(const std::wstring& action) {
  if (action == L"on_select_object") OnObjectSelected();
  if (action == L"on_select_path_point") UpdatePathPanel();
  if (action == L"add_path" || action == L"delete_path") FillPathList();
  if (action == L"on_change_object") {
    // A real change marks the background and refreshes the panel, while "on_show_object" below
    // asks for the refresh alone.
    MarkModified();
    UpdatePropertyPanel();
  }
  if (action == L"on_show_object") UpdatePropertyPanel();
  if (action == L"on_add_object" || action == L"on_remove_object") {
    MarkModified();
    // Tiling can add up to kMaxTileCopies objects, and a refill for each would rebuild the list up
    // to 10000 times. The modified mark is still set for each copy.
    if (!m_Tiling) FillObjectList();
  }
  if (action == L"on_change_tool") {
    // Here the canvas has changed its tool by itself and the radio buttons follow it. The other
    // direction, a click on a button, goes through OnToolChecked.
    if (auto* tools = Control<wz::gui::CRadioButtonGroupWidget>(RadioGroupTools)) tools->Check(m_Current->GetTool());
    ShowToolState();
  }
  if (action == L"on_change_key_point") UpdateKeyPointPanel();
  if (action == L"on_select_simple_animation") {
    const CBackgroundObjectControl* selected = m_Current->GetSelectedObject();
    // Stays null when no object is selected or the object has no current segment; the check box
    // then keeps its state.
    const SimpleAnimation* segment = selected ? selected->GetCurrentSegment() : nullptr;
    // The flag belongs to the key state the segment starts from, so the box shows whether the
    // motion leaving that state is interpolated.
    if (segment && segment->GetFirst()) SetChecked(CheckboxInterpolateAnimation, segment->GetFirst()->IsBeginAnimation());
  }
  if (action == L"on_click_object") {
    // Takes the focus off the controls, first inside the main panel and then in this window.
    // OnChar refuses to copy or paste a path while an edit has the focus, so a click on an object
    // makes those keys available again.
    if (m_Controls[MainPanel]) m_Controls[MainPanel]->SetChildFocused(nullptr);
    SetChildFocused(nullptr);
  }
}

// Treats the line number as an index into the canvas's objects, so FillObjectList has to list them
// in that same order, without gaps.
void CBackgroundEditorMainWindow::SelectObjectAtLine() {
  auto* list = Control<CListWidget>(ListObjects);
  if (!m_Current || !list) return;
  const int line = list->GetSelectedLine();
  const CBackgroundWidget::Objects& objects = m_Current->GetObjects();
  // The list may be older than the objects, for instance while a refill waits for DoUpdate, so a
  // line past the end is ignored. -1 means no line is selected.
  if (line < 0 || line >= static_cast<int>(objects.size())) return;
  m_Current->Select(objects[static_cast<std::size_t>(line)].get());
}

// ---- commands the keys reach --------------------------------------------------------------------

void CBackgroundEditorMainWindow::RemoveSelectedObject() {
  // Tested before the dialog, so the user is not asked about nothing.
  if (!m_Current || !m_Current->GetSelectedObject()) return;
  if (ShowModalDialog(L"dialog_remove_object") == 0) return;
  // The canvas is tested again because the modal dialog ran in between and the state may have
  // changed. The mark is set only when an object was really removed.
  if (m_Current && m_Current->RemoveSelectedObject()) {
    MarkModified();
    // The canvas drops its selection without a report: the panel must not show the removed object.
    UpdatePropertyPanel();
    UpdatePathPanel();
  }
}

// ---- dialogs ------------------------------------------------------------------------------------

int CBackgroundEditorMainWindow::ShowModalDialog(const std::wstring& id) { return RunDialog(id, nullptr); }

// Builds a fresh window from its "GUI" element for each question, lets prepare alter it, centres
// it and runs it until it ends. Because the window is new each time, a text changed by prepare
// does not carry over to the next question.
int CBackgroundEditorMainWindow::RunDialog(const std::wstring& id,
                                           const std::function<void(wz::gui::CWindow&)>& prepare) {
  const wz::core::CSettingsGroup* element =
      wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", id, true);
  // A missing window counts as a refusal: an object is not removed, and the question on exit gets
  // ExitCancel, which is 0 too.
  if (!element) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBackgroundEditorMainWindow: no window \"%s\" in GUI; taken as no", id.c_str());
    return 0;
  }
  // This reference keeps the dialog alive until DoModal has returned its result.
  const wz::gui::CWindowPtrT dialog(new wz::gui::CWindow());
  dialog->Load(*element, wz::core::GetGuiTemplates());
  // Runs after Load, when the labels exist, and before UpdateLayout, so that the layout and the
  // centring below take the changed text into account.
  if (prepare) prepare(*dialog);
  dialog->UpdateLayout();
  const wz::gui::CBaseWidget* over = m_Current ? static_cast<const wz::gui::CBaseWidget*>(m_Current) : this;
  // The canvas's offset counts within this window. When the window itself is the area to centre
  // over, the origin is (0, 0).
  const Vector<float> origin = m_Current ? m_Current->GetOffset() : Vector<float>();
  // The middle of the area less half the dialog. For a canvas at (200, 0) of 800 by 600 and a
  // dialog of 300 by 200 this gives (200 + 400 - 150, 0 + 300 - 100), which is (450, 200).
  const Vector<float> at = origin + over->GetSize() / 2.0f - dialog->GetSize() / 2.0f;
  dialog->SetOffset(at.X, at.Y);
  return DoModal(dialog);
}

// The result is one of the ExitAnswer values. The lambda may capture the name by reference,
// because RunDialog calls it before it returns.
int CBackgroundEditorMainWindow::AskSaveBeforeExit() {
  const std::wstring name = m_Current ? m_Current->GetName() : std::wstring();
  return RunDialog(L"dialog_save_before_exit", [&](wz::gui::CWindow& dialog) {
    // A layout without this label still asks its question, just without the name in it.
    if (auto* label = dynamic_cast<wz::gui::CLabelWidget*>(dialog.GetWidget(L"label_question", true)))
      label->SetText(FillName(label->GetText(), name));
  });
}

// The dialog's result is dropped, since this is a message and not a question.
void CBackgroundEditorMainWindow::ReportCannotSave() { ShowModalDialog(L"dialog_cannot_save_backgrounds"); }

}  // namespace q5::bge
