/*
 * Keeps a Bezier curve as two linked lists, points and the segments between them, where segments
 * refer to points by address and so rely on list nodes never moving. An edit changes the points,
 * recalculates or relinks the affected segments, and then either fits the frame again or only sums
 * the length. The closing segment of a ring stays last in its list, which the code that removes it
 * depends on. Lookups in both directions walk segment lengths in list order. Absolute samples are
 * cached per segment and stamped with a frame version, so moving the frame only raises the version
 * and AbsSamples refreshes them on demand.
 */
#include "framework/anim/Path.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/core/Geometry.h"
#include "framework/graphics/Renderer.h"

namespace wz::misc::anim {

namespace {

// The 15 inner samples cut a segment into 16 chords. The last chord runs from the final sample to
// End and has no entry in Lengths, so the loops over chords treat index kChords - 1 separately.
constexpr int kChords = CPath::Segment::kSamples + 1;

float Distance(const Vector<float>& a, const Vector<float>& b) { return CalculateFloatVectorModule(b - a); }

// Absolute coordinates further out keep no pixel in single precision, and the frame's quad
// arithmetic (products of two extents, squared) would overflow.
constexpr float kCoordLimit = 1e9f;

bool IsFinite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// The limit itself is accepted. A NaN fails both comparisons and counts as out of range.
bool InRange(const Vector<float>& v) { return std::fabs(v.X) <= kCoordLimit && std::fabs(v.Y) <= kCoordLimit; }


}  // namespace

// Measures in absolute coordinates, so lengths are those of the curve as placed by this frame.
// Start and End must be set and their points final, because nothing here is updated when a point
// changes later.
void CPath::Segment::Calculate(const Location& frame, unsigned frameVersion) {
  const Vector<float> p0 = frame.GetAbsPos(Start->Pos);
  const Vector<float> p1 = frame.GetAbsPos(Start->ControlPoints[0]);
  const Vector<float> p2 = frame.GetAbsPos(End->ControlPoints[1]);
  const Vector<float> p3 = frame.GetAbsPos(End->Pos);
  Vector<float> previous = p0;
  float sum = 0.0f;
  for (int q = 1; q <= kSamples; ++q) {
    // Parameter q / 16 goes to slot q - 1, so slot 3 holds the sample at t = 4/16 and the chord
    // length from Start through four chords.
    const Vector<float> b = GetBezierPos(p0, p3, p1, p2, static_cast<float>(q) / kChords);
    sum += Distance(previous, b);
    Lengths[q - 1] = sum;
    // The local form survives a change of frame and is the source for later refreshes; the
    // absolute one is valid only under the version stamped below.
    Samples[q - 1] = frame.GetPolyPos(b);
    m_AbsSamples[q - 1] = b;
    previous = b;
  }
  Length = sum + Distance(previous, p3);
  m_AbsStart = p0;
  m_AbsEnd = p3;
  m_AbsVersion = frameVersion;
  BoxSamples();
}

// Every chord joins two of the boxed places, so no chord leaves the box, and the distance to the
// box is never more than the distance to a chord. GetCoefByPos relies on this to skip segments.
void CPath::Segment::BoxSamples() const {
  m_AbsLow = m_AbsHigh = m_AbsStart;
  auto take = [this](const Vector<float>& p) {
    m_AbsLow = Vector<float>(std::fmin(m_AbsLow.X, p.X), std::fmin(m_AbsLow.Y, p.Y));
    m_AbsHigh = Vector<float>(std::fmax(m_AbsHigh.X, p.X), std::fmax(m_AbsHigh.Y, p.Y));
  };
  take(m_AbsEnd);
  for (const Vector<float>& p : m_AbsSamples) take(p);
}

CPath::CPath() { m_Location.Contour = Poly4FromRect(Rect<float>(0.0f, 0.0f, 1.0f, 1.0f)); }

// The frame and the closed flag must be in place before the points are added, since AddLocalPoint
// checks and measures through the frame and links a closing segment by the flag. Segments are
// built anew because the other path's refer to its own points.
CPath::CPath(const CPath& other) : m_Closed(other.m_Closed), m_Length(other.m_Length), m_Location(other.m_Location) {
  for (const Point& point : other.m_Points) AddLocalPoint(point);
}

CPath& CPath::operator=(const CPath& other) {
  if (this == &other) return *this;
  CPath copy(other);
  // Swapping lists keeps their nodes at the same addresses, so the segments taken over still refer
  // to the points taken over with them. Building the copy first leaves this path untouched until
  // it is complete.
  m_Points.swap(copy.m_Points);
  m_Segments.swap(copy.m_Segments);
  m_Closed = copy.m_Closed;
  m_Length = copy.m_Length;
  m_Location = copy.m_Location;
  // The copy's samples were calculated in its own frame versions.
  ++m_FrameVersion;
  // The samples were calculated under the very frame just assigned, so they are current and only
  // need this path's version number.
  for (Segment& segment : m_Segments) segment.m_AbsVersion = m_FrameVersion;
  return *this;
}

// Checks the place and both handles in both coordinate forms, since a finite value can turn into a
// non-finite one on its way through the frame. On false, `out` may be partly filled and must not
// be used.
bool CPath::ToUsableLocal(const Point& given, bool local, Point& out) const {
  for (int i = 0; i < 3; ++i) {
    const Vector<float>& v = i == 0 ? given.Pos : given.ControlPoints[i - 1];
    Vector<float>& o = i == 0 ? out.Pos : out.ControlPoints[i - 1];
    if (!IsFinite(v)) return false;
    o = local ? v : ToLocal(v);
    const Vector<float> abs = local ? ToAbs(v) : v;
    if (!IsFinite(o) || !IsFinite(abs) || !InRange(abs)) return false;
  }
  return true;
}

CPath::Point* CPath::AddAbsPoint(const Vector<float>& pos, const Vector<float>& control0,
                                 const Vector<float>& control1) {
  Point given;
  given.Pos = pos;
  given.ControlPoints[0] = control0;
  given.ControlPoints[1] = control1;
  Point point;
  if (!ToUsableLocal(given, false, point)) return nullptr;
  m_Points.push_back(point);
  Point* added = &m_Points.back();
  if (m_Points.size() >= 2) {
    LinkLastPoint();
    // Fitting rewrites the new point's local values in place; the returned pointer stays valid. A
    // lone point has no segment and is left in the present frame.
    Normalize();
  }
  return added;
}

CPath::Point* CPath::AddLocalPoint(const Point& point) {
  Point checked;
  if (!ToUsableLocal(point, true, checked)) return nullptr;
  if (!(point.Pos.X >= 0.0f && point.Pos.X <= 1.0f && point.Pos.Y >= 0.0f && point.Pos.Y <= 1.0f)) return nullptr;
  m_Points.push_back(point);
  Point* added = &m_Points.back();
  if (m_Points.size() >= 2) {
    LinkLastPoint();
    CalcLength();
  }
  return added;
}

// Finds the segment by arc length, shortens the two handles facing the split, and replaces the
// segment by two that meet at the new point.
CPath::Point* CPath::InsertPoint(float coef) {
  if (m_Points.empty()) return nullptr;
  // Taken before the handles change, because shortening them alters the curve this is read from.
  const Vector<float> pos = GetPosByCoef(coef);
  const float target = coef * m_Length;
  float sum = 0.0f;
  auto segment = m_Segments.begin();
  for (; segment != m_Segments.end(); ++segment) {
    if (target <= sum + segment->Length) break;
    sum += segment->Length;
  }
  if (segment == m_Segments.end()) return &m_Points.back();

  Point* a = segment->Start;
  Point* b = segment->End;
  // A fraction of the segment's length; a segment of length 0 (or one whose length overflowed)
  // splits at its start.
  float f = segment->Length > 0.0f ? (target - sum) / segment->Length : 0.0f;
  if (!std::isfinite(f)) f = 0.0f;
  const Vector<float> aPos = ToAbs(a->Pos);
  const Vector<float> bPos = ToAbs(b->Pos);
  // With f = 0.25 the handle leaving a shrinks to a quarter of its length and the one arriving at
  // b to three quarters. The scaling is done in absolute coordinates, relative to each point's own
  // place.
  a->ControlPoints[0] = ToLocal(aPos + (ToAbs(a->ControlPoints[0]) - aPos) * f);
  b->ControlPoints[1] = ToLocal(bPos + (ToAbs(b->ControlPoints[1]) - bPos) * (1.0f - f));

  Point added;
  added.Pos = added.ControlPoints[0] = added.ControlPoints[1] = ToLocal(pos);
  auto after = m_Points.begin();
  while (&*after != a) ++after;
  // Inserting directly after a keeps the point order equal to the segment order. On the closing
  // segment a is the last point, so the new point becomes the last and the second half becomes the
  // closing segment.
  Point* n = &*m_Points.insert(std::next(after), added);

  Segment first;
  first.Start = a;
  first.End = n;
  // Both halves need their samples before Normalize, which takes the bounding box from them.
  first.Calculate(m_Location, m_FrameVersion);
  Segment second;
  second.Start = n;
  second.End = b;
  second.Calculate(m_Location, m_FrameVersion);
  *segment = first;
  m_Segments.insert(std::next(segment), second);
  Normalize();
  return n;
}

// Matches by address, so null or a point of another path changes nothing. The segments are
// relinked after the point has left the list, and the length is summed from the result.
void CPath::DeletePoint(Point* point) {
  for (auto it = m_Points.begin(); it != m_Points.end(); ++it) {
    if (&*it != point) continue;
    m_Points.erase(it);
    RebuildSegments();
    CalcLength();
    return;
  }
}

void CPath::SetPoint(Point* point, const Point& value, bool local) {
  Point checked;
  if (!point || !ToUsableLocal(value, local, checked)) return;
  point->Pos = checked.Pos;
  point->ControlPoints[0] = checked.ControlPoints[0];
  point->ControlPoints[1] = checked.ControlPoints[1];
  // Only the segments touching the point changed shape. They are recalculated first because
  // Normalize reads cached samples and, for a flat curve, does no more than sum the stored
  // lengths.
  for (Segment& segment : m_Segments) {
    if (segment.Start == point || segment.End == point) segment.Calculate(m_Location, m_FrameVersion);
  }
  Normalize();
}

void CPath::SetClosed(bool closed) {
  if (m_Closed && !closed && !m_Segments.empty()) {
    // The closing segment is always the last in the list.
    m_Segments.pop_back();
    m_Closed = closed;
    Normalize();
  } else if (!m_Closed && closed && m_Points.size() >= 2) {
    m_Closed = closed;
    AppendSegment(&m_Points.back(), &m_Points.front());
    Normalize();
  }
  // Covers the calls that change no segment, such as closing a path with fewer than two points;
  // LinkLastPoint then adds the closing segment once a second point arrives.
  m_Closed = closed;
}

// Infinity fails the finite test and NaN the comparison, so callers need to test only for 0 before
// dividing.
float CPath::UsableLength() const { return m_Length > 0.0f && std::isfinite(m_Length) ? m_Length : 0.0f; }

Vector<float> CPath::GetPosByCoef(float coef) const {
  if (m_Segments.empty()) return Vector<float>(-1.0f, -1.0f);
  const float total = UsableLength();
  if (total == 0.0f) return ToAbs(m_Segments.front().Start->Pos);
  const float c = std::isnan(coef) ? 0.0f : (coef < 0.0f ? 0.0f : (coef > 1.0f ? 1.0f : coef));
  const float target = c * total;
  float sum = 0.0f;
  for (const Segment& segment : m_Segments) {
    // Written as a negated comparison so that a NaN length passes the segment over instead of
    // selecting it.
    if (!(target <= sum + segment.Length)) {
      sum += segment.Length;
      continue;
    }
    if (!(segment.Length > 0.0f)) return ToAbs(segment.Start->Pos);
    const float d = target - sum;
    // Picks the chord holding distance d, then interpolates the parameter within it. With 16
    // chords of length 10 and d = 25, s becomes 2 (its chord ends at 30), the fraction is (25 -
    // 20) / 10 = 0.5 and t = 2.5 / 16 = 0.15625.
    int s = 0;
    while (s < kChords - 1 && !(d <= segment.Lengths[s] + 0.001f)) ++s;
    const float before = s > 0 ? segment.Lengths[s - 1] : 0.0f;
    const float after = s < kChords - 1 ? segment.Lengths[s] : segment.Length;
    // A chord of length 0 (coincident samples) is entered at its start.
    float fraction = after - before > 0.0f ? (d - before) / (after - before) : 0.0f;
    if (!std::isfinite(fraction)) fraction = 0.0f;
    float t = (fraction + static_cast<float>(s)) / kChords;
    // The 0.001 tolerance of the search can carry the fraction slightly past 1, so the parameter
    // is limited again.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return SegmentPos(segment, t);
  }
  return Vector<float>(-1.0f, -1.0f);
}

float CPath::GetCoefByPos(const Vector<float>& pos, Vector<float>& offset) const {
  if (m_Points.empty()) return 0.0f;
  if (!IsFinite(pos)) {
    offset = Vector<float>(0.0f, 0.0f);
    return 0.0f;
  }
  // The first point is the opening candidate, with length 0 along the curve. On a closed path a
  // position exactly there therefore yields 0 and not 1.
  offset = ToAbs(m_Points.front().Pos) - pos;
  float best = CalculateFloatVectorModule(offset);

  // The nearest chord of the segment whose box comes nearest bounds the answer from above; a
  // segment whose box lies beyond that bound holds no candidate the walk below would take. The
  // margin covers the rounding of the chords' perpendicular feet, so that the answer stays the one
  // of a walk over every chord.
  float bound = best;
  const Segment* closest = nullptr;
  float closestBox = 0.0f;
  for (const Segment& segment : m_Segments) {
    const float box = BoxDistance(segment, pos);
    if (!closest || box < closestBox) {
      closest = &segment;
      closestBox = box;
    }
  }
  if (closest) {
    const Vector<float>* samples = AbsSamples(*closest);
    Vector<float> c0 = closest->m_AbsStart;
    for (int s = 0; s < kChords; ++s) {
      const Vector<float> c1 = s == kChords - 1 ? closest->m_AbsEnd : samples[s];
      bound = std::fmin(bound, Distance(GetSegmentClosestPoint(c0, c1, pos), pos));
      c0 = c1;
    }
  }
  // For a bound of 20 at position (300, 200) this is 20 + 0.5 + 0.2 + 0.005 = 20.705.
  const float reach = bound + 0.5f + 0.01f * bound + 1e-5f * (std::fabs(pos.X) + std::fabs(pos.Y));

  float along = 0.0f;  // length from the first point to the best candidate
  float sum = 0.0f;
  for (const Segment& segment : m_Segments) {
    if (BoxDistance(segment, pos) > reach) {
      // A skipped segment still contributes its length, or the coefficients of all later
      // candidates would come out too small.
      sum += segment.Length;
      continue;
    }
    const Vector<float>* samples = AbsSamples(segment);
    Vector<float> c0 = segment.m_AbsStart;
    for (int s = 0; s < kChords; ++s) {
      const Vector<float> c1 = s == kChords - 1 ? segment.m_AbsEnd : samples[s];
      const Vector<float> foot = GetSegmentClosestPoint(c0, c1, pos);
      const float distance = Distance(foot, pos);
      // The strict comparison keeps the earliest of equally near places.
      if (distance < best) {
        best = distance;
        offset = foot - pos;
        along = sum + (s > 0 ? segment.Lengths[s - 1] : 0.0f) + Distance(c0, foot);
      }
      c0 = c1;
    }
    sum += segment.Length;
  }
  const float total = UsableLength();
  if (total == 0.0f) return 0.0f;
  const float coef = along / total;
  return std::isfinite(coef) ? coef : 0.0f;
}

float CPath::BoxDistance(const Segment& segment, const Vector<float>& pos) const {
  // Called for its side effect: it brings the box up to date with the frame before the box is
  // read.
  AbsSamples(segment);
  // Zero when pos lies within the box's span on this axis. For a span of 10..30 and pos.X = 34 the
  // larger of -24 and 4 gives 4; with dy = 3 the distance is 5.
  const float dx = std::fmax(std::fmax(segment.m_AbsLow.X - pos.X, pos.X - segment.m_AbsHigh.X), 0.0f);
  const float dy = std::fmax(std::fmax(segment.m_AbsLow.Y - pos.Y, pos.Y - segment.m_AbsHigh.Y), 0.0f);
  return std::sqrt(dx * dx + dy * dy);
}

// A target exactly on a joint belongs to the earlier segment: with lengths 25 and 75, coefficient
// 0.25 gives the first. A NaN coefficient matches none and gives null.
CPath::Segment* CPath::GetSegmentByCoef(float coef) {
  const float target = coef * m_Length;
  float sum = 0.0f;
  for (Segment& segment : m_Segments) {
    if (target <= sum + segment.Length) return &segment;
    sum += segment.Length;
  }
  return nullptr;
}

CPath::Segment* CPath::GetSegmentByPos(const Vector<float>& pos, Vector<float>& offset) {
  return GetSegmentByCoef(GetCoefByPos(pos, offset));
}

CPath::Point* CPath::GetPointByPos(const Vector<float>& pos, Vector<float>& offset) {
  offset = Vector<float>(0.0f, 0.0f);
  Segment* segment = GetSegmentByPos(pos, offset);
  // Discards the offset to the curve, which the search had to write somewhere; the result here
  // refers to a point and runs the opposite way. Without a segment it stays (0, 0).
  offset = Vector<float>(0.0f, 0.0f);
  if (!segment) return m_Points.empty() ? nullptr : &m_Points.front();
  const Vector<float> start = ToAbs(segment->Start->Pos);
  const Vector<float> end = ToAbs(segment->End->Pos);
  // Straight distances decide, not arc length, and a tie goes to End.
  Point* point = Distance(pos, end) > Distance(pos, start) ? segment->Start : segment->End;
  offset = pos - ToAbs(point->Pos);
  return point;
}

void CPath::SetLocation(const Location& location) {
  m_Location = location;
  // Raising the version is what marks every segment's absolute samples and box as stale; without
  // it lookups would go on using the old place.
  ++m_FrameVersion;
}

// The curve is represented by its samples, so a bulge between two of them may reach slightly
// outside. A single point gives a rectangle of no size at its place.
Rect<float> CPath::GetBoundRect() const {
  if (m_Points.empty()) return Rect<float>();
  Vector<float> lo = ToAbs(m_Points.front().Pos);
  Vector<float> hi = lo;
  // Comparisons that a value that is not a number fails leave it out.
  auto take = [&](const Vector<float>& p) {
    if (p.X < lo.X) lo.X = p.X;
    if (p.Y < lo.Y) lo.Y = p.Y;
    if (p.X > hi.X) hi.X = p.X;
    if (p.Y > hi.Y) hi.Y = p.Y;
  };
  for (const Segment& segment : m_Segments) {
    take(ToAbs(segment.Start->Pos));
    take(ToAbs(segment.End->Pos));
    const Vector<float>* samples = AbsSamples(segment);
    for (int i = 0; i < Segment::kSamples; ++i) take(samples[i]);
  }
  return Rect<float>(lo.X, lo.Y, hi.X - lo.X, hi.Y - lo.Y);
}

// Compares addresses, not values, so a copy of a point is not found.
int CPath::GetPointNum(const Point* point) const {
  int index = 0;
  for (const Point& p : m_Points) {
    if (&p == point) return index;
    ++index;
  }
  return -1;
}

CPath::Point* CPath::GetPoint(int index) {
  if (index < 0 || index >= EnumPoints()) return nullptr;
  // Walks the list, so the cost grows with the index; the iterators suit a full pass better.
  return &*std::next(m_Points.begin(), index);
}

int CPath::GetSegmentNum(const Segment* segment) const {
  int index = 0;
  for (const Segment& s : m_Segments) {
    if (&s == segment) return index;
    ++index;
  }
  return -1;
}

CPath::Segment* CPath::GetSegment(int index) {
  if (index < 0 || index >= EnumSegments()) return nullptr;
  return &*std::next(m_Segments.begin(), index);
}

void CPath::Draw(wz::graphics::CRenderer& renderer, const wz::graphics::Color& color) const {
  for (const Segment& segment : m_Segments) {
    const Vector<float>* samples = AbsSamples(segment);
    Vector<float> from = ToAbs(segment.Start->Pos);
    for (int s = 0; s < kChords; ++s) {
      const Vector<float> to = s == kChords - 1 ? ToAbs(segment.End->Pos) : samples[s];
      renderer.RenderLine(from, to, color);
      from = to;
    }
  }
  for (const Point& point : m_Points) {
    const Vector<float> pos = ToAbs(point.Pos);
    wz::graphics::RenderRect(&renderer, Rect<float>(pos.X - 2.0f, pos.Y - 2.0f, 4.0f, 4.0f), color);
  }
}

// Refreshes samples, ends and box together when the frame version differs. Code that reads
// m_AbsStart, m_AbsEnd or the box directly must call this first. The pointer leads into the
// segment's own cache.
const Vector<float>* CPath::AbsSamples(const Segment& segment) const {
  if (segment.m_AbsVersion != m_FrameVersion) {
    for (int i = 0; i < Segment::kSamples; ++i) segment.m_AbsSamples[i] = ToAbs(segment.Samples[i]);
    segment.m_AbsStart = ToAbs(segment.Start->Pos);
    segment.m_AbsEnd = ToAbs(segment.End->Pos);
    segment.m_AbsVersion = m_FrameVersion;
    // Must follow the sample and end updates, as the box is built from them.
    segment.BoxSamples();
  }
  return segment.m_AbsSamples;
}

// Reads the points as they are now, not the cached ends. GetBezierPos takes both end points first
// and then the two handles.
Vector<float> CPath::SegmentPos(const Segment& segment, float t) const {
  return GetBezierPos(ToAbs(segment.Start->Pos), ToAbs(segment.End->Pos), ToAbs(segment.Start->ControlPoints[0]),
                      ToAbs(segment.End->ControlPoints[1]), t);
}

CPath::Segment& CPath::AppendSegment(Point* start, Point* end) {
  Segment& segment = m_Segments.emplace_back();
  segment.Start = start;
  segment.End = end;
  segment.Calculate(m_Location, m_FrameVersion);
  return segment;
}

// On a closed path with points A and B the segments are A-B and B-A; after C is appended, B-A is
// dropped and B-C and C-A are added. With only two points there is no closing segment to drop yet.
void CPath::LinkLastPoint() {
  if (m_Points.size() < 2) return;
  if (m_Closed && !m_Segments.empty()) m_Segments.pop_back();
  AppendSegment(&*std::prev(m_Points.end(), 2), &m_Points.back());
  if (m_Closed) AppendSegment(&m_Points.back(), &m_Points.front());
}

// Lists the wanted pairs of ends, then moves each matching old segment over and calculates only
// the others. Removing B from the ring A, B, C, D keeps C-D and D-A and creates A-C. The closing
// pair comes last, as the rest of the class expects.
void CPath::RebuildSegments() {
  Segments old;
  old.swap(m_Segments);
  std::vector<std::pair<Point*, Point*>> ends;
  for (auto it = m_Points.begin(); it != m_Points.end() && std::next(it) != m_Points.end(); ++it) {
    ends.emplace_back(&*it, &*std::next(it));
  }
  if (m_Closed && m_Points.size() >= 2) ends.emplace_back(&m_Points.back(), &m_Points.front());
  for (const auto& [start, end] : ends) {
    auto kept = old.begin();
    while (kept != old.end() && !(kept->Start == start && kept->End == end)) ++kept;
    if (kept != old.end()) {
      // Splicing moves the node itself, so pointers to a kept segment remain valid; those left in
      // `old` are destroyed on return.
      m_Segments.splice(m_Segments.end(), old, kept);
    } else {
      AppendSegment(start, end);
    }
  }
}

// Adds in the same order as the walk in GetPosByCoef, so the target for coefficient 1 equals the
// sum reached at the last segment.
void CPath::CalcLength() {
  m_Length = 0.0f;
  for (const Segment& segment : m_Segments) m_Length += segment.Length;
}

// Makes the curve's bounding box the new frame and re-expresses the points in it, leaving their
// absolute places unchanged up to rounding. It needs current segment samples, since the box comes
// from them.
void CPath::Normalize() {
  const Rect<float> r = GetBoundRect();
  const float width = std::fabs(r.Width);
  const float height = std::fabs(r.Height);
  // A flat curve has no frame to fit and keeps the one it has; its segments may have changed all
  // the same, so the total length is summed again.
  if (!(width >= 0.001f && height >= 0.001f) || !std::isfinite(width) || !std::isfinite(height)) {
    CalcLength();
    return;
  }
  const Vector<float> corner(r.X, r.Y);
  // Goes through the old frame, so all points must be converted before m_Location is replaced. In
  // a box starting at x = 100 and 50 wide, an absolute x of 120 becomes 0.4. Handles may land
  // outside 0..1, as the box does not count them.
  auto fit = [&](const Vector<float>& local) {
    const Vector<float> d = ToAbs(local) - corner;
    return Vector<float>(d.X / r.Width, d.Y / r.Height);
  };
  for (Point& point : m_Points) {
    point.Pos = fit(point.Pos);
    point.ControlPoints[0] = fit(point.ControlPoints[0]);
    point.ControlPoints[1] = fit(point.ControlPoints[1]);
  }
  const Vector<float> centre(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
  m_Location.Pos = centre;
  // The contour is stored relative to the centre, which Pos holds. The angle can be 0 because any
  // earlier turn is now contained in the points.
  m_Location.Contour = Poly4FromRect(r) + (-centre);
  m_Location.Angle = 0.0f;
  ++m_FrameVersion;
  // All segments are recalculated, since their local samples belong to the old frame. The version
  // is raised first so that they are stamped as current.
  for (Segment& segment : m_Segments) segment.Calculate(m_Location, m_FrameVersion);
  CalcLength();
}

}  // namespace wz::misc::anim
