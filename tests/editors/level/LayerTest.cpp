// A layer's key frames and the invariant they keep with the animatable controls' key states
// (count, times, marked spans), applying times, rebuilding and conforming key states, inserting
// and removing controls (groups with their members), drawing order, the record, and the path
// locations of key states, which stay registered exactly while they live.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "game/data/ControlState.h"
#include "game/data/LevelData.h"
#include "tests/editors/level/LayerListRig.h"

namespace {

using q5::le::CControl;
using q5::le::CControlPtrT;
using q5::le::CLayer;
using q5::le::CLayerPtrT;
using Vec = wz::misc::Vector<float>;

// The two helpers read the layer's state back for the tests. ExpectInvariant is called after a
// change to the frames or controls and compares the layer's key frames with the key states of its
// controls; FrameNumbers gives the frames in their stored order, so one comparison covers both
// count and order.
class LayerTest : public wz::test::LayerListRig {
 protected:
  // Every animatable control of the layer has one key state per key frame at its time, span i
  // marked exactly when key frame i has its tween; the others have none.
  static void ExpectInvariant(const CLayer& layer, const std::string& what) {
    // Copied into a vector so that frame i can be looked up by index beside key state i.
    const std::vector<CLayer::KeyFrame> frames(layer.GetFrames().begin(), layer.GetFrames().end());
    for (const CControlPtrT& c : layer) {
      const std::string name = what + " " + wz::misc::WideToAnsi(c->GetId());
      if (!c->IsAnimatable()) {
        EXPECT_EQ(c->GetKeyStateCount(), 0) << name;
        continue;
      }
      // The count has to match before the loop indexes the states by frame. A failed ASSERT leaves
      // this helper but not the test that called it.
      ASSERT_EQ(c->GetKeyStateCount(), static_cast<int>(frames.size())) << name;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const q5::CAnimatedObjectState& state = *c->GetKeyStates()[i];
        // Frames keep milliseconds and key states seconds: a frame at 1500 must match a state at
        // 1.5. The tolerance of 1e-4 s is the tenth of a millisecond that ConformKeyStates
        // accepts.
        EXPECT_NEAR(state.GetTime(), frames[i].time / 1000.0f, 1e-4f) << name << " state " << i;
        // Span i runs from frame i to frame i + 1, so the last state opens no span and its mark is
        // not compared.
        if (i + 1 < frames.size()) {
          EXPECT_EQ(state.IsBeginAnimation(), frames[i].tween) << name << " span " << i;
        }
      }
    }
  }
  static std::vector<int> FrameNumbers(const CLayer& layer) {
    std::vector<int> out;
    for (const CLayer::KeyFrame& f : layer.GetFrames()) out.push_back(f.frame);
    return out;
  }
};

TEST_F(LayerTest, KeyFramesKeepOneMarkedKeyStatePerFrameForAnimatableControlsOnly) {
  CLayerPtrT layer = NewLayer(L"main");
  ImagePtr image = NewImage(layer->GetTreeNode(), L"img", Vec(40, 40));
  BrickPtr still = NewBrick(layer->GetTreeNode(), L"still", Vec(100, 40));
  BrickPtr dynamic = NewBrick(layer->GetTreeNode(), L"dynamic", Vec(160, 40));
  // This state makes the brick non-animatable, so the layer holds two controls that follow the key
  // frames and one that must stay without key states.
  dynamic->SetPhysicalState(3);
  ASSERT_FALSE(dynamic->IsAnimatable());

  // The frames are added as 0, 20, 10 to show that the layer sorts them. The pointers are used
  // long after other frames come and go, so a frame must keep its address while it is in the
  // layer.
  CLayer::KeyFrame* first = layer->AddFrame(0, 0);
  CLayer::KeyFrame* last = layer->AddFrame(20, 2000);
  CLayer::KeyFrame* middle = layer->AddFrame(10, 1000);
  EXPECT_EQ(FrameNumbers(*layer), (std::vector<int>{0, 10, 20}));
  ExpectInvariant(*layer, "three frames");

  // The second time, 5555, is ignored: asking for an existing frame must neither change its time
  // nor add a second key state.
  EXPECT_EQ(layer->AddFrame(10, 5555), middle) << "an existing frame is returned";
  EXPECT_EQ(middle->time, 1000);
  EXPECT_EQ(image->GetKeyStateCount(), 3) << "and adds no key states";
  EXPECT_EQ(layer->FindFrame(20), last);
  EXPECT_EQ(layer->FindFrame(5), nullptr);

  layer->SetFrameTween(20, true);
  EXPECT_FALSE(last->tween) << "the last frame has no span";
  for (const CControlPtrT& c : {CControlPtrT(image), CControlPtrT(still)})
    for (const q5::AnimatedObjectStatePtrT& s : c->GetKeyStates()) EXPECT_FALSE(s->IsBeginAnimation());
  // Frame 10 is the second of three, so the span up to frame 20 belongs to key state 1 and that
  // state alone is marked.
  layer->SetFrameTween(10, true);
  EXPECT_TRUE(middle->tween);
  EXPECT_FALSE(first->tween);
  for (const CControlPtrT& c : {CControlPtrT(image), CControlPtrT(still)}) {
    EXPECT_TRUE(c->GetKeyStates()[1]->IsBeginAnimation()) << "span 1 marked";
    EXPECT_FALSE(c->GetKeyStates()[0]->IsBeginAnimation());
  }
  ExpectInvariant(*layer, "tween on 10");

  // A frame added inside the tweened span has no tween of its own.
  CLayer::KeyFrame* added = layer->AddFrame(15, 1500);
  // The frames are now 0, 10, 15, 20. The mark stays on state 1, which now covers 10 to 15, and
  // the new state 2 for 15 to 20 is unmarked although that stretch was tweened before.
  EXPECT_FALSE(added->tween);
  ExpectInvariant(*layer, "frame 15 added inside the tweened span");

  layer->SetFrameTween(10, false);
  ExpectInvariant(*layer, "tween off");
  layer->RemoveFrame(added);
  EXPECT_EQ(FrameNumbers(*layer), (std::vector<int>{0, 10, 20}));
  ExpectInvariant(*layer, "frame 15 removed");
  CLayer::KeyFrame foreign;
  layer->RemoveFrame(&foreign);
  layer->MoveFrame(&foreign, 3, 300);
  layer->RecordFrame(&foreign);
  EXPECT_EQ(FrameNumbers(*layer), (std::vector<int>{0, 10, 20})) << "a frame of no layer changes nothing";

  // The frame moves between its neighbours and keeps its index, so it is enough that state 1 of
  // the animatable controls goes from 1.0 to 1.2 seconds.
  layer->MoveFrame(middle, 12, 1200);
  EXPECT_EQ(FrameNumbers(*layer), (std::vector<int>{0, 12, 20}));
  ExpectInvariant(*layer, "frame moved");

  image->SetPosition(70, 80);
  // Recording writes the controls' current values into the states of this one frame: state 1 takes
  // (70, 80) and state 0 keeps (40, 40).
  layer->RecordFrame(middle);
  const auto* recorded = dynamic_cast<const q5::le::CControlState*>(image->GetKeyStates()[1].get());
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->GetPosition(), Vec(70, 80));
  EXPECT_EQ(dynamic_cast<const q5::le::CControlState*>(image->GetKeyStates()[0].get())->GetPosition(), Vec(40, 40));

  layer->SetFrameTween(0, true);
  q5::le::Layer record;
  // The layer hands its behaviour on to its controls, including the dynamic brick that has no key
  // states, as the loop below checks.
  layer->SetAnimationBehavior(2);
  layer->ToRecord(record);
  EXPECT_EQ(record.animation, 2);
  ASSERT_EQ(record.keyPoints.size(), 3u);
  EXPECT_EQ(record.keyPoints[1].frame, 12);
  EXPECT_EQ(record.keyPoints[1].time, 1200);
  // The tween set on frame 0 travels in the record as `mt`, and the copy built from the record
  // turns it back into the frame's tween.
  EXPECT_TRUE(record.keyPoints[0].mt);
  for (const CControlPtrT& c : *layer) EXPECT_EQ(c->GetAnimationBehavior(), 2) << "animatable or not";

  // The constructor takes the behaviour and the key frames from the record but makes no controls,
  // so the copy's list is empty.
  CLayer copy(nullptr, &record);
  EXPECT_EQ(copy.GetAnimationBehavior(), 2);
  EXPECT_EQ(FrameNumbers(copy), (std::vector<int>{0, 12, 20}));
  EXPECT_TRUE(copy.GetFrames().front().tween);
  EXPECT_TRUE(copy.GetControls().empty());
  // A null record is allowed and gives a layer with behaviour 0 and no frames.
  CLayer none(nullptr, nullptr);
  EXPECT_EQ(none.GetAnimationBehavior(), 0);
  EXPECT_TRUE(none.GetFrames().empty());
}

TEST_F(LayerTest, ApplyTimeForgetsTheLastAppliedTimeFirst) {
  CLayerPtrT layer = NewLayer(L"main");
  ImagePtr image = NewImage(layer->GetTreeNode(), L"img", Vec(10, 10));
  layer->AddFrame(0, 0);
  image->SetPosition(110, 10);
  // Frame 0 holds X 10 and this records X 110 at 1000 ms. With the tween, 500 ms is halfway: 10 +
  // 0.5 * 100 = 60.
  layer->RecordFrame(layer->AddFrame(10, 1000));
  layer->SetFrameTween(0, true);

  layer->ApplyTime(500.0f);
  EXPECT_NEAR(image->GetPosition().X, 60.0f, 1e-3f);
  image->SetPosition(0, 0);  // as a tool moves it
  // The time equals the one applied last, so a shortcut that skips an unchanged time would leave
  // the image at 0.
  layer->ApplyTime(500.0f);
  EXPECT_NEAR(image->GetPosition().X, 60.0f, 1e-3f) << "the same time applied again";
  layer->ApplyTime(1000.0f);
  EXPECT_NEAR(image->GetPosition().X, 110.0f, 1e-3f);
}

// The layer shows each control at a time from the values of its key states it keeps; every way a
// key state or the key-state list changes must show at the next time applied, as the control's
// own search over its key states (ApplyTime) shows it.
TEST_F(LayerTest, ApplyTimeShowsWhatTheKeyStatesGiveAfterEveryChange) {
  CLayerPtrT layer = NewLayer(L"main");
  ImagePtr image = NewImage(layer->GetTreeNode(), L"img", Vec(10, 10));
  BrickPtr brick = NewBrick(layer->GetTreeNode(), L"brick", Vec(100, 40));
  layer->AddFrame(0, 0);
  image->SetPosition(110, 10);
  brick->SetColor(wz::graphics::Color(10, 200, 30, 128));
  // The three frames differ in position and colour first, then in angle and size, so a stale value
  // of one kind shows up in some span.
  layer->RecordFrame(layer->AddFrame(10, 1000));
  image->SetAngle(0.5f);
  brick->SetSize(80, 40);
  layer->RecordFrame(layer->AddFrame(20, 2000));
  layer->SetFrameTween(0, true);
  layer->SetFrameTween(10, true);

  struct Look {
    Vec position, size;
    float angle;
    wz::graphics::Color colour;
  };
  // Returns copies of the values, because the second way of applying the time overwrites what the
  // controls show.
  const auto looks = [&] {
    std::vector<Look> out;
    for (const CControlPtrT& c : *layer) out.push_back({c->GetPosition(), c->GetSize(), c->GetAngle(), c->GetColor()});
    return out;
  };
  // The cast allows a state to be changed behind the layer's back. The layer gets no call about it
  // and still has to show the change at the next time applied.
  const auto state = [](const CControlPtrT& c, int i) {
    return const_cast<q5::le::CControlState*>(c->GetKeyStates()[static_cast<std::size_t>(i)]->AsControlState());
  };
  const auto expectSame = [&](const std::string& what) {
    // The times lie before the first frame, on frames, inside both spans, just before the last
    // frame and past the end, where choosing the wrong pair of states would show.
    for (const float ms : {-100.0f, 0.0f, 250.0f, 1000.0f, 1500.0f, 1999.0f, 2000.0f, 3000.0f}) {
      layer->ApplyTime(ms);
      const std::vector<Look> shown = looks();
      for (const CControlPtrT& c : *layer) {
        // The layer has just applied this same time, so it is forgotten first to make the control
        // search its states anew. The control takes seconds, the layer milliseconds.
        c->ResetAppliedTime();
        c->ApplyTime(ms / 1000.0f);
      }
      const std::vector<Look> searched = looks();
      ASSERT_EQ(shown.size(), searched.size());
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string at = what + " at " + std::to_string(ms) + " ms, control " + std::to_string(i);
        // Compared exactly and not within a tolerance: the layer's way must give the very same
        // numbers as the control's search.
        EXPECT_EQ(shown[i].position, searched[i].position) << at;
        EXPECT_EQ(shown[i].size, searched[i].size) << at;
        EXPECT_EQ(shown[i].angle, searched[i].angle) << at;
        EXPECT_EQ(shown[i].colour.r, searched[i].colour.r) << at;
        EXPECT_EQ(shown[i].colour.a, searched[i].colour.a) << at;
      }
    }
  };
  expectSame("recorded");
  const CControlPtrT img(image), brk(brick);
  state(img, 1)->SetPosition(Vec(-40, 70));
  expectSame("a key state's position set");
  state(img, 2)->SetAngle(2.0f);
  expectSame("a key state's angle set");
  state(brk, 1)->SetSize(Vec(10, 90));
  expectSame("a key state's size set");
  state(brk, 0)->SetColor(wz::graphics::Color(250, 0, 0, 255));
  expectSame("a key state's colour set");
  // Changes the brick's state alone while the layer's frame 0 keeps its tween, so what is shown
  // must follow the state's mark and not the frame's.
  state(brk, 0)->SetBeginAnimation(false);
  expectSame("a span's flag cleared");
  // Moves the image's middle state from 1.0 to 0.5 seconds without touching the frame. The times
  // stay ascending: 0, 0.5, 2.
  state(img, 1)->SetTime(0.5f);
  expectSame("a key state's time set");
  state(img, 2)->CopyFrom(*state(brk, 1));
  expectSame("a key state copied over");
  *state(brk, 2) = *state(img, 2);  // a state of the same time, so that the states stay in time order
  expectSame("a key state assigned");
  layer->MoveFrame(layer->FindFrame(10), 15, 1500);
  expectSame("a key frame moved");
  // The new frame goes between 0 and 15, so the states behind it move up by one index and values
  // kept by index would be wrong.
  layer->RecordFrame(layer->AddFrame(5, 500));
  expectSame("a key frame added");
  // The frames left are 5, 15 and 20, so the earlier times tried, such as 250 ms, now lie before
  // the first state.
  layer->RemoveFrame(&layer->GetFrames().front());
  expectSame("the first key frame removed");
}

TEST_F(LayerTest, ConformKeyStatesAcceptsATenthOfAMillisecondAndClearsNonAnimatableBricks) {
  struct Case {
    const char* name;
    std::vector<float> times;  // the control's key states, seconds
    bool kept;
  } const cases[] = {
      {"exact", {0.0f, 1.0f}, true},
      {"0.05 ms off", {0.0f, 1.00005f}, true},
      {"0.2 ms off", {0.0f, 1.0002f}, false},
      {"one state too few", {0.0f}, false},
      {"one state too many", {0.0f, 1.0f, 2.0f}, false},
      {"none", {}, false},
  };
  CLayerPtrT layer = NewLayer(L"main");
  layer->AddFrame(0, 0);
  layer->AddFrame(10, 1000);
  for (const Case& c : cases) {
    ImagePtr image = NewImage(layer->GetTreeNode(), L"img", Vec(10, 10));
    // The states the layer gave the new image are thrown away and replaced by the case's own
    // times.
    image->ClearKeyStates();
    for (float t : c.times) image->AddKeyState(t);
    const q5::CAnimation::KeyStates before = image->GetKeyStates();
    layer->ConformKeyStates(*image);
    // Equal lists mean the same state objects were left in place; a rebuild makes new ones. In the
    // empty case the list has to grow from none to two.
    EXPECT_EQ(image->GetKeyStates() == before, c.kept) << c.name;
    ExpectInvariant(*layer, c.name);
    // Taken out again, so that the next case checks the layer with its own image alone.
    layer->RemoveControl(image.get());
  }

  BrickPtr brick = NewBrick(layer->GetTreeNode(), L"brick", Vec(10, 10));
  ASSERT_EQ(brick->GetKeyStateCount(), 2);
  // Written straight into the record, so the two key states are still there although the brick no
  // longer qualifies for them. ConformKeyStates has to notice that by itself.
  brick->GetData().PhysicalState = 3;  // a property dialog's edit of the record
  // The qualified call runs the base class's version, whatever the brick's own would do, and
  // leaves a snap for ConformKeyStates to clear.
  brick->q5::CAnimatedObject::SetSnap(true);
  layer->ConformKeyStates(*brick);
  EXPECT_EQ(brick->GetKeyStateCount(), 0);
  EXPECT_FALSE(brick->IsSnap());
}

TEST_F(LayerTest, InsertControlPlacesAfterItsEntryOrAtTheEndAndGroupsBringTheirMembers) {
  CLayerPtrT layer = NewLayer(L"main");
  CLayerPtrT other = NewLayer(L"other");
  BrickPtr a = NewBrick(layer->GetTreeNode(), L"a", Vec(10, 10));
  BrickPtr b = NewBrick(layer->GetTreeNode(), L"b", Vec(10, 10));
  BrickPtr stranger = NewBrick(other->GetTreeNode(), L"stranger", Vec(10, 10));
  BrickPtr c = NewBrick(layer->GetTreeNode(), L"c", Vec(10, 10));
  layer->RemoveControl(c.get());
  // The control to go after must be in this layer; `stranger` is not, so the insertion falls back
  // to the end, as it does for null.
  layer->InsertControl(c, stranger.get());
  EXPECT_EQ(Ids(*layer), L"a b c") << "after a control of another layer: the end";
  layer->RemoveControl(c.get());
  layer->InsertControl(c, nullptr);
  EXPECT_EQ(Ids(*layer), L"a b c");
  layer->RemoveControl(c.get());
  layer->InsertControl(c, a.get());
  EXPECT_EQ(Ids(*layer), L"a c b");
  layer->RemoveControl(c.get());
  layer->InsertControlFirst(c);
  EXPECT_EQ(Ids(*layer), L"c a b");

  GroupPtr group = NewGroup(layer->GetTreeNode(), L"g", Vec(100, 100));
  ImagePtr m1 = NewImage(group->GetTreeNode(), L"m1", Vec(90, 90));
  BrickPtr m2 = NewBrick(group->GetTreeNode(), L"m2", Vec(110, 110));
  EXPECT_EQ(Ids(*layer), L"c a b g m1 m2");
  // One call takes three entries out of the list. The group keeps its member list meanwhile, and
  // the insertion below puts the members back from it.
  layer->RemoveControl(group.get());
  EXPECT_EQ(Ids(*layer), L"c a b") << "a group leaves with its members";
  EXPECT_EQ(group->GetMembers().size(), 2u) << "who stay its members";
  layer->InsertControl(group, a.get());
  EXPECT_EQ(Ids(*layer), L"c a g m1 m2 b") << "the members follow the group in member order";

  // Key states: kept for a control already under this layer's node, rebuilt for one from elsewhere.
  layer->AddFrame(0, 0);
  layer->AddFrame(10, 1000);
  // The list of pointers is kept, so the check after the insertion asks for the same state
  // objects.
  const q5::CAnimation::KeyStates kept = a->GetKeyStates();
  layer->RemoveControl(a.get());
  layer->InsertControl(a, nullptr);
  EXPECT_EQ(a->GetKeyStates(), kept) << "within its layer";
  // Belonging to this layer is not enough to keep the states: an empty list does not fit two
  // frames, so the insertion has to make them.
  a->ClearKeyStates();
  layer->RemoveControl(a.get());
  layer->InsertControl(a, nullptr);
  EXPECT_EQ(a->GetKeyStateCount(), 2) << "none yet: rebuilt";
  other->RemoveControl(stranger.get());
  // One state at 0.5 s fits neither the count nor the times of this layer's frames at 0 and 1
  // second, so it must not survive the insertion.
  stranger->AddKeyState(0.5f);
  layer->InsertControl(stranger, nullptr);
  ExpectInvariant(*layer, "a control from another layer");
  EXPECT_EQ(m2->GetKeyStateCount(), 0) << "a brick in a group is not animatable";
}

TEST_F(LayerTest, TheFirstControlAndTheFirstLayerDrawOnTop) {
  CLayerPtrT top = NewLayer(L"top");
  CLayerPtrT bottom = NewLayer(L"bottom");
  // Image (yellow) and brick (blue) overlap in the middle of the picture.
  ImagePtr image = NewImage(top->GetTreeNode(), L"img", Vec(128, 128), Vec(40, 40));
  BrickPtr brick = NewBrick(top->GetTreeNode(), L"brick", Vec(128, 128), Vec(40, 40));
  // Draws the layers and reads the pixel at the shared centre of both objects, so its colour tells
  // which one was drawn last.
  const auto drawn = [&] {
    Frame([&] { layers->Draw(*renderer, {}, nullptr); });
    return At(128, 128);
  };
  EXPECT_EQ(drawn(), wz::test::kPicture) << "the first control of the layer";
  top->RemoveControl(image.get());
  // The order is now brick, image. Earlier entries are drawn over later ones, so the brick covers
  // the image.
  top->InsertControl(image, nullptr);
  EXPECT_EQ(drawn(), wz::test::kBrickLow) << "after it went to the end";

  top->RemoveControl(image.get());
  bottom->InsertControl(image, nullptr);
  EXPECT_EQ(drawn(), wz::test::kBrickLow) << "the first layer";
  // The test's own pointer keeps the layer alive while it is out of the list. Added with null it
  // goes to the end, where it already was, so the picture stays the same.
  layers->RemoveLayer(bottom.get());
  layers->AddLayer(bottom, nullptr);
  EXPECT_EQ(drawn(), wz::test::kBrickLow) << "added at the end";
  layers->RemoveLayer(top.get());
  // Now `bottom` comes first, and the image it holds covers the brick of `top`.
  layers->AddLayer(top, bottom.get());
  EXPECT_EQ(drawn(), wz::test::kPicture) << "the layer after which it was added";
}

TEST_F(LayerTest, KeyStatesReplacedOrClearedEndTheirPathRegistrations) {
  CLayerPtrT layer = NewLayer(L"main");
  CLayerPtrT other = NewLayer(L"other");
  // Points 100 apart on y = 100 from x = 0.
  q5::CPathEditorPtrT path = StraightPath({Vec(0, 100), Vec(100, 100), Vec(200, 100), Vec(300, 100)});
  ImagePtr image = NewImage(layer->GetTreeNode(), L"img", Vec(150, 100));
  ASSERT_TRUE(image->SetPath(path));
  image->SetSnap(true);
  // The image stands on a different stretch of the path as each frame is added: x 250 lies between
  // the points at 200 and 300, x 50 between those at 0 and 100.
  image->SetPosition(250, 100);
  layer->AddFrame(0, 0);
  image->SetPosition(50, 100);
  layer->AddFrame(10, 1000);
  // The same check follows each step below that replaces or drops key states. A location left
  // behind by a discarded state would still be registered with the path.
  ExpectOnlyLiveLocationsFollow(*path, LiveLocations(*image), "frames added");

  layer->RebuildKeyStates(*image);
  ExpectOnlyLiveLocationsFollow(*path, LiveLocations(*image), "rebuilt");
  // A third state without a frame breaks the count, so conforming has to replace the list with two
  // states.
  image->AddKeyState(3.0f);
  layer->ConformKeyStates(*image);
  ASSERT_EQ(image->GetKeyStateCount(), 2);
  ExpectOnlyLiveLocationsFollow(*path, LiveLocations(*image), "conformed");
  layer->RemoveFrame(&layer->GetFrames().back());
  ExpectOnlyLiveLocationsFollow(*path, LiveLocations(*image), "frame removed");

  // Into another layer through the tree, then into a group, which clears the key states.
  other->AddFrame(0, 0);
  other->AddFrame(5, 500);
  other->AddFrame(9, 900);
  ASSERT_TRUE(tree->MoveNode(image->GetTreeNode(), other->GetTreeNode(), nullptr));
  // The target layer has three frames, so the single state left from the old layer gives way to
  // three new ones.
  EXPECT_EQ(image->GetKeyStateCount(), 3);
  ExpectOnlyLiveLocationsFollow(*path, LiveLocations(*image), "moved to another layer");
  GroupPtr group = NewGroup(other->GetTreeNode(), L"g", Vec(100, 100));
  group->AddMember(image, nullptr);
  EXPECT_EQ(image->GetKeyStateCount(), 0);
  ExpectOnlyLiveLocationsFollow(*path, LiveLocations(*image), "made a member");
  layers->DeleteLayer(*other);
  // These pointers would keep the deleted layer's controls alive, and with them their
  // registrations, so they are let go before the count is read.
  other.reset();
  group.reset();
  image.reset();
  EXPECT_EQ(path->GetBoundLocationCount(), 0) << "nothing left registered once the controls are gone";
}

}  // namespace
