/*
 * Holds the edited paths, the current selection and the state of a drag, and turns pointer
 * positions into selections and edits. SelectItem is the hub: point hits, insertions and deletions
 * go through it, and it notifies the owner. The selected point and handle are raw pointers into
 * the selected path's point vector, so adding, inserting or deleting a point must be followed by a
 * new selection. Drags start with BeginDrag or BeginMovePath and then apply the step since the
 * last position. Paths are drawn in list order and hit-tested in reverse, so the topmost one wins.
 */
#include "editors/level/edit/PathEditorControl.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Widget.h"

namespace q5 {

namespace {

using Vec = CPathEditorControl::Vec;

// Edges count as inside: a centre of 100 with a half size of 6 accepts 94 to 106.
bool InBox(const Vec& position, const Vec& centre, const Vec& half) {
  return position.X >= centre.X - half.X && position.X <= centre.X + half.X && position.Y >= centre.Y - half.Y &&
         position.Y <= centre.Y + half.Y;
}

float Distance(const Vec& a, const Vec& b) { return wz::misc::CalculateFloatVectorModule(a - b); }

wz::gui::CImageWidgetPtrT MakeImage(const wchar_t* imageId) {
  return wz::gui::CImageWidgetPtrT(new wz::gui::CImageWidget(imageId, std::wstring(), 0, 0));
}

}  // namespace

// Both images exist from here on, and SelectAt and Draw use the handle image without a null test.
// The marker image is shared by the paths made here.
CPathEditorControl::CPathEditorControl(wz::gui::CWidget* owner)
    : m_Owner(owner),
      m_MarkerImage(MakeImage(L"gui_controls_bezierbase")),
      m_HandleImage(MakeImage(L"gui_controls_bezieredit")) {}

CPathEditorControl::~CPathEditorControl() = default;

// ---------------------------------------------------------------------------------------------
// Collection

CPathEditorPtrT CPathEditorControl::AddPath(const CPath& path) {
  m_Paths.push_back(CPathEditorPtrT(new CPathEditor(m_MarkerImage, path)));
  return m_Paths.back();
}

// The copy needs its own id, or FindPathById would keep returning the earlier of the two. It keeps
// the name, starts with no bound locations and is not selected. The constructor marks it
// completed, so the source's flag is copied over afterwards.
CPathEditorPtrT CPathEditorControl::DuplicatePath(const CPathEditor& path) {
  CPathEditorPtrT copy(new CPathEditor(m_MarkerImage, path.GetPath()));
  copy->AssignNewId();
  copy->SetCompleted(path.IsCompleted());
  m_Paths.push_back(copy);
  return copy;
}

void CPathEditorControl::RemoveAllPaths() {
  m_Paths.clear();
  ClearSelection();
}

// Appends to the paths already held; a caller that wants to replace them calls RemoveAllPaths
// first.
void CPathEditorControl::LoadPaths(const wz::core::CSettingsGroup& element) {
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) {
    // An element of another name is no path, as the game reads the file.
    if (!child || child->GetId() != L"path") continue;
    CPathEditorPtrT path(new CPathEditor(m_MarkerImage));
    m_Paths.push_back(path);
    path->Load(*child);
  }
}

void CPathEditorControl::WritePaths(std::FILE* file, int depth) const {
  if (!file) return;
  // A negative depth converted to size_t would ask for an enormous string, so it counts as 0.
  const std::string tabs(static_cast<std::size_t>(std::max(depth, 0)), '\t');
  std::fputs((tabs + "<paths>\n").c_str(), file);
  for (const CPathEditorPtrT& path : m_Paths) path->WriteXml(file, depth + 1);
  std::fputs((tabs + "</paths>\n").c_str(), file);
}

CPathEditorPtrT CPathEditorControl::FindPathById(int id) const {
  for (const CPathEditorPtrT& path : m_Paths)
    if (path->GetPath().GetId() == id) return path;
  return CPathEditorPtrT();
}

// Names need not be unique, since duplicates keep theirs; the earliest in the list is returned.
CPathEditorPtrT CPathEditorControl::FindPath(const std::wstring& name) const {
  for (const CPathEditorPtrT& path : m_Paths)
    if (path->GetPath().GetName() == name) return path;
  return CPathEditorPtrT();
}

// ---------------------------------------------------------------------------------------------
// Selection

int CPathEditorControl::GetSelectedPathPointCount() const {
  return m_SelectedPath ? static_cast<int>(m_SelectedPath->GetPath().GetPoints().size()) : 0;
}

// Sends nothing to the owner; callers that need the notification go through SelectItem(nullptr).
void CPathEditorControl::ClearSelection() {
  m_SelectedPath.reset();
  m_SelectedPoint = nullptr;
  m_SelectedHandle = nullptr;
  m_SegmentSelected = false;
}

void CPathEditorControl::SelectPath(const CPathEditorPtrT& path) {
  ClearSelection();
  m_SelectedPath = path;
}

CPathEditorPtrT CPathEditorControl::SelectPathByIndex(int index) {
  // An index out of range deselects the path. Choosing the path that is already selected keeps its
  // selected point.
  if (index >= 0 && static_cast<std::size_t>(index) < m_Paths.size())
    m_SelectedPath = m_Paths[static_cast<std::size_t>(index)];
  else
    m_SelectedPath.reset();
  // A point of another path must not stay selected.
  if (m_SelectedPoint && (!m_SelectedPath || m_SelectedPath->IndexOf(m_SelectedPoint) < 0)) {
    m_SelectedPoint = nullptr;
    m_SelectedHandle = nullptr;
  }
  return m_SelectedPath;
}

bool CPathEditorControl::SelectItem(CPath::CPoint* item) {
  bool result = false;
  CPath::CPathPoint* point = nullptr;
  if (item && m_SelectedPath) {
    // A found index proves that the item is a path point, which makes the downcast valid.
    // Otherwise it may be a Bezier handle, and then the point it belongs to is selected along with
    // it.
    if (m_SelectedPath->IndexOf(item) >= 0) {
      point = static_cast<CPath::CPathPoint*>(item);
      m_SelectedPoint = point;
      m_SelectedHandle = nullptr;
      result = true;
    } else if ((point = m_SelectedPath->FindPointOfHandle(item)) != nullptr) {
      m_SelectedPoint = point;
      m_SelectedHandle = item;
      result = true;
    }
  }
  // Null, or nothing of the selected path: the whole selection goes.
  if (!result) ClearSelection();
  // Sent on every call, also when the selection was just cleared, so the owner must read the new
  // state back. On success m_SegmentSelected is left alone, which SelectSegmentAt relies on.
  if (m_Owner) m_Owner->OnChildAction(L"on_select_path_point", nullptr);
  return result;
}

bool CPathEditorControl::SelectAt(const Vec& position) {
  CPath::CPoint* hit = nullptr;
  // Visible handles of the selected point are tested before any marker, so a handle lying over a
  // point can still be grabbed. Where both handles overlap the second wins, being tested last.
  if (m_SelectedPoint && m_ShowHandles) {
    const Vec half = m_HandleImage->GetSize() * 0.5f;
    if (InBox(position, m_SelectedPoint->GetFirst().GetPosition(), half)) hit = &m_SelectedPoint->GetFirst();
    if (InBox(position, m_SelectedPoint->GetSecond().GetPosition(), half)) hit = &m_SelectedPoint->GetSecond();
  }
  if (!hit) {
    for (auto it = m_Paths.rbegin(); it != m_Paths.rend(); ++it) {
      if (CPath::CPathPoint* point = (*it)->FindPointAt(position)) {
        // The path must be set before SelectItem runs, because that accepts only items of the
        // selected path.
        m_SelectedPath = *it;
        m_SegmentSelected = false;
        hit = point;
        break;
      }
    }
  }
  // A miss passes null, which clears the whole selection.
  return SelectItem(hit);
}

bool CPathEditorControl::SelectSegmentAt(const Vec& position, float maximumDistance) {
  ClearSelection();
  for (auto it = m_Paths.rbegin(); it != m_Paths.rend(); ++it) {
    CPathEditor& path = **it;
    const int count = static_cast<int>(path.GetPath().GetPoints().size());
    // A path without segments has no place near anything.
    if (count < 2) continue;
    // Takes the topmost path within reach, even if a path further down is closer to the position.
    const CPathLocation l = path.FindNearestLocation(position);
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(Distance(position, path.GetPath().GetPoint(l)) <= maximumDistance)) continue;
    m_SelectedPath = *it;
    m_SegmentSelected = true;
    // The closing segment may be reported as index n, which is no valid point index. With four
    // points, 4 becomes 0, the point where that segment ends.
    const int i = l.GetIndex() >= 0 && l.GetIndex() < count ? l.GetIndex() : 0;
    const Vec end = path.GetPath().GetPoints()[static_cast<std::size_t>(i)].GetPosition();
    return SelectItem(path.FindPointAt(end));
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Editing

CPathEditorPtrT CPathEditorControl::AppendNewPath() {
  CPathEditorPtrT path(new CPathEditor(m_MarkerImage));
  path->SetDefaultName();
  m_Paths.push_back(path);
  return path;
}

// Returns whether a new path was begun, not whether a point was added. With no path selected and
// no new path due, nothing happens.
bool CPathEditorControl::AddPointAt(const Vec& position) {
  bool started = false;
  if (m_StartNewPath) {
    SelectPath(AppendNewPath());
    m_StartNewPath = false;
    started = true;
  }
  // AddPoint may reallocate the points, so the returned pointer replaces the old selected one at
  // once.
  if (m_SelectedPath) SelectItem(m_SelectedPath->AddPoint(position));
  return started;
}

bool CPathEditorControl::FinishPath(bool lock) {
  bool deleted = false;
  if (m_SelectedPath) {
    // Fewer than two points make no segment, so the path is dropped instead of being kept. Either
    // way the next AddPointAt begins a new path.
    if (GetSelectedPathPointCount() < 2) {
      DeleteSelectedPath();
      deleted = true;
    } else {
      SetSelectedLock(lock);
    }
  }
  m_StartNewPath = true;
  return deleted;
}

bool CPathEditorControl::SetSelectedLock(bool lock) { return m_SelectedPath ? m_SelectedPath->SetLock(lock) : false; }

bool CPathEditorControl::SetSelectedLine(bool line) {
  // The flag governs the segment arriving at the selected point. True means that something
  // changed.
  if (!m_SelectedPoint || m_SelectedPoint->IsLine() == line) return false;
  m_SelectedPoint->SetLine(line);
  return true;
}

void CPathEditorControl::InsertPointAtSelection() {
  if (!m_SelectedPath || !m_SelectedPoint) return;
  // Splits the segment arriving at the selected point in the middle and selects the new point,
  // since the old pointer may no longer be valid.
  SelectItem(m_SelectedPath->InsertPoint(m_SelectedPoint, 0.5f));
}

void CPathEditorControl::InsertPointAfterSelected() {
  if (!m_SelectedPath || !m_SelectedPoint) return;
  CPath::Points& points = m_SelectedPath->GetPath().GetPoints();
  const int i = m_SelectedPath->IndexOf(m_SelectedPoint);
  const int n = static_cast<int>(points.size());
  // The last point of an open path has no segment after it to split.
  if (i < 0 || (i == n - 1 && !m_SelectedPath->GetPath().IsLock())) return;
  // The segment after point i is the one ending at i + 1. On a closed path of four points, i = 3
  // wraps to 0 and splits the closing segment.
  SelectItem(m_SelectedPath->InsertPoint(&points[static_cast<std::size_t>((i + 1) % n)], 0.5f));
}

bool CPathEditorControl::DeleteSelectedPoint() {
  if (!m_SelectedPath || !m_SelectedPoint) return false;
  // Held locally because SelectItem clears m_SelectedPath when DeletePoint returns null. It is put
  // back below so that DeleteSelectedPath has a path to remove.
  const CPathEditorPtrT path = m_SelectedPath;
  SelectItem(path->DeletePoint(m_SelectedPoint));
  // Two points still form a segment, so the path stays. True tells the caller that the whole path
  // has gone.
  if (path->GetPath().GetPoints().size() >= 2) return false;
  m_SelectedPath = path;
  DeleteSelectedPath();
  return true;
}

void CPathEditorControl::DeleteSelectedPath() {
  if (!m_SelectedPath) return;
  m_StartNewPath = true;
  // This reference keeps the path alive until its raw point pointers have been cleared. The list
  // is updated before SelectItem, so an owner reacting to the notification no longer finds the
  // path in it.
  const CPathEditorPtrT path = m_SelectedPath;
  m_Paths.erase(std::remove(m_Paths.begin(), m_Paths.end(), path), m_Paths.end());
  SelectItem(nullptr);
}

void CPathEditorControl::RenameSelectedPath(const std::wstring& name) {
  if (m_SelectedPath) m_SelectedPath->SetName(name);
}

bool CPathEditorControl::BeginDrag(const Vec& position) {
  const bool hit = SelectAt(position);
  // Selecting works even when editing is off; only the drag is withheld.
  if (hit && m_Editable) {
    m_Dragging = true;
    m_LastPosition = position;
  }
  return hit;
}

void CPathEditorControl::Drag(const Vec& position) {
  if (!m_Dragging) return;
  const Vec delta = position - m_LastPosition;
  // Selecting a handle also sets its point, so the handle must be tested first or the point would
  // move instead.
  if (m_SelectedHandle)
    m_SelectedHandle->Move(delta);
  else if (m_SelectedPoint)
    m_SelectedPoint->Move(delta);
  if (m_SelectedPoint && m_SelectedPath) {
    const int i = m_SelectedPath->IndexOf(m_SelectedPoint);
    const int n = GetSelectedPathPointCount();
    if (i >= 0) {
      // Moving point i reshapes the segment arriving at it and the one leaving it, and only these
      // two are measured again. With five points, i = 4 updates segments 4 and 0.
      m_SelectedPath->UpdateSegmentLength(i);
      m_SelectedPath->UpdateSegmentLength(i == n - 1 ? 0 : i + 1);
    }
  }
  m_LastPosition = position;
}

bool CPathEditorControl::BeginMovePath(const Vec& position) {
  if (!SelectAt(position)) return false;
  m_MovingPath = true;
  m_LastPosition = position;
  // A hit in SelectAt guarantees a selected path here. The highlight makes the path draw in colour
  // 1 until EndMovePath.
  m_SelectedPath->SetHighlighted(true);
  return true;
}

void CPathEditorControl::MovePath(const Vec& position) {
  if (!m_MovingPath || !m_SelectedPath) return;
  m_SelectedPath->MoveBy(position - m_LastPosition);
  m_LastPosition = position;
}

void CPathEditorControl::EndMovePath() {
  m_MovingPath = false;
  if (m_SelectedPath) m_SelectedPath->SetHighlighted(false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CPathEditorControl::Draw(wz::graphics::CRenderer& renderer) const {
  for (const CPathEditorPtrT& path : m_Paths) path->Draw(renderer);
  // The handles come after all paths and so lie on top. A selected segment shows none, although
  // its end point is selected too.
  if (!m_SelectedPoint || !m_SelectedPath || m_SegmentSelected || !m_ShowHandles) return;
  const CPath& path = m_SelectedPath->GetPath();
  const int i = m_SelectedPath->IndexOf(m_SelectedPoint);
  const int n = static_cast<int>(path.GetPoints().size());
  if (i < 0) return;
  const Vec half = m_HandleImage->GetSize() * 0.5f;
  auto show = [&](const CPath::CPoint& handle) {
    renderer.RenderLine(handle.GetPosition(), m_SelectedPoint->GetPosition(), m_HandleLineColor);
    m_HandleImage->SetOffset(handle.GetPosition().X - half.X, handle.GetPosition().Y - half.Y);
    m_HandleImage->Draw(renderer);
  };
  // On an open path nothing arrives at the first point and nothing leaves the last, so the handle
  // on that side shapes no segment and is not shown. A closed path shows both everywhere.
  if (path.IsLock() || i != 0) show(m_SelectedPoint->GetFirst());
  if (path.IsLock() || i != n - 1) show(m_SelectedPoint->GetSecond());
}

}  // namespace q5
