// The level editor's batch-moving tool: the controls snapped to one path slide along it together.
#include <algorithm>

#include "editors/level/tools/Tools.h"

namespace q5::le {

namespace {

using Vec = CLevelEditorMainWindow::Vec;

// Both conditions count: a control may be bound to a path without being snapped to it, and such a
// control is not moved.
bool IsSnapped(const CControl& control) { return control.GetPath() && control.IsSnap(); }

}  // namespace

using Batch = CLevelEditorMainWindow::CToolBatchMoving;

// The same widget id as the edit-path tool: scripts and the window tell them apart by index.
Batch::CToolBatchMoving(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor)
    : CToolWidget(window, L"edit_path", BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Layers(layers),
      m_PathEditor(pathEditor) {}

Batch::~CToolBatchMoving() = default;

// Finds the snapped control under the cursor and notes how far along the path every snapped
// control of that path lies from it. It returns false even after a grab, so the press is not
// reported as handled.
bool Batch::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int /*keyFlags*/, bool /*broadcast*/) {
  const Vec p = ToLevelPosition(pos);
  if (button != LeftButton) return false;
  // The lists of the previous drag survive its release, so they are emptied here, before anything
  // is grabbed.
  m_MovedControls.clear();
  m_DistanceOffsets.clear();
  m_PressPosition = wz::misc::Vector<int>(static_cast<int>(p.X), static_cast<int>(p.Y));
  m_Grabbed.reset();
  if (m_Layers) {
    // The first hit in layer order wins; the search stops there even if later controls overlap it.
    for (const CLayerPtrT& layer : *m_Layers) {
      for (const CControlPtrT& control : *layer) {
        if (IsSnapped(*control) && control->GetCorners().IsContains(p.X, p.Y)) {
          m_Grabbed = control;
          break;
        }
      }
      if (m_Grabbed) break;
    }
  }
  if (m_Grabbed) {
    const q5::CPathEditorPtrT path = m_Grabbed->GetPath();
    const q5::CPath& curve = path->GetPath();
    // One fixed start serves all distances in the drag, here and in OnMouseMove, so that they can
    // be added and subtracted.
    const q5::CPathLocation start(1, 0.0f);
    m_GrabbedDistance = curve.GetDistance(start, m_Grabbed->GetPathLocation());
    // Keeps the grabbed control from jumping to the cursor. The offset is cut to whole units:
    // (3.7, -2.2) is stored as (3, -2).
    const Vec offset = curve.GetPoint(m_Grabbed->GetPathLocation()) - p;
    m_GrabOffset = wz::misc::Vector<int>(static_cast<int>(offset.X), static_cast<int>(offset.Y));
    for (const CLayerPtrT& layer : *m_Layers) {
      for (const CControlPtrT& control : *layer) {
        if (!IsSnapped(*control) || control->GetPath() != path) continue;
        m_MovedControls.push_back(control);
        // The grabbed control is in the list too, with offset 0. If it lies at 120 and another at
        // 150, the other gets 30.
        m_DistanceOffsets.push_back(curve.GetDistance(start, control->GetPathLocation()) - m_GrabbedDistance);
      }
    }
  }
  m_Dragging = m_Grabbed != nullptr;
  return false;
}

bool Batch::OnMouseMove(const wz::misc::Vector<int>& pos, int /*keyFlags*/, bool /*broadcast*/) {
  // The path can be taken from the control during a drag; moves then do nothing.
  if (!m_Dragging || !m_Grabbed || !m_Grabbed->GetPath()) return false;
  const Vec p = ToLevelPosition(pos);
  const q5::CPathEditorPtrT path = m_Grabbed->GetPath();
  const q5::CPath& curve = path->GetPath();
  const Vec target(p.X + static_cast<float>(m_GrabOffset.X), p.Y + static_cast<float>(m_GrabOffset.Y));
  const float d = curve.GetDistance(q5::CPathLocation(1, 0.0f), path->FindNearestLocation(target));
  for (std::size_t i = 0; i < m_MovedControls.size(); ++i) {
    CControl& control = *m_MovedControls[i];
    // Spacing is kept along the curve, not in a straight line: with the grabbed control at 200, an
    // offset of 30 asks for 230. The sum is not limited here, so it can be negative or exceed the
    // path's length.
    const q5::CPathLocation location = curve.GetLocationAtDistance(d + m_DistanceOffsets[i]);
    control.SetPathLocation(location);
    const Vec point = curve.GetPoint(location);
    control.SetPosition(point.X, point.Y);
  }
  return false;
}

// The button is ignored: releasing any of them ends the drag.
bool Batch::OnMouseUp(const wz::misc::Vector<int>& /*pos*/, int /*button*/, int /*keyFlags*/, bool /*broadcast*/) {
  // The train is recorded in the current frame, also when it did not move.
  if (m_Dragging && m_Window) {
    std::vector<CControl*> moved;
    for (const CControlPtrT& control : m_MovedControls) moved.push_back(control.get());
    m_Window->ControlsModified(moved);
  }
  m_Dragging = false;
  return false;
}

void Batch::DoDraw(wz::graphics::CRenderer& /*renderer*/) {}

// Walks backwards so that an erase does not shift entries still to be visited. Both lists lose the
// same index, because OnMouseMove pairs them by position.
void Batch::ForgetControl(const CControl* control) {
  for (std::size_t i = m_MovedControls.size(); i-- > 0;) {
    if (m_MovedControls[i].get() != control) continue;
    m_MovedControls.erase(m_MovedControls.begin() + static_cast<std::ptrdiff_t>(i));
    m_DistanceOffsets.erase(m_DistanceOffsets.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Without the grabbed control there is no reference for the others, so the drag ends. Losing
  // another control lets it go on.
  if (m_Grabbed.get() == control) {
    m_Grabbed.reset();
    m_Dragging = false;
  }
}

}  // namespace q5::le
