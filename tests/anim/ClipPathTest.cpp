// The clip Bezier path: building, the frame fitted to the curve, the coefficient mappings in both
// directions, splitting, deleting, opening and copying, degenerate paths (coincident points,
// segments of length 0, no points), a fuzz of random edits with coincident, huge and non-number
// points, and the drawn lines read back from the offscreen device.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/anim/Path.h"
#include "framework/core/Geometry.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/graphics/RenderFixture.h"

namespace {

using wz::misc::Vector;
using wz::misc::anim::CPath;
using V = Vector<float>;

// Builds Bezier paths from absolute points, asks them to turn coefficients into positions and
// back, edits them and draws them. A coefficient is the share of the path's length walked from its
// first point, with length measured along 16 chords per segment. Points are stored local to a
// frame that is fitted to the curve unless the curve is flat, so the tests read them back through
// ToAbs. Edits must keep segments in step with points: one fewer than the points when open, as
// many when closed, none below two points.
CPath OpenPath(std::initializer_list<V> points) {
  CPath path;
  // A new path is closed, so it has to be opened explicitly.
  path.SetClosed(false);
  for (const V& p : points) wz::test::AddStraight(path, p);
  return path;
}

// Corners only: every handle on its point.
CPath CornerPath(bool closed, std::initializer_list<V> points) {
  CPath path;
  path.SetClosed(closed);
  // The second argument becomes handle 0, which shapes the segment leaving the point, and the
  // third becomes handle 1, which shapes the one arriving.
  for (const V& p : points) path.AddAbsPoint(p, p, p);
  return path;
}

// The index is not checked against the end, so it must be below the number of points.
V AbsPointAt(const CPath& path, int index) {
  auto it = path.GetPoints();
  for (int i = 0; i < index; ++i) it.Next();
  return path.ToAbs(it.Get().Pos);
}

// This sum is what a coefficient of 1 stands for; it is 0 for a path without segments.
float TotalLength(const CPath& path) {
  float total = 0.0f;
  for (auto it = path.GetSegments(); !it.IsEnd(); it.Next()) total += it.Get().Length;
  return total;
}

TEST(ClipPath, NewPathIsClosedAndTwoPointsMakeTwoSegmentsUntilOpened) {
  CPath path;
  EXPECT_TRUE(path.IsClosed());
  EXPECT_EQ(path.EnumSegments(), 0);
  path.AddAbsPoint(V(10, 10), V(10, 10), V(10, 10));
  EXPECT_EQ(path.EnumSegments(), 0);
  path.AddAbsPoint(V(50, 30), V(50, 30), V(50, 30));
  // A closed path of two points runs there and back: segment 0 from point 0 to point 1, segment 1
  // back to point 0.
  ASSERT_EQ(path.EnumSegments(), 2);
  EXPECT_EQ(path.GetSegment(1)->Start, path.GetPoint(1));
  EXPECT_EQ(path.GetSegment(1)->End, path.GetPoint(0));
  // Opening removes the closing segment and keeps the points, so closing again can restore it.
  path.SetClosed(false);
  EXPECT_FALSE(path.IsClosed());
  EXPECT_EQ(path.EnumSegments(), 1);
  path.SetClosed(true);
  EXPECT_EQ(path.EnumSegments(), 2);
  path.AddAbsPoint(V(90, 0), V(90, 0), V(90, 0));
  ASSERT_EQ(path.EnumSegments(), 3);
  // The closing segment has moved on: it now leaves from the new last point instead of point 1.
  EXPECT_EQ(path.GetSegment(2)->Start, path.GetPoint(2));
  EXPECT_EQ(path.GetSegment(2)->End, path.GetPoint(0));
}

TEST(ClipPath, FrameIsFittedToTheCurvesBoundingBox) {
  CPath path = CornerPath(false, {V(100, 100), V(300, 100), V(300, 200)});
  const wz::misc::Location& frame = path.GetLocation();
  // The curve spans x 100 to 300 and y 100 to 200, so the frame sits at the centre (200, 150) and
  // its contour reaches 100 and 50 to either side.
  EXPECT_FLOAT_EQ(frame.Pos.X, 200.0f);
  EXPECT_FLOAT_EQ(frame.Pos.Y, 150.0f);
  EXPECT_FLOAT_EQ(frame.Angle, 0.0f);
  EXPECT_EQ(frame.Contour, wz::misc::Poly4FromRect(wz::misc::Rect<float>(-100, -50, 200, 100)));
  const V expected[] = {V(100, 100), V(300, 100), V(300, 200)};
  int i = 0;
  for (auto it = path.GetPoints(); !it.IsEnd(); it.Next(), ++i) {
    const V local = it.Get().Pos;
    // Fitting rescales the stored points into the unit square; the absolute positions checked next
    // must not notice it.
    EXPECT_TRUE(local.X >= 0 && local.X <= 1 && local.Y >= 0 && local.Y <= 1) << "point " << i;
    EXPECT_NEAR(AbsPointAt(path, i).X, expected[i].X, 1e-3f) << "point " << i;
    EXPECT_NEAR(AbsPointAt(path, i).Y, expected[i].Y, 1e-3f) << "point " << i;
  }
  const wz::misc::Rect<float> bounds = path.GetBoundRect();
  EXPECT_NEAR(bounds.X, 100.0f, 1e-3f);
  EXPECT_NEAR(bounds.Width, 200.0f, 1e-3f);
  EXPECT_NEAR(bounds.Height, 100.0f, 1e-3f);
}

TEST(ClipPath, FlatCurveKeepsItsFrameAndLocalPointsButMeasuresItsLength) {
  CPath path = CornerPath(false, {V(0.25f, 0.5f), V(0.75f, 0.5f)});
  // The curve has no height to scale by, so the frame stays the unit rectangle and the points keep
  // the coordinates they were given.
  EXPECT_EQ(path.GetLocation().Contour, wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, 1, 1)));
  EXPECT_FLOAT_EQ(path.GetPoint(1)->Pos.X, 0.75f);
  CPath line = OpenPath({V(0, 0), V(100, 0)});
  V offset;
  // A flat curve still has a length: the foot of (25, 30) is (25, 0), 25 of 100.
  EXPECT_NEAR(line.GetCoefByPos(V(25, 30), offset), 0.25f, 1e-4f);
  const V pos = line.GetPosByCoef(0.75f);
  EXPECT_NEAR(pos.X, 75.0f, 1e-3f);
  EXPECT_NEAR(pos.Y, 0.0f, 1e-3f);
}

TEST(ClipPath, FrameMovesTheSamplesWithoutRecalculatingLengths) {
  CPath path = OpenPath({V(0, 0), V(100, 50)});
  const float length = TotalLength(path);
  wz::misc::Location moved = path.GetLocation();
  moved.Pos = moved.Pos + V(1000, 0);
  path.SetLocation(moved);
  // Moving the frame changes no distance, so the lengths must stay valid as they are.
  EXPECT_FLOAT_EQ(TotalLength(path), length);
  const V half = path.GetPosByCoef(0.5f);
  // The middle of the line was (50, 25); the frame's shift of 1000 carries it to (1050, 25).
  EXPECT_NEAR(half.X, 1050.0f, 1e-2f);
  EXPECT_NEAR(half.Y, 25.0f, 1e-2f);
  EXPECT_NEAR(path.GetBoundRect().X, 1000.0f, 1e-2f);
  V offset;
  // The way back has to see the shift too: (1075, 37.5) is three quarters along the moved line.
  EXPECT_NEAR(path.GetCoefByPos(V(1075, 37.5f), offset), 0.75f, 1e-4f);
}

struct LocalPointCase {
  V pos;
  bool taken;
};

TEST(ClipPath, AddLocalPointTakesOnlyPointsOfTheUnitSquare) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The edges 0 and 1 belong to the square. The last row matters because a comparison with a NaN
  // is false, so a check that looks for coordinates outside the range would let it in.
  const LocalPointCase cases[] = {{V(1.0f, 0.5f), true},   {V(0.0f, 0.0f), true},  {V(1.0f, 1.0f), true},
                                  {V(1.01f, 0.5f), false}, {V(0.5f, -0.01f), false}, {V(nan, 0.5f), false}};
  for (const LocalPointCase& c : cases) {
    CPath path;
    CPath::Point point;
    point.Pos = c.pos;
    EXPECT_EQ(path.AddLocalPoint(point) != nullptr, c.taken) << c.pos.X << ", " << c.pos.Y;
    EXPECT_EQ(path.EnumPoints(), c.taken ? 1 : 0);
  }
}

TEST(ClipPath, PointsWithCoordinatesThatAreNotNumbersAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CPath path = OpenPath({V(0, 0), V(100, 50)});
  EXPECT_EQ(path.AddAbsPoint(V(nan, 0), V(0, 0), V(0, 0)), nullptr);
  EXPECT_EQ(path.AddAbsPoint(V(0, 0), V(inf, 0), V(0, 0)), nullptr);
  CPath::Point handleless;
  // The position alone would be accepted; one infinite handle coordinate is enough to refuse the
  // whole point.
  handleless.Pos = V(0.5f, 0.5f);
  handleless.ControlPoints[1] = V(0.0f, -inf);
  EXPECT_EQ(path.AddLocalPoint(handleless), nullptr);
  const V before = path.GetPoint(1)->Pos;
  // A refused value must leave the old point whole, with no part of the new one written.
  path.SetPoint(path.GetPoint(1), handleless, true);
  EXPECT_EQ(path.GetPoint(1)->Pos, before);
  EXPECT_EQ(path.EnumPoints(), 2);
}

struct PosCase {
  float coef;
  V expected;
};

TEST(ClipPath, PosByCoefOnOpenAndClosedPaths) {
  // Two segments of 100 make 200 in all: 0.25 is 50 along the first, 0.75 is 150 and so 50 up the
  // second. Coefficients beyond the ends are held at the ends, and a NaN gives the start.
  const CPath open = OpenPath({V(0, 0), V(100, 0), V(100, 100)});
  const PosCase openCases[] = {{-1.0f, V(0, 0)},      {0.0f, V(0, 0)},       {0.25f, V(50, 0)},
                               {0.5f, V(100, 0)},     {0.75f, V(100, 50)},   {1.0f, V(100, 100)},
                               {2.0f, V(100, 100)},   {std::nanf(""), V(0, 0)}};
  for (const PosCase& c : openCases) {
    const V pos = open.GetPosByCoef(c.coef);
    EXPECT_NEAR(pos.X, c.expected.X, 1e-2f) << "open, coef " << c.coef;
    EXPECT_NEAR(pos.Y, c.expected.Y, 1e-2f) << "open, coef " << c.coef;
  }
  // Both ends of a closed path are its first point, and values outside are held, not wrapped: 1.5
  // taken as 0.5 would land near (100, 71) instead.
  const CPath closed = CornerPath(true, {V(0, 0), V(100, 0), V(100, 100)});
  const PosCase closedCases[] = {{0.0f, V(0, 0)}, {1.0f, V(0, 0)}, {1.5f, V(0, 0)}, {-3.0f, V(0, 0)}};
  for (const PosCase& c : closedCases) {
    const V pos = closed.GetPosByCoef(c.coef);
    EXPECT_NEAR(pos.X, c.expected.X, 1e-2f) << "closed, coef " << c.coef;
    EXPECT_NEAR(pos.Y, c.expected.Y, 1e-2f) << "closed, coef " << c.coef;
  }
}

TEST(ClipPath, PosByCoefWithoutSegmentsIsMinusOne) {
  CPath empty;
  EXPECT_EQ(empty.GetPosByCoef(0.5f), V(-1, -1));
  CPath single;
  // One point makes no segment, so even a path with a point at (5, 5) answers (-1, -1).
  single.AddAbsPoint(V(5, 5), V(5, 5), V(5, 5));
  EXPECT_EQ(single.GetPosByCoef(0.0f), V(-1, -1));
}

// The offset leads from the asked position to the curve: from (130, 50) to (100, 50) it is (-30,
// 0).
struct CoefCase {
  V pos;
  float coef;
  V offset;
};

TEST(ClipPath, CoefByPosFindsTheNearestCurvePointAndTheOffsetToIt) {
  const CPath path = OpenPath({V(0, 0), V(100, 0), V(100, 100)});
  const CoefCase cases[] = {
      {V(50, 0), 0.25f, V(0, 0)},        {V(50, 10), 0.25f, V(0, -10)},   {V(-20, 0), 0.0f, V(20, 0)},
      {V(130, 50), 0.75f, V(-30, 0)},    {V(100, 150), 1.0f, V(0, -50)},  {V(10, -5), 0.05f, V(0, 5)},
  };
  for (const CoefCase& c : cases) {
    // Filled with a value no row expects, so that an offset left unwritten fails the check.
    V offset(99, 99);
    EXPECT_NEAR(path.GetCoefByPos(c.pos, offset), c.coef, 1e-4f) << c.pos.X << ", " << c.pos.Y;
    EXPECT_NEAR(offset.X, c.offset.X, 1e-2f) << c.pos.X << ", " << c.pos.Y;
    EXPECT_NEAR(offset.Y, c.offset.Y, 1e-2f) << c.pos.X << ", " << c.pos.Y;
  }
  CPath empty;
  V untouched(7, 7);
  // Without segments there is nothing to measure to: the answer is 0 and the caller's offset keeps
  // its old value, so it must not be read as a result.
  EXPECT_EQ(empty.GetCoefByPos(V(1, 1), untouched), 0.0f);
  EXPECT_EQ(untouched, V(7, 7));
}

TEST(ClipPath, CoefficientsRoundTripAlongACurvedPath) {
  CPath path;
  path.SetClosed(false);
  path.AddAbsPoint(V(0, 0), V(80, -60), V(0, 0));
  path.AddAbsPoint(V(200, 50), V(200, 50), V(120, 150));
  // The step is 1/16, which a float holds exactly, so the sum reaches 1.0 and the end of the path
  // is tested as well.
  for (float c = 0.0f; c <= 1.0f; c += 0.0625f) {
    V offset;
    const float back = path.GetCoefByPos(path.GetPosByCoef(c), offset);
    // The position is taken from the curve but projected back onto chords, so the two coefficients
    // agree closely and not exactly.
    EXPECT_NEAR(back, c, 3e-3f) << "coef " << c;
    // The chords cut the curve's bends by up to about half a pixel here.
    EXPECT_LT(wz::misc::CalculateFloatVectorModule(offset), 0.75f) << "coef " << c;
  }
}

// A plain walk over every chord of every segment, the curves evaluated at the 16 parameters as
// they were when the segments were calculated: the path skips segments whose box lies beyond the
// best distance so far, and must answer exactly the same.
float WalkEveryChord(const CPath& path, const V& pos, V& offset) {
  // The first point is the first candidate, so the path needs at least one point.
  offset = AbsPointAt(path, 0) - pos;
  float best = wz::misc::CalculateFloatVectorModule(offset);
  float along = 0.0f;
  float sum = 0.0f;
  for (auto it = path.GetSegments(); !it.IsEnd(); it.Next()) {
    const CPath::Segment& segment = it.Get();
    // The handles that shape a segment are the start's handle 0 and the end's handle 1.
    const V p0 = path.ToAbs(segment.Start->Pos), p1 = path.ToAbs(segment.Start->ControlPoints[0]);
    const V p2 = path.ToAbs(segment.End->ControlPoints[1]), p3 = path.ToAbs(segment.End->Pos);
    std::vector<V> ends{p0};
    // The two end points come first in this call and the two handles after them.
    for (int q = 1; q < 16; ++q) ends.push_back(wz::misc::GetBezierPos(p0, p3, p1, p2, q / 16.0f));
    ends.push_back(p3);
    for (int s = 0; s < 16; ++s) {
      const V foot = wz::misc::GetSegmentClosestPoint(ends[s], ends[s + 1], pos);
      const float distance = wz::misc::CalculateFloatVectorModule(foot - pos);
      // Strictly less, so of two equally near feet the one met first along the path wins; the path
      // has to settle ties the same way to match.
      if (distance < best) {
        best = distance;
        offset = foot - pos;
        // Lengths holds running sums within the segment: entry s - 1 is the way to the start of
        // chord s, and the first chord starts at 0.
        along = sum + (s > 0 ? segment.Lengths[s - 1] : 0.0f) + wz::misc::CalculateFloatVectorModule(foot - ends[s]);
      }
    }
    sum += segment.Length;
  }
  // The path must have a length above 0, or this divides by zero.
  return along / sum;
}

TEST(ClipPath, CoefByPosMatchesAWalkOverEveryChord) {
  // A fixed seed asks the same positions in every run, so a failure can be repeated.
  std::mt19937 random(7);
  // The points span x 0 to 1000, so many positions fall well outside the curve, where most boxes
  // can be skipped.
  std::uniform_real_distribution<float> across(-100.0f, 1300.0f);
  for (bool closed : {false, true}) {
    CPath path;
    path.SetClosed(closed);
    for (int i = 0; i <= 40; ++i) {
      const float x = 25.0f * static_cast<float>(i);
      const float y = 400.0f + 200.0f * std::sin(0.5f * static_cast<float>(i));
      path.AddAbsPoint(V(x, y), V(x + 10.0f, y - 60.0f), V(x - 10.0f, y + 50.0f));
    }
    for (int q = 0; q < 500; ++q) {
      const V pos(across(random), across(random));
      V offset, walked;
      const float coef = path.GetCoefByPos(pos, offset);
      const std::string where = std::string(closed ? "closed" : "open") + " at " + std::to_string(pos.X) + ", " +
                                std::to_string(pos.Y);
      // Exact equality is meant: skipping segments may save work but must not change a single bit
      // of the answer.
      EXPECT_EQ(coef, WalkEveryChord(path, pos, walked)) << where;
      EXPECT_EQ(offset, walked) << where;
    }
  }
}

TEST(ClipPath, SegmentAndPointLookups) {
  CPath path = OpenPath({V(0, 0), V(100, 0), V(100, 100)});
  EXPECT_EQ(path.GetSegmentByCoef(0.25f), path.GetSegment(0));
  // 0.5 is exactly the joint, and the earlier segment answers for it.
  EXPECT_EQ(path.GetSegmentByCoef(0.5f), path.GetSegment(0));
  EXPECT_EQ(path.GetSegmentByCoef(0.6f), path.GetSegment(1));
  // Past the end there is no segment, whereas GetPosByCoef holds such a coefficient at the end.
  EXPECT_EQ(path.GetSegmentByCoef(1.1f), nullptr);
  V offset;
  EXPECT_EQ(path.GetSegmentByPos(V(110, 70), offset), path.GetSegment(1));
  EXPECT_EQ(path.GetPointByPos(V(80, 10), offset), path.GetPoint(1));
  // Here the offset leads from the point to the asked position, (80, 10) - (100, 0) = (-20, 10),
  // the opposite direction to GetCoefByPos.
  EXPECT_NEAR(offset.X, -20.0f, 1e-2f);
  EXPECT_NEAR(offset.Y, 10.0f, 1e-2f);
  EXPECT_EQ(path.GetPointByPos(V(20, 10), offset), path.GetPoint(0));
  EXPECT_EQ(path.GetPointNum(path.GetPoint(2)), 2);
  EXPECT_EQ(path.GetSegmentNum(path.GetSegment(1)), 1);
  CPath other = path;
  // Lookups go by address: the copy's equal point is a different object and is not found.
  EXPECT_EQ(path.GetPointNum(other.GetPoint(0)), -1);
  EXPECT_EQ(path.GetSegmentNum(other.GetSegment(0)), -1);
  EXPECT_EQ(path.GetPoint(3), nullptr);
  EXPECT_EQ(path.GetPoint(-1), nullptr);
  EXPECT_EQ(path.GetSegment(2), nullptr);
  CPath single;
  single.AddAbsPoint(V(5, 5), V(5, 5), V(5, 5));
  offset = V(3, 3);
  EXPECT_EQ(single.GetPointByPos(V(9, 9), offset), single.GetPoint(0));
  // With a lone point the offset is set to zero, not to the distance from (5, 5) to (9, 9).
  EXPECT_EQ(offset, V(0, 0));
  CPath empty;
  EXPECT_EQ(empty.GetPointByPos(V(9, 9), offset), nullptr);
}

TEST(ClipPath, InsertPointSplitsAtTheCoefficientWithoutHandles) {
  CPath path = CornerPath(false, {V(0, 0), V(100, 100)});
  CPath::Point* added = path.InsertPoint(0.5f);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(path.EnumPoints(), 3);
  EXPECT_EQ(path.EnumSegments(), 2);
  EXPECT_EQ(path.GetPointNum(added), 1);
  const V pos = path.ToAbs(added->Pos);
  EXPECT_NEAR(pos.X, 50.0f, 0.1f);
  EXPECT_NEAR(pos.Y, 50.0f, 0.1f);
  // The split segment had its handles on its ends, and the new point gets both of its own on
  // itself.
  EXPECT_EQ(added->ControlPoints[0], added->Pos);
  EXPECT_EQ(added->ControlPoints[1], added->Pos);
  EXPECT_EQ(path.GetSegment(0)->End, added);
  EXPECT_EQ(path.GetSegment(1)->Start, added);
}

// Off the middle the two handles of the split segment shrink by different fractions: at a quarter
// of the way the start's handle keeps a quarter of its reach, the end's three quarters.
TEST(ClipPath, InsertPointAtAQuarterScalesTheStartHandleByAQuarterAndTheEndHandleByThreeQuarters) {
  CPath path;
  path.SetClosed(false);
  path.AddAbsPoint(V(0, 0), V(0, 80), V(0, 0));
  path.AddAbsPoint(V(100, 0), V(100, 0), V(100, 40));
  // Taken before the insertion, because the split replaces the segment this position is measured
  // on.
  const V expected = path.GetPosByCoef(0.25f);
  CPath::Point* added = path.InsertPoint(0.25f);
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(path.EnumPoints(), 3);
  const auto near = [&](const V& local, const V& want, const char* what) {
    const V at = path.ToAbs(local);
    EXPECT_NEAR(at.X, want.X, 1e-2f) << what;
    EXPECT_NEAR(at.Y, want.Y, 1e-2f) << what;
  };
  near(added->Pos, expected, "the new point");
  // The handle reached 80 above the start and keeps a quarter of it, 20.
  near(path.GetPoint(0)->ControlPoints[0], V(0, 20), "the start's handle");
  // The handle reached 40 above the end and keeps three quarters of it, 30.
  near(path.GetPoint(2)->ControlPoints[1], V(100, 30), "the end's handle");
  near(path.GetPoint(0)->Pos, V(0, 0), "the start");
  near(path.GetPoint(2)->Pos, V(100, 0), "the end");
}

TEST(ClipPath, InsertPointOnTheClosingSegmentAppendsThePoint) {
  CPath path = CornerPath(true, {V(0, 0), V(100, 0), V(100, 100)});
  // The lengths are 100, 100 and about 141.4, so 0.9 is about 307 along and past the first two
  // segments. A point between the last and the first goes to the end of the list, and the first
  // point keeps its number.
  CPath::Point* added = path.InsertPoint(0.9f);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(path.GetPointNum(added), 3);
  EXPECT_EQ(path.EnumSegments(), 4);
  EXPECT_EQ(path.GetSegment(3)->End, path.GetPoint(0));
  const V pos = path.ToAbs(added->Pos);
  EXPECT_NEAR(pos.X, pos.Y, 0.5f) << "on the diagonal back to the start";
}

TEST(ClipPath, InsertPointWithoutSegmentsAnswersTheLastPointOrNone) {
  CPath empty;
  EXPECT_EQ(empty.InsertPoint(0.5f), nullptr);
  EXPECT_EQ(empty.EnumPoints(), 0);
  CPath single;
  CPath::Point* only = single.AddAbsPoint(V(5, 5), V(5, 5), V(5, 5));
  // The returned pointer does not tell whether a point was added; a caller that needs to know has
  // to compare the counts.
  EXPECT_EQ(single.InsertPoint(0.5f), only);
  EXPECT_EQ(single.EnumPoints(), 1);
  CPath open = OpenPath({V(0, 0), V(100, 50)});
  // 1.5 lies on no segment, so the last point is answered instead of a split.
  EXPECT_EQ(open.InsertPoint(1.5f), open.GetPoint(1));
  EXPECT_EQ(open.EnumPoints(), 2);
}

TEST(ClipPath, DeletingTheFirstPointOfAClosedTriangleLeavesThereAndBack) {
  CPath path = CornerPath(true, {V(0, 0), V(100, 0), V(100, 100)});
  // These pointers are taken before the deletion and used after it: points that stay must keep
  // their addresses.
  CPath::Point* b = path.GetPoint(1);
  CPath::Point* c = path.GetPoint(2);
  CPath::Segment* kept = path.GetSegment(1);  // b to c
  path.DeletePoint(path.GetPoint(0));
  ASSERT_EQ(path.EnumPoints(), 2);
  ASSERT_EQ(path.EnumSegments(), 2);
  EXPECT_EQ(path.GetSegment(0), kept) << "a segment whose ends stay is kept";
  // The segments into and out of the deleted point are gone, and one new segment closes the path
  // from c back to b.
  EXPECT_EQ(path.GetSegment(1)->Start, c);
  EXPECT_EQ(path.GetSegment(1)->End, b);
  V offset;
  // The total has to be measured anew: two segments of 100, with c at the end of the first, give
  // 100 of 200.
  EXPECT_NEAR(path.GetCoefByPos(V(100, 100), offset), 0.5f, 1e-4f) << "total length of the two segments";
  path.DeletePoint(b);
  EXPECT_EQ(path.EnumSegments(), 0);
  // The pointer has to be looked up among the present points, and a miss must change nothing.
  path.DeletePoint(b);  // no longer there
  EXPECT_EQ(path.EnumPoints(), 1);
}

TEST(ClipPath, DeletingAnInnerPointOfAnOpenPathJoinsItsNeighbours) {
  CPath path = CornerPath(false, {V(0, 0), V(100, 0), V(100, 100)});
  path.DeletePoint(path.GetPoint(1));
  ASSERT_EQ(path.EnumSegments(), 1);
  EXPECT_EQ(path.GetSegment(0)->Start, path.GetPoint(0));
  EXPECT_EQ(path.GetSegment(0)->End, path.GetPoint(1));
  // One diagonal of about 141.4 replaces the two sides of 100 each.
  EXPECT_NEAR(TotalLength(path), std::sqrt(20000.0f), 0.01f);
}

TEST(ClipPath, CopyRebuildsTheSameCurveAndSkipsPointsOutsideTheUnitSquare) {
  CPath path = CornerPath(false, {V(10, 20), V(60, 90), V(130, 40)});
  const CPath copy(path);
  EXPECT_FALSE(copy.IsClosed());
  EXPECT_EQ(copy.EnumPoints(), 3);
  EXPECT_EQ(copy.EnumSegments(), 2);
  EXPECT_EQ(copy.GetLocation().Contour, path.GetLocation().Contour);
  EXPECT_EQ(copy.GetLocation().Pos, path.GetLocation().Pos);
  EXPECT_FLOAT_EQ(TotalLength(copy), TotalLength(path));
  EXPECT_EQ(copy.GetPosByCoef(0.3f), path.GetPosByCoef(0.3f));

  // Flat, so never normalised: the second point stays at local x 300.
  CPath flat = CornerPath(true, {V(0, 0.5f), V(300, 0.5f)});
  CPath assigned;
  assigned = flat;
  // Copying adds the points under the unit square rule: (0, 0.5) passes and local x 300 does not,
  // which leaves one point and no segment.
  EXPECT_EQ(assigned.EnumPoints(), 1);
  EXPECT_EQ(assigned.EnumSegments(), 0);
  EXPECT_TRUE(assigned.IsClosed());
}

TEST(ClipPath, BoundRectOfAPathWithoutPointsIsEmptyAtTheOrigin) {
  CPath empty;
  // With no points there is no smallest or largest coordinate, and the answer is zeros instead of
  // unset or infinite bounds.
  const wz::misc::Rect<float> r = empty.GetBoundRect();
  EXPECT_EQ(r.X, 0.0f);
  EXPECT_EQ(r.Y, 0.0f);
  EXPECT_EQ(r.Width, 0.0f);
  EXPECT_EQ(r.Height, 0.0f);
}

TEST(ClipPath, ZeroLengthMapsToTheSegmentStartAndSplitsThere) {
  CPath path = CornerPath(true, {V(10, 10), V(10, 10), V(10, 10)});
  // The total length is 0, so any division by it would give a NaN; every coefficient has to map to
  // the start instead.
  for (float c : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(path.GetPosByCoef(c), V(10, 10)) << "coef " << c;
  V offset;
  EXPECT_EQ(path.GetCoefByPos(V(40, 50), offset), 0.0f);
  // The offset is still measured: (10, 10) - (40, 50) = (-30, -40).
  EXPECT_EQ(offset, V(-30, -40));
  CPath::Point* added = path.InsertPoint(0.5f);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(path.EnumPoints(), 4);
  EXPECT_EQ(path.ToAbs(added->Pos), V(10, 10));
  EXPECT_EQ(path.GetSegment(0)->Start->ControlPoints[0], path.GetSegment(0)->Start->Pos) << "split at f = 0";
}

TEST(ClipPath, ZeroLengthSegmentInsideAPathIsPassedOver) {
  CPath path = OpenPath({V(0, 0), V(100, 0)});
  wz::test::AddStraight(path, V(100, 0));
  wz::test::AddStraight(path, V(100, 100));
  ASSERT_EQ(path.EnumSegments(), 3);
  // The doubled point (100, 0) makes a segment of length exactly 0, which adds nothing to the
  // total of 200, so the coefficients below are those of the path without it.
  EXPECT_EQ(path.GetSegment(1)->Length, 0.0f);
  const PosCase cases[] = {{0.5f, V(100, 0)}, {0.75f, V(100, 50)}, {1.0f, V(100, 100)}};
  for (const PosCase& c : cases) {
    const V pos = path.GetPosByCoef(c.coef);
    EXPECT_NEAR(pos.X, c.expected.X, 1e-2f) << "coef " << c.coef;
    EXPECT_NEAR(pos.Y, c.expected.Y, 1e-2f) << "coef " << c.coef;
  }
  V offset;
  EXPECT_NEAR(path.GetCoefByPos(V(100, 0), offset), 0.5f, 1e-4f);
}

bool Finite(const V& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Random edits on paths whose points come from a small pool (so that many coincide) with huge
// values (some beyond the usable range) and values that are not numbers among them. After every edit: no point that is not
// finite entered, the segments match the points, and every answer of the path is finite, the
// coefficients within 0..1. The sanitizers watch every step.
TEST(ClipPath, FuzzedEditsKeepEveryAnswerFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Up to 1e9 taken, beyond it refused like the values that are not numbers.
  const float values[] = {0.0f, 0.0f, 1.0f,  10.0f, 10.0f,  -35.5f, 250.0f, 1e6f, -1e6f, 1e9f,  -1e9f,
                          1e15f, 1e30f, -1e30f, 3e38f, -3e38f, nan,  inf,  -inf, 0.5f, 1e-7f};
  // Restates the limit the path is expected to apply, 1e9 itself included, so that the test can
  // foretell which points are taken.
  auto usable = [](const V& v) { return Finite(v) && std::fabs(v.X) <= 1e9f && std::fabs(v.Y) <= 1e9f; };
  std::mt19937 random(16102);
  std::uniform_int_distribution<int> value(0, static_cast<int>(std::size(values)) - 1);
  // Of ten values, 0 to 3 add a point, 4 adds a local one, 5 inserts, 6 deletes and 7 replaces; 8
  // and 9 toggle closing, and so do 6 and 7 while the path is empty.
  std::uniform_int_distribution<int> op(0, 9);
  // Reaches half a unit past either end, so about half of the coefficients lie outside 0 to 1.
  std::uniform_real_distribution<float> unit(-0.5f, 1.5f);
  auto point = [&] { return V(values[value(random)], values[value(random)]); };
  // Index 16 of the 21 values is the NaN, so about one coefficient in 21 is not a number.
  auto coef = [&] { return value(random) == 16 ? nan : unit(random); };
  int answered = 0;
  for (int round = 0; round < 200; ++round) {
    CPath path;
    path.SetClosed(op(random) < 5);
    int expectedPoints = 0;
    for (int step = 0; step < 30; ++step) {
      const int kind = op(random);
      std::string what;
      if (kind < 4) {
        // About half of the handles lie on their point, which makes corners and segments of length
        // 0 common.
        const V p = point(), c0 = op(random) < 5 ? p : point(), c1 = op(random) < 5 ? p : point();
        const bool taken = usable(p) && usable(c0) && usable(c1);
        EXPECT_EQ(path.AddAbsPoint(p, c0, c1) != nullptr, taken);
        expectedPoints += taken ? 1 : 0;
        what = "AddAbsPoint";
      } else if (kind == 4) {
        CPath::Point local;
        local.Pos = V(unit(random), unit(random));
        local.ControlPoints[0] = point();
        if (path.AddLocalPoint(local)) ++expectedPoints;
        what = "AddLocalPoint";
      } else if (kind == 5) {
        const int before = path.EnumPoints();
        CPath::Point* added = path.InsertPoint(coef());
        // An insertion may answer an existing point, so only a changed count means that one was
        // added.
        if (added && path.EnumPoints() != before) ++expectedPoints;
        what = "InsertPoint";
      } else if (kind == 6 && path.EnumPoints() > 0) {
        path.DeletePoint(path.GetPoint(static_cast<int>(random() % path.EnumPoints())));
        --expectedPoints;
        what = "DeletePoint";
      } else if (kind == 7 && path.EnumPoints() > 0) {
        CPath::Point value;
        value.Pos = point();
        value.ControlPoints[0] = point();
        value.ControlPoints[1] = value.Pos;
        // Whether the value is taken or refused, the number of points stays the same.
        path.SetPoint(path.GetPoint(static_cast<int>(random() % path.EnumPoints())), value, false);
        what = "SetPoint";
      } else {
        path.SetClosed(!path.IsClosed());
        what = "SetClosed";
      }
      const std::string where = "round " + std::to_string(round) + ", step " + std::to_string(step) + " " + what;
      ASSERT_EQ(path.EnumPoints(), expectedPoints) << where;
      const int n = path.EnumPoints();
      // Five points, for example, need 4 segments when open and 5 when closed.
      ASSERT_EQ(path.EnumSegments(), n < 2 ? 0 : n - 1 + (path.IsClosed() ? 1 : 0)) << where;
      for (auto it = path.GetPoints(); !it.IsEnd(); it.Next()) {
        ASSERT_TRUE(Finite(it.Get().Pos) && Finite(it.Get().ControlPoints[0]) && Finite(it.Get().ControlPoints[1]))
            << where;
      }
      for (int q = 0; q < 4; ++q) {
        const float c = coef();
        const V pos = path.GetPosByCoef(c);
        EXPECT_TRUE(Finite(pos)) << where << ", coef " << c;
        if (path.EnumSegments() == 0) {
          EXPECT_EQ(pos, V(-1, -1)) << where;
        }
        V offset;
        // Half of the queries sit on the position just answered, the rest come from the pool, up
        // to 3e38, where a squared distance no longer fits a float.
        const V query = op(random) < 5 ? pos : point();
        const float back = path.GetCoefByPos(query, offset);
        // The slack above 1 allows for rounding when the lengths are summed and divided.
        EXPECT_TRUE(std::isfinite(back) && back >= 0.0f && back <= 1.0001f) << where << ": " << back;
        // An infinite or NaN query has no finite offset, so only the coefficient is checked for
        // it.
        if (Finite(query)) {
          EXPECT_TRUE(Finite(offset)) << where << ", query " << query.X << ", " << query.Y;
        }
        ++answered;
      }
      const wz::misc::Rect<float> bounds = path.GetBoundRect();
      EXPECT_TRUE(std::isfinite(bounds.X) && std::isfinite(bounds.Y)) << where;
      // Stops at the first bad step, since later steps on a broken path would only bury the
      // message that names it.
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(answered, 0);
}

class ClipPathDraw : public wz::test::RendererTest {
 protected:
  ClipPathDraw() : RendererTest(160, 120) {}
};

// An open straight path from (20, 40) to (100, 40), then a bend up to (100, 100), drawn in white.
TEST_F(ClipPathDraw, LinesThroughTheSamplesAndASquareAroundEveryPoint) {
  CPath path = CornerPath(false, {V(20, 40), V(100, 40), V(100, 100)});
  Frame([&] { path.Draw(*renderer, wz::graphics::Color(255, 255, 255, 255)); });
  struct PixelCase {
    int x, y;
    bool lit;
    const char* what;
  };
  // The square reaches 2 pixels from its point, so the one about (20, 40) runs from 18 to 22 and
  // 38 to 42. Only its outline is drawn, which leaves (19, 39) dark, and lines are one pixel wide.
  const PixelCase cases[] = {
      {60, 40, true, "first segment"},          {60, 41, false, "beside the first segment"},
      {100, 70, true, "second segment"},        {101, 70, false, "beside the second segment"},
      {18, 38, true, "square corner"},          {22, 42, true, "square corner"},
      {20, 38, true, "square top edge"},        {20, 42, true, "square bottom edge"},
      {18, 40, true, "square left edge"},       {19, 39, false, "inside the square"},
      {20, 36, false, "above the square"},      {98, 102, true, "last point's square"},
      {102, 98, true, "last point's square"},   {99, 101, false, "inside the last square"},
      {60, 70, false, "inside the bend"},
  };
  for (const PixelCase& c : cases) {
    EXPECT_EQ(At(c.x, c.y) != 0, c.lit) << c.what << " at " << c.x << ", " << c.y;
  }
}

TEST_F(ClipPathDraw, CurvedSegmentIsDrawnThroughItsSamples) {
  CPath path;
  path.SetClosed(false);
  // Both inner handles are at y 0, so the curve rises from y 100 to its top at (80, 25): (0 + 0 +
  // 100 + 100) / 8 = 25.
  path.AddAbsPoint(V(10, 100), V(10, 0), V(10, 100));
  path.AddAbsPoint(V(150, 100), V(150, 100), V(150, 0));
  Frame([&] { path.Draw(*renderer, wz::graphics::Color(255, 255, 255, 255)); });
  const CPath::Segment* segment = path.GetSegment(0);
  for (int i = 0; i < CPath::Segment::kSamples; ++i) {
    // Samples are stored local to the frame, like the points, and must be converted before they
    // can be compared with pixels.
    const V s = path.ToAbs(segment->Samples[i]);
    int lit = 0;
    // A sample falls between pixels and the line may round to a neighbour, so any lit pixel of the
    // 3 x 3 block counts.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) lit += At(static_cast<int>(s.X) + dx, static_cast<int>(s.Y) + dy) != 0;
    EXPECT_GT(lit, 0) << "sample " << i << " at " << s.X << ", " << s.Y;
  }
  // The top of the arch is at y 25, so y 60 lies below the line and y 20 just above it; a chord
  // straight between the ends or a filled shape would be noticed.
  EXPECT_EQ(At(80, 60), 0u) << "under the arch";
  EXPECT_EQ(At(80, 20), 0u) << "above the arch";
}

}  // namespace
