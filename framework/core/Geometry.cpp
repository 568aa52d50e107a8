#include "framework/core/Geometry.h"

#include <cmath>

#include "framework/core/MathHelpers.h"

namespace wz::misc {

namespace {

constexpr float kEps = 0.001f;

float Len(const Vector<float>& e) { return CalculateFloatVectorModule(e); }
float Sq(const Vector<float>& e) { return e.X * e.X + e.Y * e.Y; }

// Slope k and intercept q of the line through a and b (not vertical).
void SlopeIntercept(const Vector<float>& a, const Vector<float>& b, float& k, float& q) {
  k = (b.Y - a.Y) / (b.X - a.X);
  q = a.Y - a.X * k;
}

// Distance from p to the nearest point of the segment s-t.
float SegmentDistance(const Vector<float>& s, const Vector<float>& t, const Vector<float>& p) {
  return Len(p - GetSegmentClosestPoint(s, t, p));
}

}  // namespace

Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p) {
  if (std::fabs(b.X - a.X) < kEps) return Vector<float>(a.X, p.Y);
  if (std::fabs(b.Y - a.Y) < kEps) return Vector<float>(p.X, a.Y);
  float k, q;
  SlopeIntercept(a, b, k, q);
  const float inner = p.X / k + p.Y;
  const float x = (inner - q) / (k + 1.0f / k);
  return Vector<float>(x, q + k * x);
}

Vector<float> GetSegmentClosestPoint(const Vector<float>& a, const Vector<float>& b,
                                     const Vector<float>& p) {
  const Vector<float> f = GetOrthogonalPos(a, b, p);
  const float length = Len(b - a);
  const float da = Len(a - f);
  const float db = Len(b - f);
  if (da < length && db < length) return f;
  return da < db ? a : b;
}

bool GetLinesIntersect(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                       const Vector<float>& d, Vector<float>& out) {
  const bool vertical1 = std::fabs(b.X - a.X) < kEps;
  const bool vertical2 = std::fabs(d.X - c.X) < kEps;
  const bool horizontal1 = std::fabs(b.Y - a.Y) < kEps;
  const bool horizontal2 = std::fabs(d.Y - c.Y) < kEps;
  if (vertical1 && vertical2) return false;
  if (horizontal1 && horizontal2) return false;

  if (vertical1 || vertical2 || horizontal1 || horizontal2) {
    if (vertical1) out.X = b.X;
    if (vertical2) out.X = d.X;
    if (horizontal1) out.Y = b.Y;
    if (horizontal2) out.Y = d.Y;
    float k, q;
    if (!vertical1 && !vertical2) {
      if (!horizontal1) {
        SlopeIntercept(a, b, k, q);
      } else {
        SlopeIntercept(c, d, k, q);
      }
      out.X = (out.Y - q) / k;
    }
    if (!horizontal1 && !horizontal2) {
      if (!vertical1) {
        SlopeIntercept(a, b, k, q);
      } else {
        SlopeIntercept(c, d, k, q);
      }
      out.Y = k * out.X + q;
    }
    return true;
  }

  float k1, q1, k2, q2;
  SlopeIntercept(a, b, k1, q1);
  SlopeIntercept(c, d, k2, q2);
  if (std::fabs(k1 - k2) < kEps) return false;
  const float x = (q2 - q1) / (k1 - k2);
  out.X = x;
  out.Y = k1 * x + q1;
  return true;
}

bool IsPointBetween(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b) {
  const float s = Sq(b - a);
  return Sq(a - p) < s && Sq(b - p) < s;
}

bool GetSegmentsIntersect(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                          const Vector<float>& d, Vector<float>& out) {
  return GetLinesIntersect(a, b, c, d, out) && IsPointBetween(out, a, b) &&
         IsPointBetween(out, c, d);
}

Vector<float> GetBezierPos(const Vector<float>& start, const Vector<float>& end,
                           const Vector<float>& startControl, const Vector<float>& endControl,
                           float t) {
  const float s = 1.0f - t;
  const float w0 = s * s * s;
  const float w1 = 3.0f * t * s * s;
  const float w2 = 3.0f * t * t * s;
  const float w3 = t * t * t;
  return start * w0 + startControl * w1 + endControl * w2 + end * w3;
}

std::pair<bool, float> GetAngle(const Vector<float>& vertex, const Vector<float>& a,
                                const Vector<float>& b) {
  const Vector<float> u = a - vertex;
  const Vector<float> w = b - vertex;
  const Vector<float> e = b - a;
  const float lu = Len(u);
  const float lw = Len(w);
  const float le = Len(e);
  if (lu < kEps || lw < kEps) return {false, 0.0f};
  const float cs = (lu * lu + lw * lw - le * le) / (2.0f * lu * lw);
  const float theta = std::acos(Clamp(cs, -1.0f, 1.0f));
  const float plus = Len(u * MatrixRotation(theta) - w);
  const float minus = Len(u * MatrixRotation(-theta) - w);
  return {true, minus > plus ? -theta : theta};
}

Vector<float> InterpolateInQuad(const Poly<4>& quad, const Vector<float>& uv) {
  const Vector<float>& q0 = quad.Point(0);
  const Vector<float>& q1 = quad.Point(1);
  const Vector<float>& q2 = quad.Point(2);
  const Vector<float>& q3 = quad.Point(3);
  const Vector<float> top = q0 + (q1 - q0) * uv.X;
  const Vector<float> bottom = q3 + (q2 - q3) * uv.X;
  const Vector<float> left = q0 + (q3 - q0) * uv.Y;
  const Vector<float> right = q1 + (q2 - q1) * uv.Y;
  Vector<float> crossing;
  if (!GetLinesIntersect(top, bottom, left, right, crossing)) return top;
  // The iso-lines cross at the bilinear point. Written relative to q0 it keeps the precision of
  // the quad's size; the crossing above goes through slopes and intercepts, which lose whole
  // hundredths of a pixel on steep lines far from the origin.
  return q0 + (q1 - q0) * uv.X + (q3 - q0) * uv.Y + (q2 - q3 - q1 + q0) * (uv.X * uv.Y);
}

float GetQuadCoord(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                   const Vector<float>& d, const Vector<float>& p) {
  // p lies on the segment from a + t (b - a) to c + t (d - c) where qa t^2 + qb t + qc = 0.
  const Vector<float> l = b - a;
  const Vector<float> m = c - a;
  const Vector<float> n = d - c - b + a;
  const Vector<float> g = p - a;
  const float qa = l.Y * n.X - n.Y * l.X;
  const float qb = l.Y * m.X + (n.Y * g.X - m.Y * l.X) - g.Y * n.X;
  const float qc = m.Y * g.X - g.Y * m.X;
  // A negative discriminant (a point outside the patch) is taken as zero so that the roots stay
  // numbers; both roots then are the real part -qb / (2 qa).
  const float disc = qb * qb - 4.0f * qa * qc;
  const float root = std::sqrt(disc > 0.0f ? disc : 0.0f);

  // The roots are taken in the form that loses no digits to cancellation: q = -(qb + sign(qb) root)
  // / 2 gives the root q / qa and the root qc / q. The textbook (-qb +- root) / (2 qa) subtracts
  // two nearly equal numbers for one of them whenever qa is small against qb, which ordinary
  // rotated rectangles reach. When qa vanishes (opposite edges a-b and c-d parallel, as in a
  // trapezoid) only the finite root qc / q remains.
  const float q = -0.5f * (qb + (qb < 0.0f ? -root : root));
  if (q == 0.0f) return 0.0f;
  const float t1 = qc / q;
  if (qa == 0.0f) return t1;
  const float t2 = q / qa;
  if (!std::isfinite(t2)) return t1;
  if (root == 0.0f) return t2;
  const float d1 = SegmentDistance(a + (b - a) * t1, c + (d - c) * t1, p);
  const float d2 = SegmentDistance(a + (b - a) * t2, c + (d - c) * t2, p);
  return d2 > d1 ? t1 : t2;
}

Vector<float> GetQuadCoords(const Poly<4>& quad, const Vector<float>& p) {
  const Vector<float>& q0 = quad.Point(0);
  const Vector<float>& q1 = quad.Point(1);
  const Vector<float>& q2 = quad.Point(2);
  const Vector<float>& q3 = quad.Point(3);
  return Vector<float>(GetQuadCoord(q0, q1, q3, q2, p), GetQuadCoord(q0, q3, q1, q2, p));
}

}  // namespace wz::misc
