#include "framework/core/Poly.h"

#include <cmath>

#include "framework/core/Geometry.h"

namespace wz::misc {

namespace {

constexpr float kEps = 0.001f;

float Cross(const Vector<float>& e, const Vector<float>& f) { return e.X * f.Y - e.Y * f.X; }

}  // namespace

bool Poly<4>::IsContains(float x, float y) const {
  const Vector<float> q(x, y);
  const Vector<float>* p = m_Points;
  const float reference = Cross(q - p[2], p[3] - p[2]);
  static const int kEdges[3][2] = {{3, 0}, {0, 1}, {1, 2}};
  for (const auto& edge : kEdges) {
    const Vector<float>& s = p[edge[0]];
    const Vector<float>& e = p[edge[1]];
    const float product = reference * Cross(q - s, e - s);
    if (!(product >= kEps)) return false;
  }
  return true;
}

Rect<float> Poly<4>::GetBoundingRect() const {
  Vector<float> lo = m_Points[0];
  Vector<float> hi = m_Points[0];
  for (int i = 1; i < 4; ++i) {
    const Vector<float>& p = m_Points[i];
    if (p.X < lo.X) {
      lo.X = p.X;
    } else if (p.X > hi.X) {
      hi.X = p.X;
    }
    if (p.Y < lo.Y) {
      lo.Y = p.Y;
    } else if (p.Y > hi.Y) {
      hi.Y = p.Y;
    }
  }
  return Rect<float>(lo.X, lo.Y, hi.X - lo.X, hi.Y - lo.Y);
}

bool Poly<4>::IsIntersects(const Poly& o) const {
  auto holdsAll = [](const Poly& outer, const Poly& inner) {
    for (const auto& p : inner.m_Points) {
      if (!outer.IsContains(p.X, p.Y)) return false;
    }
    return true;
  };
  if (holdsAll(*this, o) || holdsAll(o, *this)) return true;
  for (unsigned int i = 0; i < 4; ++i) {
    for (unsigned int j = 0; j < 4; ++j) {
      Vector<float> crossing(0.0f, 0.0f);
      if (GetSegmentsIntersect(m_Points[i], m_Points[(i + 1) % 4], o.m_Points[j],
                               o.m_Points[(j + 1) % 4], crossing)) {
        return true;
      }
    }
  }
  return false;
}

void Poly<4>::Scale(float sx, float sy) {
  for (auto& p : m_Points) {
    p.X *= sx;
    p.Y *= sy;
  }
}

Poly<4> Poly<4>::operator+(const Vector<float>& v) const {
  Poly r;
  for (int i = 0; i < 4; ++i) r.m_Points[i] = m_Points[i] + v;
  return r;
}

Poly<4> Poly<4>::operator+(const Vector<int>& v) const {
  Poly r;
  for (int i = 0; i < 4; ++i) r.m_Points[i] = m_Points[i] + v;
  return r;
}

Poly<4> Poly<4>::operator*(const Matrix<float>& m) const {
  Poly r;
  for (int i = 0; i < 4; ++i) r.m_Points[i] = m_Points[i] * m;
  return r;
}

Poly<4> Poly<4>::operator*(float s) const {
  Poly r;
  for (int i = 0; i < 4; ++i) r.m_Points[i] = m_Points[i] * s;
  return r;
}

bool Poly<4>::operator==(const Poly& o) const {
  for (int i = 0; i < 4; ++i) {
    const Vector<float> d = o.m_Points[i] - m_Points[i];
    if (std::fabs(d.X) > kEps || std::fabs(d.Y) > kEps) return false;
  }
  return true;
}

Poly<4> Poly4FromRect(const Rect<float>& r) {
  const float right = r.X + r.Width;
  const float bottom = r.Y + r.Height;
  return Poly4FromPoints(Vector<float>(r.X, r.Y), Vector<float>(right, r.Y),
                         Vector<float>(right, bottom), Vector<float>(r.X, bottom));
}

Poly<4> Poly4FromPoints(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2,
                        const Vector<float>& p3) {
  Poly<4> r;
  r.Point(0) = p0;
  r.Point(1) = p1;
  r.Point(2) = p2;
  r.Point(3) = p3;
  return r;
}

bool PointInQuad(const Poly<4>& quad, int x, int y) {
  return quad.IsContains(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace wz::misc
