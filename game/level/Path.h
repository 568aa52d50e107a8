#pragma once
// A path: a chain of points joined by straight or cubic Bézier segments, open or closed ("lock").
// Animated objects move along it at constant speed by arc length; the path editors change it
// point by point. Lengths are 16-chord polyline approximations cached per segment and recomputed
// only on structural changes (after editing a point in place its owner calls UpdateLength or
// UpdateLengths).
//
// Segment i ends at point i, so segment 0 (last point to first) counts only on a closed path. A
// location is a (segment, coefficient in [0, 1]) pair. Point indices wrap modulo n, making
// index n an alias of 0. On a path without points the location operations answer the
// start location (1, 0.0), distance 0 and the point (0, 0).
//
// The level, a background or an editor owns its paths; animated objects hold plain pointers.
// Points are held by value in a vector: references to points stay valid until the next AddPoint,
// InsertPoint, RemovePoint or Load. Main thread only.

#include <string>
#include <vector>

#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CXmlElement;
}

namespace q5 {

// A place on a path: the segment ending at point `index`, at `coefficient` along it. Setting the
// coefficient clamps it into [0, 1] (NaN becomes 0).
class CPathLocation {
 public:
  CPathLocation() = default;
  CPathLocation(int index, float coefficient) : m_Index(index) { SetCoefficient(coefficient); }

  int GetIndex() const { return m_Index; }
  void SetIndex(int index) { m_Index = index; }
  float GetCoefficient() const { return m_Coefficient; }
  void SetCoefficient(float coefficient) {
    m_Coefficient = coefficient > 0.0f ? (coefficient < 1.0f ? coefficient : 1.0f) : 0.0f;
  }

  bool operator==(const CPathLocation& o) const {
    return m_Index == o.m_Index && m_Coefficient == o.m_Coefficient;
  }
  bool operator!=(const CPathLocation& o) const { return !(*this == o); }

 private:
  int m_Index = 1;
  float m_Coefficient = 0.0f;
};

class CPath {
 public:
  using Vec = wz::misc::Vector<float>;

  class CPoint {
   public:
    CPoint(float x, float y) : m_Position(x, y) {}
    explicit CPoint(const Vec& position) : m_Position(position) {}
    virtual ~CPoint() = default;
    CPoint(const CPoint&) = default;
    CPoint& operator=(const CPoint&) = default;

    virtual void Move(const Vec& v) { m_Position += v; }
    // "x" and "y".
    virtual void Load(const wz::core::CSettingsGroup& element);

    const Vec& GetPosition() const { return m_Position; }
    void SetPosition(const Vec& position) { m_Position = position; }

   protected:
    Vec m_Position;
  };

  class CPathPoint : public CPoint {
   public:
    CPathPoint(float x, float y) : CPoint(x, y), m_First(x, y), m_Second(x, y) {}
    explicit CPathPoint(const Vec& position) : CPoint(position), m_First(position), m_Second(position) {}
    CPathPoint(const CPathPoint&) = default;
    CPathPoint& operator=(const CPathPoint&) = default;

    // Moves the point and both handles.
    void Move(const Vec& v) override;
    // "x", "y", "line"; the first child "first" is the first handle, the first child "second" the
    // second, whatever their order; a handle without its element stays where it was.
    void Load(const wz::core::CSettingsGroup& element) override;

    // The handle on the side of the segment that ends here, and on the side of the one that starts here.
    CPoint& GetFirst() { return m_First; }
    const CPoint& GetFirst() const { return m_First; }
    CPoint& GetSecond() { return m_Second; }
    const CPoint& GetSecond() const { return m_Second; }
    void SetFirst(const Vec& v) { m_First.SetPosition(v); }
    void SetSecond(const Vec& v) { m_Second.SetPosition(v); }
    // Set: the segment ending here is a straight line.
    bool IsLine() const { return m_Line; }
    void SetLine(bool line) { m_Line = line; }
    float GetSegmentLength() const { return m_SegmentLength; }
    // Caches the length of the segment that ends here (starting at `previous`).
    float UpdateSegmentLength(const CPathPoint& previous);

   private:
    CPoint m_First;
    CPoint m_Second;
    bool m_Line = false;
    float m_SegmentLength = 0.0f;
  };

  using Points = std::vector<CPathPoint>;

  // An empty path with a fresh id.
  CPath();
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;
  // Copies everything, the id included.
  void Assign(const CPath& other);

  int GetId() const { return m_Id; }
  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  bool IsLock() const { return m_Lock; }
  void SetLock(bool lock) { m_Lock = lock; }
  bool IsEvenDistribution() const { return m_EvenDistribution; }
  void SetEvenDistribution(bool even) { m_EvenDistribution = even; }
  Points& GetPoints() { return m_Points; }
  const Points& GetPoints() const { return m_Points; }
  // The closed length when locked (or empty), else without the closing segment.
  float GetTotalLength() const;

  // Appends the points of a path element (its children "point"; its own name is not examined)
  // and reads its id, name and flags; a larger id raises the process-wide id counter.
  void Load(const wz::core::CSettingsGroup& element);
  // Writes a "path" child element of `parent`.
  void Save(wz::misc::CXmlElement& parent) const;

  // Location order: segments 1, 2, ..., n - 1 then 0; within a segment by coefficient.
  static bool IsLater(const CPathLocation& a, const CPathLocation& b);
  static bool IsEarlier(const CPathLocation& a, const CPathLocation& b);

  Vec GetPoint(const CPathLocation& location) const;
  int GetPrevIndex(int index) const;
  int GetNextIndex(int index) const;
  void UpdateLengths();
  // Recomputes segment `index` and adjusts the total; ignored for an index outside 0..n - 1.
  void UpdateLength(int index);
  // The length along the path between two locations, measured forward from the earlier.
  float GetDistance(const CPathLocation& a, const CPathLocation& b) const;
  // The location at `distance` from the start, wrapped into the path's length.
  CPathLocation GetLocationAtDistance(float distance) const;
  // The location at fraction k of the way from `from` to `to` (the shorter way around a closed path).
  CPathLocation InterpolateLocation(const CPathLocation& from, const CPathLocation& to, float k) const;
  // The location nearest to a point of the plane; on a closed path the closing segment is index n.
  CPathLocation FindNearestPoint(const Vec& q) const;

  // Appends a point whose new segment and the closing segment start as gentle curves.
  CPathPoint& AddPoint(const Vec& position);
  // Splits the segment that ends at the point with `at`'s position; null for an empty path and
  // for a position no point of the path has.
  CPathPoint* InsertPoint(const CPathPoint& at, float fraction);
  // Deletes the given point and returns its successor (or the new last point if it was last);
  // null if the point is not on this path or none remain.
  CPathPoint* RemovePoint(const CPathPoint* point);
  // Moves every point with its handles (lengths are kept).
  void Move(const Vec& v);
  // The first point that owns this handle object, or null.
  CPathPoint* FindPointByHandle(const CPoint* handle);

  static Vec BezierPoint(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& p3, float t);

 private:
  const CPathPoint& At(int index) const;
  // Length between two coefficients of one segment (ca <= cb).
  float SegmentPartLength(int index, float ca, float cb) const;

  Points m_Points;
  int m_Id = 0;
  std::wstring m_Name;
  bool m_EvenDistribution = false;
  bool m_Lock = false;
  float m_TotalLength = 0.0f;
};

}  // namespace q5
