/*
 * Pins down the numeric behaviour of the 2D vectors, rectangles, 3x3 matrices, four-point polygons
 * and locations, including truncation, wrap-around, tolerances and degenerate shapes. Vectors are
 * rows multiplied from the left, so in a matrix product the left factor acts first. Results that
 * come out exact are compared with ==, rounded ones through the ExpectNear helpers. The larger
 * tests loop over tables of cases, and the location tests at the end send points from unit
 * coordinates to absolute positions and back.
 */
#include "framework/core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <ostream>
#include <vector>

namespace wz::misc {

// Readable failure messages.
template <typename T>
void PrintTo(const Vector<T>& v, std::ostream* os) {
  *os << "(" << v.X << ", " << v.Y << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// types it prints.
template <typename T>
void PrintTo(const Rect<T>& r, std::ostream* os) {
  *os << "(" << r.X << ", " << r.Y << ", " << r.Width << ", " << r.Height << ")";
}

}  // namespace wz::misc

namespace {

using wz::misc::Location;
using wz::misc::Matrix;
using wz::misc::Poly;
using wz::misc::Rect;
using wz::misc::Vector;
using FV = Vector<float>;
using IV = Vector<int>;
using FR = Rect<float>;
using IR = Rect<int>;
using FM = Matrix<float>;
using Poly4 = Poly<4>;

constexpr float kPi = 3.14159265f;
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// A NaN component fails here, because EXPECT_NEAR needs the difference to compare as within the
// tolerance. Each message carries both components, so one failing axis still shows the whole
// point.
void ExpectNear(const FV& actual, const FV& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.X, expected.X, tolerance) << "x of (" << actual.X << ", " << actual.Y << ")";
  EXPECT_NEAR(actual.Y, expected.Y, tolerance) << "y of (" << actual.X << ", " << actual.Y << ")";
}

// The checks are non-fatal, so one call reports each wrong element by its row and column instead
// of stopping at the first.
void ExpectNear(const FM& actual, const FM& expected, float tolerance = 1e-5f) {
  for (unsigned int r = 0; r < 3; ++r) {
    for (unsigned int c = 0; c < 3; ++c) {
      EXPECT_NEAR(actual.Elem(r, c), expected.Elem(r, c), tolerance) << "element " << r << c;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Vectors

TEST(GeometryVector, ConversionsTruncateTowardZero) {
  EXPECT_EQ(IV(FV(-1.7f, 2.9f)), IV(-1, 2));
  EXPECT_EQ(IV(FV(0.999f, -0.999f)), IV(0, 0));
  EXPECT_EQ(FV(IV(-3, 4)), FV(-3.0f, 4.0f));
  // A float vector passed where an int vector is expected converts the same way.
  auto takesInt = [](const IV& v) { return v; };
  EXPECT_EQ(takesInt(FV(-1.7f, 2.9f)), IV(-1, 2));
  // Out-of-range and NaN components saturate or become 0 instead of being undefined.
  EXPECT_EQ(IV(FV(3e9f, -3e9f)), IV(kIntMax, kIntMin));
  EXPECT_EQ(IV(FV(std::nanf(""), 1.5f)), IV(0, 1));
}

TEST(GeometryVector, LengthAndDot) {
  EXPECT_FLOAT_EQ(FV(3, 4).ModSqr(), 25.0f);
  EXPECT_FLOAT_EQ(wz::misc::CalculateFloatVectorModule(FV(3, 4)), 5.0f);
  EXPECT_EQ(IV(3, -4).ModSqr(), 25);
  EXPECT_FLOAT_EQ(FV(1.5f, 2).Dot(FV(2, -1)), 1.0f);
  // The int operand is used as float: 1.5 * 2 + 2 * 3 = 9.
  EXPECT_FLOAT_EQ(FV(1.5f, 2).Dot(IV(2, 3)), 9.0f);
  EXPECT_EQ(IV(2, 3).Dot(IV(4, -1)), 5);
  // Formed in float, then truncated: 2 * 0.9 + 3 * 0.9 = 4.5 -> 4 (not 0 from truncated operands).
  EXPECT_EQ(IV(2, 3).Dot(FV(0.9f, 0.9f)), 4);
  // -1.8 - 2.7 = -4.5 becomes -4, so the result is truncated toward zero and not floored to -5.
  EXPECT_EQ(IV(2, 3).Dot(FV(-0.9f, -0.9f)), -4);
}

// The operation is a function pointer, which a lambda without captures converts to. It runs only
// when the loop calls it, next to the expectation that names the case.
struct IntMixCase {
  const char* name;
  IV (*op)();
  IV expected;
};

TEST(GeometryVector, IntVectorMixedOperandsTruncateAtDifferentPoints) {
  // A sum with a float vector is formed in float and then cut: 2 + -0.5 = 1.5 gives 1. A
  // difference cuts the float operand first: 0.5 becomes 0, so 2 - 0 stays 2, where a float
  // difference would have given 1. Code that swaps + with a negated operand for - can therefore
  // change results. The last rows fix the int edge cases: overflow wraps and division by zero
  // gives 0.
  const IntMixCase cases[] = {
      {"sum formed in float then truncated", [] { return IV(2, 0) + FV(-0.5f, 0); }, IV(1, 0)},
      {"float operand truncated before the difference", [] { return IV(2, 0) - FV(0.5f, 0); },
       IV(2, 0)},
      {"negative sum truncates toward zero", [] { return IV(-2, 1) + FV(0.5f, -2.5f); }, IV(-1, -1)},
      {"negative operand of a difference", [] { return IV(0, 0) - FV(-1.9f, 1.9f); }, IV(1, -1)},
      {"int plus int", [] { return IV(2, 3) + IV(-5, 1); }, IV(-3, 4)},
      {"int minus int", [] { return IV(2, 3) - IV(-5, 1); }, IV(7, 2)},
      {"division truncates toward zero", [] { return IV(7, -7) / 2; }, IV(3, -3)},
      {"scaling", [] { return IV(7, -7) * 3; }, IV(21, -21)},
      {"unary minus", [] { return -IV(7, -7); }, IV(-7, 7)},
      {"transformed by a matrix, truncated", [] { return IV(1, 1) * wz::misc::MatrixScale(1.5f, -1.5f); },
       IV(1, -1)},
      {"translated", [] { return IV(1, 2) * wz::misc::MatrixTranslation(0.5f, -0.5f); }, IV(1, 1)},
      {"division by zero is defined", [] { return IV(7, -7) / 0; }, IV(0, 0)},
      {"sum wraps around", [] { return IV(kIntMax, 0) + IV(1, 0); }, IV(kIntMin, 0)},
      {"negation of the smallest int", [] { return -IV(kIntMin, 1); }, IV(kIntMin, -1)},
      {"smallest int divided by -1", [] { return IV(kIntMin, 4) / -1; }, IV(kIntMin, -4)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.op(), c.expected) << c.name;
  // 50000 squared twice is 5000000000, which does not fit an int; one wrap of 2^32 leaves
  // 705032704.
  EXPECT_EQ(IV(50000, 50000).ModSqr(), static_cast<int>(5000000000LL - 4294967296LL));
}

TEST(GeometryVector, FloatVectorOperators) {
  EXPECT_EQ(FV(1, 2) + IV(3, 4), FV(4, 6));
  EXPECT_EQ(FV(1, 2) - IV(3, 4), FV(-2, -2));
  EXPECT_EQ(FV(1, 2) + FV(0.5f, 0.25f), FV(1.5f, 2.25f));
  EXPECT_EQ(FV(1, 2) - FV(0.5f, 0.25f), FV(0.5f, 1.75f));
  EXPECT_EQ(FV(1, -2) * 1.5f, FV(1.5f, -3));
  EXPECT_EQ(FV(1, -2) / 4.0f, FV(0.25f, -0.5f));
  EXPECT_EQ(-FV(1, -2), FV(-1, 2));
  // Float division by zero follows IEEE rules and gives infinity, unlike the int vector, whose
  // components become 0.
  EXPECT_TRUE(std::isinf((FV(1, 0) / 0.0f).X));
  EXPECT_EQ(wz::misc::NegateVector(FV(1, -2)), FV(-1, 2));
  // Works without the namespace prefix because the argument's type belongs to wz::misc.
  EXPECT_EQ(NegateVector(IV(1, -2)), IV(-1, 2));

  // The compound operators change the left operand, so each step below starts from the result of
  // the one before it.
  FV v(1, 1);
  v += FV(0.5f, 2);
  EXPECT_EQ(v, FV(1.5f, 3));
  v -= IV(1, 1);
  EXPECT_EQ(v, FV(0.5f, 2));
  IV i(2, 0);
  i += FV(-0.5f, 0);  // same truncation as the sum
  EXPECT_EQ(i, IV(1, 0));
  // 0.5 is cut to 0 before subtracting, so the vector keeps its value, the same rule as for the
  // binary minus.
  i -= FV(0.5f, 0);
  EXPECT_EQ(i, IV(1, 0));
}

TEST(GeometryVector, EqualityIsExact) {
  EXPECT_TRUE(FV(1, 2) == FV(1, 2));
  // Vectors have no tolerance in ==, in contrast to the polygons further down.
  EXPECT_FALSE(FV(1, 2) == FV(1, 2.0001f));
  EXPECT_TRUE(FV(1, 2) == IV(1, 2));
  EXPECT_TRUE(IV(1, 2) == FV(1, 2));
  // A mixed comparison must not cut the float side, since 1.5 would become 1 and the two would
  // look equal.
  EXPECT_FALSE(IV(1, 2) == FV(1.5f, 2));
  EXPECT_TRUE(IV(1, 2) != IV(1, 3));
}

TEST(GeometryVector, TransformByMatrix) {
  // The offset sits in the third row, which is added as if the vector had a third component of 1.
  EXPECT_EQ(FV(1, 0) * wz::misc::MatrixTranslation(5, 6), FV(6, 6));
  // A positive angle turns the x axis toward the y axis. Sine and cosine are rounded, hence the
  // small tolerance instead of ==.
  ExpectNear(FV(1, 0) * wz::misc::MatrixRotation(1.5707964f), FV(0, 1), 1e-6f);
  ExpectNear(FV(0, 1) * wz::misc::MatrixRotation(1.5707964f), FV(-1, 0), 1e-6f);
  // The nines in the third column must not show up in the result: x = 10 * 1 + 100 * 3 + 5 = 315
  // and y = 10 * 2 + 100 * 4 + 6 = 426, with no division by a third component.
  const FM m(1, 2, 9, 3, 4, 9, 5, 6, 9);
  EXPECT_EQ(TransformVector(FV(10, 100), m), FV(10 + 300 + 5, 20 + 400 + 6));
}

// ---------------------------------------------------------------------------------------------
// Rectangles

TEST(GeometryRect, Constructors) {
  // Two corners may come in either order. The smaller coordinates become the position and the
  // distances the size, so width and height are not negative here: 5 - 1 = 4 and 5 - 2 = 3.
  EXPECT_EQ(FR(FV(5, 5), FV(1, 2)), FR(1, 2, 4, 3));
  EXPECT_EQ(FR(FV(1, 2), FV(5, 5)), FR(1, 2, 4, 3));
  EXPECT_EQ(IR(IV(5, -5), IV(1, 2)), IR(1, -5, 4, 7));
  // Each of the four fields is truncated by itself, so a height of 0.5 becomes 0 and the far edge
  // is not preserved.
  EXPECT_EQ(IR(FR(1.9f, -1.9f, 2.5f, 0.5f)), IR(1, -1, 2, 0));
  EXPECT_EQ(FR(IR(1, 2, 3, 4)), FR(1, 2, 3, 4));
  // An int corner and a float corner make a float rectangle.
  EXPECT_EQ(FR(IV(4, 1), FV(0.5f, 3)), FR(0.5f, 1, 3.5f, 2));
}

TEST(GeometryRect, FloatRectOperations) {
  // The rectangle includes its left and top limits and excludes x = 10 and y = 10, so adjoining
  // rectangles do not both claim a point on their common edge.
  const FR r(0, 0, 10, 10);
  EXPECT_TRUE(r.IsContains(0.0f, 0.0f));
  EXPECT_TRUE(r.IsContains(9.99f, 9.99f));
  EXPECT_FALSE(r.IsContains(10.0f, 5.0f));
  EXPECT_FALSE(r.IsContains(5.0f, 10.0f));
  EXPECT_FALSE(r.IsContains(-0.01f, 5.0f));
  // For a whole rectangle the far edges may coincide, although a point on that edge is outside.
  EXPECT_TRUE(r.IsContains(FR(0, 0, 10, 10)));
  // Fails on the width alone: 1 + 10 = 11 passes the limit of 10.
  EXPECT_FALSE(r.IsContains(FR(1, 1, 10, 1)));
  EXPECT_FALSE(r.IsIntersects(FR(10, 0, 5, 5)));
  EXPECT_TRUE(r.IsIntersects(FR(9.5f, 9.5f, 5, 5)));
  // Touching rectangles do not count as intersecting, yet the intersection is the shared edge with
  // its position and a width of 0. Only a real gap, as in the next check, gives the all-zero
  // rectangle.
  EXPECT_EQ(r.GetIntersection(FR(10, 0, 5, 5)), FR(10, 0, 0, 5));
  EXPECT_EQ(r.GetIntersection(FR(11, 0, 5, 5)), FR(0, 0, 0, 0));
  // x runs from 5 to the smaller right edge 10, y from 0 to the smaller bottom edge 3, which
  // leaves 5 by 3.
  EXPECT_EQ(r.GetIntersection(FR(5, -5, 10, 8)), FR(5, 0, 5, 3));
  // The union is the bounding rectangle of both, including the empty space between them.
  EXPECT_EQ(r.GetUnion(FR(20, 20, 1, 1)), FR(0, 0, 21, 21));
  EXPECT_EQ(r.GetUnion(FR(-2, 3, 1, 1)), FR(-2, 0, 12, 10));
}

TEST(GeometryRect, IntRectOperations) {
  const IR r(0, 0, 10, 10);
  EXPECT_TRUE(r.IsContains(0, 0));
  // With whole numbers 9 is the last coordinate inside a size of 10.
  EXPECT_TRUE(r.IsContains(9, 9));
  EXPECT_FALSE(r.IsContains(10, 5));
  EXPECT_TRUE(r.IsContains(IR(2, 2, 8, 8)));
  EXPECT_FALSE(r.IsIntersects(IR(0, 10, 5, 5)));
  EXPECT_TRUE(r.IsIntersects(IR(9, 9, 5, 5)));
  // The same edge rule as for floats: contact keeps the shared length 5 with a height of 0.
  EXPECT_EQ(r.GetIntersection(IR(0, 10, 5, 5)), IR(0, 10, 5, 0));
  // This rectangle ends at -1, one short of the other, so there is no shared edge and the fields
  // are all 0.
  EXPECT_EQ(r.GetIntersection(IR(-5, -5, 4, 4)), IR(0, 0, 0, 0));
  EXPECT_EQ(r.GetUnion(IR(20, 20, 1, 1)), IR(0, 0, 21, 21));
  EXPECT_TRUE(r != IR(0, 0, 10, 11));
}

// ---------------------------------------------------------------------------------------------
// Matrices

TEST(GeometryMatrix, ConstructionAndElements) {
  // The arguments fill the matrix row by row, so element (1, 2) is the sixth one.
  const FM m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_FLOAT_EQ(m.Elem(0, 0), 1);
  EXPECT_FLOAT_EQ(m.Elem(1, 2), 6);
  EXPECT_FLOAT_EQ(m.Elem(2, 1), 8);
  EXPECT_FLOAT_EQ(m.Elem(7, 9), 9);  // out-of-range indices stay inside the matrix
  // A default matrix is all zeros, not the identity; multiplying by it wipes out a transform.
  EXPECT_EQ(FM(), FM(0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(wz::misc::MatrixIdentity(), FM(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(wz::misc::MatrixTranslation(5, 6), FM(1, 0, 0, 0, 1, 0, 5, 6, 1));
  EXPECT_EQ(wz::misc::MatrixScale(2, 3), FM(2, 0, 0, 0, 3, 0, 0, 0, 1));
}

TEST(GeometryMatrix, Arithmetic) {
  const FM m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(m * 2.0f, FM(2, 4, 6, 8, 10, 12, 14, 16, 18));
  EXPECT_EQ(m / 2.0f, FM(0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f));
  EXPECT_EQ(-m, FM(-1, -2, -3, -4, -5, -6, -7, -8, -9));
  EXPECT_EQ(m + m, m * 2.0f);
  EXPECT_EQ(m - m, FM());
  // The two factors do not commute, so a product with swapped operands would be noticed. The first
  // element is 1 * 0 + 2 * 1 + 3 * 2 = 8.
  const FM n(0, 1, 0, 1, 0, 0, 2, 3, 1);
  // Row i of m times column j of n.
  EXPECT_EQ(m * n, FM(8, 10, 3, 17, 22, 6, 26, 34, 9));
  EXPECT_EQ(m.Multiply(n), m * n);
  // The left factor is applied first.
  const FM ts = wz::misc::MatrixTranslation(1, 0) * wz::misc::MatrixScale(2, 2);
  const FM st = wz::misc::MatrixScale(2, 2) * wz::misc::MatrixTranslation(1, 0);
  // Moved first, then scaled: (1, 1) goes to (2, 1) and then to (4, 2).
  EXPECT_EQ(FV(1, 1) * ts, FV(4, 2));
  // Scaled first, then moved: (1, 1) goes to (2, 2) and then to (3, 2).
  EXPECT_EQ(FV(1, 1) * st, FV(3, 2));
}

TEST(GeometryMatrix, Rotation) {
  // With row vectors the positive sine belongs in row 0 and the negative one in row 1. Transposing
  // them would turn the other way.
  const FM r = wz::misc::MatrixRotation(0.5f);
  EXPECT_FLOAT_EQ(r.Elem(0, 0), std::cos(0.5f));
  EXPECT_FLOAT_EQ(r.Elem(0, 1), std::sin(0.5f));
  EXPECT_FLOAT_EQ(r.Elem(1, 0), -std::sin(0.5f));
  EXPECT_FLOAT_EQ(r.Elem(2, 2), 1.0f);
  // A rotation about a point keeps the point and turns the rest about it.
  const FM about = wz::misc::MatrixRotation(1.2f, 3, -7);
  ExpectNear(FV(3, -7) * about, FV(3, -7));
  // The point lies at (1, 0) from the centre; a quarter turn makes that (0, 1), giving (3, -6).
  ExpectNear(FV(4, -7) * wz::misc::MatrixRotation(kPi / 2, 3, -7), FV(3, -6));
  // Turning by a and back by -a about the same point gives the identity.
  ExpectNear(about * wz::misc::MatrixRotation(-1.2f, 3, -7), wz::misc::MatrixIdentity());
}

TEST(GeometryMatrix, Invert) {
  // Powers of two have exact reciprocals, so == is usable here.
  EXPECT_EQ(wz::misc::MatrixInvert(wz::misc::MatrixScale(2, 4)), wz::misc::MatrixScale(0.5f, 0.25f));
  // The last matrix has a third column other than 0, 0, 1, so an inverse that assumes a plain
  // move, turn and scale would fail on it. Its determinant is 1.
  const FM regular[] = {
      wz::misc::MatrixRotation(0.7f, 10, 20) * wz::misc::MatrixScale(2, 0.5f) *
          wz::misc::MatrixTranslation(-3, 8),
      FM(2, 1, 0, -1, 3, 0, 4, 5, 1),
      FM(1, 2, 3, 0, 1, 4, 5, 6, 0),
  };
  // Both orders are checked, as the inverse has to undo the matrix from either side.
  for (const FM& m : regular) {
    ExpectNear(m * wz::misc::MatrixInvert(m), wz::misc::MatrixIdentity(), 1e-4f);
    ExpectNear(wz::misc::MatrixInvert(m) * m, wz::misc::MatrixIdentity(), 1e-4f);
  }
  // A singular matrix is not checked: the result is not finite.
  EXPECT_FALSE(std::isfinite(wz::misc::MatrixInvert(FM()).Elem(0, 0)));
}

// ---------------------------------------------------------------------------------------------
// Free functions

struct OrthogonalCase {
  // a and b give the line or the segment, p is the point to project onto it. Two tests share this
  // layout.
  FV a, b, p, expected;
};

TEST(GeometryFunctions, OrthogonalPos) {
  // The foot of the perpendicular lies on the endless line, so it may fall outside a and b. In the
  // last row p projects to (0 * 2 + 5 * -1) / 5 = -1 times the direction (2, -1), which is (-2,
  // 1), before a.
  const OrthogonalCase cases[] = {
      {FV(0, 0), FV(0, 10), FV(5, 3), FV(0, 3)},        // vertical line
      {FV(0, 0), FV(0.0009f, 10), FV(5, 3), FV(0, 3)},  // within the margin counts as vertical
      {FV(0, 0), FV(10, 0), FV(5, 3), FV(5, 0)},        // horizontal line
      {FV(0, 0), FV(10, 10), FV(5, 3), FV(4, 4)},
      {FV(0, 0), FV(10, 10), FV(10, 0), FV(5, 5)},
      {FV(0, 1), FV(1, 3), FV(0, 1), FV(0, 1)},         // a point on the line is its own foot
      {FV(0, 0), FV(2, -1), FV(0, 5), FV(-2, 1)},
  };
  for (const auto& c : cases) {
    ExpectNear(wz::misc::GetOrthogonalPos(c.a, c.b, c.p), c.expected);
    // The unqualified call must reach the same function through the namespace of its arguments.
    ExpectNear(GetOrthogonalPos(c.a, c.b, c.p), c.expected);
  }
}

TEST(GeometryFunctions, SegmentClosestPoint) {
  // Here the foot is held within the segment: (15, 2) projects to (15, 0), past b, and gives b. In
  // the last row the foot is b itself.
  const OrthogonalCase cases[] = {
      {FV(0, 0), FV(10, 0), FV(15, 2), FV(10, 0)},
      {FV(0, 0), FV(10, 0), FV(-3, 2), FV(0, 0)},
      {FV(0, 0), FV(10, 0), FV(4, 7), FV(4, 0)},
      {FV(0, 0), FV(10, 10), FV(20, 0), FV(10, 10)},
  };
  for (const auto& c : cases) ExpectNear(GetSegmentClosestPoint(c.a, c.b, c.p), c.expected);
}

// Lines go through a, b and through c, d. The points only fix the direction, so a crossing may lie
// far outside them.
struct LinesCase {
  const char* name;
  FV a, b, c, d;
  bool expected;
  FV out;  // the sentinel (99, -99) when the function must leave it untouched
  // Nearly parallel lines magnify rounding in the crossing point, so a row can ask for a looser
  // comparison.
  float tolerance = 1e-3f;
};

TEST(GeometryFunctions, LinesIntersect) {
  const FV untouched(99, -99);
  // Two rows enclose the limit for parallel slopes: a difference of 0.0005 is parallel, while
  // 3/2048, about 0.00146, still crosses at x = -1 / (3/2048) = -682.67. Line pairs with a
  // vertical member appear in both orders, since a vertical line has no slope to compute with. The
  // row within the margin uses x = 2.0009 for the whole line, so y = 1 + 2 * 2.0009 = 5.0018.
  const LinesCase cases[] = {
      {"x axis and y axis", FV(-5, 0), FV(5, 0), FV(0, -5), FV(0, 5), true, FV(0, 0)},
      {"general crossing", FV(0, 0), FV(1, 1), FV(0, 4), FV(4, 0), true, FV(2, 2)},
      {"slopes 1 and 1.0005 count as parallel", FV(0, 0), FV(1, 1), FV(0, 1), FV(1, 2.0005f), false,
       untouched},
      {"slopes 1 and 1 + 3/2048 cross", FV(0, 0), FV(1, 1), FV(0, 1), FV(1, 2.00146484375f), true,
       FV(-682.66667f, -682.66667f), 0.01f},
      {"parallel", FV(0, 0), FV(1, 2), FV(5, 0), FV(6, 2), false, untouched},
      {"two vertical lines", FV(1, 0), FV(1, 5), FV(3, 0), FV(3.0005f, 5), false, untouched},
      {"two horizontal lines", FV(0, 1), FV(5, 1), FV(0, 3), FV(5, 3.0005f), false, untouched},
      {"vertical x = 3 and horizontal y = 4", FV(3, 0), FV(3, 10), FV(0, 4), FV(10, 4), true,
       FV(3, 4)},
      {"horizontal y = 4 and vertical x = 3", FV(0, 4), FV(10, 4), FV(3, 0), FV(3, 10), true,
       FV(3, 4)},
      {"vertical and sloped", FV(2, 0), FV(2, 1), FV(0, 1), FV(1, 3), true, FV(2, 5)},
      {"sloped and vertical", FV(0, 1), FV(1, 3), FV(2, 0), FV(2, 1), true, FV(2, 5)},
      {"horizontal and sloped", FV(0, 3), FV(1, 3), FV(0, 1), FV(1, 2), true, FV(2, 3)},
      {"sloped and horizontal", FV(0, 1), FV(1, 2), FV(0, 3), FV(1, 3), true, FV(2, 3)},
      {"vertical within the margin takes the second point's x", FV(2, 0), FV(2.0009f, 1), FV(0, 1),
       FV(1, 3), true, FV(2.0009f, 5.0018f)},
      {"line 1 shorter than the margin gives its second point", FV(1, 1), FV(1.0005f, 1.0005f),
       FV(0, 0), FV(7, 3), true, FV(1.0005f, 1.0005f)},
  };
  for (const auto& c : cases) {
    // Set anew for each row, so that a value left by an earlier row cannot pass for the sentinel.
    FV out = untouched;
    EXPECT_EQ(GetLinesIntersect(c.a, c.b, c.c, c.d, out), c.expected) << c.name;
    // Also runs when no crossing is expected: the row then holds the sentinel, which proves that
    // the output was not written.
    ExpectNear(out, c.out, c.tolerance);
  }
}

TEST(GeometryFunctions, SegmentsIntersectAndBetween) {
  FV out(99, 99);
  EXPECT_TRUE(GetSegmentsIntersect(FV(0, 0), FV(4, 4), FV(0, 4), FV(4, 0), out));
  ExpectNear(out, FV(2, 2));
  // The lines cross beyond the end of the first segment: false, but out holds the crossing.
  out = FV(99, 99);
  // The first segment stops at (1, 1), short of the crossing at (2, 2). Callers have to look at
  // the return value before using the output.
  EXPECT_FALSE(GetSegmentsIntersect(FV(0, 0), FV(1, 1), FV(0, 4), FV(4, 0), out));
  ExpectNear(out, FV(2, 2));
  // A crossing at an end point does not count.
  EXPECT_FALSE(GetSegmentsIntersect(FV(0, 0), FV(2, 2), FV(0, 4), FV(4, 0), out));
  // These two are parallel, both with slope 2, so there is no crossing at all.
  EXPECT_FALSE(GetSegmentsIntersect(FV(0, 0), FV(1, 2), FV(5, 0), FV(6, 2), out));

  // The point is not on the line from (0, 0) to (2, 0) and still counts, so this tests a range and
  // does not prove that the point is on the segment.
  EXPECT_TRUE(IsPointBetween(FV(1, 0.5f), FV(0, 0), FV(2, 0)));
  // An end point itself is not between.
  EXPECT_FALSE(IsPointBetween(FV(0, 0), FV(0, 0), FV(2, 0)));
  EXPECT_FALSE(IsPointBetween(FV(3, 0), FV(0, 0), FV(2, 0)));
}

TEST(GeometryFunctions, BezierPos) {
  const FV s(0, 0), e(8, 0), c1(0, 8), c2(8, 16);
  EXPECT_EQ(GetBezierPos(s, e, c1, c2, 0.0f), s);
  EXPECT_EQ(GetBezierPos(s, e, c1, c2, 1.0f), e);
  // At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8. For y that is (0 + 3 * 8 + 3 * 16 + 0) / 8 =
  // 9.
  EXPECT_EQ(GetBezierPos(s, e, c1, c2, 0.5f), (s + c1 * 3.0f + c2 * 3.0f + e) / 8.0f);
  EXPECT_EQ(GetBezierPos(s, e, c1, c2, 0.5f), FV(4, 9));
  // The end points come before the control points.
  EXPECT_NE(GetBezierPos(s, c1, e, c2, 0.5f), FV(4, 9));
  // t is not clamped: t = 2 continues the cubic.
  // Weights -1, 6, -12 and 8.
  EXPECT_EQ(GetBezierPos(s, e, c1, c2, 2.0f), FV(-32, -144));
}

// Angle between the rays from vertex to a and to b. valid is false when a ray is too short to have
// a direction, and the angle is then 0.
struct AngleCase {
  const char* name;
  FV vertex, a, b;
  bool valid;
  // Signed: turning from the x axis toward the y axis is negative, the opposite of the sign that
  // MatrixRotation takes.
  float angle;
};

TEST(GeometryFunctions, Angle) {
  const AngleCase cases[] = {
      {"same ray", FV(1, 1), FV(4, 5), FV(4, 5), true, 0.0f},
      {"a at the vertex", FV(1, 1), FV(1, 1), FV(4, 5), false, 0.0f},
      {"b within the margin of the vertex", FV(1, 1), FV(4, 5), FV(1.0005f, 1), false, 0.0f},
      {"(1, 0) to (0, 1)", FV(0, 0), FV(1, 0), FV(0, 1), true, -kPi / 2},
      {"(0, 1) to (1, 0)", FV(0, 0), FV(0, 1), FV(1, 0), true, kPi / 2},
      {"opposite rays", FV(0, 0), FV(1, 0), FV(-2, 0), true, kPi},
      {"45 degrees about another vertex", FV(2, 3), FV(5, 3), FV(4, 5), true, -kPi / 4},
      // Rounding makes the law of cosines exceed 1 (-1) here; the clamp keeps acos defined.
      {"collinear, cosine above 1", FV(0, 0), FV(0.1f, 0.35f), FV(0.3f, 1.05f), true, 0.0f},
      {"opposite, cosine below -1", FV(0, 0), FV(0.1f, 0.07f), FV(-0.3f, -0.21f), true, kPi},
  };
  for (const auto& c : cases) {
    const std::pair<bool, float> r = GetAngle(c.vertex, c.a, c.b);
    EXPECT_EQ(r.first, c.valid) << c.name;
    // Size and sign are compared apart, so a wrong direction is reported as such and not as a
    // large numeric error.
    EXPECT_NEAR(std::fabs(r.second), std::fabs(c.angle), 1e-3f) << c.name;
    // At 0 and at pi both signs mean the same angle, so the sign is left unchecked there.
    if (c.angle != 0.0f && c.angle != kPi) {
      EXPECT_EQ(r.second < 0, c.angle < 0) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Four-point polygons

TEST(GeometryPoly, FromRectContainsAndBounds) {
  // Corners start at the position, go along the width, then to the opposite corner and back along
  // the width, so index 2 lies diagonally across from index 0.
  const Poly4 p = wz::misc::Poly4FromRect(FR(0, 0, 10, 20));
  EXPECT_EQ(p.Point(0), FV(0, 0));
  EXPECT_EQ(p.Point(1), FV(10, 0));
  EXPECT_EQ(p.Point(2), FV(10, 20));
  EXPECT_EQ(p.Point(3), FV(0, 20));
  // Compares addresses, not values: Point returns a reference, and index 9 must give the very same
  // corner object as index 3.
  EXPECT_EQ(&p.Point(9), &p.Point(3));  // an out-of-range index stays inside the polygon
  EXPECT_TRUE(p.IsContains(5, 5));
  EXPECT_FALSE(p.IsContains(0, 5));   // on an edge
  EXPECT_FALSE(p.IsContains(10, 5));  // on an edge
  EXPECT_FALSE(p.IsContains(5, 20));  // on the reference edge
  EXPECT_FALSE(p.IsContains(11, 5));
  EXPECT_EQ(p.GetBoundingRect(), FR(0, 0, 10, 20));
  EXPECT_TRUE(PointInQuad(p, 5, 5));
  EXPECT_FALSE(PointInQuad(p, 0, 5));

  // The other winding, and a polygon whose reference edge has zero length.
  const Poly4 reversed = wz::misc::Poly4FromPoints(FV(0, 10), FV(10, 10), FV(10, 0), FV(0, 0));
  // The inside test must not depend on the direction in which the corners run.
  EXPECT_TRUE(reversed.IsContains(5, 5));
  // Corners 2 and 3 coincide, which leaves no reference side to compare with. (8, 2) lies within
  // the remaining triangle, yet the answer is false.
  const Poly4 degenerate = wz::misc::Poly4FromPoints(FV(0, 0), FV(10, 0), FV(10, 10), FV(10, 10));
  EXPECT_FALSE(degenerate.IsContains(8, 2));

  // A square standing on a corner separates the two queries: (1, 1) is in the bounding rectangle
  // but outside the outline.
  const Poly4 turned = wz::misc::Poly4FromPoints(FV(5, 0), FV(10, 5), FV(5, 10), FV(0, 5));
  EXPECT_EQ(turned.GetBoundingRect(), FR(0, 0, 10, 10));
  EXPECT_TRUE(turned.IsContains(5, 5));
  EXPECT_FALSE(turned.IsContains(1, 1));
}

TEST(GeometryPoly, OperatorsAndEquality) {
  // The corners are (1, 2), (4, 2), (4, 6) and (1, 6); the expected values below follow from
  // these.
  Poly4 p = wz::misc::Poly4FromRect(FR(1, 2, 3, 4));
  const Poly4 moved = p + FV(0.5f, -1);
  EXPECT_EQ(moved.Point(2), FV(4.5f, 5));
  EXPECT_EQ((p + IV(1, 1)).Point(0), FV(2, 3));
  EXPECT_EQ((p * 2.0f).Point(2), FV(8, 12));
  EXPECT_EQ((p * wz::misc::MatrixTranslation(1, 1)).Point(3), FV(2, 7));
  EXPECT_EQ(p.Point(0), FV(1, 2));  // operands unchanged

  // Scale works in place, unlike the operators above, and multiplies about the origin: corner 0
  // moves from (1, 2) to (2, -2). A negative factor mirrors the shape and so reverses its winding.
  p.Scale(2, -1);
  EXPECT_EQ(p, wz::misc::Poly4FromPoints(FV(2, -2), FV(8, -2), FV(8, -6), FV(2, -6)));
  p.Point(2).X = 7;
  EXPECT_EQ(p.Point(2), FV(7, -6));

  const Poly4 base = wz::misc::Poly4FromRect(FR(0, 0, 10, 10));
  Poly4 near = base;
  // Two corners are off by 0.0009 and still match; the 0.0015 added to a third one below does not.
  // The tolerance applies to each coordinate and does not add up over the corners.
  near.Point(1).X += 0.0009f;
  near.Point(3).Y -= 0.0009f;
  EXPECT_TRUE(near == base);
  near.Point(2).Y += 0.0015f;
  EXPECT_FALSE(near == base);
  // Corners are matched by index: the same outline from another start corner differs.
  const Poly4 rotatedStart = wz::misc::Poly4FromPoints(base.Point(1), base.Point(2), base.Point(3), base.Point(0));
  EXPECT_TRUE(rotatedStart != base);
  // A default polygon has its four corners at the origin.
  EXPECT_EQ(Poly4(), wz::misc::Poly4FromPoints(FV(0, 0), FV(0, 0), FV(0, 0), FV(0, 0)));
}

TEST(GeometryPoly, DegenerateAndWrappingOperands) {
  // Four corners on one point bound that point.
  const Poly4 point = wz::misc::Poly4FromPoints(FV(3, -2), FV(3, -2), FV(3, -2), FV(3, -2));
  EXPECT_EQ(point.GetBoundingRect(), FR(3, -2, 0, 0));
  // NaN differences compare false, so they never count as beyond the tolerance.
  Poly4 odd = wz::misc::Poly4FromRect(FR(0, 0, 1, 1));
  odd.Point(2).X = std::nanf("");
  EXPECT_TRUE(odd == wz::misc::Poly4FromRect(FR(0, 0, 1, 1)));
  // 65536 squared is 2^32, which wraps to 0, so a squared length of 0 does not prove a zero
  // vector. In the next check 2^30 + 2^30 = 2^31 wraps to the smallest int.
  EXPECT_EQ(IV(65536, 0).ModSqr(), 0);
  EXPECT_EQ(IV(32768, 32768).ModSqr(), kIntMin);
}

struct PolyIntersectCase {
  const char* name;
  Poly4 a, b;
  bool expected;
};

TEST(GeometryPoly, IsIntersects) {
  using wz::misc::Poly4FromRect;
  // The cross is the case that a corner-in-polygon test alone would miss: neither shape holds a
  // corner of the other, only the edges cross. Contact along an edge or at a corner is not an
  // intersection, the same rule as for rectangles.
  const PolyIntersectCase cases[] = {
      {"overlapping corners", Poly4FromRect(FR(0, 0, 10, 10)), Poly4FromRect(FR(5, 5, 10, 10)), true},
      {"b inside a", Poly4FromRect(FR(0, 0, 10, 10)), Poly4FromRect(FR(2, 2, 3, 3)), true},
      {"a inside b", Poly4FromRect(FR(2, 2, 3, 3)), Poly4FromRect(FR(0, 0, 10, 10)), true},
      {"cross without corners inside", Poly4FromRect(FR(0, 4, 10, 2)), Poly4FromRect(FR(4, 0, 2, 10)),
       true},
      {"touching along an edge", Poly4FromRect(FR(0, 0, 10, 10)), Poly4FromRect(FR(10, 0, 5, 10)),
       false},
      {"touching at a corner", Poly4FromRect(FR(0, 0, 10, 10)), Poly4FromRect(FR(10, 10, 5, 5)), false},
      {"apart", Poly4FromRect(FR(0, 0, 10, 10)), Poly4FromRect(FR(20, 0, 5, 5)), false},
      {"diamond over a square's edge",
       Poly4FromRect(FR(0, 0, 10, 10)),
       wz::misc::Poly4FromPoints(FV(11, 3), FV(13, 5), FV(11, 7), FV(7, 5)), true},
      // Corners on the other's outline are outside and coinciding edges do not cross.
      {"equal", Poly4FromRect(FR(0, 0, 10, 10)), Poly4FromRect(FR(0, 0, 10, 10)), false},
      {"equal, other winding", Poly4FromRect(FR(0, 0, 10, 10)),
       wz::misc::Poly4FromPoints(FV(0, 10), FV(10, 10), FV(10, 0), FV(0, 0)), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.IsIntersects(c.b), c.expected) << c.name;
    // The answer must not depend on which polygon is asked, so each row is run both ways.
    EXPECT_EQ(c.b.IsIntersects(c.a), c.expected) << c.name << " (swapped)";
  }
}

// ---------------------------------------------------------------------------------------------
// Quads and locations

TEST(GeometryQuad, InterpolateAndCoords) {
  // Unit coordinates map onto the corners in order: u runs from corner 0 to corner 1, v from
  // corner 0 to corner 3. No two sides of this quad are parallel.
  const Poly4 q = wz::misc::Poly4FromPoints(FV(0, 0), FV(10, 1), FV(12, 9), FV(-1, 10));
  ExpectNear(InterpolateInQuad(q, FV(0, 0)), q.Point(0));
  ExpectNear(InterpolateInQuad(q, FV(1, 0)), q.Point(1));
  ExpectNear(InterpolateInQuad(q, FV(1, 1)), q.Point(2));
  ExpectNear(InterpolateInQuad(q, FV(0, 1)), q.Point(3));

  const Poly4 square = wz::misc::Poly4FromRect(FR(0, 0, 10, 10));
  // In a 10 by 10 square the coordinates are simply the position divided by 10, which gives
  // reference values independent of the interpolation.
  ExpectNear(GetQuadCoords(square, FV(5, 5)), FV(0.5f, 0.5f));
  ExpectNear(GetQuadCoords(square, FV(2, 7)), FV(0.2f, 0.7f));
  // A point before corner 0 along the parallel sides gets a negative coordinate.
  ExpectNear(GetQuadCoords(square, FV(-5, 5)), FV(-0.5f, 0.5f));

  // A general quad takes the quadratic path: coordinates come back.
  for (float u : {0.1f, 0.5f, 0.9f}) {
    // The quad position is computed from known coordinates and then solved back, so no
    // hand-computed points are needed.
    for (float v : {0.2f, 0.6f, 0.95f}) ExpectNear(GetQuadCoords(q, InterpolateInQuad(q, FV(u, v))), FV(u, v));
  }
}

TEST(GeometryQuad, NegativeDiscriminantGivesNumbers) {
  // A point far outside the patch, where the coordinate's quadratic has no real root.
  const Poly4 q = wz::misc::Poly4FromPoints(FV(0, 0), FV(10, 0), FV(12, 8), FV(-1, 10));
  // No exact coordinates exist for this point, so only finite numbers are asked for, not
  // particular ones.
  const FV uv = GetQuadCoords(q, FV(4, -38));
  EXPECT_TRUE(std::isfinite(uv.X));
  EXPECT_TRUE(std::isfinite(uv.Y));
}

TEST(GeometryLocation, FromRectPolygon) {
  // Pos becomes the crossing of the diagonals, here (5, 10), and Contour keeps the corners
  // relative to it: (0, 0) - (5, 10) = (-5, -10).
  const Location loc(wz::misc::Poly4FromRect(FR(0, 0, 10, 20)));
  EXPECT_EQ(loc.Pos, FV(5, 10));
  EXPECT_EQ(loc.Contour.Point(0), FV(-5, -10));
  EXPECT_EQ(loc.Contour.Point(1), FV(5, -10));
  EXPECT_EQ(loc.Contour.Point(2), FV(5, 10));
  EXPECT_EQ(loc.Contour.Point(3), FV(-5, 10));
  EXPECT_EQ(loc.Angle, 0.0f);
  ExpectNear(loc.GetAbsPos(FV(0, 0)), FV(0, 0));
  // GetAbsPos takes unit coordinates, not pixels; GetPolyPos below goes the other way: 2.5 / 10 =
  // 0.25 and 15 / 20 = 0.75.
  ExpectNear(loc.GetAbsPos(FV(1, 1)), FV(10, 20));
  ExpectNear(loc.GetAbsPos(FV(0.5f, 0.5f)), FV(5, 10));
  ExpectNear(loc.GetPolyPos(FV(2.5f, 15)), FV(0.25f, 0.75f));

  // A polygon converts implicitly; one whose diagonals do not cross leaves Pos at (0, 0).
  auto pos = [](const Location& l) { return l.Pos; };
  EXPECT_EQ(pos(wz::misc::Poly4FromRect(FR(2, 2, 2, 2))), FV(3, 3));
  const Location flat(wz::misc::Poly4FromPoints(FV(1, 1), FV(2, 1), FV(3, 1), FV(4, 1)));
  EXPECT_EQ(flat.Pos, FV(0, 0));
  // With Pos at the origin the relative corners equal the ones passed in.
  EXPECT_EQ(flat.Contour.Point(3), FV(4, 1));

  Location writable = loc;
  writable.Contour.Point(0).Y = 1;
  EXPECT_EQ(writable.Contour.Point(0), FV(-5, 1));
  EXPECT_EQ(Location().Pos, FV(0, 0));
  EXPECT_EQ(Location().Contour, Poly4());
}

TEST(GeometryLocation, RotatedLocation) {
  Location loc(wz::misc::Poly4FromRect(FR(0, 0, 10, 20)));
  // Angle is set after construction; it turns the shape about Pos and leaves Contour as it was.
  loc.Angle = kPi / 2;
  // Corner 1 (10, 0) turned by pi/2 about (5, 10).
  ExpectNear(loc.GetAbsPos(FV(1, 0)), FV(15, 15));
  ExpectNear(loc.GetAbsPos(FV(0.5f, 0.5f)), FV(5, 10));
  // The inverse has to undo the turn before solving for the unit coordinates.
  ExpectNear(loc.GetPolyPos(FV(15, 15)), FV(1, 0));
  loc.Angle = 0.4f;
  for (float u : {0.0f, 0.3f, 1.0f}) {
    for (float v : {0.1f, 0.5f, 0.8f}) ExpectNear(loc.GetPolyPos(loc.GetAbsPos(FV(u, v))), FV(u, v));
  }
}

// Opposite edges parallel with the other pair not: the coordinate's quadratic loses its leading
// term. The coordinates must still come back (this used to spin forever).
TEST(GeometryLocation, TrapezoidRoundTrip) {
  // Turning the shape itself changes the contour and makes its parallel sides slanted, unlike
  // setting Angle, which the loop below does in addition.
  const auto turn = [](const Poly4& p, float a) { return p * wz::misc::MatrixRotation(a, 5, 5); };
  const Poly4 topBottomParallel = wz::misc::Poly4FromPoints(FV(0, 0), FV(10, 0), FV(8, 10), FV(2, 10));
  const Poly4 leftRightParallel = wz::misc::Poly4FromPoints(FV(0, 0), FV(10, 2), FV(10, 8), FV(0, 10));
  const std::vector<Poly4> shapes = {topBottomParallel, leftRightParallel, turn(topBottomParallel, 0.3f),
                                     turn(leftRightParallel, -1.1f)};
  for (size_t s = 0; s < shapes.size(); ++s) {
    for (float angle : {0.0f, 0.6f}) {
      Location loc(shapes[s]);
      loc.Angle = angle;
      for (float u : {0.0f, 0.1f, 0.5f, 0.75f, 1.0f}) {
        for (float v : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
          // Adds the shape, angle and coordinates to the failures inside this scope, since the
          // helpers report only their own line and values.
          SCOPED_TRACE(testing::Message() << "shape " << s << " angle " << angle << " uv (" << u << ", " << v << ")");
          const FV p = loc.GetAbsPos(FV(u, v));
          const FV uv = loc.GetPolyPos(p);
          ExpectNear(uv, FV(u, v), 1e-3f);
          // Checks the position as well, so coordinates that pass the first comparison must also
          // lead back to the same point.
          ExpectNear(loc.GetAbsPos(uv), p, 1e-3f);
        }
      }
    }
  }
  // The centre line of the first trapezoid, straight through GetQuadCoords.
  ExpectNear(GetQuadCoords(topBottomParallel, FV(5, 5)), FV(0.5f, 0.5f));
  // At v = 0.75 the iso-segment runs from x = 1.5 to x = 8.5.
  ExpectNear(GetQuadCoords(topBottomParallel, FV(3, 7.5f)), FV(1.5f / 7.0f, 0.75f));
}


// Ordinary shapes: rotated rectangles and mildly skewed quads of 50 to 800 px, each placed with a
// turn of its own, and a point picked inside. The coordinates found for the point must lead back
// to it within a hundredth of a pixel. Small leading terms of the coordinate's quadratic and
// parallel or nearly parallel sides are common here; an unstable root formula loses hundreds of
// pixels on the first, slopes and intercepts of steep lines lose hundredths on the others.
TEST(GeometryLocation, RandomShapesRoundTrip) {
  // With a fixed seed, a failing index can be looked at again by running the same build. Adding or
  // removing a draw changes the shapes that come after it.
  std::mt19937 rng(20261212u);
  // Scales the 32-bit output by 2^32 in double and only then narrows to float. Narrowing can round
  // up to 1, so hi itself is a possible result.
  const auto uniform = [&rng](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(static_cast<double>(rng()) / 4294967296.0);
  };
  constexpr int kShapes = 20000;
  constexpr float kTolerance = 0.01f;
  int misses = 0;
  float worst = 0.0f;
  for (int i = 0; i < kShapes; ++i) {
    // Odd indices move each corner by up to 8 percent of the width and height, at most 40 px for a
    // width of 500. Even ones stay exact rectangles before the turn.
    const bool skewed = i % 2 == 1;
    const float w = uniform(50, 800);
    const float h = uniform(50, 800);
    const float jitter = skewed ? 0.08f : 0.0f;
    Poly4 shape;
    const FV corners[4] = {FV(0, 0), FV(w, 0), FV(w, h), FV(0, h)};
    for (unsigned int c = 0; c < 4; ++c) {
      shape.Point(c) = corners[c] + FV(uniform(-jitter, jitter) * w, uniform(-jitter, jitter) * h);
    }
    const FV centre(uniform(0, 1000), uniform(0, 1000));
    // Turns the shape about its own middle (w / 2, h / 2) and then shifts that middle to centre,
    // so the turn does not move the shape away.
    Location loc(shape * wz::misc::MatrixRotation(uniform(0, 2 * kPi), w / 2, h / 2) +
                 (centre - FV(w / 2, h / 2)));
    // Every third location has no turn of its own. As skewing alternates with i, this group holds
    // both rectangles and skewed shapes.
    loc.Angle = i % 3 == 0 ? 0.0f : uniform(-kPi, kPi);
    const FV uv(uniform(0, 1), uniform(0, 1));
    const FV p = loc.GetAbsPos(uv);
    // Compares positions and not unit coordinates: the tolerance is in pixels, and an error in uv
    // weighs more the larger the shape is.
    const FV back = loc.GetAbsPos(loc.GetPolyPos(p));
    const float miss = wz::misc::CalculateFloatVectorModule(back - p);
    // Written as a negated <= so that a NaN counts as a miss; miss > kTolerance would let it pass.
    if (!(miss <= kTolerance)) {
      // Only the first five misses are described, which keeps a broken formula from printing
      // thousands of messages; the rest are still counted.
      if (++misses <= 5) {
        ADD_FAILURE() << "shape " << i << " (" << w << " x " << h << ", skewed " << skewed << ", angle "
                      << loc.Angle << ") uv (" << uv.X << ", " << uv.Y << "): misses by " << miss;
      }
    }
    // Once worst is NaN, an ordinary miss no longer replaces it, since comparisons with NaN are
    // false, so the NaN reaches the final message.
    if (miss > worst || std::isnan(miss)) worst = miss;
  }
  EXPECT_EQ(misses, 0) << "worst miss " << worst << " px";
}

}  // namespace
