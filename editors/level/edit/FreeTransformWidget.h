#pragma once
// The handle frame of the editor's select tools: a rectangle, possibly rotated, with eight
// transform points (0 to 3 the left, right, top and bottom middles, 4 to 7 the top-left,
// top-right, bottom-left and bottom-right corners), four rotation handles on the corners and a
// pivot, all child image widgets. Corners resize keeping the aspect ratio, edge points change one
// dimension, the pivot moves freely, and a rotation handle grabbed outside the frame turns the
// frame about the pivot (by the signed angle the pointer swept since the press, in steps of
// kRotationStep with Control held).
//
// The frame never touches the edited objects: its owner feeds it presses, moves and releases (in
// the owner's coordinates; only the left button grabs), starts whole moves with BeginMove, and on
// "moved", "resized" and "rotated" reads GetFrameRect and GetAngle back. Pivot moves and releases
// send nothing. Every step is computed from the positions saved at the press, so a drag never
// drifts; a resize step that would leave the frame narrower or lower than two transform points
// is undone (and still reported).
//
// Non-finite or huge numbers from callers are brought into range (a non-finite value counts as 0,
// coordinates are kept within kCoordinateLimit), and a frame of zero width or height keeps its
// pivot in the middle, so no NaN ever reaches a handle.
//
// Owned by its tool, which adds it as a child; before the first SetFrame it shows nothing.
// Main thread only.

#include <string>

#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/Widget.h"

namespace q5 {

class CFreeTransformWidget : public wz::gui::CWidget {
 public:
  // The rotation snap while Control is held, radians (a little under 15 degrees).
  static constexpr float kRotationStep = 0.26179168f;
  // Coordinates and sizes beyond this many pixels are clamped: single precision would lose the
  // pixel long before, and their squares stay finite.
  static constexpr float kCoordinateLimit = 1.0e6f;

  // The select tools pass "gui_controls_transformpoint", "gui_controls_rotation", "gui_controls_pivot".
  CFreeTransformWidget(const std::wstring& pointImage, const std::wstring& rotationImage,
                       const std::wstring& pivotImage);
  ~CFreeTransformWidget() override;

  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The handles, then the outline in opaque white.
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  // The rectangle of that size and top-left corner, turned by angle about its centre, with the
  // pivot at the centre. Ends any drag; leaves the edge points' flags to SetKeepRatio.
  void SetFrame(const wz::misc::Vector<float>& topLeft, const wz::misc::Vector<float>& size, float angle);
  // The frame before rotation, in owner coordinates.
  wz::misc::Rect<float> GetFrameRect() const;
  float GetAngle() const { return m_Angle; }
  // Stores the angle only.
  void SetAngle(float angle);
  // Starts a whole-frame move from the point (owner coordinates).
  void BeginMove(const wz::misc::Vector<float>& point);
  void SubtractOffset(const wz::misc::Vector<float>& v);
  // Hides and disables the edge points (true) or shows them.
  void SetKeepRatio(bool keep);
  // Whether transform points may be grabbed; they stay visible either way.
  void SetResizable(bool resizable) { m_Resizable = resizable; }
  bool IsResizable() const { return m_Resizable; }
  // The pivot handle's centre, widget coordinates.
  wz::misc::Vector<float> GetPivotCenter() const;
  // Strictly inside the outline through the corner points (widget coordinates).
  bool ContainsPoint(const wz::misc::Vector<float>& p) const;
  // One resize step: transform point k dragged by d since the press.
  void ResizeByHandle(const wz::misc::Vector<float>& d, int k);

  // The handles, for owners that hit-test them and for tests.
  wz::gui::CImageWidget* GetTransformPoint(int k) const { return m_TransformPoints[k & 7].get(); }
  wz::gui::CImageWidget* GetRotationHandle(int k) const { return m_RotationHandles[(k & 3)].get(); }
  wz::gui::CImageWidget* GetPivotHandle() const { return m_PivotHandle.get(); }
  static wz::misc::Vector<float> HandleCenter(const wz::gui::CImageWidget* handle);

 private:
  void SavePositions();
  void RotateHandles(float a);
  void Notify(const wchar_t* action);

  // Transform points 0 to 7; rotation handles of corners 4 to 7 at indices 0 to 3.
  wz::gui::CImageWidgetPtrT m_TransformPoints[8];
  wz::gui::CImageWidgetPtrT m_RotationHandles[4];
  wz::gui::CImageWidgetPtrT m_PivotHandle;
  bool m_Moving = false;
  bool m_Resizing = false;
  bool m_Rotating = false;
  bool m_PivotMoving = false;
  int m_ActiveHandle = 0;
  float m_Angle = 0.0f;
  float m_PressAngle = 0.0f;
  wz::misc::Vector<float> m_RotationStart;
  wz::misc::Vector<float> m_PressPoint;
  // 0 to 7 the transform points' offsets, 8 the pivot's place relative to the frame, 9 the offset.
  wz::misc::Vector<float> m_SavedPositions[10];
  bool m_KeepRatio = false;
  bool m_Resizable = true;
  wz::misc::Vector<float> m_MousePos;
};

typedef boost::intrusive_ptr<CFreeTransformWidget> CFreeTransformWidgetPtrT;

}  // namespace q5
