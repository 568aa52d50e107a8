/*
 * Lets the user move, resize and turn a rectangular frame by dragging image handles. SetFrame lays
 * the handles out; a press on a handle or BeginMove takes a snapshot with SavePositions, and each
 * move of a drag works from that snapshot plus the whole distance dragged, so rounding does not
 * add up. The frame has no rectangle of its own: GetFrameRect derives it from the handle positions
 * and m_Angle. Points 0 to 3 are the left, right, top and bottom edge middles, 4 to 7 the
 * top-left, top-right, bottom-left and bottom-right corners.
 */
#include "editors/level/edit/FreeTransformWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Geometry.h"
#include "framework/core/Matrix.h"
#include "framework/graphics/Renderer.h"

namespace q5 {

using wz::gui::CBaseWidget;
using wz::gui::CImageWidget;
using wz::gui::CImageWidgetPtrT;
using wz::misc::Vector;

namespace {

constexpr unsigned kInactive = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
// The rotation handles' images point outward from their corners 4 to 7.
constexpr float kHandleBaseAngle[4] = {-1.57075f, 0.0f, 3.1415f, 1.57075f};
// Edge point k: the opposite edge point, the other two edge points, the corners of the dragged
// edge and those of the opposite edge (e5 on e3's side, e6 on e4's).
constexpr int kEdgeTable[4][7] = {
    {1, 2, 3, 6, 4, 7, 5}, {0, 3, 2, 5, 7, 4, 6}, {3, 1, 0, 4, 5, 6, 7}, {2, 0, 1, 7, 6, 5, 4}};
// Corner k: the next corner clockwise, the opposite, the previous; the edge points between the
// previous and k, k and the next, the next and the opposite, the opposite and the previous.
constexpr int kCornerTable[4][7] = {
    {5, 7, 6, 0, 2, 1, 3}, {7, 6, 4, 2, 1, 3, 0}, {4, 5, 7, 3, 0, 2, 1}, {6, 4, 5, 1, 3, 0, 2}};

float Distance(const Vector<float>& a, const Vector<float>& b) {
  return wz::misc::CalculateFloatVectorModule(a - b);
}

Vector<float> Turn(const Vector<float>& p, float angle, const Vector<float>& centre) {
  return p * wz::misc::MatrixRotation(angle, centre.X, centre.Y);
}

Vector<float> Midpoint(const Vector<float>& a, const Vector<float>& b) { return (a + b) * 0.5f; }

// NaN would pass through std::clamp unchanged, so it is caught first. Infinities also become 0,
// not the limit.
float InRange(float v, float limit) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -limit, limit);
}

Vector<float> InRange(const Vector<float>& v) {
  return Vector<float>(InRange(v.X, CFreeTransformWidget::kCoordinateLimit),
                       InRange(v.Y, CFreeTransformWidget::kCoordinateLimit));
}

// Any finite angle turns the handles to finite places; only non-finite ones are refused.
float FiniteAngle(float a) { return std::isfinite(a) ? a : 0.0f; }

bool IsActive(const CImageWidget* handle) { return !(handle->GetFlags() & kInactive); }

bool Hit(const CImageWidget* handle, const Vector<int>& p) {
  return IsActive(handle) && handle->GetPoly().IsContains(static_cast<float>(p.X), static_cast<float>(p.Y));
}

void CenterAt(CImageWidget* handle, const Vector<float>& p) {
  handle->SetOffset(p.X - handle->GetSize().X / 2.0f, p.Y - handle->GetSize().Y / 2.0f);
}

CImageWidgetPtrT MakeHandle(const std::wstring& image) {
  CImageWidgetPtrT handle(new CImageWidget(image, std::wstring(), 0, 0));
  handle->RemFlags(kInactive);
  return handle;
}

}  // namespace

CFreeTransformWidget::CFreeTransformWidget(const std::wstring& pointImage, const std::wstring& rotationImage,
                                           const std::wstring& pivotImage)
    : CWidget(std::wstring(), 0, 0) {
  for (CImageWidgetPtrT& point : m_TransformPoints) point = MakeHandle(pointImage);
  for (CImageWidgetPtrT& handle : m_RotationHandles) handle = MakeHandle(rotationImage);
  m_PivotHandle = MakeHandle(pivotImage);
  SetKeepRatio(false);
}

CFreeTransformWidget::~CFreeTransformWidget() = default;

Vector<float> CFreeTransformWidget::HandleCenter(const CImageWidget* handle) {
  // The result is in the widget's own coordinates; GetOffset has to be added to compare it with
  // the frame rectangle.
  return handle->GetOffset() + handle->GetSize() * 0.5f;
}

void CFreeTransformWidget::Notify(const wchar_t* action) {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

// ---- placing the frame ------------------------------------------------------------------------

void CFreeTransformWidget::SetFrame(const Vector<float>& topLeft, const Vector<float>& size, float angle) {
  const Vector<float> tl = InRange(topLeft);
  const Vector<float> wh = InRange(size);
  m_KeepRatio = true;
  m_Moving = m_Resizing = m_Rotating = m_PivotMoving = false;
  m_PressAngle = 0.0f;
  m_Angle = FiniteAngle(angle);
  // The members keep their own references, so the handles survive the removal and the same objects
  // are added again below.
  RemoveAllWidgets();
  SetOffset(tl.X, tl.Y);
  CenterAt(m_PivotHandle.get(), wh * 0.5f);
  const float w = wh.X, h = wh.Y;
  const Vector<float> points[8] = {Vector<float>(0, h / 2), Vector<float>(w, h / 2), Vector<float>(w / 2, 0),
                                   Vector<float>(w / 2, h), Vector<float>(0, 0),     Vector<float>(w, 0),
                                   Vector<float>(0, h),     Vector<float>(w, h)};
  for (int k = 4; k < 8; ++k) {
    CenterAt(m_RotationHandles[k - 4].get(), points[k]);
    AddWidget(m_RotationHandles[k - 4]);
  }
  for (int k = 0; k < 8; ++k) {
    CenterAt(m_TransformPoints[k].get(), points[k]);
    AddWidget(m_TransformPoints[k]);
  }
  AddWidget(m_PivotHandle);
  // RotateHandles turns the saved places, so the upright layout has to be saved before it runs.
  SavePositions();
  RotateHandles(m_Angle);
}

wz::misc::Rect<float> CFreeTransformWidget::GetFrameRect() const {
  // Undoes the turn about the frame's middle to find the upright top-left corner, and takes width
  // and height as distances between opposite edge points. A 100 by 50 frame turned by a quarter
  // still answers 100 by 50, not its bounding box of 50 by 100.
  const Vector<float> c4 = HandleCenter(m_TransformPoints[4].get());
  const Vector<float> m = Midpoint(HandleCenter(m_TransformPoints[2].get()), HandleCenter(m_TransformPoints[3].get()));
  const Vector<float> tl = Turn(c4, -m_Angle, m) + GetOffset();
  return wz::misc::Rect<float>(
      tl.X, tl.Y, Distance(HandleCenter(m_TransformPoints[0].get()), HandleCenter(m_TransformPoints[1].get())),
      Distance(HandleCenter(m_TransformPoints[2].get()), HandleCenter(m_TransformPoints[3].get())));
}

void CFreeTransformWidget::SetAngle(float angle) { m_Angle = FiniteAngle(angle); }

void CFreeTransformWidget::BeginMove(const Vector<float>& point) {
  // Moves start only here, as OnMouseDown never sets m_Moving. The point has to be in the
  // coordinates that OnMouseMove receives, because the distance is taken between the two.
  m_Moving = true;
  m_PressPoint = InRange(point);
  SavePositions();
}

void CFreeTransformWidget::SubtractOffset(const Vector<float>& v) {
  const Vector<float> offset = InRange(GetOffset() - InRange(v));
  SetOffset(offset.X, offset.Y);
}

void CFreeTransformWidget::SetKeepRatio(bool keep) {
  // Hides and disables the four edge points, which stretch one axis alone. The corners stay, since
  // they resize along the diagonal and keep the ratio anyway.
  m_KeepRatio = keep;
  for (int k = 0; k < 4; ++k) {
    if (keep) {
      m_TransformPoints[k]->AddFlags(kInactive);
    } else {
      m_TransformPoints[k]->RemFlags(kInactive);
    }
  }
}

Vector<float> CFreeTransformWidget::GetPivotCenter() const { return HandleCenter(m_PivotHandle.get()); }

void CFreeTransformWidget::SavePositions() {
  // Slots 0 to 7 take the handle offsets, 8 the pivot as a fraction of the frame rectangle and 9
  // the widget's offset. In an upright frame 100 wide, a pivot 25 from the left gives 0.25, and
  // lies 50 from the left once the frame is 200 wide.
  for (int k = 0; k < 8; ++k) m_SavedPositions[k] = m_TransformPoints[k]->GetOffset();
  const wz::misc::Rect<float> r = GetFrameRect();
  const Vector<float> c = GetPivotCenter() + GetOffset();
  // A frame without width or height (an image without its texture) keeps the pivot in the middle.
  const float u = (c.X - r.X) / r.Width;
  const float v = (c.Y - r.Y) / r.Height;
  m_SavedPositions[8] = Vector<float>(std::isfinite(u) ? u : 0.5f, std::isfinite(v) ? v : 0.5f);
  m_SavedPositions[9] = GetOffset();
}

void CFreeTransformWidget::RotateHandles(float a) {
  // The turn a is counted from the saved places, while m_Angle is the whole angle for the images
  // and has to be set before the call. A drag that began at 0.5 and swept 0.2 turns the places by
  // 0.2 and draws the point images at 0.7.
  const Vector<float> p = GetPivotCenter();
  for (int k = 0; k < 8; ++k) {
    CImageWidget* point = m_TransformPoints[k].get();
    const Vector<float> half = point->GetSize() * 0.5f;
    point->SetRotation(wz::misc::MatrixRotation(m_Angle, half.X, half.Y));
    const Vector<float> centre = Turn(m_SavedPositions[k] + half, a, p);
    CenterAt(point, centre);
    if (k >= 4) {
      CImageWidget* handle = m_RotationHandles[k - 4].get();
      const Vector<float> handleHalf = handle->GetSize() * 0.5f;
      handle->SetRotation(wz::misc::MatrixRotation(kHandleBaseAngle[k - 4] + m_Angle, handleHalf.X, handleHalf.Y));
      CenterAt(handle, centre);
    }
  }
}

// ---- geometry ---------------------------------------------------------------------------------

bool CFreeTransformWidget::ContainsPoint(const Vector<float>& p) const {
  const Vector<float> corners[4] = {
      HandleCenter(m_TransformPoints[4].get()), HandleCenter(m_TransformPoints[5].get()),
      HandleCenter(m_TransformPoints[7].get()), HandleCenter(m_TransformPoints[6].get())};
  for (int i = 0; i < 4; ++i) {
    const Vector<float>& start = corners[i];
    const Vector<float>& end = corners[(i + 1) % 4];
    // A point is inside when its foot on each edge lies strictly between the edge's ends. On an
    // edge from 0 to 100, a foot at 120 is 120 from the start, which is not below 100, so the
    // point is outside. The border counts as outside too.
    const Vector<float> foot = GetOrthogonalPos(start, end, p);
    const float length = Distance(start, end);
    if (!(Distance(start, foot) < length && Distance(end, foot) < length)) return false;
  }
  return true;
}

void CFreeTransformWidget::ResizeByHandle(const Vector<float>& d, int k) {
  if (k < 0 || k > 7) return;
  CImageWidgetPtrT* tp = m_TransformPoints;
  // Offsets stand in for centres here: the eight points share one image and so one size, which
  // shifts them all by the same amount.
  const Vector<float>* s = m_SavedPositions;
  Vector<float> before[8];
  for (int i = 0; i < 8; ++i) before[i] = tp[i]->GetOffset();
  auto place = [&](int i, const Vector<float>& offset) { tp[i]->SetOffset(offset.X, offset.Y); };
  auto centreHandle = [&](int corner) {
    CenterAt(m_RotationHandles[corner - 4].get(), HandleCenter(tp[corner].get()));
  };

  if (k < 4) {
    const int* e = kEdgeTable[k];
    // The edge point slides along the line to its opposite, so movement along the edge is ignored:
    // on an upright frame, dragging the right edge by (20, 7) widens it by 20. The corners follow
    // from the new edge point and the side middles from the new corners, so this order matters.
    place(k, GetOrthogonalPos(s[e[0]], s[k], s[k] + d));
    place(e[3], GetOrthogonalPos(s[e[3]], s[e[5]], tp[k]->GetOffset()));
    place(e[4], GetOrthogonalPos(s[e[4]], s[e[6]], tp[k]->GetOffset()));
    centreHandle(e[3]);
    centreHandle(e[4]);
    place(e[1], Midpoint(tp[e[6]]->GetOffset(), tp[e[4]]->GetOffset()));
    place(e[2], Midpoint(tp[e[5]]->GetOffset(), tp[e[3]]->GetOffset()));
  } else {
    const int* c = kCornerTable[k - 4];
    // The corner slides along the diagonal, which keeps the ratio while the opposite corner stays
    // fixed. Dragging the bottom-right corner of an upright 100 by 50 frame by (20, 0) projects
    // (120, 50) onto the diagonal at (116, 58).
    place(k, GetOrthogonalPos(s[c[1]], s[k], s[k] + d));
    place(c[0], GetOrthogonalPos(s[c[0]], s[c[1]], tp[k]->GetOffset()));
    place(c[2], GetOrthogonalPos(s[c[1]], s[c[2]], tp[k]->GetOffset()));
    centreHandle(k);
    centreHandle(c[0]);
    centreHandle(c[2]);
    place(c[3], Midpoint(tp[c[2]]->GetOffset(), tp[k]->GetOffset()));
    place(c[4], Midpoint(tp[c[0]]->GetOffset(), tp[k]->GetOffset()));
    place(c[5], Midpoint(tp[c[1]]->GetOffset(), tp[c[0]]->GetOffset()));
    place(c[6], Midpoint(tp[c[1]]->GetOffset(), tp[c[2]]->GetOffset()));
  }

  const wz::misc::Rect<float> r = GetFrameRect();
  const Vector<float> q(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
  // Width and Height are distances and cannot turn negative, so the corners are turned upright and
  // subtracted to notice a flip as well.
  const Vector<float> tl = Turn(HandleCenter(tp[4].get()) + GetOffset(), -m_Angle, q);
  const Vector<float> br = Turn(HandleCenter(tp[7].get()) + GetOffset(), -m_Angle, q);
  // Undo a step that would squeeze the frame below two handles across: that would flip it over.
  if (2.0f * tp[0]->GetSize().X > br.X - tl.X || 2.0f * tp[1]->GetSize().Y > br.Y - tl.Y) {
    // Goes back to the layout before this step, not to that of the press. With handles 10 wide, a
    // width of 19 is refused and 20 accepted.
    for (int i = 0; i < 8; ++i) place(i, before[i]);
    for (int corner = 4; corner < 8; ++corner) centreHandle(corner);
    return;
  }
  const Vector<float> pivot(r.X + s[8].X * r.Width, r.Y + s[8].Y * r.Height);
  CenterAt(m_PivotHandle.get(), pivot - GetOffset());
}

// ---- input ------------------------------------------------------------------------------------

bool CFreeTransformWidget::OnMouseDown(const Vector<int>& pos, int button, int /*keyFlags*/, bool /*broadcast*/) {
  m_MousePos = Vector<float>(pos);
  const Vector<int> p = AdaptPos(pos);
  if (button != LeftButton) return false;
  auto grab = [&](bool& drag) {
    drag = true;
    m_PressPoint = Vector<float>(pos);
    SavePositions();
    return true;
  };
  // The pivot is tested first, so it stays reachable where it covers another handle. On a
  // resizable frame the corner points win over the rotation handles that share their centres, so
  // turning starts outside the frame, where the rotation image reaches past the point.
  if (Hit(m_PivotHandle.get(), p)) return grab(m_PivotMoving);
  if (m_Resizable) {
    for (int k = 0; k < 8; ++k) {
      if (Hit(m_TransformPoints[k].get(), p)) {
        m_ActiveHandle = k;
        return grab(m_Resizing);
      }
    }
  }
  if (ContainsPoint(Vector<float>(p))) return false;
  for (int k = 4; k < 8; ++k) {
    const CImageWidget* handle = m_RotationHandles[k - 4].get();
    if (!Hit(handle, p)) continue;
    m_ActiveHandle = k;
    m_PressAngle = m_Angle;
    // The sweep runs from the handle's place to that place plus the drag distance, so it starts at
    // 0 wherever in the image the press landed.
    m_RotationStart = handle->GetOffset() * GetRotation() + GetOffset();
    return grab(m_Rotating);
  }
  return false;
}

bool CFreeTransformWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  m_MousePos = Vector<float>(pos);
  const Vector<float> d = m_MousePos - m_PressPoint;
  if (m_Moving) {
    const Vector<float> offset = InRange(m_SavedPositions[9] + d);
    SetOffset(offset.X, offset.Y);
    Notify(L"moved");
    return true;
  }
  if (m_Resizing) {
    ResizeByHandle(d, m_ActiveHandle);
    Notify(L"resized");
    return true;
  }
  if (m_PivotMoving) {
    const wz::misc::Rect<float> r = GetFrameRect();
    const Vector<float>& s = m_SavedPositions[8];
    CenterAt(m_PivotHandle.get(), InRange(Vector<float>(r.X + s.X * r.Width, r.Y + s.Y * r.Height) - GetOffset() + d));
    return true;
  }
  if (!m_Rotating) return CWidget::OnMouseMove(pos, keyFlags, broadcast);

  const Vector<float> p = GetPivotCenter() * GetRotation() + GetOffset();
  const Vector<float> sp = m_RotationStart - p;
  const Vector<float> qp = m_RotationStart + d - p;
  // With the start or the pointer almost on the pivot there is no direction to measure, so the
  // angle is left as it is.
  if (wz::misc::CalculateFloatVectorModule(sp) * wz::misc::CalculateFloatVectorModule(qp) < 0.001f) return true;
  // The signed angle swept from the start point to the pointer about the pivot, in (-pi, pi].
  float t = std::atan2(sp.X * qp.Y - sp.Y * qp.X, sp.X * qp.X + sp.Y * qp.Y);
  // Cuts the sweep towards zero to whole steps: 2.7 steps give 2, and -2.7 give -2. The final
  // angle is not snapped, so a frame that began between steps stays between them.
  if (keyFlags & ControlPressed) t = std::trunc(t / kRotationStep) * kRotationStep;
  m_Angle = m_PressAngle + t;
  RotateHandles(t);
  Notify(L"rotated");
  return true;
}

bool CFreeTransformWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const Vector<float> d = Vector<float>(pos) - m_PressPoint;
  if (m_Moving) {
    // Applies the release position too, which may differ from the last move; no "moved" is sent
    // for it.
    const Vector<float> offset = InRange(m_SavedPositions[9] + d);
    SetOffset(offset.X, offset.Y);
    m_Moving = false;
    return true;
  }
  if (m_Resizing) {
    m_Resizing = false;
    return true;
  }
  if (m_PivotMoving) {
    m_PivotMoving = false;
    return true;
  }
  if (m_Rotating) {
    m_Rotating = false;
    return true;
  }
  return CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

void CFreeTransformWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  const wz::graphics::Color white(255, 255, 255, 255);
  // Corner numbers run row by row, so 7 precedes 6 here to follow the outline instead of crossing
  // it.
  const int outline[5] = {4, 5, 7, 6, 4};
  for (int i = 0; i < 4; ++i)
    renderer.RenderLine(HandleCenter(m_TransformPoints[outline[i]].get()),
                        HandleCenter(m_TransformPoints[outline[i + 1]].get()), white);
}

}  // namespace q5
