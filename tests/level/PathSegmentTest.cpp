// A curved path segment: the start's second handle pulls the part near the start, the end's
// first handle the part near the end.

#include <gtest/gtest.h>

#include "game/level/Path.h"

namespace {

using q5::CPath;
using q5::CPathLocation;
using Vec = CPath::Vec;

TEST(PathSegment, EachHandlePullsTheCurveNearItsOwnPoint) {
  CPath path;
  path.AddPoint(Vec(0.0f, 0.0f));
  path.AddPoint(Vec(100.0f, 0.0f));
  CPath::Points& points = path.GetPoints();
  points[0].SetSecond(Vec(0.0f, 100.0f));
  points[1].SetFirst(Vec(100.0f, 100.0f));
  points[1].SetLine(false);
  const struct {
    float coefficient;
    float x, y;
  } cases[] = {
      {0.0f, 0.0f, 0.0f}, {0.25f, 15.625f, 56.25f}, {0.5f, 50.0f, 75.0f}, {0.75f, 84.375f, 56.25f}, {1.0f, 100.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const Vec p = path.GetPoint(CPathLocation(1, c.coefficient));
    EXPECT_NEAR(p.X, c.x, 1e-3) << c.coefficient;
    EXPECT_NEAR(p.Y, c.y, 1e-3) << c.coefficient;
  }
}

}  // namespace
