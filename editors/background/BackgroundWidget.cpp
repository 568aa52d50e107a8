/*
 * Runs the editing canvas of one background: its objects, the paths they can follow, and the time
 * line and transform frame that work on the selected object. A mouse press goes first to a visible
 * time line, then to the current tool, which selects, creates, drags or transforms. Edits are
 * stored in the selected object's current key state, and Send reports them to the parent widget by
 * action name. Reports from the time line and the transform frame come back through OnChildAction
 * and act on that same selection. Reading loads paths before objects, because objects name their
 * path by id.
 */
#include "editors/background/BackgroundWidget.h"

#include <algorithm>
#include <cmath>

#include "editors/background/BackgroundXml.h"
#include "framework/base/TextConv.h"
#include "editors/level/edit/Dialog.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowHelpers.h"
#include "game/level/AnimationXml.h"

namespace q5::bge {

namespace {

using wz::misc::Vector;
using Vec = Vector<float>;

// Key times count as equal within this margin, since they pass as floats between the time line and
// the key states. A time of 0.0005 still means the first key point, 0.002 does not.
constexpr float kTimeTolerance = 0.001f;
// The constant the editor has always turned degrees with.
constexpr float kPi = 3.1415f;
// Set and cleared as a pair; a test with & is true as soon as either flag is set.
constexpr unsigned kHiddenDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;

Vec ToFloat(const Vector<int>& p) { return Vec(static_cast<float>(p.X), static_cast<float>(p.Y)); }

// Stops the object's animation and shows its key states at time 0 again, also when time 0 was the
// last time shown: its path or snap may have changed since, which moves where that time puts it.
void Rewind(CBackgroundObjectControl& object) {
  object.ResetAppliedTime();
  object.StopAnimation();
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

CBackgroundWidget::CBackgroundWidget(const std::wstring& name)
    : wz::gui::CWidget(std::wstring(), 0, BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Name(name),
      m_PathEditor(new CPathEditorControl(this)) {
  const wz::graphics::CImage none;
  // Built blank, then given its look from the GUI settings below. If that entry is missing, the
  // error is logged and the blank time line stays, so m_TimeLine is set either way.
  m_TimeLine = new CTimeLineWidget(none, none, none, none, std::wstring(), std::wstring(), nullptr, std::wstring(), 0, 0);
  const wz::core::CSettingsGroup* element = wz::core::GetGuiSettings().GetChildByAttributeRef(
      L"timeline_widget", L"id", L"bge_imageobject_timeline", true);
  if (element)
    m_TimeLine->Load(*element, wz::core::GetGuiTemplates());
  else
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBackgroundWidget: no timeline_widget \"bge_imageobject_timeline\" in GUI");
  m_Gizmo = new CFreeTransformWidget(L"gui_controls_transformpoint", L"gui_controls_rotation", L"gui_controls_pivot");
  for (wz::gui::CWidget* part : {static_cast<wz::gui::CWidget*>(m_Gizmo.get()),
                                 static_cast<wz::gui::CWidget*>(m_TimeLine.get())}) {
    // Both parts start hidden: SetTool uncovers the gizmo, ShowTimeLine the time line. They are
    // children of the canvas like the objects, so the top layer is what keeps them above.
    part->SetLayer(LayerAlwaysOnTop);
    part->AddFlags(kHiddenDisabled);
    AddWidget(wz::gui::CWidgetPtrT(part));
  }
}

// The copy takes its own name, setting and unread XML, but shares the objects and the path editor
// with the canvas, so a later change to an object shows in both. It makes no time line or gizmo
// and adds no child widgets, which is why the methods here test those pointers before use.
CBackgroundWidget::CBackgroundWidget(const CBackgroundWidget& canvas, SavedCopyTag)
    : wz::gui::CWidget(std::wstring(), 0, 0),
      m_Name(canvas.m_Name),
      m_Setting(canvas.m_Setting),
      m_UnreadAttributes(canvas.m_UnreadAttributes),
      m_UnreadElements(canvas.m_UnreadElements),
      m_Objects(canvas.m_Objects),
      m_PathEditor(canvas.m_PathEditor) {}

CBackgroundWidgetPtrT CBackgroundWidget::MakeSavedCopy(const CBackgroundWidget& canvas) {
  return CBackgroundWidgetPtrT(new CBackgroundWidget(canvas, SavedCopyTag()));
}

// The path editor was given this canvas as its owner and can live on in a saved copy, so its link
// back is cut before the canvas goes.
CBackgroundWidget::~CBackgroundWidget() {
  // Only the canvas that made the path editor has a time line; its copies share the editor.
  if (m_TimeLine && m_PathEditor) m_PathEditor->SetOwner(nullptr);
}

// Returns whether the text changed. No report is sent from here, so a caller that wants the parent
// to know has to see to it.
bool CBackgroundWidget::SetSetting(const std::wstring& setting) {
  if (setting == m_Setting) return false;
  m_Setting = setting;
  return true;
}

// A canvas without a parent drops the report. The parent's handler runs inside this call and sees
// the state of that moment: in Select, for example, the time line has not yet been filled for the
// new object.
void CBackgroundWidget::Send(const wchar_t* action) {
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

// ---- selection and objects ----------------------------------------------------------------------

void CBackgroundWidget::Select(CBackgroundObjectControl* object) {
  // Selecting nothing hides the time line even if nothing was selected before. Selecting the same
  // object again ends at the next line, so its current key state and shown time stay.
  if (!object) HideTimeLine();
  if (object == m_Selected) return;
  if (CBackgroundObjectControl* previous = m_Selected) {
    previous->SetSelected(false);
    Rewind(*previous);
    // The scale is saved now because Reset and ShowOnTimeLine below reuse the same time line for
    // the new object.
    if (m_TimeLine) previous->SaveTimeLineScale(*m_TimeLine);
    previous->SelectKeyStateAt(0.0f);
  }
  m_Selected = object;
  Send(L"on_select_object");
  if (!object || !m_TimeLine) return;
  m_TimeLine->Reset();
  object->ShowOnTimeLine(*m_TimeLine);
  object->RestoreTimeLineScale(*m_TimeLine);
  object->SetSelected(true);
  m_TimeLine->SelectKeyPointAt(0.0f);
}

// Takes in a finished object as it is: unlike Create, it gives no name, position or first key
// state and leaves the selection alone. The object has to go into both lists, m_Objects for
// picking and saving and the child widgets for the base class. Null is ignored.
void CBackgroundWidget::AddObject(const CBackgroundObjectControlPtrT& object) {
  if (!object) return;
  m_Objects.push_back(object);
  AddWidget(object);
  Send(L"on_add_object");
}

bool CBackgroundWidget::RemoveSelectedObject() {
  if (!m_Selected) return false;
  const auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                               [&](const CBackgroundObjectControlPtrT& o) { return o.get() == m_Selected; });
  if (it == m_Objects.end()) return false;
  // Keeps the object alive while both lists let go of it, as SetSelected is still called on it
  // afterwards.
  const CBackgroundObjectControlPtrT held = *it;
  RemoveWidget(held.get());
  m_Objects.erase(it);
  held->SetSelected(false);
  // Selection and drag are cleared before the report, so the parent's handler finds nothing
  // selected and the next mouse move has no object to drag.
  m_Selected = nullptr;
  m_DraggingObject = false;
  HideTimeLine();
  Send(L"on_remove_object");
  return true;
}

CBackgroundObjectControl* CBackgroundWidget::ObjectAt(const Vec& point) const {
  // Searched from the back, because DoUpdate sorts m_Objects by rising layer and the later object
  // lies on top. With objects of layers 0, 1 and 1 under the point, the second one of layer 1 is
  // returned; over empty ground the result is null.
  for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    if ((*it)->GetPoly().IsContains(point.X, point.Y)) return it->get();
  return nullptr;
}

CBackgroundObjectControl* CBackgroundWidget::Create(const CBackgroundObjectControlPtrT& object, const Vec& point) {
  // Centres the object on the point: one of 100 by 40 created at (300, 200) gets the offset (250,
  // 180).
  object->SetOffset(point.X - object->GetSize().X / 2.0f, point.Y - object->GetSize().Y / 2.0f);
  object->SetName(MakeUniqueName(object->GetResourceId()));
  AddWidget(object);
  m_Objects.push_back(object);
  // InsertKeyPoint works on the selection and at the time line's value, so the object must be
  // selected and the time line set to 0 before it. That gives the new object its key state at time
  // 0, which RemoveKeyPoint will not take away.
  Select(object.get());
  if (m_TimeLine) m_TimeLine->SetValue(0.0f);
  InsertKeyPoint(false);
  object->SelectKeyStateAt(0.0f);
  Send(L"on_add_object");
  return object.get();
}

CBackgroundObjectControl* CBackgroundWidget::CreateImageObject(const std::wstring& resourceId, const Vec& point) {
  return Create(CBackgroundObjectControlPtrT(new CBackgroundImageObjectControl(resourceId)), point);
}

CBackgroundObjectControl* CBackgroundWidget::CreateParticleSystemObject(const std::wstring& resourceId,
                                                                        const Vec& point) {
  return Create(CBackgroundObjectControlPtrT(new CBackgroundParticleSystemObjectControl(resourceId)), point);
}

// The map holds the next number for each prefix. "tree" comes back bare the first time, then as
// "tree0001", "tree0002" and so on. After 9999 the count goes back to 1, so the number stays at
// four digits and fits the buffer with its closing null.
std::wstring CBackgroundWidget::MakeUniqueName(const std::wstring& prefix) {
  const auto it = m_NameCounters.find(prefix);
  if (it == m_NameCounters.end()) {
    m_NameCounters[prefix] = 1;
    return prefix;
  }
  wchar_t digits[8];
  std::swprintf(digits, 8, L"%04d", it->second);
  it->second = it->second >= 9999 ? 1 : it->second + 1;
  return prefix + digits;
}

// ---- key points ---------------------------------------------------------------------------------

void CBackgroundWidget::InsertKeyPoint(bool interpolate) {
  // The new key state goes where the time line stands, or at 0 without a time line. The time line
  // is then filled again before the new key point is selected on it, since it does not know that
  // point until then.
  if (!m_Selected) return;
  const float t = m_TimeLine ? m_TimeLine->GetValue() : 0.0f;
  m_Selected->AddKeyStateAt(t, interpolate);
  if (m_TimeLine) {
    m_Selected->ShowOnTimeLine(*m_TimeLine);
    m_TimeLine->SelectKeyPointAt(t);
  }
  Send(L"on_change_object");
}

void CBackgroundWidget::RemoveKeyPoint() {
  if (!m_Selected) return;
  CAnimatedObjectState* current = m_Selected->GetCurrentKeyState();
  // The key state at time 0 is kept, because selecting, pasting and removing all fall back to it.
  // The negated comparison also turns away a time that is not a number.
  if (!current || !(std::fabs(current->GetTime()) > kTimeTolerance)) return;
  // The key state may be freed here, so the steps after it go by time and no longer use the
  // pointer.
  m_Selected->RemoveKeyState(current);
  if (m_TimeLine) {
    m_Selected->ShowOnTimeLine(*m_TimeLine);
    m_TimeLine->SelectKeyPointAt(0.0f);
  }
  Send(L"on_change_object");
}

bool CBackgroundWidget::MarkAnimation() {
  if (!m_Selected) return false;
  SimpleAnimation* segment = m_Selected->GetCurrentSegment();
  // Whether a span is animated is told by the key state that opens it. A span already marked gives
  // false, so the caller can tell a change from none, and no report is sent.
  if (!segment || !segment->GetFirst() || segment->GetFirst()->IsBeginAnimation()) return false;
  m_Selected->SetSpanAnimated(segment);
  RefreshTimeLine();
  Send(L"on_change_object");
  return true;
}

bool CBackgroundWidget::UnmarkAnimation() {
  if (!m_Selected) return false;
  SimpleAnimation* segment = m_Selected->GetCurrentSegment();
  // The reverse of the test in MarkAnimation: a span that is already still gives false.
  if (!segment || !segment->GetFirst() || !segment->GetFirst()->IsBeginAnimation()) return false;
  m_Selected->SetSpanStill(segment);
  RefreshTimeLine();
  Send(L"on_change_object");
  return true;
}

void CBackgroundWidget::RefreshTimeLine() {
  if (!m_Selected || !m_TimeLine) return;
  // Time and value are copied before the time line is filled again, because its reports can make
  // OnChildAction clear the current key state. For the same reason the object's own key state is
  // selected last. Without a current key state nothing is put back.
  const CAnimatedObjectState* current = m_Selected->GetCurrentKeyState();
  const float value = m_TimeLine->GetValue();
  const bool hadCurrent = current != nullptr;
  const float time = hadCurrent ? current->GetTime() : 0.0f;
  m_Selected->ShowOnTimeLine(*m_TimeLine);
  if (hadCurrent) {
    m_TimeLine->SelectKeyPointAt(time);
    m_TimeLine->SetValue(value);
    m_Selected->SelectKeyStateAt(time);
  }
}

bool CBackgroundWidget::PasteAnimation(const CBackgroundObjectControl* source) {
  if (!m_Selected || !source) return false;
  m_Selected->CopyAnimationFrom(*source);
  if (m_TimeLine) m_Selected->ShowOnTimeLine(*m_TimeLine);
  // The key state that was current may not have survived the copy, so the selection returns to
  // time 0.
  m_Selected->SelectKeyStateAt(0.0f);
  Send(L"on_change_object");
  return true;
}

void CBackgroundWidget::UnlinkSelectedFromPath() {
  if (!m_Selected) return;
  m_Selected->SetPathObject(CPathEditorPtrT());
  // Cuts the animation down in the same way as DetachObjectsFromSelectedPath, so the time line has
  // to be filled again and time 0 selected afterwards.
  m_Selected->KeepFirstKeyState();
  if (m_TimeLine) m_Selected->ShowOnTimeLine(*m_TimeLine);
  m_Selected->SelectKeyStateAt(0.0f);
  Send(L"on_change_object");
}

// ---- playback -----------------------------------------------------------------------------------

void CBackgroundWidget::StopAll() {
  for (const CBackgroundObjectControlPtrT& object : m_Objects) Rewind(*object);
}

void CBackgroundWidget::PlayAll() {
  // If a path is being created, leaving that tool finishes it and may open the lock question, so
  // playback waits for the answer.
  SetTool(ToolSelect);
  Send(L"on_change_tool");
  // Two passes, so that each object is back at time 0 before the first one starts to play.
  for (const CBackgroundObjectControlPtrT& object : m_Objects) Rewind(*object);
  for (const CBackgroundObjectControlPtrT& object : m_Objects) object->PlayAnimation();
}

void CBackgroundWidget::PlaySelected() {
  if (!m_Selected) return;
  SetTool(ToolSelect);
  Send(L"on_change_tool");
  // The other objects are rewound too, so the selected one plays against a background standing at
  // time 0.
  StopAll();
  m_Selected->PlayAnimation();
}

void CBackgroundWidget::PauseAll() {
  // Does nothing without a selection. Otherwise it pauses the objects without the Rewind that
  // StopAll does.
  if (!m_Selected) return;
  for (const CBackgroundObjectControlPtrT& object : m_Objects) object->PauseAnimation();
}

// ---- tools and transform ------------------------------------------------------------------------

void CBackgroundWidget::SetTool(int tool) {
  // A number outside the range leaves the current tool in place. The path being created is
  // finished while m_Tool still holds ToolCreatePath, which also happens when that same tool is
  // chosen again.
  if (tool < ToolSelect || tool > ToolTransform) return;
  if (m_Tool == ToolCreatePath) FinishPathCreation();
  m_Tool = tool;
  if (tool != ToolTransform) {
    // The gizmo and the object's selected look take turns: outside ToolTransform the gizmo is
    // hidden and the selected look returns, and below it is the other way round.
    if (m_Gizmo) m_Gizmo->AddFlags(kHiddenDisabled);
    if (m_Selected) m_Selected->SetSelected(true);
    return;
  }
  // With nothing selected the tool has still changed, but there is no object to attach the gizmo
  // to.
  if (!m_Selected || !m_Gizmo) return;
  AttachTransform();
  m_Gizmo->RemFlags(kHiddenDisabled);
  m_Selected->SetSelected(false);
}

void CBackgroundWidget::AttachTransform() {
  if (!m_Selected || !m_Gizmo) return;
  // Objects keep degrees, the gizmo radians: 90 becomes 90 * 3.1415 / 180 = 1.57075.
  // ApplyTransform turns it back with the same kPi, so an untouched angle stays at 90; a more
  // exact constant on one side alone would shift it with each transform.
  m_Gizmo->SetFrame(m_Selected->GetOffset(), m_Selected->GetSize(), m_Selected->GetAngle() * kPi / 180.0f);
  m_Gizmo->SetKeepRatio(m_KeepRatio);
}

void CBackgroundWidget::ApplyTransform() {
  if (!m_Selected || !m_Gizmo) return;
  const wz::misc::Rect<float> frame = m_Gizmo->GetFrameRect();
  // A frame at (100, 50) of 40 by 20 is then passed on as its corner (100, 50), or for a snapped
  // object on a path as its centre (120, 60).
  m_Selected->SetSize(frame.Width, frame.Height);
  // A snapped object on a path takes a point as its centre (and keeps it on the path).
  if (m_Selected->GetPath() && m_Selected->IsSnap())
    m_Selected->SetOffset(frame.X + frame.Width / 2.0f, frame.Y + frame.Height / 2.0f);
  else
    m_Selected->SetOffset(frame.X, frame.Y);
  m_Selected->SetAngle(m_Gizmo->GetAngle() * 180.0f / kPi);
  // Stored in the current key state as well, or the object would fall back to its old frame the
  // next time that key state is shown. Without a current key state the change stays on the object
  // alone.
  if (CAnimatedObjectState* current = m_Selected->GetCurrentKeyState()) m_Selected->StoreState(*current);
  Send(L"on_change_object");
}

void CBackgroundWidget::SetKeepRatio(bool on) {
  // Remembered here too, because AttachTransform hands it to the gizmo again each time the frame
  // is set.
  m_KeepRatio = on;
  if (m_Gizmo) m_Gizmo->SetKeepRatio(on);
}

void CBackgroundWidget::ShowTimeLine() {
  if (m_TimeLine) m_TimeLine->RemFlags(kHiddenDisabled);
}

void CBackgroundWidget::HideTimeLine() {
  if (m_TimeLine) m_TimeLine->AddFlags(kHiddenDisabled);
}

// ---- paths --------------------------------------------------------------------------------------

void CBackgroundWidget::DetachObjectsFromSelectedPath(const CPathEditorPtrT& path) {
  // Takes the path, the snap and the later key states from the objects bound to this path, and
  // leaves the others alone. It has to run before the path editor drops the path, so that no
  // object on the canvas is still bound to it.
  if (!path) return;
  for (const CBackgroundObjectControlPtrT& object : m_Objects) {
    if (object->GetPathObject() != path) continue;
    object->SetPathObject(CPathEditorPtrT());
    object->SetSnap(false);
    object->KeepFirstKeyState();
  }
}

void CBackgroundWidget::DeleteSelectedPath() {
  const CPathEditorPtrT selected = m_PathEditor ? m_PathEditor->GetSelectedPath() : CPathEditorPtrT();
  if (!selected) return;
  DetachObjectsFromSelectedPath(selected);
  m_PathEditor->DeleteSelectedPath();
}

void CBackgroundWidget::FinishPathCreation() {
  const CPathEditorPtrT selected = m_PathEditor ? m_PathEditor->GetSelectedPath() : CPathEditorPtrT();
  if (!selected) return;
  // Fewer than two points make no line to follow, so the path is dropped without a question:
  // objects are detached, the editor finishes it and the parent is told.
  if (selected->GetPath().GetPoints().size() < 2) {
    DetachObjectsFromSelectedPath(selected);
    m_PathEditor->FinishPath(false);
    Send(L"delete_path");
    return;
  }
  // Paths already asked about are remembered, so coming here again with the same one, by right
  // click or by a change of tool, opens no second dialog.
  if (std::find(m_LockAsked.begin(), m_LockAsked.end(), selected) != m_LockAsked.end()) return;
  const int result = AskLockPath();
  m_LockAsked.push_back(selected);
  // The question may have changed the selection; the path asked about is the one finished.
  m_PathEditor->SelectPath(selected);
  // Only the answer 1 passes true; a cancel, or the 0 returned when there is no window to ask in,
  // passes false.
  m_PathEditor->FinishPath(result == 1);
}

int CBackgroundWidget::AskLockPath() {
  wz::gui::CBaseWindow* parent = nullptr;
  // Climbs the parents to the nearest window. A parent that is not a CWidget ends the climb, and
  // the topmost modal window is then tried instead.
  for (wz::gui::CBaseWidget* w = GetParent(); w && !parent;) {
    parent = dynamic_cast<wz::gui::CBaseWindow*>(w);
    const auto* child = dynamic_cast<const wz::gui::CWidget*>(w);
    w = child ? child->GetParent() : nullptr;
  }
  if (!parent) parent = wz::gui::FindTopModalWindow();
  if (!parent) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"CBackgroundWidget: no window to ask \"dialog_lock_path\" in; the path stays open");
    return 0;
  }
  // A dialog window: its buttons "ok" and "cancel" (and Enter and Escape) answer 1 and 0.
  const wz::gui::CBaseWindowPtrT window(new q5::le::CDialog());
  const wz::core::CSettingsGroup* element =
      wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", L"dialog_lock_path", true);
  // If the dialog has no entry in the settings, an empty group is loaded in its place, so Load has
  // something to read either way.
  window->Load(element ? *element : wz::core::CSettingsGroup::GetEmptyGroup(), wz::core::GetGuiTemplates());
  window->UpdateLayout();
  // The size is read after UpdateLayout, as the layout can change it. A dialog of 300 by 100 on a
  // canvas of 800 by 600 gets the offset (250, 250).
  window->SetOffset((GetSize().X - window->GetSize().X) / 2.0f, (GetSize().Y - window->GetSize().Y) / 2.0f);
  return parent->DoModal(window);
}

// ---- mouse --------------------------------------------------------------------------------------

bool CBackgroundWidget::TimeLineHolds(const Vector<int>& pos) const {
  // A time line that is hidden, disabled or dead holds no point, so presses over its place go to
  // the current tool.
  if (!m_TimeLine || (m_TimeLine->GetFlags() & (kHiddenDisabled | FlagDead))) return false;
  return m_TimeLine->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y));
}

void CBackgroundWidget::MoveTimeLine(const Vector<int>& pos) {
  // Reckoned from the start of the drag, not from the last move, so no error adds up. Pressed at
  // (100, 100) with the time line at (20, 30), a mouse at (110, 95) puts it at (30, 25). Callers
  // make sure that m_TimeLine is set.
  const Vec at = ToFloat(pos) - m_DragStartMouse + m_DragStartOffset;
  m_TimeLine->SetOffset(at.X, at.Y);
}

bool CBackgroundWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // Presses are handled when sent directly, moves and releases when broadcast, which the
  // constructor asks for. Each handler turns the other kind away.
  if (broadcast) return false;
  const Vec point = ToFloat(pos);
  // The time line lies over the objects and so gets the press first, in its own coordinates. A
  // press it has no use for starts dragging it, and in both cases the tool below does not see the
  // press.
  if (TimeLineHolds(pos)) {
    if (m_TimeLine->OnMouseDown(m_TimeLine->AdaptPos(pos), button, keyFlags, false)) return true;
    m_DraggingTimeLine = true;
    m_DragStartMouse = point;
    m_DragStartOffset = m_TimeLine->GetOffset();
    return true;
  }
  switch (m_Tool) {
    case ToolSelect:
      // A right click places a new object made from m_ResourceId, and m_CreateParticles decides
      // which of the two kinds.
      if (button == RightButton) {
        if (m_CreateParticles)
          CreateParticleSystemObject(m_ResourceId, point);
        else
          CreateImageObject(m_ResourceId, point);
        return true;
      }
      if (button != LeftButton) break;
      // A path that takes the press wins over an object at the same point. The object selection is
      // dropped, and the press still goes on to the base widget.
      if (m_PathEditor && m_PathEditor->BeginMovePath(point)) {
        Select(nullptr);
        break;
      }
      Select(ObjectAt(point));
      if (!m_Selected) break;
      // Such an object gets selected, but no drag starts and no on_click_object is sent.
      if (m_Selected->IsNoDrag()) return true;
      // Noted before the drag begins, because each mouse move gives MoveKeyStates the whole
      // distance from the press, not the step since the last move.
      m_Selected->RememberKeyStatePositions();
      m_DraggingObject = true;
      m_DragStartMouse = point;
      m_DragStartOffset = m_Selected->GetOffset();
      // For a snapped object on a path SetOffset takes the centre, so the start is moved by half
      // the size. Otherwise the first move would put the centre of a 40 by 20 object where its
      // corner was, off by (20, 10).
      if (m_Selected->GetPath() && m_Selected->IsSnap()) m_DragStartOffset += m_Selected->GetSize() / 2.0f;
      Send(L"on_click_object");
      return true;
    case ToolCreatePath:
      if (button == LeftButton) {
        if (m_PathEditor && m_PathEditor->AddPointAt(point)) Send(L"add_path");
        return true;
      }
      if (button == RightButton) {
        FinishPathCreation();
        return true;
      }
      break;
    case ToolEditPath:
      if (button == LeftButton && m_PathEditor) {
        m_PathEditor->BeginDrag(point);
        return true;
      }
      break;
    case ToolTransform:
      // The flags are tested first so that a hidden gizmo, as when the tool was chosen with
      // nothing selected, leaves the press to the base widget.
      if (m_Gizmo && !(m_Gizmo->GetFlags() & kHiddenDisabled) &&
          m_Gizmo->OnMouseDown(pos, button, keyFlags, broadcast))
        return true;
      break;
    default:
      break;
  }
  return wz::gui::CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
}

bool CBackgroundWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  const Vec point = ToFloat(pos);
  // Comes before the tools, so a time line drag started under one tool carries on whatever the
  // tool is.
  if (m_DraggingTimeLine && m_TimeLine) {
    MoveTimeLine(pos);
    return true;
  }
  switch (m_Tool) {
    case ToolSelect:
      if (point.X < GetSize().X && point.Y < GetSize().Y && m_PathEditor && m_PathEditor->IsMovingPath()) {
        m_PathEditor->MovePath(point);
        return true;
      }
      if (m_Selected && m_DraggingObject) {
        const Vec at = point - m_DragStartMouse + m_DragStartOffset;
        m_Selected->SetOffset(at.X, at.Y);
        Send(L"on_change_object");
        // Keeps the current key state in step with the object during the drag, as ApplyTransform
        // does after a transform.
        if (CAnimatedObjectState* current = m_Selected->GetCurrentKeyState()) m_Selected->StoreState(*current);
        // With m_DragWithStates on, the key states shift along with the object. A snapped object
        // on a path is left out, since the path decides where it can be.
        if (m_DragWithStates && !(m_Selected->GetPath() && m_Selected->IsSnap()))
          m_Selected->MoveKeyStates(point - m_DragStartMouse);
        return true;
      }
      break;
    case ToolEditPath:
      if (m_PathEditor && m_PathEditor->IsDragging()) {
        m_PathEditor->Drag(point);
        return true;
      }
      break;
    case ToolTransform:
      if (m_Gizmo && !(m_Gizmo->GetFlags() & kHiddenDisabled) && m_Gizmo->OnMouseMove(pos, keyFlags, broadcast))
        return true;
      break;
    default:
      break;
  }
  return wz::gui::CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CBackgroundWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  // Any button ends the time line drag, after one last move to the point of release.
  if (m_DraggingTimeLine && m_TimeLine) {
    MoveTimeLine(pos);
    m_DraggingTimeLine = false;
    return true;
  }
  switch (m_Tool) {
    case ToolSelect:
      if (m_PathEditor && m_PathEditor->IsMovingPath()) m_PathEditor->EndMovePath();
      if (m_DraggingObject) {
        m_DraggingObject = false;
        return true;
      }
      break;
    case ToolEditPath:
      if (button == LeftButton && m_PathEditor) m_PathEditor->EndDrag();
      break;
    case ToolTransform:
      if (m_Gizmo && !(m_Gizmo->GetFlags() & kHiddenDisabled) &&
          m_Gizmo->OnMouseUp(pos, button, keyFlags, broadcast))
        return true;
      break;
    default:
      break;
  }
  return wz::gui::CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

bool CBackgroundWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Tool == ToolSelect) {
    // Selects afresh by the point. A miss clears the selection, which also hides the time line
    // through Select.
    Select(ObjectAt(ToFloat(pos)));
    if (m_Selected) {
      ShowTimeLine();
      return true;
    }
  }
  return wz::gui::CWidget::OnDoubleClick(pos, keyFlags, broadcast);
}

// ---- reports ------------------------------------------------------------------------------------

void CBackgroundWidget::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (m_TimeLine && sender == m_TimeLine.get()) {
    if (!m_Selected) return;
    // The time line gives -1 as the time when nothing is selected on it, so the object drops its
    // matching selection. This comes before the action is looked at, so that the branches below do
    // not work on a key state the time line no longer has.
    if (std::fabs(m_TimeLine->GetSelectedKeyPointTime() + 1.0f) < kTimeTolerance) m_Selected->ClearCurrentKeyState();
    if (std::fabs(m_TimeLine->GetSelectedAnimationTime() + 1.0f) < kTimeTolerance) m_Selected->ClearCurrentSegment();
    if (action == L"key_point_changed") {
      if (CAnimatedObjectState* current = m_Selected->GetCurrentKeyState()) {
        if (std::fabs(current->GetTime()) < kTimeTolerance) {
          // The first key point does not move.
          m_TimeLine->SetSelectedKeyPointTime(0.0f);
          m_TimeLine->SetValue(0.0f);
        } else {
          // Sorted in again at its new time, so the spans stay between neighbours.
          const AnimatedObjectStatePtrT held(current);
          // Removal could free the key state, so held keeps it until AddKeyState has taken it
          // back.
          m_Selected->GetAnimation().RemoveKeyState(current);
          current->SetTime(m_TimeLine->GetSelectedKeyPointTime());
          m_Selected->GetAnimation().AddKeyState(held);
          // Moving a key state changes the spans around it, so the old current one is let go.
          // Forgetting the applied time makes the next ApplyTime show the result even if the time
          // is the same as before.
          m_Selected->ClearCurrentSegment();
          m_Selected->ResetAppliedTime();
        }
      }
      Send(L"on_change_key_point");
    } else if (action == L"key_point_selected") {
      m_Selected->SelectKeyStateAt(m_TimeLine->GetSelectedKeyPointTime());
      Send(L"on_change_key_point");
    } else if (action == L"animation_selected") {
      m_Selected->SelectSegmentAt(m_TimeLine->GetSelectedAnimationTime());
      Send(L"on_select_simple_animation");
    } else if (action == L"value_changed") {
      // The parent hears of a new value only if ApplyTime returns true.
      if (m_Selected->ApplyTime(m_TimeLine->GetValue())) Send(L"on_show_object");
    }
    return;
  }
  if (m_Gizmo && sender == m_Gizmo.get()) {
    if (action == L"moved" || action == L"resized" || action == L"rotated") ApplyTransform();
    return;
  }
  if (!sender && action == L"on_select_path_point") Send(action.c_str());
  // An object reports each time its key states are shown (playing, stopping, the time line): its
  // look changed, the background did not.
  if (!sender && action == L"on_change_object") Send(L"on_show_object");
}

// ---- update and drawing -------------------------------------------------------------------------

void CBackgroundWidget::DoUpdate() {
  wz::gui::CWidget::DoUpdate();
  // Every shown key state sets its object's layer, which asks for a sort of the children each
  // frame; a sort that would change nothing is skipped.
  if (m_ChildrenNeedSort &&
      std::is_sorted(m_Children.begin(), m_Children.end(),
                     [](const wz::gui::CWidgetPtrT& a, const wz::gui::CWidgetPtrT& b) {
                       // Child widgets run from the highest layer to the lowest, the reverse of
                       // m_Objects below.
                       return a->GetLayer() > b->GetLayer();
                     }))
    m_ChildrenNeedSort = false;
  if (!m_ResortRequested) return;
  // A stable sort keeps objects of one layer in their order: layers 2, 0, 2 become 0, 2, 2 with
  // the first 2 still ahead. Both ObjectAt and the saved file follow this order.
  std::stable_sort(m_Objects.begin(), m_Objects.end(),
                   [](const CBackgroundObjectControlPtrT& a, const CBackgroundObjectControlPtrT& b) {
                     return a->GetLayer() < b->GetLayer();
                   });
  m_ResortRequested = false;
}

void CBackgroundWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  // The children are drawn first, so that trajectories, paths and the border come out on top of
  // them.
  wz::gui::CWidget::DoDraw(renderer);
  if (m_ShowPaths) {
    for (const CBackgroundObjectControlPtrT& object : m_Objects) object->DrawTrajectory(renderer);
    if (m_PathEditor) m_PathEditor->Draw(renderer);
  }
  const float w = GetSize().X, h = GetSize().Y;
  const Vec corners[4] = {Vec(0.0f, 0.0f), Vec(w, 0.0f), Vec(w, h), Vec(0.0f, h)};
  // The remainder leads from the last corner back to the first and closes the border.
  for (int i = 0; i < 4; ++i) renderer.RenderLine(corners[i], corners[(i + 1) % 4], GetColor());
}

// ---- file ---------------------------------------------------------------------------------------

void CBackgroundWidget::ReadBackgroundXml(const wz::core::CSettingsGroup& element) {
  // Kept apart from m_Name, which is the name WriteBackgroundXml writes.
  m_NameAsRead = element.GetValue(L"name");
  m_Setting = element.GetValue(L"setting");
  // The editor writes "paths" then "objects"; the game finds them by name, and so does the
  // editor: a background without paths (or with them in another order) reads the same in both,
  // and children of other names are neither paths nor objects to either.
  const wz::core::CSettingsGroup* paths = nullptr;
  const wz::core::CSettingsGroup* objects = nullptr;
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) {
    if (!child) continue;
    // The first match counts. A second "paths" or "objects" is treated like an unknown element
    // below and kept for writing.
    if (!paths && child->GetId() == L"paths") paths = child.get();
    if (!objects && child->GetId() == L"objects") objects = child.get();
  }
  // The rest goes back as it stood.
  m_UnreadAttributes.clear();
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes())
    if (attribute.name.Get() != L"name" && attribute.name.Get() != L"setting")
      m_UnreadAttributes.emplace_back(attribute.name.Get(), attribute.value.Get());
  m_UnreadElements.clear();
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren())
    if (child && child.get() != paths && child.get() != objects)
      m_UnreadElements.push_back(wz::misc::XmlElementCopy::Of(*child));
  // Has to come before the objects, whose path ids are looked up among the loaded paths.
  if (paths && m_PathEditor) m_PathEditor->LoadPaths(*paths);
  if (!objects) return;
  for (const wz::core::SettingsGroupPtrT& child : objects->GetChildren()) {
    if (!child) continue;
    const std::wstring& resourceId = child->GetValue(L"res_id");
    CBackgroundObjectControlPtrT object;
    if (child->GetId() == L"image") {
      object = new CBackgroundImageObjectControl(resourceId);
    } else if (child->GetId() == L"particle_system") {
      object = new CBackgroundParticleSystemObjectControl(resourceId);
    } else {
      wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                          L"CBackgroundWidget: background \"%s\": object element \"%s\" skipped", m_Name.c_str(),
                          child->GetId().c_str());
      // Looked at, but not taken in: a save would leave it out.
      wz::core::CSettingsReadRecord::NoteDropped(*child);
      continue;
    }
    object->ReadCommonXml(child.get());
    // Added directly and not through AddObject, so loading sends no on_add_object.
    m_Objects.push_back(object);
    AddWidget(object);
    // The writer writes 0 for no path; ids of no path leave the object without one.
    const int pathId = ReadIntAttribute(*child, L"path");
    object->SetPathObject(pathId != 0 && m_PathEditor ? m_PathEditor->FindPathById(pathId) : CPathEditorPtrT());
    object->SetSnap(ReadIntAttribute(*child, L"snap") != 0);
    // Read before its path was bound, the object showed time 0 off the path.
    Rewind(*object);
    object->SelectKeyStateAt(0.0f);
  }
}

void CBackgroundWidget::WriteBackgroundXml(std::FILE* file, int depth) const {
  if (!file) return;
  CObjectXmlWriter out(file);
  // Escaped, so that a name the user typed with a quote still reads back; plain names are
  // written as they stand.
  std::string unread;
  // Each attribute brings its own leading space, so with none kept the tag ends right after the
  // setting.
  for (const auto& [name, value] : m_UnreadAttributes)
    unread += " " + wz::misc::WideToUtf8(name) + "=\"" + wz::misc::EscapeXmlWide(value) + "\"";
  out.Line(depth, "<background name=\"" + wz::misc::EscapeXmlWide(m_Name) + "\" setting=\"" +
                      wz::misc::EscapeXmlWide(m_Setting) + "\"" + unread + ">");
  // WritePaths gets a stream from WriteWithCrLf instead of the file itself. The paths must be
  // written at this point, as the order of calls is the order in the file.
  if (m_PathEditor) WriteWithCrLf(file, [&](std::FILE* memory) { m_PathEditor->WritePaths(memory, depth); });
  out.Line(depth, "<objects>");
  for (const CBackgroundObjectControlPtrT& object : m_Objects) object->WriteObjectXml(file, depth + 2, L"object");
  out.Line(depth, "</objects>");
  // Elements kept from reading go after the objects, wherever they stood before.
  for (const wz::misc::XmlElementCopy& element : m_UnreadElements) out.Line(depth, XmlElementCopyText(element, depth));
  out.Line(depth, "</background>");
}

}  // namespace q5::bge
