/*
 * Turns pointer movement into a new angle, position and contour for one Location, and carries a
 * list of further locations along with it. A press or BeginMoving goes through BeginDrag, which
 * saves the location and pivot. Broadcast moves then pick a Drag method, which computes from that
 * saved state, writes m_Location and m_Pivot, places the handles again and notifies the parent.
 * The listed locations are stored in frame coordinates by FitLocation and worked out afresh from
 * the current frame on each enumeration, so a list must be adapted before it is read. Hit tests,
 * drawing and the cursor's direction read the handles' offsets, so whatever changes the location,
 * the pivot or a handle's size has to place the handles again.
 */
#include "framework/anim/TransformationWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Geometry.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Cursor.h"

namespace wz::gui {

using wz::misc::Location;
using wz::misc::Matrix;
using wz::misc::Vector;

namespace {

// Switching a handle off sets both bits, while IsActive refuses it if either is set.
constexpr unsigned kInactive = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
// Resize points are tried corners first.
constexpr int kResizeOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

float Length(const Vector<float>& v) { return wz::misc::CalculateFloatVectorModule(v); }

Vector<float> RotateAbout(const Vector<float>& p, float angle, const Vector<float>& centre) {
  return p * wz::misc::MatrixRotation(angle, centre.X, centre.Y);
}

bool IsActive(const CImageWidget* handle) { return handle && !(handle->GetFlags() & kInactive); }

// The handle's rectangle from the first and third points of its polygon.
bool HandleHit(const CImageWidget* handle, const Vector<float>& p) {
  const wz::misc::Poly<4> poly = handle->GetPoly();
  return wz::misc::Rect<float>(poly.Point(0), poly.Point(2)).IsContains(p.X, p.Y);
}

// The offset is the handle's top left corner, so half the size is taken off: a 16 by 16 handle
// centred at (100, 50) gets the offset (92, 42). GetHandleCenter reverses this.
void CenterHandleAt(CImageWidget* handle, const Vector<float>& p) {
  handle->SetOffset(p.X - handle->GetSize().X / 2.0f, p.Y - handle->GetSize().Y / 2.0f);
}

// Index arithmetic around the eight resize points.
int Wrap(int k, int s) {
  // One correction each way is enough for k from 0 to 7 and s from -8 to 8. Wrap(1, -2) gives 7
  // and Wrap(6, 4) gives 2, the opposite point.
  int r = k + s;
  if (r < 0) r += 8;
  if (r > 7) r -= 8;
  return r;
}

// acos of a cosine worked out from lengths, kept in range (a NaN counts as no turn).
float SafeAcos(float c) {
  // A NaN fails to equal itself. It must be caught before the clamp, which would pass it through;
  // the clamp itself handles rounding that lifts a cosine slightly above 1, where acos would give
  // a NaN.
  if (!(c == c)) return 0.0f;
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}

bool IsFinite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

CImageWidgetPtrT MakeHandle() {
  CImageWidgetPtrT handle(new CImageWidget(wz::graphics::CImage(), std::wstring(), 0, 0));
  // With no flags set IsActive accepts the handle, so it takes presses until
  // UpdateHandleVisibility decides otherwise.
  handle->SetFlags(0);
  return handle;
}

}  // namespace

CTransformationWidget::CTransformationWidget(const std::wstring& id)
    : CWidget(id, 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {
  for (CImageWidgetPtrT& point : m_ResizePoints) point = MakeHandle();
  for (CImageWidgetPtrT& point : m_RotatePoints) point = MakeHandle();
  m_PivotPoint = MakeHandle();
  // The list is empty here, so the iterator rests at its end; GetNextTransformingLocation is held
  // back by m_IteratorValid, not by this position.
  m_Iterator = m_TransformingLocations.end();
}

CTransformationWidget::~CTransformationWidget() = default;

Vector<float> CTransformationWidget::GetHandleCenter(const CImageWidget* handle) {
  if (!handle) return Vector<float>();
  return handle->GetOffset() + handle->GetSize() * 0.5f;
}

// Contour points are offsets from Pos in the unrotated frame, so Pos is added first and the sum is
// then turned about Pos. ComputeTransformingLocation undoes the same two steps in reverse order.
Vector<float> CTransformationWidget::LocalToAbs(const Vector<float>& p) const {
  return RotateAbout(m_Location.Pos + p, m_Location.Angle, m_Location.Pos);
}

// Without a parent the action is dropped. Callers update the location, pivot and handles first, so
// the owner can read the new state from inside the callback.
void CTransformationWidget::Notify(const wchar_t* action) {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

// ---- loading and the handles ------------------------------------------------------------------

void CTransformationWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CWidget::Load(element, templates);
  const wz::core::CSettingsGroup& look = templates.GetChildByAttribute(
      L"transformation_template", L"id", element.GetValue(L"transformation_template"));
  if (look.IsValue(L"resize_point_image")) {
    for (CImageWidgetPtrT& point : m_ResizePoints) {
      point->SetImage(look.GetValue(L"resize_point_image"));
      // The handle takes its texture's size, so the area that reacts to a press matches the
      // picture.
      const Vector<int> size = point->GetImage().GetTextureSize();
      point->SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
    }
  }
  if (look.IsValue(L"pivot_point_image")) {
    m_PivotPoint->SetImage(look.GetValue(L"pivot_point_image"));
    const Vector<int> size = m_PivotPoint->GetImage().GetTextureSize();
    m_PivotPoint->SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
  }
  // The keys stand at the values m_CursorIndex takes: 1 resize, 2 rotate, 3 distort. Slot 0 means
  // no cursor of the widget's own and gets no texture here.
  const wchar_t* cursorKeys[4] = {nullptr, L"resize_cursor_image", L"rotate_cursor_image", L"distort_cursor_image"};
  for (int i = 1; i < 4; ++i)
    if (look.IsValue(cursorKeys[i])) m_CursorImages[i].SetTexture(look.GetValue(cursorKeys[i]), true);
  m_LineColor = look.IsValue(L"color_lines") ? wz::graphics::Color::FromString(look.GetValue(L"color_lines"))
                                              : wz::graphics::Color(0, 0, 0, 0);
  // Rotate points are invisible hit areas reaching beyond the corner handles.
  for (int i = 0; i < 4; ++i)
    m_RotatePoints[i]->SetSize(m_ResizePoints[i]->GetSize().X * 2.0f, m_ResizePoints[i]->GetSize().Y * 2.0f);
  // Centring depends on the sizes set above, so the handles are placed after them.
  UpdateHandles();
  UpdateHandleVisibility();
}

// Corner i of the contour belongs to resize point 2i and rotate point i, and the middle of the
// edge from corner i to the next belongs to resize point 2i + 1. The last edge runs from corner 3
// back to corner 0 and gives point 7. DragResize numbers its points the same way.
void CTransformationWidget::UpdateHandles() {
  const wz::misc::Poly<4>& c = m_Location.Contour;
  for (int i = 0; i < 4; ++i) {
    const Vector<float> corner = LocalToAbs(c.Point(i));
    CenterHandleAt(m_ResizePoints[2 * i].get(), corner);
    CenterHandleAt(m_RotatePoints[i].get(), corner);
  }
  for (int i = 0; i < 4; ++i) {
    const Vector<float>& a = c.Point(i);
    const Vector<float>& b = c.Point((i + 1) % 4);
    CenterHandleAt(m_ResizePoints[2 * i + 1].get(), LocalToAbs(a + (b - a) / 2.0f));
  }
  // The pivot is kept in absolute coordinates, so unlike the contour it does not go through
  // LocalToAbs.
  CenterHandleAt(m_PivotPoint.get(), m_Pivot);
}

void CTransformationWidget::UpdateHandleVisibility() {
  const bool resize = (m_TransformFlags & FlagCanResize) != 0;
  for (CImageWidgetPtrT& point : m_ResizePoints) point->SetFlags(resize ? 0 : kInactive);
  if (resize) {
    // Dragging an edge changes one dimension alone, so with the ratio held the odd points, the
    // edge middles, are switched off and the corners remain.
    const unsigned odd = (m_TransformFlags & FlagMaintainRatio) ? kInactive : 0;
    for (int i = 1; i < 8; i += 2) m_ResizePoints[i]->SetFlags(odd);
  }
  const unsigned rotate = (m_TransformFlags & FlagCanRotate) ? 0 : kInactive;
  for (CImageWidgetPtrT& point : m_RotatePoints) point->SetFlags(rotate);
  // The pivot handle follows the rotate flag, since the pivot is the centre of rotation.
  m_PivotPoint->SetFlags(rotate);
}

// ---- the script interface ---------------------------------------------------------------------

void CTransformationWidget::SetLocation(const Location& location) {
  // The pivot is left where it was; PivotToCenter moves it to the new frame.
  m_Location = location;
  UpdateHandles();
}

void CTransformationWidget::SetPivot(const Vector<float>& pivot) {
  m_Pivot = pivot;
  UpdateHandles();
}

void CTransformationWidget::PivotToCenter() {
  // GetAbsPos takes frame coordinates running from 0 to 1 across the contour, so (0.5, 0.5) is its
  // middle even when the frame is rotated or skewed.
  m_Pivot = m_Location.GetAbsPos(Vector<float>(0.5f, 0.5f));
  UpdateHandles();
}

void CTransformationWidget::SetTransformFlags(int flags) {
  m_TransformFlags = flags;
  UpdateHandleVisibility();
}

void CTransformationWidget::BeginMoving(const Vector<float>& point) {
  const Vector<int> at(point);
  // OnMouseDown does not start a DragAll, so a whole move by pointer begins here at the owner's
  // request.
  BeginDrag(at.X, at.Y, DragAll, 0);
}

void CTransformationWidget::Move(const Vector<float>& v) {
  m_Location.Pos += v;
  m_Pivot += v;
  UpdateHandles();
  Notify(L"changed");
}

// ---- transforming locations -------------------------------------------------------------------

void CTransformationWidget::ResetTransformingLocations() {
  m_TransformingLocations.clear();
  // Clearing invalidates an iterator that stood on an entry. It is parked at the end, and the flag
  // makes Next answer false until First has been called again.
  m_Iterator = m_TransformingLocations.end();
  m_IteratorValid = false;
}

void CTransformationWidget::AddTransformingLocation(const Location& location) {
  m_TransformingLocations.push_back(location);
}

// Replaces each entry's corners and position with frame coordinates: in an unrotated frame
// spanning 0 to 200, a corner at x = 50 becomes 0.25. The entry's angle stays absolute. The
// conversion is not repeatable, because a second call would take frame coordinates for absolute
// ones.
void CTransformationWidget::AdaptTransformingLocations() {
  for (Location& entry : m_TransformingLocations) {
    for (unsigned i = 0; i < 4; ++i) {
      const Vector<float> corner = RotateAbout(entry.Pos + entry.Contour.Point(i), entry.Angle, entry.Pos);
      entry.Contour.Point(i) = m_Location.GetPolyPos(corner);
    }
    // Converted last, because the corners above are turned about the absolute position.
    entry.Pos = m_Location.GetPolyPos(entry.Pos);
  }
}

void CTransformationWidget::FitLocation(bool force) {
  if (m_TransformingLocations.size() == 1 && !force) {
    // A single entry lends the frame its own angle and contour, so the handles follow a rotated
    // object instead of boxing it in.
    m_Location = m_TransformingLocations.front();
  } else if (!m_TransformingLocations.empty()) {
    const Vector<float> uvs[4] = {Vector<float>(0, 0), Vector<float>(1, 0), Vector<float>(1, 1), Vector<float>(0, 1)};
    // The box starts from a real corner; starting from zero would stretch it to the origin.
    Vector<float> low = m_TransformingLocations.front().GetAbsPos(uvs[0]);
    Vector<float> high = low;
    for (const Location& entry : m_TransformingLocations) {
      for (const Vector<float>& uv : uvs) {
        const Vector<float> p = entry.GetAbsPos(uv);
        low = Vector<float>(std::min(low.X, p.X), std::min(low.Y, p.Y));
        high = Vector<float>(std::max(high.X, p.X), std::max(high.Y, p.Y));
      }
    }
    m_Location = Location(wz::misc::Poly4FromRect(wz::misc::Rect<float>(low, high)));
  }
  // The entries are converted against the frame just chosen, so this has to follow the assignments
  // above. With an empty list the frame stays as it was and the pivot is still centred.
  AdaptTransformingLocations();
  PivotToCenter();
  // Entries keep their absolute angles, so ComputeTransformingLocation needs this one to tell how
  // far the frame has turned since the fit.
  m_FitAngle = m_Location.Angle;
}

Location CTransformationWidget::ComputeTransformingLocation(const Location& entry) const {
  Location result;
  // Adds the frame's turn since the fit: an entry at 0.2 in a frame fitted at 0.5 and now at 0.8
  // comes out at 0.5.
  result.Angle = entry.Angle + (m_Location.Angle - m_FitAngle);
  result.Pos = m_Location.GetAbsPos(entry.Pos);
  for (unsigned i = 0; i < 4; ++i) {
    const Vector<float> corner = m_Location.GetAbsPos(entry.Contour.Point(i));
    // The corner is absolute here. Turning it back about the new position and subtracting that
    // position gives the unrotated offset a contour holds.
    result.Contour.Point(i) = RotateAbout(corner, -result.Angle, result.Pos) - result.Pos;
  }
  return result;
}

bool CTransformationWidget::GetFirstTransformingLocation(Location& out) {
  m_Iterator = m_TransformingLocations.begin();
  // For an empty list the answer is false and out is left untouched.
  m_IteratorValid = m_Iterator != m_TransformingLocations.end();
  if (!m_IteratorValid) return false;
  out = ComputeTransformingLocation(*m_Iterator);
  return true;
}

bool CTransformationWidget::GetNextTransformingLocation(Location& out) {
  if (!m_IteratorValid) return false;
  // The flag drops as soon as the end is reached, so further calls return before the iterator
  // could be moved past it.
  ++m_Iterator;
  m_IteratorValid = m_Iterator != m_TransformingLocations.end();
  if (!m_IteratorValid) return false;
  out = ComputeTransformingLocation(*m_Iterator);
  return true;
}

// ---- input ------------------------------------------------------------------------------------

void CTransformationWidget::BeginDrag(int x, int y, DragTypes type, int index) {
  m_DragType = type;
  m_DragIndex = index;
  m_DragStart = Vector<float>(static_cast<float>(x), static_cast<float>(y));
  // This snapshot is the base the drag methods compute from. It is taken again when the held keys
  // change and after each rotation step.
  m_SavedLocation = m_Location;
  m_SavedPivot = m_Pivot;
}

bool CTransformationWidget::OnMouseDown(const Vector<int>& pos, int /*button*/, int keyFlags, bool /*broadcast*/) {
  const Vector<float> p(pos);
  auto start = [&](DragTypes type, int index) {
    BeginDrag(pos.X, pos.Y, type, index);
    // Remembering the keys of the press keeps the first move with the same keys from restarting
    // the drag.
    m_DragModifiers = keyFlags;
    return true;
  };
  // Resize points are tried before rotate points, because the rotate areas are centred on the same
  // corners at twice the size and would otherwise take each press meant for a corner.
  for (int i : kResizeOrder)
    if (IsActive(m_ResizePoints[i].get()) && HandleHit(m_ResizePoints[i].get(), p)) return start(DragResizePoint, i);
  for (int i = 0; i < 4; ++i)
    if (IsActive(m_RotatePoints[i].get()) && HandleHit(m_RotatePoints[i].get(), p)) return start(DragRotatePoint, i);
  if (IsActive(m_PivotPoint.get()) && HandleHit(m_PivotPoint.get(), p)) return start(DragPivotPoint, 0);
  return false;
}

bool CTransformationWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  // Letting go of Shift forgets the collected turn, so the next snapped rotation counts from zero.
  if (!(keyFlags & ShiftPressed)) m_RotationAccumulator = 0.0f;
  m_MousePos = Vector<float>(pos);
  // A change of keys makes the present result the new starting point, and this step then has no
  // displacement. After a plain drag of 30 pixels, pressing Shift keeps those 30 and constrains
  // what follows.
  if (m_DragType != NoDrag && keyFlags != m_DragModifiers) {
    BeginDrag(pos.X, pos.Y, m_DragType, m_DragIndex);
    m_DragModifiers = keyFlags;
  }
  m_Modifiers = keyFlags;
  bool handled = true;
  switch (m_DragType) {
    case DragResizePoint:
      DragResize();
      m_CursorIndex = (keyFlags & ControlPressed) ? 3 : 1;
      break;
    case DragRotatePoint:
      DragRotate();
      m_CursorIndex = 2;
      break;
    case DragPivotPoint:
      DragPivot();
      m_CursorIndex = 0;
      break;
    case DragAll:
      DragMove();
      m_CursorIndex = 0;
      break;
    case NoDrag:
      m_CursorIndex = 0;
      handled = false;
      break;
  }
  if (m_DragType == NoDrag) {
    for (int i : kResizeOrder) {
      if (IsActive(m_ResizePoints[i].get()) && HandleHit(m_ResizePoints[i].get(), m_MousePos)) {
        m_CursorIndex = (keyFlags & ControlPressed) ? 3 : 1;
        // With no drag running the index names the hovered handle, from which UpdateCursor finds
        // the opposite one.
        m_DragIndex = i;
        handled = true;
      }
    }
    // The rotate areas surround the corner handles, so they count where no resize point was hit.
    if (!handled) {
      for (int i = 0; i < 4; ++i) {
        if (IsActive(m_RotatePoints[i].get()) && HandleHit(m_RotatePoints[i].get(), m_MousePos)) {
          m_CursorIndex = 2;
          m_DragIndex = i;
          handled = true;
        }
      }
    }
  }
  UpdateCursor();
  return handled;
}

bool CTransformationWidget::OnMouseUp(const Vector<int>& /*pos*/, int /*button*/, int /*keyFlags*/, bool broadcast) {
  if (!broadcast) return false;
  const bool handled = m_DragType != NoDrag;
  // A pivot drag is left out, having changed no location, though its release still counts as
  // handled. The type is cleared after the notification, so the owner can still ask which drag has
  // ended.
  if (m_DragType == DragResizePoint || m_DragType == DragRotatePoint || m_DragType == DragAll)
    Notify(L"transform_ended");
  m_DragType = NoDrag;
  return handled;
}

void CTransformationWidget::DragMove() {
  const Vector<float> d = m_MousePos - m_DragStart;
  // The full displacement since the start is added to the saved position, so rounding does not
  // build up from step to step.
  m_Location.Pos = m_SavedLocation.Pos + d;
  m_Pivot = m_SavedPivot + d;
  UpdateHandles();
  Notify(L"changed");
}

void CTransformationWidget::DragPivot() {
  m_Pivot = m_SavedPivot + (m_MousePos - m_DragStart);
  // The frame has not changed, so placing this one handle is enough.
  CenterHandleAt(m_PivotPoint.get(), m_Pivot);
  Notify(L"pivot_moved");
}

// Works on eight points in the frame's unrotated space: from holds the saved ones, to the new
// ones, k is the dragged point and o the one opposite. Position and angle stay as they are; just
// the contour and the pivot change. All results remain in to until the shape has passed the
// checks, so a refused step leaves the location untouched.
void CTransformationWidget::DragResize() {
  const int k = m_DragIndex & 7;
  const Matrix<float> unrotate = wz::misc::MatrixRotation(-m_Location.Angle, m_Location.Pos.X, m_Location.Pos.Y);
  // Turning both ends back by the frame's angle expresses the mouse's displacement along the
  // frame's own axes. In a frame turned by half a circle, a move of (10, 0) becomes (-10, 0).
  const Vector<float> delta = m_MousePos * unrotate - m_DragStart * unrotate;
  const bool shift = (m_Modifiers & ShiftPressed) != 0;
  const bool control = (m_Modifiers & ControlPressed) != 0;
  const bool alt = (m_Modifiers & AltPressed) != 0;
  const bool maintain = (m_TransformFlags & FlagMaintainRatio) != 0;
  const bool canDistort = (m_TransformFlags & FlagCanDistort) != 0;
  const bool distort = control && !maintain && canDistort;

  Vector<float> from[8];
  const wz::misc::Poly<4>& saved = m_SavedLocation.Contour;
  for (int i = 0; i < 4; ++i) {
    from[2 * i] = saved.Point(i);
    from[2 * i + 1] = saved.Point(i) + (saved.Point((i + 1) % 4) - saved.Point(i)) / 2.0f;
  }
  Vector<float> to[8];
  std::copy(from, from + 8, to);
  const Vector<float> moved = from[k] + delta;
  to[k] = moved;
  const int o = Wrap(k, 4);

  if (k % 2 == 0) {
    if (shift || maintain) {
      // Dropping the point onto the diagonal keeps the proportions. With the opposite corner at
      // (0, 0) and the dragged one at (100, 100), a pull to (120, 100) lands on (110, 110).
      to[k] = GetOrthogonalPos(from[o], from[k], moved);
      if (control && !maintain) {
        const Vector<float> pm = GetOrthogonalPos(from[Wrap(k, -2)], from[k], moved);
        const Vector<float> pp = GetOrthogonalPos(from[Wrap(k, 2)], from[k], moved);
        // With Control and Shift the corner slides along one of its two edges, the one nearer to
        // the pointer; on a tie the edge toward the following corner wins.
        const bool plus = Length(moved - pp) <= Length(moved - pm);
        to[k] = plus ? pp : pm;
        if (alt) {
          const int s = plus ? 1 : -1;
          // Alt mirrors the edge's other end about the edge's middle: on an edge from 0 to 100,
          // pulling 100 to 120 sends 0 to 2 * 50 - 120 = -20.
          to[Wrap(k, 2 * s)] = from[Wrap(k, s)] * 2.0f - to[k];
        }
      }
    }
    if (!distort) {
      // The two neighbours follow so that each edge from the opposite corner keeps its direction.
      // With that corner at (0, 0) and the dragged one going from (100, 50) to (120, 60), the
      // neighbour (100, 0) goes to (120, 0). In a skewed shape its distance from the foot of the
      // perpendicular is scaled by the change in height. A flat saved shape divides by zero here,
      // and the finite test below drops the step.
      for (int n : {Wrap(k, -2), Wrap(k, 2)}) {
        const Vector<float> p1 = GetOrthogonalPos(from[o], from[n], from[k]);
        const Vector<float> p2 = GetOrthogonalPos(from[o], from[n], to[k]);
        to[n] = p2 + (from[n] - p1) * (Length(to[k] - p2) / Length(from[k] - p1));
      }
    }
    if (alt) {
      if (distort) {
        // The opposite corner moves by the reverse amount. With Shift it stays, since the mirrored
        // partner was already placed along the edge.
        if (!shift) to[o] = from[o] + (from[k] - to[k]);
      } else {
        to[o] = from[o] + (from[k] - to[k]);
        // The opposite corner has now moved too, so the neighbours are fitted a second time,
        // measured from the dragged corner. Continuing the example, the opposite corner goes to
        // (-20, -10) and the neighbour from (120, 0) to (120, -10).
        for (int n : {Wrap(k, -2), Wrap(k, 2)}) {
          const Vector<float> p1 = GetOrthogonalPos(to[k], to[n], from[o]);
          const Vector<float> p2 = GetOrthogonalPos(to[k], to[n], to[o]);
          to[n] = p2 + (to[n] - p1) * (Length(to[o] - p2) / Length(from[o] - p1));
        }
      }
    }
  } else {
    // Without distortion an edge moves along the line joining the two middles: a right edge
    // centred at (100, 25) of a rectangle, pulled by (20, 7), goes to (120, 25). Control lets it
    // move freely, and Shift with Control slides it along itself, which skews the shape.
    if (!(control && canDistort)) {
      to[k] = GetOrthogonalPos(from[o], from[k], moved);
    } else if (shift) {
      to[k] = GetOrthogonalPos(to[Wrap(k, -1)], to[Wrap(k, 1)], moved);
    }
    // Both ends keep their offsets from the middle, so the edge shifts as a whole without changing
    // length or direction.
    to[Wrap(k, -1)] = to[k] - (from[k] - from[Wrap(k, -1)]);
    to[Wrap(k, 1)] = to[k] + (from[Wrap(k, 1)] - from[k]);
    if (alt) {
      // Alt sends the opposite edge the same distance the other way, which leaves the centre in
      // place.
      to[o] = from[o] - (to[k] - from[k]);
      to[Wrap(o, -1)] = to[o] - (from[o] - from[Wrap(o, -1)]);
      to[Wrap(o, 1)] = to[o] + (from[Wrap(o, 1)] - from[o]);
    }
  }

  // The diagonals must cross on both of them (a convex shape); a degenerate shape gives
  // non-finite points, which are refused the same way.
  for (int j = 0; j < 8; j += 2) {
    if (!IsFinite(to[j])) return;
    Vector<float> cross;
    GetLinesIntersect(to[j], to[Wrap(j, 4)], to[Wrap(j, 2)], to[Wrap(j, -2)], cross);
    // Each corner is checked against its own diagonal: if that is 100 long but the crossing lies
    // 130 from the far end, the crossing is beyond this corner and the step is dropped.
    if (Length(to[j] - to[Wrap(j, 4)]) < Length(to[Wrap(j, 4)] - cross)) return;
  }
  for (unsigned i = 0; i < 4; ++i) m_Location.Contour.Point(i) = to[2 * i];
  // The pivot keeps its relative place: its frame coordinates in the saved shape are mapped
  // through the new contour, which must therefore already be written.
  const Vector<float> pivot = m_Location.GetAbsPos(m_SavedLocation.GetPolyPos(m_SavedPivot));
  if (IsFinite(pivot)) m_Pivot = pivot;
  UpdateHandles();
  Notify(L"changed");
}

void CTransformationWidget::DragRotate() {
  const Vector<float> a = m_MousePos - m_Pivot;
  // The turn is measured from the present pointer position to a point one equal displacement
  // further on, both seen from the pivot.
  Vector<float> b = m_MousePos + (m_MousePos - m_DragStart) - m_Pivot;
  const float la = Length(a);
  const float lb = Length(b);
  // This close to the pivot a direction has no meaning, and the divisions below need lengths above
  // zero.
  if (la < 0.001f || lb < 0.001f) return;
  b = b * (la / lb);
  const float lbs = Length(b);
  // The law of cosines gives the size of the turn without its sign. The pointer is then turned
  // both ways, and the sign that lands nearer to b is kept.
  float angle = SafeAcos((la * la + lbs * lbs - (b - a).ModSqr()) / (2.0f * la * lbs));
  const Vector<float> rp = RotateAbout(m_MousePos, angle, m_Pivot);
  const Vector<float> rm = RotateAbout(m_MousePos, -angle, m_Pivot);
  if (Length(m_Pivot + b - rp) > Length(m_Pivot + b - rm)) angle = -angle;
  const bool shift = (m_Modifiers & ShiftPressed) != 0;
  if (shift) {
    m_RotationAccumulator += angle;
    // Small turns add up until they fill a whole step. Truncation works alike in both directions:
    // 0.2 gives no turn, 0.3 gives one step and -0.3 one step back.
    angle = std::trunc(m_RotationAccumulator / kRotationStep) * kRotationStep;
  }
  m_Location.Angle = m_SavedLocation.Angle + angle;
  // The position circles the pivot by the same angle; the contour needs no change, being relative
  // to both.
  m_Location.Pos = RotateAbout(m_SavedLocation.Pos, angle, m_Pivot);
  const Vector<int> at(m_MousePos);
  // Saves the result just computed as the base of the next step, so it has to come after both
  // assignments.
  BeginDrag(at.X, at.Y, m_DragType, m_DragIndex);
  UpdateHandles();
  Notify(L"changed");
  // Undoing the turn in the saved state keeps the total from being applied twice. A total of 0.6
  // applies two steps; when it reaches 0.8, three steps are applied from the original angle, not
  // on top of the two.
  if (shift) {
    // Each Shift step applies the snapped total to where the accumulation began.
    m_SavedLocation.Angle -= angle;
    m_SavedLocation.Pos = RotateAbout(m_SavedLocation.Pos, -angle, m_Pivot);
  }
}

// ---- the cursor and drawing -------------------------------------------------------------------

void CTransformationWidget::UpdateCursor() {
  if (m_CursorIndex == 0) return;
  CCursor& cursor = CCursor::Instance();
  if (cursor.GetCursor() != CCursor::kStateNone) cursor.SetCursor(CCursor::kStateNone);
  float angle = 0.0f;
  // The distort cursor is not turned toward anything. The resize cursor points away from the
  // opposite handle, the rotate cursor away from the pivot.
  if (m_CursorIndex != 3) {
    Vector<float> d;
    if (m_CursorIndex == 1) {
      d = (m_MousePos - GetHandleCenter(m_ResizePoints[Wrap(m_DragIndex & 7, 4)].get())) / 2.0f;
    } else {
      d = m_MousePos - GetHandleCenter(m_PivotPoint.get());
    }
    const float ld = Length(d);
    const Vector<float> e(ld, 0.0f);
    // Angle between d and the x axis, by the law of cosines with two equal sides. When the pointer
    // lies exactly on the reference point this is 0 / 0, which SafeAcos turns into no rotation.
    angle = SafeAcos((ld * ld + ld * ld - (d - e).ModSqr()) / (2.0f * ld * ld));
    const Vector<float> plus = d * wz::misc::MatrixRotation(angle);
    const Vector<float> minus = d * wz::misc::MatrixRotation(-angle);
    // If turning d by plus angle brings it onto the x axis, then d itself lies at minus angle.
    if (Length(e - plus) < Length(e - minus)) angle = -angle;
  }
  angle += 0.785375f;
  wz::graphics::CImage& image = m_CursorImages[m_CursorIndex & 3];
  const Vector<int> size = image.GetTextureSize();
  m_CursorImages[m_CursorIndex & 3].SetTransformationMatrix(
      wz::misc::MatrixTranslation(m_MousePos.X - static_cast<float>(size.X) / 2.0f,
                                  m_MousePos.Y - static_cast<float>(size.Y) / 2.0f) *
      wz::misc::MatrixRotation(angle, m_MousePos.X, m_MousePos.Y));
}

void CTransformationWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  for (int i = 0; i < 8; i += 2)
    renderer.RenderLine(GetHandleCenter(m_ResizePoints[i].get()), GetHandleCenter(m_ResizePoints[(i + 2) % 8].get()),
                        m_LineColor);
  for (int i = 3; i >= 0; --i)
    if (IsActive(m_RotatePoints[i].get())) m_RotatePoints[i]->Draw(renderer);
  // Drawn before the resize points, so that those stay on top where they overlap, just as
  // OnMouseDown tries them first.
  if (IsActive(m_PivotPoint.get())) m_PivotPoint->Draw(renderer);
  for (int i : {6, 4, 2, 0, 7, 5, 3, 1})
    if (IsActive(m_ResizePoints[i].get())) m_ResizePoints[i]->Draw(renderer);
  // Drawn last so that the cursor lies above the outline and the handles.
  m_CursorImages[m_CursorIndex & 3].Draw(&renderer);
}

}  // namespace wz::gui
