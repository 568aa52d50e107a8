/*
 * Edits a set of selected controls live and can put them back. The loader binds the widgets, fills
 * the path list and then shows the values the controls share. After that, widget notifications
 * drive the work: a commit goes through the controls' own setters, and fields are read back from
 * the controls instead of trusting what was typed. A rewrite counter keeps the dialog from
 * reacting to its own writes. Copies taken at construction stay parallel to the control list, so
 * cancelling can assign them back by index.
 */
#include "editors/level/dialogs/ObjectsChangeDialog.h"

#include <algorithm>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/objects/ImageControl.h"
#include "editors/level/objects/LayerList.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/objects/LightControl.h"
#include "editors/level/objects/SelectionValues.h"
#include "editors/level/objects/SpecialObjectControl.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/WindowHelpers.h"

namespace q5::le {

namespace {

// The order must match the Edits enum, since widgets are picked by index. Alpha to blue stay
// adjacent and in channel order, so EditAlpha + channel finds a colour field: channel 2 is index 3
// + 2 = 5, EditGreen, bound to "edit_green".
const wchar_t* const kEditIds[] = {L"edit_id",    L"edit_x",     L"edit_y",    L"edit_alpha",
                                   L"edit_red",   L"edit_green", L"edit_blue"};
const wchar_t* const kSliderIds[] = {L"slider_alpha", L"slider_red", L"slider_green", L"slider_blue"};
const wchar_t* const kComboIds[] = {L"combo_paths"};
const wchar_t* const kCheckIds[] = {L"check_snap"};
const wchar_t* const kSizeEditIds[] = {L"edit_width", L"edit_height", L"edit_angle"};

constexpr float kChannelScale = 255.0f;

// Channel i (alpha, red, green, blue) of the control's colour.
int Channel(const CControl& control, int channel) {
  const wz::graphics::Color c = control.GetColor();
  switch (channel) {
    case 0:
      return c.a;
    case 1:
      return c.r;
    case 2:
      return c.g;
    default:
      return c.b;
  }
}

// The control's colour with channel i replaced, its other channels read from it now.
void SetChannel(CControl& control, int channel, int value) {
  const wz::graphics::Color c = control.GetColor();
  // Only the matching argument takes the new value. With alpha 255, red 1, green 2, blue 3,
  // channel 2 and value 10 the call becomes MakeColor(255, 1, 10, 3). A channel outside 0 to 3
  // sets the same colour again.
  control.SetColor(MakeColor(channel == 0 ? value : c.a, channel == 1 ? value : c.r, channel == 2 ? value : c.g,
                             channel == 3 ? value : c.b));
}

float GetX(const CControl& c) { return c.GetPosition().X; }
float GetY(const CControl& c) { return c.GetPosition().Y; }
float GetWidth(const CControl& c) { return c.GetSize().X; }
float GetHeight(const CControl& c) { return c.GetSize().Y; }
float GetDegrees(const CControl& c) { return ConvertAngle(c.GetAngle(), true); }
bool GetSnap(const CControl& c) { return c.IsSnap(); }

// A control's state pushed again through its own setters, so what hangs on them follows (a
// group's members, the record of a control restored through its common part only). Each value is
// the one it already holds, so nothing else moves.
void ReapplyState(CControl& control) {
  // Size, position and id are copied out before the first setter runs, so no setter can alter what
  // a later one is given.
  const CControl::Vec size = control.GetSize();
  const CControl::Vec position = control.GetPosition();
  const std::wstring id = control.GetId();
  control.SetSize(size.X, size.Y);
  control.SetAngle(control.GetAngle());
  control.SetColor(control.GetColor());
  control.SetPosition(position.X, position.Y);
  control.SetId(id);
}

// After a control was assigned its saved copy. A concrete kind's assignment restored it whole.
template <class T>
void AfterRestore(T&) {}
// A group's members hang on its placement and colour.
void AfterRestore(CGroupControl& group) { ReapplyState(group); }
// Assigned through the common part only: the kind's own state follows through the setters.
void AfterRestore(CControl& control) { ReapplyState(control); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The main window as owner

void CEditorDialogOwner::RefreshSelectionFrame() {
  const auto& tools = m_Window.GetTools();
  const auto found = tools.find(CLevelEditorMainWindow::ToolSelectControl);
  if (found == tools.end()) return;
  if (auto* select = dynamic_cast<CLevelEditorMainWindow::CToolSelectControl*>(found->second.get())) select->FitFrame();
}

// ---------------------------------------------------------------------------------------------
// Loading and showing

void LoadObjectsDialog(CObjectsDialog& dialog, const std::wstring& windowId, const wz::gui::CBaseWindow& parent) {
  dialog.Load(wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id", windowId, true),
              wz::core::GetGuiTemplates());
  // The lines must exist before the refresh, which selects the line of the shared path. Both steps
  // need the widgets bound by Load; without them they return and show nothing.
  dialog.FillPathList();
  dialog.RefreshFromSelection();
  dialog.UpdateLayout();
  // Sizes are read after the layout pass. A parent 800 wide and a dialog 300 wide give an offset
  // of 250; a dialog 1000 wide gives -100.
  const wz::misc::Vector<float> outer = parent.GetSize();
  const wz::misc::Vector<float> inner = dialog.GetSize();
  dialog.SetOffset((outer.X - inner.X) / 2.0f, (outer.Y - inner.Y) / 2.0f);
}

void LoadObjectsDialog(const CObjectsDialogPtrT& dialog, const std::wstring& windowId,
                       const wz::gui::CBaseWindow& parent) {
  if (dialog) LoadObjectsDialog(*dialog, windowId, parent);
}

int ShowObjectsDialog(const CObjectsDialogPtrT& dialog, const std::wstring& windowId, wz::gui::CBaseWindow& parent) {
  if (!dialog) return 0;
  // The parameter refers to the caller's own pointer, which may be reset while the modal loop
  // runs. This copy keeps the dialog alive until DoModal has returned.
  const CObjectsDialogPtrT held = dialog;
  LoadObjectsDialog(*held, windowId, parent);
  return parent.DoModal(held);
}

// ---------------------------------------------------------------------------------------------
// CMinimalObjectsChangeDialog

template <class T>
CMinimalObjectsChangeDialog<T>::CMinimalObjectsChangeDialog(IObjectsDialogOwner* owner, const ControlsT& controls,
                                                            const CLayerList* layers,
                                                            const q5::CPathEditorControlPtrT& pathEditor)
    : m_Owner(owner), m_Controls(controls), m_Layers(layers), m_PathEditor(pathEditor) {
  // Null entries would be read unchecked everywhere: the dialog edits only real controls.
  m_Controls.erase(std::remove(m_Controls.begin(), m_Controls.end(), nullptr), m_Controls.end());
  // The copies are made after the null entries are gone, so m_Saved[i] belongs to m_Controls[i],
  // as OnCancel relies on. With T = CControl a copy holds only the common part of a more specific
  // control, hence the extra step after a restore.
  m_Saved.reserve(m_Controls.size());
  for (T* control : m_Controls) m_Saved.push_back(*control);
}

// Defined here because the header only forward declares the control kinds, and destroying the
// vector of saved copies needs the complete type.
template <class T>
CMinimalObjectsChangeDialog<T>::~CMinimalObjectsChangeDialog() = default;

template <class T>
void CMinimalObjectsChangeDialog<T>::Load(const wz::core::CSettingsGroup& element,
                                          const wz::core::CSettingsGroup& templates) {
  CPropDialog::Load(element, templates);
  wz::gui::FindWidgets(m_Edits, EditCount, this, kEditIds);
  wz::gui::FindWidgets(m_Sliders, SliderCount, this, kSliderIds);
  wz::gui::FindWidgets(m_Combos, 1, this, kComboIds);
  wz::gui::FindWidgets(m_Checks, 1, this, kCheckIds);
}

template <class T>
void CMinimalObjectsChangeDialog<T>::RefreshFromSelection() {
  // The writes below may notify the dialog; while the counter is above zero OnChildAction drops
  // such notifications, so showing a value can't commit it. It is a count and not a flag because
  // ShowChannelSlider and ShowChannelEdit open their own scopes inside this one.
  CRewrite rewrite(*this);
  if (m_Edits.size() < EditCount) return;  // not loaded
  if (wz::gui::CEditWidget* id = m_Edits[EditId].get()) {
    if (m_Controls.size() == 1) {
      RefreshEditText(id, m_Controls.front()->GetId());
    } else {
      id->SetText(L"multiple objects");
      id->AddFlags(wz::gui::CBaseWidget::FlagDisabled);
    }
  }
  RefreshEditText(m_Edits[EditX].get(), GetCommonValueText(m_Controls, GetX, std::wstring()));
  RefreshEditText(m_Edits[EditY].get(), GetCommonValueText(m_Controls, GetY, std::wstring()));
  for (int channel = 0; channel < SliderCount; ++channel) ShowChannelSlider(channel);
  for (int channel = 0; channel < SliderCount; ++channel) ShowChannelEdit(channel);
  if (wz::gui::CComboBoxWidget* paths = m_Combos[0].get()) SelectCommonPath(m_Controls, *paths);
  // This changes the control and not only the fields, so merely opening the dialog can bind a
  // path. The saved copies date from the constructor, before this happens.
  if (m_Controls.size() == 1 && !m_Controls.front()->GetPath() && m_PathEditor && !m_PathEditor->GetPaths().empty())
    m_Controls.front()->SetPath(m_PathEditor->GetPaths().front());
  if (wz::gui::CCheckboxWidget* snap = m_Checks[0].get()) {
    // The fallback -1 is no flag value, so one int tells three cases apart: 1 when all controls
    // snap, 0 when none does, -1 when they differ.
    const int common = GetCommonValue(m_Controls, GetSnap, -1);
    if (common < 0) {
      snap->SetUnspecifiedState();
    } else {
      snap->Check(common != 0, false);
    }
  }
}

template <class T>
void CMinimalObjectsChangeDialog<T>::FillPathList() {
  CRewrite rewrite(*this);
  wz::gui::CComboBoxWidget* paths = m_Combos.empty() ? nullptr : m_Combos[0].get();
  if (!paths) return;
  // Cleared before the path editor is tested, so a dialog without one shows an empty list. Null
  // paths get no line, so a line number need not equal the path's index; ChangePath looks the path
  // up by name for that reason.
  paths->ClearLines();
  if (!m_PathEditor) return;
  for (const q5::CPathEditorPtrT& path : m_PathEditor->GetPaths())
    if (path) paths->AddLine(path->GetPath().GetName());
}

template <class T>
void CMinimalObjectsChangeDialog<T>::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CPropDialog::OnChildAction(action, sender);
  // The sender is not null past this point, so it can't match the null entry of a widget the
  // layout lacks. That is why the handlers dereference their widget without a test. The size check
  // covers the time before Load, when the vectors are empty.
  if (IsRewriting() || !sender || m_Edits.size() < EditCount) return;
  if (action == L"lost_focus") {
    if (sender == m_Edits[EditId].get()) {
      ChangeId();
    } else if (sender == m_Edits[EditX].get()) {
      // Each control keeps its own Y, read at the moment of the call. With controls at (10, 5) and
      // (20, 8), typing 15 asks for (15, 5) and (15, 8).
      ApplyEditValue<float>(
          *m_Edits[EditX], m_Controls, [](T& c, float v) { c.SetPosition(v, c.GetPosition().Y); }, GetX);
      RefreshSelectionFrame();
    } else if (sender == m_Edits[EditY].get()) {
      ApplyEditValue<float>(
          *m_Edits[EditY], m_Controls, [](T& c, float v) { c.SetPosition(c.GetPosition().X, v); }, GetY);
      RefreshSelectionFrame();
    } else {
      for (int channel = 0; channel < SliderCount; ++channel) {
        if (sender == m_Edits[EditAlpha + channel].get()) {
          ApplyChannelEdit(channel);
          break;
        }
      }
    }
  } else if (action == L"value_changed") {
    for (int channel = 0; channel < SliderCount; ++channel) {
      if (sender == m_Sliders[channel].get()) {
        ApplyChannelSlider(channel);
        break;
      }
    }
  } else if (action == L"check_changed" && sender == m_Checks[0].get()) {
    ChangeSnap();
  } else if (action == L"line_selected" && sender == m_Combos[0].get()) {
    ChangePath();
  }
}

template <class T>
void CMinimalObjectsChangeDialog<T>::OnCancel() {
  // The base runs first because a focused edit may still commit during it; copies restored earlier
  // would be overwritten by that commit.
  CPropDialog::OnCancel();
  const std::size_t count = std::min(m_Controls.size(), m_Saved.size());
  for (std::size_t i = 0; i < count; ++i) {
    *m_Controls[i] = m_Saved[i];
    // For the concrete kinds the empty template is an exact match and beats the conversion to
    // CControl&. For CGroupControl and CControl themselves the plain overloads win over the
    // template and reapply the state.
    AfterRestore(*m_Controls[i]);
  }
  RefreshSelectionFrame();
}

template <class T>
void CMinimalObjectsChangeDialog<T>::RefreshSelectionFrame() {
  if (m_Owner) m_Owner->RefreshSelectionFrame();
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ChangeId() {
  wz::gui::CEditWidget& edit = *m_Edits[EditId];
  if (m_Controls.size() != 1) return;
  T& control = *m_Controls.front();
  std::wstring text = edit.GetText();
  // An unchanged id must leave here: the control is itself in the layers, so the lookup below
  // would report its own id as taken.
  if (text == control.GetId()) return;
  bool valid = ValidateId(this, text, L"dialog_object_id_empty", L"dialog_incorrect_characters", std::wstring());
  if (valid && m_Layers && !m_Layers->IsObjectIdUnused(text)) {
    wz::gui::ModalWindow(L"dialog_object_id_already_used", this);
    valid = false;
  }
  // Both results take the same way out. Renaming "lamp" to "lamp-2" fails on the hyphen, so text
  // becomes "lamp" again and the control and the edit get the old id; "lamp 2", if unused, goes to
  // both.
  if (!valid) text = control.GetId();
  control.SetId(text);
  CRewrite rewrite(*this);
  edit.SetText(text);
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ChangeSnap() {
  wz::gui::CCheckboxWidget& check = *m_Checks[0];
  const bool snap = check.IsChecked();
  for (T* control : m_Controls) control->SetSnap(snap);
  {
    CRewrite rewrite(*this);
    check.Check(GetCommonValue(m_Controls, GetSnap, false), false);
  }
  // Positions are settled first, as a newly snapped control may move onto its path; only then do
  // the fields and the frame read the coordinates.
  ReplaceOnPaths();
  RefreshFromSelection();
  RefreshSelectionFrame();
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ChangePath() {
  wz::gui::CComboBoxWidget& combo = *m_Combos[0];
  const int line = combo.GetSelectedLine();
  if (line < 0) return;
  const q5::CPathEditorPtrT path =
      m_PathEditor ? m_PathEditor->FindPath(combo.GetLine(static_cast<unsigned>(line))) : q5::CPathEditorPtrT();
  for (T* control : m_Controls) control->SetPath(path);
  ReplaceOnPaths();
  // The call is virtual, so in CObjectsChangeDialog it renews the size and angle fields too.
  RefreshFromSelection();
  RefreshSelectionFrame();
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ReplaceOnPaths() {
  for (T* control : m_Controls) {
    const CControl::Vec position = control->GetPosition();
    control->SetPosition(position.X, position.Y);
  }
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ApplyChannelEdit(int channel) {
  // SetChannel reads the other channels from each control in turn, so typing a red value leaves
  // differing greens as they are. The slider then follows through ShowChannelSlider.
  ApplyEditValue<int>(
      *m_Edits[EditAlpha + channel], m_Controls, [channel](T& c, int v) { SetChannel(c, channel, v); },
      [channel](const T& c) { return Channel(c, channel); });
  ShowChannelSlider(channel);
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ApplyChannelSlider(int channel) {
  ApplySliderValue(
      *m_Sliders[channel], kChannelScale, m_Controls, [channel](T& c, int v) { SetChannel(c, channel, v); },
      [channel](const T& c) { return Channel(c, channel); });
  ShowChannelEdit(channel);
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ShowChannelSlider(int channel) {
  wz::gui::CSliderWidget* slider = m_Sliders[channel].get();
  if (!slider) return;
  CRewrite rewrite(*this);
  // Differing controls give 0, which is also a real channel value, so the slider alone can't tell
  // the two cases apart; the channel's edit is empty when they differ.
  const float common = GetCommonValue(m_Controls, [channel](const T& c) { return Channel(c, channel); }, 0.0f);
  slider->SetValue(common * kChannelFactor, false);
}

template <class T>
void CMinimalObjectsChangeDialog<T>::ShowChannelEdit(int channel) {
  wz::gui::CEditWidget* edit = m_Edits[EditAlpha + channel].get();
  if (!edit) return;
  CRewrite rewrite(*this);
  RefreshEditText(edit, GetCommonValueText(m_Controls, [channel](const T& c) { return Channel(c, channel); }, std::wstring()));
}

// ---------------------------------------------------------------------------------------------
// CObjectsChangeDialog

template <class T>
CObjectsChangeDialog<T>::CObjectsChangeDialog(IObjectsDialogOwner* owner, const ControlsT& controls,
                                              const CLayerList* layers, const q5::CPathEditorControlPtrT& pathEditor)
    : CMinimalObjectsChangeDialog<T>(owner, controls, layers, pathEditor) {}

template <class T>
CObjectsChangeDialog<T>::~CObjectsChangeDialog() = default;

template <class T>
void CObjectsChangeDialog<T>::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CMinimalObjectsChangeDialog<T>::Load(element, templates);
  wz::gui::FindWidgets(m_SizeEdits, SizeEditCount, this, kSizeEditIds);
}

template <class T>
void CObjectsChangeDialog<T>::RefreshFromSelection() {
  CMinimalObjectsChangeDialog<T>::RefreshFromSelection();
  if (m_SizeEdits.size() < SizeEditCount) return;
  typename CMinimalObjectsChangeDialog<T>::CRewrite rewrite(*this);
  const ControlsT& controls = this->m_Controls;
  RefreshEditText(m_SizeEdits[EditWidth].get(), GetCommonValueText(controls, GetWidth, std::wstring()));
  RefreshEditText(m_SizeEdits[EditHeight].get(), GetCommonValueText(controls, GetHeight, std::wstring()));
  RefreshEditText(m_SizeEdits[EditAngle].get(), GetCommonValueText(controls, GetDegrees, std::wstring()));
}

template <class T>
void CObjectsChangeDialog<T>::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CMinimalObjectsChangeDialog<T>::OnChildAction(action, sender);
  // The tests are repeated because an early return in the base doesn't end this method; without
  // them a text the dialog wrote itself could be committed as a size.
  if (this->IsRewriting() || !sender || action != L"lost_focus" || m_SizeEdits.size() < SizeEditCount) return;
  const ControlsT& controls = this->m_Controls;
  if (sender == m_SizeEdits[EditWidth].get()) {
    ApplyEditValue<float>(
        *m_SizeEdits[EditWidth], controls, [](T& c, float v) { c.SetSize(v, c.GetSize().Y); }, GetWidth);
    // SetSize takes both sides, so a control may answer a new width with another height; the other
    // field is read back to show what the controls now hold.
    if (m_SizeEdits[EditHeight]) {
      typename CMinimalObjectsChangeDialog<T>::CRewrite rewrite(*this);
      RefreshEditText(m_SizeEdits[EditHeight].get(), GetCommonValueText(controls, GetHeight, std::wstring()));
    }
    this->RefreshSelectionFrame();
  } else if (sender == m_SizeEdits[EditHeight].get()) {
    ApplyEditValue<float>(
        *m_SizeEdits[EditHeight], controls, [](T& c, float v) { c.SetSize(c.GetSize().X, v); }, GetHeight);
    if (m_SizeEdits[EditWidth]) {
      typename CMinimalObjectsChangeDialog<T>::CRewrite rewrite(*this);
      RefreshEditText(m_SizeEdits[EditWidth].get(), GetCommonValueText(controls, GetWidth, std::wstring()));
    }
    this->RefreshSelectionFrame();
  } else if (sender == m_SizeEdits[EditAngle].get()) {
    ApplyEditValue<float>(
        *m_SizeEdits[EditAngle], controls, [](T& c, float v) { c.SetAngle(ConvertAngle(v, false)); }, GetDegrees);
    this->RefreshSelectionFrame();
  }
}

// The member functions are defined in this .cpp, so other sources link against these instances. A
// new control kind needs a line here and its extern twin in the header, or its users find no
// definition when linking.
template class CMinimalObjectsChangeDialog<CGroupControl>;
template class CMinimalObjectsChangeDialog<CControl>;
template class CMinimalObjectsChangeDialog<CSpecialObjectControl>;
template class CMinimalObjectsChangeDialog<CBrickControl>;
template class CMinimalObjectsChangeDialog<CImageControl>;
template class CMinimalObjectsChangeDialog<CLightControl>;
template class CObjectsChangeDialog<CGroupControl>;
template class CObjectsChangeDialog<CControl>;
template class CObjectsChangeDialog<CSpecialObjectControl>;
template class CObjectsChangeDialog<CBrickControl>;
template class CObjectsChangeDialog<CImageControl>;

}  // namespace q5::le
