#pragma once
// Transform gizmo for script-side animation editing. Handles around a Location let the user move,
// scale, skew per corner or edge, and rotate it around a pivot that can itself be dragged;
// modifier keys alter each drag. It
// can carry further locations kept relative to the frame, so one frame fitted around several
// objects transforms them all (FitLocation, then the first/next enumeration after each step).
//
// It never touches the edited objects: the owner gets "changed" after every applied step,
// "pivot_moved" per pivot step and "transform_ended" when a resize, rotate or whole move is
// released, and reads the location back. Every step starts again from the state saved when the
// drag began (or when the held keys changed), so a drag can be followed without drift; a step
// that would make the shape concave or a point non-finite is dropped and sends nothing.
//
// The handles are not children: the widget places, draws and hit-tests them (axis-aligned
// rectangles) in its own coordinates. Until Load or SetTransformFlags every handle is active.
// Presses come by normal dispatch (any button); moves and releases as broadcasts only. While a
// handle is dragged or hovered the system cursor is hidden (CCursor::kStateNone) and the widget
// draws its own cursor image, turned toward the drag; it never restores the system cursor.
//
// Created by scripts or by the widget factory ("transformation_widget"). Main thread only.

#include <list>
#include <string>

#include "framework/base/Color.h"
#include "framework/core/Location.h"
#include "framework/graphics/Image.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

class CTransformationWidget : public CWidget {
 public:
  enum TransformFlags : int { FlagCanResize = 1, FlagCanRotate = 2, FlagCanDistort = 4, FlagMaintainRatio = 8 };
  enum DragTypes : int { NoDrag = 0, DragResizePoint = 1, DragRotatePoint = 2, DragPivotPoint = 3, DragAll = 4 };
  // The rotation snap while Shift is held, radians.
  static constexpr float kRotationStep = 0.26179168f;

  explicit CTransformationWidget(const std::wstring& id);
  ~CTransformationWidget() override;

  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The base keys, then the template named by "transformation_template": "resize_point_image",
  // "pivot_point_image", the three cursor images and "color_lines" (absent: invisible outline).
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  void SetLocation(const wz::misc::Location& location);
  const wz::misc::Location& GetLocation() const { return m_Location; }
  void SetPivot(const wz::misc::Vector<float>& pivot);
  const wz::misc::Vector<float>& GetPivot() const { return m_Pivot; }
  void PivotToCenter();
  void SetTransformFlags(int flags);
  int GetTransformFlags() const { return m_TransformFlags; }

  // Starts a whole move at the point (truncated toward zero); EndMoving stops it silently.
  void BeginMoving(const wz::misc::Vector<float>& point);
  void EndMoving() { m_DragType = NoDrag; }
  // Moves the location and the pivot by v; "changed".
  void Move(const wz::misc::Vector<float>& v);
  DragTypes GetDragType() const { return m_DragType; }

  void ResetTransformingLocations();
  // Appended in absolute form; AdaptTransformingLocations turns the list frame-relative.
  void AddTransformingLocation(const wz::misc::Location& location);
  void AdaptTransformingLocations();
  // Fits the frame to the list (a single entry whole unless forced, else the bounding box at
  // angle 0), adapts the list and puts the pivot at the centre.
  void FitLocation(bool force);
  // Each entry under the current frame. Next answers false without a first call that answered true.
  bool GetFirstTransformingLocation(wz::misc::Location& out);
  bool GetNextTransformingLocation(wz::misc::Location& out);

  // For tests and owners that draw their own cursor.
  int GetCursorIndex() const { return m_CursorIndex; }
  const wz::graphics::CImage& GetCursorImage(int index) const { return m_CursorImages[index & 3]; }
  const wz::graphics::Color& GetLineColor() const { return m_LineColor; }
  // Resize points 0 to 7, rotate points 0 to 3.
  CImageWidget* GetResizePoint(int i) const { return m_ResizePoints[i & 7].get(); }
  CImageWidget* GetRotatePoint(int i) const { return m_RotatePoints[i & 3].get(); }
  CImageWidget* GetPivotPoint() const { return m_PivotPoint.get(); }
  static wz::misc::Vector<float> GetHandleCenter(const CImageWidget* handle);

 private:
  void BeginDrag(int x, int y, DragTypes type, int index);
  void DragMove();
  void DragPivot();
  void DragResize();
  void DragRotate();
  void UpdateCursor();
  void UpdateHandles();
  void UpdateHandleVisibility();
  wz::misc::Vector<float> LocalToAbs(const wz::misc::Vector<float>& p) const;
  wz::misc::Location ComputeTransformingLocation(const wz::misc::Location& entry) const;
  void Notify(const wchar_t* action);

  int m_TransformFlags = FlagCanResize | FlagCanRotate | FlagCanDistort;
  wz::misc::Location m_Location;
  wz::misc::Vector<float> m_Pivot;
  wz::graphics::Color m_LineColor{255, 255, 255, 255};
  CImageWidgetPtrT m_ResizePoints[8];
  CImageWidgetPtrT m_RotatePoints[4];
  CImageWidgetPtrT m_PivotPoint;
  DragTypes m_DragType = NoDrag;
  int m_DragIndex = 0;
  wz::misc::Vector<float> m_DragStart;
  wz::misc::Vector<float> m_MousePos;
  int m_DragModifiers = 0;
  int m_Modifiers = 0;
  wz::misc::Location m_SavedLocation;
  wz::misc::Vector<float> m_SavedPivot;
  float m_RotationAccumulator = 0.0f;
  wz::graphics::CImage m_CursorImages[4];
  int m_CursorIndex = 0;
  std::list<wz::misc::Location> m_TransformingLocations;
  std::list<wz::misc::Location>::iterator m_Iterator;
  bool m_IteratorValid = false;
  float m_FitAngle = 0.0f;
};

typedef boost::intrusive_ptr<CTransformationWidget> CTransformationWidgetPtrT;

}  // namespace wz::gui
