// The background editor's object panel: what it shows of the current canvas's selected object,
// the rules that apply an edit on its lost focus or a check box on its change, the key points,
// the tools, tiling and the animation clipboard.
//
// The selected object is always the current canvas's own selection, so the panel never edits an
// object of a hidden background or one the canvas has dropped.
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <set>

#include "editors/background/BackgroundEditorMainWindow.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"

namespace q5::bge {

namespace {

using wz::gui::CCheckboxWidget;
using wz::gui::CComboBoxWidget;
using wz::gui::CEditWidget;
using wz::gui::CLabelWidget;

// Fills the object panel from the selected object and writes the user's edits back to it. An edit
// goes from the control's text through ReadInteger or a similar check to the object, and the box
// is then rewritten with the value in force. Changes to the look or place of the object are also
// stored in its current key point by StoreSelectedState, and MarkModified follows a real change.
// Panel updates can come back as notifications, so most handlers compare with the object's present
// value before they write. Key point times, tiling and the animation clipboard build on the same
// selection.
constexpr wchar_t kNoTime[] = L"-----";
// Key points closer than this to a neighbour are refused; a time within kZeroTime of 0 too.
constexpr float kKeyPointGap = 0.1f;
// Times are compared with 0 through this tolerance, since a float time near 0 need not be exactly
// 0.
constexpr float kZeroTime = 0.001f;

// A typed integer: its leading digits with an optional sign after blanks. False when the text is
// unreadable (it reads 0 but is not "0") or the number does not fit an int.
bool ReadInteger(const std::wstring& text, int& value) {
  long long read = 0;
  wz::core::ScanWideInts(text, false, &read, 1);
  // A scan result of 0 can mean "no digits", so just the exact text "0" passes as zero: "12px"
  // reads 12, while "abc", an empty box and "00" are refused.
  if (read == 0 && text != L"0") return false;
  // The scan goes into a long long so that the range is tested before narrowing: 3000000000 is
  // refused, not wrapped. On refusal the caller's value stays untouched.
  if (read < std::numeric_limits<int>::min() || read > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(read);
  return true;
}

// A float cut to its whole part, in decimal.
std::wstring Whole(float value) {
  // Converting an infinity or NaN to an integer is undefined, so both show as 0. Other values lose
  // their fraction toward zero: -3.7 gives "-3".
  if (!std::isfinite(value)) return L"0";
  return std::to_wstring(static_cast<long long>(value));
}

// Three decimals, so 1.5 gives "1.500". The largest float has 39 digits before the point, which
// fits the buffer with room to spare.
std::wstring Seconds(float time) {
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%.3f", static_cast<double>(time));
  return text;
}

// The mathematical remainder (never negative for a positive divisor).
long long Remainder(long long a, long long b) {
  // The % operator takes the sign of the dividend: -130 % 100 is -30, and adding the divisor gives
  // 70.
  const long long r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

// ---- small control helpers ----------------------------------------------------------------------

void CBackgroundEditorMainWindow::SetText(ControlKey key, const std::wstring& text) {
  // A key may stand for an edit box or a label. Both lookups are tried, and the text goes to
  // whichever one finds a control, so callers need not know the kind.
  if (auto* edit = Control<CEditWidget>(key)) edit->SetText(text);
  if (auto* label = Control<CLabelWidget>(key)) label->SetText(text);
}

void CBackgroundEditorMainWindow::SetChecked(ControlKey key, bool checked) {
  if (auto* box = Control<CCheckboxWidget>(key)) box->Check(checked, true);
}

void CBackgroundEditorMainWindow::Enable(ControlKey key, bool enabled) {
  // A key without a widget is skipped, so the panel code can enable controls without testing that
  // each one exists.
  wz::gui::CWidget* widget = m_Controls[key];
  if (!widget) return;
  if (enabled)
    widget->RemFlags(FlagDisabled);
  else
    widget->AddFlags(FlagDisabled);
}

void CBackgroundEditorMainWindow::StoreSelectedState() {
  CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  if (!object) return;
  // Edits change the object itself; this copies its present state into the key point being edited,
  // so that the animation holds the edit too. With no current key point nothing is stored.
  if (CAnimatedObjectState* current = object->GetCurrentKeyState()) object->StoreState(*current);
}

// ---- the panel ----------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::UpdatePropertyPanel() {
  if (!m_Current) return;
  CBackgroundObjectControl* object = m_Current->GetSelectedObject();
  if (!object) {
    // This loop and the next run over ranges of ControlKey, so they rely on the order of the
    // enumerators: a key placed between the two ends is cleared and disabled as well.
    for (int key = EditName; key <= EditKeyPointNewPos; ++key) {
      SetText(static_cast<ControlKey>(key), std::wstring());
      Enable(static_cast<ControlKey>(key), false);
    }
    for (int key = CheckFixEmiter; key <= CheckboxInterpolateAnimation; ++key) {
      SetChecked(static_cast<ControlKey>(key), false);
      Enable(static_cast<ControlKey>(key), false);
    }
    for (ControlKey key : {ComboboxAnimbehavior, ComboboxPath}) {
      if (auto* combo = Control<CComboBoxWidget>(key)) combo->SelectLine(-1, true);
      Enable(key, false);
    }
    for (ControlKey key : {LabelKeyPointCurPos, LabelLeftKeyPointPos, LabelRightKeyPointPos}) SetText(key, kNoTime);
    Enable(ButtonTileObject, false);
    Enable(ButtonRemoveObject, false);
    return;
  }
  // Each write below may come back as a notification; the object is held for the whole update.
  const CBackgroundObjectControlPtrT hold(object);
  SetText(EditName, object->GetName());
  SetText(EditDescription, object->GetDescription());
  SetText(EditLayer, std::to_wstring(static_cast<int>(object->GetLayer())));
  const wz::graphics::Color color = object->GetColor();
  SetText(EditColorR, std::to_wstring(color.r));
  SetText(EditColorG, std::to_wstring(color.g));
  SetText(EditColorB, std::to_wstring(color.b));
  SetText(EditColorA, std::to_wstring(color.a));
  for (ControlKey key : {EditName, EditDescription, EditLayer, EditColorR, EditColorG, EditColorB, EditColorA})
    Enable(key, true);
  SetChecked(CheckFixEmiter, object->GetFixEmitter());
  SetChecked(CheckboxAdditive, object->GetAdditive());
  Enable(CheckFixEmiter, true);
  Enable(CheckboxAdditive, true);
  const bool resizable = object->IsResizable();
  // An object that cannot be resized gets empty, disabled size boxes.
  SetText(EditWidth, resizable ? Whole(object->GetSize().X) : std::wstring());
  SetText(EditHeight, resizable ? Whole(object->GetSize().Y) : std::wstring());
  Enable(EditWidth, resizable);
  Enable(EditHeight, resizable);
  SetText(EditPositionX, Whole(object->GetOffset().X));
  SetText(EditPositionY, Whole(object->GetOffset().Y));
  SetText(EditAngle, Whole(object->GetAngle()));
  for (ControlKey key : {EditPositionX, EditPositionY, EditAngle}) Enable(key, true);
  Enable(CheckboxInterpolateAnimation, true);
  // With no current segment, or one without a first key point, the box keeps the state it had.
  if (const SimpleAnimation* segment = object->GetCurrentSegment())
    if (segment->GetFirst()) SetChecked(CheckboxInterpolateAnimation, segment->GetFirst()->IsBeginAnimation());
  if (auto* behavior = Control<CComboBoxWidget>(ComboboxAnimbehavior)) {
    behavior->SelectLine(object->GetAnimationBehavior(), true);
    Enable(ComboboxAnimbehavior, true);
  }
  SetChecked(CheckboxSnap, object->IsSnap());
  Enable(CheckboxSnap, true);
  if (auto* paths = Control<CComboBoxWidget>(ComboboxPath)) {
    const CPathEditorPtrT& path = object->GetPathObject();
    // The row is found by the path's name, so the list must have been filled with the current
    // names before this runs. An object without a path selects no row.
    paths->SelectLine(path ? static_cast<int>(paths->FindLine(path->GetPath().GetName())) : -1, true);
    Enable(ComboboxPath, path != nullptr);
  }
  SetChecked(CheckboxNoDrag, object->IsNoDrag());
  Enable(CheckboxNoDrag, true);
  Enable(ButtonTileObject, object->IsTileable());
  Enable(ButtonRemoveObject, true);
  // Must come after the emitter box was filled and enabled above, because it overrides both for an
  // object without an emitter.
  if (!object->HasEmitter()) {
    SetChecked(CheckFixEmiter, false);
    Enable(CheckFixEmiter, false);
  }
  SetChecked(CheckboxVerticalFlip, object->IsVerticalFlip());
  SetChecked(CheckboxHorizontalFlip, object->IsHorizontalFlip());
  Enable(CheckboxVerticalFlip, true);
  Enable(CheckboxHorizontalFlip, true);
  SetText(EditBeginTime, Whole(object->GetBeginTime()));
  Enable(EditBeginTime, true);
  // The box for a new key point time starts empty on each update; it takes input and does not show
  // the present time.
  SetText(EditKeyPointNewPos, std::wstring());
  Enable(EditKeyPointNewPos, true);
}

void CBackgroundEditorMainWindow::OnObjectSelected() {
  if (!m_Current) return;
  UpdatePropertyPanel();
  UpdatePathPanel();
}

// ---- edits --------------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::ApplyEdit(ControlKey key) {
  if (!m_Current) return;
  auto* edit = Control<CEditWidget>(key);
  if (!edit) return;
  // The path name is handled before the object is looked up, because it needs a selected path and
  // no selected object.
  if (key == EditPathName) {
    const CPathEditorControlPtrT& paths = m_Current->GetPathEditor();
    const CPathEditorPtrT path = paths ? paths->GetSelectedPath() : CPathEditorPtrT();
    if (!path) return;
    // A path is not left without a name: an emptied box gets the old name back.
    if (edit->GetText().empty()) {
      edit->SetText(path->GetPath().GetName());
      return;
    }
    if (edit->GetText() == path->GetPath().GetName()) return;
    path->SetName(edit->GetText());
    MarkModified();
    // The rows of the path list hold names, so they are rebuilt after a rename.
    FillPathList();
    return;
  }
  if (key == EditKeyPointNewPos) {
    ApplyKeyPointTime();
    return;
  }
  CBackgroundObjectControl* object = m_Current->GetSelectedObject();
  if (!object) return;
  const CBackgroundObjectControlPtrT hold(object);
  // A copy, since the cases below rewrite the box while they still use the text.
  const std::wstring text = edit->GetText();
  // A number read from the text is shown back as the value used (its leading digits only); only a
  // value that differs from the object's marks the background.
  int value = 0;
  // Cases that leave by break share the ending below, which stores the key point and marks the
  // background. Cases that return either changed nothing or have done their own marking. A new
  // case has to choose between the two.
  switch (key) {
    case EditName:
      if (text.empty()) {
        edit->SetText(object->GetName());
        return;
      }
      if (text == object->GetName()) return;
      object->SetName(text);
      MarkModified();
      return;
    case EditDescription:
      if (text == object->GetDescription()) return;
      object->SetDescription(text);
      MarkModified();
      return;
    case EditLayer: {
      const bool read = ReadInteger(text, value);
      // The layer is compared and set as unsigned but shown as int: a typed -1 goes in as
      // 4294967295 and is shown as -1 again.
      const bool changed = read && static_cast<unsigned>(value) != object->GetLayer();
      if (changed) {
        object->SetLayer(static_cast<unsigned>(value));
        // The drawing order depends on the layer, so the canvas is asked to sort again and the
        // lists are flagged as out of date, but just when the layer really changed.
        m_Current->RequestResort();
        m_ListsDirty = true;
      }
      edit->SetText(std::to_wstring(static_cast<int>(object->GetLayer())));
      if (!changed) return;
      break;
    }
    case EditColorR:
    case EditColorG:
    case EditColorB:
    case EditColorA:
      if (!ApplyColorEdits()) return;
      break;
    case EditWidth:
    case EditHeight:
      // ApplySizeEdit stores the key point and marks the background itself, so the shared ending
      // is skipped.
      ApplySizeEdit(key == EditWidth);
      return;
    case EditPositionX:
    case EditPositionY: {
      const bool x = key == EditPositionX;
      const wz::misc::Vector<float> old = object->GetOffset();
      // Kept along with the offset, so that a change of the place on the path counts even when the
      // offset compares equal.
      const CPathLocation oldLocation = object->GetPathLocation();
      if (ReadInteger(text, value)) {
        if (x)
          object->SetOffset(static_cast<float>(value), old.Y);
        else
          object->SetOffset(old.X, static_cast<float>(value));
      }
      // A snapped object takes the place on its path nearest to the value.
      const wz::misc::Vector<float> now = object->GetOffset();
      // Taken from the object and not from the text, so unreadable input is replaced by the
      // present position.
      edit->SetText(Whole(x ? now.X : now.Y));
      if (now == old && object->GetPathLocation() == oldLocation) return;
      break;
    }
    case EditAngle:
      if (!ReadInteger(text, value) || static_cast<float>(value) == object->GetAngle()) {
        edit->SetText(Whole(object->GetAngle()));
        return;
      }
      object->SetAngle(static_cast<float>(value));
      // Read back from the object, so the box shows the angle the object really took.
      edit->SetText(Whole(object->GetAngle()));
      break;
    case EditBeginTime:
      // Read as a whole number of seconds, as the panel shows it.
      if (!ReadInteger(text, value)) {
        edit->SetText(Seconds(object->GetBeginTime()));
        return;
      }
      edit->SetText(Whole(static_cast<float>(value)));
      if (static_cast<float>(value) == object->GetBeginTime()) return;
      // The begin time is set on the object alone: this case returns before the ending that stores
      // a key point.
      object->SetBeginTime(static_cast<float>(value));
      MarkModified();
      return;
    default:
      return;
  }
  // Reached by changes of layer, colour, position and angle.
  StoreSelectedState();
  MarkModified();
}

// Reads all four channels whichever box was left, so a value still waiting in another box is
// applied too. It returns true just when a channel differs from the old colour, and the caller
// then stores and marks.
bool CBackgroundEditorMainWindow::ApplyColorEdits() {
  CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  if (!object) return false;
  const wz::graphics::Color old = object->GetColor();
  wz::graphics::Color color = old;
  // The pointers lead into the local copy, so the object gets the new colour in one call after all
  // the boxes are read. A channel without a box keeps its old value.
  int* channels[4] = {&color.r, &color.g, &color.b, &color.a};
  const ControlKey keys[4] = {EditColorR, EditColorG, EditColorB, EditColorA};
  for (int i = 0; i < 4; ++i) {
    auto* edit = Control<CEditWidget>(keys[i]);
    if (!edit) continue;
    int value = 0;
    // A value outside 0 to 255 is refused and not clamped: 300 leaves the channel as it was.
    if (ReadInteger(edit->GetText(), value) && value >= 0 && value <= 255) *channels[i] = value;
    // A refused channel shows its current value, an accepted one the value read.
    edit->SetText(std::to_wstring(*channels[i]));
  }
  if (color.r == old.r && color.g == old.g && color.b == old.b && color.a == old.a) return false;
  object->SetColor(color);
  return true;
}

void CBackgroundEditorMainWindow::ApplySizeEdit(bool width) {
  CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  auto* edit = Control<CEditWidget>(width ? EditWidth : EditHeight);
  if (!object || !edit || !object->IsResizable()) return;
  const wz::misc::Vector<float> old = object->GetSize();
  int value = 0;
  // Unreadable text and sizes below 1 are refused, and the box goes back to the present size.
  if (!ReadInteger(edit->GetText(), value) || value < 1) {
    edit->SetText(Whole(width ? old.X : old.Y));
    return;
  }
  const auto* ratio = Control<CCheckboxWidget>(CheckboxMaintainRatio);
  const bool keepRatio = ratio && ratio->IsChecked();
  const float v = static_cast<float>(value);
  wz::misc::Vector<float> size = old;
  // An unchanged side ends here, before the key point is stored or the background marked.
  if (v == (width ? old.X : old.Y)) {
    edit->SetText(Whole(v));
    return;
  }
  // With the ratio kept, an object of 200 by 100 given the width 300 gets the height 100 * (300 /
  // 200) = 150. Both sides are computed from the old size, not from the other box.
  if (width) {
    size.X = v;
    // The other side follows only from a size it can be scaled from.
    if (keepRatio && old.X > 0.0f) size.Y = old.Y * (v / old.X);
  } else {
    size.Y = v;
    if (keepRatio && old.Y > 0.0f) size.X = old.X * (v / old.Y);
  }
  object->SetSize(size.X, size.Y);
  StoreSelectedState();
  // The whole panel is refreshed because the side that was not typed may have changed with the
  // ratio.
  UpdatePropertyPanel();
  MarkModified();
}

// ---- check boxes and combo boxes ----------------------------------------------------------------

void CBackgroundEditorMainWindow::ApplyCheck(ControlKey key) {
  if (!m_Current) return;
  auto* box = Control<CCheckboxWidget>(key);
  if (!box) return;
  const bool checked = box->IsChecked();
  CBackgroundObjectControl* object = m_Current->GetSelectedObject();
  const CPathEditorControlPtrT& paths = m_Current->GetPathEditor();
  // The object's boxes write only when their state differs from the object's. A box set by the
  // panel update therefore changes nothing and does not mark the background.
  switch (key) {
    case CheckFixEmiter:
      if (object && object->GetFixEmitter() != checked) {
        object->SetFixEmitter(checked);
        MarkModified();
      }
      return;
    case CheckboxAdditive:
      if (object && object->GetAdditive() != checked) {
        object->SetAdditive(checked);
        MarkModified();
      }
      return;
    case CheckboxVerticalFlip:
      if (object && object->IsVerticalFlip() != checked) {
        object->SetVerticalFlip(checked);
        // The flips are stored in the current key point, unlike the emitter, additive and drag
        // flags, which are set on the object alone.
        StoreSelectedState();
        MarkModified();
      }
      return;
    case CheckboxHorizontalFlip:
      if (object && object->IsHorizontalFlip() != checked) {
        object->SetHorizontalFlip(checked);
        StoreSelectedState();
        MarkModified();
      }
      return;
    case CheckboxNoDrag:
      if (object && object->IsNoDrag() != checked) {
        object->SetNoDrag(checked);
        MarkModified();
      }
      return;
    case CheckboxInterpolateAnimation:
      // The canvas tells by its result whether the animation flag changed, and just then is the
      // background marked.
      if (checked ? m_Current->MarkAnimation() : m_Current->UnmarkAnimation()) MarkModified();
      return;
    case CheckboxSnap:
      OnSnapChanged();
      return;
    case CheckboxLockPath:
      // The path editor applies the flag to its own selection, and its result decides about the
      // marking. The same holds for the line flag below.
      if (paths && paths->SetSelectedLock(checked)) MarkModified();
      return;
    case CheckboxLinePath:
      if (paths && paths->SetSelectedLine(checked)) MarkModified();
      return;
    default:
      return;
  }
}

void CBackgroundEditorMainWindow::OnSnapChanged() {
  if (!m_Current) return;
  auto* snap = Control<CCheckboxWidget>(CheckboxSnap);
  if (!snap) return;
  if (CBackgroundObjectControl* object = m_Current->GetSelectedObject()) {
    const CBackgroundObjectControlPtrT hold(object);
    const bool checked = snap->IsChecked();
    if (object->IsSnap() != checked) {
      // Turning snap on, or turning it off for an object without a path, loses nothing and needs
      // no question. Turning it off with a path bound drops that path, so the user is asked first.
      if (checked || !object->GetPathObject()) {
        object->SetSnap(checked);
      } else if (ShowModalDialog(L"dialog_warning_before_unset_snap") != 0) {
        // The selection may have changed while the dialog was open, and the unlinking works on
        // whatever is selected, so it runs only if that is still the same object.
        if (m_Current && m_Current->GetSelectedObject() == object) {
          object->SetSnap(false);
          m_Current->UnlinkSelectedFromPath();
        }
      } else {
        // Declined: the box was already cleared by the click and is checked again to match the
        // object.
        snap->Check(true, true);
      }
      // Declined, the object keeps its path and nothing changed.
      if (object->IsSnap() == checked) MarkModified();
    }
  }
  // The box is read anew instead of using the earlier value, since a declined question has checked
  // it again.
  Enable(ComboboxPath, snap->IsChecked());
}

void CBackgroundEditorMainWindow::OnBehaviorLineSelected() {
  auto* behavior = Control<CComboBoxWidget>(ComboboxAnimbehavior);
  CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  if (!behavior || !object) return;
  // The row index is itself the behaviour number, as in the panel update, so the rows have to stay
  // in that order.
  const int line = behavior->GetSelectedLine();
  if (line < 0 || line == object->GetAnimationBehavior()) return;
  object->SetAnimationBehavior(line);
  MarkModified();
}

void CBackgroundEditorMainWindow::OnPathLineSelected() {
  auto* combo = Control<CComboBoxWidget>(ComboboxPath);
  CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  const CPathEditorControlPtrT paths = m_Current ? m_Current->GetPathEditor() : CPathEditorControlPtrT();
  if (!combo || !object || !paths) return;
  const int line = combo->GetSelectedLine();
  // A negative index means that no row is selected, as after the panel clears the list; the
  // object's path is left alone.
  if (line < 0) return;
  const CPathEditorPtrT bound = object->GetPathObject();  // a copy: the binding below replaces it
  // Picking the path that is already bound, compared by name, is no change and must not move the
  // object.
  if (bound && bound->GetPath().GetName() == combo->GetLine(static_cast<unsigned>(line))) return;
  const CBackgroundObjectControlPtrT hold(object);
  const CPathEditorPtrT path = paths->SelectPathByIndex(line);
  // An object that had no path starts at the beginning of the chosen one. An object that had one
  // keeps its path location, which is then evaluated on the new path.
  if (!bound) {
    // The start of the path.
    object->SetPathLocation(CPathLocation(1, 0.0f));
    if (path) {
      const CPath::Vec at = path->GetPath().GetPoint(object->GetPathLocation());
      object->SetOffset(at.X, at.Y);
    }
  }
  // The offset is computed again after the binding, this time from the object's own path, so the
  // object stands where its path location puts it. A refused binding skips this.
  if (path && object->SetPathObject(path) && object->GetPath()) {
    const CPath::Vec at = object->GetPath()->GetPoint(object->GetPathLocation());
    object->SetOffset(at.X, at.Y);
  }
  // Compared with the copy taken before the binding, so a refused path leaves the background
  // unmarked.
  if (object->GetPathObject() != bound) MarkModified();
}

// ---- tools --------------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::OnToolChecked() {
  auto* tools = Control<wz::gui::CRadioButtonGroupWidget>(RadioGroupTools);
  if (!tools || !m_Current) return;
  const int tool = tools->GetChecked();
  // Negative when no tool button is checked; the canvas then keeps its tool.
  if (tool < 0) return;
  m_Current->SetTool(tool);
  ShowToolState();
}

void CBackgroundEditorMainWindow::ShowToolState() {
  if (!m_Current) return;
  // Read from the canvas and not from the buttons, so the controls match the tool the canvas
  // really has.
  const int tool = m_Current->GetTool();
  // Paths can be edited with the edit tool alone, while the point buttons below are enabled for
  // the creation tool too.
  if (m_Current->GetPathEditor()) m_Current->GetPathEditor()->SetEditable(tool == CBackgroundWidget::ToolEditPath);
  const bool pathTool = tool == CBackgroundWidget::ToolCreatePath || tool == CBackgroundWidget::ToolEditPath;
  Enable(ButtonInsertPathPoint, pathTool);
  Enable(ButtonDeletePathPoint, pathTool);
}

// ---- key points ---------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::InsertKeyPoint() {
  auto* interpolate = Control<CCheckboxWidget>(CheckboxInterpolateAnimation);
  if (!m_Current || !interpolate) return;
  // The interpolation box decides whether the new key point begins an interpolated span.
  m_Current->InsertKeyPoint(interpolate->IsChecked());
  MarkModified();
}

void CBackgroundEditorMainWindow::UpdateKeyPointPanel() {
  auto* current = Control<CLabelWidget>(LabelKeyPointCurPos);
  auto* left = Control<CLabelWidget>(LabelLeftKeyPointPos);
  auto* right = Control<CLabelWidget>(LabelRightKeyPointPos);
  auto* edit = Control<CEditWidget>(EditKeyPointNewPos);
  const CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  if (!current || !left || !right || !edit || !object) return;
  const CAnimatedObjectState* state = object->GetCurrentKeyState();
  // Without a current key point the labels keep what they showed.
  if (!state) return;
  current->SetText(Seconds(state->GetTime()));
  left->SetText(kNoTime);
  right->SetText(kNoTime);
  edit->SetText(std::wstring());
  const CAnimation::KeyStates& states = object->GetKeyStates();
  for (std::size_t i = 0; i < states.size(); ++i) {
    // The current key point is found by identity, not by time. With key points at 0, 1.5 and 4 and
    // the middle one current, the labels show 0.000 and 4.000; the first and the last keep dashes
    // on their open side.
    if (states[i].get() != state) continue;
    if (i > 0) left->SetText(Seconds(states[i - 1]->GetTime()));
    if (i + 1 < states.size()) right->SetText(Seconds(states[i + 1]->GetTime()));
    break;
  }
}

void CBackgroundEditorMainWindow::ApplyKeyPointTime() {
  auto* edit = Control<CEditWidget>(EditKeyPointNewPos);
  CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  if (!edit || !object || !Control<CLabelWidget>(LabelKeyPointCurPos) || !Control<CLabelWidget>(LabelLeftKeyPointPos) ||
      !Control<CLabelWidget>(LabelRightKeyPointPos))
    return;
  CAnimatedObjectState* state = object->GetCurrentKeyState();
  if (!state) return;
  const float t = wz::core::ParseLeadingFloat(edit->GetText());
  // The key point at 0 stays there, as on the time line.
  if (std::isfinite(t) && std::fabs(t) > kZeroTime && std::fabs(state->GetTime()) > kZeroTime) {
    // Limits used where a neighbour is missing: 0 before the first key point, and after the last
    // one 2 to the power of 64, which in practice is no limit.
    double previous = 0.0;
    double next = std::ldexp(1.0, 64);
    const CAnimation::KeyStates& states = object->GetKeyStates();
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (states[i].get() != state) continue;
      if (i > 0) previous = states[i - 1]->GetTime();
      if (i + 1 < states.size()) next = states[i + 1]->GetTime();
      break;
    }
    // Between neighbours at 1.0 and 2.0 a new time of 1.5 is accepted, while 1.05 and 1.95 are too
    // close and refused. A key point cannot be moved past a neighbour this way.
    if (t > previous + kKeyPointGap && t < next - kKeyPointGap) {
      // Sorted in again at its new time, so the spans stay between neighbours.
      const AnimatedObjectStatePtrT held(state);
      // The time is changed while the key point is out of the list, because AddKeyState sorts it
      // in by its time. The held pointer keeps it alive between the two calls.
      object->GetAnimation().RemoveKeyState(state);
      state->SetTime(t);
      object->GetAnimation().AddKeyState(held);
      // The current segment and the last applied time were worked out from the old order, so both
      // are dropped.
      object->ClearCurrentSegment();
      object->ResetAppliedTime();
      MarkModified();
    }
  }
  // Runs after a refusal too: the typed text is cleared and the labels show the time in force.
  UpdateKeyPointPanel();
  m_Current->RefreshTimeLine();
}

// ---- objects ------------------------------------------------------------------------------------

void CBackgroundEditorMainWindow::TileSelectedObject() {
  // Only objects that tile (the panel's button is disabled for the others).
  if (!m_Current || !m_Current->GetSelectedObject() || !m_Current->GetSelectedObject()->IsTileable()) return;
  // The object and the canvas are held through the dialog, which lets them be compared with the
  // current ones afterwards.
  const CBackgroundObjectControlPtrT object(m_Current->GetSelectedObject());
  const CBackgroundWidgetPtrT canvas(m_Current);
  const float w = object->GetSize().X, h = object->GetSize().Y;
  // Columns step by the whole width: a size below 1 would step by 0.
  if (!(w >= 1.0f) || !(h >= 1.0f)) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBackgroundEditorMainWindow: \"%s\" is not tiled: its size %gx%g is below 1",
                        object->GetName().c_str(), static_cast<double>(w), static_cast<double>(h));
    return;
  }
  const int answer = RunDialog(L"dialog_tile_object", [](wz::gui::CWindow& dialog) {
    if (auto* group = dynamic_cast<wz::gui::CRadioButtonGroupWidget*>(dialog.GetWidget(L"radio_group_tile", true)))
      group->Check(0);
  });
  // An answer of 0 means the dialog was cancelled. A changed canvas or selection also ends the
  // command, since the answer was meant for the old one.
  if (answer == 0 || m_Current != canvas.get() || m_Current->GetSelectedObject() != object.get()) return;
  const float wc = canvas->GetSize().X, hc = canvas->GetSize().Y;
  // The position of the anchor's cell, k across and j down. For a canvas of 800 by 600 and an
  // object of 100 by 50, answer 4 gives 700 and 550, and answer 5 gives 350 and 275.
  float k = 0.0f, j = 0.0f;
  switch (answer) {
    case 1: break;
    case 2: k = wc - w; break;
    case 3: j = hc - h; break;
    case 4: k = wc - w; j = hc - h; break;
    case 5: k = wc / 2.0f - w / 2.0f; j = hc / 2.0f - h / 2.0f; break;
    // The object's own position, taken relative to the canvas's offset.
    case 6: k = object->GetOffset().X - canvas->GetOffset().X; j = object->GetOffset().Y - canvas->GetOffset().Y; break;
    default:
      wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                          L"CBackgroundEditorMainWindow: tile answer %d names no anchor; nothing tiled", answer);
      return;
  }
  // The first column and row: the anchor's cell stepped back to the canvas's edge.
  const long long wi = static_cast<long long>(w), hi = static_cast<long long>(h);
  // Gives a start above -w and at most 0, so the first column touches or overlaps the left edge.
  // With k = 350 and w = 100: 350 + 99 = 449, the remainder is 49, plus 1 is 50, less 100 is -50.
  // With k = 0 the result is 0.
  const float x0 = static_cast<float>(Remainder(static_cast<long long>(k) + wi - 1, wi) + 1) - w;
  const float y0 = static_cast<float>(Remainder(static_cast<long long>(j) + hi - 1, hi) + 1) - h;
  // Rounded up so that a partly visible last column is included: from -50 across 800 with a step
  // of 100 gives 8.5, so 9 columns.
  const double columns = wc > x0 ? std::ceil((static_cast<double>(wc) - x0) / w) : 0.0;
  const double rows = hc > y0 ? std::ceil((static_cast<double>(hc) - y0) / h) : 0.0;
  // The anchor's own cell, when the grid has it, gets no copy.
  const auto onGrid = [](float first, float step, double count, float at) {
    // The cell index nearest to the anchor, then a check that the cell really lies there: (350 +
    // 50) / 100 = 4 is one of the 9 columns.
    const double index = std::round((static_cast<double>(at) - first) / step);
    return index >= 0.0 && index < count && std::fabs(first + static_cast<float>(index) * step - at) < 0.001f;
  };
  // In the example there are 9 columns and 13 rows, less the anchor's cell: 116 copies. The count
  // stays in double so that a huge grid cannot overflow before it is compared with the limit.
  const double copies = columns * rows - (onGrid(x0, w, columns, k) && onGrid(y0, h, rows, j) ? 1.0 : 0.0);
  if (copies > static_cast<double>(kMaxTileCopies)) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBackgroundEditorMainWindow: \"%s\" is not tiled: %.0f copies are more than %lld",
                        object->GetName().c_str(), copies, kMaxTileCopies);
    return;
  }
  // Nothing has been changed up to here, so the refusals above leave the background as it was. Now
  // the original itself moves to the anchor's cell.
  object->SetOffset(k, j);
  StoreSelectedState();
  const auto* interpolate = Control<CCheckboxWidget>(CheckboxInterpolateAnimation);
  const bool smooth = interpolate && interpolate->IsChecked();
  // The canvas's counters give the object's own name first when it has no number yet: a copy
  // takes the next name no object of the canvas has.
  std::set<std::wstring> names;
  for (const CBackgroundObjectControlPtrT& other : canvas->GetObjects()) names.insert(other->GetName());
  const auto uniqueName = [&] {
    std::wstring name = canvas->MakeUniqueName(object->GetName());
    // The set also takes in each name given out, so the copies differ from one another as well.
    // The number of tries is capped so that the loop ends even if the canvas keeps returning taken
    // names.
    for (int tries = 0; names.count(name) && tries < 10000; ++tries) name = canvas->MakeUniqueName(object->GetName());
    names.insert(name);
    return name;
  };
  // Set just while copies are being added; the panel and the object list are refreshed once after
  // the loop.
  m_Tiling = true;
  for (long long c = 0; c < static_cast<long long>(columns); ++c) {
    // Computed from the column number and not by repeated addition, so rounding errors do not pile
    // up across the grid.
    const float x = x0 + static_cast<float>(c) * w;
    for (long long r = 0; r < static_cast<long long>(rows); ++r) {
      const float y = y0 + static_cast<float>(r) * h;
      // The original already stands in this cell. The tolerance is the same as in onGrid, so the
      // count and the loop agree about the skipped cell.
      if (std::fabs(x - k) < 0.001f && std::fabs(y - j) < 0.001f) continue;
      // The clone lives until the end of this statement, by which time the copy holds it. A clone
      // of another type gives null and is skipped.
      const CBackgroundObjectControlPtrT copy(dynamic_cast<CBackgroundObjectControl*>(object->Clone().get()));
      if (!copy) continue;
      copy->SetName(uniqueName());
      copy->SetOffset(x, y);
      copy->SetSize(w, h);
      copy->SetAngle(object->GetAngle());
      // The key point at 0 must exist and be selected before StoreState can fill it, and the
      // offset, size and angle are set first because they are what it records.
      copy->AddKeyStateAt(0.0f, smooth);
      copy->SelectKeyStateAt(0.0f);
      if (CAnimatedObjectState* state = copy->GetCurrentKeyState()) copy->StoreState(*state);
      canvas->AddObject(copy);
    }
  }
  m_Tiling = false;
  // Whatever the additions did to the selection, the original is selected again before the panel
  // reads it.
  canvas->Select(object.get());
  UpdatePropertyPanel();
  FillObjectList();
  MarkModified();
}

void CBackgroundEditorMainWindow::CopyAnimation() {
  const CBackgroundObjectControl* object = m_Current ? m_Current->GetSelectedObject() : nullptr;
  if (!object) return;
  // The clipboard is an object of its own that no canvas holds, so the copied animation can be
  // pasted after another canvas has become current.
  CBackgroundObjectControlPtrT clipboard(new CBackgroundObjectControl(std::wstring()));
  // The size and a key point at 0 are set up before the animation is copied in.
  clipboard->SetSize(object->GetSize().X, object->GetSize().Y);
  clipboard->AddKeyState(0.0f);
  clipboard->CopyAnimationFrom(*object);
  // Replaced only once the new clipboard is complete; a copy without a selected object keeps the
  // earlier one.
  m_AnimationClipboard = clipboard;
}

void CBackgroundEditorMainWindow::PasteAnimation() {
  if (!m_Current || !m_AnimationClipboard) return;
  // The canvas reports the change, which marks the background.
  m_Current->PasteAnimation(m_AnimationClipboard.get());
}

}  // namespace q5::bge
