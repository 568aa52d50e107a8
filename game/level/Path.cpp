/*
 * Keeps an open or closed path of points joined by straight lines or cubic curves, and converts
 * between places on it and distances along it. A segment belongs to the point it ends at: segment
 * i runs from point i - 1 to point i, and segment 0 is the closing one, from the last point back
 * to the first. Lengths are cached in the points and summed in m_TotalLength; distance queries
 * read that cache, so a change of shape must be followed by UpdateLengths or UpdateLength.
 * InterpolateLocation turns locations into distances and the result back into a location.
 */
#include "game/level/Path.h"

#include <cmath>
#include <cstdint>

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/level/AnimationXml.h"

using wz::misc::CalculateFloatVectorModule;

namespace q5 {

namespace {

// The process-wide id counter: the largest id handed out or loaded so far.
int g_PathIdCounter = 0;

// The next id. An id loaded at the top of the int range wraps around instead of overflowing.
int NextPathId() {
  g_PathIdCounter = static_cast<int>(static_cast<std::uint32_t>(g_PathIdCounter) + 1u);
  return g_PathIdCounter;
}

float Distance(const CPath::Vec& a, const CPath::Vec& b) { return CalculateFloatVectorModule(a - b); }

// The vector scaled to length 40, or unchanged when it is (0, 0).
CPath::Vec HandleOffset(const CPath::Vec& r) {
  if (r.X == 0.0f && r.Y == 0.0f) return r;
  // The test above keeps this from dividing by 0. (30, 40) has length 50, so it is scaled by 0.8
  // to (24, 32).
  return r * (40.0f / CalculateFloatVectorModule(r));
}

// Orthogonal projection of q onto the infinite line a-b.
CPath::Vec Foot(const CPath::Vec& q, const CPath::Vec& a, const CPath::Vec& b) {
  // Lines parallel to an axis are answered first, because the slope form below divides by both b.X
  // - a.X and m.
  if (std::fabs(b.X - a.X) < 0.001f) return CPath::Vec(a.X, q.Y);
  if (std::fabs(b.Y - a.Y) < 0.001f) return CPath::Vec(q.X, a.Y);
  const float m = (b.Y - a.Y) / (b.X - a.X);
  const float e = a.Y - (b.Y - a.Y) * a.X / (b.X - a.X);
  // Where y = m * x + e meets the perpendicular through q. For a = (0, 0), b = (2, 2), q = (2, 0):
  // m = 1, e = 0, x = 2 / 2 = 1, so the foot is (1, 1).
  const float x = (q.X / m + q.Y - e) / (m + 1.0f / m);
  return CPath::Vec(x, e + m * x);
}

// Chords per curve for measuring, walking and searching. The length cache and the walks must use
// the same number, or distances and locations no longer agree; FindNearestPoint also has its 1/16
// step written out as 0.0625.
constexpr int kChords = 16;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Points

void CPath::CPoint::Load(const wz::core::CSettingsGroup& element) {
  m_Position.X = ReadFloatAttribute(element, L"x");
  m_Position.Y = ReadFloatAttribute(element, L"y");
}

// The handles hold absolute positions, so they have to move along or the curve would change shape.
void CPath::CPathPoint::Move(const Vec& v) {
  CPoint::Move(v);
  m_First.Move(v);
  m_Second.Move(v);
}

void CPath::CPathPoint::Load(const wz::core::CSettingsGroup& element) {
  CPoint::Load(element);
  m_Line = ReadIntAttribute(element, L"line") != 0;
  // The handles by their names, in whichever order they stand; an element of another name (or a
  // second of one name) is no handle.
  if (const wz::core::CSettingsGroup* first = element.GetChildRef(L"first")) m_First.Load(*first);
  if (const wz::core::CSettingsGroup* second = element.GetChildRef(L"second")) m_Second.Load(*second);
}

// Measures the segment from `previous` to this point and caches it here. A curve takes its control
// points from both ends, the previous point's second handle and this point's first, and its length
// is the sum of its chords.
float CPath::CPathPoint::UpdateSegmentLength(const CPathPoint& previous) {
  if (m_Line) {
    m_SegmentLength = Distance(m_Position, previous.m_Position);
    return m_SegmentLength;
  }
  float length = 0.0f;
  Vec last = previous.m_Position;
  for (int j = 1; j <= kChords; ++j) {
    const Vec next = BezierPoint(previous.m_Position, previous.m_Second.GetPosition(), m_First.GetPosition(),
                                 m_Position, static_cast<float>(j) / kChords);
    length += Distance(next, last);
    last = next;
  }
  m_SegmentLength = length;
  return length;
}

// ---------------------------------------------------------------------------------------------
// Identity, XML

CPath::CPath() : m_Id(NextPathId()) {}

// The id is copied too, so both paths carry the same one afterwards.
void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  m_Points = other.m_Points;
  m_Id = other.m_Id;
  m_Name = other.m_Name;
  m_EvenDistribution = other.m_EvenDistribution;
  m_Lock = other.m_Lock;
  m_TotalLength = other.m_TotalLength;
}

float CPath::GetTotalLength() const {
  if (m_Lock || m_Points.empty()) return m_TotalLength;
  // m_TotalLength includes the closing segment even on an open path, so it is taken off here. With
  // sides 30 and 40 and a closing segment of 50, a locked path gives 120 and an open one 70.
  return m_TotalLength - m_Points.front().GetSegmentLength();
}

void CPath::Load(const wz::core::CSettingsGroup& element) {
  if (element.IsValue(L"id")) {
    m_Id = ReadIntAttribute(element, L"id");
    // Raising the counter keeps paths created later from being given this id again.
    if (m_Id > g_PathIdCounter) g_PathIdCounter = m_Id;
  }
  if (element.IsValue(L"name")) m_Name = element.GetValue(L"name");
  const std::wstring& lock = element.GetValue(L"lock");
  if (lock == L"0" || lock == L"1")
    m_Lock = lock == L"1";
  else if (element.IsValue(L"lock"))
    m_Lock = lock == L"true";
  if (element.IsValue(L"even_distribution")) m_EvenDistribution = element.GetValue(L"even_distribution") == L"true";
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) {
    // Only the writer's "point" elements are points: one of another name would come back as a
    // point it never was.
    if (!child || child->GetId() != L"point") continue;
    m_Points.emplace_back(0.0f, 0.0f);
    m_Points.back().Load(*child);
  }
  // Lengths are not stored in the XML. They are worked out once all points are in, since point 0
  // is measured from the last one.
  if (!m_Points.empty()) UpdateLengths();
}

void CPath::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement path(&parent, "path");
  path.Attr("id", m_Id);
  path.Attr("name", m_Name);
  path.Attr("lock", m_Lock);
  path.Attr("even_distribution", m_EvenDistribution);
  for (const CPathPoint& point : m_Points) {
    wz::misc::CXmlElement element(&path, "point");
    element.Attr("x", point.GetPosition().X);
    element.Attr("y", point.GetPosition().Y);
    element.Attr("line", point.IsLine() ? 1 : 0);
    {
      wz::misc::CXmlElement first(&element, "first");
      first.Attr("x", point.GetFirst().GetPosition().X);
      first.Attr("y", point.GetFirst().GetPosition().Y);
      first.Flush();
    }
    {
      wz::misc::CXmlElement second(&element, "second");
      second.Attr("x", point.GetSecond().GetPosition().X);
      second.Attr("y", point.GetSecond().GetPosition().Y);
      second.Flush();
    }
    element.Flush();
  }
  path.Flush();
}

// ---------------------------------------------------------------------------------------------
// Geometry

bool CPath::IsLater(const CPathLocation& a, const CPathLocation& b) {
  // Index 0 is the closing segment and so comes last: (0, 0.1) is later than (3, 0.9).
  if (a.GetIndex() != b.GetIndex()) {
    if (a.GetIndex() == 0) return true;
    if (b.GetIndex() == 0) return false;
    return a.GetIndex() > b.GetIndex();
  }
  return a.GetCoefficient() > b.GetCoefficient();
}

bool CPath::IsEarlier(const CPathLocation& a, const CPathLocation& b) { return IsLater(b, a); }

CPath::Vec CPath::BezierPoint(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& p3, float t) {
  const float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * t * u * u) + p2 * (3.0f * t * t * u) + p3 * (t * t * t);
}

// Wraps any index onto the points: with 4 points, -1 gives 3 and 5 gives 1. The path must not be
// empty, as n is the divisor.
const CPath::CPathPoint& CPath::At(int index) const {
  const int n = static_cast<int>(m_Points.size());
  int i = index % n;
  if (i < 0) i += n;
  return m_Points[static_cast<std::size_t>(i)];
}

int CPath::GetPrevIndex(int index) const {
  const int n = static_cast<int>(m_Points.size());
  if (n == 0) return 0;
  if (index < 0) {
    index %= n;
    if (index < 0) index += n;
  }
  return index == 0 ? n - 1 : index - 1;
}

int CPath::GetNextIndex(int index) const {
  const int n = static_cast<int>(m_Points.size());
  if (n == 0) return 0;
  if (index < 0) {
    index %= n;
    if (index < 0) index += n;
  }
  return index < n - 1 ? index + 1 : 0;
}

// The coefficient runs from 0 at the previous point to 1 at the indexed one and is not clamped.
CPath::Vec CPath::GetPoint(const CPathLocation& location) const {
  if (m_Points.empty()) return Vec();
  const CPathPoint& end = At(location.GetIndex());
  const CPathPoint& start = At(GetPrevIndex(location.GetIndex()));
  const float c = location.GetCoefficient();
  if (end.IsLine()) return start.GetPosition() + (end.GetPosition() - start.GetPosition()) * c;
  return BezierPoint(start.GetPosition(), start.GetSecond().GetPosition(), end.GetFirst().GetPosition(),
                     end.GetPosition(), c);
}

void CPath::UpdateLengths() {
  m_TotalLength = 0.0f;
  const int n = static_cast<int>(m_Points.size());
  for (int i = 0; i < n; ++i) m_TotalLength += m_Points[i].UpdateSegmentLength(m_Points[GetPrevIndex(i)]);
}

// Replaces one segment's share of the total. A moved point also begins the next segment, which
// needs its own call.
void CPath::UpdateLength(int index) {
  const int n = static_cast<int>(m_Points.size());
  if (index < 0 || index >= n) return;
  CPathPoint& point = m_Points[index];
  m_TotalLength -= point.GetSegmentLength();
  m_TotalLength += point.UpdateSegmentLength(m_Points[GetPrevIndex(index)]);
}

// Length from ca to cb within one segment, with ca <= cb. A line takes its share of the cached
// length; a curve adds whole chords and corrects both ends.
float CPath::SegmentPartLength(int index, float ca, float cb) const {
  const CPathPoint& end = At(index);
  if (end.IsLine()) return (cb - ca) * end.GetSegmentLength();
  const int a = static_cast<int>(cb * kChords);
  const int b = static_cast<int>(ca * kChords);
  auto at = [&](float c) { return GetPoint(CPathLocation(index, c)); };
  float length = 0.0f;
  for (int j = b + 1; j <= a; ++j)
    length += Distance(at(static_cast<float>(j) / kChords), at(static_cast<float>(j - 1) / kChords));
  // For ca = 0.3 and cb = 0.8, b is 4 and a is 12: chords 5 to 12 are summed, then the piece from
  // 0.25 to 0.3 comes off and the one from 0.75 to 0.8 is added.
  length -= Distance(at(ca), at(static_cast<float>(b) / kChords));
  length += Distance(at(cb), at(static_cast<float>(a) / kChords));
  return length;
}

// The order of the arguments does not matter. The way measured never crosses the path's start,
// even on a locked path; InterpolateLocation handles the shorter way round.
float CPath::GetDistance(const CPathLocation& a, const CPathLocation& b) const {
  if (m_Points.empty() || a == b) return 0.0f;
  CPathLocation lo = IsEarlier(b, a) ? b : a;
  const CPathLocation hi = IsEarlier(a, b) ? b : a;
  float distance = 0.0f;
  if (lo.GetIndex() != hi.GetIndex()) {
    // From (1, 0.5) to (3, 0.25) this adds the second half of segment 1, the loop adds segment 2,
    // and the return adds the first quarter of segment 3.
    distance += SegmentPartLength(lo.GetIndex(), lo.GetCoefficient(), 1.0f);
    lo = CPathLocation(GetNextIndex(lo.GetIndex()), 0.0f);
    // At most one round: indices from outside data need not meet hi's.
    const std::size_t n = m_Points.size();
    for (std::size_t steps = 0;
         steps < n && lo.GetIndex() != 0 && (hi.GetIndex() == 0 || lo.GetIndex() < hi.GetIndex()); ++steps) {
      distance += At(lo.GetIndex()).GetSegmentLength();
      lo.SetIndex(GetNextIndex(lo.GetIndex()));
    }
  }
  return distance + SegmentPartLength(lo.GetIndex(), lo.GetCoefficient(), hi.GetCoefficient());
}

CPathLocation CPath::GetLocationAtDistance(float x) const {
  const float total = GetTotalLength();
  // Without length there is nothing to walk (and the wrap would divide by zero).
  if (m_Points.empty() || !(total > 0.0f)) return CPathLocation();
  // Brings x into 0..total: with a total of 100, -250 becomes -50 and then 50. Exactly total is
  // left alone, so it still means the end.
  if (x < 0.0f) x = x - total * std::trunc(x / total);
  if (x > total) x = x - total * std::trunc(x / total);
  if (x < 0.0f) x = x + total;
  if (x > total) x = x - total;

  CPathLocation l;
  const std::size_t n = m_Points.size();
  // With <=, a distance that falls exactly on a point goes to the start of the next segment. The
  // step limit ends the walk when rounding leaves a remainder.
  for (std::size_t steps = 0; steps < n && At(l.GetIndex()).GetSegmentLength() <= x; ++steps) {
    x -= At(l.GetIndex()).GetSegmentLength();
    l.SetIndex(GetNextIndex(l.GetIndex()));
  }

  const float length = At(l.GetIndex()).GetSegmentLength();
  CPathLocation p(l.GetIndex(), 0.0f);
  if (length <= 2.0f * x) {
    // In the second half: walk back from the end.
    float y = x - length;
    l.SetCoefficient(1.0f);
    for (int j = 0; j <= kChords && y < 0.0f; ++j) {
      p.SetCoefficient(l.GetCoefficient());
      l.SetCoefficient(static_cast<float>(kChords - j) / kChords);
      y += Distance(GetPoint(l), GetPoint(p));
    }
    const float h = Distance(GetPoint(l), GetPoint(p));
    if (h != 0.0f) {
      const float c = l.GetCoefficient();
      // The last chord overshot by y, so go back that share of it. On a line of length 160 with x
      // = 125, y goes from -35 to 5 in four chords of 10, and 0.75 becomes 0.78125, which is 125 /
      // 160.
      l.SetCoefficient(c - (c - p.GetCoefficient()) * y / h);
    }
  } else {
    for (int j = 0; j <= kChords && x > 0.0f; ++j) {
      p.SetCoefficient(l.GetCoefficient());
      l.SetCoefficient(static_cast<float>(j) / kChords);
      x -= Distance(GetPoint(l), GetPoint(p));
    }
    const float h = Distance(GetPoint(l), GetPoint(p));
    if (h != 0.0f) {
      const float c = l.GetCoefficient();
      // Here x is zero or negative, so adding steps back: 35 on a line of length 160 ends at x =
      // -5, and 0.25 becomes 0.21875.
      l.SetCoefficient(c + (c - p.GetCoefficient()) * x / h);
    }
  }
  return l;
}

CPathLocation CPath::InterpolateLocation(const CPathLocation& from, const CPathLocation& to, float k) const {
  if (m_Points.empty()) return CPathLocation();
  const float d = GetDistance(from, to);
  const float s = GetDistance(from, CPathLocation());
  const bool backwards = IsLater(from, to);
  float x;
  if (!m_Lock || d <= m_TotalLength / 2.0f) {
    x = backwards ? s - d * k : s + d * k;
  } else {
    // On a locked path the other way round is shorter. With a total of 100, going from 10 to 90
    // gives x = 10 - 20 * k; at k = 1 that is -10, which GetLocationAtDistance wraps to 90.
    const float other = m_TotalLength - d;
    x = backwards ? s + other * k : s - other * k;
  }
  return GetLocationAtDistance(x);
}

CPathLocation CPath::FindNearestPoint(const Vec& q) const {
  CPathLocation best;
  if (m_Points.empty()) return best;
  float bestDistance = Distance(q, GetPoint(best));
  const int n = static_cast<int>(m_Points.size());
  // On a locked path i reaches n, which At maps to point 0, the closing segment. A result there
  // carries index n, not 0.
  const int segments = m_Lock ? n : n - 1;
  for (int i = 1; i <= segments; ++i) {
    for (int j = 0; j <= kChords; ++j) {
      CPathLocation a(i, static_cast<float>(j) / kChords);
      const CPathLocation b(i, static_cast<float>(j + 1) / kChords);
      const Vec pa = GetPoint(a);
      const Vec pb = GetPoint(b);
      const float chord = Distance(pb, pa);
      // Distance along the chord as a share of it, times the coefficient step of one chord. Chords
      // of almost no length are skipped to avoid the division.
      if (chord > 0.0001f) a.SetCoefficient(a.GetCoefficient() + Distance(Foot(q, pa, pb), pa) / chord * 0.0625f);
      const float d = Distance(q, GetPoint(a));
      if (d < bestDistance) {
        best = a;
        bestDistance = d;
      }
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Editing

CPath::CPathPoint& CPath::AddPoint(const Vec& v) {
  m_Points.emplace_back(v);
  const std::size_t n = m_Points.size();
  CPathPoint& added = m_Points.back();
  // The first point is its own neighbour: the offsets are then zero and both handles lie on it.
  CPathPoint& prev = n > 1 ? m_Points[n - 2] : added;
  const Vec r = HandleOffset(prev.GetPosition() - v);
  added.SetFirst(v + r);
  // The handles of the new segment face each other. From (0, 0) to (100, 0), r is (-40, 0), so the
  // new point's first handle is at (60, 0) and this one at (40, 0).
  prev.SetSecond(prev.GetPosition() - r);
  CPathPoint& first = m_Points.front();
  const Vec r2 = HandleOffset(first.GetPosition() - v);
  added.SetSecond(v + r2);
  // The closing segment gets facing handles in the same way, replacing the first handle the front
  // point had before.
  first.SetFirst(first.GetPosition() - r2);
  UpdateLengths();
  return added;
}

// Puts a point on the segment that ends at `at`, which is matched by position; of several points
// there, the first counts. The neighbours keep their own handles.
CPath::CPathPoint* CPath::InsertPoint(const CPathPoint& at, float fraction) {
  const std::size_t n = m_Points.size();
  std::size_t idx = 0;
  while (idx < n && m_Points[idx].GetPosition() != at.GetPosition()) ++idx;
  // No point there: the new point would have no next point for its second handle.
  if (idx == n) return nullptr;
  const int index = static_cast<int>(idx);
  // Worked out before the insertion, which shifts the indices and may move the element `at` refers
  // to.
  const Vec v = GetPoint(InterpolateLocation(CPathLocation(index, 0.0f), CPathLocation(index, 1.0f), fraction));
  m_Points.insert(m_Points.begin() + static_cast<std::ptrdiff_t>(idx), CPathPoint(v));
  CPathPoint& added = m_Points[idx];
  const CPathPoint& prev = m_Points[idx == 0 ? m_Points.size() - 1 : idx - 1];
  added.SetFirst(v + HandleOffset(prev.GetPosition() - v));
  const CPathPoint& next = m_Points[idx + 1];
  added.SetSecond(v + HandleOffset(next.GetPosition() - v));
  UpdateLengths();
  return &added;
}

// Matches by address, not position. Returns the point that took the removed one's place, the new
// last point if the end was removed, or null when nothing was found or left.
CPath::CPathPoint* CPath::RemovePoint(const CPathPoint* point) {
  std::size_t idx = 0;
  while (idx < m_Points.size() && &m_Points[idx] != point) ++idx;
  if (idx == m_Points.size()) return nullptr;
  m_Points.erase(m_Points.begin() + static_cast<std::ptrdiff_t>(idx));
  UpdateLengths();
  if (m_Points.empty()) return nullptr;
  return idx < m_Points.size() ? &m_Points[idx] : &m_Points.back();
}

// Shifting everything alike changes no length, so the cache stays valid.
void CPath::Move(const Vec& v) {
  for (CPathPoint& point : m_Points) point.Move(v);
}

// Compares addresses of the two handles; the address of a path point itself finds nothing.
CPath::CPathPoint* CPath::FindPointByHandle(const CPoint* handle) {
  for (CPathPoint& point : m_Points)
    if (&point.GetFirst() == handle || &point.GetSecond() == handle) return &point;
  return nullptr;
}

}  // namespace q5
