// The background canvas driven through its handlers: unique names, creation by a right click,
// selection and dragging (no-drag, with the key states, snapped on a path), the key point at 0,
// the path tools and the lock question, the transform tool, the re-sort by layer, and one
// background written, read back and written again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "editors/background/BackgroundWidget.h"
#include "tests/editors/background/CanvasRig.h"

namespace {

using q5::CBackgroundObjectState;
using q5::bge::CBackgroundObjectControl;
using q5::bge::CBackgroundWidget;
using q5::bge::CBackgroundWidgetPtrT;
using wz::gui::CBaseWidget;
using Vec = wz::misc::Vector<float>;

// The two flags go together here: a shown widget has neither and a hidden one has both. The tests
// mask with this and compare with the whole value or with 0, so a widget with just one of the
// flags set fails either check.
constexpr unsigned kHidden = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;

// Gives write access to key state i even through a const control, which the tests below use to
// edit states in place. A bad index throws from at(), and a state of another type throws from the
// reference cast, so neither can yield a wrong state silently. The reference is good for as long
// as the control keeps that state.
CBackgroundObjectState& StateOf(const CBackgroundObjectControl& control, std::size_t i) {
  return dynamic_cast<CBackgroundObjectState&>(*control.GetKeyStates().at(i));
}

// Puts short gestures on top of the rig, whose canvas, owner, host and window the tests share.
// Object pointers handed out here are plain observers: the canvas owns the objects.
class Canvas : public wz::test::CanvasRig {
 protected:
  // An image of "red" (20 x 10) created by a right click centred on (x, y).
  CBackgroundObjectControl* RightClick(int x, int y, const wchar_t* resource = L"red") {
    // The resource must be set before the press, since the press creates the object from the
    // canvas's current resource.
    canvas->SetResourceId(resource);
    // EXPECT, not ASSERT: a fatal assertion returns without a value and would not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(Press(x, y, CBaseWidget::RightButton));
    // A creating press also selects, so the selection is the new object. If the press created
    // nothing, this is whatever was selected before, or null, hence the callers' checks.
    return canvas->GetSelectedObject();
  }
  // A key state at t (the time line's value), without interpolation.
  void KeyPointAt(float t) {
    // The time goes in first because InsertKeyPoint takes its time from the time line. The
    // inserted key state becomes the current one.
    canvas->GetTimeLine()->SetValue(t);
    canvas->InsertKeyPoint(false);
  }
  // Moves in two steps so that a drag has to add up its deltas. From (95, 78) to (105, 88) it
  // passes (100, 83), and the object must still end exactly (10, 10) further on. The midpoint is
  // an integer division.
  void Drag(IV from, IV to) {
    Press(from.X, from.Y);
    MoveTo((from.X + to.X) / 2, (from.Y + to.Y) / 2);
    MoveTo(to.X, to.Y);
    Release(to.X, to.Y);
  }
};

// The first use of a prefix gives the bare prefix, and later ones append a four-digit counter kept
// for that prefix, so asking for "b" in between does not disturb the count of "a".
TEST_F(Canvas, UniqueNamesCountPerPrefixAndWrapAfter9999) {
  EXPECT_EQ(canvas->MakeUniqueName(L"a"), L"a");
  EXPECT_EQ(canvas->MakeUniqueName(L"a"), L"a0001");
  EXPECT_EQ(canvas->MakeUniqueName(L"b"), L"b");
  EXPECT_EQ(canvas->MakeUniqueName(L"a"), L"a0002");
  // Uses up a0003 to a9998, leaving a9999 as the next name.
  for (int i = 3; i < 9999; ++i) canvas->MakeUniqueName(L"a");
  EXPECT_EQ(canvas->MakeUniqueName(L"a"), L"a9999");
  // The counter wraps to 1, not to the bare prefix, so past 9999 a name already given out comes
  // again: names are unique within one round of the counter.
  EXPECT_EQ(canvas->MakeUniqueName(L"a"), L"a0001");
  // Every canvas counts for itself.
  EXPECT_EQ(NewCanvas(L"other")->MakeUniqueName(L"a"), L"a");
}

TEST_F(Canvas, RightClickCreatesACentredObjectAlsoOnTopOfAnotherAndSelectsIt) {
  CBackgroundObjectControl* first = RightClick(100, 80);
  ASSERT_NE(first, nullptr);
  // The press gives the centre: for a 20 x 10 image at (100, 80) the top left corner is (100 - 10,
  // 80 - 5) = (90, 75).
  EXPECT_EQ(first->GetOffset(), Vec(90.0f, 75.0f));
  EXPECT_EQ(first->GetName(), L"red");
  ASSERT_EQ(first->GetKeyStates().size(), 1u);
  EXPECT_FLOAT_EQ(first->GetKeyStates()[0]->GetTime(), 0.0f);
  EXPECT_FALSE(first->GetKeyStates()[0]->IsBeginAnimation());
  // A new object starts with one key state at time 0, already current and holding the object's own
  // position, so an edit has a state to go to before any key point is inserted.
  EXPECT_EQ(first->GetCurrentKeyState(), first->GetKeyStates()[0].get());
  EXPECT_EQ(StateOf(*first, 0).position, Vec(90.0f, 75.0f));
  EXPECT_TRUE(first->IsSelected());
  EXPECT_EQ(owner->Count(L"on_add_object"), 1);
  EXPECT_EQ(owner->Count(L"on_select_object"), 1);

  // (105, 80) lies inside the first object, which covers 90 to 110 by 75 to 85. A left press there
  // would pick that object; the right button has to create a new one all the same.
  CBackgroundObjectControl* second = RightClick(105, 80);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetName(), L"red0001");
  EXPECT_EQ(canvas->GetObjects().size(), 2u);
  // Both objects contain (100, 80), the second covering 95 to 115, and the later one is on top and
  // wins the hit test.
  EXPECT_EQ(canvas->ObjectAt(Vec(100.0f, 80.0f)), second);
  EXPECT_FALSE(first->IsSelected());
  EXPECT_EQ(owner->Count(L"on_add_object"), 2);

  canvas->SetCreateParticles(true);
  CBackgroundObjectControl* particles = RightClick(200, 100, L"dot");
  ASSERT_NE(dynamic_cast<q5::bge::CBackgroundParticleSystemObjectControl*>(particles), nullptr);
  // The particle system is 20 x 20, so centring it on (200, 100) takes 10 off both coordinates.
  EXPECT_EQ(particles->GetOffset(), Vec(190.0f, 90.0f));

  // A press on nothing selects nothing and hides the time line.
  canvas->ShowTimeLine();
  Press(10, 200);
  EXPECT_EQ(canvas->GetSelectedObject(), nullptr);
  EXPECT_EQ(canvas->GetTimeLine()->GetFlags() & kHidden, kHidden);
  // A double click selects and shows it.
  EXPECT_TRUE(canvas->OnDoubleClick(IV(100, 80), 0, false));
  // The double click lands where the two images overlap, so it follows the same front-first hit
  // test as ObjectAt and selects the second.
  EXPECT_EQ(canvas->GetSelectedObject(), second);
  EXPECT_EQ(canvas->GetTimeLine()->GetFlags() & kHidden, 0u);
  EXPECT_TRUE(canvas->RemoveSelectedObject());
  EXPECT_EQ(canvas->GetObjects().size(), 2u);
  EXPECT_EQ(canvas->GetSelectedObject(), nullptr);
  // With nothing selected the call returns false and reports nothing, which is why the count of
  // removals below is still 1 after two calls.
  EXPECT_FALSE(canvas->RemoveSelectedObject());
  EXPECT_EQ(owner->Count(L"on_remove_object"), 1);
}

TEST_F(Canvas, DraggingMovesTheObjectItsKeyStatesOrNothing) {
  CBackgroundObjectControl* object = RightClick(100, 80);
  // Inserting at 2 makes the second key state current, so the plain drag below has to leave the
  // first one alone.
  KeyPointAt(2.0f);
  ASSERT_EQ(object->GetKeyStates().size(), 2u);
  ASSERT_EQ(object->GetCurrentKeyState(), object->GetKeyStates()[1].get());
  // Creating the object has already logged actions; clearing them lets the click count below cover
  // the drag alone.
  owner->actions.clear();

  // A plain drag moves the object and the current key state.
  Drag(IV(95, 78), IV(105, 88));
  EXPECT_EQ(object->GetOffset(), Vec(100.0f, 85.0f));
  EXPECT_EQ(StateOf(*object, 1).position, Vec(100.0f, 85.0f));
  // The state at 0 keeps (90, 75), the position from creation, while the object and the state at 2
  // have both moved by (10, 10).
  EXPECT_EQ(StateOf(*object, 0).position, Vec(90.0f, 75.0f));
  EXPECT_EQ(owner->Count(L"on_click_object"), 1);

  // With the key states: every one by the mouse delta.
  canvas->SetDragWithStates(true);
  Drag(IV(105, 88), IV(115, 98));
  // The mouse delta is added to each state's own position: (90, 75) becomes (100, 85) and (100,
  // 85) becomes (110, 95). The distance between the states is kept, which copying the object's
  // offset into both would destroy.
  EXPECT_EQ(StateOf(*object, 0).position, Vec(100.0f, 85.0f));
  EXPECT_EQ(StateOf(*object, 1).position, Vec(110.0f, 95.0f));
  EXPECT_EQ(object->GetOffset(), Vec(110.0f, 95.0f));

  // No drag: selected by the press, not moved. (Left unselected, it shows its key state at 0.)
  canvas->Select(nullptr);
  EXPECT_EQ(object->GetOffset(), Vec(100.0f, 85.0f));
  object->SetNoDrag(true);
  // The press is still handled and still selects: no-drag blocks the move alone. (105, 88) is
  // inside the object, which now covers 100 to 120 by 85 to 95.
  EXPECT_TRUE(Press(105, 88));
  EXPECT_EQ(canvas->GetSelectedObject(), object);
  MoveTo(150, 150);
  Release(150, 150);
  EXPECT_EQ(object->GetOffset(), Vec(100.0f, 85.0f));
  object->SetNoDrag(false);

  // Snapped on a path: its centre follows the path; the current key state (at 0) takes it, the
  // others stay.
  canvas->GetPathEditor()->AddPointAt(Vec(20.0f, 200.0f));
  // A horizontal path makes the result easy to check: wherever the object is dragged, its centre
  // must stay at y = 200.
  canvas->GetPathEditor()->AddPointAt(Vec(300.0f, 200.0f));
  canvas->GetPathEditor()->FinishPath(false);
  object->SetPathObject(canvas->GetPathEditor()->GetSelectedPath());
  object->SetSnap(true);
  // A press on a path point would drag the path instead.
  canvas->GetPathEditor()->ClearSelection();
  object->SetOffset(150.0f, 0.0f);  // onto the path, nearest (150, 0)
  // The centre is read back from the object, not computed, because the snap decides where on the
  // path it ends up. The drag is then measured from this point.
  const Vec centre = object->GetOffset() + object->GetSize() / 2.0f;
  EXPECT_NEAR(centre.Y, 200.0f, 0.01f);
  // A copy by value: a reference would follow the state through the drag and the comparison below
  // would pass whatever happened.
  const Vec secondBefore = StateOf(*object, 1).position;
  const IV at(static_cast<int>(centre.X), static_cast<int>(centre.Y));
  EXPECT_EQ(canvas->ObjectAt(centre), object);
  // The 40 pixels upwards are lost to the path and the 50 to the right are kept.
  Drag(at, IV(at.X + 50, at.Y - 40));
  EXPECT_EQ(canvas->GetSelectedObject(), object);
  // Adding half the 20 x 10 size turns the offset into the centre. The tolerance in x is wide and
  // the one in y tight, as the path fixes y while x depends on the place found along it.
  EXPECT_NEAR(object->GetOffset().X + 10.0f, centre.X + 50.0f, 0.6f);
  EXPECT_NEAR(object->GetOffset().Y + 5.0f, 200.0f, 0.01f);
  EXPECT_EQ(StateOf(*object, 1).position, secondBefore);
  EXPECT_EQ(StateOf(*object, 0).position, object->GetOffset());
}

// Covers states at 0, 2 and 4. The first has to survive both removal and a change of time, so that
// an object keeps a state at the start.
TEST_F(Canvas, TheKeyPointAtZeroStaysAndCannotBeRemoved) {
  CBackgroundObjectControl* object = RightClick(100, 80);
  KeyPointAt(2.0f);
  KeyPointAt(4.0f);
  const q5::bge::CTimeLineWidgetPtrT& line = canvas->GetTimeLine();

  line->SelectKeyPointAt(0.0f);
  ASSERT_EQ(object->GetCurrentKeyState(), object->GetKeyStates()[0].get());
  canvas->RemoveKeyPoint();
  // RemoveKeyPoint is called for its effect alone here, so the unchanged count of 3 is the proof
  // that it refused.
  EXPECT_EQ(object->GetKeyStates().size(), 3u);
  line->SetSelectedKeyPointTime(1.5f);  // as a drag on the time line does
  canvas->OnChildAction(L"key_point_changed", line.get());
  // The canvas answers the report by putting the time line back as well: the selected key point,
  // the value shown and the key state must agree on 0, or the line would show a point where no
  // state is.
  EXPECT_FLOAT_EQ(line->GetSelectedKeyPointTime(), 0.0f);
  EXPECT_FLOAT_EQ(line->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(object->GetKeyStates()[0]->GetTime(), 0.0f);

  // Another key point moves, past its neighbour too, and stays in time order.
  line->SelectKeyPointAt(2.0f);
  line->SetSelectedKeyPointTime(5.0f);
  canvas->OnChildAction(L"key_point_changed", line.get());
  ASSERT_EQ(object->GetKeyStates().size(), 3u);
  // Moving 2 to 5 turns the times 0, 2, 4 into 0, 4, 5. The states are sorted again, so an index
  // held from before the move now names another state.
  EXPECT_FLOAT_EQ(object->GetKeyStates()[1]->GetTime(), 4.0f);
  EXPECT_FLOAT_EQ(object->GetKeyStates()[2]->GetTime(), 5.0f);
  // The current key state follows the moved state to its new index. The removal below depends on
  // this: it takes away the state at 5, not the one that slid into index 1.
  EXPECT_EQ(object->GetCurrentKeyState(), object->GetKeyStates()[2].get());
  canvas->RemoveKeyPoint();
  EXPECT_EQ(object->GetKeyStates().size(), 2u);
  // A lower bound, so that further reports of the same action do not break the test.
  EXPECT_GE(owner->Count(L"on_change_key_point"), 3);
}

TEST_F(Canvas, PathCreationFinishesOnLeavingTheTool) {
  CBackgroundObjectControl* object = RightClick(100, 80);
  KeyPointAt(2.0f);
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  owner->actions.clear();
  // The first press already creates the path and reports it, before anyone knows whether it will
  // get a second point.
  Press(10, 10);
  EXPECT_EQ(owner->Count(L"add_path"), 1);
  ASSERT_EQ(canvas->GetPathEditor()->GetPaths().size(), 1u);
  // Puts the object on the unfinished path, so that dropping the path has to release it too.
  object->SetPathObject(canvas->GetPathEditor()->GetSelectedPath());
  int asked = 0;
  int answer = 1;
  // Stands in for the user while the question is open: the host calls it in the modal loop, and
  // the key it sends closes the box. It captures by reference, so changing answer later changes
  // the next reply, and asked counts the questions over the whole test.
  host->onLoop = [&] {
    ++asked;
    ASSERT_NE(window->GetChildWindow(), nullptr);
    EXPECT_EQ(window->GetChildWindow()->GetSize(), Vec(40.0f, 20.0f));
    // The box is centred on (160, 120): 140 + 40 / 2 and 110 + 20 / 2.
    EXPECT_EQ(window->GetChildWindow()->GetOffset(), Vec(140.0f, 110.0f));
    // Enter answers 1, Escape 0.
    window->GetChildWindow()->OnKeyDown(answer == 1 ? 13 : 27, 0, 0, false);
  };

  // One point: the path goes, its objects leave it and keep their first key state.
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  EXPECT_EQ(owner->Count(L"delete_path"), 1);
  EXPECT_TRUE(canvas->GetPathEditor()->GetPaths().empty());
  EXPECT_EQ(object->GetPathObject(), nullptr);
  // The object had states at 0 and 2; losing its path cuts them back to the first.
  EXPECT_EQ(object->GetKeyStates().size(), 1u);
  EXPECT_EQ(asked, 0);

  // Three points: asked once; answer 1 locks.
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  for (IV p : {IV(20, 20), IV(120, 20), IV(120, 120)}) Press(p.X, p.Y);
  EXPECT_EQ(owner->Count(L"add_path"), 2);
  // Any change away from the creating tool finishes the path, here to the editing tool where the
  // case above went to the selecting one.
  canvas->SetTool(CBackgroundWidget::ToolEditPath);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(canvas->GetPathEditor()->GetPaths().size(), 1u);
  const q5::CPathEditorPtrT first = canvas->GetPathEditor()->GetPaths()[0];
  EXPECT_TRUE(first->GetPath().IsLock());
  EXPECT_EQ(first->GetPath().GetPoints().size(), 3u);
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  // Entering and leaving the tool without a press starts no path, so there is nothing to finish
  // and the finished path is not asked about again.
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  EXPECT_EQ(asked, 1);

  // A second path, answered 0: open. The right button finishes too.
  answer = 0;
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  Press(200, 200);
  Press(250, 200);
  // Finishing by the right button asks at once, while the tool stays on. The later change of tool
  // then finds no open path and must not ask a second time.
  Press(250, 200, CBaseWidget::RightButton);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(canvas->GetPathEditor()->GetPaths().size(), 2u);
  EXPECT_FALSE(canvas->GetPathEditor()->GetPaths()[1]->GetPath().IsLock());
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  EXPECT_EQ(asked, 2);
}

TEST_F(Canvas, TransformToolTurnsWith31415AndStoresTheState) {
  CBackgroundObjectControl* object = RightClick(100, 80);
  // A right angle makes the conversion visible: the gizmo works in radians and the object in
  // degrees.
  object->SetAngle(90.0f);
  canvas->SetTool(CBackgroundWidget::ToolTransform);
  const q5::CFreeTransformWidgetPtrT& gizmo = canvas->GetGizmo();
  EXPECT_EQ(gizmo->GetFlags() & kHidden, 0u);
  // The gizmo takes the place of the selection mark while this tool is on. The canvas still knows
  // which object it works on, and going back to the selecting tool marks it again.
  EXPECT_FALSE(object->IsSelected());
  // The factor is 3.1415, not a fuller value of pi, and both directions have to use the same one
  // or the angle would drift on each round trip. Here 90 degrees gives 1.57075.
  EXPECT_FLOAT_EQ(gizmo->GetAngle(), 90.0f * 3.1415f / 180.0f);
  EXPECT_EQ(gizmo->GetFrameRect().X, 90.0f);
  EXPECT_EQ(gizmo->GetFrameRect().Width, 20.0f);

  gizmo->SetFrame(Vec(30.0f, 40.0f), Vec(50.0f, 25.0f), 1.0f);
  owner->actions.clear();
  // The whole frame is taken over whichever action reports it: "rotated" brings position and size
  // along with the angle.
  canvas->OnChildAction(L"rotated", gizmo.get());
  // One radian gives about 57.2975 degrees with 3.1415, against 57.2958 with full pi.
  // EXPECT_FLOAT_EQ is tight enough to tell them apart.
  EXPECT_FLOAT_EQ(object->GetAngle(), 1.0f * 180.0f / 3.1415f);
  EXPECT_NEAR(object->GetOffset().X, 30.0f, 0.001f);
  EXPECT_NEAR(object->GetOffset().Y, 40.0f, 0.001f);
  EXPECT_NEAR(object->GetSize().X, 50.0f, 0.001f);
  EXPECT_NEAR(object->GetSize().Y, 25.0f, 0.001f);
  const CBackgroundObjectState& state = StateOf(*object, 0);
  // The current key state gets the same values as the object; otherwise the next time the states
  // are applied the change would be gone.
  EXPECT_FLOAT_EQ(state.angle, 1.0f * 180.0f / 3.1415f);
  EXPECT_EQ(state.size, object->GetSize());
  EXPECT_EQ(state.position, object->GetOffset());
  EXPECT_EQ(owner->Count(L"on_change_object"), 1);

  canvas->SetTool(CBackgroundWidget::ToolSelect);
  EXPECT_EQ(gizmo->GetFlags() & kHidden, kHidden);
  EXPECT_TRUE(object->IsSelected());
  // A number that is no tool is ignored and the current tool stays.
  canvas->SetTool(7);
  EXPECT_EQ(canvas->GetTool(), CBackgroundWidget::ToolSelect);

  // Snapped on a path: the frame's centre is taken onto the path, no jump by half the size.
  canvas->GetPathEditor()->AddPointAt(Vec(0.0f, 200.0f));
  canvas->GetPathEditor()->AddPointAt(Vec(300.0f, 200.0f));
  object->SetPathObject(canvas->GetPathEditor()->GetSelectedPath());
  object->SetSnap(true);
  canvas->SetTool(CBackgroundWidget::ToolTransform);
  // The frame's centre is (90 + 20, 185 + 15) = (110, 200), already on the path, so the object
  // must stay put. Snapping the corner instead would give the nearest point (90, 200) and shift
  // the centre by 20.
  gizmo->SetFrame(Vec(90.0f, 185.0f), Vec(40.0f, 30.0f), 0.0f);
  canvas->OnChildAction(L"moved", gizmo.get());
  EXPECT_NEAR(object->GetOffset().X + object->GetSize().X / 2.0f, 110.0f, 0.5f);
  EXPECT_NEAR(object->GetOffset().Y + object->GetSize().Y / 2.0f, 200.0f, 0.01f);
}

// The list of objects is sorted in Update and after a request, so pointers and indices taken from
// it hold until then. Layers 5, 1, 5 for a, b, c must give b, a, c: ascending, with a before c as
// they were created.
TEST_F(Canvas, ALayerChangeReordersAfterTheNextUpdateOnlyKeepingEqualLayersInOrder) {
  CBackgroundObjectControl* a = RightClick(20, 20);
  CBackgroundObjectControl* b = RightClick(60, 20);
  CBackgroundObjectControl* c = RightClick(100, 20);
  a->SetLayer(5);
  b->SetLayer(1);
  c->SetLayer(5);
  canvas->RequestResort();
  EXPECT_EQ(canvas->GetObjects()[0].get(), a);
  canvas->Update();
  ASSERT_EQ(canvas->GetObjects().size(), 3u);
  EXPECT_EQ(canvas->GetObjects()[0].get(), b);
  EXPECT_EQ(canvas->GetObjects()[1].get(), a);
  EXPECT_EQ(canvas->GetObjects()[2].get(), c);
  // Without a request nothing moves in the list; the drawing order (children, front first)
  // follows the layers at once.
  b->SetLayer(9);
  canvas->Update();
  EXPECT_EQ(canvas->GetObjects()[0].get(), b);
  const auto& children = canvas->GetWidgets();
  // Three objects plus the two tools of the canvas. The list runs the opposite way to GetObjects:
  // here the highest layer comes first, so b with 9 leads the objects.
  ASSERT_EQ(children.size(), 5u);  // gizmo and time line first, always on top
  EXPECT_EQ(children[2].get(), b);
  EXPECT_EQ(children[3]->GetLayer(), 5u);
  EXPECT_EQ(children[4]->GetLayer(), 5u);
}

TEST_F(Canvas, MarkingAndPastingThroughTheCanvas) {
  CBackgroundObjectControl* object = RightClick(100, 80);
  KeyPointAt(2.0f);
  // Time 1 falls between the key points at 0 and 2 and so picks the animation between them. The
  // canvas passes that on to the object as its current segment.
  canvas->GetTimeLine()->SelectAnimationAt(1.0f);
  ASSERT_NE(object->GetCurrentSegment(), nullptr);
  EXPECT_TRUE(canvas->MarkAnimation());
  // An animation is stored as a flag on the key state it starts from, so marking the stretch from
  // 0 to 2 changes the state at 0.
  EXPECT_TRUE(object->GetKeyStates()[0]->IsBeginAnimation());
  EXPECT_TRUE(canvas->GetTimeLine()->GetSegments().front().animated);
  EXPECT_FALSE(canvas->MarkAnimation());
  // The refilled time line has no selected animation: the next report clears the segment.
  canvas->GetTimeLine()->SelectAnimationAt(1.0f);
  EXPECT_TRUE(canvas->UnmarkAnimation());
  EXPECT_FALSE(object->GetKeyStates()[0]->IsBeginAnimation());

  // Creating this object selects it, which makes it the target of the paste; the argument is the
  // source.
  CBackgroundObjectControl* other = RightClick(200, 150, L"blue");
  EXPECT_TRUE(canvas->PasteAnimation(object));
  EXPECT_EQ(other->GetKeyStates().size(), 2u);
  // The pasted states replace the single one made at creation, so the current key state must point
  // into the new list.
  EXPECT_EQ(other->GetCurrentKeyState(), other->GetKeyStates()[0].get());
  EXPECT_FALSE(canvas->PasteAnimation(nullptr));
}

// ---- written and read back ----------------------------------------------------------------------

TEST_F(Canvas, WrittenThenReadBackGivesEqualObjectsPathsSnapAndKeyStates) {
  canvas->SetSetting(L"forest");
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  // Has to be in place before the tool changes below, since that change opens the question. The
  // answer 1 locks the path.
  host->onLoop = [&] { window->GetChildWindow()->EndModal(1); };
  for (IV p : {IV(20, 20), IV(200, 30), IV(180, 150)}) Press(p.X, p.Y);
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  const q5::CPathEditorPtrT path = canvas->GetPathEditor()->GetPaths().at(0);

  CBackgroundObjectControl* image = RightClick(100, 80);
  image->SetDescription(L"a \"quoted\" & <tagged> text");
  image->SetMaintainRatio(true);
  image->SetAdditive(true);
  image->SetPathObject(path);
  // The path is set before the snap, which needs a path to hold on to.
  image->SetSnap(true);
  image->SetAnimationBehavior(3);
  KeyPointAt(1.5f);
  image->SetOffset(200.0f, 30.0f);
  // Stores the moved object in the state just inserted at 1.5, so the two states have different
  // places on the path to be written.
  image->StoreState(*image->GetCurrentKeyState());
  canvas->SetCreateParticles(true);
  CBackgroundObjectControl* particles = RightClick(250, 200, L"dot");
  particles->SetFixEmitter(true);
  particles->SetNoDrag(true);
  particles->SetBeginTime(0.25f);
  canvas->GetTimeLine()->SetValue(3.0f);
  particles->SetVerticalFlip(true);
  particles->SetColor(wz::graphics::Color(10, 20, 30, 40));
  particles->SetAngle(-12.5f);
  particles->SetLayer(3);
  // The values above are set before this call so that the new state at 3 takes them, while the
  // state at 0 keeps the ones from creation. The true asks for interpolation, unlike KeyPointAt.
  canvas->InsertKeyPoint(true);
  canvas->Select(nullptr);

  const std::string text = WrittenBackground(*canvas);
  // rfind with position 0 can match at the very start alone, so this is a test for a prefix. The
  // doubled spaces and tabs in the expected texts are part of the format.
  EXPECT_EQ(text.rfind("\t<background name=\"bg\" setting=\"forest\">\r\n\t<paths>\r\n\t\t<path ", 0), 0u);
  EXPECT_NE(text.find("\t</paths>\r\n\t<objects>\r\n\t\t\t<image  name=\"red\"  res_id=\"red\"  "), std::string::npos);
  EXPECT_NE(text.find("&quot;quoted&quot; &amp; &lt;tagged&gt;"), std::string::npos);
  EXPECT_NE(text.find("\t\t\t</particle_system>\r\n\t</objects>\r\n\t</background>\r\n"), std::string::npos);
  // Walks over the line feeds and wants a carriage return before each, so that a single bare one
  // is reported with its place.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_EQ(text[at - 1], '\r') << at;

  const CBackgroundWidgetPtrT read = ReadBack(text, L"bg");
  EXPECT_EQ(read->GetSetting(), L"forest");
  ASSERT_EQ(read->GetPathEditor()->GetPaths().size(), 1u);
  const q5::CPath& readPath = read->GetPathEditor()->GetPaths()[0]->GetPath();
  EXPECT_EQ(readPath.GetId(), path->GetPath().GetId());
  EXPECT_EQ(readPath.GetName(), path->GetPath().GetName());
  EXPECT_TRUE(readPath.IsLock());
  ASSERT_EQ(readPath.GetPoints().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(readPath.GetPoints()[i].GetPosition(), path->GetPath().GetPoints()[i].GetPosition());
  ASSERT_EQ(read->GetObjects().size(), 2u);
  for (std::size_t o = 0; o < 2; ++o) {
    SCOPED_TRACE(o);
    const CBackgroundObjectControl& a = *canvas->GetObjects()[o];
    const CBackgroundObjectControl& b = *read->GetObjects()[o];
    // Through references to polymorphic objects typeid gives the dynamic type, so an image read
    // back as a particle system fails here.
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(b.GetName(), a.GetName());
    EXPECT_EQ(b.GetResourceId(), a.GetResourceId());
    EXPECT_EQ(b.GetDescription(), a.GetDescription());
    EXPECT_EQ(b.IsMaintainRatio(), a.IsMaintainRatio());
    EXPECT_EQ(b.IsNoDrag(), a.IsNoDrag());
    EXPECT_EQ(b.GetAdditive(), a.GetAdditive());
    EXPECT_EQ(b.GetFixEmitter(), a.GetFixEmitter());
    EXPECT_FLOAT_EQ(b.GetBeginTime(), a.GetBeginTime());
    EXPECT_EQ(b.IsSnap(), a.IsSnap());
    // The two canvases have separate path objects, so the pointers themselves cannot be equal.
    // What is compared is whether there is a path; which one it is gets checked against the read
    // canvas's own.
    EXPECT_EQ(b.GetPathObject() != nullptr, a.GetPathObject() != nullptr);
    if (b.GetPathObject()) {
      EXPECT_EQ(b.GetPathObject(), read->GetPathEditor()->GetPaths()[0]);
    }
    EXPECT_EQ(b.GetAnimationBehavior(), a.GetAnimationBehavior());
    ASSERT_EQ(b.GetKeyStates().size(), a.GetKeyStates().size());
    for (std::size_t i = 0; i < a.GetKeyStates().size(); ++i) {
      SCOPED_TRACE(i);
      const CBackgroundObjectState& s = StateOf(a, i);
      const CBackgroundObjectState& t = StateOf(b, i);
      // Half a thousandth lets a value rounded to three decimals pass. Flags, colour, layer and
      // path index have to match exactly.
      EXPECT_NEAR(t.GetTime(), s.GetTime(), 0.0005f);
      EXPECT_EQ(t.IsBeginAnimation(), s.IsBeginAnimation());
      EXPECT_NEAR(t.position.X, s.position.X, 0.0005f);
      EXPECT_NEAR(t.position.Y, s.position.Y, 0.0005f);
      EXPECT_NEAR(t.size.X, s.size.X, 0.0005f);
      EXPECT_NEAR(t.angle, s.angle, 0.0005f);
      EXPECT_EQ(t.colour, s.colour);
      EXPECT_EQ(t.layer, s.layer);
      EXPECT_EQ(t.verticalFlip, s.verticalFlip);
      EXPECT_EQ(t.GetPathLocation().GetIndex(), s.GetPathLocation().GetIndex());
      EXPECT_NEAR(t.GetPathLocation().GetCoefficient(), s.GetPathLocation().GetCoefficient(), 0.0005f);
    }
    EXPECT_EQ(b.GetCurrentKeyState(), b.GetKeyStates()[0].get());
  }
  // The registered locations of the read objects: the snapped image's key states and itself.
  EXPECT_EQ(read->GetPathEditor()->GetPaths()[0]->GetBoundLocationCount(), 3);
  // Written again: the same bytes.
  EXPECT_EQ(WrittenBackground(*read), text);
}

// Every field the canvas writes, given a value of its own on a background of a path and an object
// of each kind (each value differing from what the canvas made), reads back with that value, and
// the background read back writes the same text again.
TEST_F(Canvas, EveryFieldWrittenReadsBackWithItsValue) {
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  // Answer 0 leaves the path open, which the "path lock" row needs: its value must differ before
  // the change.
  host->onLoop = [&] { window->GetChildWindow()->EndModal(0); };
  for (IV p : {IV(20, 20), IV(200, 30), IV(180, 150)}) Press(p.X, p.Y);
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  const q5::CPathEditorPtrT path = canvas->GetPathEditor()->GetPaths().at(0);
  CBackgroundObjectControl* image = RightClick(100, 80);
  KeyPointAt(1.0f);
  canvas->SetCreateParticles(true);
  CBackgroundObjectControl* particles = RightClick(250, 200, L"dot");
  canvas->Select(nullptr);
  ASSERT_TRUE(image && particles);

  using Path = q5::CPath;
  // The return type is spelled out because a plain lambda would deduce a value and copy the path.
  const auto firstPath = [](const CBackgroundWidget& c) -> const Path& {
    return c.GetPathEditor()->GetPaths().at(0)->GetPath();
  };
  const auto object = [](const CBackgroundWidget& c, std::size_t i) -> const CBackgroundObjectControl& {
    return *c.GetObjects().at(i);
  };
  // One row per field. change edits the original canvas through the captured pointers, while holds
  // looks at whichever canvas it is given, so the same check serves before the change, after it
  // and on the background read back.
  struct Row {
    const char* field;
    std::function<void()> change;
    std::function<bool(const CBackgroundWidget&)> holds;
  };
  // The fractions used, such as 210.5, 35.25 and 0.75, are exact in binary, so the rows can
  // compare with == after the trip through text. A new row should keep to such values.
  const Row rows[] = {
      {"setting", [&] { canvas->SetSetting(L"forest"); },
       [](const CBackgroundWidget& c) { return c.GetSetting() == L"forest"; }},
      {"path name", [&] { path->SetName(L"rail & \"road\""); },
       [&](const CBackgroundWidget& c) { return firstPath(c).GetName() == L"rail & \"road\""; }},
      {"path lock", [&] { path->GetPath().SetLock(true); },
       [&](const CBackgroundWidget& c) { return firstPath(c).IsLock(); }},
      {"path even distribution", [&] { path->GetPath().SetEvenDistribution(true); },
       [&](const CBackgroundWidget& c) { return firstPath(c).IsEvenDistribution(); }},
      {"point position", [&] { path->GetPath().GetPoints()[1].SetPosition(Vec(210.5f, 35.25f)); },
       [&](const CBackgroundWidget& c) { return firstPath(c).GetPoints().at(1).GetPosition() == Vec(210.5f, 35.25f); }},
      {"point line", [&] { path->GetPath().GetPoints()[2].SetLine(!path->GetPath().GetPoints()[2].IsLine()); },
       [&, was = path->GetPath().GetPoints()[2].IsLine()](const CBackgroundWidget& c) {
         // was is captured by value while the table is built, before any change runs, so the row
         // asks for the opposite of whatever the canvas made.
         return firstPath(c).GetPoints().at(2).IsLine() != was;
       }},
      {"first handle", [&] { path->GetPath().GetPoints()[1].SetFirst(Vec(150.0f, 12.0f)); },
       [&](const CBackgroundWidget& c) {
         return firstPath(c).GetPoints().at(1).GetFirst().GetPosition() == Vec(150.0f, 12.0f);
       }},
      {"second handle", [&] { path->GetPath().GetPoints()[1].SetSecond(Vec(230.0f, 70.0f)); },
       [&](const CBackgroundWidget& c) {
         return firstPath(c).GetPoints().at(1).GetSecond().GetPosition() == Vec(230.0f, 70.0f);
       }},
      {"object name", [&] { image->SetName(L"sun"); },
       [&](const CBackgroundWidget& c) { return object(c, 0).GetName() == L"sun"; }},
      {"description", [&] { image->SetDescription(L"a <warm> one"); },
       [&](const CBackgroundWidget& c) { return object(c, 0).GetDescription() == L"a <warm> one"; }},
      {"maintain ratio", [&] { image->SetMaintainRatio(true); },
       [&](const CBackgroundWidget& c) { return object(c, 0).IsMaintainRatio(); }},
      {"additive", [&] { image->SetAdditive(true); },
       [&](const CBackgroundWidget& c) { return object(c, 0).GetAdditive(); }},
      {"no drag", [&] { image->SetNoDrag(true); }, [&](const CBackgroundWidget& c) { return object(c, 0).IsNoDrag(); }},
      {"fix emitter", [&] { particles->SetFixEmitter(true); },
       [&](const CBackgroundWidget& c) { return object(c, 1).GetFixEmitter(); }},
      {"begin time", [&] { particles->SetBeginTime(0.25f); },
       [&](const CBackgroundWidget& c) { return object(c, 1).GetBeginTime() == 0.25f; }},
      {"path and snap",
       [&] {
         particles->SetPathObject(path);
         particles->SetSnap(true);
       },
       [&](const CBackgroundWidget& c) {
         // Compares with the path of the canvas passed in, as the one read back has its own path
         // object.
         return object(c, 1).IsSnap() && object(c, 1).GetPathObject() == c.GetPathEditor()->GetPaths().at(0);
       }},
      {"behaviour", [&] { image->SetAnimationBehavior(2); },
       [&](const CBackgroundWidget& c) { return object(c, 0).GetAnimationBehavior() == 2; }},
      {"key state time", [&] { StateOf(*image, 1).SetTime(2.5f); },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).GetTime() == 2.5f; }},
      {"begin animation", [&] { StateOf(*image, 0).SetBeginAnimation(!StateOf(*image, 0).IsBeginAnimation()); },
       [&, was = StateOf(*image, 0).IsBeginAnimation()](const CBackgroundWidget& c) {
         return StateOf(object(c, 0), 0).IsBeginAnimation() != was;
       }},
      {"position", [&] { StateOf(*image, 1).position = Vec(31.5f, 42.0f); },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).position == Vec(31.5f, 42.0f); }},
      {"size", [&] { StateOf(*image, 1).size = Vec(44.0f, 17.5f); },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).size == Vec(44.0f, 17.5f); }},
      {"angle", [&] { StateOf(*image, 1).angle = -12.5f; },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).angle == -12.5f; }},
      {"colour", [&] { StateOf(*image, 1).colour = wz::graphics::Color(10, 20, 30, 40); },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).colour == wz::graphics::Color(10, 20, 30, 40); }},
      {"acceleration", [&] { StateOf(*image, 1).acceleration = 0.75f; },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).acceleration == 0.75f; }},
      {"layer", [&] { StateOf(*image, 1).layer = 5; },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).layer == 5; }},
      {"vertical flip", [&] { StateOf(*image, 1).verticalFlip = true; },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).verticalFlip; }},
      {"horizontal flip", [&] { StateOf(*image, 1).horizontalFlip = true; },
       [&](const CBackgroundWidget& c) { return StateOf(object(c, 0), 1).horizontalFlip; }},
  };
  // The passes are kept apart: first no row may hold, then all changes run, then all rows must
  // hold. A row that was true from the start would prove nothing, and a change that undoes an
  // earlier one shows up in the pass after.
  for (const Row& row : rows) EXPECT_FALSE(row.holds(*canvas)) << "before: " << row.field;
  for (const Row& row : rows) row.change();
  // The rows edit the points directly, so the length is brought up to date once, after the last of
  // them and before anything is written.
  path->UpdateLength();
  for (const Row& row : rows) EXPECT_TRUE(row.holds(*canvas)) << "changed: " << row.field;
  const std::string text = WrittenBackground(*canvas);
  const CBackgroundWidgetPtrT read = ReadBack(text, L"bg");
  // Fatal, because the rows below reach into these lists with at() and would throw on a missing
  // object or path.
  ASSERT_EQ(read->GetObjects().size(), 2u);
  ASSERT_EQ(read->GetPathEditor()->GetPaths().size(), 1u);
  for (const Row& row : rows) EXPECT_TRUE(row.holds(*read)) << "read back: " << row.field << "\n" << text;
  EXPECT_EQ(WrittenBackground(*read), text);
}

// The game finds "paths" and "objects" by name: a background written without paths, or with
// them after the objects, reads the same here, and is written back whole in the editor's order.
TEST_F(Canvas, ABackgroundWithoutPathsOrInAnotherOrderKeepsItsObjects) {
  const std::string object =
      "<particle_system name=\"bubbles\" res_id=\"dot\" path=\"0\" snap=\"0\"><animation behavior=\"one\">"
      "<state time=\"0\" x=\"50\" y=\"470\" width=\"60\" height=\"60\" alpha=\"255\"/></animation>"
      "</particle_system>";
  // One point is enough for a path that is read, although the creating tool drops a path with one
  // point.
  const std::string path = "<path id=\"4\" name=\"rail\"><point x=\"1\" y=\"2\"/></path>";
  // paths is the number of paths expected after reading. Taking the children by position would
  // fail the last two cases: the first child is the objects in one and a stray element in the
  // other.
  const struct {
    const char* name;
    std::string children;
    std::size_t paths;
  } cases[] = {
      {"objects alone", "<objects>" + object + "</objects>", 0},
      {"objects before paths", "<objects>" + object + "</objects><paths>" + path + "</paths>", 1},
      {"a stray element first", "<note/><paths>" + path + "</paths><objects>" + object + "</objects>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CBackgroundWidgetPtrT read = ReadBack("<background name=\"calm\" setting=\"demo\">" + c.children +
                                                "</background>\r\n");
    ASSERT_EQ(read->GetObjects().size(), 1u);
    EXPECT_EQ(read->GetObjects()[0]->GetName(), L"bubbles");
    EXPECT_EQ(read->GetPathEditor()->GetPaths().size(), c.paths);
    const std::string written = WrittenBackground(*read);
    EXPECT_NE(written.find("<particle_system  name=\"bubbles\""), std::string::npos) << written;
    // A written path has its lock after the name, so this text next to the object's name gives
    // away an object that ended up among the paths.
    EXPECT_EQ(written.find("name=\"bubbles\"  lock="), std::string::npos) << "the object read as a path";
  }
}

TEST_F(Canvas, ASavedCopyWritesTheObjectsItWasMadeWith) {
  RightClick(100, 80);
  CBackgroundWidgetPtrT copy = CBackgroundWidget::MakeSavedCopy(*canvas);
  EXPECT_EQ(copy->GetName(), L"bg");
  // The copy shares the path editor and has no time line of its own, so it is good for writing,
  // not for editing.
  EXPECT_EQ(copy->GetPathEditor(), canvas->GetPathEditor());
  EXPECT_EQ(copy->GetTimeLine(), nullptr);
  EXPECT_EQ(WrittenBackground(*copy), WrittenBackground(*canvas));
  // Added after the copy was made, so it must be missing from the copy's text: the list of objects
  // is the copy's own.
  RightClick(200, 80);
  // The objects in that list are shared with the canvas, so a later rename does show in what the
  // copy writes.
  canvas->GetObjects()[0]->SetName(L"renamed");
  const std::string written = WrittenBackground(*copy);
  EXPECT_NE(written.find("name=\"renamed\""), std::string::npos);
  EXPECT_EQ(written.find("name=\"red0001\""), std::string::npos);
  // An empty background: empty paths and objects.
  EXPECT_EQ(WrittenBackground(*NewCanvas(L"empty")),
            "\t<background name=\"empty\" setting=\"\">\r\n\t<paths>\r\n\t</paths>\r\n\t<objects>\r\n\t</objects>\r\n"
            "\t</background>\r\n");
}

}  // namespace

namespace {

TEST_F(Canvas, TrajectoriesJoinKeyStateCentresWhileShowPathsIsOn) {
  CBackgroundObjectControl* object = RightClick(20, 15);  // offset (10, 10), 20 x 10
  KeyPointAt(2.0f);
  // Moves the state at 2 and not the object, which stays at (10, 10) and so does not cover the
  // pixel looked at below.
  StateOf(*object, 1).position = Vec(110.0f, 10.0f);
  canvas->Select(nullptr);
  DrawCanvas();
  EXPECT_EQ(At(70, 15), 0xFFFFFFu);  // between the centres (20, 15) and (120, 15)
  EXPECT_EQ(At(70, 40), 0x000000u);
  canvas->SetShowPaths(false);
  DrawCanvas();
  EXPECT_EQ(At(70, 15), 0x000000u);
  // Snapped on a path: no trajectory.
  canvas->SetShowPaths(true);
  canvas->GetPathEditor()->AddPointAt(Vec(0.0f, 200.0f));
  canvas->GetPathEditor()->AddPointAt(Vec(300.0f, 200.0f));
  object->SetPathObject(canvas->GetPathEditor()->GetSelectedPath());
  // Showing paths is on again, so a black pixel is due to the snap alone. The path runs at y =
  // 200, too far away to colour (70, 15) itself.
  object->SetSnap(true);
  DrawCanvas();
  EXPECT_EQ(At(70, 15), 0x000000u);
}

}  // namespace

namespace {

TEST_F(Canvas, APressOnTheShownTimeLineGoesToItInAnyTool) {
  CBackgroundObjectControl* object = RightClick(100, 150);
  KeyPointAt(2.0f);
  canvas->GetTimeLine()->SetValue(0.0f);
  const q5::bge::CTimeLineWidgetPtrT& line = canvas->GetTimeLine();
  // Hidden: a press there is the tool's (here: nothing at that point, so no selection).
  Press(100, 5);
  EXPECT_EQ(canvas->GetSelectedObject(), nullptr);
  // The object is selected before the line is shown, so the line has an object to work for.
  canvas->Select(object);
  canvas->ShowTimeLine();
  for (int tool : {CBackgroundWidget::ToolSelect, CBackgroundWidget::ToolCreatePath}) {
    canvas->SetTool(tool);
    // Back to 0 for each tool, or the second round could pass on the value left by the first.
    line->SetValue(0.0f);
    // The upper half of the scale sets the time line's value, and the object shows that time.
    const float x = line->GetOffset().X + line->TimeToX(1.0f);
    // TimeToX counts from the left edge of the time line, so its offset is added. The cut to a
    // whole pixel is one reason for the wide tolerance on the value below.
    EXPECT_TRUE(Press(static_cast<int>(x), 3));
    Release(static_cast<int>(x), 3);
    EXPECT_NEAR(line->GetValue(), 1.0f, 0.25f);
    // Neither tool may act on the press as well: the selecting tool would have dropped the
    // selection, and the creating tool would have started a path.
    EXPECT_EQ(canvas->GetSelectedObject(), object);
    EXPECT_TRUE(canvas->GetPathEditor()->GetPaths().empty());
  }
  EXPECT_NEAR(object->GetAppliedTime(), line->GetValue(), 0.001f);
}

}  // namespace
