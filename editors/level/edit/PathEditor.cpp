/*
 * Edits one path of Bezier segments and keeps the locations bound to it anchored while its points
 * change. A segment goes by the index of the point it ends at, so on a closed path of n points
 * index 0, or n, is the closing one. InsertPoint, DeletePoint and SetLock rewrite bound locations
 * through a list that the registrations watch by weak pointer. A resize or turn calls
 * StoreNormalized once, then ApplyNormalized for each new frame. Added, loaded and placed
 * positions pass through Limited, and code that writes coordinates itself calls UpdateLengths
 * afterwards. GetBoundingRect and Draw walk the same segments with the same sampling.
 */
#include "editors/level/edit/PathEditor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/XmlWriter.h"
#include "framework/graphics/Renderer.h"

namespace q5 {

namespace {

using Vec = CPathEditor::Vec;

// Steps per curve, not points: loops run from 0 to 128 inclusive, so both ends of a segment (t = 0
// and t = 1) are sampled.
constexpr int kCurveSamples = 128;

// The finite test must come first, because std::clamp hands a NaN back unchanged. An infinity
// becomes 0, while 2.5e6 becomes 1.0e6.
float Limited(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -CPathEditor::kCoordinateLimit, CPathEditor::kCoordinateLimit);
}

Vec Limited(const Vec& v) { return Vec(Limited(v.X), Limited(v.Y)); }

void PutTabs(std::FILE* file, int depth) {
  for (int i = 0; i < depth; ++i) std::fputc('\t', file);
}

// Ends no line itself: the text carries its own newline, or leaves the line open for attributes to
// follow.
void PutLine(std::FILE* file, int depth, const char* text) {
  PutTabs(file, depth);
  std::fputs(text, file);
}

// Rotates the offset from `about`, then adds it back. A quarter turn about (0, 0) takes (2, 0) to
// (0, 2).
Vec Turned(const Vec& p, float angle, const Vec& about) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const Vec d = p - about;
  return Vec(about.X + d.X * c - d.Y * s, about.Y + d.X * s + d.Y * c);
}

// The segment's curve from `start` to `end` (ending at `end`) at t.
Vec CurveAt(const CPath::CPathPoint& start, const CPath::CPathPoint& end, float t) {
  // The inner control points are the start's second handle and the end's first, so a point's first
  // handle shapes the segment arriving at it and its second the one leaving it.
  return CPath::BezierPoint(start.GetPosition(), start.GetSecond().GetPosition(), end.GetFirst().GetPosition(),
                            end.GetPosition(), t);
}

// The segments in drawing order as pairs (start index, end index): the closing one first when
// locked, then 1 .. n - 1.
template <typename F>
void ForEachSegment(const CPath& path, F&& f) {
  // An open path of one point gives no call at all, so callers must not count on the callback to
  // set their results.
  const int n = static_cast<int>(path.GetPoints().size());
  if (n == 0) return;
  if (path.IsLock()) f(n - 1, 0);
  for (int i = 1; i < n; ++i) f(i - 1, i);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registrations

CPathEditor::CRegistration::CRegistration(CRegistration&& other) noexcept
    : m_List(std::move(other.m_List)), m_Location(other.m_Location) {
  // The moved weak pointer empties itself but a raw pointer does not. Clearing it leaves the
  // source detached, so its destructor removes nothing.
  other.m_Location = nullptr;
}

CPathEditor::CRegistration& CPathEditor::CRegistration::operator=(CRegistration&& other) noexcept {
  if (this != &other) {
    // The location held so far is unregistered before the new one is taken over. Without the self
    // test above, this would drop the very registration being assigned.
    Reset();
    m_List = std::move(other.m_List);
    m_Location = other.m_Location;
    other.m_Location = nullptr;
  }
  return *this;
}

void CPathEditor::CRegistration::Reset() {
  // The editor holds the shared pointer to the list, so locking fails once the editor is gone, and
  // then only this handle's own fields are cleared. A second call does nothing.
  if (std::shared_ptr<BoundList> list = m_List.lock()) {
    auto& v = list->locations;
    // One registration, one entry: a location registered twice stays bound through the other.
    auto it = std::find(v.begin(), v.end(), m_Location);
    if (it != v.end()) v.erase(it);
  }
  m_List.reset();
  m_Location = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and access

CPathEditor::CPathEditor(const wz::gui::CImageWidgetPtrT& markerImage)
    : m_Bound(std::make_shared<BoundList>()), m_MarkerImage(markerImage) {
  m_Colors[0] = wz::graphics::Color(255, 255, 0, 255);
  m_Colors[1] = wz::graphics::Color(255, 0, 0, 255);
}

CPathEditor::CPathEditor(const wz::gui::CImageWidgetPtrT& markerImage, const CPath& path)
    : CPathEditor(markerImage) {
  // The delegated constructor has already given m_Path a fresh id; Assign replaces it with the
  // stored path's id. A copy that needs its own id must call AssignNewId.
  m_Path.Assign(path);
  m_Completed = true;
}

CPathEditor::~CPathEditor() = default;

void CPathEditor::SetColor(int index, const wz::graphics::Color& color) {
  if (index < 0 || index >= 2) return;
  m_Colors[index] = color;
}

wz::graphics::Color CPathEditor::GetColor(int index) const {
  // Looks up with find, since operator[] would insert a missing index and cannot be used on a
  // const map.
  auto it = m_Colors.find(index);
  return it != m_Colors.end() ? it->second : wz::graphics::Color();
}

void CPathEditor::AssignNewId() {
  // Only a new CPath draws from the counter: take its id and copy the rest into it.
  CPath fresh;
  fresh.GetPoints() = m_Path.GetPoints();
  fresh.SetName(m_Path.GetName());
  fresh.SetLock(m_Path.IsLock());
  fresh.SetEvenDistribution(m_Path.IsEvenDistribution());
  // The points were put in directly, so the lengths are computed here before Assign takes
  // everything back. The name is carried over too and may still show the old id until
  // SetDefaultName is called.
  fresh.UpdateLengths();
  m_Path.Assign(fresh);
}

void CPathEditor::SetDefaultName() { m_Path.SetName(L"Path " + std::to_wstring(m_Path.GetId())); }

// ---------------------------------------------------------------------------------------------
// Editing

CPath::CPathPoint* CPathEditor::AddPoint(const Vec& position) { return &m_Path.AddPoint(Limited(position)); }

// Compares addresses, not coordinates, so two points at the same place stay distinct. A pointer to
// a Bezier handle gives -1, which lets the path-editor control tell handles from points.
int CPathEditor::IndexOf(const CPath::CPoint* point) const {
  const CPath::Points& points = m_Path.GetPoints();
  for (std::size_t i = 0; i < points.size(); ++i)
    if (&points[i] == point) return static_cast<int>(i);
  return -1;
}

CPath::CPathPoint* CPathEditor::InsertPoint(const CPath::CPathPoint* p, float t) {
  if (IndexOf(p) < 0) return nullptr;
  // Taken before the insertion, because closing-segment locations may carry the old count as their
  // index.
  const int oldCount = static_cast<int>(m_Path.GetPoints().size());
  CPath::CPathPoint* q = m_Path.InsertPoint(*p, t);
  if (!q) return nullptr;
  const int k = IndexOf(q);
  // The split segment k becomes k and k + 1, and later segments move up by one. With k = 1, a
  // location (1, 0.25) becomes (1, 0.5), (1, 0.75) becomes (2, 0.5), and (2, c) becomes (3, c).
  for (CPathLocation* l : m_Bound->locations) {
    // On a closed path the closing segment may be named n as well as 0.
    const bool closing = k == 0 && l->GetIndex() == oldCount;
    const int index = closing ? 0 : l->GetIndex();
    if (index > k) {
      l->SetIndex(l->GetIndex() + 1);
    } else if (index == k) {
      const float c = l->GetCoefficient();
      if (c < 0.5f) {
        // The closing segment's second name is the point count, which has just grown by one. A
        // location (4, 0.25) on a closed path of four points becomes (5, 0.5).
        if (closing) l->SetIndex(oldCount + 1);
        l->SetCoefficient(2.0f * c);
      } else {
        l->SetIndex(k + 1);
        l->SetCoefficient((c - 0.5f) * 2.0f);
      }
    }
  }
  CPath::Points& points = m_Path.GetPoints();
  // The insertion may have reallocated the vector and left p dangling, so the flag is read from
  // the point that now follows q, wrapping to the first.
  q->SetLine(points[static_cast<std::size_t>(k + 1) % points.size()].IsLine());
  m_Path.UpdateLengths();
  return q;
}

CPath::CPathPoint* CPathEditor::InsertPointAt(int index) {
  const int n = static_cast<int>(m_Path.GetPoints().size());
  if (n == 0) return nullptr;
  // In C++ the remainder takes the sign of the dividend, hence the correction below: with four
  // points, -1 gives 3 and 5 gives 1.
  int i = index % n;
  if (i < 0) i += n;
  return InsertPoint(&m_Path.GetPoints()[static_cast<std::size_t>(i)], 0.5f);
}

CPath::CPathPoint* CPathEditor::DeletePoint(const CPath::CPathPoint* p) {
  CPath::CPathPoint* r = m_Path.RemovePoint(p);
  if (!r) return r;
  const int k = IndexOf(r);
  if (k < 0) return r;
  // The two segments around the removed point become one: the first fills its lower half, the
  // second its upper half. Removing point 1 of four turns (1, 0.5) into (1, 0.25) and (2, 0.5)
  // into (1, 0.75), while (3, c) becomes (2, c).
  for (CPathLocation* l : m_Bound->locations) {
    if (l->GetIndex() == k) {
      l->SetCoefficient(l->GetCoefficient() / 2.0f);
    } else if (l->GetIndex() > k) {
      l->SetIndex(l->GetIndex() - 1);
      if (l->GetIndex() == k) l->SetCoefficient(l->GetCoefficient() / 2.0f + 0.5f);
    }
  }
  return r;
}

// A location with index n goes to the nearer end of the closing segment. With four points, (4,
// 0.3) becomes (3, 1), the last point, and (4, 0.7) becomes (1, 0), the first point.
bool CPathEditor::SetLock(bool lock) {
  if (lock == m_Path.IsLock()) return false;
  m_Path.SetLock(lock);
  const int n = static_cast<int>(m_Path.GetPoints().size());
  for (CPathLocation* l : m_Bound->locations) {
    if (n == 0 || l->GetIndex() != n) continue;
    if (l->GetCoefficient() < 0.5f)
      *l = CPathLocation(n - 1, 1.0f);
    else
      *l = CPathLocation(1, 0.0f);
  }
  return true;
}

void CPathEditor::MoveBy(const Vec& delta) { m_Path.Move(delta); }

CPathEditor::CRegistration CPathEditor::AddBoundLocation(CPathLocation* location) {
  if (!location) return CRegistration();
  m_Bound->locations.push_back(location);
  return CRegistration(m_Bound, location);
}

// ---------------------------------------------------------------------------------------------
// Queries

Vec CPathEditor::MarkerHalfSize() const {
  // Without an image the marker box shrinks to a single spot, so FindPointAt then matches only the
  // exact position.
  if (!m_MarkerImage) return Vec(0.0f, 0.0f);
  return m_MarkerImage->GetSize() * 0.5f;
}

CPath::CPathPoint* CPathEditor::FindPointAt(const Vec& position) {
  const Vec half = MarkerHalfSize();
  for (CPath::CPathPoint& point : m_Path.GetPoints()) {
    const Vec& p = point.GetPosition();
    if (position.X >= p.X - half.X && position.X <= p.X + half.X && position.Y >= p.Y - half.Y &&
        position.Y <= p.Y + half.Y)
      return &point;
  }
  return nullptr;
}

wz::misc::Rect<float> CPathEditor::GetBoundingRect() const {
  const CPath::Points& points = m_Path.GetPoints();
  if (points.empty()) return wz::misc::Rect<float>(0.0f, 0.0f, 0.0f, 0.0f);
  // Seeds the box with the start of the first segment visited. An open path of one point has no
  // segments and so gives a box of zero size at that point.
  Vec lo = m_Path.IsLock() ? points.back().GetPosition() : points.front().GetPosition();
  Vec hi = lo;
  ForEachSegment(m_Path, [&](int a, int b) {
    for (int i = 0; i <= kCurveSamples; ++i) {
      const Vec p = CurveAt(points[a], points[b], static_cast<float>(i) / kCurveSamples);
      lo = Vec(std::min(lo.X, p.X), std::min(lo.Y, p.Y));
      hi = Vec(std::max(hi.X, p.X), std::max(hi.Y, p.Y));
    }
  });
  return wz::misc::Rect<float>(lo.X, lo.Y, hi.X - lo.X, hi.Y - lo.Y);
}

// ---------------------------------------------------------------------------------------------
// Frame support

void CPathEditor::StoreNormalized(const wz::misc::Rect<float>& r) {
  m_NormalizedPoints.clear();
  m_NormalizedFirst.clear();
  m_NormalizedSecond.clear();
  // A flat frame side keeps its offset instead of dividing by zero.
  const float w = r.Width != 0.0f ? r.Width : 1.0f;
  const float h = r.Height != 0.0f ? r.Height : 1.0f;
  // Gives the place as a fraction of the frame. In a frame at x = 100 with width 200, x = 150 is
  // stored as 0.25; ApplyNormalized with x = 0 and width 400 then puts it at 100.
  auto normalized = [&](const Vec& p) { return Vec((p.X - r.X) / w, (p.Y - r.Y) / h); };
  for (const CPath::CPathPoint& point : m_Path.GetPoints()) {
    m_NormalizedPoints.push_back(normalized(point.GetPosition()));
    m_NormalizedFirst.push_back(normalized(point.GetFirst().GetPosition()));
    m_NormalizedSecond.push_back(normalized(point.GetSecond().GetPosition()));
  }
}

void CPathEditor::ApplyNormalized(const wz::misc::Rect<float>& r, float angle) {
  const Vec centre(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
  // Scales first and turns afterwards, about the centre of the new frame. It starts from the
  // stored fractions, not from the current points, so repeated calls during a drag do not add up
  // rounding errors.
  auto placed = [&](const Vec& n) {
    return Limited(Turned(Vec(r.X + n.X * r.Width, r.Y + n.Y * r.Height), std::isfinite(angle) ? angle : 0.0f,
                          centre));
  };
  CPath::Points& points = m_Path.GetPoints();
  // Only as many points as were stored: a point added since keeps its place.
  const std::size_t count = std::min(points.size(), m_NormalizedPoints.size());
  for (std::size_t i = 0; i < count; ++i) {
    points[i].SetPosition(placed(m_NormalizedPoints[i]));
    points[i].SetFirst(placed(m_NormalizedFirst[i]));
    points[i].SetSecond(placed(m_NormalizedSecond[i]));
  }
  m_Path.UpdateLengths();
}

// ---------------------------------------------------------------------------------------------
// Persistence and drawing

void CPathEditor::Load(const wz::core::CSettingsGroup& element) {
  m_Path.Load(element);
  for (CPath::CPathPoint& point : m_Path.GetPoints()) {
    point.SetPosition(Limited(point.GetPosition()));
    point.SetFirst(Limited(point.GetFirst().GetPosition()));
    point.SetSecond(Limited(point.GetSecond().GetPosition()));
  }
  // Recomputed after the limiting above, so the lengths match the coordinates actually kept.
  if (!m_Path.GetPoints().empty()) m_Path.UpdateLengths();
}

void CPathEditor::WriteXml(std::FILE* file, int depth) const {
  using namespace wz::misc;
  if (!file) return;
  // The start tag stays open while the attributes are written; the separate ">\n" closes it.
  PutLine(file, depth, "<path ");
  WriteXmlAttrInt(file, L"id", m_Path.GetId());
  WriteXmlAttrString(file, L"name", m_Path.GetName());
  WriteXmlAttrBool(file, L"lock", m_Path.IsLock());
  WriteXmlAttrBool(file, L"even_distribution", m_Path.IsEvenDistribution());
  std::fputs(">\n", file);
  for (const CPath::CPathPoint& point : m_Path.GetPoints()) {
    PutLine(file, depth + 1, "<point ");
    WriteXmlAttrFloat(file, L"x", point.GetPosition().X);
    WriteXmlAttrFloat(file, L"y", point.GetPosition().Y);
    WriteXmlAttrInt(file, L"line", point.IsLine() ? 1 : 0);
    std::fputs(">\n", file);
    PutLine(file, depth + 2, "<first ");
    WriteXmlAttrFloat(file, L"x", point.GetFirst().GetPosition().X);
    WriteXmlAttrFloat(file, L"y", point.GetFirst().GetPosition().Y);
    std::fputs("/>\n", file);
    PutLine(file, depth + 2, "<second ");
    WriteXmlAttrFloat(file, L"x", point.GetSecond().GetPosition().X);
    WriteXmlAttrFloat(file, L"y", point.GetSecond().GetPosition().Y);
    std::fputs("/>\n", file);
    PutLine(file, depth + 1, "</point>\n");
  }
  PutLine(file, depth, "</path>\n");
}

void CPathEditor::Draw(wz::graphics::CRenderer& renderer) const {
  const wz::graphics::Color color = GetColor(m_Highlighted ? 1 : 0);
  const CPath::Points& points = m_Path.GetPoints();
  ForEachSegment(m_Path, [&](int a, int b) {
    const Vec& start = points[a].GetPosition();
    // The straight flag belongs to the point a segment ends at, here b.
    if (points[b].IsLine()) {
      renderer.RenderLine(start, points[b].GetPosition(), color);
      return;
    }
    Vec last = start;
    for (int i = 0; i <= kCurveSamples; ++i) {
      const Vec p = CurveAt(points[a], points[b], static_cast<float>(i) / kCurveSamples);
      // The sample at t = 0 normally equals the start and is skipped here, as are repeats where
      // points coincide, so no zero-length line is drawn.
      if (p == last) continue;
      renderer.RenderLine(last, p, color);
      last = p;
    }
  });
  if (!m_MarkerImage) return;
  const Vec half = MarkerHalfSize();
  for (const CPath::CPathPoint& point : points) {
    // One image is drawn for every point, so it must be moved before each draw. Markers come after
    // the segments and lie on top of them.
    m_MarkerImage->SetOffset(point.GetPosition().X - half.X, point.GetPosition().Y - half.Y);
    m_MarkerImage->Draw(renderer);
  }
}

}  // namespace q5
