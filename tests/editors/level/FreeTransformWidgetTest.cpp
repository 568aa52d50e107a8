// The free-transform frame: resize steps by edge and corner with the size limit, the frame read
// back after SetFrame, the ratio kept with hidden edge points, the handle images' turn, which
// press grabs what, rotation by the swept angle with and without the Control snap (also with the
// start point straight above the pivot), silent pivot moves, the inside test, and a fuzz of
// frames and drags with zero, non-finite and huge values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/editors/level/EditorRig.h"

namespace {

using q5::CFreeTransformWidget;
using q5::CFreeTransformWidgetPtrT;
using wz::gui::CBaseWidget;
using wz::misc::Vector;
using FV = Vector<float>;
using IV = Vector<int>;

// Drives a free-transform frame through presses, moves and releases, then compares its geometry
// and the actions its owner received with values worked out by hand. A typical case builds a fresh
// frame, presses on a handle, moves the pointer and reads back points, pivot, rectangle and angle.
// Transform points 0 to 3 are the left, right, top and bottom middles, and 4 to 7 the top-left,
// top-right, bottom-left and bottom-right corners; rotation handle k shares its corner with point
// k + 4. The pivot and the handles are read relative to the frame's offset, so tests add that
// offset before comparing them with positions outside the frame. The action list lives in the
// owner and outlasts each frame, so loops that check it clear it per case.
class FreeTransformTest : public wz::test::EditorRig {};

// The tolerance applies to each axis by itself, not to the distance. A NaN coordinate fails too,
// because no comparison with it holds.
void ExpectNear(const FV& got, const FV& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.X, want.X, tolerance) << what;
  EXPECT_NEAR(got.Y, want.Y, tolerance) << what;
}

// One drag of a handle on a 100 by 50 frame at the origin; `by` is the pointer's motion, which
// need not equal the motion of the handle.
struct ResizeCase {
  const char* name;
  int handle;
  IV by;
  FV centres[8];  // transform points 0 to 7 after the drag
};

// An edge takes only the motion across it, so (+20, +30) on the right middle widens by 20 and
// drops the 30. A corner takes the motion's projection on the diagonal: (+20, 0) projected on
// (100, 50) is (16, 8), hence 116 by 58. The top-left case moves by (+20, +10), already on the
// diagonal, so nothing is lost.
TEST_F(FreeTransformTest, EdgesChangeOneDimensionAndCornersKeepTheRatio) {
  const ResizeCase cases[] = {
      {"right middle by (+20, +30)", 1, IV(20, 30),
       {FV(0, 25), FV(120, 25), FV(60, 0), FV(60, 50), FV(0, 0), FV(120, 0), FV(0, 50), FV(120, 50)}},
      {"bottom middle by (+20, +30)", 3, IV(20, 30),
       {FV(0, 40), FV(100, 40), FV(50, 0), FV(50, 80), FV(0, 0), FV(100, 0), FV(0, 80), FV(100, 80)}},
      {"left middle by (-10, 0)", 0, IV(-10, 0),
       {FV(-10, 25), FV(100, 25), FV(45, 0), FV(45, 50), FV(-10, 0), FV(100, 0), FV(-10, 50), FV(100, 50)}},
      {"bottom-right corner by (+20, 0)", 7, IV(20, 0),
       {FV(0, 29), FV(116, 29), FV(58, 0), FV(58, 58), FV(0, 0), FV(116, 0), FV(0, 58), FV(116, 58)}},
      {"top-left corner by (+20, +10)", 4, IV(20, 10),
       {FV(20, 30), FV(100, 30), FV(60, 10), FV(60, 50), FV(20, 10), FV(100, 10), FV(20, 50), FV(100, 50)}},
  };
  for (const ResizeCase& c : cases) {
    owner->actions.clear();
    CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50));
    // The press lands on the handle's centre; all centres of the starting frame are whole numbers
    // except none that these cases use, so the conversion to pixels loses nothing.
    const IV from(PointAt(*frame, c.handle));
    Drag(*frame, from, from + c.by);
    for (int k = 0; k < 8; ++k) ExpectNear(PointAt(*frame, k), c.centres[k], 0.01f, c.name + std::to_string(k));
    // Each rotation handle has to stay centred on its corner's transform point after a resize, or
    // a later press beside the corner would miss it.
    for (int k = 4; k < 8; ++k)
      ExpectNear(CFreeTransformWidget::HandleCenter(frame->GetRotationHandle(k - 4)) + frame->GetOffset(),
                 c.centres[k], 0.01f, std::string(c.name) + " rotation handle " + std::to_string(k));
    // One drag gives two resize reports. The size check below adds that no other action was sent.
    EXPECT_EQ(owner->Count(L"resized"), 2) << c.name;
    EXPECT_EQ(owner->actions.size(), 2u) << c.name;
    // The pivot keeps its place in the middle of the frame.
    const wz::misc::Rect<float> r = frame->GetFrameRect();
    // The pivot is relative to the frame's offset while the rectangle is not, so this comparison
    // relies on the offset still being (0, 0), even when the left edge has gone to -10 and the
    // middle to x = 45.
    ExpectNear(frame->GetPivotCenter(), FV(r.X + r.Width / 2, r.Y + r.Height / 2), 0.01f, c.name);
  }
}

// The limit is two 6-pixel points, 12 in all. The refused step must restore the previous step's
// layout, not the one at the press, which is why an accepted step to 80 by 40 comes first.
TEST_F(FreeTransformTest, AStepBelowTwoTransformPointsIsUndoneYetReported) {
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50));
  frame->OnMouseDown(IV(100, 50), CBaseWidget::LeftButton, 0, false);
  frame->OnMouseMove(IV(80, 40), 0, false);  // along the diagonal to (80, 40)
  std::vector<FV> before;
  for (int k = 0; k < 8; ++k) before.push_back(PointAt(*frame, k));
  ExpectNear(before[7], FV(80, 40), 0.01f, "first step");
  // Saved apart from the points, since a refused step has to put the pivot back as well.
  const FV pivot = frame->GetPivotCenter();
  owner->actions.clear();
  frame->OnMouseMove(IV(10, 5), 0, false);  // 10 wide: under two 6-pixel points
  for (int k = 0; k < 8; ++k) ExpectNear(PointAt(*frame, k), before[k], 0.001f, "handle " + std::to_string(k));
  ExpectNear(frame->GetPivotCenter(), pivot, 0.001f, "pivot");
  // The owner still hears of the refused step, so a report doesn't prove that the size changed.
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"resized"});
  frame->OnMouseMove(IV(30, 15), 0, false);  // 30 by 15 is allowed again, measured from the press
  // From the press at (100, 50) the motion is (-70, -35), giving 30 by 15. Counting from the
  // refused pointer position instead would add (20, 10) to 80 by 40 and end at 100 by 50.
  ExpectNear(PointAt(*frame, 7), FV(30, 15), 0.01f, "after the refused step");
}

TEST_F(FreeTransformTest, ARotatedFrameResizesAlongItsOwnAxes) {
  const float a = 0.5f;
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50), a);
  const FV left = PointAt(*frame, 0);
  // Dropping the fraction is harmless here: the press still falls on the 6-pixel point, and the
  // resize depends on the difference between press and pointer only.
  const IV start(PointAt(*frame, 1));
  const IV d(18, 19);
  Drag(*frame, start, start + d);
  // The right edge moved by the part of d along the frame's x axis; the height and the angle stay.
  const wz::misc::Rect<float> r = frame->GetFrameRect();
  // The frame's x axis points along (cos a, sin a), so the growth is the dot product with (18,
  // 19): about 15.80 + 9.11, a width near 124.91.
  EXPECT_NEAR(r.Width, 100.0f + 18.0f * std::cos(a) + 19.0f * std::sin(a), 0.01f);
  EXPECT_NEAR(r.Height, 50.0f, 0.01f);
  EXPECT_FLOAT_EQ(frame->GetAngle(), a);
  ExpectNear(PointAt(*frame, 0), left, 0.01f, "the left edge stays");
}

// A negative size is allowed and gives a mirrored frame; the inside test further down uses that.
struct FrameCase {
  FV topLeft, size;
  float angle;
};

TEST_F(FreeTransformTest, SetFrameReadsBack) {
  const FrameCase cases[] = {{FV(10, 20), FV(100, 50), 0.5f},
                             {FV(-30, 5), FV(40, 80), -2.0f},
                             {FV(0, 0), FV(100, 50), 0.0f},
                             {FV(200.5f, -17.25f), FV(13, 300), 3.0f}};
  for (const FrameCase& c : cases) {
    CFreeTransformWidgetPtrT frame = MakeFrame(c.topLeft, c.size, c.angle);
    const wz::misc::Rect<float> r = frame->GetFrameRect();
    const std::string name = std::to_string(c.angle);
    EXPECT_NEAR(r.X, c.topLeft.X, 0.001f) << name;
    EXPECT_NEAR(r.Y, c.topLeft.Y, 0.001f) << name;
    EXPECT_NEAR(r.Width, c.size.X, 0.001f) << name;
    EXPECT_NEAR(r.Height, c.size.Y, 0.001f) << name;
    // Compared exactly, unlike the rest: the angle has to come back as given, not recomputed from
    // the turned corners.
    EXPECT_EQ(frame->GetAngle(), c.angle) << name;
    ExpectNear(frame->GetPivotCenter(), c.size * 0.5f, 0.001f, name + " pivot in the middle");
    // Every point lies where the unrotated layout turned about the centre puts it.
    const FV centre = c.topLeft + c.size * 0.5f;
    // Points are row vectors, so the matrix stands on the right. At angle 0 the third case gives
    // (100, 0) unchanged.
    const FV corner = (c.topLeft + FV(c.size.X, 0)) * wz::misc::MatrixRotation(c.angle, centre.X, centre.Y);
    ExpectNear(PointAt(*frame, 5), corner, 0.001f, name + " top-right");
  }
}

TEST_F(FreeTransformTest, KeepRatioHidesTheEdgePointsAndCornersStillKeepIt) {
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50));
  frame->SetKeepRatio(true);
  // Both flags are masked together, so an edge point passes only when it is hidden and disabled at
  // once, and a corner only when it is neither.
  const unsigned inactive = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(frame->GetTransformPoint(k)->GetFlags() & inactive, k < 4 ? inactive : 0u) << k;
  // The right middle can no longer be grabbed, and nothing else lies there.
  EXPECT_FALSE(frame->OnMouseDown(IV(100, 25), CBaseWidget::LeftButton, 0, false));
  // Same drag as the corner case in the resize table, with the same 116 by 58 result: corners
  // behave alike whether or not the edge points are shown.
  Drag(*frame, IV(100, 50), IV(120, 50));
  ExpectNear(PointAt(*frame, 7), FV(116, 58), 0.01f, "corner");
  frame->SetKeepRatio(false);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(frame->GetTransformPoint(k)->GetFlags() & inactive, 0u) << k;
}

TEST_F(FreeTransformTest, HandleImagesTurnWithTheFrame) {
  // Base turns of the four corner images, in handle order. They are shortened values, and the 1e-5
  // tolerance notices: 1.57075 is about 4.6e-5 away from a true quarter turn, so replacing the
  // constants by exact ones would fail here.
  const float bases[4] = {-1.57075f, 0.0f, 3.1415f, 1.57075f};
  for (float angle : {0.0f, 0.7f}) {
    CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50), angle);
    for (int k = 0; k < 4; ++k) {
      // The images turn about (5, 5), the middle of a 10-pixel handle; the transform points below
      // turn about (3, 3), the middle of theirs, and have no base turn.
      const wz::misc::Matrix<float> want = wz::misc::MatrixRotation(bases[k] + angle, 5, 5);
      const wz::misc::Matrix<float>& got = frame->GetRotationHandle(k)->GetRotation();
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << "handle " << k + 4 << " at " << angle;
    }
    const wz::misc::Matrix<float> point = wz::misc::MatrixRotation(angle, 3, 3);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(frame->GetTransformPoint(2)->GetRotation().m[i], point.m[i], 1e-5f);
  }
}

// `handled` is the expected result of both the press and the matching release.
struct PressCase {
  const char* name;
  int button;
  bool resizable;
  IV at;
  bool handled;
  const wchar_t* afterMove;  // the action a move then sends, or null for none
};

// At (102, 52) the 6-pixel corner point and the 10-pixel rotation handle overlap, and the point
// wins while the frame is resizable. Without resizing the same press falls through to the rotation
// handle. An edge middle has no rotation handle beneath it, so there the press finds nothing.
TEST_F(FreeTransformTest, WhatAPressGrabs) {
  const PressCase cases[] = {
      {"right button on a corner", CBaseWidget::RightButton, true, IV(100, 50), false, nullptr},
      {"middle button on the pivot", CBaseWidget::MiddleButton, true, IV(50, 25), false, nullptr},
      {"left on a corner point", CBaseWidget::LeftButton, true, IV(102, 52), true, L"resized"},
      {"left on a corner point, not resizable", CBaseWidget::LeftButton, false, IV(102, 52), true, L"rotated"},
      {"left on an edge point, not resizable", CBaseWidget::LeftButton, false, IV(100, 25), false, nullptr},
      {"left inside hitting nothing", CBaseWidget::LeftButton, true, IV(30, 10), false, nullptr},
      {"left outside hitting nothing", CBaseWidget::LeftButton, true, IV(150, 150), false, nullptr},
      {"left on the pivot", CBaseWidget::LeftButton, true, IV(50, 25), true, nullptr},
  };
  for (const PressCase& c : cases) {
    owner->actions.clear();
    CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50));
    frame->SetResizable(c.resizable);
    EXPECT_EQ(frame->OnMouseDown(c.at, c.button, 0, false), c.handled) << c.name;
    // Moved even after an unhandled press, to show that no drag was begun. The pivot case is
    // handled yet sends nothing.
    frame->OnMouseMove(c.at + IV(10, 20), 0, false);
    const std::vector<std::wstring> want = c.afterMove ? std::vector<std::wstring>{c.afterMove}
                                                       : std::vector<std::wstring>{};
    EXPECT_EQ(owner->actions, want) << c.name;
    EXPECT_EQ(frame->OnMouseUp(c.at, c.button, 0, false), c.handled) << c.name << " (release)";
  }
}

// The offset follows the total motion from the BeginMove point: (45, 20) - (40, 30) = (5, -10)
// turns (10, 10) into (15, 0).
TEST_F(FreeTransformTest, AMoveFollowsThePointerFromBeginMove) {
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(10, 10), FV(100, 50));
  frame->BeginMove(FV(40, 30));
  EXPECT_TRUE(frame->OnMouseMove(IV(45, 20), 0, false));
  EXPECT_EQ(frame->GetOffset(), FV(15, 0));
  // The release applies its own position too, (10, -10) from the start, but the move and the
  // release together give just one report.
  EXPECT_TRUE(frame->OnMouseUp(IV(50, 20), CBaseWidget::LeftButton, 0, false));
  EXPECT_EQ(frame->GetOffset(), FV(20, 0));
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"moved"});
  frame->SubtractOffset(FV(5, -5));
  EXPECT_EQ(frame->GetOffset(), FV(15, 5));
  EXPECT_NEAR(frame->GetFrameRect().X, 15.0f, 0.001f) << "the frame moved with its offset";
  EXPECT_NEAR(frame->GetFrameRect().Y, 5.0f, 0.001f);
}

// The motion that turns `from` by `angle` about `pivot`, rounded to the pointer's pixels.
IV TurnedPointer(FV from, float angle, FV pivot, FV start) {
  // Callers pass the same point as `from` and `start`, which makes the result a displacement to
  // add to the press. Rounding can shift it by half a pixel per axis.
  const FV p = from * wz::misc::MatrixRotation(angle, pivot.X, pivot.Y) - start;
  return IV(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y)));
}

// `expected` is the absolute angle, so it includes `pressAngle`; `sweep` is relative to the press.
struct RotateCase {
  const char* name;
  float pressAngle;  // the frame's angle before the drag
  float sweep;       // the pointer's turn about the pivot
  int keys;
  float expected;    // the frame's angle after the drag
  float tolerance;
};

// With Control the sweep is cut toward zero to whole steps and then added to the starting angle:
// 2.0 / 0.2618 is 7.64, so 7 steps, and -0.4 gives -1 step, not -2. The result itself need not be
// a multiple of the step. Free turns get a tolerance of 0.02 because half a pixel per axis at a
// radius of some 50 pixels is up to about 0.014 rad.
TEST_F(FreeTransformTest, RotationFollowsTheSweptAngleAndSnapsWithControl) {
  const float step = 0.26179168f;
  const RotateCase cases[] = {
      {"free, clockwise", 0.0f, 0.6f, 0, 0.6f, 0.02f},
      {"free, anticlockwise", 0.3f, -1.0f, 0, -0.7f, 0.02f},
      {"free, past a half turn", 0.0f, 2.9f, 0, 2.9f, 0.02f},
      {"Control, 0.6", 0.0f, 0.6f, CBaseWidget::ControlPressed, 2 * step, 1e-5f},
      {"Control, -0.4 from 0.3", 0.3f, -0.4f, CBaseWidget::ControlPressed, 0.3f - step, 1e-5f},
      {"Control, 2.0 from -1", -1.0f, 2.0f, CBaseWidget::ControlPressed, -1.0f + 7 * step, 1e-5f},
      {"Control, under one step", 0.0f, 0.2f, CBaseWidget::ControlPressed, 0.0f, 1e-5f},
  };
  for (const RotateCase& c : cases) {
    owner->actions.clear();
    CFreeTransformWidgetPtrT frame = MakeFrame(FV(100, 100), FV(100, 50), c.pressAngle);
    const FV pivot = frame->GetPivotCenter() + frame->GetOffset();
    // Grab rotation handle 5 beyond its corner, outside the frame.
    const FV corner = PointAt(*frame, 5);
    // The press has to miss the corner's transform point, which would resize. At angle 0 this adds
    // about (3.96, -3.96): past the point's half size of 3 but within the rotation handle's 5, so
    // corner (200, 100) is pressed at (204, 96).
    const FV outward = FV(std::cos(c.pressAngle - 0.785f), std::sin(c.pressAngle - 0.785f)) * 5.6f;
    const FV beyond = corner + outward;
    const IV press(static_cast<int>(std::lround(beyond.X)), static_cast<int>(std::lround(beyond.Y)));
    ASSERT_TRUE(frame->OnMouseDown(press, CBaseWidget::LeftButton, c.keys, false)) << c.name;
    // The turn is measured at the handle's offset, which the pointer carries along.
    const FV start = frame->GetOffset() + frame->GetRotationHandle(1)->GetOffset();
    const IV to = press + TurnedPointer(start, c.sweep, pivot, start);
    frame->OnMouseMove(to, c.keys, false);
    EXPECT_NEAR(frame->GetAngle(), c.expected, c.tolerance) << c.name;
    EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"rotated"}) << c.name;
    // The handles turned about the pivot by the frame's change of angle.
    const float turned = frame->GetAngle() - c.pressAngle;
    ExpectNear(PointAt(*frame, 5), corner * wz::misc::MatrixRotation(turned, pivot.X, pivot.Y), 0.01f, c.name);
    EXPECT_TRUE(frame->OnMouseUp(to, CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(owner->actions.size(), 1u) << c.name << ": the release sends nothing";
  }
}

// With the pivot at x = 95 the start point has no horizontal distance from it, so an angle taken
// from a plain dy / dx would divide by zero.
TEST_F(FreeTransformTest, AStartPointStraightAboveThePivotRotates) {
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50));
  // Move the pivot under the offset of rotation handle 5 (95, -5).
  Drag(*frame, IV(50, 25), IV(95, 65));
  ExpectNear(frame->GetPivotCenter(), FV(95, 65), 0.001f, "pivot");
  EXPECT_TRUE(owner->actions.empty()) << "pivot moves send nothing";
  // (104, -4) is inside the rotation handle, which spans 95 to 105 and -5 to 5, and outside the
  // corner point, which ends at 103.
  ASSERT_TRUE(frame->OnMouseDown(IV(104, -4), CBaseWidget::LeftButton, 0, false));
  frame->OnMouseMove(IV(134, -4), 0, false);
  // The measured point goes from (95, -5) to (125, -5), which is (30, -70) from the pivot: atan(30
  // / 70), about 0.405 rad off the vertical.
  EXPECT_NEAR(frame->GetAngle(), std::atan(30.0f / 70.0f), 1e-4f);
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"rotated"});
  // Pointer on the pivot's own height through the start: a quarter turn the other way.
  frame->OnMouseMove(IV(104 - 70, 66), 0, false);
  EXPECT_NEAR(frame->GetAngle(), -1.5707964f, 1e-4f);
}

TEST_F(FreeTransformTest, PivotMovesFollowThePointerSilently) {
  // The frame turns about its centre, so the pivot is still at (70, 35) and can be pressed there
  // despite the angle.
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(20, 10), FV(100, 50), 0.4f);
  ASSERT_TRUE(frame->OnMouseDown(IV(70, 35), CBaseWidget::LeftButton, 0, false));
  // Each motion counts from the press, so (0, 0) brings the pivot home. The motion is applied as
  // it stands, not turned into the frame's axes.
  for (const IV& d : {IV(5, 0), IV(-30, 12), IV(0, 0)}) {
    EXPECT_TRUE(frame->OnMouseMove(IV(70, 35) + d, 0, false));
    ExpectNear(frame->GetPivotCenter(), FV(50, 25) + FV(d), 0.001f, "pivot");
  }
  EXPECT_TRUE(frame->OnMouseUp(IV(70, 35), CBaseWidget::LeftButton, 0, false));
  EXPECT_TRUE(owner->actions.empty());
}

// `at` is in the same space as the frame's top-left; the test subtracts the frame's offset because
// ContainsPoint expects a point relative to it.
struct ContainsCase {
  FV at;
  bool inside;
};

// Points on an edge count as outside, and the winding of the corners must not change the answer.
TEST_F(FreeTransformTest, ContainsPointIsStrictlyInsideTheOutline) {
  const ContainsCase cases[] = {{FV(5, 5), true},   {FV(0.5f, 9.5f), true}, {FV(0, 5), false},
                                {FV(10, 5), false}, {FV(5, 0), false},      {FV(5, 10), false},
                                {FV(11, 5), false}, {FV(-1, -1), false}};
  // The square from (0, 0) to (10, 10), and the same square mirrored (its corners in the other winding).
  const FrameCase frames[] = {{FV(0, 0), FV(10, 10), 0.0f}, {FV(10, 0), FV(-10, 10), 0.0f}};
  for (const FrameCase& f : frames) {
    CFreeTransformWidgetPtrT frame = MakeFrame(f.topLeft, f.size);
    for (const ContainsCase& c : cases)
      EXPECT_EQ(frame->ContainsPoint(c.at - frame->GetOffset()), c.inside) << c.at.X << "," << c.at.Y;
  }
  // Turned by 45 degrees about its centre, the square's corner region is outside.
  CFreeTransformWidgetPtrT turned = MakeFrame(FV(0, 0), FV(10, 10), 0.785398f);
  EXPECT_TRUE(turned->ContainsPoint(FV(5, 5)));
  // The turned square reaches 7.07 from its centre along the axes. (0.5, 0.5) has |dx| + |dy| = 9
  // and is outside, while (5, -1.5) is 6.5 above the centre and inside, though the unturned square
  // excludes it.
  EXPECT_FALSE(turned->ContainsPoint(FV(0.5f, 0.5f)));
  EXPECT_TRUE(turned->ContainsPoint(FV(5, -1.5f)));
}

// With a zero side, handles pile up on one another and the diagonal's ratio can't be relied on, so
// this covers both the press order and the arithmetic.
TEST_F(FreeTransformTest, AZeroSizedFrameKeepsItsPivotInTheMiddle) {
  for (const FV& size : {FV(0, 0), FV(0, 40), FV(60, 0)}) {
    const std::string name = std::to_string(size.X) + "x" + std::to_string(size.Y);
    CFreeTransformWidgetPtrT frame = MakeFrame(FV(30, 30), size);
    const IV pivot(FV(30, 30) + size * 0.5f);
    // At size 0 by 0 all transform points lie under this press as well; the pivot has to take it,
    // as the check of its new place shows.
    ASSERT_TRUE(frame->OnMouseDown(pivot, CBaseWidget::LeftButton, 0, false)) << name;
    frame->OnMouseMove(pivot + IV(7, -3), 0, false);
    ExpectNear(frame->GetPivotCenter(), size * 0.5f + FV(7, -3), 0.001f, name);
    frame->OnMouseUp(pivot, CBaseWidget::LeftButton, 0, false);
    // A resize step is refused by the size limit and leaves every handle a number.
    frame->ResizeByHandle(FV(40, 20), 7);
    // Compared with a freshly made frame of the same size, so the refused step must leave no
    // trace. A NaN would fail as well.
    for (int k = 0; k < 8; ++k) ExpectNear(PointAt(*frame, k), PointAt(*MakeFrame(FV(30, 30), size), k), 0.001f, name);
  }
}

bool Finite(const FV& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// The rotation matrix is checked along with offset and size, since a bad angle or centre can spoil
// it while the other two stay finite.
bool Finite(const wz::gui::CWidget& w) {
  for (float e : w.GetRotation().m)
    if (!std::isfinite(e)) return false;
  return Finite(w.GetOffset()) && Finite(w.GetSize());
}

TEST_F(FreeTransformTest, FuzzedFramesAndDragsNeverMakeANaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 3.4e38 is just under the largest float, so doubling it or adding two of them overflows to
  // infinity.
  const float floats[] = {0.0f, -0.0f, nan, inf, -inf, 1e38f, -1e38f, 3.4e38f, 1e6f, 1e-30f, 12.5f, -40.0f, 100.0f};
  // The smallest int is written as a subtraction because 2147483648 doesn't fit in an int literal.
  const int ints[] = {0, 1, -1, 50, 100, 2147483647, -2147483647 - 1, 1 << 30, -(1 << 24)};
  // The fixed seed makes a run of the same build repeat its sequence, so a reported step number
  // can be reached again.
  std::mt19937 random(111);
  auto pick = [&](auto& table) { return table[random() % std::size(table)]; };
  // Two draws in three give a whole number from -100 to 299, near the frame, and the rest come
  // from the table of extremes; with extremes alone, few drags would do ordinary work.
  auto anyFloat = [&] { return random() % 3 ? static_cast<float>(static_cast<int>(random() % 400) - 100) : pick(floats); };
  auto anyInt = [&] { return random() % 3 ? static_cast<int>(random() % 400) - 100 : pick(ints); };
  // One frame serves all the steps, so a bad value stored by one call can surface in a later one,
  // and calls also arrive in the middle of drags.
  CFreeTransformWidgetPtrT frame = MakeFrame(FV(0, 0), FV(100, 50));
  for (int step = 0; step < 4000; ++step) {
    // Out of 12 draws, four are moves, two presses and one a release, so a drag usually sees
    // several moves before it ends.
    const unsigned what = random() % 12;
    const IV pos(anyInt(), anyInt());
    const int keys = static_cast<int>(random() % 8);
    if (what == 0) {
      frame->SetFrame(FV(anyFloat(), anyFloat()), FV(anyFloat(), anyFloat()), anyFloat());
      frame->SetKeepRatio(random() % 2);
    } else if (what == 1) {
      frame->BeginMove(FV(anyFloat(), anyFloat()));
    } else if (what == 2) {
      frame->SubtractOffset(FV(anyFloat(), anyFloat()));
    } else if (what == 3) {
      frame->SetAngle(anyFloat());
    } else if (what == 4) {
      frame->SetResizable(random() % 2);
    } else if (what <= 6) {
      // Often right on a handle, so that drags start.
      const int k = static_cast<int>(random() % 9);
      const IV at = k == 8 ? pos : IV(PointAt(*frame, k));
      frame->OnMouseDown(at, static_cast<int>(random() % 4 ? 0 : random() % 3), keys, false);
    } else if (what <= 10) {
      frame->OnMouseMove(pos, keys, false);
    } else {
      frame->OnMouseUp(pos, 0, keys, false);
    }
    // Fatal checks after every step stop at the first bad one, so the number printed is that of
    // the call that caused it.
    ASSERT_TRUE(std::isfinite(frame->GetAngle())) << step;
    ASSERT_TRUE(Finite(*frame)) << step;
    // Checked separately from the widget's own offset and size, as the rectangle could overflow
    // while those stay finite.
    const wz::misc::Rect<float> r = frame->GetFrameRect();
    ASSERT_TRUE(std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height))
        << step;
    for (int k = 0; k < 8; ++k) ASSERT_TRUE(Finite(*frame->GetTransformPoint(k))) << step << " point " << k;
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(Finite(*frame->GetRotationHandle(k))) << step << " handle " << k;
    ASSERT_TRUE(Finite(*frame->GetPivotHandle())) << step;
  }
}

}  // namespace
