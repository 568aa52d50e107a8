#pragma once
// The level editor's tools over its editing view: selecting and transforming controls, selecting
// a path and transforming it whole, drawing new paths, editing a path's points, and sliding every
// control snapped to a path along it at once. Each is a child widget of the view that the main
// window activates and deactivates (editors/level/window/MainWindow.h); input points are widget-relative
// and are turned into level positions first (ToLevelPosition).
//
// The tools keep counted references to the controls they hold (selection, band, snapshot, the
// batch train), and the window tells every tool when a control leaves the level (ForgetControl),
// so deleting or ungrouping never leaves a tool with a control the level no longer has.
//
// Main thread only.

#include <map>
#include <set>
#include <vector>

#include "editors/level/edit/FreeTransformWidget.h"
#include "editors/level/window/MainWindow.h"

namespace q5::le {

// Selects controls (click, Shift/Control toggle, rubber band), moves, resizes and turns them with
// the free-transform frame, duplicates them (Alt-drag, numpad plus), aligns, distributes and
// mirrors them (Control+H, T, M) and nudges them with the arrow keys.
class CLevelEditorMainWindow::CToolSelectControl : public CLevelEditorMainWindow::CToolWidget {
 public:
  // A control's place in the frame at the last snapshot.
  struct SnapshotEntry {
    Vec relative;  // position in the unrotated frame, as fractions of its width and height
    Vec size;
    float angle = 0.0f;
  };
  using SelectionT = std::set<CControlPtrT>;
  // A transform that would make a control wider or taller than this is refused.
  static constexpr float kMaximumSize = 1000.0f;

  CToolSelectControl(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor);
  ~CToolSelectControl() override;

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // The frame (a child), then the band's four lines in opaque white while it is drawn.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void SyncTreeSelection(wz::gui::CTreeWidget* tree, bool toTree) override;
  void ResetSelection() override;
  void ForgetControl(const CControl* control) override;

  void AddToSelection(CControl* control);
  void RemoveFromSelection(CControl* control);
  void ClearSelection();
  // Adds every member of the selected controls' groups.
  void ExpandToGroups();
  // FitFrame, then "selection_changed" to the owner.
  void NotifySelectionChanged();
  // The frame around the selection (hidden with none or while a band is drawn), then a snapshot.
  void FitFrame();
  void BeginRubberBand(const Vec& position);
  // The controls meeting the band rectangle are marked selected and kept in the band set.
  void UpdateRubberBand();
  void EndRubberBand();
  void TakeSnapshot();
  // The frame's change since the snapshot applied to the selected controls. Refused whole (false,
  // nothing changed, the frame fitted back around the selection) when a control would become
  // wider or taller than kMaximumSize.
  bool ApplyFrameTransform();
  // Copies of the selected single controls (not groups) take their originals' places in the
  // selection.
  void DuplicateSelection();

  const SelectionT& GetSelection() const { return m_Selection; }
  const SelectionT& GetBandSelection() const { return m_BandSelection; }
  q5::CFreeTransformWidget* GetFrame() const { return m_Frame.get(); }
  bool IsBandActive() const { return m_BandActive; }
  const Vec* GetBand() const { return m_Band; }
  bool IsDuplicateOnDrag() const { return m_DuplicateOnDrag; }

 private:
  bool FrameUsable() const;
  // The first control containing the level position: layers in order, controls in layer order.
  CControl* HitTest(const Vec& p) const;
  // Begins a frame move drag at p (Alt arms the duplication).
  void BeginDrag(const Vec& p, int keyFlags);
  // Where the frame's top-left corner belongs for one control.
  static Vec FrameOriginOf(const CControl& control);
  // With one control selected, the frame follows it (a snapped control may have left the drag).
  void RealignFrame();
  // Control+H, T (with Alt: distribute) and M (with Alt: vertical); false when nothing was done.
  bool ArrangeSelection(int key, bool alt);
  void Notify(const wchar_t* action);
  void SetBand(const Vec& value);

  SelectionT m_Selection;
  SelectionT m_BandSelection;
  q5::CFreeTransformWidgetPtrT m_Frame;
  bool m_BandActive = false;
  Vec m_Band[4];
  std::map<CControlPtrT, SnapshotEntry> m_Snapshot;
  wz::misc::Rect<float> m_SnapshotFrame;
  float m_SnapshotAngle = 0.0f;
  CLayerList* m_Layers;
  CPathEditorControlPtrT m_PathEditor;
  Vec m_PressPosition;
  bool m_DuplicateOnDrag = false;
};

// Picks one path (a point, a handle or within 7 units of a segment) and moves, scales and turns it
// whole with the frame; the controls snapped to it follow.
class CLevelEditorMainWindow::CToolSelectPath : public CLevelEditorMainWindow::CToolWidget {
 public:
  CToolSelectPath(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor);
  ~CToolSelectPath() override;

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  void SyncTreeSelection(wz::gui::CTreeWidget* tree, bool toTree) override;
  void ResetSelection() override;

  void NotifySelectionChanged();
  void FitFrame();
  void TakeSnapshot();
  void ApplyFrameTransform();
  // Every control of the layers snapped to the path is put back on its path location.
  static void ResnapControls(const CLayerList* layers, const q5::CPathEditorPtrT& path);

  q5::CFreeTransformWidget* GetFrame() const { return m_Frame.get(); }

 private:
  bool FrameUsable() const;

  q5::CFreeTransformWidgetPtrT m_Frame;
  wz::misc::Rect<float> m_SnapshotFrame;
  float m_SnapshotAngle = 0.0f;
  CLayerList* m_Layers;
  CPathEditorControlPtrT m_PathEditor;
};

// Draws new paths: the first left click starts "Path " + id, later ones append points, a right
// click finishes the path (one of a single point is removed).
class CLevelEditorMainWindow::CToolCreatePath : public CLevelEditorMainWindow::CToolWidget {
 public:
  CToolCreatePath(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor);
  ~CToolCreatePath() override;

  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  void ResetSelection() override;

  void FinishCurrentPath();

 private:
  CLayerList* m_Layers;
  CPathEditorControlPtrT m_PathEditor;
};

// The path tool: moves path points and their handles by dragging; its context menu turns a
// segment straight or curved and adds or removes points.
class CLevelEditorMainWindow::CToolEditPath : public CLevelEditorMainWindow::CToolWidget {
 public:
  // Ids of the context-menu entries.
  enum MenuEntries : int { MenuMakeLine = 0, MenuMakeCurve = 1, MenuInsertPoint = 2, MenuDeletePoint = 3, MenuClose = 4 };

  CToolEditPath(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor);
  ~CToolEditPath() override;

  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  void Activate() override;
  void Deactivate() override;

  const wz::gui::CContextMenuPtrT& GetContextMenu() const { return m_ContextMenu; }

 private:
  // Offers the event, at level position p, to the tool's child widgets (e.g. an open menu).
  bool OfferChildren(int kind, const Vec& p, int button, int keyFlags, bool broadcast);

  CLayerList* m_Layers;
  CPathEditorControlPtrT m_PathEditor;
};

// Slides every control snapped to a path along it by the distance the grabbed one is dragged,
// keeping their spacing along the path.
class CLevelEditorMainWindow::CToolBatchMoving : public CLevelEditorMainWindow::CToolWidget {
 public:
  CToolBatchMoving(CLevelEditorMainWindow* window, CLayerList* layers, const CPathEditorControlPtrT& pathEditor);
  ~CToolBatchMoving() override;

  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Draws nothing, not even children.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void ForgetControl(const CControl* control) override;

  bool IsDragging() const { return m_Dragging; }
  const std::vector<CControlPtrT>& GetMovedControls() const { return m_MovedControls; }
  const std::vector<float>& GetDistanceOffsets() const { return m_DistanceOffsets; }
  CControl* GetGrabbed() const { return m_Grabbed.get(); }

 private:
  bool m_Dragging = false;
  wz::misc::Vector<int> m_PressPosition;
  wz::misc::Vector<int> m_GrabOffset;
  float m_GrabbedDistance = 0.0f;
  std::vector<CControlPtrT> m_MovedControls;
  std::vector<float> m_DistanceOffsets;
  CControlPtrT m_Grabbed;
  CLayerList* m_Layers;
  CPathEditorControlPtrT m_PathEditor;
};

}  // namespace q5::le
