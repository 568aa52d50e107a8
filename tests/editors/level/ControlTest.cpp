// The controls' common behaviour (an image control stands for every generic kind): snapping to a
// path, the rubber-band test, corners and transform, applying key states, binding to paths, cloning,
// and the path locations registered with the path editor, which an insert and a delete of path points
// must move exactly while they live (and never touch once they are gone).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/editors/level/ControlRig.h"

namespace {

using q5::CPathLocation;
using q5::le::CControlPtrT;
using q5::le::CControlState;
using q5::le::CImageControl;
using q5::le::Image;
using wz::graphics::Color;
using Vec = wz::misc::Vector<float>;
typedef boost::intrusive_ptr<CImageControl> ImagePtr;

class ControlTest : public wz::test::ControlRig {
 protected:
  // The default box spans x 40 to 60 and y 45 to 55, because the position is the centre.
  ImagePtr MakeImage(Vec pos = Vec(50, 50), Vec size = Vec(20, 10)) {
    Image record = Placed<Image>(L"img", pos, size);
    record.imageId = L"pic";
    return ImagePtr(new CImageControl(nullptr, record, control.get()));
  }
  // Four points on y = 100, 100 apart, from x = 0.
  q5::CPathEditorPtrT Line() { return StraightPath({Vec(0, 100), Vec(100, 100), Vec(200, 100), Vec(300, 100)}); }
  // Key states are held by their base type; the cast gives null if the state is not a control
  // state.
  static CControlState* StateAt(const q5::le::CControl& c, int i) {
    return dynamic_cast<CControlState*>(c.GetKeyStates()[static_cast<std::size_t>(i)].get());
  }
  // A snapped control on the line with key states at x = 150 (t 0) and 250 (t 1), standing at 50.
  ImagePtr BoundWithStates(const q5::CPathEditorPtrT& path) {
    // Snap and path are set before the positions, so each SetPosition also updates the path
    // location that AddKeyState then records. The path ends up with three registered locations:
    // the control's own and one for each state.
    ImagePtr c = MakeImage();
    c->SetSnap(true);
    EXPECT_TRUE(c->SetPath(path));
    c->SetPosition(150, 100);
    c->AddKeyState(0.0f);
    c->SetPosition(250, 100);
    c->AddKeyState(1.0f);
    c->SetPosition(50, 100);
    return c;
  }
  // Splits segment 1 and joins it again; every live location stays on its place and moves with
  // the points; the path holds exactly the live locations.
  static void ExpectOnlyLiveLocationsFollow(q5::CPathEditor& path, const std::vector<CPathLocation*>& live,
                                            const std::string& what) {
    // The count reveals a registration left behind by something already gone, which checking the
    // live locations alone could not show.
    EXPECT_EQ(path.GetBoundLocationCount(), static_cast<int>(live.size())) << what;
    std::vector<Vec> places;
    std::vector<int> indices;
    for (CPathLocation* l : live) {
      places.push_back(path.GetPath().GetPoint(*l));
      indices.push_back(l->GetIndex());
    }
    ASSERT_NE(path.InsertPoint(&path.GetPath().GetPoints()[1], 0.5f), nullptr) << what;
    for (std::size_t i = 0; i < live.size(); ++i) {
      const Vec now = path.GetPath().GetPoint(*live[i]);
      EXPECT_NEAR(now.X, places[i].X, 1e-3f) << what << " location " << i;
      // Locations past the split segment must move up by one index. One inside that segment may
      // fall on either side of the new point, so only its place is checked.
      if (indices[i] >= 2) {
        EXPECT_EQ(live[i]->GetIndex(), indices[i] + 1) << what << " location " << i;
      }
    }
    // The point is looked up again because the insert may have moved the points in memory, so an
    // address taken before it must not be reused.
    ASSERT_NE(path.DeletePoint(&path.GetPath().GetPoints()[1]), nullptr) << what;
    for (std::size_t i = 0; i < live.size(); ++i) {
      EXPECT_NEAR(path.GetPath().GetPoint(*live[i]).X, places[i].X, 1e-3f) << what << " location " << i;
      // The insert and the delete cancel out, so the original indices return. This also lets the
      // helper be called repeatedly on the same path.
      EXPECT_EQ(live[i]->GetIndex(), indices[i]) << what << " location " << i;
    }
  }
  // The pointers lead into the control and its states, so a list is good only until a state is
  // removed. Callers build a new one after each change.
  static std::vector<CPathLocation*> Locations(q5::le::CControl& c) {
    std::vector<CPathLocation*> out{&c.GetPathLocation()};
    for (const q5::AnimatedObjectStatePtrT& s : c.GetKeyStates()) out.push_back(&s->GetPathLocation());
    return out;
  }
};

TEST_F(ControlTest, ASnappedControlStaysOnItsPathAndOthersTakeThePositionGiven) {
  q5::CPathEditorPtrT path = Line();
  ImagePtr snapped = MakeImage();
  snapped->SetSnap(true);
  snapped->SetPath(path);
  snapped->SetPosition(120, 100);
  const CPathLocation before = snapped->GetPathLocation();
  EXPECT_EQ(snapped->GetPosition(), Vec(120, 100));

  // The target is 0.005 from where the control stands, below the 0.01 threshold, so neither the
  // location nor the position is recomputed.
  snapped->SetPosition(120.0f, 100.005f);
  EXPECT_EQ(snapped->GetPathLocation(), before) << "a move within 0.01 keeps the path location";
  EXPECT_EQ(snapped->GetPosition(), Vec(120, 100));
  EXPECT_EQ(snapped->GetData().Pos, Vec(120, 100)) << "the record follows";

  snapped->SetPosition(170.0f, 100.5f);
  EXPECT_NE(snapped->GetPathLocation(), before);
  EXPECT_NEAR(snapped->GetPosition().X, 170.0f, 1e-3f) << "the nearest path point";
  EXPECT_NEAR(snapped->GetPosition().Y, 100.0f, 1e-3f);

  // Projection needs both conditions: the first control has a path but no snap, the second has
  // snap but no path, and both take the off-line point as given.
  ImagePtr unsnapped = MakeImage();
  unsnapped->SetPath(path);
  ImagePtr free = MakeImage();
  free->SetSnap(true);
  for (const ImagePtr& c : {unsnapped, free}) {
    c->SetPosition(170.0f, 100.5f);
    EXPECT_EQ(c->GetPosition(), Vec(170.0f, 100.5f));
  }
}

TEST_F(ControlTest, TheRubberBandTestsTheUnrotatedBoxStrictly) {
  // Box of the control: x 40..60, y 45..55.
  struct Case {
    const char* name;
    // The rectangle is given as left, top, width and height. Sharing an edge at x = 60 is no hit,
    // while starting at 59.9 overlaps by 0.1 and is one.
    wz::misc::Rect<float> rect;
    bool hits;
  } const cases[] = {
      {"touching the right edge", {60, 40, 10, 20}, false},
      {"just over the right edge", {59.9f, 40, 10, 20}, true},
      {"touching the left edge", {30, 40, 10, 20}, false},
      {"touching the bottom edge", {40, 55, 10, 10}, false},
      {"touching the top edge", {40, 35, 10, 10}, false},
      {"inside", {45, 48, 2, 2}, true},
      {"around", {0, 0, 100, 100}, true},
      {"beyond the box, on the turned shape", {56, 56, 1, 1}, false},
  };
  // The same answers are expected at 45 degrees. The last case shows the difference: its corner is
  // (6, 6) from the centre, which turned back is about (8.5, 0) and so inside the turned shape,
  // yet it misses the unturned box.
  for (float angle : {0.0f, 0.7854f}) {
    ImagePtr c = MakeImage();
    c->SetAngle(angle);
    for (const Case& k : cases) EXPECT_EQ(c->IntersectsRect(k.rect), k.hits) << k.name << " at angle " << angle;
  }
}

TEST_F(ControlTest, CornersTurnAboutThePivotAndLandOnThePosition) {
  ImagePtr c = MakeImage(Vec(50, 50), Vec(20, 10));
  c->SetAngle(1.5707964f);
  const wz::misc::Poly<4> corners = c->GetCorners();
  // The corners run from the top left clockwise before turning. A quarter turn sends (x, y) to
  // (-y, x), so the top left offset (-10, -5) becomes (5, -10) and lands on (55, 40).
  const Vec expected[4] = {Vec(55, 40), Vec(55, 60), Vec(45, 60), Vec(45, 40)};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners.Point(i).X, expected[i].X, 1e-3f) << i;
    EXPECT_NEAR(corners.Point(i).Y, expected[i].Y, 1e-3f) << i;
  }
  // The transform takes coordinates measured from the box's top left corner, so half the size,
  // (10, 5), is the pivot and must map to the position.
  const Vec pivot = Vec(10, 5) * c->GetTransform();
  EXPECT_NEAR(pivot.X, 50.0f, 1e-4f);
  EXPECT_NEAR(pivot.Y, 50.0f, 1e-4f);
}

TEST_F(ControlTest, ApplyingStatesBlendsEveryValueAndTruncatesColours) {
  ImagePtr c = MakeImage();
  CControlState first;
  first.SetSize(Vec(10, 20));
  first.SetPosition(Vec(0, 0));
  first.SetAngle(0.0f);
  first.SetColor(Color(0, 0, 0, 0));
  CControlState second;
  second.SetSize(Vec(30, 40));
  second.SetPosition(Vec(100, 50));
  second.SetAngle(1.0f);
  second.SetColor(Color(255, 255, 255, 255));
  struct Case {
    const char* name;
    // A null second state means there is nothing to blend with: the first state is taken whole and
    // t has no effect.
    CControlState* second;
    float t;
    Vec size, position;
    float angle;
    Color color;
  } const cases[] = {
      {"half way", &second, 0.5f, Vec(20, 30), Vec(50, 25), 0.5f, Color(127, 127, 127, 127)},
      {"at 0", &second, 0.0f, Vec(10, 20), Vec(0, 0), 0.0f, Color(0, 0, 0, 0)},
      {"no second state", nullptr, 0.5f, Vec(10, 20), Vec(0, 0), 0.0f, Color(0, 0, 0, 0)},
  };
  // Values are blended as first + (second - first) x t, so the half-way width is 10 + 20 x 0.5 =
  // 20. A colour channel gives 127.5, which is cut to 127 and not rounded up.
  for (const Case& k : cases) {
    EXPECT_TRUE(c->ApplyStates(&first, k.second, k.t)) << k.name;
    EXPECT_EQ(c->GetSize(), k.size) << k.name;
    EXPECT_EQ(c->GetPosition(), k.position) << k.name;
    EXPECT_FLOAT_EQ(c->GetAngle(), k.angle) << k.name;
    EXPECT_EQ(c->GetColor(), k.color) << k.name;
    EXPECT_EQ(c->GetData().Color, k.color) << k.name << ": the record follows";
    EXPECT_EQ(c->GetData().Size, k.size) << k.name;
  }
  // Recording takes the control's values.
  CControlState recorded;
  // The control still has the size (10, 20) from the last case, so the recorded state shows one
  // value set just now and one left by ApplyStates.
  c->SetPosition(7, 8);
  c->StoreState(recorded);
  EXPECT_EQ(recorded.GetPosition(), Vec(7, 8));
  EXPECT_EQ(recorded.GetSize(), Vec(10, 20));
}

TEST_F(ControlTest, BindingTheSamePathTwiceRegistersNothingTwice) {
  q5::CPathEditorPtrT path = Line();
  q5::CPathEditorPtrT other = StraightPath({Vec(0, 0), Vec(10, 0)}, L"other");
  ImagePtr c = BoundWithStates(path);
  EXPECT_EQ(path->GetBoundLocationCount(), 3);
  // The return value says whether the binding changed. Naming the current path again is a no-op,
  // so the three locations are not registered a second time.
  EXPECT_FALSE(c->SetPath(path));
  EXPECT_EQ(path->GetBoundLocationCount(), 3);
  // Changing the path moves the registrations of the control and both key states together: the old
  // path drops to 0 and the new one gets 3.
  EXPECT_TRUE(c->SetPath(other));
  EXPECT_EQ(path->GetBoundLocationCount(), 0);
  EXPECT_EQ(other->GetBoundLocationCount(), 3);
  EXPECT_EQ(c->GetPath(), other);
  // A null path unbinds the control. Doing so again changes nothing and therefore returns false.
  EXPECT_TRUE(c->SetPath(q5::CPathEditorPtrT()));
  EXPECT_EQ(other->GetBoundLocationCount(), 0);
  EXPECT_FALSE(c->SetPath(q5::CPathEditorPtrT()));
}

TEST_F(ControlTest, AControlFollowsThePathNamedByItsRecord) {
  q5::CPathEditorPtrT path = Line();
  // The record's position is deliberately off the line, at y = 130, to tell a projected position
  // from one taken over unchanged.
  Image record = Placed<Image>(L"img", Vec(120, 130), Vec(20, 10));
  record.animation.snap = true;
  record.animation.pathId = L"way";
  record.animation.pathPoint = 2;
  record.animation.pathCoefficient = 0.5f;
  CControlState state;
  state.SetTime(1.0f);
  state.SetPosition(Vec(3, 4));
  record.animation.states.push_back(new CControlState(state));
  ImagePtr c(new CImageControl(nullptr, record, control.get()));
  EXPECT_EQ(c->GetPath(), path);
  // The x of 120 comes from the record's position. Point 2 with coefficient 0.5 is the middle of a
  // segment, which is never at 120 on this line, so the stored place on the path does not decide
  // the position.
  EXPECT_EQ(c->GetPosition(), Vec(120, 100)) << "projected onto the path";
  ASSERT_EQ(c->GetKeyStateCount(), 1);
  EXPECT_NE(c->GetKeyStates()[0].get(), record.animation.states[0].get()) << "a copy of the record's state";
  // One location belongs to the control and one to its copied key state; the record's own state is
  // not registered.
  EXPECT_EQ(path->GetBoundLocationCount(), 2);

  // A path name that is not found leaves the control unbound, and even with snap set it keeps the
  // position from the record.
  record.animation.pathId = L"nowhere";
  ImagePtr unbound(new CImageControl(nullptr, record, control.get()));
  EXPECT_EQ(unbound->GetPath(), nullptr);
  EXPECT_EQ(unbound->GetPosition(), Vec(120, 130));
}

TEST_F(ControlTest, AClonesKeepsTheIdButHasNoGroupAndItsOwnKeyStates) {
  q5::CPathEditorPtrT path = Line();
  ImagePtr source = BoundWithStates(path);
  source->SetId(L"original");
  source->SetSelected(true);
  q5::le::CGroupControl group(nullptr, Placed<q5::le::LevelObject<CControlState>>(L"g", Vec(0, 0), Vec(0, 0)),
                              control.get());
  // The link is set directly instead of through AddMember, which would clear the key states and
  // the snap that the clone is meant to carry over.
  source->SetGroup(&group);
  wz::gui::CTreeWidget::CNode* node = nullptr;
  CControlPtrT copy = source->Clone(node);
  // The group does not list this control as a member, so the link is undone by hand before the
  // group goes out of scope.
  source->SetGroup(nullptr);
  ASSERT_NE(dynamic_cast<CImageControl*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetId(), L"original");
  EXPECT_EQ(copy->GetGroup(), nullptr);
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_EQ(copy->GetPath(), path);
  ASSERT_EQ(copy->GetKeyStateCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(copy->GetKeyStates()[i], source->GetKeyStates()[i]) << i;
  // Different pointers alone do not prove separate data, so a change to the copy's state is
  // checked against the source's.
  StateAt(*copy, 0)->SetPosition(Vec(1, 2));
  EXPECT_EQ(StateAt(*source, 0)->GetPosition(), Vec(150, 100));
  // Both controls' locations are registered, each once.
  std::vector<CPathLocation*> live = Locations(*source);
  for (CPathLocation* l : Locations(*copy)) live.push_back(l);
  ExpectOnlyLiveLocationsFollow(*path, live, "source and clone");
}

TEST_F(ControlTest, RegistrationsEndWithTheirLocations) {
  q5::CPathEditorPtrT path = Line();
  {
    ImagePtr c = BoundWithStates(path);
    ExpectOnlyLiveLocationsFollow(*path, Locations(*c), "bound");
    // The extra reference keeps the removed state alive, so its location can still be read after
    // the control has let go of it.
    const q5::AnimatedObjectStatePtrT removed = c->GetKeyStates()[0];
    const CPathLocation stale = removed->GetPathLocation();
    EXPECT_TRUE(c->RemoveKeyState(removed.get()));
    ExpectOnlyLiveLocationsFollow(*path, Locations(*c), "after RemoveKeyState");
    EXPECT_EQ(removed->GetPathLocation(), stale) << "a removed state is no longer moved";
    // A state added after a removal must be registered as well, which brings the expected count
    // back to three.
    c->AddKeyState(2.0f);
    ExpectOnlyLiveLocationsFollow(*path, Locations(*c), "after AddKeyState");
    c->ClearKeyStates();
    // With the key states gone the list holds only the control's own location, which stays
    // registered.
    ExpectOnlyLiveLocationsFollow(*path, Locations(*c), "after ClearKeyStates");
  }
  // The last reference to the control ended with the block above, so the path must hold no
  // locations and still accept edits.
  ExpectOnlyLiveLocationsFollow(*path, {}, "after the control died");

  // Becoming a group member clears the key states through the control.
  ImagePtr member = BoundWithStates(path);
  q5::le::CGroupControl group(nullptr, Placed<q5::le::LevelObject<CControlState>>(L"g", Vec(0, 0), Vec(0, 0)),
                              control.get());
  group.AddMember(member, nullptr);
  EXPECT_EQ(member->GetKeyStateCount(), 0);
  // Joining a group drops the registrations of the key states but leaves the member bound to its
  // path, so one location is still expected.
  ExpectOnlyLiveLocationsFollow(*path, Locations(*member), "after AddMember");
  group.RemoveMember(member.get());
  EXPECT_EQ(member->GetGroup(), nullptr);
}

}  // namespace
