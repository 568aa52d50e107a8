/*
 * Exercises CPath and CPathLocation: how a location is clamped and ordered, how lengths, distances
 * and positions are computed along lines and curves, how points are edited, and how a path is
 * loaded from XML and saved. A location is a segment index with a coefficient from 0 to 1; index i
 * names the segment that ends at point i, so index 0 is the closing segment from the last point
 * back to point 0, and the path starts at (1, 0). The geometry tests mostly build straight paths
 * with whole-number lengths through BuildLines, then compare through the two Expect helpers. The
 * XML tests parse and write through ParsedXml and WrittenText.
 */
#include "game/level/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "tests/level/AnimationTestSupport.h"

namespace {

using q5::CPath;
using q5::CPathLocation;
using Vec = CPath::Vec;
using q5::test::ParsedXml;
using q5::test::WrittenText;

// NaN and the infinities go in as coefficients and distances; a result has to be a defined
// location, so these values must not travel on into the arithmetic.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A path through the points, every segment a straight line.
void BuildLines(CPath& path, const std::vector<Vec>& points, bool lock) {
  // Points are appended, so the path passed in has to be empty for the expected lengths to hold.
  for (const Vec& p : points) path.AddPoint(p);
  for (CPath::CPathPoint& p : path.GetPoints()) p.SetLine(true);
  path.SetLock(lock);
  // Brings the stored lengths in line with the line flags and the lock, which were set after
  // AddPoint had measured the segments.
  path.UpdateLengths();
}

// Segments 1 and 2 are 100 long each and the closing diagonal is 141.42, so the total is 200 open
// and 341.42 locked.
const std::vector<Vec> kCorner = {Vec(0, 0), Vec(100, 0), Vec(100, 100)};
// Four sides of 100: 300 open and 400 locked, the closing side running from (0, 100) down to (0,
// 0).
const std::vector<Vec> kSquare = {Vec(0, 0), Vec(100, 0), Vec(100, 100), Vec(0, 100)};

// The index is compared exactly, so a location on a point has to come back in the expected one of
// its two spellings: (3, 0) passes where (2, 1) would fail, although both name the same place.
void ExpectLocation(const CPathLocation& actual, int index, float coefficient, const std::string& what) {
  EXPECT_EQ(actual.GetIndex(), index) << what;
  EXPECT_NEAR(actual.GetCoefficient(), coefficient, 1e-4f) << what;
}

// The default tolerance of 0.001 also covers the rounding of saved coordinates, which are written
// with three decimals.
void ExpectNear(const Vec& actual, const Vec& expected, const std::string& what, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
  EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
}

// ---------------------------------------------------------------------------------------------
// Locations

TEST(PathLocation, CoefficientsAreClampedIntoTheUnitRange) {
  // Out-of-range values go to the nearer end. NaN has no nearer end and becomes 0; since each
  // comparison with NaN is false, a plain pair of range checks would let it through.
  struct Case {
    float set;
    float expected;
  } cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.25f, 0.25f}, {kNaN, 0.0f}, {-kInf, 0.0f}, {kInf, 1.0f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    // The constructor and the setter are separate ways in, so both have to clamp.
    EXPECT_EQ(CPathLocation(3, c.set).GetCoefficient(), c.expected) << c.set;
    CPathLocation l;
    l.SetCoefficient(c.set);
    EXPECT_EQ(l.GetCoefficient(), c.expected) << c.set;
  }
  // A default location is the start of the path: segment 1 at coefficient 0, not index 0, which
  // would be the closing segment.
  EXPECT_EQ(CPathLocation(), CPathLocation(1, 0.0f));
}

// Locations are ordered by index and then by coefficient, except that index 0 ranks last. So (0,
// 0) is later than (5, 1), and within the closing segment (0, 0.5) is still later than (0, 0.25).
// Equal locations are neither later nor earlier.
TEST(PathLocation, TheClosingSegmentComesAfterEveryOtherIndex) {
  struct Case {
    CPathLocation a, b;
    bool later;
  } cases[] = {
      {{0, 0.0f}, {5, 1.0f}, true},   {{5, 1.0f}, {0, 0.0f}, false}, {{2, 0.0f}, {1, 0.9f}, true},
      {{1, 0.5f}, {1, 0.25f}, true},  {{1, 0.25f}, {1, 0.5f}, false}, {{1, 0.5f}, {1, 0.5f}, false},
      {{0, 0.5f}, {0, 0.25f}, true},  {{7, 0.0f}, {3, 0.0f}, true},
  };
  for (const Case& c : cases) {
    const std::string what = "(" + std::to_string(c.a.GetIndex()) + ", " + std::to_string(c.a.GetCoefficient()) +
                             ") vs (" + std::to_string(c.b.GetIndex()) + ", " +
                             std::to_string(c.b.GetCoefficient()) + ")";
    EXPECT_EQ(CPath::IsLater(c.a, c.b), c.later) << what;
    // IsEarlier with swapped arguments must agree with IsLater in each case, equal locations
    // included.
    EXPECT_EQ(CPath::IsEarlier(c.b, c.a), c.later) << what;
  }
}

// ---------------------------------------------------------------------------------------------
// Lengths, distances, locations

TEST(Path, OpenPathsLeaveOutTheClosingSegment) {
  struct Case {
    bool lock;
    float length;
  } cases[] = {{false, 200.0f}, {true, 341.42f}};
  for (const Case& c : cases) {
    CPath path;
    BuildLines(path, kCorner, c.lock);
    EXPECT_NEAR(path.GetTotalLength(), c.length, 0.01f) << "lock " << c.lock;
    // The closing segment is measured on an open path too; the lock decides just whether it counts
    // in the total. GetDistance on an open path relies on this length.
    EXPECT_NEAR(path.GetPoints()[0].GetSegmentLength(), 141.42f, 0.01f);
  }
}

// The distance does not depend on the argument order, and the closing segment counts even on an
// open path. From (2, 0.5) to (0, 0.5) it is the second half of segment 2, 50, plus half the
// diagonal, 70.711. From (1, 0) to (0, 1) it is the full round of 341.421, not 0.
TEST(Path, DistancesAreMeasuredForwardFromTheEarlierLocation) {
  CPath path;
  BuildLines(path, kCorner, false);
  struct Case {
    CPathLocation a, b;
    float distance;
  } cases[] = {
      {{1, 0.5f}, {2, 0.5f}, 100.0f}, {{1, 0.25f}, {1, 0.75f}, 50.0f}, {{1, 0.0f}, {1, 0.0f}, 0.0f},
      {{1, 0.0f}, {2, 1.0f}, 200.0f}, {{2, 0.5f}, {0, 0.5f}, 50.0f + 70.711f}, {{1, 0.0f}, {0, 1.0f}, 341.421f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(path.GetDistance(c.a, c.b), c.distance, 0.01f) << c.a.GetIndex() << " -> " << c.b.GetIndex();
    EXPECT_NEAR(path.GetDistance(c.b, c.a), c.distance, 0.01f) << c.b.GetIndex() << " -> " << c.a.GetIndex();
  }
}

TEST(Path, CurvedDistancesFollowTheChords) {
  // One curve: the closing segment of two points is the way back, so length halves are equal.
  CPath path;
  path.AddPoint(Vec(0, 0));
  path.AddPoint(Vec(100, 0));
  // The length is stored with the point that ends the segment, here point 1, and is ready right
  // after AddPoint.
  const float segment = path.GetPoints()[1].GetSegmentLength();
  EXPECT_NEAR(path.GetDistance(CPathLocation(1, 0.0f), CPathLocation(1, 1.0f)), segment, 1e-3f);
  // Parts on and off the sixteenths add up to the whole.
  const float a = path.GetDistance(CPathLocation(1, 0.0f), CPathLocation(1, 0.3f));
  // 0.3 lies between 4/16 and 5/16, so the split falls inside a chord; the two parts must share
  // that chord without a gap or an overlap.
  const float b = path.GetDistance(CPathLocation(1, 0.3f), CPathLocation(1, 1.0f));
  EXPECT_NEAR(a + b, segment, 1e-3f);
  EXPECT_NEAR(segment, 100.0f, 1e-3f);  // handles on the line: a straight curve
}

// A distance is reduced into the range from 0 up to the total length, on an open path as well.
// With a length of 200, 350 becomes 150, and -250 becomes -50 and then 150, which is the middle of
// segment 2.
TEST(Path, LocationsAtADistanceWrapIntoTheLength) {
  CPath path;
  BuildLines(path, kCorner, false);
  struct Case {
    float distance;
    int index;
    float coefficient;
  } cases[] = {{150.0f, 2, 0.5f}, {-50.0f, 2, 0.5f}, {0.0f, 1, 0.0f}, {30.0f, 1, 0.3f},
               {350.0f, 2, 0.5f}, {-250.0f, 2, 0.5f}, {75.0f, 1, 0.75f}};
  for (const Case& c : cases)
    ExpectLocation(path.GetLocationAtDistance(c.distance), c.index, c.coefficient, std::to_string(c.distance));
  // Counting back x from the start must give the same location as counting forward 200 - x.
  for (float x : {10.0f, 60.0f, 125.0f, 190.0f}) {
    const CPathLocation minus = path.GetLocationAtDistance(-x);
    ExpectLocation(path.GetLocationAtDistance(200.0f - x), minus.GetIndex(), minus.GetCoefficient(),
                   "L - " + std::to_string(x));
  }
}

TEST(Path, OnePointHasItsHandlesOnItAndNoLength) {
  // With a single point the closing segment runs from the point to itself, so locking adds no
  // length.
  for (bool lock : {false, true}) {
    CPath path;
    path.AddPoint(Vec(5, 7));
    path.SetLock(lock);
    const CPath::CPathPoint& p = path.GetPoints()[0];
    EXPECT_EQ(p.GetFirst().GetPosition(), Vec(5, 7));
    EXPECT_EQ(p.GetSecond().GetPosition(), Vec(5, 7));
    EXPECT_EQ(p.GetSegmentLength(), 0.0f);
    EXPECT_EQ(path.GetTotalLength(), 0.0f);
  }
}

// From (1, 0.5), 50 along the square, to (0, 0.5), 350 along it, the way is 300 forward or 100
// backward. The closed path takes the 100 backward, so halfway is 50 back, at the start (1, 0).
// The open path goes forward, so halfway is 50 + 150 = 200, which is (3, 0) at (100, 100).
TEST(Path, ClosedPathsInterpolateTheShorterWayRound) {
  struct Case {
    bool lock;
    int index;
    float coefficient;
    Vec point;
  } cases[] = {{true, 1, 0.0f, Vec(0, 0)}, {false, 3, 0.0f, Vec(100, 100)}};
  for (const Case& c : cases) {
    CPath path;
    BuildLines(path, kSquare, c.lock);
    const CPathLocation from(1, 0.5f), to(0, 0.5f);
    const CPathLocation half = path.InterpolateLocation(from, to, 0.5f);
    ExpectLocation(half, c.index, c.coefficient, c.lock ? "closed" : "open");
    ExpectNear(path.GetPoint(half), c.point, c.lock ? "closed" : "open");
    ExpectLocation(path.InterpolateLocation(from, to, 0.0f), 1, 0.5f, "k 0");
    if (c.lock) ExpectLocation(path.InterpolateLocation(from, to, 1.0f), 0, 0.5f, "k 1");
    // Only the closed path passes point 0 on the way, and does so at constant speed. (On the open
    // path the target lies on the closing segment, past its end: the way is followed to the end.)
    bool passedPointZero = false;
    // The steps end at k = 0.8. The open path is then at 50 + 240 = 290, still short of its length
    // of 300; at k = 0.85 it would be at 305 and the linear formula below would no longer apply.
    for (int step = 1; step < 17; ++step) {
      const float k = step / 20.0f;
      const CPathLocation l = path.InterpolateLocation(from, to, k);
      const float fromStart = path.GetDistance(CPathLocation(), l);
      if (c.lock) {
        // Backward from 50 at 100 units for the whole way: k = 0.25 gives 25, k = 0.5 gives 0, and
        // k = 0.75 has crossed point 0 and gives 400 - 25 = 375, on the closing segment.
        const float expected = k <= 0.5f ? 50.0f - 100.0f * k : 400.0f - (100.0f * k - 50.0f);
        EXPECT_NEAR(fromStart, std::fmod(expected, 400.0f), 0.01f) << k;
        if (l.GetIndex() == 0) passedPointZero = true;
      } else {
        EXPECT_NEAR(fromStart, 50.0f + 300.0f * k, 0.01f) << k;
        EXPECT_NE(l.GetIndex(), 0) << k;
      }
    }
    EXPECT_EQ(passedPointZero, c.lock);
  }
}

// On the closed square the nearest point can lie on the closing segment, which FindNearestPoint
// numbers 4 and not 0; GetPoint takes 4 as the same segment. A location from here therefore cannot
// be compared by index with one that uses 0.
TEST(Path, NearestLocations) {
  struct Case {
    bool lock;
    Vec q;
    int index;
    float coefficient;
    Vec point;
  } cases[] = {
      {true, Vec(-10, 50), 4, 0.5f, Vec(0, 50)},     // the closing segment keeps the number n
      {false, Vec(150, 30), 2, 0.3f, Vec(100, 30)},  //
      {false, Vec(30, -5), 1, 0.3f, Vec(30, 0)},     //
      {false, Vec(-20, -20), 1, 0.0f, Vec(0, 0)},    // nearest to the start
  };
  for (const Case& c : cases) {
    CPath path;
    BuildLines(path, kSquare, c.lock);
    const CPathLocation l = path.FindNearestPoint(c.q);
    ExpectLocation(l, c.index, c.coefficient, std::to_string(c.q.X) + ", " + std::to_string(c.q.Y));
    ExpectNear(path.GetPoint(l), c.point, "point");
  }
}

// GetPoint reduces the index modulo the point count: with four points, 4 and -4 mean segment 0, -1
// and -5 mean segment 3. GetPrevIndex and GetNextIndex reduce negative indices the same way, but
// for an index past the end the previous one is simply one less, as with 4 giving 3, and the next
// is 0. The int limits check that nothing overflows on the way.
TEST(Path, IndicesAreReducedIntoThePointList) {
  CPath path;
  BuildLines(path, kSquare, true);
  struct Case {
    int index;
    int prev, next;
    Vec point;  // at coefficient 0.5
  } cases[] = {
      {0, 3, 1, Vec(0, 50)},   {1, 0, 2, Vec(50, 0)},    {3, 2, 0, Vec(50, 100)},
      {4, 3, 0, Vec(0, 50)},   {-1, 2, 0, Vec(50, 100)}, {-4, 3, 1, Vec(0, 50)},
      {-5, 2, 0, Vec(50, 100)}, {std::numeric_limits<int>::min(), 3, 1, Vec(0, 50)},
      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1, 0, Vec(50, 100)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path.GetPrevIndex(c.index), c.prev) << c.index;
    EXPECT_EQ(path.GetNextIndex(c.index), c.next) << c.index;
    ExpectNear(path.GetPoint(CPathLocation(c.index, 0.5f)), c.point, std::to_string(c.index));
  }
  // Without points there is nothing to reduce by, so both neighbours are 0, which is not a valid
  // index into the empty list.
  CPath empty;
  EXPECT_EQ(empty.GetPrevIndex(3), 0);
  EXPECT_EQ(empty.GetNextIndex(3), 0);
}

// A path without points, or whose points all coincide (as a level file may hold), has no length
// to walk: the location operations answer the start and never divide by zero or loop.
TEST(Path, PathsWithoutLengthAnswerTheStart) {
  CPath empty;
  CPath coincident;
  for (int i = 0; i < 3; ++i) coincident.AddPoint(Vec(5, 5));
  // Locking brings the closing segment into the total, and that must still be 0 when the points
  // coincide.
  CPath coincidentLocked;
  coincidentLocked.Assign(coincident);
  coincidentLocked.SetLock(true);
  struct Case {
    const CPath* path;
    const char* name;
    Vec point;
  } cases[] = {{&empty, "empty", Vec(0, 0)},
               {&coincident, "coincident", Vec(5, 5)},
               {&coincidentLocked, "locked", Vec(5, 5)}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.path->GetTotalLength(), 0.0f) << c.name;
    // Wrapping a distance into a length of 0 would be a division by zero, so even finite distances
    // need the early answer.
    for (float x : {0.0f, 10.0f, -10.0f, kNaN, kInf}) ExpectLocation(c.path->GetLocationAtDistance(x), 1, 0.0f, c.name);
    ExpectLocation(c.path->InterpolateLocation(CPathLocation(1, 0.2f), CPathLocation(2, 0.7f), 0.5f), 1, 0.0f, c.name);
    EXPECT_NEAR(c.path->GetDistance(CPathLocation(1, 0.2f), CPathLocation(0, 0.7f)), 0.0f, 1e-4f) << c.name;
    ExpectNear(c.path->GetPoint(CPathLocation(2, 0.5f)), c.point, c.name);
    ExpectLocation(c.path->FindNearestPoint(Vec(40, 40)), 1, 0.0f, c.name);
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST(Path, AddPointSetsHandlesFortyUnitsAlongTheNeighbours) {
  // With two points, each is both the previous and the next neighbour of the other. Both handles
  // of a point therefore lie in the same direction, 40 units towards the other point: (40, 0) for
  // the first and (60, 0) for the second. The first point's handles are set anew when the second
  // arrives.
  CPath path;
  path.AddPoint(Vec(0, 0));
  CPath::CPathPoint& added = path.AddPoint(Vec(100, 0));
  // The returned reference is the stored point itself, so a caller can change the path through it.
  EXPECT_EQ(&added, &path.GetPoints()[1]);
  const CPath::CPathPoint& first = path.GetPoints()[0];
  EXPECT_EQ(added.GetFirst().GetPosition(), Vec(60, 0));
  EXPECT_EQ(added.GetSecond().GetPosition(), Vec(60, 0));
  EXPECT_EQ(first.GetFirst().GetPosition(), Vec(40, 0));
  EXPECT_EQ(first.GetSecond().GetPosition(), Vec(40, 0));
  EXPECT_NEAR(path.GetTotalLength(), 100.0f, 1e-3f);
}

// The answer is the point that moves into the freed place: removing 1 of 3 gives the former point
// 2, now at index 1. Removing the last point gives the new last one rather than wrapping to the
// start, and removing the sole point gives null.
TEST(Path, RemovePointAnswersTheFollowingPoint) {
  struct Case {
    int remove;  // -1: a point of another path
    int points;  // before removal
    int answer;  // index after removal, -1 for null
  } cases[] = {{0, 3, 0}, {1, 3, 1}, {2, 3, 1}, {0, 1, -1}, {-1, 3, -1}};
  for (const Case& c : cases) {
    CPath path;
    for (int i = 0; i < c.points; ++i) path.AddPoint(Vec(static_cast<float>(i * 10), 0));
    CPath other;
    // This point has the same position as point 0 of the path and is still refused, so RemovePoint
    // goes by address, whereas InsertPoint goes by position.
    other.AddPoint(Vec(0, 0));
    const CPath::CPathPoint* target = c.remove < 0 ? &other.GetPoints()[0] : &path.GetPoints()[c.remove];
    const std::size_t before = path.GetPoints().size();
    CPath::CPathPoint* answer = path.RemovePoint(target);
    if (c.answer < 0)
      EXPECT_EQ(answer, nullptr) << c.remove;
    else
      EXPECT_EQ(answer, &path.GetPoints()[c.answer]) << c.remove;
    EXPECT_EQ(path.GetPoints().size(), c.remove < 0 ? before : before - 1) << c.remove;
  }
  CPath empty;
  CPath::CPathPoint stray(1, 1);
  EXPECT_EQ(empty.RemovePoint(&stray), nullptr);
}

TEST(Path, RemovalRecomputesTheLengths) {
  CPath path;
  BuildLines(path, kSquare, true);
  // Without (0, 100) the square becomes the corner path, whose closing segment is now the diagonal
  // of 141.421.
  path.RemovePoint(&path.GetPoints()[3]);
  EXPECT_NEAR(path.GetTotalLength(), 200.0f + 141.421f, 0.01f);
}

// The new point takes the index of the point passed in, which moves up by one. It lies on the
// segment at the given coefficient, here (50, 0), with handles 40 units towards either neighbour:
// (10, 0) and (90, 0).
TEST(Path, InsertPointSplitsTheSegmentEndingAtThePoint) {
  CPath path;
  BuildLines(path, kCorner, false);
  CPath::CPathPoint* inserted = path.InsertPoint(path.GetPoints()[1], 0.5f);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted, &path.GetPoints()[1]);
  EXPECT_EQ(path.GetPoints().size(), 4u);
  ExpectNear(inserted->GetPosition(), Vec(50, 0), "position");
  ExpectNear(inserted->GetFirst().GetPosition(), Vec(10, 0), "first handle");
  ExpectNear(inserted->GetSecond().GetPosition(), Vec(90, 0), "second handle");
  EXPECT_NEAR(path.GetTotalLength(), 200.0f, 0.01f);

  // At point 0 the closing segment is split, the last point being the previous one.
  CPath closed;
  BuildLines(closed, kCorner, true);
  CPath::CPathPoint* atStart = closed.InsertPoint(closed.GetPoints()[0], 0.5f);
  ASSERT_NE(atStart, nullptr);
  // The new point becomes point 0, so the path now starts at (50, 50) and locations held from
  // before mean other places.
  EXPECT_EQ(atStart, &closed.GetPoints()[0]);
  ExpectNear(atStart->GetPosition(), Vec(50, 50), "closing segment");
}

TEST(Path, InsertPointRefusesPointsThePathDoesNotHave) {
  CPath empty;
  // This position equals that of point 1 of the corner path, which makes the last call succeed;
  // the empty path has no such point and answers null.
  const CPath::CPathPoint stray(100, 0);
  EXPECT_EQ(empty.InsertPoint(stray, 0.5f), nullptr);
  CPath path;
  BuildLines(path, kCorner, false);
  const CPath::CPathPoint elsewhere(7, 7);
  EXPECT_EQ(path.InsertPoint(elsewhere, 0.5f), nullptr);
  EXPECT_EQ(path.GetPoints().size(), 3u);
  // A point of another path at a position this path has is found by its position.
  EXPECT_NE(path.InsertPoint(stray, 0.5f), nullptr);
}

TEST(Path, MoveTranslatesPointsAndHandlesAndKeepsLengths) {
  CPath path;
  path.AddPoint(Vec(0, 0));
  path.AddPoint(Vec(100, 0));
  const float length = path.GetTotalLength();
  path.Move(Vec(5, -5));
  EXPECT_EQ(path.GetPoints()[1].GetPosition(), Vec(105, -5));
  EXPECT_EQ(path.GetPoints()[1].GetFirst().GetPosition(), Vec(65, -5));
  EXPECT_EQ(path.GetPoints()[0].GetSecond().GetPosition(), Vec(45, -5));
  // Shifting all points and handles alike leaves the lengths as they were, so the total is
  // compared exactly.
  EXPECT_EQ(path.GetTotalLength(), length);
  EXPECT_EQ(path.FindPointByHandle(&path.GetPoints()[1].GetSecond()), &path.GetPoints()[1]);
  EXPECT_EQ(path.FindPointByHandle(&path.GetPoints()[0].GetFirst()), &path.GetPoints()[0]);
  // FindPointByHandle looks for one of the two handles; the point itself is not a match.
  EXPECT_EQ(path.FindPointByHandle(&path.GetPoints()[0]), nullptr);
}

TEST(Path, UpdateLengthAdjustsTheTotalByOneSegment) {
  CPath path;
  BuildLines(path, kCorner, true);
  // Segment 2 now measures 200 instead of 100, and the diagonal from (100, 200) to the origin
  // 223.607 instead of 141.421. Moving a point affects the segments on both sides of it, so both
  // need an update.
  path.GetPoints()[2].SetPosition(Vec(100, 200));
  path.UpdateLength(2);
  EXPECT_NEAR(path.GetPoints()[2].GetSegmentLength(), 200.0f, 1e-3f);
  // The closing segment still has its old length until it is updated too.
  EXPECT_NEAR(path.GetTotalLength(), 100.0f + 200.0f + 141.421f, 0.01f);
  // Indices outside the point list are ignored and leave the total unchanged.
  for (int ignored : {-1, 3, 100}) path.UpdateLength(ignored);
  EXPECT_NEAR(path.GetTotalLength(), 100.0f + 200.0f + 141.421f, 0.01f);
  path.UpdateLengths();
  EXPECT_NEAR(path.GetTotalLength(), 100.0f + 200.0f + 223.607f, 0.01f);
}

TEST(Path, AssignCopiesEverythingWithTheId) {
  CPath source;
  BuildLines(source, kCorner, true);
  source.SetName(L"river");
  source.SetEvenDistribution(true);
  CPath copy;
  EXPECT_NE(copy.GetId(), source.GetId());
  copy.Assign(source);
  // The id is copied as well, so the two paths share one and can no longer be told apart by it.
  EXPECT_EQ(copy.GetId(), source.GetId());
  EXPECT_EQ(copy.GetName(), L"river");
  EXPECT_TRUE(copy.IsLock());
  EXPECT_TRUE(copy.IsEvenDistribution());
  EXPECT_EQ(copy.GetPoints().size(), 3u);
  EXPECT_EQ(copy.GetTotalLength(), source.GetTotalLength());
}

// ---------------------------------------------------------------------------------------------
// XML

TEST(PathXml, LockAndEvenDistributionFlags) {
  // The two attributes are read by different rules: lock accepts "1" or "true", even_distribution
  // just "true". Case matters, and on a new path other texts leave the flag false.
  struct Case {
    const char* attributes;
    bool lock, even;
  } cases[] = {
      {"lock=\"1\"", true, false},          {"lock=\"true\"", true, false},
      {"lock=\"0\"", false, false},         {"lock=\"2\"", false, false},
      {"lock=\"yes\"", false, false},       {"lock=\"\"", false, false},
      {"even_distribution=\"1\"", false, false}, {"even_distribution=\"true\"", false, true},
      {"lock=\"TRUE\" even_distribution=\"True\"", false, false},
  };
  for (const Case& c : cases) {
    ParsedXml xml(std::string("<path ") + c.attributes + " />");
    ASSERT_TRUE(xml.IsOk()) << c.attributes;
    CPath path;
    path.Load(xml.Element());
    EXPECT_EQ(path.IsLock(), c.lock) << c.attributes;
    EXPECT_EQ(path.IsEvenDistribution(), c.even) << c.attributes;
  }
  // Absent attributes keep the flags.
  ParsedXml bare("<path />");
  CPath path;
  path.SetLock(true);
  path.SetEvenDistribution(true);
  path.Load(bare.Element());
  EXPECT_TRUE(path.IsLock());
  EXPECT_TRUE(path.IsEvenDistribution());
}

// Order does not matter, a repeated name counts the first time, and other child names are ignored.
// A missing handle or coordinate is 0, so a point at (10, 20) without handle elements has its
// handles at the origin, not on itself. The line value 3 counts as set.
TEST(PathXml, HandlesAreTakenByName) {
  struct Case {
    const char* children;
    Vec first, second;
  } cases[] = {
      {"<first x=\"1\" y=\"2\"/><second x=\"3\" y=\"4\"/>", Vec(1, 2), Vec(3, 4)},
      {"<second x=\"3\" y=\"4\"/><first x=\"1\" y=\"2\"/>", Vec(1, 2), Vec(3, 4)},
      {"<first x=\"1\" y=\"2\"/>", Vec(1, 2), Vec(0, 0)},
      {"<second x=\"3\" y=\"4\"/>", Vec(0, 0), Vec(3, 4)},
      {"<a x=\"5\"/><b y=\"6\"/><c x=\"9\" y=\"9\"/>", Vec(0, 0), Vec(0, 0)},
      {"<first x=\"5\"/><first x=\"7\" y=\"8\"/><second y=\"6\"/>", Vec(5, 0), Vec(0, 6)},
      {"", Vec(0, 0), Vec(0, 0)},
  };
  for (const Case& c : cases) {
    ParsedXml xml(std::string("<path><point x=\"10\" y=\"20\" line=\"3\">") + c.children + "</point></path>");
    ASSERT_TRUE(xml.IsOk()) << c.children;
    CPath path;
    path.Load(xml.Element());
    ASSERT_EQ(path.GetPoints().size(), 1u) << c.children;
    const CPath::CPathPoint& p = path.GetPoints()[0];
    EXPECT_EQ(p.GetPosition(), Vec(10, 20)) << c.children;
    EXPECT_TRUE(p.IsLine()) << c.children;
    EXPECT_EQ(p.GetFirst().GetPosition(), c.first) << c.children;
    EXPECT_EQ(p.GetSecond().GetPosition(), c.second) << c.children;
  }
}

// The name of the path element itself is not checked, while children count just when they are
// called point. With the dot skipped, one segment from (0, 0) to (30, 40) is left, 50 long.
TEST(PathXml, PointElementsAreAppendedAndMeasuredAndOthersAreNoPoints) {
  ParsedXml xml(
      "<anything name=\"river\"><point x=\"0\" y=\"0\" line=\"1\"/><dot x=\"5\" y=\"5\" line=\"1\"/>"
      "<point x=\"30\" y=\"40\" line=\"1\"/></anything>");
  CPath path;
  path.Load(xml.Element());
  EXPECT_EQ(path.GetName(), L"river");
  ASSERT_EQ(path.GetPoints().size(), 2u);
  EXPECT_NEAR(path.GetTotalLength(), 50.0f, 1e-4f);
  path.Load(xml.Element());  // appends
  EXPECT_EQ(path.GetPoints().size(), 4u);
}

// Each constructed path takes an id from a counter shared by the whole process, so the checks are
// relative to the first one. The loaded path uses up counter + 2 when constructed, before Load
// replaces its id with counter + 5 and moves the counter past it.
TEST(PathXml, LoadedIdsRaiseTheCounter) {
  CPath first;
  const int counter = first.GetId();
  CPath second;
  EXPECT_EQ(second.GetId(), counter + 1);
  ParsedXml raised("<path id=\"" + std::to_string(counter + 5) + "\"/>");
  CPath loaded;
  loaded.Load(raised.Element());
  EXPECT_EQ(loaded.GetId(), counter + 5);
  EXPECT_EQ(CPath().GetId(), counter + 6);
  // A smaller id is taken but leaves the counter alone (the loading path took counter + 7).
  ParsedXml lower("<path id=\"1\"/>");
  CPath low;
  low.Load(lower.Element());
  EXPECT_EQ(low.GetId(), 1);
  EXPECT_EQ(CPath().GetId(), counter + 8);
}

// An id at the top of the int range from a file: the next fresh id wraps around instead of
// overflowing.
TEST(PathXml, TheLargestIdLeavesRoomForTheNextPath) {
  // The counter keeps its wrapped value after this test, so fresh ids in later tests of the same
  // run may be negative.
  ParsedXml top("<path id=\"2147483647\"/>");
  CPath loaded;
  loaded.Load(top.Element());
  EXPECT_EQ(loaded.GetId(), std::numeric_limits<int>::max());
  EXPECT_EQ(CPath().GetId(), std::numeric_limits<int>::min());
  EXPECT_EQ(CPath().GetId(), std::numeric_limits<int>::min() + 1);
}

TEST(PathXml, SaveWritesFourLinesAPoint) {
  // Loading fixes the id at 5, which makes the expected text independent of how many paths were
  // built before.
  ParsedXml idFive("<path id=\"5\"/>");
  CPath path;
  path.Load(idFive.Element());
  // A path without points is written as one self-closing element, with its four attributes present
  // even at their defaults.
  EXPECT_EQ(WrittenText([&](wz::misc::CXmlElement& root) { path.Save(root); }),
            "<root >\n<path id=\"5\" name=\"\" lock=\"false\" even_distribution=\"false\" />\n</root>\n");

  path.SetName(L"a&b");
  path.SetLock(true);
  // Whole coordinates are written without decimals and others with three, as 2 and 1.500 show; the
  // ampersand in the name is escaped.
  CPath::CPathPoint& p = path.AddPoint(Vec(1.5f, 2.0f));
  p.SetLine(true);
  p.SetFirst(Vec(0, 0));
  p.SetSecond(Vec(3, -4.25f));
  EXPECT_EQ(WrittenText([&](wz::misc::CXmlElement& root) { path.Save(root); }),
            "<root >\n"
            "<path id=\"5\" name=\"a&amp;b\" lock=\"true\" even_distribution=\"false\" >\n"
            "<point x=\"1.500\" y=\"2\" line=\"1\" >\n"
            "<first x=\"0\" y=\"0\" />\n"
            "<second x=\"3\" y=\"-4.250\" />\n"
            "</point>\n"
            "</path>\n"
            "</root>\n");
}

TEST(PathXml, SavedPathsReadBackEqual) {
  CPath path;
  path.AddPoint(Vec(0, 0));
  path.AddPoint(Vec(100, 0.5f));
  path.AddPoint(Vec(-20.25f, 70));
  // Segment 1 is a line while the others stay curves, so the line flag is checked in both states
  // and the handles affect the length.
  path.GetPoints()[1].SetLine(true);
  path.SetName(L"Fluss \u00fc");
  path.SetLock(true);
  path.SetEvenDistribution(true);
  path.UpdateLengths();
  const std::string text = WrittenText([&](wz::misc::CXmlElement& root) { path.Save(root); });
  ParsedXml xml(text);
  ASSERT_TRUE(xml.IsOk()) << text;
  CPath back;
  // The written text has a root element around the path, so the path is the first child of the
  // parsed element.
  back.Load(xml.Element().GetFirstChild());
  EXPECT_EQ(back.GetId(), path.GetId());
  EXPECT_EQ(back.GetName(), path.GetName());
  EXPECT_EQ(back.IsLock(), path.IsLock());
  EXPECT_EQ(back.IsEvenDistribution(), path.IsEvenDistribution());
  ASSERT_EQ(back.GetPoints().size(), path.GetPoints().size());
  for (std::size_t i = 0; i < path.GetPoints().size(); ++i) {
    const CPath::CPathPoint& a = path.GetPoints()[i];
    const CPath::CPathPoint& b = back.GetPoints()[i];
    ExpectNear(b.GetPosition(), a.GetPosition(), "point " + std::to_string(i));
    ExpectNear(b.GetFirst().GetPosition(), a.GetFirst().GetPosition(), "first " + std::to_string(i));
    ExpectNear(b.GetSecond().GetPosition(), a.GetSecond().GetPosition(), "second " + std::to_string(i));
    EXPECT_EQ(b.IsLine(), a.IsLine()) << i;
  }
  // Handles are rounded to three decimals when saved, which may shift the curves slightly; hence a
  // wider tolerance than for single coordinates.
  EXPECT_NEAR(back.GetTotalLength(), path.GetTotalLength(), 0.01f);
}

}  // namespace
