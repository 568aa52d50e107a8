#pragma once
// Holds the editable paths of a level or a background and carries out the path tools' edits on
// them (hit testing, point and handle edits, moving paths), draws the selected point's handles
// and loads/saves the "paths" element.
//
// Not a widget: its owner draws it and receives "on_select_path_point" (no sender) whenever a
// selection is made through SelectItem, a miss included. The owner is not owned and must outlive
// the control or be cleared with SetOwner(nullptr).
//
// The selected point and handle are pointers into the selected path's point vector; every
// operation that changes the vector selects again, so they never dangle.
//
// Main thread only.

#include <cstdio>
#include <string>
#include <vector>

#include "editors/level/edit/PathEditor.h"
#include "framework/base/Color.h"
#include "framework/core/RefCountedObj.h"
#include "framework/gui/ImageWidget.h"

namespace wz::gui {
class CWidget;
}

namespace q5 {

class CPathEditorControl : public wz::misc::CRefCountedObj {
 public:
  using Vec = CPath::Vec;
  using Paths = std::vector<CPathEditorPtrT>;
  // The distance within which the tools pick a segment.
  static constexpr float kSegmentPickDistance = 7.0f;

  explicit CPathEditorControl(wz::gui::CWidget* owner);
  ~CPathEditorControl() override;

  void SetOwner(wz::gui::CWidget* owner) { m_Owner = owner; }
  const Paths& GetPaths() const { return m_Paths; }

  // A copy of a stored path, completed.
  CPathEditorPtrT AddPath(const CPath& path);
  // A copy of a path of this or another control with a fresh id, appended; not completed.
  CPathEditorPtrT DuplicatePath(const CPathEditor& path);
  void RemoveAllPaths();
  // One path per child element, whatever its name.
  void LoadPaths(const wz::core::CSettingsGroup& element);
  void WritePaths(std::FILE* file, int depth) const;
  CPathEditorPtrT FindPathById(int id) const;
  CPathEditorPtrT FindPath(const std::wstring& name) const;

  CPathEditorPtrT GetSelectedPath() const { return m_SelectedPath; }
  CPath::CPathPoint* GetSelectedPoint() const { return m_SelectedPoint; }
  CPath::CPoint* GetSelectedHandle() const { return m_SelectedHandle; }
  bool IsSegmentSelected() const { return m_SegmentSelected; }
  int GetSelectedPathPointCount() const;
  void ClearSelection();
  void SelectPath(const CPathEditorPtrT& path);
  // The path at that place of the list (empty past the end); point and handle are left.
  CPathEditorPtrT SelectPathByIndex(int index);
  // A point of the selected path, one of its handles, or null (clears everything). Notifies.
  bool SelectItem(CPath::CPoint* item);
  // Handles of the selected point first (when shown), then the paths from the last to the first.
  bool SelectAt(const Vec& position);
  bool SelectSegmentAt(const Vec& position, float maximumDistance);
  void SetShowHandles(bool show) { m_ShowHandles = show; }
  bool IsShowHandles() const { return m_ShowHandles; }
  // Not editable: BeginDrag selects but starts no drag.
  void SetEditable(bool editable) { m_Editable = editable; }
  bool IsEditable() const { return m_Editable; }

  // True when a new path was started.
  bool AddPointAt(const Vec& position);
  // True when the path was deleted (fewer than two points).
  bool FinishPath(bool lock);
  bool SetSelectedLock(bool lock);
  bool SetSelectedLine(bool line);
  // Splits the segment ending at the selected point.
  void InsertPointAtSelection();
  // Splits the segment leaving the selected point; nothing on the last point of an open path.
  void InsertPointAfterSelected();
  // True when the path was deleted with it.
  bool DeleteSelectedPoint();
  void DeleteSelectedPath();
  void RenameSelectedPath(const std::wstring& name);

  bool BeginDrag(const Vec& position);
  void Drag(const Vec& position);
  void EndDrag() { m_Dragging = false; }
  bool IsDragging() const { return m_Dragging; }
  bool BeginMovePath(const Vec& position);
  void MovePath(const Vec& position);
  void EndMovePath();
  bool IsMovingPath() const { return m_MovingPath; }

  void Draw(wz::graphics::CRenderer& renderer) const;

  const wz::gui::CImageWidgetPtrT& GetMarkerImage() const { return m_MarkerImage; }
  const wz::gui::CImageWidgetPtrT& GetHandleImage() const { return m_HandleImage; }

 private:
  CPathEditorPtrT AppendNewPath();

  Paths m_Paths;
  bool m_StartNewPath = true;
  bool m_ShowHandles = false;
  bool m_Dragging = false;
  bool m_MovingPath = false;
  bool m_Editable = true;
  Vec m_LastPosition;
  wz::graphics::Color m_HandleLineColor{255, 255, 0, 255};
  wz::gui::CWidget* m_Owner;
  wz::gui::CImageWidgetPtrT m_MarkerImage;
  wz::gui::CImageWidgetPtrT m_HandleImage;
  CPathEditorPtrT m_SelectedPath;
  CPath::CPathPoint* m_SelectedPoint = nullptr;
  CPath::CPoint* m_SelectedHandle = nullptr;
  bool m_SegmentSelected = false;
};

typedef boost::intrusive_ptr<CPathEditorControl> CPathEditorControlPtrT;

}  // namespace q5
