// The level editor's tool base services and the select-control tool: selection, rubber band, the
// free-transform frame around the selection and the keyboard edits.
#include <algorithm>
#include <cmath>

#include "editors/level/objects/GroupControl.h"
#include "editors/level/tools/Tools.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

namespace {

using Tool = CLevelEditorMainWindow::CToolSelectControl;
using Vec = CLevelEditorMainWindow::Vec;

// FitFrame sets and clears both bits together, while FrameUsable takes either one as reason enough
// to leave the frame alone.
constexpr unsigned kHiddenAndDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;
constexpr int kToggleModifiers = wz::gui::CBaseWidget::ShiftPressed | wz::gui::CBaseWidget::ControlPressed;
// The half turn of the vertical mirror, as the editor has always used it.
constexpr float kMirrorHalfTurn = 3.1415f;

enum Keys : int {
  KeyLeft = 37,
  KeyUp = 38,
  KeyRight = 39,
  KeyDown = 40,
  KeyH = 72,
  KeyM = 77,
  KeyT = 84,
  KeyNumpadPlus = 107,
};

// A positive angle turns the X axis towards the Y axis: (1, 0) turned by a quarter turn becomes
// (0, 1). Angles are in radians, as std::cos and std::sin expect.
Vec Rotate(const Vec& v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Vec(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

Vec RotateAbout(const Vec& p, const Vec& centre, float angle) { return Rotate(p - centre, angle) + centre; }

// The casts cut towards zero, so 3.9 becomes 3 and -0.5 becomes 0.
wz::misc::Vector<int> ToInt(const Vec& p) {
  return wz::misc::Vector<int>(static_cast<int>(p.X), static_cast<int>(p.Y));
}

Vec Centre(const wz::misc::Rect<float>& r) { return Vec(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f); }

// a / b, 0 for a zero divisor (a frame of no width or height).
float Fraction(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

}  // namespace

Tool::CToolSelectControl(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor)
    : CToolWidget(window, L"select_control", BroadcastOnKeyDown | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Layers(layers),
      m_PathEditor(pathEditor) {
  m_Frame = new q5::CFreeTransformWidget(L"gui_controls_transformpoint", L"gui_controls_rotation",
                                         L"gui_controls_pivot");
  // The selection starts empty, so the frame starts hidden and disabled until FitFrame finds
  // something to surround.
  m_Frame->AddFlags(kHiddenAndDisabled);
  AddWidget(m_Frame);
}

Tool::~CToolSelectControl() = default;

bool Tool::FrameUsable() const { return m_Frame && !(m_Frame->GetFlags() & kHiddenAndDisabled); }

void Tool::Notify(const wchar_t* action) {
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

// ---------------------------------------------------------------------------------------------
// Selection

void Tool::AddToSelection(CControl* control) {
  if (!control) return;
  control->SetSelected(true);
  m_Selection.insert(CControlPtrT(control));
}

void Tool::RemoveFromSelection(CControl* control) {
  // A control outside m_Selection keeps its selected mark, which matters for one that is marked
  // only by a running band.
  auto found = m_Selection.find(CControlPtrT(control));
  if (found == m_Selection.end()) return;
  // The mark is cleared before the erase because the set may hold the last counted reference to
  // the control.
  control->SetSelected(false);
  m_Selection.erase(found);
}

// Frame and snapshot are left as they were, so a caller has to finish with FitFrame or
// NotifySelectionChanged once the new selection is complete.
void Tool::ClearSelection() {
  for (const CControlPtrT& control : m_Selection) control->SetSelected(false);
  m_Selection.clear();
  m_BandSelection.clear();
}

void Tool::ForgetControl(const CControl* control) {
  // The key is itself a counted reference, so the control outlives all three erases even if the
  // tool held the last ones. The const_cast serves the lookup only; the control is not changed.
  const CControlPtrT key(const_cast<CControl*>(control));
  m_Selection.erase(key);
  m_BandSelection.erase(key);
  m_Snapshot.erase(key);
}

// The groups are gathered first because AddToSelection inserts into the very set being walked. The
// local set also makes a group with several selected members be expanded once.
void Tool::ExpandToGroups() {
  std::set<CGroupControl*> groups;
  for (const CControlPtrT& control : m_Selection)
    if (CGroupControl* group = control->GetGroup()) groups.insert(group);
  for (CGroupControl* group : groups) {
    // A group without a tree node adds nothing. Only direct children are visited, and
    // AddToSelection ignores a child for which ControlOf gives null.
    const CNode* node = group->GetTreeNode();
    for (const CNode* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
      AddToSelection(CLayerList::ControlOf(child));
  }
}

void Tool::NotifySelectionChanged() {
  // The frame is fitted before the owner hears of the change, so a listener that asks for the
  // frame finds it matching the new selection.
  FitFrame();
  Notify(L"selection_changed");
}

void Tool::ResetSelection() {
  m_BandActive = false;
  SetBand(Vec(-1.0f, -1.0f));
  // FitFrame returns before TakeSnapshot when the selection is empty, so the old entries, and the
  // references they hold, must be dropped here.
  m_Snapshot.clear();
  ClearSelection();
  NotifySelectionChanged();
}

void Tool::SyncTreeSelection(wz::gui::CTreeWidget* tree, bool toTree) {
  if (!tree) return;
  if (toTree) {
    tree->ClearSelection();
    // Both sets go to the tree, so the controls under a band still being drawn show up there
    // before the band is finished.
    for (const SelectionT* set : {&m_Selection, &m_BandSelection})
      for (const CControlPtrT& control : *set)
        if (CNode* node = control->GetTreeNode()) node->RaiseFlag(CNode::FlagSelected);
    tree->UpdateNodes();
    return;
  }
  ClearSelection();
  for (CNode* node : tree->GetSelectedNodes())
    if (IsObjectNodeType(node->GetUserType())) AddToSelection(CLayerList::ControlOf(node));
  // Taking the selection from the tree refits the frame but sends no "selection_changed" to the
  // owner.
  FitFrame();
}

// Without layers, or with no control under the point, the result is null and OnMouseDown treats
// the press as one on empty space.
CControl* Tool::HitTest(const Vec& p) const {
  if (!m_Layers) return nullptr;
  for (const CLayerPtrT& layer : *m_Layers)
    for (const CControlPtrT& control : *layer)
      if (control->GetCorners().IsContains(p.X, p.Y)) return control.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void Tool::BeginDrag(const Vec& p, int keyFlags) {
  // Alt only arms the copying. OnMouseMove makes the copies on the first move, so Alt with a click
  // and no move duplicates nothing.
  if (keyFlags & AltPressed) m_DuplicateOnDrag = true;
  m_PressPosition = p;
  if (m_Frame) m_Frame->BeginMove(p);
}

bool Tool::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  if (button != LeftButton) {
    m_DuplicateOnDrag = false;
    return false;
  }
  // The frame is offered the press before the controls are tested, so a part of it lying over
  // another control wins and the selection stays as it is.
  if (FrameUsable() && m_Frame->OnMouseDown(ToInt(p), LeftButton, keyFlags, broadcast)) return true;
  const bool toggle = (keyFlags & kToggleModifiers) != 0;
  if (CControl* hit = HitTest(p)) {
    if (!hit->IsSelected()) {
      if (!toggle) ClearSelection();
      AddToSelection(hit);
      // A plain click brings in the rest of the control's group, whereas a toggling click adds
      // just the one control.
      if (!toggle) ExpandToGroups();
      std::set<CGroupControl*> groups;
      for (const CControlPtrT& control : m_Selection)
        if (CGroupControl* group = control->GetGroup()) groups.insert(group);
      // Members take the place of their group. With a group control selected, a Shift-click on one
      // of its members leaves the member selected and the group not.
      for (CGroupControl* group : groups) RemoveFromSelection(group);
      // This has to come before BeginDrag: the move must begin on a frame already fitted to the
      // new selection and shown, or OnMouseMove would find it unusable.
      NotifySelectionChanged();
      if (toggle) return true;
      BeginDrag(p, keyFlags);
    } else if (toggle) {
      RemoveFromSelection(hit);
      NotifySelectionChanged();
    } else {
      // A press on a control that is already selected keeps the whole selection, so several
      // controls can be dragged by any one of them.
      BeginDrag(p, keyFlags);
    }
    return true;
  }
  // With Shift or Control held the old selection stays, and the band adds to it.
  if (!toggle) ResetSelection();
  BeginRubberBand(p);
  return true;
}

bool Tool::OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  if (m_BandActive) {
    // Corner 0 stays at the press and corner 3 follows the pointer; 1 and 2 each take one
    // coordinate. A press at (10, 10) moved to (50, 30) gives (50, 10) and (10, 30).
    m_Band[1].X = p.X;
    m_Band[2].Y = p.Y;
    m_Band[3] = p;
    UpdateRubberBand();
    return true;
  }
  if (!FrameUsable()) return false;
  if (m_DuplicateOnDrag) DuplicateSelection();
  m_DuplicateOnDrag = false;
  return m_Frame->OnMouseMove(ToInt(p), keyFlags, broadcast);
}

bool Tool::OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const Vec p = ToLevelPosition(pos);
  m_DuplicateOnDrag = false;
  if (m_BandActive) {
    EndRubberBand();
    return true;
  }
  if (!FrameUsable()) return false;
  // The frame is put back on the single control before it handles the release, as the control may
  // not have ended up where the frame was dragged.
  if (m_Selection.size() == 1) RealignFrame();
  return m_Frame->OnMouseUp(ToInt(p), button, keyFlags, broadcast);
}

bool Tool::OnDoubleClick(const wz::misc::Vector<int>& pos, int /*keyFlags*/, bool /*broadcast*/) {
  const Vec p = ToLevelPosition(pos);
  for (const CControlPtrT& control : m_Selection) {
    if (control->GetCorners().IsContains(p.X, p.Y)) {
      Notify(L"control_double_click");
      return true;
    }
  }
  return false;
}

void Tool::OnChildAction(const std::wstring& action, wz::gui::CWidget* /*sender*/) {
  if (action != L"moved" && action != L"rotated" && action != L"resized") return;
  // A refused transform changed no control, so the owner is not told of a modification.
  if (ApplyFrameTransform()) Notify(L"controls_modified");
}

// ---------------------------------------------------------------------------------------------
// Rubber band

void Tool::SetBand(const Vec& value) {
  for (Vec& point : m_Band) point = value;
}

void Tool::BeginRubberBand(const Vec& position) {
  // Set before the notification, because FitFrame hides the frame only if it already sees the band
  // as active.
  m_BandActive = true;
  SetBand(position);
  NotifySelectionChanged();
}

void Tool::UpdateRubberBand() {
  const wz::misc::Rect<float> rect(m_Band[0], m_Band[3]);
  if (m_Layers) {
    for (const CLayerPtrT& layer : *m_Layers) {
      for (const CControlPtrT& control : *layer) {
        if (control->IntersectsRect(rect)) {
          control->SetSelected(true);
          m_BandSelection.insert(control);
        } else {
          // A control the band has left falls back to its state in m_Selection, so a band drawn
          // with Shift does not unmark what was selected earlier.
          control->SetSelected(m_Selection.count(control) != 0);
          m_BandSelection.erase(control);
        }
      }
    }
  }
  // Whole groups are added after the layer walk, since that walk erases members outside the
  // rectangle on each move. One member of three inside the band therefore marks all three.
  std::set<CGroupControl*> groups;
  for (const CControlPtrT& control : m_BandSelection)
    if (CGroupControl* group = control->GetGroup()) groups.insert(group);
  for (CGroupControl* group : groups) {
    for (const CGroupControl::Member& member : group->GetMembers()) {
      member.control->SetSelected(true);
      m_BandSelection.insert(member.control);
    }
  }
  groups.clear();
  for (const CControlPtrT& control : m_Selection)
    if (CGroupControl* group = control->GetGroup()) groups.insert(group);
  for (CGroupControl* group : groups) RemoveFromSelection(group);
  NotifySelectionChanged();
}

void Tool::EndRubberBand() {
  // The controls are already marked from UpdateRubberBand, so merging the sets is enough.
  m_Selection.insert(m_BandSelection.begin(), m_BandSelection.end());
  m_BandSelection.clear();
  // Cleared before FitFrame, which would otherwise keep the frame hidden.
  m_BandActive = false;
  SetBand(Vec());
  FitFrame();
}

// ---------------------------------------------------------------------------------------------
// Frame

Vec Tool::FrameOriginOf(const CControl& control) {
  // The frame turns about its centre, so the result is the corner before turning. At position (10,
  // 10), size (100, 40), half size (0, 0) and no angle, the centre is (60, 30) and the corner (10,
  // 10). After a quarter turn the centre is (-10, 60) and the corner (-60, 40).
  const Vec size = control.GetSize();
  const Vec centre = control.GetPosition() + Rotate(size / 2.0f - control.GetHalfSize(), control.GetAngle());
  return centre - size / 2.0f;
}

void Tool::FitFrame() {
  if (!m_Frame) return;
  if (m_Selection.empty() || m_BandActive) {
    m_Frame->AddFlags(kHiddenAndDisabled);
    return;
  }
  m_Frame->RemFlags(kHiddenAndDisabled);
  if (m_Selection.size() == 1) {
    const CControl& control = **m_Selection.begin();
    m_Frame->SetFrame(FrameOriginOf(control), control.GetSize(), control.GetAngle());
    m_Frame->SetResizable(control.IsResizable());
    m_Frame->SetKeepRatio(control.KeepsAspectRatio());
  } else {
    // Several controls get an upright frame around the bounds of their corners. The first box
    // seeds the limits; starting from zero would stretch the frame to the level origin.
    bool first = true;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    for (const CControlPtrT& control : m_Selection) {
      const wz::misc::Rect<float> box = control->GetCorners().GetBoundingRect();
      if (first) {
        left = box.X;
        top = box.Y;
        right = box.X + box.Width;
        bottom = box.Y + box.Height;
        first = false;
      } else {
        left = std::min(left, box.X);
        top = std::min(top, box.Y);
        right = std::max(right, box.X + box.Width);
        bottom = std::max(bottom, box.Y + box.Height);
      }
    }
    m_Frame->SetFrame(Vec(left, top), Vec(right - left, bottom - top), 0.0f);
    m_Frame->SetResizable(true);
    // Sizes are scaled along each control's own sides, so one common factor for both axes keeps
    // turned controls in proportion with the frame.
    m_Frame->SetKeepRatio(true);
  }
  TakeSnapshot();
}

void Tool::TakeSnapshot() {
  m_Snapshot.clear();
  if (!m_Frame) return;
  m_SnapshotFrame = m_Frame->GetFrameRect();
  m_SnapshotAngle = m_Frame->GetAngle();
  const Vec centre = Centre(m_SnapshotFrame);
  for (const CControlPtrT& control : m_Selection) {
    // The frame's turn is undone first, so the fractions refer to the upright rectangle. In a
    // frame at (100, 50) sized 200 by 100, a control at (150, 100) is stored as (0.25, 0.5).
    const Vec q = RotateAbout(control->GetPosition(), centre, -m_SnapshotAngle);
    SnapshotEntry& entry = m_Snapshot[control];
    entry.relative = Vec(Fraction(q.X - m_SnapshotFrame.X, m_SnapshotFrame.Width),
                         Fraction(q.Y - m_SnapshotFrame.Y, m_SnapshotFrame.Height));
    entry.size = control->GetSize();
    entry.angle = control->GetAngle();
  }
}

bool Tool::ApplyFrameTransform() {
  if (!m_Frame) return false;
  const wz::misc::Rect<float> frame = m_Frame->GetFrameRect();
  const float angle = m_Frame->GetAngle();
  // Changes are measured from the snapshot and not from the previous step, so rounding does not
  // build up during a drag. A successful step leaves the snapshot as it is.
  const float dA = angle - m_SnapshotAngle;
  const float sx = m_SnapshotFrame.Width != 0.0f ? frame.Width / m_SnapshotFrame.Width : 1.0f;
  const float sy = m_SnapshotFrame.Height != 0.0f ? frame.Height / m_SnapshotFrame.Height : 1.0f;
  // The whole step or nothing: a control that would grow beyond the limit refuses it before any
  // control changes, and the frame goes back around the unchanged selection.
  for (const CControlPtrT& control : m_Selection) {
    auto entry = m_Snapshot.find(control);
    if (entry == m_Snapshot.end()) continue;
    const float w = entry->second.size.X * sx, h = entry->second.size.Y * sy;
    // The negated comparison also refuses a NaN, and fabs covers negative sizes. A control 400
    // wide in a frame stretched from 200 to 600 would become 1200 and is refused.
    if (!(std::fabs(w) <= kMaximumSize) || !(std::fabs(h) <= kMaximumSize)) {
      FitFrame();
      return false;
    }
  }
  const Vec centre = Centre(frame);
  for (const CControlPtrT& control : m_Selection) {
    auto found = m_Snapshot.find(control);
    if (found == m_Snapshot.end()) continue;
    const SnapshotEntry& entry = found->second;
    control->SetSize(entry.size.X * sx, entry.size.Y * sy);
    control->SetAngle(entry.angle + dA);
    const Vec place(entry.relative.X * frame.Width + frame.X, entry.relative.Y * frame.Height + frame.Y);
    // The stored fractions belong to the upright frame, so the full angle is applied here and not
    // just the change dA.
    const Vec position = RotateAbout(place, centre, angle);
    control->SetPosition(position.X, position.Y);
  }
  if (m_Selection.size() == 1) RealignFrame();
  return true;
}

void Tool::RealignFrame() {
  if (!m_Frame || m_Selection.size() != 1) return;
  const wz::misc::Rect<float> frame = m_Frame->GetFrameRect();
  // SubtractOffset takes the surplus: a frame at X 110 that belongs at 100 is given 10.
  m_Frame->SubtractOffset(Vec(frame.X, frame.Y) - FrameOriginOf(**m_Selection.begin()));
}

void Tool::DuplicateSelection() {
  if (m_Selection.empty() || !m_Layers) return;
  std::vector<CControlPtrT> clones;
  // Copies of the lists: duplication inserts into the layers.
  const CLayerList::LayersT layers = m_Layers->GetLayers();
  for (const CLayerPtrT& layer : layers) {
    const CLayer::ControlsT controls = layer->GetControls();
    for (const CControlPtrT& control : controls) {
      const CNode* node = control->GetTreeNode();
      if (!control->IsSelected() || !node || !IsControlNodeType(node->GetUserType())) continue;
      if (CControlPtrT copy = m_Layers->Duplicate(*control)) {
        clones.push_back(copy);
        // The original leaves the selection only once a copy exists; where Duplicate returns null
        // it stays selected.
        RemoveFromSelection(control.get());
      }
    }
  }
  for (const CControlPtrT& clone : clones) AddToSelection(clone.get());
  NotifySelectionChanged();
  // The frame was just refitted around the copies, so the move begins again from the original
  // press and the distance already dragged still counts. Numpad plus does not arm the flag and
  // starts no drag.
  if (m_DuplicateOnDrag && m_Frame) m_Frame->BeginMove(m_PressPosition);
  m_DuplicateOnDrag = false;
}

void Tool::DoDraw(wz::graphics::CRenderer& renderer) {
  wz::gui::CWidget::DoDraw(renderer);
  if (!m_BandActive) return;
  const wz::graphics::Color white(255, 255, 255, 255);
  renderer.RenderLine(m_Band[0], m_Band[1], white);
  renderer.RenderLine(m_Band[0], m_Band[2], white);
  renderer.RenderLine(m_Band[1], m_Band[3], white);
  renderer.RenderLine(m_Band[2], m_Band[3], white);
}

// ---------------------------------------------------------------------------------------------
// Keys

bool Tool::ArrangeSelection(int key, bool alt) {
  // The frame is used below without a check, so FrameUsable must have been true, as OnKeyDown
  // ensures.
  if (m_Selection.size() < 2) return false;
  const wz::misc::Rect<float> frame = m_Frame->GetFrameRect();
  const float frameAngle = m_Frame->GetAngle();
  const Vec c = Centre(frame);
  struct Item {
    CControl* control;
    Vec position;  // frame space
    Vec offset;    // from the position to the centre, frame space
  };
  std::vector<Item> items;
  for (const CControlPtrT& control : m_Selection) {
    Item item{control.get(), RotateAbout(control->GetPosition(), c, -frameAngle), Vec()};
    // The offset is turned by the control's angle relative to the frame, because all arranging is
    // done in the frame's upright space.
    item.offset = Rotate(control->GetSize() / 2.0f - control->GetHalfSize(), control->GetAngle() - frameAngle);
    items.push_back(item);
  }
  // Undoes the conversion above: from a centre back to the control's position, then from frame
  // space to the level.
  const auto place = [&](const Item& item, const Vec& centre) {
    const Vec position = RotateAbout(centre - item.offset, c, frameAngle);
    item.control->SetPosition(position.X, position.Y);
  };
  if (key == KeyH || key == KeyT) {
    const bool row = key == KeyH;
    for (Item& item : items) {
      Vec centre = item.position + item.offset;
      (row ? centre.Y : centre.X) = row ? c.Y : c.X;
      item.position = centre - item.offset;
    }
    if (alt && items.size() >= 3) {
      const auto along = [row](const Item& item) { return row ? (item.position + item.offset).X : (item.position + item.offset).Y; };
      std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return along(a) < along(b); });
      const Vec first = items.front().position + items.front().offset;
      // Centres are spaced evenly, not the gaps between controls. Centres at 0, 30 and 100 give a
      // spacing of 50, so the middle one moves to 50 and the ends stay.
      const float spacing = (along(items.back()) - along(items.front())) / static_cast<float>(items.size() - 1);
      for (std::size_t i = 1; i + 1 < items.size(); ++i) {
        Vec centre = first;
        (row ? centre.X : centre.Y) += static_cast<float>(i) * spacing;
        items[i].position = centre - items[i].offset;
      }
    }
    for (const Item& item : items) place(item, item.position + item.offset);
  } else if (key == KeyM) {
    for (const Item& item : items) {
      Vec position = item.position;
      const float a = item.control->GetAngle();
      float mirrored = 0.0f;
      if (!alt) {
        position.X = 2.0f * c.X - position.X;
        // The angle relative to the frame changes sign: 0.5 in a frame turned by 0.2 is 0.3
        // relative, and becomes -0.1.
        mirrored = frameAngle - (a - frameAngle);
      } else {
        position.Y = 2.0f * c.Y - position.Y;
        mirrored = kMirrorHalfTurn - (a - frameAngle) + frameAngle;
      }
      const Vec level = RotateAbout(position, c, frameAngle);
      item.control->SetPosition(level.X, level.Y);
      item.control->SetAngle(mirrored);
    }
  } else {
    return false;
  }
  // OnKeyDown sends "moved" next, which places the controls from the snapshot. With the old
  // snapshot that would put them back where they were before arranging.
  TakeSnapshot();
  return true;
}

bool Tool::OnKeyDown(int key, int keyFlags, int /*keyData*/, bool /*broadcast*/) {
  // Handled before the frame check and reported as not consumed, even when copies were made.
  if (key == KeyNumpadPlus) {
    DuplicateSelection();
    return false;
  }
  if (!FrameUsable()) return false;
  bool done = true;
  switch (key) {
    // The offset is subtracted, so the signs are reversed: up takes 1 from Y.
    case KeyUp: m_Frame->SubtractOffset(Vec(0.0f, 1.0f)); break;
    case KeyDown: m_Frame->SubtractOffset(Vec(0.0f, -1.0f)); break;
    case KeyLeft: m_Frame->SubtractOffset(Vec(1.0f, 0.0f)); break;
    case KeyRight: m_Frame->SubtractOffset(Vec(-1.0f, 0.0f)); break;
    default:
      done = (keyFlags & ControlPressed) && ArrangeSelection(key, (keyFlags & AltPressed) != 0);
      break;
  }
  if (!done) return false;
  OnChildAction(L"moved", nullptr);
  return true;
}

}  // namespace q5::le
