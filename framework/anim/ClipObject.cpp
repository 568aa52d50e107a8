/*
 * Blends the key states before and after the present moment into one look, and hands that look to
 * the kind's own setters. A snapped object has two descriptions of its place: the position stored
 * in each key state and the coefficient worked out from it, which is the one used when a state is
 * applied. The coefficients hold for one path only, so changes to the snapping or the path go
 * through UpdateKeyCoefs. All of them test FollowsPath first, since the snap switch and the path
 * can be set in either order.
 */
#include "framework/anim/ClipObject.h"

#include <cmath>

#include "framework/anim/PathObject.h"
#include "framework/core/Matrix.h"

namespace wz::misc::anim {

namespace {

// A coefficient brought into the unit range; values up to 1.001 stay as they are.
float UnitCoef(float x) {
  float f = std::fabs(x);
  // The whole part is dropped: 1.25 becomes 0.25, while -0.25 counts back from the end and becomes
  // 0.75. The slack above 1 keeps the end of a path from wrapping to its start through rounding.
  if (f > 1.001f) f -= std::trunc(f);
  return x < 0.0f ? 1.0f - f : f;
}

float Blend(float a, float b, float k) { return a + (b - a) * k; }

int BlendChannel(int a, int b, float k) {
  // Halves are cut, not rounded: 0 to 255 at k = 0.5 gives 127. The limits matter when k lies
  // outside 0..1.
  const int v = wz::misc::detail::TruncToInt(Blend(static_cast<float>(a), static_cast<float>(b), k));
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

void CClipObject::InterpolateState(float k, CClipObjectState& state) {
  const KeyState* prev = GetPrevKeyState();
  const KeyState* next = GetNextKeyState();
  // Without a key state on both sides the caller's state is left as it was.
  if (!prev || !next) return;
  const CClipObjectState& a = prev->State;
  const CClipObjectState& b = next->State;

  state.Pos = a.Pos + (b.Pos - a.Pos) * k;
  for (unsigned i = 0; i < 4; ++i) state.Poly.Point(i) = a.Poly.Point(i) + (b.Poly.Point(i) - a.Poly.Point(i)) * k;
  state.Angle = Blend(a.Angle, b.Angle, k);
  state.Color = wz::graphics::Color(BlendChannel(a.Color.r, b.Color.r, k), BlendChannel(a.Color.g, b.Color.g, k),
                                    BlendChannel(a.Color.b, b.Color.b, k), BlendChannel(a.Color.a, b.Color.a, k));
  state.FlipFlags = k >= 0.999f ? b.FlipFlags : a.FlipFlags;

  const float g = UnitCoef(a.Coef);
  const float h = UnitCoef(b.Coef);
  // An open path has no way round its ends, so the coefficient runs straight from g to h.
  if (FollowsPath() && !m_Path->GetPathData().IsClosed()) {
    state.Coef = Blend(g, h, k);
    return;
  }
  // On a ring the shorter way; equal distances go backward.
  const float forward = (g <= h && h <= 1.001f) ? h - g : 1.0f - g + h;
  // From 0.9 to 0.1 forward is 0.2 and backward 0.8, so the object moves forward over the joint;
  // at k = 0.75 the sum 1.05 folds to 0.05.
  const float backward = (h >= 0.0f && g >= h) ? g - h : g + 1.0f - h;
  state.Coef = UnitCoef(backward > forward ? g + forward * k : g - backward * k);
}

void CClipObject::ApplyState(const CClipObjectState& state) {
  if (FollowsPath()) {
    // The raw setter is used because the point is already on the path; SetPos would project it a
    // second time.
    SetObjectPos(m_Path->GetPathData().GetPosByCoef(state.Coef));
  } else {
    SetObjectPos(state.Pos);
  }
  SetPoly(state.Poly);
  SetAngle(state.Angle);
  SetColor(state.Color);
  SetFlipFlags(state.FlipFlags);
}

void CClipObject::AddFlipFlags(int flags) { SetFlipFlags(GetFlipFlags() | flags); }

void CClipObject::RemFlipFlags(int flags) { SetFlipFlags(GetFlipFlags() & ~flags); }

void CClipObject::SnapToPath(bool snap) {
  if (snap == m_Snap) return;
  m_Snap = snap;
  if (FollowsPath()) UpdateKeyCoefs();
}

void CClipObject::SetPath(CPathObject* path) {
  if (path == m_Path) return;
  m_Path = path;
  if (FollowsPath()) UpdateKeyCoefs();
}

Location CClipObject::GetLocation() const {
  Location location;
  location.Pos = GetPos();
  location.Contour = GetPoly();
  location.Angle = GetAngle();
  return location;
}

bool CClipObject::IsContains(const Vector<float>& point) const {
  const Location location = GetLocation();
  // The outline is turned about its own origin before it is moved; the other order would swing it
  // round the origin of the clip.
  const Poly<4> outline = location.Contour * MatrixRotation(location.Angle) + location.Pos;
  return outline.IsContains(point.X, point.Y);
}

void CClipObject::SetPos(const Vector<float>& pos) {
  if (FollowsPath()) {
    const CPath& path = m_Path->GetPathData();
    Vector<float> offset;
    // GetCoefByPos requires the offset argument, but only the coefficient is used here.
    SetObjectPos(path.GetPosByCoef(path.GetCoefByPos(pos, offset)));
  } else {
    SetObjectPos(pos);
  }
}

CClipObjectState CClipObject::GetState() const {
  CClipObjectState state;
  const Vector<float> pos = GetPos();
  if (FollowsPath()) {
    Vector<float> offset;
    state.Coef = m_Path->GetPathData().GetCoefByPos(pos, offset);
  }
  state.Pos = pos;
  state.Poly = GetPoly();
  state.Angle = GetAngle();
  state.Color = GetColor();
  state.FlipFlags = GetFlipFlags();
  return state;
}

// Call only while FollowsPath holds, as m_Path is used unchecked. The stored positions stay
// untouched, so the coefficients can be worked out afresh for another path.
void CClipObject::UpdateKeyCoefs() {
  const CPath& path = m_Path->GetPathData();
  for (KeyState& key : GetKeyStateList()) {
    Vector<float> offset;
    key.State.Coef = path.GetCoefByPos(key.State.Pos, offset);
  }
}

}  // namespace wz::misc::anim
