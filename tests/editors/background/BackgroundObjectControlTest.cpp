// The background object controls: the kinds' table, key states added at a time, path binding
// with registered locations (also across removals and the animation copy), the animation copy's
// scaling, dragging with the key states, the time line filled from the animation, drawing with
// flips, the selection frame and the particle emitter's place, and the object element's text.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "editors/background/BackgroundObjectControl.h"
#include "editors/background/BackgroundXml.h"
#include "tests/editors/background/CanvasRig.h"

namespace {

using q5::CBackgroundObjectState;
using q5::CPathEditor;
using q5::CPathEditorPtrT;
using q5::bge::CBackgroundImageObjectControl;
using q5::bge::CBackgroundObjectControl;
using q5::bge::CBackgroundObjectControlPtrT;
using q5::bge::CBackgroundParticleSystemObjectControl;
using Vec = wz::misc::Vector<float>;

// Both steps fail loudly: `at` throws on an index out of range, and the cast to a reference throws
// when the state is of another class. A test therefore never goes on with a bad state.
CBackgroundObjectState& StateOf(const CBackgroundObjectControl& control, std::size_t i) {
  return dynamic_cast<CBackgroundObjectState&>(*control.GetKeyStates().at(i));
}

// A key state at t with these values (added through the control, then set).
CBackgroundObjectState& AddState(CBackgroundObjectControl& control, float t, Vec position, Vec size, float angle,
                                 wz::graphics::Color colour, bool interpolate = false) {
  // The control makes the state itself and fills it with its present look; the values passed in
  // then overwrite that look in the state alone.
  control.AddKeyStateAt(t, interpolate);
  for (const auto& state : control.GetKeyStates()) {
    // Takes the first state within 0.001 s of t. Callers must keep their times further apart than
    // that, or an older state would be overwritten in place of the new one.
    if (std::fabs(state->GetTime() - t) >= 0.001f) continue;
    auto& own = dynamic_cast<CBackgroundObjectState&>(*state);
    own.position = position;
    own.size = size;
    own.angle = angle;
    own.colour = colour;
    // The control holds its states by pointer, so this reference stays good while further states
    // are added, until the state itself is removed.
    return own;
  }
  // A reference must refer to something, so a missing state can only be reported by throwing; the
  // test then fails at this point.
  throw std::logic_error("no key state");
}

// Builds a path editor without a point picture, which is enough for geometry and for counting the
// locations bound to it.
CPathEditorPtrT MakePath(std::initializer_list<Vec> points) {
  CPathEditorPtrT path(new CPathEditor(wz::gui::CImageWidgetPtrT()));
  for (const Vec& p : points) path->AddPoint(p);
  // Called once after the last point, so that the length covers them all before any object is
  // placed along the path.
  path->UpdateLength();
  return path;
}

class ObjectControl : public wz::test::CanvasRig {};

TEST_F(ObjectControl, KindsTable) {
  CBackgroundObjectControlPtrT base(new CBackgroundObjectControl(L"red"));
  CBackgroundObjectControlPtrT image(new CBackgroundImageObjectControl(L"red"));
  CBackgroundObjectControlPtrT particles(new CBackgroundParticleSystemObjectControl(L"dot"));
  CBackgroundObjectControlPtrT unknown(new CBackgroundParticleSystemObjectControl(L"no such"));
  // What a freshly made control must report. The base kind has no size even though it names the
  // same resource as the image, and a resource that does not exist gives size zero and no failure.
  struct Row {
    const CBackgroundObjectControl* control;
    bool tileable, resizable, emitter;
    Vec size;
    // Whether `Clone` gives an object. The base kind answers null; the two concrete kinds give a
    // copy, also when their resource is unknown.
    bool clones;
  } rows[] = {{base.get(), true, true, false, Vec(0.0f, 0.0f), false},
              {image.get(), true, true, false, Vec(20.0f, 10.0f), true},
              {particles.get(), false, false, true, Vec(20.0f, 20.0f), true},
              {unknown.get(), false, false, true, Vec(0.0f, 0.0f), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control->GetResourceId());
    EXPECT_EQ(row.control->IsTileable(), row.tileable);
    EXPECT_EQ(row.control->IsResizable(), row.resizable);
    EXPECT_EQ(row.control->HasEmitter(), row.emitter);
    EXPECT_EQ(row.control->GetSize(), row.size);
    EXPECT_TRUE(row.control->GetKeyStates().empty());
    EXPECT_EQ(row.control->GetName(), L"");
    EXPECT_FLOAT_EQ(row.control->GetTimeLineScale(), 1.0f);
    q5::CBackgroundObjectPtrT clone = row.control->Clone();
    EXPECT_EQ(clone != nullptr, row.clones);
    if (clone) {
      EXPECT_EQ(clone->GetResourceId(), row.control->GetResourceId());
      // `typeid` on the objects themselves compares their dynamic types, so a kind that fell back
      // on another kind's `Clone` would be caught here.
      EXPECT_EQ(typeid(*clone), typeid(*row.control));
    }
  }
}

TEST_F(ObjectControl, AddKeyStateAtAnExistingTimeKeepsBothAndFlagsTheFirstAndItsPredecessor) {
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"red"));
  c->AddKeyStateAt(0.0f, false);
  c->AddKeyStateAt(2.0f, false);
  c->AddKeyStateAt(5.0f, false);
  // Moves the control away from where the first three states were made, so the position tells the
  // new state from the old one at nearly the same time.
  c->SetOffset(30.0f, 40.0f);
  // 2.0005 lies within 0.001 s of the state at 2, so the two count as the same time. Both are kept
  // all the same; neither replaces the other.
  c->AddKeyStateAt(2.0005f, true);
  ASSERT_EQ(c->GetKeyStates().size(), 4u);
  // In time order: 0, 2, 2.0005 and 5. Asking for interpolation flags the state found at that time
  // and the one before it, while the newly added one stays unflagged.
  const bool flags[] = {true, true, false, false};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(c->GetKeyStates()[i]->IsBeginAnimation(), flags[i]) << i;
  EXPECT_FLOAT_EQ(c->GetKeyStates()[1]->GetTime(), 2.0f);
  // The new one stands after the old one and holds the present look.
  EXPECT_FLOAT_EQ(c->GetKeyStates()[2]->GetTime(), 2.0005f);
  EXPECT_EQ(StateOf(*c, 2).position, Vec(30.0f, 40.0f));
  EXPECT_EQ(StateOf(*c, 1).position, Vec(0.0f, 0.0f));
}

// Follows the number of locations registered with a path through binding, adding, removing,
// rebinding and destruction. The path keeps track of locations that live in the control, so each
// one has to be withdrawn before it dies.
TEST_F(ObjectControl, PathBindingRegistersOnceAndWithdrawsOnUnbindAndRemoval) {
  CPathEditorPtrT path = MakePath({Vec(0, 0), Vec(100, 0), Vec(100, 100)});
  CPathEditorPtrT other = MakePath({Vec(0, 50), Vec(50, 50)});
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"red"));
  for (float t : {0.0f, 1.0f, 2.0f}) c->AddKeyStateAt(t, true);

  EXPECT_TRUE(c->SetPathObject(path));
  // The control points at the editor's own path and not at a copy, so edits of the path reach it
  // at once.
  EXPECT_EQ(c->GetPath(), &path->GetPath());
  EXPECT_EQ(path->GetBoundLocationCount(), 4);  // three key states and the object
  // Binding to the same path again reports no change and must not register the four locations a
  // second time.
  EXPECT_FALSE(c->SetPathObject(path));
  EXPECT_EQ(path->GetBoundLocationCount(), 4);

  c->AddKeyStateAt(3.0f, false);  // made by CreateState: registered
  EXPECT_EQ(path->GetBoundLocationCount(), 5);
  // The state is named by its address. Its location leaves the path with it: from five registered
  // to four.
  EXPECT_TRUE(c->RemoveKeyState(c->GetKeyStates()[1].get()));
  EXPECT_EQ(path->GetBoundLocationCount(), 4);
  // Null names no state, so the call reports that nothing was removed.
  EXPECT_FALSE(c->RemoveKeyState(nullptr));

  EXPECT_TRUE(c->SetPathObject(other));
  // Rebinding withdraws from the old path everything it registered there: the three key states and
  // the object itself.
  EXPECT_EQ(path->GetBoundLocationCount(), 0);
  EXPECT_EQ(other->GetBoundLocationCount(), 4);
  c->KeepFirstKeyState();
  // One key state and the object are left.
  EXPECT_EQ(other->GetBoundLocationCount(), 2);
  // The current key state must move to the one that was kept; a pointer to a dropped state would
  // dangle.
  ASSERT_NE(c->GetCurrentKeyState(), nullptr);
  EXPECT_EQ(c->GetCurrentKeyState(), c->GetKeyStates()[0].get());
  // An empty pointer unbinds. It counts as a change, hence true.
  EXPECT_TRUE(c->SetPathObject(CPathEditorPtrT()));
  EXPECT_EQ(c->GetPath(), nullptr);
  EXPECT_EQ(other->GetBoundLocationCount(), 0);

  // A control that goes first leaves nothing registered.
  EXPECT_TRUE(c->SetPathObject(path));
  EXPECT_EQ(path->GetBoundLocationCount(), 2);
  // This is the last pointer to the control, so the control dies here while the path lives on.
  // Locations left behind would be written through the next time a point is inserted.
  c.reset();
  EXPECT_EQ(path->GetBoundLocationCount(), 0);
}

TEST_F(ObjectControl, BoundLocationsFollowAPointInsertedIntoThePath) {
  CPathEditorPtrT path = MakePath({Vec(0, 0), Vec(100, 0), Vec(100, 100)});
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"red"));
  c->AddKeyStateAt(0.0f, true);
  c->AddKeyStateAt(1.0f, false);
  c->SetPathObject(path);
  c->SetSnap(true);
  // Put well into the path, behind the place where the new point goes in, so that its point number
  // has to change to stay on the same spot.
  StateOf(*c, 1).SetPathLocation(q5::CPathLocation(2, 0.5f));
  // The place on the canvas is remembered, not the location: the insertion may renumber the
  // location, but the spot it stands for has to stay.
  const Vec before = path->GetPath().GetPoint(StateOf(*c, 1).GetPathLocation());
  ASSERT_NE(path->InsertPointAt(1), nullptr);
  // Half a pixel of tolerance, since the coefficient is worked out anew along a changed segment.
  EXPECT_NEAR(path->GetPath().GetPoint(StateOf(*c, 1).GetPathLocation()).X, before.X, 0.5f);
  EXPECT_NEAR(path->GetPath().GetPoint(StateOf(*c, 1).GetPathLocation()).Y, before.Y, 0.5f);
}

TEST_F(ObjectControl, CopyAnimationScalesBySourceAndTargetFirstStates) {
  // In the comments below G is the source's first key state, F the target's first, and S a later
  // state of the source. S is carried over in proportion: its relation to G is applied to F.
  CBackgroundObjectControlPtrT source(new CBackgroundImageObjectControl(L"red"));
  // Height and blue are zero on purpose: no ratio can be formed with them, so the copy has to take
  // S's own value there.
  AddState(*source, 0.0f, Vec(5, 6), Vec(20, 0), 30.0f, wz::graphics::Color(100, 100, 0, 255), true);
  CBackgroundObjectState& s1 = AddState(*source, 2.0f, Vec(50, 60), Vec(30, 5), 50.0f,
                                        wz::graphics::Color(60, 50, 77, 255), false);
  // Layer and flip are not quantities to scale; they are set so that the copy can be seen to carry
  // them over unchanged.
  s1.layer = 7;
  s1.horizontalFlip = true;
  AddState(*source, 3.0f, Vec(70, 80), Vec(10, 10), -40.0f, wz::graphics::Color(200, 0, 0, 0));
  source->SetAnimationBehavior(2);
  // Set by hand, so that the flag F has to take over does not hang on what the later additions did
  // to it.
  source->GetKeyStates()[0]->SetBeginAnimation(true);

  CBackgroundObjectControlPtrT target(new CBackgroundImageObjectControl(L"blue"));
  CBackgroundObjectState& f = AddState(*target, 0.0f, Vec(1, 2), Vec(40, 20), 10.0f,
                                       wz::graphics::Color(250, 50, 0, 200));
  // A second state that must vanish: the copy keeps only F of the target's own states, then adds
  // the two from the source.
  AddState(*target, 9.0f, Vec(0, 0), Vec(1, 1), 0.0f, wz::graphics::Color());
  target->CopyAnimationFrom(*source);

  ASSERT_EQ(target->GetKeyStates().size(), 3u);
  EXPECT_EQ(target->GetAnimationBehavior(), 2);
  // F keeps its time, size, angle and colour, and takes G's flag and position.
  EXPECT_EQ(&StateOf(*target, 0), &f);
  EXPECT_EQ(f.size, Vec(40, 20));
  EXPECT_FLOAT_EQ(f.angle, 10.0f);
  EXPECT_EQ(f.colour, wz::graphics::Color(250, 50, 0, 200));
  EXPECT_TRUE(f.IsBeginAnimation());
  EXPECT_EQ(f.position, Vec(5, 6));
  // The control itself moves along with its first state, so it stands at G's position at once and
  // not only after the next update.
  EXPECT_EQ(target->GetOffset(), Vec(5, 6));
  // The second row in numbers: width 10 / 20 x 40 = 20, height 10 taken as it is because G's is 0,
  // angle -40 - 30 + 10 = -60, alpha 0 / 255 x 200 = 0. Times and positions come over unscaled.
  struct Expected {
    float time;
    Vec position, size;
    float angle;
    wz::graphics::Color colour;
  } expected[] = {
      // width 30 / 20 x 40; height: G's is 0, so S's stands; 50 - 30 + 10; red 60 / 100 x 250,
      // green 50 / 100 x 50, blue: G's is 0, alpha 255 / 255 x 200.
      {2.0f, Vec(50, 60), Vec(60, 5), 30.0f, wz::graphics::Color(150, 25, 77, 200)},
      // red 200 / 100 x 250 = 500, kept at 255.
      {3.0f, Vec(70, 80), Vec(20, 10), -60.0f, wz::graphics::Color(255, 0, 0, 0)}};
  // Index 0 is F, checked above, so the copied states start at 1.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CBackgroundObjectState& s = StateOf(*target, i + 1);
    EXPECT_FLOAT_EQ(s.GetTime(), expected[i].time);
    EXPECT_EQ(s.position, expected[i].position);
    EXPECT_EQ(s.size, expected[i].size);
    EXPECT_FLOAT_EQ(s.angle, expected[i].angle);
    EXPECT_EQ(s.colour, expected[i].colour);
  }
  EXPECT_EQ(StateOf(*target, 1).layer, 7);
  EXPECT_TRUE(StateOf(*target, 1).horizontalFlip);
  EXPECT_FALSE(StateOf(*target, 1).IsBeginAnimation());
}

TEST_F(ObjectControl, CopyAnimationBindsPathsAsCreateStateDoesAndKeepsASnappedTargetsPath) {
  CPathEditorPtrT path = MakePath({Vec(0, 0), Vec(100, 0), Vec(100, 100)});
  CPathEditorPtrT own = MakePath({Vec(0, 50), Vec(50, 50)});
  CBackgroundObjectControlPtrT source(new CBackgroundImageObjectControl(L"red"));
  // Three key states and the object make the four locations that the source keeps on its path
  // throughout the test.
  for (float t : {0.0f, 1.0f, 2.0f}) source->AddKeyStateAt(t, true);
  source->SetPathObject(path);
  source->SetSnap(true);
  ASSERT_EQ(path->GetBoundLocationCount(), 4);

  // Not snapped: takes the source's path and snap; its three old key states are withdrawn and
  // its new ones registered.
  CBackgroundObjectControlPtrT loose(new CBackgroundImageObjectControl(L"blue"));
  // Four states of its own, so that the copy has three to drop. If it dropped them without
  // withdrawing them, the count on `own` below would not come down to zero.
  for (float t : {0.0f, 4.0f, 5.0f, 6.0f}) loose->AddKeyStateAt(t, false);
  loose->SetPathObject(own);
  loose->CopyAnimationFrom(*source);
  EXPECT_TRUE(loose->IsSnap());
  EXPECT_EQ(loose->GetPathObject(), path);
  EXPECT_EQ(own->GetBoundLocationCount(), 0);
  // The source's four, plus four for the target: its first state, the two copied ones and the
  // object itself.
  EXPECT_EQ(path->GetBoundLocationCount(), 4 + 4);

  // Snapped: keeps its own path and snap.
  CBackgroundObjectControlPtrT snapped(new CBackgroundImageObjectControl(L"blue"));
  // The same four states as before, so that the snap alone accounts for the different outcome.
  for (float t : {0.0f, 4.0f, 5.0f, 6.0f}) snapped->AddKeyStateAt(t, false);
  snapped->SetPathObject(own);
  snapped->SetSnap(true);
  snapped->CopyAnimationFrom(*source);
  EXPECT_TRUE(snapped->IsSnap());
  EXPECT_EQ(snapped->GetPathObject(), own);
  // Five were registered before the copy; three dropped and two added leave four, now on its own
  // path although the states came from another.
  EXPECT_EQ(own->GetBoundLocationCount(), 4);
  ASSERT_EQ(snapped->GetKeyStates().size(), 3u);

  // Points inserted afterwards move only live locations (the dropped key states are gone).
  ASSERT_NE(own->InsertPointAt(1), nullptr);
  // Inserting and deleting make each path go through its registered locations, so one belonging to
  // a destroyed state would be touched here.
  ASSERT_NE(path->InsertPointAt(2), nullptr);
  ASSERT_NE(path->DeletePoint(&path->GetPath().GetPoints()[1]), nullptr);
  // Pasting onto itself changes nothing but stays sound.
  snapped->CopyAnimationFrom(*snapped);
  // Source and target are the same object here. A copy that first dropped the target's later
  // states would find them gone from the source too and end with one state.
  EXPECT_EQ(snapped->GetKeyStates().size(), 3u);
  EXPECT_EQ(own->GetBoundLocationCount(), 4);
  // Nothing happens without key states on either side.
  CBackgroundObjectControlPtrT empty(new CBackgroundImageObjectControl(L"blue"));
  // Without a first state in the target there is nothing to scale against, so it stays empty and
  // takes no states over.
  empty->CopyAnimationFrom(*source);
  EXPECT_TRUE(empty->GetKeyStates().empty());
  // The other way round, an empty source must not wipe out the animation the target already has.
  snapped->CopyAnimationFrom(*empty);
  EXPECT_EQ(snapped->GetKeyStates().size(), 3u);
}

TEST_F(ObjectControl, RememberedPositionsMoveWithTheOffset) {
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"red"));
  AddState(*c, 0.0f, Vec(10, 20), Vec(20, 10), 0.0f, wz::graphics::Color());
  AddState(*c, 1.0f, Vec(30, 40), Vec(20, 10), 0.0f, wz::graphics::Color());
  // A drag measures its offset from the place where it began, so the positions at that moment are
  // kept and each move is applied to them.
  c->RememberKeyStatePositions();
  c->MoveKeyStates(Vec(5, -5));
  c->MoveKeyStates(Vec(7, 1));  // from the remembered positions, not cumulative
  // 10 + 7 and 20 + 1. Adding both moves up would give (22, 16) instead.
  EXPECT_EQ(StateOf(*c, 0).position, Vec(17, 21));
  EXPECT_EQ(StateOf(*c, 1).position, Vec(37, 41));
}

TEST_F(ObjectControl, TimeLineShowsKeyPointsAndAnimatedSpans) {
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"red"));
  // The span from 0 to 2 gets animated by the next call; the one from 2 to 6 stays plain, as its
  // end is added without interpolation.
  c->AddKeyStateAt(0.0f, false);
  c->AddKeyStateAt(2.0f, true);  // flags the span 0..2
  c->AddKeyStateAt(6.0f, false);
  LoadStandard();
  c->ShowOnTimeLine(*timeLine);
  ASSERT_EQ(timeLine->GetKeyPoints().size(), 3u);
  // Three key points enclose two spans, listed in time order.
  ASSERT_EQ(timeLine->GetSegments().size(), 2u);
  EXPECT_TRUE(timeLine->GetSegments().front().animated);
  EXPECT_FALSE(timeLine->GetSegments().back().animated);
  timeLine->SetScale(4.0f);
  c->SaveTimeLineScale(*timeLine);
  // Set to another value in between, so a restore that did nothing would leave 1 and be noticed.
  timeLine->SetScale(1.0f);
  c->RestoreTimeLineScale(*timeLine);
  EXPECT_FLOAT_EQ(timeLine->GetScale(), 4.0f);
}

TEST_F(ObjectControl, DrawsWithFlipsAndTheSelectionFrame) {
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"quads"));
  c->SetOffset(40.0f, 40.0f);
  // The picture is 20 x 20 with four coloured quarters: red and green on top, blue and yellow
  // below. Whichever colour shows in the top left quarter gives away the flip; with both flips it
  // is yellow from the opposite corner.
  struct Row {
    bool vertical, horizontal, selected;
    std::uint32_t topLeft, topEdge;
  } rows[] = {{false, false, false, 0xFF0000u, 0xFF0000u},
              {true, false, false, 0x0000FFu, 0x0000FFu},
              {false, true, false, 0x00FF00u, 0x00FF00u},
              {true, true, true, 0xFFFF00u, 0xFFFFFFu}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.vertical << row.horizontal << row.selected);
    c->SetVerticalFlip(row.vertical);
    c->SetHorizontalFlip(row.horizontal);
    c->SetSelected(row.selected);
    Frame([&] { c->Draw(*renderer); });
    // (44, 44) lies inside the top left quarter, clear of the frame, so it shows the picture even
    // when the object is selected.
    EXPECT_EQ(At(44, 44), row.topLeft);
    // (43, 40) lies on the object's topmost row, where the selection frame covers the picture in
    // white.
    EXPECT_EQ(At(43, 40), row.topEdge);
  }
}

TEST_F(ObjectControl, EmitterAtTheCentreInCanvasOrOwnCoordinates) {
  CBackgroundObjectControlPtrT c(new CBackgroundParticleSystemObjectControl(L"dot"));
  auto& particles = dynamic_cast<CBackgroundParticleSystemObjectControl&>(*c);
  c->SetOffset(100.0f, 50.0f);
  // Offset plus half the 20 x 20 size: 100 + 10 and 50 + 10.
  EXPECT_EQ(particles.GetSystem().GetPosition(), Vec(110.0f, 60.0f));
  c->SetFixEmitter(true);
  // With a fixed emitter the place is counted from the object's own corner, so the offset drops
  // out and only the half size remains.
  EXPECT_EQ(particles.GetSystem().GetPosition(), Vec(10.0f, 10.0f));
  c->SetOffset(0.0f, 0.0f);
  EXPECT_EQ(particles.GetSystem().GetPosition(), Vec(10.0f, 10.0f));
  c->SetFixEmitter(false);
  // Canvas coordinates again, but at offset zero they are the same as the object's own. The switch
  // takes effect at once, with no move needed.
  EXPECT_EQ(particles.GetSystem().GetPosition(), Vec(10.0f, 10.0f));
  // Begin time: run ahead, kept in range.
  c->SetBeginTime(0.5f);
  EXPECT_GT(particles.GetSystem().IsStopped(), 0);
  // NaN compares false with everything, so limits alone may let it through; it has to end as 0.
  c->SetBeginTime(std::nanf(""));
  EXPECT_FLOAT_EQ(c->GetBeginTime(), 0.0f);
  // Cut to the maximum, as running a system ahead by such a time would not come to an end.
  c->SetBeginTime(1.0e30f);
  EXPECT_FLOAT_EQ(c->GetBeginTime(), CBackgroundObjectControl::kMaxBeginTime);
}

// ---- element text -------------------------------------------------------------------------------

TEST_F(ObjectControl, ElementTextIsTabbedQuotedAndCrLf) {
  CBackgroundObjectControlPtrT c(new CBackgroundImageObjectControl(L"red"));
  c->SetName(L"a");
  // Holds the four characters that have to be written as entities in an attribute.
  c->SetDescription(L"say \"hi\" & <go>");
  c->SetMaintainRatio(true);
  c->SetBeginTime(1.5f);
  c->SetAnimationBehavior(2);
  // One whole and one broken number, to show both ways in which a real is written.
  c->SetOffset(12.0f, -0.25f);
  c->SetAngle(0.0004f);
  c->SetColor(wz::graphics::Color(1, 2, 3, 4));
  c->AddKeyStateAt(0.0f, false);
  c->AddKeyStateAt(1.5f, true);
  // The second argument is the number of leading tabs. The third is a tag name that an image must
  // not use: it writes its own.
  const std::string text = wz::test::CaptureWritten([&](std::FILE* f) { c->WriteObjectXml(f, 3, L"ignored"); });
  // The end of a state line, the same for both states since the control's look does not change
  // between them.
  const std::string state =
      "  width=\"20\"  height=\"10\"  angle=\"0.000\"  red=\"1\"  green=\"2\"  blue=\"3\"  alpha=\"4\"  acc=\"0\"  "
      "layer=\"0\"  vertical_flip=\"0\"  horizontal_flip=\"0\"  path_point=\"1\"  path_coefficient=\"0\" />\r\n";
  const std::string expected =
      "\t\t\t<image  name=\"a\"  res_id=\"red\"  description=\"say &quot;hi&quot; &amp; &lt;go&gt;\"  "
      "maintain_ratio=\"1\"  additive=\"0\"  fix_emiter=\"0\"  no_drag=\"0\"  begin_time=\"1.500\"  path=\"0\"  "
      "snap=\"0\" >\r\n"
      "\t\t\t\t<animation  behavior=\"pingpong\" >\r\n"
      "\t\t\t\t\t<state  time=\"0\"  begin_anim=\"1\"  x=\"12\"  y=\"-0.250\"" + state +
      "\t\t\t\t\t<state  time=\"1.500\"  begin_anim=\"1\"  x=\"12\"  y=\"-0.250\"" + state +
      "\t\t\t\t</animation>\r\n"
      "\t\t\t</image>\r\n";
  // Compared as a whole, so the order of the attributes, the double spaces and the line ends are
  // all part of what is fixed.
  EXPECT_EQ(text, expected);

  // Characters outside ASCII are written as UTF-8 bytes, not as entities; only the markup
  // characters are escaped.
  c->SetName(L"caf\u00e9 \u2192 <1>");
  EXPECT_NE(wz::test::CaptureWritten([&](std::FILE* f) { c->WriteObjectXml(f, 0, L""); })
                .find("<image  name=\"caf\xC3\xA9 \xE2\x86\x92 &lt;1&gt;\"  res_id"),
            std::string::npos);

  // The position in the list is the behaviour's number, so 2 stands for "pingpong", as in the text
  // above.
  const char* words[] = {"one", "loop", "pingpong", "inverse"};
  for (int b = 0; b < 4; ++b) {
    c->SetAnimationBehavior(b);
    const std::string t = wz::test::CaptureWritten([&](std::FILE* f) { c->WriteObjectXml(f, 0, L""); });
    EXPECT_NE(t.find(std::string("<animation  behavior=\"") + words[b] + "\" >"), std::string::npos) << b;
  }
  CBackgroundObjectControlPtrT particles(new CBackgroundParticleSystemObjectControl(L"dot"));
  // `rfind` from position 0 can only match at the very start. The kind writes its own tag even
  // when it is handed "image".
  EXPECT_EQ(wz::test::CaptureWritten([&](std::FILE* f) { particles->WriteObjectXml(f, 0, L"image"); }).rfind("<particle_system  ", 0),
            0u);
}

// A whole number is written without decimals, anything else with three. 0.0004 is not whole, so it
// becomes "0.000" and not "0". NaN and infinity have no usable text and are written as 0.
TEST(BackgroundText, RealsHaveThreeDecimalsOrNone) {
  const struct {
    float value;
    const char* text;
  } rows[] = {{12.0f, "12"}, {1.0f, "1"}, {1.5f, "1.500"}, {-0.25f, "-0.250"}, {0.0004f, "0.000"},
              {0.0001f, "0.000"}, {-3.0f, "-3"}, {std::nanf(""), "0"}, {INFINITY, "0"}};
  for (const auto& row : rows) {
    const std::string text = wz::test::CaptureWritten([&](std::FILE* f) {
      q5::bge::CObjectXmlWriter(f).Real(L"v", row.value);
    });
    // An attribute brings a space on either side, which is where the double spaces between
    // attributes in the element text come from.
    EXPECT_EQ(text, std::string(" v=\"") + row.text + "\" ") << row.value;
  }
  // A line end that is already CR LF must stay as it is; only a lone LF gets its CR.
  EXPECT_EQ(q5::bge::ToCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
}

}  // namespace

namespace {

// Thousands of seeded random key-state and binding operations on three controls and two paths;
// after each, every path holds exactly the locations of the controls bound to it (their key states
// and themselves), and path points inserted and deleted meanwhile touch only live locations.
TEST_F(ObjectControl, RandomOperationsKeepTheRegisteredLocationsExact) {
  CPathEditorPtrT paths[2] = {MakePath({Vec(0, 0), Vec(100, 0), Vec(100, 100), Vec(0, 100)}),
                              MakePath({Vec(10, 10), Vec(200, 50), Vec(50, 150)})};
  CBackgroundObjectControlPtrT controls[3];
  // Each control starts with one key state, which the copy and keep-first operations need in order
  // to do anything.
  for (auto& c : controls) {
    c = new CBackgroundImageObjectControl(L"red");
    c->AddKeyStateAt(0.0f, false);
  }
  std::mt19937 random(130u);
  for (int step = 0; step < 3000; ++step) {
    CBackgroundObjectControl& c = *controls[random() % 3];
    // Forty possible times from 0 to 9.75 s in quarter seconds, so equal times come up often and
    // that case is exercised too.
    const float t = static_cast<float>(random() % 40) / 4.0f;
    switch (random() % 9) {
      case 0:
      // Adding has two of the nine cases, to make up for the operations that drop states.
      case 1:
        c.AddKeyStateAt(t, random() % 2 == 0);
        break;
      case 2:
        // Picks any state but the first: with four states the index is 1 + 0..2. The control
        // therefore keeps at least one.
        if (c.GetKeyStateCount() > 1) c.RemoveKeyState(c.GetKeyStates()[1 + random() % (c.GetKeyStateCount() - 1)].get());
        break;
      case 3:
        c.KeepFirstKeyState();
        break;
      case 4: {
        const int which = static_cast<int>(random() % 3);
        // One time in three the control is unbound, otherwise bound to either path, at times to
        // the one it already has.
        c.SetPathObject(which == 2 ? CPathEditorPtrT() : paths[which]);
        break;
      }
      case 5:
        // The snap is drawn first because it decides whether the copy keeps the control's own path
        // or takes the source's. Source and target may be the same control.
        c.SetSnap(random() % 2 == 0);
        c.CopyAnimationFrom(*controls[random() % 3]);
        break;
      case 6:
        // The only case that empties a control; a state is put back at once, so that later
        // operations find a first one.
        c.ClearKeyStates();
        c.AddKeyStateAt(0.0f, false);
        break;
      case 7: {
        CPathEditor& p = *paths[random() % 2];
        // The limit keeps the paths small over 3000 steps. The place is drawn from 0 to 7 without
        // regard to how many points the path has at the moment.
        if (p.GetPath().GetPoints().size() < 12) p.InsertPointAt(static_cast<int>(random() % 8));
        break;
      }
      default: {
        CPathEditor& p = *paths[random() % 2];
        // Stops at three points, so that the paths are never worn down to nothing.
        if (p.GetPath().GetPoints().size() > 3)
          p.DeletePoint(&p.GetPath().GetPoints()[random() % p.GetPath().GetPoints().size()]);
        break;
      }
    }
    // The expected number is counted anew from the controls after each step and not carried along,
    // so an error shows at the step that made it.
    for (const CPathEditorPtrT& p : paths) {
      int expected = 0;
      for (const auto& other : controls)
        if (other->GetPathObject() == p) expected += other->GetKeyStateCount() + 1;
      // Stops at the first mismatch: later steps would only repeat it, and the step number with
      // the fixed seed leads straight to the operation.
      ASSERT_EQ(p->GetBoundLocationCount(), expected) << "step " << step;
    }
    // The raw path pointer and the editor pointer must be set and cleared together; one without
    // the other would mean a half-finished binding.
    for (const auto& other : controls) ASSERT_EQ(other->GetPath() != nullptr, other->GetPathObject() != nullptr);
  }
}

}  // namespace
