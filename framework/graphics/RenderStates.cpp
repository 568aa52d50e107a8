/*
 * Holds the transform, colour, clip and blend mode that apply to drawing, one level per nested
 * push, and does the convex clipping those levels rely on. The stacks get their full depth at
 * construction and m_Top alone moves, so a push overwrites a slot instead of allocating a level.
 * Clips are kept in window pixels, already cut by the enclosing clip, so a later transform does
 * not move them.
 */
#include "framework/graphics/RenderStates.h"

#include <cmath>

#include "framework/core/Log.h"
#include "framework/graphics/Renderer.h"

namespace wz::graphics {

using wz::misc::Vector;

namespace {

// Twice the signed area of the triangle a, b, p: its sign tells the side of the line through a and
// b, and 0 means on the line.
float Cross(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p) {
  return (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X);
}

// +1 or -1 for the polygon's winding, from its first three points (from its area when those are
// in line); 0 when it has no area.
float Winding(const ClipPolygon& poly) {
  const float c = Cross(poly[0], poly[1], poly[2]);
  if (c > 0.0f) return 1.0f;
  if (c < 0.0f) return -1.0f;
  float area = 0.0f;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vector<float>& a = poly[i];
    const Vector<float>& b = poly[(i + 1) % poly.size()];
    area += a.X * b.Y - b.X * a.Y;
  }
  return area > 0.0f ? 1.0f : (area < 0.0f ? -1.0f : 0.0f);
}

}  // namespace

ClipPolygon ClipConvex(const ClipPolygon& subject, const ClipPolygon& clip) {
  if (subject.size() < 3 || clip.size() < 3) return {};
  const float s = Winding(clip);
  if (s == 0.0f) return {};
  ClipPolygon out = subject;
  ClipPolygon in;
  for (std::size_t e = 0; e < clip.size() && !out.empty(); ++e) {
    const Vector<float>& a = clip[e];
    const Vector<float>& b = clip[(e + 1) % clip.size()];
    // The previous edge's result becomes this edge's input, and the swap reuses both buffers.
    in.swap(out);
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Vector<float>& p = in[i];
      const Vector<float>& q = in[(i + 1) % in.size()];
      // Multiplying by the winding makes a non-negative value mean inside for either orientation.
      const float dp = s * Cross(a, b, p);
      const float dq = s * Cross(a, b, q);
      if (dp >= 0.0f) out.push_back(p);
      if ((dp >= 0.0f) != (dq >= 0.0f)) {
        // The signs differ here, so the divisor is not 0: dp = 3 and dq = -1 cut at t = 0.75.
        const float t = dp / (dp - dq);
        out.emplace_back(p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t);
      }
    }
  }
  if (out.size() < 3) out.clear();
  return out;
}

CRenderStates::CRenderStates(CRenderer* owner)
    : m_Owner(owner),
      m_Transforms(kDepth),
      m_Colors(kDepth),
      m_Clips(kDepth),
      m_ClipAt(kDepth, -1),
      m_Blends(kDepth, 0) {
  // Moves m_Top from -1 to 0; the accessors index with it unchecked.
  Reset();
}

void CRenderStates::Reset() {
  m_Top = 0;
  m_ClipAt[0] = -1;
  m_Transforms[0] = wz::misc::MatrixIdentity();
  m_Colors[0] = Color(255, 255, 255, 255);
  m_Blends[0] = BlendNormal;
}

void CRenderStates::PushState() {
  if (m_Top + 1 >= kDepth) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), 30, L"CRenderStates::PushState: the state stacks are full (%i)",
                        kDepth);
    return;
  }
  ++m_Top;
  m_Transforms[m_Top] = m_Transforms[m_Top - 1];
  m_Colors[m_Top] = m_Colors[m_Top - 1];
  m_Blends[m_Top] = m_Blends[m_Top - 1];
  m_ClipAt[m_Top] = m_ClipAt[m_Top - 1];
}

void CRenderStates::PopState() {
  if (m_Top <= 0) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), 30, L"CRenderStates::PopState: no state left to pop");
    return;
  }
  --m_Top;
}

void CRenderStates::ApplyMatrix(const wz::misc::Matrix<float>& m) {
  m_Transforms[m_Top] = m.Multiply(m_Transforms[m_Top]);
}

void CRenderStates::Translate(float x, float y) {
  // The rows of the translation are (1 0 0), (0 1 0), (x y 1): the first two rows of the top stay,
  // the third becomes x row0 + y row1 + row2, summed in the order Multiply sums it.
  float* m = m_Transforms[m_Top].m;
  for (int j = 0; j < 3; ++j) m[6 + j] = x * m[j] + y * m[3 + j] + 1.0f * m[6 + j];
}

void CRenderStates::SetClipPoly(const wz::misc::Poly<4>& poly) {
  const wz::misc::Matrix<float> toWindow = m_Owner ? m_Owner->GetWindowTransform(m_Transforms[m_Top])
                                                   : m_Transforms[m_Top];
  ClipPolygon quad(4);
  for (unsigned i = 0; i < 4; ++i) quad[i] = poly.Point(i) * toWindow;
  const int at = m_ClipAt[m_Top];
  if (at < 0)
    m_Clips[m_Top] = std::move(quad);
  else
    m_Clips[m_Top] = ClipConvex(m_Clips[at], quad);
  // Set even when the intersection is empty: HasClip then holds with an empty polygon, which hides
  // what is drawn.
  m_ClipAt[m_Top] = m_Top;
}

}  // namespace wz::graphics
