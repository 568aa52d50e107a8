// The transformation widget: its registration, handle visibility by flags, what presses grab,
// resize and distort steps under every key, dropped concave steps, re-basing on a key change,
// rotation (free and in Shift steps), pivot drags and whole moves with their actions, fitting and
// enumerating transforming locations, the template's look (outline colour, missing template),
// and a fuzz of degenerate and huge shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/anim/TransformationWidget.h"
#include "framework/core/Geometry.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/anim/TransformationTestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CTransformationWidget;
using wz::gui::CTransformationWidgetPtrT;
using wz::misc::Location;
using FV = wz::misc::Vector<float>;
using IV = wz::misc::Vector<int>;
using FR = wz::misc::Rect<float>;
using TW = CTransformationWidget;

// The key states are bits, so a case can hold several at once, such as kControl | kAlt.
constexpr int kShift = CBaseWidget::ShiftPressed;
constexpr int kControl = CBaseWidget::ControlPressed;
constexpr int kAlt = CBaseWidget::AltPressed;

// The tolerance applies to X and Y separately, and 0 demands equal values. A miss is recorded
// without leaving the test, so the remaining corners of a loop are still compared.
void ExpectNear(const FV& got, const FV& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.X, want.X, tolerance) << what;
  EXPECT_NEAR(got.Y, want.Y, tolerance) << what;
}

// The point is multiplied from the left as a row vector. A positive angle takes (x, y) from the
// centre to (-y, x) at a quarter turn, so (-50, -30) becomes (30, -50).
FV Turn(const FV& p, float a, const FV& about) { return p * wz::misc::MatrixRotation(a, about.X, about.Y); }

// The location's corner i on the widget.
FV Corner(const Location& l, unsigned i) { return Turn(l.Pos + l.Contour.Point(i), l.Angle, l.Pos); }

// Rounds to the nearest pixel instead of truncating, which keeps the error within half a pixel on
// each axis and unbiased for a pointer moving in a circle.
IV Pixel(const FV& p) { return IV(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y))); }

// Every test gets its own pictures and its own recorder. The recorder is the widgets' owner and
// lists the names of the actions they send, so tests that build several widgets share one list and
// clear it where the count matters.
class TransformationTest : public wz::test::GuiDrawTest {
 protected:
  // The surface leaves room round the 100 by 60 frame of Make for handles and for drags that
  // enlarge it.
  TransformationTest() : GuiDrawTest(240, 160) {}
  // The base goes first because the resources are built on its renderer. The pictures must be
  // registered before a test loads a template, which refers to them by id.
  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    // A failure here leaves SetUp at once and the test body is not run; TearDown still runs, and
    // resetting the null owner is harmless.
    ASSERT_TRUE(resources->ok);
    wz::test::AddTransformationPictures(*resources);
    owner.reset(new wz::test::ActionRecorder());
  }
  // Undoes SetUp in reverse: the owner is released before the pictures, and those before the base
  // takes down the renderer they were built on.
  void TearDown() override {
    owner.reset();
    resources.reset();
    GuiDrawTest::TearDown();
  }
  // A loaded widget in the owner around the rectangle (50, 40) to (150, 100), pivot in the middle.
  CTransformationWidgetPtrT Make(int flags = TW::FlagCanResize | TW::FlagCanRotate | TW::FlagCanDistort) {
    // The order of the steps matters: the widget joins the owner so its actions are recorded, and
    // the pivot is centred after the location is set, since it is derived from it. The rectangle
    // at (50, 40) with size 100 by 60 gives the pivot (100, 70).
    CTransformationWidgetPtrT w(new TW(L"tw"));
    owner->AddWidget(w);
    // EXPECT instead of ASSERT, because a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(wz::test::LoadTransformation(*w, "look", "#255 0 255 0"));
    w->SetTransformFlags(flags);
    // The location splits the rectangle into its centre as Pos, (100, 70), and a contour relative
    // to it, from (-50, -30) to (50, 30).
    w->SetLocation(Location(wz::misc::Poly4FromRect(FR(50, 40, 100, 60))));
    w->PivotToCenter();
    return w;
  }
  // Whether the pixels within one of (x, y) hold only black and that colour, and at least one
  // holds the colour (for black: all of them).
  bool Near(int x, int y, std::uint32_t rgb) const {
    // Looking at nine pixels tolerates a line drawn one pixel off.
    bool seen = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint32_t p = At(x + dx, y + dy);
        // With rgb 0 both comparisons are against black, so the first coloured pixel fails the
        // check.
        if (p != 0 && p != rgb) return false;
        seen |= p == rgb;
      }
    }
    return seen;
  }
  // Resize points run round the frame: even numbers 0, 2, 4, 6 are corners 0 to 3, and odd numbers
  // are the edges between them. On the frame of Make, point 4 is at (150, 100), point 3 at (150,
  // 70) and point 5 at (100, 100).
  static FV HandleAt(const TW& w, int resizePoint) { return TW::GetHandleCenter(w.GetResizePoint(resizePoint)); }

  std::unique_ptr<wz::test::GuiResources> resources;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner;
};

TEST_F(TransformationTest, TheFactoryMakesItByName) {
  // The caller owns the created object. A null result also fails the cast check below, so an
  // unregistered name is caught too.
  std::unique_ptr<wz::gui::CWidget> made(wz::gui::GetWidgetFactory().CreateObject(L"transformation_widget"));
  EXPECT_NE(dynamic_cast<TW*>(made.get()), nullptr);
}

TEST_F(TransformationTest, FlagsDecideWhichHandlesAreActive) {
  // A handle that is switched off carries both bits, so it is neither shown nor usable.
  const unsigned off = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
  // Before the transform flags are first set, the handles are active. That differs from setting
  // the flags to 0, which switches them all off, as the last case below expects.
  CTransformationWidgetPtrT fresh(new TW(L"fresh"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fresh->GetResizePoint(i)->GetFlags(), 0u) << "fresh resize point " << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fresh->GetRotatePoint(i)->GetFlags(), 0u) << "fresh rotate point " << i;
  EXPECT_EQ(fresh->GetPivotPoint()->GetFlags(), 0u);
  EXPECT_EQ(fresh->GetBroadcastMask(), CBaseWidget::BroadcastOnMouseMove | CBaseWidget::BroadcastOnMouseUp);

  const struct {
    int flags;
    // Expected handle flags: even for the corner resize points, odd for the edge ones, rotate for
    // the rotate points and the pivot. Maintaining the ratio switches the edges off, since an edge
    // drag changes one side alone.
    unsigned even, odd, rotate;
  } cases[] = {
      {TW::FlagCanResize | TW::FlagCanRotate, 0, 0, 0},
      {TW::FlagCanResize | TW::FlagMaintainRatio, 0, off, off},
      {TW::FlagCanRotate | TW::FlagMaintainRatio, off, off, 0},
      {0, off, off, off},
  };
  for (const auto& c : cases) {
    CTransformationWidgetPtrT w = Make(c.flags);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w->GetResizePoint(i)->GetFlags(), i % 2 ? c.odd : c.even) << c.flags << " " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->GetRotatePoint(i)->GetFlags(), c.rotate) << c.flags << " " << i;
    EXPECT_EQ(w->GetPivotPoint()->GetFlags(), c.rotate) << c.flags;
  }
}

// A resize point is 6 wide, so at (150, 100) it reaches to (153, 103). The press at (155, 105)
// misses it and lands on the rotate point.
TEST_F(TransformationTest, AnyButtonOnAHandleStartsADrag) {
  const struct {
    const char* name;
    int button;
    FV at;
    TW::DragTypes type;
  } cases[] = {
      {"left on corner 4", CBaseWidget::LeftButton, FV(150, 100), TW::DragResizePoint},
      {"right on edge 3", CBaseWidget::RightButton, FV(150, 70), TW::DragResizePoint},
      {"middle on the pivot", CBaseWidget::MiddleButton, FV(100, 70), TW::DragPivotPoint},
      {"right beyond corner 2", CBaseWidget::RightButton, FV(155, 105), TW::DragRotatePoint},
      {"left inside, no handle", CBaseWidget::LeftButton, FV(80, 60), TW::NoDrag},
  };
  for (const auto& c : cases) {
    // A new widget for each case, because a grabbed handle stays grabbed until its release.
    CTransformationWidgetPtrT w = Make();
    EXPECT_EQ(w->OnMouseDown(IV(c.at), c.button, 0, false), c.type != TW::NoDrag) << c.name;
    EXPECT_EQ(w->GetDragType(), c.type) << c.name;
  }
}

// One drag: the handle is pressed and moved once by `by` with `keys` held throughout. The corners
// are absolute positions in the order 0 to 3, and `changed` is the number of "changed" actions
// expected from that move.
struct ResizeCase {
  const char* name;
  int flags;
  int handle;
  IV by;
  int keys;
  FV corners[4];
  int changed;
};

TEST_F(TransformationTest, ResizeAndDistortSteps) {
  const int all = TW::FlagCanResize | TW::FlagCanRotate | TW::FlagCanDistort;
  // Without FlagCanDistort, Control has no effect on the shape and the corner drag stays a plain
  // resize.
  const int noDistort = TW::FlagCanResize | TW::FlagCanRotate;
  // With Shift or a kept ratio, the step is projected on the diagonal (100, 60): (10, 5) gives
  // (1000 + 300) / 13600 = 0.0955882, so the corner moves by (9.55882, 5.73529). Alt gives the
  // opposite side the reverse step. A plain edge drag keeps the part of the step across the edge,
  // 10 of (10, 7), and Control with Shift the part along it, 7. The concave case takes corner 2 to
  // (0, 10), so no change is reported.
  const ResizeCase cases[] = {
      {"corner 4", all, 4, IV(10, 5), 0, {FV(50, 40), FV(160, 40), FV(160, 105), FV(50, 105)}, 1},
      {"corner 4, Shift along the diagonal", all, 4, IV(10, 5), kShift,
       {FV(50, 40), FV(159.55882f, 40), FV(159.55882f, 105.73529f), FV(50, 105.73529f)}, 1},
      {"corner 4, maintained ratio", all | TW::FlagMaintainRatio, 4, IV(10, 5), 0,
       {FV(50, 40), FV(159.55882f, 40), FV(159.55882f, 105.73529f), FV(50, 105.73529f)}, 1},
      {"corner 4, Alt about the centre", all, 4, IV(10, 5), kAlt, {FV(40, 35), FV(160, 35), FV(160, 105), FV(40, 105)}, 1},
      {"corner 4, Control distorts", all, 4, IV(10, 5), kControl, {FV(50, 40), FV(150, 40), FV(160, 105), FV(50, 100)}, 1},
      {"corner 4, Control and Alt", all, 4, IV(10, 5), kControl | kAlt,
       {FV(40, 35), FV(150, 40), FV(160, 105), FV(50, 100)}, 1},
      {"corner 4, Control without distortion", noDistort, 4, IV(10, 5), kControl,
       {FV(50, 40), FV(160, 40), FV(160, 105), FV(50, 105)}, 1},
      {"corner 4, Shift and Control: along the nearer edge", all, 4, IV(10, 2), kShift | kControl,
       {FV(50, 40), FV(150, 40), FV(160, 100), FV(50, 100)}, 1},
      {"corner 4, Shift, Control and Alt: the edge's other corner mirrored", all, 4, IV(10, 2), kShift | kControl | kAlt,
       {FV(50, 40), FV(150, 40), FV(160, 100), FV(40, 100)}, 1},
      {"edge 3", all, 3, IV(10, 7), 0, {FV(50, 40), FV(160, 40), FV(160, 100), FV(50, 100)}, 1},
      {"edge 3, Control distorts", all, 3, IV(10, 7), kControl, {FV(50, 40), FV(160, 47), FV(160, 107), FV(50, 100)}, 1},
      {"edge 3, Control and Shift slide along it", all, 3, IV(10, 7), kControl | kShift,
       {FV(50, 40), FV(150, 47), FV(150, 107), FV(50, 100)}, 1},
      {"edge 3, Alt moves the opposite edge", all, 3, IV(10, 7), kAlt, {FV(40, 40), FV(160, 40), FV(160, 100), FV(40, 100)}, 1},
      {"edge 5, down", all, 5, IV(-4, 9), 0, {FV(50, 40), FV(150, 40), FV(150, 109), FV(50, 109)}, 1},
      {"corner 4 across the opposite diagonal: concave, dropped", all, 4, IV(-150, -90), kControl,
       {FV(50, 40), FV(150, 40), FV(150, 100), FV(50, 100)}, 0},
      {"edge 3 past the opposite edge: a mirrored rectangle passes", all, 3, IV(-130, 0), 0,
       {FV(50, 40), FV(20, 40), FV(20, 100), FV(50, 100)}, 1},
  };
  for (const ResizeCase& c : cases) {
    // The recorder outlives the widgets of earlier cases, so their actions must not count here.
    owner->actions.clear();
    CTransformationWidgetPtrT w = Make(c.flags);
    // The handle centres used here are whole numbers, so the conversion loses nothing.
    const IV from(HandleAt(*w, c.handle));
    ASSERT_TRUE(w->OnMouseDown(from, CBaseWidget::LeftButton, c.keys, false)) << c.name;
    // The keys are the same as at the press, so the drag is not re-based and the whole offset
    // counts from the original frame.
    w->OnMouseMove(from + c.by, c.keys, true);
    for (unsigned i = 0; i < 4; ++i)
      ExpectNear(Corner(w->GetLocation(), i), c.corners[i], 0.01f, std::string(c.name) + ", corner " + std::to_string(i));
    EXPECT_EQ(owner->Count(L"changed"), c.changed) << c.name;
    // The cursor follows the Control key alone: 3 is expected even for the case where distortion
    // is not allowed and for the dropped step.
    EXPECT_EQ(w->GetCursorIndex(), (c.keys & kControl) ? 3 : 1) << c.name;
    // The handles sit on the new corners and the pivot keeps its place in the middle.
    for (int i = 0; i < 4; ++i) ExpectNear(HandleAt(*w, 2 * i), c.corners[i], 0.01f, c.name);
    // The pivot is held relative to the frame. In the first case the frame grows to 110 by 65 and
    // the pivot goes from (100, 70) to (105, 72.5).
    ExpectNear(w->GetPivot(), w->GetLocation().GetAbsPos(FV(0.5f, 0.5f)), 0.01f, std::string(c.name) + ", pivot");
    w->OnMouseUp(from + c.by, CBaseWidget::LeftButton, 0, true);
    // The end is reported even when the step itself was dropped.
    EXPECT_EQ(owner->Count(L"transform_ended"), 1) << c.name;
  }
}

TEST_F(TransformationTest, AKeyChangeMidDragReBasesTheDrag) {
  CTransformationWidgetPtrT w = Make();
  ASSERT_TRUE(w->OnMouseDown(IV(150, 100), CBaseWidget::LeftButton, 0, false));
  w->OnMouseMove(IV(160, 105), 0, true);
  EXPECT_EQ(w->GetCursorIndex(), 1);
  // A copy, so that later moves can't alter what is compared.
  const Location before = w->GetLocation();
  owner->actions.clear();
  // Control pressed: the step from the new base changes nothing, but is still applied.
  w->OnMouseMove(IV(160, 105), kControl, true);
  EXPECT_EQ(w->GetCursorIndex(), 3);
  EXPECT_TRUE(w->GetLocation().Contour == before.Contour);
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"changed"});
  // From there Control distorts: only the dragged corner follows.
  w->OnMouseMove(IV(170, 115), kControl, true);
  ExpectNear(Corner(w->GetLocation(), 2), FV(170, 115), 0.01f, "dragged corner");
  // This tells the new base from the old one: distorting the original rectangle would put this
  // corner back at (150, 40).
  ExpectNear(Corner(w->GetLocation(), 1), FV(160, 40), 0.01f, "its neighbour stays");
}

// The last argument marks a broadcast. Without it a move or release is ignored and reported as
// unhandled, and the drag stays open.
TEST_F(TransformationTest, MovesAndReleasesComeOnlyAsBroadcasts) {
  CTransformationWidgetPtrT w = Make();
  ASSERT_TRUE(w->OnMouseDown(IV(150, 100), CBaseWidget::LeftButton, 0, false));
  EXPECT_FALSE(w->OnMouseMove(IV(170, 100), 0, false));
  EXPECT_FALSE(w->OnMouseUp(IV(170, 100), CBaseWidget::LeftButton, 0, false));
  EXPECT_TRUE(owner->actions.empty());
  EXPECT_EQ(w->GetDragType(), TW::DragResizePoint);
}

TEST_F(TransformationTest, PivotDragsAndWholeMovesReport) {
  CTransformationWidgetPtrT w = Make();
  ASSERT_TRUE(w->OnMouseDown(IV(100, 70), CBaseWidget::LeftButton, 0, false));
  w->OnMouseMove(IV(110, 75), 0, true);
  w->OnMouseMove(IV(90, 65), 0, true);
  // Exact, because the pivot takes the pointer's whole-number position.
  ExpectNear(w->GetPivot(), FV(90, 65), 0.0f, "pivot");
  ExpectNear(TW::GetHandleCenter(w->GetPivotPoint()), FV(90, 65), 0.0f, "pivot handle");
  EXPECT_TRUE(w->OnMouseUp(IV(90, 65), CBaseWidget::LeftButton, 0, true));
  // One action for each move; ending a pivot drag sends no "transform_ended", unlike a resize or a
  // whole move.
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"pivot_moved", L"pivot_moved"}));
  ExpectNear(w->GetLocation().Pos, FV(100, 70), 1e-3f, "the location stays");

  owner->actions.clear();
  // The start is cut towards zero to (10, -20), so the move to (15, -15) is (5, 5). Rounding would
  // give (11, -21) and a step of (4, 6).
  w->BeginMoving(FV(10.7f, -20.9f));
  EXPECT_EQ(w->GetDragType(), TW::DragAll);
  w->OnMouseMove(IV(15, -15), 0, true);  // from (10, -20)
  ExpectNear(w->GetLocation().Pos, FV(105, 75), 1e-3f, "moved location");
  ExpectNear(w->GetPivot(), FV(95, 70), 1e-3f, "moved pivot");
  // The release need not be of the button that began the drag. It closes the drag, so the second
  // release finds nothing to end and returns false.
  EXPECT_TRUE(w->OnMouseUp(IV(15, -15), CBaseWidget::RightButton, 0, true));
  EXPECT_FALSE(w->OnMouseUp(IV(15, -15), CBaseWidget::LeftButton, 0, true));
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"changed", L"transform_ended"}));
  owner->actions.clear();
  w->BeginMoving(FV(0, 0));
  // Ending a move that never went anywhere sends no action; the single "changed" below comes from
  // Move, which takes (105, 75) to (100, 80).
  w->EndMoving();
  w->Move(FV(-5, 5));
  ExpectNear(w->GetLocation().Pos, FV(100, 80), 1e-3f, "Move");
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"changed"});
}

TEST_F(TransformationTest, RotationFollowsThePointerAndSnapsWithShift) {
  const float step = TW::kRotationStep;
  for (int keys : {0, kShift}) {
    CTransformationWidgetPtrT w = Make();
    // A pivot away from the centre makes the position travel as the frame turns; with a centred
    // pivot an error there would not show.
    w->SetPivot(FV(60, 50));
    const FV pivot(60, 50);
    const FV press(155, 105);  // beyond corner 2: the rotate point, not the resize point
    ASSERT_TRUE(w->OnMouseDown(IV(press), CBaseWidget::LeftButton, keys, false));
    ASSERT_EQ(w->GetDragType(), TW::DragRotatePoint);
    // The pointer walks round the pivot in small steps; with Shift, the key goes down after the
    // first ten steps, so the snapping counts from the angle reached there.
    float swept = 0.0f;
    float base = 0.0f;
    float sweptBase = 0.0f;
    for (int i = 1; i <= 40; ++i) {
      const int held = i > 10 ? keys : 0;
      const float target = 0.03f * static_cast<float>(i);
      // The targets reach 1.2 radians from a press at about 0.52, so the pointer's direction stays
      // below pi and the difference of the two atan2 values doesn't jump.
      const IV at = Pixel(Turn(press, target, pivot));
      w->OnMouseMove(at, held, true);
      // Measured from the rounded pixel the widget was given, not from the target angle.
      swept = std::atan2(static_cast<float>(at.Y) - pivot.Y, static_cast<float>(at.X) - pivot.X) -
              std::atan2(press.Y - pivot.Y, press.X - pivot.X);
      const Location& l = w->GetLocation();
      if (i == 10) {
        base = l.Angle;
        sweptBase = swept;
      }
      if (held & kShift) {
        // Snapping counts from the angle at step 10, so it is the difference from that base, not
        // the angle itself, that must be a whole number of steps.
        const float steps = (l.Angle - base) / step;
        EXPECT_NEAR(steps, std::round(steps), 1e-4f) << i;
        // The snapped angle may trail or lead the pointer by less than one step; 0.05 allows for
        // pixel rounding.
        EXPECT_LT(std::fabs((l.Angle - base) - (swept - sweptBase)), step + 0.05f) << i;
      } else {
        EXPECT_NEAR(l.Angle, swept, 0.05f) << i;
      }
      // The position turns about the pivot by the same angle; the contour stays.
      ExpectNear(l.Pos, Turn(FV(100, 70), l.Angle, pivot), 0.01f, "position " + std::to_string(i));
      // Exact equality: rotation is kept in Angle and Pos, and the contour is never rewritten, so
      // no error builds up over the 40 steps.
      EXPECT_TRUE(l.Contour == wz::misc::Poly4FromRect(FR(-50, -30, 100, 60))) << i;
    }
    EXPECT_GT(w->GetLocation().Angle, 1.0f);
    EXPECT_EQ(w->GetCursorIndex(), 2);
    // While the widget's own cursor picture is in use, the shared cursor is switched off.
    EXPECT_EQ(wz::gui::CCursor::Instance().GetCursor(), wz::gui::CCursor::kStateNone);
  }
}

TEST_F(TransformationTest, ATurnedLocationKeepsAxisAlignedHitRectangles) {
  CTransformationWidgetPtrT w = Make();
  Location l = w->GetLocation();
  l.Angle = 1.5707964f;
  w->SetLocation(l);
  // Corner 0 (-50, -30) from Pos (100, 70), a quarter turn: (130, 20).
  ExpectNear(HandleAt(*w, 0), FV(130, 20), 1e-3f, "resize point 0");
  const wz::misc::Poly<4> hit = w->GetResizePoint(0)->GetPoly();
  // The first point shows that the rectangle did not turn with the frame: a turned 6 by 6 square
  // would cover the same area but start at (133, 17).
  ExpectNear(hit.Point(0), FV(127, 17), 1e-3f, "hit rectangle, first point");
  ExpectNear(hit.Point(2), FV(133, 23), 1e-3f, "hit rectangle, third point");
  EXPECT_TRUE(w->OnMouseDown(IV(128, 22), CBaseWidget::LeftButton, 0, false));
  EXPECT_EQ(w->GetDragType(), TW::DragResizePoint);
}

// At the pivot the pointer has no direction, so no angle can be derived. The move must leave the
// angle at exactly 0 and send nothing.
TEST_F(TransformationTest, RotationWithThePointerOnThePivotDoesNothing) {
  CTransformationWidgetPtrT w = Make();
  ASSERT_TRUE(w->OnMouseDown(IV(155, 105), CBaseWidget::LeftButton, 0, false));
  w->OnMouseMove(IV(100, 70), 0, true);
  EXPECT_EQ(w->GetLocation().Angle, 0.0f);
  EXPECT_TRUE(owner->actions.empty());
}

// The angle is set after construction, so the contour stays that of the upright rectangle and the
// turn is about its centre. FR(100, 50, 40, 20) gives Pos (120, 60).
Location Turned(const FR& r, float angle) {
  Location l(wz::misc::Poly4FromRect(r));
  l.Angle = angle;
  return l;
}

TEST_F(TransformationTest, FittingAndEnumeratingTransformingLocations) {
  CTransformationWidgetPtrT w = Make();
  // Arbitrary values, to show that a failed call leaves its output alone.
  Location out = Turned(FR(1, 2, 3, 4), 9.0f);
  const Location untouched = out;
  EXPECT_FALSE(w->GetNextTransformingLocation(out)) << "no first call yet";
  EXPECT_FALSE(w->GetFirstTransformingLocation(out)) << "empty";
  EXPECT_EQ(out.Pos, untouched.Pos);
  EXPECT_EQ(out.Angle, untouched.Angle);

  // One rotated entry: whole, or its bounding box at angle 0.
  const Location single = Turned(FR(100, 50, 40, 20), 0.6f);
  w->AddTransformingLocation(single);
  w->FitLocation(false);
  EXPECT_FLOAT_EQ(w->GetLocation().Angle, 0.6f);
  for (unsigned i = 0; i < 4; ++i) ExpectNear(Corner(w->GetLocation(), i), Corner(single, i), 0.001f, "whole");
  // The frame has not moved since the fit, so the entry comes back unchanged.
  ASSERT_TRUE(w->GetFirstTransformingLocation(out));
  for (unsigned i = 0; i < 4; ++i) ExpectNear(Corner(out, i), Corner(single, i), 0.01f, "enumerated whole");
  EXPECT_FALSE(w->GetNextTransformingLocation(out));
  EXPECT_FALSE(w->GetNextTransformingLocation(out)) << "past the end";

  // Entries accumulate, so the list is emptied before each new group.
  w->ResetTransformingLocations();
  w->AddTransformingLocation(single);
  w->FitLocation(true);
  EXPECT_EQ(w->GetLocation().Angle, 0.0f);
  const wz::misc::Poly<4> turned = wz::misc::Poly4FromPoints(Corner(single, 0), Corner(single, 1), Corner(single, 2),
                                                             Corner(single, 3));
  const FR box = turned.GetBoundingRect();
  ExpectNear(Corner(w->GetLocation(), 0), FV(box.X, box.Y), 0.01f, "box top-left");
  ExpectNear(Corner(w->GetLocation(), 2), FV(box.X + box.Width, box.Y + box.Height), 0.01f, "box bottom-right");
  // Fitting centres the pivot by itself; the test makes no call for it.
  ExpectNear(w->GetPivot(), FV(box.X + box.Width / 2, box.Y + box.Height / 2), 0.01f, "pivot in the middle");

  // Two entries, the frame turned by 0.3 about its pivot: each keeps its shape, turns by 0.3
  // more and has its centre turned about the pivot.
  const Location entries[2] = {Turned(FR(20, 20, 30, 10), 0.2f), Turned(FR(90, 60, 20, 40), -0.5f)};
  w->ResetTransformingLocations();
  for (const Location& e : entries) w->AddTransformingLocation(e);
  w->FitLocation(false);
  Location frame = w->GetLocation();
  const FV pivot = w->GetPivot();
  // Angle and Pos must change together to turn the frame about its pivot. The entries follow from
  // the difference between this frame and the fitted one: the first goes from angle 0.2 to 0.5,
  // the second from -0.5 to -0.2.
  frame.Angle += 0.3f;
  frame.Pos = Turn(frame.Pos, 0.3f, pivot);
  w->SetLocation(frame);
  int n = 0;
  // The count rises with each advance, so n is the index of the entry now in `out`.
  for (bool more = w->GetFirstTransformingLocation(out); more; more = w->GetNextTransformingLocation(out), ++n) {
    // Stops before reading beyond the two entries if the enumeration does not end.
    ASSERT_LT(n, 2);
    const Location& e = entries[n];
    EXPECT_NEAR(out.Angle, e.Angle + 0.3f, 1e-5f) << n;
    ExpectNear(out.Pos, Turn(e.Pos, 0.3f, pivot), 0.01f, "centre " + std::to_string(n));
    for (unsigned i = 0; i < 4; ++i)
      ExpectNear(out.Contour.Point(i), e.Contour.Point(i), 0.01f, "contour " + std::to_string(n));
  }
  // Catches an enumeration that ends early, which the loop alone would let pass.
  EXPECT_EQ(n, 2);
}

TEST_F(TransformationTest, TheTemplateGivesTheLook) {
  const struct {
    const char* name;
    std::string use, lines;
    std::uint32_t outline;  // the outline's pixel between corners 0 and 1
    float handle;           // the resize points' size
  } cases[] = {
      {"with lines", "look", "#255 0 255 0", 0x00FF00u, 6.0f},
      {"without color_lines", "look", "", 0x000000u, 6.0f},
      {"missing template", "nowhere", "#255 0 255 0", 0x000000u, 0.0f},
  };
  for (const auto& c : cases) {
    CTransformationWidgetPtrT w(new TW(L"tw"));
    owner->AddWidget(w);
    // Loading succeeds for the missing template as well: the result tells whether the XML could be
    // parsed, not whether the named template was found.
    ASSERT_TRUE(wz::test::LoadTransformation(*w, c.use, c.lines));
    w->SetLocation(Location(wz::misc::Poly4FromRect(FR(50, 40, 100, 60))));
    // The kept ratio hides the edge points, so their pictures can't cover the outline.
    w->SetTransformFlags(TW::FlagCanResize | TW::FlagCanRotate | TW::FlagMaintainRatio);
    Frame([&] { w->Draw(*renderer); });
    EXPECT_TRUE(Near(75, 40, c.outline)) << c.name;
    EXPECT_TRUE(Near(150, 85, c.outline)) << c.name << ": the outline runs past the hidden edge point";
    // The sample is 10 above the pivot at (100, 70), clear of its 6 by 6 picture.
    EXPECT_EQ(At(100, 60), 0u) << c.name << ": nothing inside";
    // Point 3 is hidden here but still takes its size from the picture. Without a template the
    // size is 0, which leaves nothing to draw or press.
    EXPECT_EQ(w->GetResizePoint(3)->GetSize(), FV(c.handle, c.handle)) << c.name;
    EXPECT_EQ(w->GetRotatePoint(1)->GetSize(), FV(2 * c.handle, 2 * c.handle)) << c.name;
    EXPECT_EQ(At(150, 40), c.handle > 0 ? 0xFF0000u : c.outline) << c.name << ": the corner handle";
    EXPECT_EQ(w->OnMouseDown(IV(150, 40), CBaseWidget::LeftButton, 0, false), c.handle > 0) << c.name;
    EXPECT_EQ(w->GetCursorImage(1).GetTexture() != nullptr, c.handle > 0) << c.name;
  }
}

bool Finite(const FV& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

TEST_F(TransformationTest, FuzzedShapesAndDragsStayNumbers) {
  // The fixed seed repeats the sequence in the same build. Compilers may differ, since the order
  // in which the two arguments of `pos` are drawn is not specified.
  std::mt19937 random(131);
  const float sizes[] = {0.0f, 1e-3f, 1.0f, 60.0f, 1e6f};
  // The extremes of int provoke overflow in pointer differences. The lowest value is written as a
  // subtraction because 2147483648 does not fit an int.
  const int ints[] = {0, 1, -1, 100, 2147483647, -2147483647 - 1, 1 << 28};
  // Two draws in three fall between -50 and 249, on or near the test surface; the rest come from
  // the list.
  auto anyInt = [&] { return random() % 3 ? static_cast<int>(random() % 300) - 50 : ints[random() % std::size(ints)]; };
  CTransformationWidgetPtrT w = Make();
  for (int step = 0; step < 3000; ++step) {
    // Of ten steps, on average one sets a new shape, three press, five move and one releases.
    // Nothing forces a release first, so shape and flags can also change in the middle of a drag.
    const unsigned what = random() % 10;
    const int keys = static_cast<int>(random() % 8);
    const IV pos(anyInt(), anyInt());
    if (what == 0) {
      const float sx = sizes[random() % std::size(sizes)], sy = sizes[random() % std::size(sizes)];
      Location l(wz::misc::Poly4FromRect(FR(static_cast<float>(anyInt() % 1000), 10, sx, sy)));
      l.Angle = static_cast<float>(random() % 100) / 10.0f;
      w->SetLocation(l);
      if (random() % 2) w->PivotToCenter();
      w->SetTransformFlags(static_cast<int>(random() % 16));
    } else if (what <= 3) {
      // 0 to 7 aim at the resize points, 8 to 11 at the rotate points and 12 at the random
      // position, so most presses have a handle under them.
      const int k = static_cast<int>(random() % 13);
      const FV at = k < 8 ? HandleAt(*w, k) : k < 12 ? TW::GetHandleCenter(w->GetRotatePoint(k - 8)) : FV(pos);
      w->OnMouseDown(IV(at), static_cast<int>(random() % 3), keys, false);
    } else if (what <= 8) {
      w->OnMouseMove(pos, keys, true);
    } else {
      w->OnMouseUp(pos, 0, keys, true);
    }
    // Checked after every step, so the number printed is that of the step that first went wrong; a
    // NaN would otherwise spread through later ones.
    ASSERT_TRUE(Finite(w->GetLocation().Pos) && std::isfinite(w->GetLocation().Angle)) << step;
    for (unsigned i = 0; i < 4; ++i) ASSERT_TRUE(Finite(w->GetLocation().Contour.Point(i))) << step;
    ASSERT_TRUE(Finite(w->GetPivot())) << step;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Finite(w->GetResizePoint(i)->GetOffset())) << step;
  }
}

}  // namespace
