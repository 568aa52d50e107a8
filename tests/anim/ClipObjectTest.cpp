// The clip object base: flip flags through the kind's slots, snapping to a path (key coefficients
// recomputed, positions projected), the present state as a key state, the turned outline's inside
// test, clones on timers of their own following their source's path, and the liveness token.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/anim/AnimTestSupport.h"

namespace {

using wz::misc::Vector;
using wz::misc::anim::CClipObject;
using wz::misc::anim::CClipObjectState;
using V = Vector<float>;

// Puts a test object with public look fields through the behaviour of the clip object base and
// reads the results back from those fields, its key states and its time. Each test starts with a
// fresh object, two straight open paths 100 long and a services stand whose At sets the time that
// playing objects report. Path tests attach a path and turn snapping on, two separate steps that
// take effect only together. Clone and reference tests destroy one of two objects and check that
// the other carries on.
class ClipObject : public ::testing::Test {
 protected:
  ClipObject() {
    // An open straight path from (0, 0) to (100, 0) and one from (0, 0) to (0, 100).
    horizontal.GetPathData().SetClosed(false);
    wz::test::AddStraight(horizontal.GetPathData(), V(0, 0));
    wz::test::AddStraight(horizontal.GetPathData(), V(100, 0));
    vertical.GetPathData().SetClosed(false);
    wz::test::AddStraight(vertical.GetPathData(), V(0, 0));
    wz::test::AddStraight(vertical.GetPathData(), V(0, 100));
  }
  // The coefficient -9 lies outside the 0 to 1 that a path gives, so a key that was never
  // recomputed is told apart from one that was.
  void AddKeyAt(int time, const V& pos) {
    CClipObjectState state;
    state.Pos = pos;
    state.Coef = -9.0f;
    object.InsertKeyState(time, false, state, false);
  }
  // The found key is used unchecked, so the time must be that of a key already inserted.
  float CoefAt(int time) { return object.FindKeyState(time)->State.Coef; }

  // Members are destroyed in reverse order: the object goes before the paths it points to, and the
  // services go last.
  wz::test::TestServices services;
  wz::test::TestPathObject horizontal;
  wz::test::TestPathObject vertical;
  wz::test::TestObject object;
};

TEST_F(ClipObject, NewObjectAndItsPlainFields) {
  EXPECT_EQ(object.GetId(), "");
  EXPECT_FALSE(object.IsSnapToPath());
  EXPECT_EQ(object.GetPath(), nullptr);
  EXPECT_EQ(object.GetUserFlags(), 0);
  EXPECT_TRUE(object.IsVisible());
  EXPECT_EQ(object.GetResourceId(), "");
  object.SetId("wheel");
  object.SetUserFlags(0x50);
  object.SetVisible(false);
  EXPECT_EQ(object.GetId(), "wheel");
  EXPECT_EQ(object.GetUserFlags(), 0x50);
  EXPECT_FALSE(object.IsVisible());
  EXPECT_EQ(CClipObject::FlipHorizontal, 1);
  EXPECT_EQ(CClipObject::FlipVertical, 2);
}

TEST_F(ClipObject, FlipFlagsAreAddedAndRemovedThroughTheKind) {
  object.AddFlipFlags(CClipObject::FlipHorizontal | CClipObject::FlipVertical);
  EXPECT_EQ(object.flips, 3);
  object.RemFlipFlags(CClipObject::FlipHorizontal);
  EXPECT_EQ(object.flips, 2);
  // The flag is already set, and adding it must leave 2 | 2 = 2; a plain sum would give 4.
  object.AddFlipFlags(CClipObject::FlipVertical);
  EXPECT_EQ(object.flips, 2);
}

TEST_F(ClipObject, SnappingOnRecomputesEveryKeyCoefficient) {
  // On the horizontal path a coefficient is the projected x over 100: 25 gives 0.25, 75 gives
  // 0.75, and 200 lies past the end and is held at 1. The y values drop out.
  AddKeyAt(0, V(25, 30));
  AddKeyAt(500, V(75, -10));
  AddKeyAt(900, V(200, 0));
  object.SetPath(&horizontal);
  EXPECT_FLOAT_EQ(CoefAt(0), -9.0f) << "a path alone changes nothing";
  object.SnapToPath(true);
  EXPECT_NEAR(CoefAt(0), 0.25f, 1e-4f);
  EXPECT_NEAR(CoefAt(500), 0.75f, 1e-4f);
  EXPECT_NEAR(CoefAt(900), 1.0f, 1e-4f);
  EXPECT_EQ(object.applied, 0) << "snapping does not move the object";

  // The same values again recompute nothing; a new path does.
  object.FindKeyState(0)->State.Coef = 5.0f;
  // The 5 written by hand marks the key: had either of these two calls recomputed, it would be
  // 0.25 again.
  object.SnapToPath(true);
  object.SetPath(&horizontal);
  EXPECT_FLOAT_EQ(CoefAt(0), 5.0f);
  // Seen from the vertical path, (25, 30) projects to (0, 30), which is 30 of 100.
  object.SetPath(&vertical);
  EXPECT_NEAR(CoefAt(0), 0.3f, 1e-4f);
  // Snapping off keeps the coefficients.
  object.SnapToPath(false);
  EXPECT_NEAR(CoefAt(0), 0.3f, 1e-4f);
  object.SetPath(nullptr);
  EXPECT_EQ(object.GetPath(), nullptr);
  EXPECT_NEAR(CoefAt(0), 0.3f, 1e-4f);
}

struct SetPosCase {
  bool withPath;
  bool snapped;
  V asked;
  V expected;
};

TEST_F(ClipObject, SetPosLandsOnTheNearestCurvePointOnlyWhenSnappedToAPath) {
  const SetPosCase cases[] = {
      {true, true, V(40, 30), V(40, 0)},     {true, true, V(150, -20), V(100, 0)},
      {true, true, V(-5, 5), V(0, 0)},       {true, false, V(40, 30), V(40, 30)},
      {false, true, V(40, 30), V(40, 30)},   {false, false, V(40, 30), V(40, 30)},
  };
  for (const SetPosCase& c : cases) {
    wz::test::TestObject placed;
    if (c.withPath) placed.SetPath(&horizontal);
    // Snapping has to be on before the position is set, since turning it on later does not move an
    // object.
    placed.SnapToPath(c.snapped);
    placed.SetPos(c.asked);
    const std::string where = std::string("path ") + (c.withPath ? "yes" : "no") + ", snapped " +
                              (c.snapped ? "yes" : "no") + ", asked " + std::to_string(c.asked.X) + ", " +
                              std::to_string(c.asked.Y);
    EXPECT_NEAR(placed.pos.X, c.expected.X, 1e-3f) << where;
    EXPECT_NEAR(placed.pos.Y, c.expected.Y, 1e-3f) << where;
  }
}

TEST_F(ClipObject, StateOfThePresentLookHasTheCoefficientOnlyWhenSnapped) {
  object.pos = V(60, 8);
  object.poly = wz::misc::Poly4FromRect(wz::misc::Rect<float>(-3, -2, 6, 4));
  object.angle = 0.5f;
  object.color = wz::graphics::Color(1, 2, 3, 4);
  object.flips = 2;
  object.SetPath(&horizontal);
  // The path is set but snapping is still off, so the coefficient stays 0 although (60, 8) could
  // be projected.
  CClipObjectState state = object.GetState();
  EXPECT_EQ(state.Coef, 0.0f);
  EXPECT_EQ(state.Pos, V(60, 8));
  EXPECT_EQ(state.Poly, object.poly);
  EXPECT_EQ(state.Angle, 0.5f);
  EXPECT_EQ(state.Color, wz::graphics::Color(1, 2, 3, 4));
  EXPECT_EQ(state.FlipFlags, 2);
  object.SnapToPath(true);
  // (60, 8) projects to (60, 0), 60 of the path's 100.
  EXPECT_NEAR(object.GetState().Coef, 0.6f, 1e-4f);
}

struct InsideCase {
  V point;
  bool inside;
};

// A 40 x 10 outline about (100, 100), turned by 90 degrees: 10 wide and 40 tall on the screen.
TEST_F(ClipObject, IsContainsFollowsTheTurnedOutline) {
  object.pos = V(100, 100);
  object.poly = wz::misc::Poly4FromRect(wz::misc::Rect<float>(-20, -5, 40, 10));
  object.angle = static_cast<float>(M_PI / 2);
  const InsideCase cases[] = {
      {V(100, 100), true},  {V(100, 115), true},  {V(100, 85), true},   {V(103, 118), true},
      {V(115, 100), false}, {V(85, 100), false},  {V(100, 121), false}, {V(106, 100), false},
  };
  // The turn puts the long side upright: (100, 115) is 15 along a half length of 20 and inside,
  // while (115, 100) is 15 across a half width of 5 and outside.
  for (const InsideCase& c : cases) {
    EXPECT_EQ(object.IsContains(c.point), c.inside) << c.point.X << ", " << c.point.Y;
  }
  // The contour comes back unturned, with the angle beside it; a caller has to apply the angle
  // itself.
  const wz::misc::Location location = object.GetLocation();
  EXPECT_EQ(location.Pos, V(100, 100));
  EXPECT_EQ(location.Contour, object.poly);
  EXPECT_FLOAT_EQ(location.Angle, static_cast<float>(M_PI / 2));
}

TEST_F(ClipObject, CloneRunsOnATimerOfItsOwnFromTheSameTimeOnTheSamePath) {
  AddKeyAt(0, V(0, 0));
  AddKeyAt(1000, V(100, 0));
  object.SetPath(&horizontal);
  object.SetId("source");
  object.Play();
  services.At(200);
  std::unique_ptr<CClipObject> clone = object.Clone();
  EXPECT_EQ(clone->GetPath(), &horizontal);
  EXPECT_EQ(clone->GetId(), "source");
  EXPECT_EQ(clone->EnumKeyStates(), 2u);
  // The keys are copies at addresses of their own, which is why deleting one from the clone below
  // leaves the source with both.
  EXPECT_NE(clone->FindKeyState(0), object.FindKeyState(0));
  EXPECT_EQ(clone->GetTime(), 200) << "the clone starts at the source's time";
  clone->Pause();
  services.At(450);
  EXPECT_EQ(object.GetTime(), 450) << "pausing the clone leaves the source running";
  EXPECT_EQ(clone->GetTime(), 200);
  clone->DeleteKeyState(clone->FindKeyState(0), false);
  EXPECT_EQ(object.EnumKeyStates(), 2u);
  // Going, the clone clears its key states and stops its own timer only.
  clone.reset();
  services.At(500);
  EXPECT_EQ(object.GetTime(), 500) << "the source outlives its clone, running";

  // A clone of a paused object is paused too, by the same count.
  object.Pause();
  std::unique_ptr<CClipObject> pausedClone = object.Clone();
  services.At(600);
  EXPECT_EQ(pausedClone->GetTime(), 500);
  // One Play matches the one Pause taken over from the source. The clone stood at 500 while the
  // clock went to 600, so 50 more make 550, not 650.
  pausedClone->Play();
  services.At(650);
  EXPECT_EQ(pausedClone->GetTime(), 550);
  EXPECT_EQ(object.GetTime(), 500);
}

TEST_F(ClipObject, ReferenceExpiresWithItsObjectNotWithACopy) {
  // Owned through a pointer so that the test can destroy the object while references to it remain.
  auto owned = std::make_unique<wz::test::TestObject>();
  wz::misc::anim::ClipObjectRef<CClipObject> ref(owned.get());
  wz::misc::anim::ClipObjectRef<CClipObject> none;
  std::unique_ptr<CClipObject> copy = owned->Clone();
  wz::misc::anim::ClipObjectRef<CClipObject> copyRef(copy.get());
  EXPECT_EQ(ref.get(), owned.get());
  EXPECT_EQ(none.get(), nullptr);
  // A bare pointer would keep its old address here; the reference has to answer null after its
  // object's end.
  owned.reset();
  EXPECT_EQ(ref.get(), nullptr) << "the object is gone";
  EXPECT_EQ(copyRef.get(), copy.get()) << "the copy has its own token";
}

}  // namespace
