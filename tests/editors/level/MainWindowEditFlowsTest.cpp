// The level editor's main window after its tools and its tree: which property dialog a selection
// opens and what OK and Cancel leave behind, even spacing along paths, deletion of the selected
// tree nodes, the key-frame commands of the time line and the recording of changed controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/level/objects/GroupControl.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/objects/SelectionValues.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/EditWidget.h"
#include "tests/editors/level/MainWindowRig.h"

namespace {

using q5::le::Brick;
using q5::le::CControl;
using q5::le::CLayer;
using q5::le::Image;
using q5::le::Layer;
using q5::le::ObjectGroup;
using Vec = wz::misc::Vector<float>;

// Fills the four fields that the records share. Objects given no position all sit at (100, 100) on
// top of each other, and later checks count on that x of 100 for i2, so changing the default
// shifts their expected values.
template <class T>
T Placed(const wchar_t* id, int layer, Vec pos = Vec(100, 100)) {
  T record;
  record.Id = id;
  record.layer = layer;
  record.Pos = pos;
  record.Size = Vec(40, 20);
  return record;
}
Image MakeImage(const wchar_t* id, int layer, Vec pos = Vec(100, 100)) {
  Image image = Placed<Image>(id, layer, pos);
  image.imageId = L"brick_demo_rect_blue_nm_1";
  return image;
}
Brick MakeBrick(const wchar_t* id, int layer) {
  Brick brick = Placed<Brick>(id, layer);
  brick.PhysicalState = 4;
  return brick;
}

// Fixture for the tests below. ShowLevel must run first, because the other helpers read the window
// it makes. Tests then choose tree nodes with Select, trigger a command, and compare records, tree
// rows or the dialog ids gathered in messages.
class EditFlows : public wz::test::MainWindowRig {
 protected:
  // Layer "A": bricks b1, b2, image i1, group g (member image m1); layer "B": image i2. Paths
  // "track" (a straight 300 long, even distribution on) and "free"; a saved selection "pick".
  void ShowLevel(const std::vector<const wchar_t*>& onTrack = {}) {
    // The level's content is filled in completely before MakeWindow and PickLevel, so the window
    // builds its controls, tree and paths from finished records.
    campaign = AddCampaign(L"mine", 1);
    q5::le::CLevelContent& content = campaign->GetLevel(0)->GetContent();
    Layer a;
    a.id = L"A";
    a.bricks = {MakeBrick(L"b1", 1), MakeBrick(L"b2", 2)};
    a.images = {MakeImage(L"i1", 3)};
    ObjectGroup group = Placed<ObjectGroup>(L"g", 4);
    // m1 exists only inside the group, not among the layer's own bricks, yet Control finds it by
    // id like the others.
    group.bricks = {MakeBrick(L"m1", 1)};
    a.groups = {group};
    Layer b;
    b.id = L"B";
    b.images = {MakeImage(L"i2", 1)};
    for (const wchar_t* id : onTrack) {
      // i2 is already in the list, so followers f1, f2 and f3 get layers 11, 12 and 13. They all
      // start at x = 37, which is none of the evenly spaced places the tests expect, so a
      // respacing shows.
      Image follower = MakeImage(id, 10 + static_cast<int>(b.images.size()), Vec(37, 0));
      follower.animation.pathId = L"track";
      follower.animation.snap = true;
      b.images.push_back(follower);
    }
    content.layers = {a, b};
    for (const wchar_t* name : {L"track", L"free"}) {
      content.paths.emplace_back();
      q5::CPath& path = content.paths.back();
      path.SetName(name);
      path.AddPoint(q5::CPath::Vec(0, 0));
      path.AddPoint(q5::CPath::Vec(300, 0));
      // The two paths have the same shape and differ only in this switch. Building a wstring
      // compares the text; comparing the raw pointers would not.
      path.SetEvenDistribution(std::wstring(name) == L"track");
    }
    q5::le::Selection selection;
    selection.id = L"pick";
    // Both members live in layer A, so deleting that layer has to empty the saved selection,
    // whichever of them is also selected itself.
    selection.objectIds = {L"b1", L"i1"};
    content.selections = {selection};
    MakeWindow();
    PickCampaign(0);
    PickLevel(0);
    // ASSERT macros return from the function they stand in and need it to return void. A failure
    // here ends ShowLevel, not the test body that called it.
    ASSERT_NE(window->GetLevel(), nullptr);
  }

  // Gives null for an id that is no longer there, which the deletion tests use as proof that a
  // control is gone.
  CControl* Control(const wchar_t* id) { return window->GetLayers().FindControlById(id); }
  CLayer* LayerNamed(const wchar_t* id) {
    for (const q5::le::CLayerPtrT& layer : window->GetLayers())
      if (layer->GetId() == id) return layer.get();
    return nullptr;
  }
  q5::CPathEditor* Path(const wchar_t* name) { return window->GetPathEditorControl()->FindPath(name).get(); }
  // The object is looked up by its bare address with its type dropped, so pass a control as
  // CControl*, a layer as CLayer*, and so on, rather than as a pointer to a derived class.
  CNode* NodeOf(void* data) { return window->GetObjectTree()->FindNodeByUserData(data); }

  // The tree's selection as a click leaves it, reported to the window.
  void Select(const std::vector<void*>& objects) {
    // The old selection goes first and the report to the window comes last, so the window reads
    // the finished set. Each object must have a tree node, since the result of NodeOf is used
    // unchecked; an empty list simply deselects everything.
    window->GetObjectTree()->ClearSelection();
    for (void* object : objects) NodeOf(object)->RaiseFlag(CNode::FlagSelected);
    window->GetObjectTree()->UpdateNodes();
    window->OnChildAction(L"selection_changed", window->GetObjectTree());
  }
  q5::le::CLevelEditorMainWindow::CToolSelectControl* SelectTool() {
    return dynamic_cast<q5::le::CLevelEditorMainWindow::CToolSelectControl*>(
        window->GetTools().at(Window::ToolSelectControl).get());
  }
  // Changing the frame also poses the controls from their layers' key frames. A test that wants to
  // record a new position must therefore set the frame first and move the control afterwards, or
  // the move is overwritten.
  void SetFrame(int frame) { window->GetTimeLine()->SetCurrentFrame(frame, true); }
  // The tick matters when a new key frame is made. Key frames that already exist keep their flags
  // when they are recorded again at the same frame.
  void TweenCheck(bool on) {
    auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(window->GetWidget(L"motion_tween", true));
    ASSERT_NE(check, nullptr);
    check->Check(on, false);
  }
  // Needed before any key-frame command: while the time line is hidden, the buttons change
  // nothing.
  void ShowTimeLine(bool on) {
    auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(window->GetWidget(L"show_timeline", true));
    ASSERT_NE(check, nullptr);
    check->Check(on, true);
  }
  // "pressed" from a button of that id, as the layout's key-frame buttons send it.
  void Press(const wchar_t* id) {
    // The button has no parent and is not part of the window's layout, so its id is what ties it
    // to a command. The local pointer keeps it alive until the call returns.
    const wz::gui::CButtonWidgetPtrT button(new wz::gui::CButtonWidget(wz::graphics::CImage(), nullptr, id, 0, 0));
    window->OnChildAction(L"pressed", button.get());
  }
  static std::vector<int> Frames(const CLayer& layer) {
    std::vector<int> frames;
    for (const CLayer::KeyFrame& frame : layer.GetFrames()) frames.push_back(frame.frame);
    return frames;
  }
  // Entries match those of Frames by index. A flag describes the stretch from its key frame to the
  // next: {true, false} for frames {0, 30} means that 0 to 30 is interpolated and nothing follows
  // 30.
  static std::vector<bool> Tweens(const CLayer& layer) {
    std::vector<bool> tweens;
    for (const CLayer::KeyFrame& frame : layer.GetFrames()) tweens.push_back(frame.tween);
    return tweens;
  }
  // Bars follow the selected layers, so an index past the end gives null instead of reading
  // outside the list. The tests ask for the bar again after each command rather than keep the
  // pointer.
  const q5::le::CLevelEditorMainWindow::CAnimationBar* Bar(std::size_t index) {
    const auto& bars = window->GetTimeLine()->GetAnimationBars();
    return index < bars.size() ? bars[index].first.get() : nullptr;
  }

  // Not owned here: CCampaigns::Instance().Clear() drops the campaigns between rounds, and the
  // next ShowLevel sets this again.
  q5::le::CCampaign* campaign = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Dialogs

TEST_F(EditFlows, TheSelectionPicksTheDialogAndAGroupAmongOtherObjectsOpensNothing) {
  ShowLevel();
  Select({Control(L"b1"), Control(L"b2"), Control(L"i1")});
  window->OnChildAction(L"control_double_click", SelectTool());
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_object_edit"});
  Select({Control(L"b1"), Control(L"b2"), Control(L"i1"), Control(L"g")});
  // Cleared after the selection and right before the command, so that the list holds only what the
  // command opened. Without clearing, ids add up, as the later checks with two entries use on
  // purpose.
  messages.clear();
  window->EditSelectedObjects();
  EXPECT_TRUE(messages.empty());
  Select({Control(L"g")});
  window->EditSelectedObjects();
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_group_edit"});
  // A layer node first, objects after it: mixed, single objects: the object dialog.
  messages.clear();
  Select({LayerNamed(L"A"), Control(L"i2")});
  window->EditSelectedObjects();
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_object_edit"});
  // Bricks alone, an image alone, a light alone, a special object alone: their own dialogs.
  messages.clear();
  Select({Control(L"b1"), Control(L"b2")});
  window->EditSelectedObjects();
  Select({Control(L"i1")});
  window->EditSelectedObjects();
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_brick_edit", L"dialog_image_edit"}));
  q5::le::CSpecialObject specialRecord;
  specialRecord.SetTemplate(L"demo_transformer");
  // Both controls are made before the list is cleared, so the two entries expected below come from
  // the edit commands alone.
  CControl* special = window->CreateControlAt(specialRecord, Vec(300, 300));
  CControl* light = window->CreateControlAt(q5::le::Light(), Vec(320, 300));
  ASSERT_TRUE(special && light);
  messages.clear();
  Select({light});
  window->EditSelectedObjects();
  Select({special});
  window->EditSelectedObjects();
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_light_edit", L"dialog_special_object_edit"}));
  // A layer alone is no object selection.
  messages.clear();
  Select({LayerNamed(L"B")});
  window->EditSelectedObjects();
  EXPECT_TRUE(messages.empty());
}

TEST_F(EditFlows, OkShowsTheNewIdAndRecordsTheFrameWhileCancelLeavesEverything) {
  ShowLevel();
  ShowTimeLine(true);
  SetFrame(30);
  // Despite its name, the variable holds the group g, so the object under edit is a group on layer
  // A.
  CControl* image = Control(L"g");
  Select({image});
  CLayer* layer = LayerNamed(L"A");
  ASSERT_TRUE(layer->GetFrames().empty());
  const auto edit = [&](const wchar_t* id, const wchar_t* button) {
    // The hook is set before the double click because the dialog runs its own loop inside that
    // call; the hook types and presses the button from within it. It is stored beyond this call of
    // edit, so id and button are captured by value.
    host.onLoop = [this, id, button] {
      auto* dialog = dynamic_cast<wz::gui::CWindow*>(wz::test::Innermost(window.get()));
      ASSERT_NE(dialog, nullptr);
      auto* field = dynamic_cast<wz::gui::CEditWidget*>(dialog->GetWidget(L"edit_id", true));
      ASSERT_NE(field, nullptr);
      wz::test::TypeInto(*dialog, *field, id);
      wz::test::PressButton(*dialog, button);
    };
    window->OnChildAction(L"control_double_click", SelectTool());
  };
  // Cancel has to be tried first: OK changes the id and adds key frames, after which the checks
  // for an untouched layer could no longer hold.
  edit(L"renamed", L"cancel");
  EXPECT_EQ(image->GetId(), L"g");
  EXPECT_EQ(image->GetTreeNode()->GetText(), L"g");
  EXPECT_TRUE(layer->GetFrames().empty()) << "a cancelled dialog records nothing";
  edit(L"renamed", L"ok");
  EXPECT_EQ(image->GetId(), L"renamed");
  EXPECT_EQ(image->GetTreeNode()->GetText(), L"renamed");
  // The layer had no key frames, so recording at 30 also creates one at 0, and the bar shows two
  // key points.
  EXPECT_EQ(Frames(*layer), (std::vector<int>{0, 30}));
  ASSERT_NE(Bar(0), nullptr);
  EXPECT_EQ(Bar(0)->EnumKeyPoints(), 2u) << "the time line shows the recorded frames";
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST_F(EditFlows, EvenDistributionSpacesTheFollowersFromTheStart) {
  ShowLevel({L"f1", L"f2", L"f3"});
  ASSERT_NEAR(Path(L"track")->GetPath().GetTotalLength(), 300.0f, 0.5f);
  // The spacing is the length divided by the number of followers, 300 / 3 = 100, so the first
  // stands at the start and none at the end point 300.
  window->DistributeAlongPath(Path(L"track"), false);
  // In the layer's order: 0, 100, 200.
  std::vector<float> xs;
  for (const q5::le::CControlPtrT& control : *LayerNamed(L"B"))
    if (control->GetPath()) xs.push_back(control->GetPosition().X);
  // i2 shares the layer but has no path, so the filter leaves exactly the three followers.
  ASSERT_EQ(xs.size(), 3u);
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], 100.0f * static_cast<float>(i), 0.5f) << i;
  // One follower of the other path goes to its start; with even distribution off nothing moves.
  q5::CPathEditorPtrT free(Path(L"free"));
  CControl* single = Control(L"f2");
  // f2 leaves track and becomes the only follower of free. Its position (150, 0) lies on that
  // path, so snapping has nothing to correct, and only a respacing can take it to 0.
  single->SetPath(free);
  single->SetSnap(true);
  single->SetPosition(150, 0);
  window->DistributeAllPaths();
  EXPECT_NEAR(single->GetPosition().X, 150.0f, 0.5f);
  free->GetPath().SetEvenDistribution(true);
  window->DistributeAllPaths();
  EXPECT_NEAR(single->GetPosition().X, 0.0f, 0.5f);
  // With false, degrees become radians; with true, radians become degrees. The exact value is
  // 1.570796, about 0.000096 above the number given, so the tolerance of 0.0001 leaves almost no
  // room.
  EXPECT_NEAR(q5::le::ConvertAngle(90.0f, false), 1.5707f, 1e-4f);
  EXPECT_NEAR(q5::le::ConvertAngle(q5::le::ConvertAngle(90.0f, false), true), 90.0f, 1e-3f);
}

TEST_F(EditFlows, ThePathDialogRespacesWhenEvenDistributionTurnsOnButNotForARename) {
  ShowLevel({L"f1", L"f2"});
  q5::CPathEditor* track = Path(L"track");
  // Switched off so that ticking the box later is a real change. The positions 250 and 260 are far
  // from the even places 0 and 150, so a respacing cannot be missed.
  track->GetPath().SetEvenDistribution(false);
  Control(L"f1")->SetPosition(250, 0);
  Control(L"f2")->SetPosition(260, 0);
  const auto dialog = [&](const wchar_t* name, bool tickEven) {
    // Set before the double click, as the dialog is handled while that call is still running. The
    // name and the tick are captured by value because the hook outlives this lambda's parameters.
    host.onLoop = [this, name, tickEven] {
      auto* dialog = dynamic_cast<wz::gui::CWindow*>(wz::test::Innermost(window.get()));
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(dialog->GetId(), L"dialog_path_edit");
      auto* field = dynamic_cast<wz::gui::CEditWidget*>(dialog->GetWidget(L"edit_path_name", true));
      ASSERT_NE(field, nullptr);
      wz::test::TypeInto(*dialog, *field, name);
      if (tickEven) {
        auto* even = dynamic_cast<wz::gui::CCheckboxWidget*>(dialog->GetWidget(L"check_even_distribution", true));
        ASSERT_NE(even, nullptr);
        even->Check(true, true);
      }
      wz::test::PressButton(*dialog, L"ok");
    };
    // A double click on the path's node.
    window->GetLayers().OnTreeEvent(window->GetObjectTree(), wz::gui::CTreeWidget::EventTextDoubleClick, NodeOf(track),
                                    nullptr);
  };
  dialog(L"renamed", false);
  EXPECT_EQ(NodeOf(track)->GetText(), L"renamed");
  EXPECT_NEAR(Control(L"f1")->GetPosition().X, 250.0f, 0.5f) << "a rename alone does not respace";
  // The name is the same as before, so the tick is the only difference from the first round. Two
  // followers on 300 give a step of 150: f1 goes to 0 and f2 to 150.
  dialog(L"renamed", true);
  EXPECT_TRUE(track->GetPath().IsEvenDistribution());
  EXPECT_NEAR(Control(L"f1")->GetPosition().X, 0.0f, 0.5f);
  EXPECT_NEAR(Control(L"f2")->GetPosition().X, 150.0f, 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Deletion

TEST_F(EditFlows, DeletingALayerWithSomeOfItsObjectsAndAPathFreesEverythingInOrder) {
  ShowLevel({L"f1"});
  q5::CPathEditorPtrT track(Path(L"track"));
  // b1 and m1 are selected themselves and also lie inside the selected layer A, m1 one level
  // deeper in g. The deletion reaches them by two routes and must still free each one once.
  Select({Control(L"b1"), Control(L"m1"), LayerNamed(L"A"), track.get()});
  window->DeleteSelected();
  EXPECT_EQ(Rows(Root(q5::le::NodeLayersRoot)), L"B [i2 f1]");
  EXPECT_EQ(window->GetLayers().GetLayers().size(), 1u);
  EXPECT_EQ(Control(L"b1"), nullptr);
  EXPECT_EQ(Control(L"g"), nullptr);
  EXPECT_EQ(Rows(Root(q5::le::NodePathsRoot)), L"free");
  EXPECT_EQ(window->GetPathEditorControl()->FindPath(L"track"), nullptr);
  // f1 is in layer B and survives, so it has to let go of the deleted path and stop snapping to
  // it.
  EXPECT_EQ(Control(L"f1")->GetPath(), nullptr);
  EXPECT_FALSE(Control(L"f1")->IsSnap());
  ASSERT_EQ(window->GetSelections().size(), 1u);
  EXPECT_TRUE(window->GetSelections()[0]->GetControls().empty()) << "the saved selection lost b1 and i1";
}

TEST_F(EditFlows, ADeletedLayersControlsLeaveSavedSelectionsAndTheSelectTool) {
  ShowLevel();
  SelectTool()->AddToSelection(Control(L"b1"));
  SelectTool()->AddToSelection(Control(L"i1"));
  Select({LayerNamed(L"A")});
  // The select tool keeps its own selection while the layer goes.
  SelectTool()->AddToSelection(Control(L"b1"));
  window->DeleteSelected();
  EXPECT_TRUE(SelectTool()->GetSelection().empty());
  ASSERT_EQ(window->GetSelections().size(), 1u);
  q5::le::CSelection& pick = *window->GetSelections()[0];
  EXPECT_TRUE(pick.GetControls().empty());
  // Using the emptied selection and syncing the tree afterwards would reach deleted controls if
  // either still held a pointer to them; the tree must show only layer B.
  pick.Select();
  SelectTool()->SyncTreeSelection(window->GetObjectTree(), false);
  EXPECT_EQ(Rows(Root(q5::le::NodeLayersRoot)), L"B [i2]");
  // Deleting the saved selection itself.
  Select({&pick});
  window->DeleteSelected();
  EXPECT_TRUE(window->GetSelections().empty());
  EXPECT_EQ(Rows(Root(q5::le::NodeSelectionsRoot)), L"");
}

// ---------------------------------------------------------------------------------------------
// Key frames

TEST_F(EditFlows, InsertingAKeyFrameOnAnEmptyBarAddsOneAtZero) {
  ShowLevel();
  Select({Control(L"i2")});
  CLayer* layer = LayerNamed(L"B");
  // Hidden: the buttons do nothing.
  SetFrame(12);
  for (const wchar_t* button : {L"insert_keyframe", L"delete_keyframe", L"create_motion_tween"}) Press(button);
  EXPECT_TRUE(layer->GetFrames().empty());
  ShowTimeLine(true);
  TweenCheck(true);
  SetFrame(12);
  Press(L"insert_keyframe");
  EXPECT_EQ(Frames(*layer), (std::vector<int>{0, 12}));
  // The tick goes to key frame 0, since that one begins the stretch up to 12. The last key frame
  // has no stretch after it and stays false.
  EXPECT_EQ(Tweens(*layer), (std::vector<bool>{true, false}));
  ASSERT_NE(Bar(0), nullptr);
  const auto& points = Bar(0)->GetKeyPoints();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0]->GetFrame(), 0);
  EXPECT_TRUE(points[0]->IsLock());
  EXPECT_TRUE(points[0]->IsInterpolate());
  EXPECT_EQ(points[1]->GetFrame(), 12);
  EXPECT_FALSE(points[1]->IsInterpolate());
  // Deleting one of two deletes both.
  points[1]->SetSelected(true, true);
  Press(L"delete_keyframe");
  EXPECT_TRUE(layer->GetFrames().empty());
  EXPECT_EQ(Bar(0)->EnumKeyPoints(), 0u);
  // At frame 0: one locked key point.
  SetFrame(0);
  Press(L"insert_keyframe");
  EXPECT_EQ(Frames(*layer), (std::vector<int>{0}));
  ASSERT_EQ(Bar(0)->EnumKeyPoints(), 1u);
  EXPECT_TRUE(Bar(0)->GetKeyPoints()[0]->IsLock());
}

TEST_F(EditFlows, BehavioursGoToEveryBarAndHidingPutsEveryLayerAtTimeZero) {
  ShowLevel();
  ShowTimeLine(true);
  Select({Control(L"i1"), Control(L"i2")});
  // One bar per layer, not per control: i1 brings layer A and i2 brings layer B.
  ASSERT_EQ(window->GetTimeLine()->GetAnimationBars().size(), 2u);
  wz::gui::CComboBoxWidget* combo = window->GetAnimBehaviorCombo();
  combo->SelectLine(2, true);
  EXPECT_EQ(LayerNamed(L"A")->GetAnimationBehavior(), 2);
  EXPECT_EQ(LayerNamed(L"B")->GetAnimationBehavior(), 2);
  // Set on the layer directly, past the combo box, so the window must be refreshed before the box
  // can show that the layers disagree.
  LayerNamed(L"B")->SetAnimationBehavior(1);
  window->RefreshTimeLine();
  EXPECT_EQ(combo->GetSelectedLine(), -1) << "layers with different behaviours";
  // i2 recorded at frame 0, then moved 100 right at frame 10.
  CControl* image = Control(L"i2");
  window->ControlsModified({image});
  SetFrame(10);
  // Key frame 0 already exists when the box is ticked; recording at 10 then makes the stretch
  // before it interpolate. At frame 5 the x is 100 + (200 - 100) * 5 / 10 = 150.
  TweenCheck(true);
  image->SetPosition(200, 100);
  window->ControlsModified({image});
  SetFrame(5);
  EXPECT_NEAR(image->GetPosition().X, 150.0f, 0.5f) << "the time line applies the time to the layers";
  window->OnChildAction(L"timeline_close", window->GetTimeLine());
  EXPECT_NEAR(image->GetPosition().X, 100.0f, 0.5f);
  EXPECT_TRUE(window->GetTimeLine()->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  EXPECT_EQ(combo->GetSelectedLine(), -1);
  EXPECT_TRUE(combo->GetFlags() & wz::gui::CBaseWidget::FlagDisabled);
  // Nothing selected: an empty time line.
  Select({});
  EXPECT_TRUE(window->GetTimeLine()->GetAnimationBars().empty());
}

TEST_F(EditFlows, AMovedControlIsRecordedAtTheCurrentFrame) {
  struct Case {
    int frame;
    bool tween;
    std::vector<int> frames;
    std::vector<bool> tweens;
  };
  // At frame 0 no earlier key frame exists to carry the tick, so the flag is false even with the
  // box on. At 30 the tick lands on key frame 0, giving {true, false}, or {false, false} with the
  // box off.
  for (const Case& c : {Case{0, true, {0}, {false}}, Case{30, true, {0, 30}, {true, false}},
                        Case{30, false, {0, 30}, {false, false}}}) {
    ShowLevel();
    ShowTimeLine(true);
    TweenCheck(c.tween);
    Select({Control(L"i2")});
    SetFrame(c.frame);
    Control(L"i2")->SetPosition(150, 100);
    window->OnChildAction(L"controls_modified", SelectTool());
    CLayer* layer = LayerNamed(L"B");
    EXPECT_EQ(Frames(*layer), c.frames) << c.frame;
    EXPECT_EQ(Tweens(*layer), c.tweens) << c.frame;
    // The time line shows a key point per key frame; the one at frame 0 cannot be dragged away.
    const auto onlyFrameZeroLocked = [&] {
      ASSERT_NE(Bar(0), nullptr);
      const auto& points = Bar(0)->GetKeyPoints();
      ASSERT_EQ(points.size(), c.frames.size()) << c.frame;
      for (const auto& point : points) EXPECT_EQ(point->IsLock(), point->GetFrame() == 0) << point->GetFrame();
    };
    onlyFrameZeroLocked();
    // Again at the same frame: only re-recorded, flags kept.
    TweenCheck(!c.tween);
    Control(L"i2")->SetPosition(170, 100);
    window->ControlsModified({Control(L"i2")});
    EXPECT_EQ(Frames(*layer), c.frames);
    EXPECT_EQ(Tweens(*layer), c.tweens);
    onlyFrameZeroLocked();
    // Going to frame 0 and back to 30 makes the position come from the stored key frame, not from
    // what SetPosition left in the control.
    window->GetTimeLine()->SetCurrentFrame(0, true);
    window->GetTimeLine()->SetCurrentFrame(c.frame, true);
    EXPECT_NEAR(Control(L"i2")->GetPosition().X, 170.0f, 0.5f);
    // The window goes before the campaigns whose level it shows. With the list empty again, the
    // next round's campaign is number 0, the one ShowLevel picks.
    window.reset();
    q5::le::CCampaigns::Instance().Clear();
  }
}

// A layer's first key frame after frame 0 comes with key frame 0 holding the look from before the
// change, through both recording routes: the tool's "controls_modified" and ControlsModified. A
// layer that lost its key frames starts from its look then; a control added since from its own.
TEST_F(EditFlows, AFirstKeyFrameAfterFrameZeroStartsFromTheLookBeforeTheChange) {
  for (const bool throughTool : {true, false}) {
    SCOPED_TRACE(throughTool ? "controls_modified" : "ControlsModified");
    ShowLevel();
    ShowTimeLine(true);
    TweenCheck(true);
    CControl* image = Control(L"i2");
    Select({image});
    // Copied before the move, as the expected look at frame 0. For i2 x is 100, so the checks
    // expect 200 at frame 30 and 150 at frame 15.
    const Vec start = image->GetPosition();
    const auto record = [&] {
      if (throughTool)
        window->OnChildAction(L"controls_modified", SelectTool());
      else
        window->ControlsModified({image});
    };
    SetFrame(30);
    image->SetPosition(start.X + 100, start.Y);
    record();
    CLayer* layer = LayerNamed(L"B");
    EXPECT_EQ(Frames(*layer), (std::vector<int>{0, 30}));
    EXPECT_EQ(Tweens(*layer), (std::vector<bool>{true, false}));
    EXPECT_EQ(image->GetPosition().X, start.X + 100) << "the control keeps its new look";
    SetFrame(15);
    EXPECT_NEAR(image->GetPosition().X, start.X + 50, 0.5f);
    SetFrame(0);
    EXPECT_NEAR(image->GetPosition().X, start.X, 0.5f);

    // Both key frames deleted (selecting the key point at 30 puts the time line there): the next
    // first key frame, at 20, starts from the look then, and a control added to the layer since
    // starts from its own look.
    Bar(0)->GetKeyPoints()[1]->SetSelected(true, true);
    Press(L"delete_keyframe");
    ASSERT_TRUE(layer->GetFrames().empty());
    const float left = image->GetPosition().X;
    EXPECT_NEAR(left, start.X + 100, 0.5f);
    // The clone belongs to no layer until InsertControl, which comes after the key frames were
    // deleted, so the layer has no earlier look for it.
    q5::le::CControlPtrT added = image->Clone(nullptr);
    added->SetPosition(400, 300);
    layer->InsertControl(added, nullptr);
    SetFrame(20);
    image->SetPosition(left + 60, start.Y);
    added->SetPosition(460, 300);
    record();
    EXPECT_EQ(Frames(*layer), (std::vector<int>{0, 20}));
    SetFrame(0);
    EXPECT_NEAR(image->GetPosition().X, left, 0.5f);
    // The clone went in at 400 and was moved to 460 before recording, and 460 is what frame 0
    // shows: its look at recording time. The image, known to the layer before, goes back to 200
    // instead.
    EXPECT_NEAR(added->GetPosition().X, 460.0f, 0.5f);
    SetFrame(20);
    EXPECT_NEAR(image->GetPosition().X, left + 60, 0.5f);
    // The local pointer lives until the end of the round, longer than the window, so the clone is
    // taken out of the layer first.
    layer->RemoveControl(added.get());
    window.reset();
    q5::le::CCampaigns::Instance().Clear();
  }
}

TEST_F(EditFlows, AGroupMemberAddsNoKeyFrameButItsGroupIsRecordedAgain) {
  ShowLevel();
  ShowTimeLine(true);
  SetFrame(30);
  CControl* member = Control(L"m1");
  auto* group = dynamic_cast<q5::le::CGroupControl*>(Control(L"g"));
  ASSERT_NE(group, nullptr);
  ASSERT_FALSE(member->IsAnimatable());
  member->SetPosition(member->GetPosition().X + 40, member->GetPosition().Y);
  window->ControlsModified({member});
  EXPECT_TRUE(LayerNamed(L"A")->GetFrames().empty());
  // Read after the move of 40. If the group still held the old placement, moving it by 10 would
  // put the member at its first x plus 10; with the new one it ends at plus 50.
  const float before = member->GetPosition().X;
  group->SetPosition(group->GetPosition().X + 10, group->GetPosition().Y);
  EXPECT_NEAR(member->GetPosition().X, before + 10, 0.5f) << "the recorded placement follows the group";
}

}  // namespace

namespace {

TEST_F(EditFlows, TheBatchToolRecordsTheControlsItMovedAtTheCurrentFrame) {
  ShowLevel({L"f1"});
  ShowTimeLine(true);
  SetFrame(20);
  CControl* follower = Control(L"f1");
  window->SelectTool(Window::ToolBatchMoving);
  auto& tool = *window->GetTools().at(Window::ToolBatchMoving);
  // Mouse positions count from the view, so the offset is added to the control's level position
  // before rounding down to whole pixels.
  const Vec offset = window->GetViewOffset();
  const wz::misc::Vector<int> at(static_cast<int>(follower->GetPosition().X + offset.X),
                                 static_cast<int>(follower->GetPosition().Y + offset.Y));
  // Nothing was selected beforehand: the press on f1 alone gives the tool the control that the
  // release then records, with key frame 0 added as for other first recordings.
  tool.OnMouseDown(at, wz::gui::CBaseWidget::LeftButton, 0, false);
  tool.OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, 0, false);
  EXPECT_EQ(Frames(*LayerNamed(L"B")), (std::vector<int>{0, 20})) << "a release without a move still records";
  // A release with no drag records nothing more.
  SetFrame(40);
  // There is no press before this release, so the tool has nothing in hand and frame 40 gets no
  // key frame.
  tool.OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, 0, false);
  EXPECT_EQ(Frames(*LayerNamed(L"B")), (std::vector<int>{0, 20}));
}

}  // namespace
