// The level editor's path tools: selecting a path and transforming it whole with the frame,
// drawing new paths, and editing points and segments through a context menu.
#include "editors/level/tools/Tools.h"

namespace q5::le {

namespace {

using Vec = CLevelEditorMainWindow::Vec;

// Set and removed as a pair; FrameUsable treats the frame as out of use if either flag is present.
constexpr unsigned kHiddenAndDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;
// Unlike the other path tools, this one also asks for key presses, for moving the frame with the
// arrow keys.
constexpr unsigned kSelectMask = wz::gui::CBaseWidget::BroadcastOnKeyDown | wz::gui::CBaseWidget::BroadcastOnMouseMove |
                                 wz::gui::CBaseWidget::BroadcastOnMouseUp;
constexpr unsigned kEditMask = wz::gui::CBaseWidget::BroadcastOnMouseMove | wz::gui::CBaseWidget::BroadcastOnMouseUp;
constexpr float kPick = q5::CPathEditorControl::kSegmentPickDistance;

// Cuts towards zero, so (12.9, -3.9) becomes (12, -3).
wz::misc::Vector<int> ToInt(const Vec& p) {
  return wz::misc::Vector<int>(static_cast<int>(p.X), static_cast<int>(p.Y));
}

void NotifyOwner(wz::gui::CWidget& tool, const wchar_t* action) {
  if (wz::gui::CBaseWidget* owner = tool.GetParent()) owner->OnChildAction(action, &tool);
}

// Arrow keys as the frame offsets they subtract; false for another key.
bool ArrowOffset(int key, Vec& offset) {
  // The values are subtracted, so the signs look reversed: key 37, left, gives (1, 0), which takes
  // 1 from X.
  switch (key) {
    case 38: offset = Vec(0.0f, 1.0f); return true;
    case 40: offset = Vec(0.0f, -1.0f); return true;
    case 37: offset = Vec(1.0f, 0.0f); return true;
    case 39: offset = Vec(-1.0f, 0.0f); return true;
    default: return false;
  }
}

// Every control of the layers bound to the path loses it and its snapping.
void UnbindControls(const CLayerList* layers, const q5::CPathEditor* path) {
  // The null check on the path matters: a null path would match every unbound control and clear
  // its snapping.
  if (!layers || !path) return;
  for (const CLayerPtrT& layer : *layers) {
    for (const CControlPtrT& control : *layer) {
      if (control->GetPath().get() != path) continue;
      control->SetPath(nullptr);
      control->SetSnap(false);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Select path

using SelectPath = CLevelEditorMainWindow::CToolSelectPath;

SelectPath::CToolSelectPath(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor)
    : CToolWidget(window, L"select_path", kSelectMask), m_Layers(layers), m_PathEditor(pathEditor) {
  // The frame starts hidden and disabled; FitFrame shows it once a path is selected.
  m_Frame = new q5::CFreeTransformWidget(L"gui_controls_transformpoint", L"gui_controls_rotation",
                                         L"gui_controls_pivot");
  m_Frame->AddFlags(kHiddenAndDisabled);
  AddWidget(m_Frame);
}

SelectPath::~CToolSelectPath() = default;

bool SelectPath::FrameUsable() const { return m_Frame && !(m_Frame->GetFlags() & kHiddenAndDisabled); }

bool SelectPath::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  if (button == RightButton) return true;
  if (button != LeftButton) return false;
  // The frame is asked first, so its handles win over any path lying beneath them.
  if (FrameUsable() && m_Frame->OnMouseDown(ToInt(p), LeftButton, keyFlags, broadcast)) return true;
  if (!m_PathEditor) return true;
  const q5::CPathEditorPtrT old = m_PathEditor->GetSelectedPath();
  // A point is tried before a segment. After a miss the frame is fitted to whatever is still
  // selected, or hidden when nothing is.
  if (!m_PathEditor->SelectAt(p) && !m_PathEditor->SelectSegmentAt(p, kPick)) {
    FitFrame();
    return true;
  }
  // Picking the same path again neither refits the frame nor tells the owner, so a rotated frame
  // keeps its angle.
  if (!old || old != m_PathEditor->GetSelectedPath()) NotifySelectionChanged();
  // Starts the move with the same press that selected the path. It must follow the refit above,
  // which resets the frame.
  if (m_Frame) m_Frame->BeginMove(p);
  return true;
}

bool SelectPath::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  return FrameUsable() && m_Frame->OnMouseMove(ToInt(ToLevelPosition(pos)), keyFlags, broadcast);
}

bool SelectPath::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  return FrameUsable() && m_Frame->OnMouseUp(ToInt(ToLevelPosition(pos)), button, keyFlags, broadcast);
}

bool SelectPath::OnDoubleClick(const wz::misc::Vector<int>& pos, int /*keyFlags*/, bool /*broadcast*/) {
  const Vec p = ToLevelPosition(pos);
  if (!m_PathEditor || (!m_PathEditor->SelectAt(p) && !m_PathEditor->SelectSegmentAt(p, kPick))) return false;
  NotifyOwner(*this, L"path_double_click");
  return true;
}

bool SelectPath::OnKeyDown(int key, int /*keyFlags*/, int /*keyData*/, bool /*broadcast*/) {
  Vec offset;
  if (!FrameUsable() || !ArrowOffset(key, offset)) return false;
  m_Frame->SubtractOffset(offset);
  // Called by hand so that a key step reaches the path through the same handler as the frame's own
  // actions.
  OnChildAction(L"moved", nullptr);
  return true;
}

void SelectPath::OnChildAction(const std::wstring& action, wz::gui::CWidget* /*sender*/) {
  // All three actions share one handler, since it reads the frame's whole current state and not
  // the kind of change.
  if (action == L"moved" || action == L"rotated" || action == L"resized") ApplyFrameTransform();
}

void SelectPath::NotifySelectionChanged() {
  // The frame is fitted before the owner hears of the change, so the owner's handler finds it up
  // to date.
  FitFrame();
  NotifyOwner(*this, L"selection_changed");
}

void SelectPath::FitFrame() {
  if (!m_Frame) return;
  const q5::CPathEditorPtrT path = m_PathEditor ? m_PathEditor->GetSelectedPath() : q5::CPathEditorPtrT();
  if (!path) {
    m_Frame->AddFlags(kHiddenAndDisabled);
    return;
  }
  m_Frame->RemFlags(kHiddenAndDisabled);
  const wz::misc::Rect<float> box = path->GetBoundingRect();
  // The frame is laid around the bounding box with angle 0, whatever rotation the path went
  // through earlier.
  m_Frame->SetFrame(Vec(box.X, box.Y), Vec(box.Width, box.Height), 0.0f);
  m_Frame->SetKeepRatio(false);
  // Must come after SetFrame, because the snapshot reads the rectangle and angle back from the
  // frame.
  TakeSnapshot();
}

// Records the frame and has the path store its shape relative to it. ApplyFrameTransform later
// works from this stored state, so a snapshot is needed before the frame changes.
void SelectPath::TakeSnapshot() {
  const q5::CPathEditorPtrT path = m_PathEditor ? m_PathEditor->GetSelectedPath() : q5::CPathEditorPtrT();
  if (!m_Frame || !path) return;
  m_SnapshotFrame = m_Frame->GetFrameRect();
  m_SnapshotAngle = m_Frame->GetAngle();
  path->StoreNormalized(m_SnapshotFrame);
}

void SelectPath::ApplyFrameTransform() {
  const q5::CPathEditorPtrT path = m_PathEditor ? m_PathEditor->GetSelectedPath() : q5::CPathEditorPtrT();
  if (!m_Frame || !path) return;
  // The angle passed is the total turn since the snapshot, not the last step: with a snapshot at
  // 0.2 and the frame now at 0.5 it is 0.3, however many moves came between.
  path->ApplyNormalized(m_Frame->GetFrameRect(), m_Frame->GetAngle() - m_SnapshotAngle);
  ResnapControls(m_Layers, path);
}

// Puts snapped controls back on a path whose shape has changed. Their path location stays and only
// the position is computed anew. Controls that are bound but not snapped stay where they are. The
// path editing tool uses this as well.
void SelectPath::ResnapControls(const CLayerList* layers, const q5::CPathEditorPtrT& path) {
  if (!layers || !path) return;
  for (const CLayerPtrT& layer : *layers) {
    for (const CControlPtrT& control : *layer) {
      if (control->GetPath() != path || !control->IsSnap()) continue;
      const Vec point = path->GetPath().GetPoint(control->GetPathLocation());
      control->SetPosition(point.X, point.Y);
    }
  }
}

void SelectPath::ResetSelection() {
  if (m_PathEditor) m_PathEditor->ClearSelection();
  // Also hides the frame, as no path is selected any more.
  NotifySelectionChanged();
}

// Copies the selection one way per call: from the path editor to the tree when toTree is true,
// otherwise from the tree to the path editor.
void SelectPath::SyncTreeSelection(wz::gui::CTreeWidget* tree, bool toTree) {
  if (!tree || !m_PathEditor) return;
  if (toTree) {
    tree->ClearSelection();
    if (const q5::CPathEditorPtrT path = m_PathEditor->GetSelectedPath()) {
      // Nodes are found by the path's address, which they carry as user data. A path without a
      // node leaves the tree with nothing selected.
      if (CNode* node = tree->FindNodeByUserData(path.get())) node->RaiseFlag(CNode::FlagSelected);
    }
    tree->UpdateNodes();
    return;
  }
  m_PathEditor->SelectPathByIndex(0);
  for (CNode* node : tree->GetSelectedNodes()) {
    // The type is checked before the cast below, because user data is an untyped pointer and only
    // path nodes are known to hold a path.
    if (node->GetUserType() != NodePath || !node->GetUserData()) continue;
    m_PathEditor->SelectPath(q5::CPathEditorPtrT(static_cast<q5::CPathEditor*>(node->GetUserData())));
  }
  // Fits the frame without NotifySelectionChanged, so the owner gets no selection_changed from a
  // selection that came from the tree.
  FitFrame();
}

// ---------------------------------------------------------------------------------------------
// Create path

using CreatePath = CLevelEditorMainWindow::CToolCreatePath;

CreatePath::CToolCreatePath(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor)
    : CToolWidget(window, L"create_path", kEditMask), m_Layers(layers), m_PathEditor(pathEditor) {}

CreatePath::~CToolCreatePath() = default;

// The left button adds a point and the right button ends the path. The owner receives add_path
// after every point added, not just the first, so its handler must cope with repeats.
bool CreatePath::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int /*keyFlags*/, bool /*broadcast*/) {
  const Vec p = ToLevelPosition(pos);
  if (button == LeftButton) {
    if (!m_PathEditor || !m_PathEditor->AddPointAt(p)) return false;
    NotifyOwner(*this, L"add_path");
    return true;
  }
  if (button == RightButton) {
    FinishCurrentPath();
    return true;
  }
  return false;
}

bool CreatePath::OnMouseMove(const wz::misc::Vector<int>& /*pos*/, int /*keyFlags*/, bool /*broadcast*/) {
  return false;
}

bool CreatePath::OnMouseUp(const wz::misc::Vector<int>& /*pos*/, int /*button*/, int /*keyFlags*/,
                           bool /*broadcast*/) {
  return false;
}

// Ends the path being drawn and discards it when it has fewer than two points, since a single
// point makes no segment.
void CreatePath::FinishCurrentPath() {
  if (!m_PathEditor) return;
  const q5::CPathEditorPtrT path = m_PathEditor->GetSelectedPath();
  if (!path) return;
  if (path->GetPath().GetPoints().size() < 2) {
    // Controls are released before the owner is told to delete. The local pointer keeps the path
    // alive through both steps.
    UnbindControls(m_Layers, path.get());
    NotifyOwner(*this, L"delete_path");
  }
  m_PathEditor->FinishPath(false);
}

void CreatePath::ResetSelection() {
  // Must run before the selection is cleared: it works on the selected path, and would otherwise
  // find none and leave a one-point path behind.
  FinishCurrentPath();
  if (m_PathEditor) m_PathEditor->ClearSelection();
}

// ---------------------------------------------------------------------------------------------
// Edit path

using EditPath = CLevelEditorMainWindow::CToolEditPath;

EditPath::CToolEditPath(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor)
    : CToolWidget(window, L"edit_path", kEditMask), m_Layers(layers), m_PathEditor(pathEditor) {}

EditPath::~CToolEditPath() = default;

void EditPath::Activate() {
  CToolWidget::Activate();
  if (m_PathEditor) m_PathEditor->SetShowHandles(true);
}

void EditPath::Deactivate() {
  CToolWidget::Deactivate();
  if (!m_PathEditor) return;
  // Clears the selection on leaving, so no point or segment picked here stays selected for the
  // next tool.
  m_PathEditor->ClearSelection();
  m_PathEditor->SetShowHandles(false);
}

// Passes a mouse event to the child widgets, in level coordinates, which are also those the menu
// is placed in. Kind 0 is a press, 1 a move and anything else a release. The result tells whether
// a child took it.
bool EditPath::OfferChildren(int kind, const Vec& p, int button, int keyFlags, bool broadcast) {
  // A menu marked dead since the last event is let go first, so the code below does not treat it
  // as open.
  if (m_ContextMenu && (m_ContextMenu->GetFlags() & FlagDead)) m_ContextMenu.reset();
  const wz::misc::Vector<int> point = ToInt(p);
  bool handled = false;
  switch (kind) {
    // The base class is named explicitly; a plain call would enter this tool's own override, which
    // calls OfferChildren again.
    case 0: handled = wz::gui::CWidget::OnMouseDown(point, button, keyFlags, broadcast); break;
    case 1: handled = wz::gui::CWidget::OnMouseMove(point, keyFlags, broadcast); break;
    default: handled = wz::gui::CWidget::OnMouseUp(point, button, keyFlags, broadcast); break;
  }
  // A press outside the open menu closes it.
  if (kind == 0 && !handled && m_ContextMenu && !m_ContextMenu->GetPoly().IsContains(p.X, p.Y)) {
    m_ContextMenu->OnMouseDown(m_ContextMenu->AdaptPos(point), button, keyFlags, true);
    if (m_ContextMenu->GetFlags() & FlagDead) m_ContextMenu.reset();
  }
  return handled;
}

bool EditPath::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  if (OfferChildren(0, p, button, keyFlags, broadcast)) return true;
  // A broadcast press goes to the children only; it neither starts a drag nor opens a menu.
  if (broadcast) return false;
  if (button == LeftButton) {
    if (m_PathEditor) m_PathEditor->BeginDrag(p);
    return true;
  }
  if (button != RightButton) return false;
  if (!m_PathEditor) return true;
  wz::gui::CContextMenu::ItemsT items;
  // Points go first, because a point also lies on the segments it joins and would otherwise be
  // hard to pick.
  if (m_PathEditor->SelectAt(p)) {
    items.push_back({L"$202", MenuDeletePoint});
  } else if (m_PathEditor->SelectSegmentAt(p, kPick)) {
    // Once a segment is selected, the selected point is its end, and that point tells whether the
    // segment is a line. The menu offers the opposite form.
    const q5::CPath::CPathPoint* end = m_PathEditor->GetSelectedPoint();
    if (end && end->IsLine())
      items.push_back({L"$578", MenuMakeCurve});
    else
      items.push_back({L"$576", MenuMakeLine});
    items.push_back({L"$577", MenuInsertPoint});
  } else {
    // A right click on empty space drops the selection and opens no menu.
    m_PathEditor->ClearSelection();
    return true;
  }
  items.push_back({L"$210", MenuClose});
  if (!m_Window) return true;
  // The earlier menu is marked dead before its pointer is replaced, so two menus are not open
  // together.
  if (m_ContextMenu) m_ContextMenu->AddFlags(FlagDead);
  m_ContextMenu = m_Window->CreateContextMenu();
  m_ContextMenu->SetLayer(LayerAlwaysOnTop);
  m_ContextMenu->SetItems(items);
  m_ContextMenu->ShowAt(ToInt(p + Vec(1.0f, 1.0f)));
  AddWidget(m_ContextMenu);
  return true;
}

bool EditPath::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  // The result is ignored: a drag goes on even when the menu takes the move.
  OfferChildren(1, p, 0, keyFlags, broadcast);
  if (m_PathEditor && m_PathEditor->IsDragging()) {
    m_PathEditor->Drag(p);
    // Done on every move, so snapped controls follow the curve while it is being dragged.
    CToolSelectPath::ResnapControls(m_Layers, m_PathEditor->GetSelectedPath());
  }
  return true;
}

bool EditPath::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  OfferChildren(2, p, button, keyFlags, broadcast);
  // Ends the drag whichever button was released and whether or not a child took the event.
  if (m_PathEditor) m_PathEditor->EndDrag();
  return true;
}

void EditPath::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // Only the current menu counts; an action from one already replaced is ignored.
  if (action != L"menu_item_selected" || !sender || sender != m_ContextMenu.get()) return;
  const wz::gui::CContextMenu::MenuItem* item = m_ContextMenu->GetSelectedItem();
  // No selected item is treated as Close, which changes nothing.
  const int id = item ? item->value : MenuClose;
  if (m_PathEditor) {
    switch (id) {
      case MenuMakeLine: m_PathEditor->SetSelectedLine(true); break;
      case MenuMakeCurve: m_PathEditor->SetSelectedLine(false); break;
      case MenuInsertPoint: m_PathEditor->InsertPointAtSelection(); break;
      case MenuDeletePoint:
        if (const q5::CPathEditorPtrT path = m_PathEditor->GetSelectedPath()) {
          // Taking a point from a path of two would leave one, which is no path, so the whole path
          // goes. With three points, two remain and the path stays.
          if (m_PathEditor->GetSelectedPoint() && path->GetPath().GetPoints().size() < 3) {
            // The path goes with the point: out of the level record, its controls unbound, and its
            // tree node removed while the path still exists (the node points at it).
            if (m_Window) m_Window->RemovePath(path->GetPath().GetId());
            UnbindControls(m_Layers, path.get());
            NotifyOwner(*this, L"delete_path");
          }
        }
        m_PathEditor->DeleteSelectedPoint();
        break;
      default: break;
    }
    // Any edit can change the curve, so snapped controls are placed again. With no path selected
    // the call returns at once.
    if (id != MenuClose) CToolSelectPath::ResnapControls(m_Layers, m_PathEditor->GetSelectedPath());
  }
  m_ContextMenu.reset();
}

}  // namespace q5::le
