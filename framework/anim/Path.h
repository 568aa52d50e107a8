#pragma once
// The curve clip objects follow: points joined by cubic Bezier segments, closed into a ring or
// open. Points are stored in the coordinates of a frame (a Location: local (u, v) is that place
// of the frame's quad, turned by its angle), so moving, turning or distorting the frame carries
// the curve along. Edits in absolute terms (AddAbsPoint, InsertPoint, SetPoint, SetClosed) end by
// fitting the frame to the curve's bounding box (Normalize); AddLocalPoint and DeletePoint keep it.
//
// A coefficient is arc length divided by the whole curve's length, so the end is 1 (at the
// first point again on a closed path). Each segment caches 15 samples at t = 1/16 .. 15/16 and the
// chord lengths up to them, measured when it was calculated; both directions of the mapping walk
// these chords, and only GetPosByCoef's final position evaluates the curve. The absolute places of
// the samples and the segment's ends, and the box around them, are kept beside them and recomputed
// only after the frame changes; GetCoefByPos walks only the segments whose box lies within reach
// of its answer. So a point changed in place (not through SetPoint) counts for GetCoefByPos once
// its segments are calculated again.
//
// Degenerate input gives finite answers: a point with a coordinate that is not a finite number, or
// an absolute one beyond +-1e9 (where a float keeps no pixel), is refused; a path or a segment of length 0 (or one too long for a float) maps every coefficient
// to the segment's start and every position to 0; a path without points has an empty bounding
// rectangle at (0, 0). Nothing is logged. Owned by value by its path object; main thread only.

#include <list>

#include "framework/base/Color.h"
#include "framework/core/GenericIterator.h"
#include "framework/core/Location.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"

namespace wz::graphics {
class CRenderer;
}  // namespace wz::graphics

namespace wz::misc::anim {

class CPath {
 public:
  struct Point {
    Vector<float> Pos;
    // 0 shapes the segment leaving the point, 1 the segment arriving at it.
    Vector<float> ControlPoints[2];
  };

  struct Segment {
    static constexpr int kSamples = 15;
    Point* Start = nullptr;
    Point* End = nullptr;
    Vector<float> Samples[kSamples];  // local coordinates, at t = (i + 1) / 16
    float Lengths[kSamples] = {};     // along the chords from Start to each sample
    float Length = 0.0f;              // 16 chords

   private:
    friend class CPath;
    // Samples and Lengths from the four points carried to absolute coordinates through `frame`.
    void Calculate(const Location& frame, unsigned frameVersion);
    // The samples and the ends in absolute coordinates, as of frame version m_AbsVersion, and
    // the box around them.
    void BoxSamples() const;
    mutable Vector<float> m_AbsSamples[kSamples];
    mutable Vector<float> m_AbsStart;
    mutable Vector<float> m_AbsEnd;
    mutable Vector<float> m_AbsLow;
    mutable Vector<float> m_AbsHigh;
    mutable unsigned m_AbsVersion = 0;
  };

  using Points = std::list<Point>;
  using Segments = std::list<Segment>;

  // Closed, no points, the unit frame (local and absolute coordinates agree).
  CPath();
  // The closed flag, the total length and the frame, then the points through AddLocalPoint (so
  // a point outside the unit square is not copied).
  CPath(const CPath& other);
  CPath& operator=(const CPath& other);

  // Appends a point given in absolute coordinates; from the second point on, links it and
  // normalises. Null when a coordinate is not finite or out of range.
  Point* AddAbsPoint(const Vector<float>& pos, const Vector<float>& control0, const Vector<float>& control1);
  // Appends a point in local coordinates without normalising; null unless its Pos lies in the
  // unit square (edges included) and every coordinate is finite and in range.
  Point* AddLocalPoint(const Point& point);
  // Splits the curve at the coefficient: a point without handles on the curve there, the
  // neighbours' handles shortened to keep the shape. The last point, unchanged, when the
  // coefficient lies beyond every segment; null without points.
  Point* InsertPoint(float coef);
  // Removes the point and rebuilds the segments around the gap (without normalising).
  void DeletePoint(Point* point);
  // Replaces the point's place and handles (given in local or absolute coordinates) and
  // normalises. Nothing for a value with a coordinate that is not finite or out of range.
  void SetPoint(Point* point, const Point& value, bool local);
  // Adds or removes the closing segment and normalises.
  void SetClosed(bool closed);
  bool IsClosed() const { return m_Closed; }

  // The absolute place of the coefficient (limited to 0..1); (-1, -1) without segments.
  Vector<float> GetPosByCoef(float coef) const;
  // The coefficient of the curve's point nearest to pos; `offset` leads from pos to it. 0
  // without points (offset untouched), and 0 with the offset (0, 0) for a pos that is not finite.
  float GetCoefByPos(const Vector<float>& pos, Vector<float>& offset) const;
  // Segment containing the point at arc length coef * total (the first one reaching it); null
  // past the end.
  Segment* GetSegmentByCoef(float coef);
  Segment* GetSegmentByPos(const Vector<float>& pos, Vector<float>& offset);
  // The end nearer to pos of the segment nearest to it; offset = pos - that point.
  Point* GetPointByPos(const Vector<float>& pos, Vector<float>& offset);

  // Nothing is recalculated: the samples move with the frame, the lengths stay.
  void SetLocation(const Location& location);
  const Location& GetLocation() const { return m_Location; }
  // Around the first point and every segment's ends and samples (handles do not count).
  Rect<float> GetBoundRect() const;

  int EnumPoints() const { return static_cast<int>(m_Points.size()); }
  int GetPointNum(const Point* point) const;
  Point* GetPoint(int index);
  CGenericIterator<Points> GetPoints() { return CGenericIterator<Points>(m_Points); }
  CConstGenericIterator<Points> GetPoints() const { return CConstGenericIterator<Points>(m_Points); }
  int EnumSegments() const { return static_cast<int>(m_Segments.size()); }
  int GetSegmentNum(const Segment* segment) const;
  Segment* GetSegment(int index);
  CGenericIterator<Segments> GetSegments() { return CGenericIterator<Segments>(m_Segments); }
  CConstGenericIterator<Segments> GetSegments() const { return CConstGenericIterator<Segments>(m_Segments); }

  // 16 lines per segment through its samples; a 4 x 4 square outline around every point.
  void Draw(wz::graphics::CRenderer& renderer, const wz::graphics::Color& color) const;

  // Local and absolute coordinates through the frame.
  Vector<float> ToAbs(const Vector<float>& local) const { return m_Location.GetAbsPos(local); }
  Vector<float> ToLocal(const Vector<float>& abs) const { return m_Location.GetPolyPos(abs); }

 private:
  // `given` in local coordinates; false when a coordinate is not finite in either form or the
  // absolute one lies beyond the usable range.
  bool ToUsableLocal(const Point& given, bool local, Point& out) const;
  // The segment's samples in absolute coordinates of the present frame.
  const Vector<float>* AbsSamples(const Segment& segment) const;
  // From pos to the box around the segment's samples and ends.
  float BoxDistance(const Segment& segment, const Vector<float>& pos) const;
  Vector<float> SegmentPos(const Segment& segment, float t) const;
  Segment& AppendSegment(Point* start, Point* end);
  // After a point was appended: the closing segment goes, the new point's segment (and a new
  // closing one) come.
  void LinkLastPoint();
  // The segments again as point i to i + 1 (and the last to the first when closed); those whose
  // ends did not change keep their samples.
  void RebuildSegments();
  void CalcLength();
  void Normalize();
  // The total length when it is a usable divisor; 0 otherwise.
  float UsableLength() const;

  Points m_Points;
  Segments m_Segments;
  bool m_Closed = true;
  float m_Length = 0.0f;
  Location m_Location;
  unsigned m_FrameVersion = 1;
};

}  // namespace wz::misc::anim
