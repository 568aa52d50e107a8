// The level editor's select-control tool driven through the main window's widget tree: clicks,
// toggles, groups, the rubber band, Alt-drag and numpad-plus copies, the frame around one or
// several controls, arrow nudges and Control+H, T and M, the size limit of a transform, and the
// tool letting go of controls that leave the level.
#include <gtest/gtest.h>

#include <cmath>

#include "editors/level/objects/GroupControl.h"
#include "editors/level/objects/LightControl.h"
#include "tests/editors/level/ToolRig.h"

namespace {

using q5::le::CControl;

// The tests press, move and release at level positions through the window, then read back the
// tool's selection, the controls' positions and the recorded actions. Records have to be filled
// before the level is opened, so tests that need other objects fill their own and call Open
// themselves.
class SelectControlTool : public wz::test::ToolRig {
 protected:
  // Three bricks in a row and a group of two static bricks away from its own icon.
  void OpenRow() {
    // Positions are centres, so the bricks cover x 80..120, 180..220 and 280..320 with gaps
    // between them. The point (20, 20) hits none of them and serves as empty ground.
    LayerRecord().bricks = {MakeBrick(L"brick 1", 100, 100, 40, 20, 1), MakeBrick(L"brick 2", 200, 140, 40, 20, 2),
                            MakeBrick(L"brick 3", 300, 100, 40, 20, 3)};
    q5::le::ObjectGroup group;
    group.Id = L"group 1";
    // The icon covers 385..415 both ways, while the members start at x 480, so a click on a member
    // cannot land on the group itself.
    group.Pos = Vec(400, 400);
    group.Size = Vec(30, 30);
    group.layer = 4;
    group.bricks = {MakeBrick(L"member 1", 500, 300, 40, 20, 1), MakeBrick(L"member 2", 560, 300, 40, 20, 2)};
    for (q5::le::Brick& member : group.bricks) member.PhysicalState = 4;
    LayerRecord().groups = {group};
    Open();
  }
  // Looks the control up again on each call, so the result reflects the latest input.
  Vec Pos(const std::wstring& id) { return Control(id).GetPosition(); }
};

TEST_F(SelectControlTool, EmptyGroundClearsAndStartsABandThatSelectsOnlyOnMoves) {
  OpenRow();
  Click(Vec(100, 100));
  // The rest of the test clears this selection, so it stops here if there is none.
  ASSERT_EQ(SelectedIds(), L"brick 1");
  EXPECT_TRUE(Control(L"brick 1").IsSelected());
  EXPECT_FALSE(Select().GetFrame()->GetFlags() & CBaseWidget::FlagHidden);

  // The selection is dropped on the press, before any release, and the press counts as handled.
  EXPECT_TRUE(Press(Vec(20, 20)));
  EXPECT_TRUE(Select().IsBandActive());
  EXPECT_EQ(SelectedIds(), L"");
  EXPECT_FALSE(Control(L"brick 1").IsSelected());
  EXPECT_TRUE(Select().GetFrame()->GetFlags() & CBaseWidget::FlagHidden);
  // No move came between press and release, so the band closes without having picked anything.
  Release(Vec(20, 20));
  EXPECT_FALSE(Select().IsBandActive());
  EXPECT_EQ(SelectedIds(), L"");

  // A band over the first two bricks selects them when it moves, and keeps them on release.
  Press(Vec(20, 20));
  // The band spans 20..230 by 20..160: it encloses bricks 1 and 2 (right edge 220, bottom 150) and
  // stops short of brick 3 at x 280.
  Move(Vec(230, 160));
  EXPECT_TRUE(Control(L"brick 2").IsSelected());
  // While the button is held, the band keeps its own set, which becomes the selection on release.
  EXPECT_EQ(Select().GetBandSelection().size(), 2u);
  Release(Vec(230, 160));
  EXPECT_EQ(SelectedIds(), L"brick 1, brick 2");
  EXPECT_FALSE(Select().GetFrame()->GetFlags() & CBaseWidget::FlagHidden);
  // The tree shows the tool's selection.
  EXPECT_TRUE(Control(L"brick 1").GetTreeNode()->ReadFlag(CNode::FlagSelected));
  EXPECT_GT(recording->Count(L"selection_changed", L"select_control"), 0);
}

TEST_F(SelectControlTool, ShiftOrControlTogglesWithoutGroupAndWithoutDrag) {
  OpenRow();
  for (int toggle : {kShift, kControl}) {
    // A plain click replaces the selection, which gives both modifiers the same start; the click
    // on empty ground at the end of the loop clears what the round left.
    Click(Vec(100, 100));
    Click(Vec(200, 140), toggle);
    EXPECT_EQ(SelectedIds(), L"brick 1, brick 2") << toggle;
    Click(Vec(100, 100), toggle);
    EXPECT_EQ(SelectedIds(), L"brick 2") << toggle;
    EXPECT_FALSE(Control(L"brick 1").IsSelected());

    // On an unselected grouped control: only that control, and no drag follows.
    Press(Vec(500, 300), toggle);
    Move(Vec(520, 330), toggle);
    Release(Vec(520, 330), toggle);
    EXPECT_EQ(SelectedIds(), L"brick 2, member 1") << toggle;
    // A drag would have carried the member by (20, 30) to (520, 330).
    EXPECT_EQ(Pos(L"member 1"), Vec(500, 300));
    Click(Vec(20, 20));
  }
}

TEST_F(SelectControlTool, APlainClickOnAGroupedControlSelectsEveryMemberButNotTheGroup) {
  OpenRow();
  Click(Vec(560, 300));
  EXPECT_EQ(SelectedIds(), L"member 1, member 2");
  EXPECT_FALSE(Control(L"group 1").IsSelected());
  // A band over a member does the same.
  Press(Vec(480, 280));
  // The band ends at x 510, so it covers part of member 1 (480..520) and does not reach member 2,
  // which starts at 540. Partial overlap is enough, and member 2 joins through the group.
  Move(Vec(510, 310));
  Release(Vec(510, 310));
  EXPECT_EQ(SelectedIds(), L"member 1, member 2");
  EXPECT_FALSE(Control(L"group 1").IsSelected());
}

TEST_F(SelectControlTool, ADragMovesTheSelectionAndAltDragMovesCopies) {
  OpenRow();
  // Drag sends two moves, to x 125 and then 150. The brick must end 50 to the right, not 75, so
  // the offsets of successive moves must not add up from the press point.
  Drag(Vec(100, 100), Vec(150, 100));
  EXPECT_EQ(Pos(L"brick 1"), Vec(150, 100));
  EXPECT_GT(recording->Count(L"controls_modified", L"select_control"), 0);

  // The original stays put while the copy takes the offset of 60 down and replaces it as the
  // selection.
  Drag(Vec(300, 100), Vec(300, 160), kAlt);
  EXPECT_EQ(Pos(L"brick 3"), Vec(300, 100));
  EXPECT_EQ(Pos(L"brick 3 copy(1)"), Vec(300, 160));
  EXPECT_EQ(SelectedIds(), L"brick 3 copy(1)");
  EXPECT_FALSE(Control(L"brick 3").IsSelected());

  // Alt-click without a move copies nothing.
  Click(Vec(200, 140), kAlt);
  EXPECT_EQ(window->GetLayers().FindControlById(L"brick 2 copy(1)"), nullptr);
  // The Alt press must not leave copying armed after the release.
  EXPECT_FALSE(Select().IsDuplicateOnDrag());
}

TEST_F(SelectControlTool, NumpadPlusDuplicatesInPlaceAndIsNotHandled) {
  OpenRow();
  Click(Vec(100, 100));
  Click(Vec(300, 100), kShift);
  Key(107);
  EXPECT_EQ(Pos(L"brick 1 copy(1)"), Vec(100, 100));
  EXPECT_EQ(Pos(L"brick 3 copy(1)"), Vec(300, 100));
  EXPECT_EQ(SelectedIds(), L"brick 1 copy(1), brick 3 copy(1)");
  // The direct call still duplicates although it returns false. The selected "brick 1 copy(1)"
  // yields "brick 1 copy(2)", so the number is raised rather than a second suffix added.
  EXPECT_FALSE(Select().OnKeyDown(107, 0, 0, true));
  EXPECT_NE(window->GetLayers().FindControlById(L"brick 1 copy(2)"), nullptr);
  // Groups are not copied; their members are.
  Click(Vec(500, 300));
  Key(107);
  EXPECT_EQ(window->GetLayers().FindControlById(L"group 1 copy(1)"), nullptr);
  EXPECT_EQ(SelectedIds(), L"member 1 copy(1), member 2 copy(1)");
}

TEST_F(SelectControlTool, ArrowsNudgeTheSelectionByOneUnitAndReportIt) {
  OpenRow();
  EXPECT_FALSE(Select().OnKeyDown(38, 0, 0, true));  // nothing selected: the frame is hidden
  Click(Vec(100, 100));
  const struct {
    int key;
    Vec move;
  } cases[] = {{38, Vec(0, -1)}, {40, Vec(0, 1)}, {37, Vec(-1, 0)}, {39, Vec(1, 0)}};
  // The steps build on one another: up and down cancel out, as do left and right, so the brick
  // ends at (100, 100) again.
  for (const auto& c : cases) {
    const Vec before = Pos(L"brick 1");
    // Clearing first lets the count of exactly one belong to this key alone.
    recording->actions.clear();
    Key(c.key);
    EXPECT_EQ(Pos(L"brick 1"), before + c.move) << c.key;
    EXPECT_EQ(recording->Count(L"controls_modified", L"select_control"), 1) << c.key;
  }
  // The same call that was refused without a selection is now handled.
  EXPECT_TRUE(Select().OnKeyDown(39, 0, 0, true));
}

TEST_F(SelectControlTool, ControlHAndTAlignAndWithAltDistributeOnlyFromThree) {
  OpenRow();
  Click(Vec(100, 100));
  EXPECT_FALSE(Select().OnKeyDown(72, kControl, 0, true));  // one control: nothing
  EXPECT_FALSE(Select().OnKeyDown(84, kControl, 0, true));
  EXPECT_FALSE(Select().OnKeyDown(77, kControl, 0, true));

  // The two bricks span 80..220 by 90..150, so the frame centre is (150, 120).
  Click(Vec(200, 140), kShift);
  Key(72, kControl | kAlt);  // two: aligned in a row through the frame centre, not distributed
  EXPECT_EQ(Pos(L"brick 1"), Vec(100, 120));
  EXPECT_EQ(Pos(L"brick 2"), Vec(200, 120));

  Key(84, kControl);  // a column through the centre
  EXPECT_EQ(Pos(L"brick 1"), Vec(150, 120));
  EXPECT_EQ(Pos(L"brick 2"), Vec(150, 120));

  // Both bricks now lie on the same spot and could not be clicked apart. SetPosition bypasses the
  // tool, so the selection is dropped first and rebuilt afterwards, which measures the frame from
  // the new places.
  Click(Vec(20, 20));
  Control(L"brick 1").SetPosition(100, 100);
  Control(L"brick 2").SetPosition(130, 140);
  Click(Vec(100, 100));
  Click(Vec(130, 140), kShift);
  Click(Vec(300, 100), kShift);
  ASSERT_EQ(SelectedIds(), L"brick 1, brick 2, brick 3");
  Key(72, kControl | kAlt);
  // Frame 80..320 x 90..150: the row at y 120, the middle one halfway between the outer ones.
  EXPECT_EQ(Pos(L"brick 1"), Vec(100, 120));
  // Brick 2 moves from x 130 to (100 + 300) / 2 = 200.
  EXPECT_EQ(Pos(L"brick 2"), Vec(200, 120));
  EXPECT_EQ(Pos(L"brick 3"), Vec(300, 120));
}

TEST_F(SelectControlTool, ControlMMirrorsAcrossTheFrameCentreAndAltMVertically) {
  LayerRecord().bricks = {MakeBrick(L"brick 1", 100, 100, 40, 20, 1), MakeBrick(L"brick 2", 200, 140, 40, 20, 2)};
  LayerRecord().bricks[1].Angle = 0.5f;
  Open();
  Click(Vec(100, 100));
  Click(Vec(200, 140), kShift);
  // Read before the keys change anything. Brick 2 is turned, so the bounds are not round numbers
  // and the centre comes from the frame.
  const wz::misc::Rect<float> frame = Select().GetFrame()->GetFrameRect();
  const float cx = frame.X + frame.Width / 2, cy = frame.Y + frame.Height / 2;
  Key(77, kControl);
  // Mirroring maps x to 2 * cx - x, and the angle changes sign.
  EXPECT_FLOAT_EQ(Pos(L"brick 1").X, 2 * cx - 100);
  EXPECT_FLOAT_EQ(Pos(L"brick 2").X, 2 * cx - 200);
  EXPECT_FLOAT_EQ(Pos(L"brick 2").Y, 140);
  EXPECT_FLOAT_EQ(Control(L"brick 2").GetAngle(), -0.5f);

  Key(77, kControl | kAlt);
  // The first mirroring kept the vertical extent, so cy still holds.
  EXPECT_FLOAT_EQ(Pos(L"brick 1").Y, 2 * cy - 100);
  EXPECT_FLOAT_EQ(Pos(L"brick 2").Y, 2 * cy - 140);
  // The angle becomes 3.1415 minus the old one: 0 gives 3.1415 and -0.5 gives 3.6415. The
  // comparison is tight enough that a more precise pi would fail it.
  EXPECT_FLOAT_EQ(Control(L"brick 1").GetAngle(), 3.1415f);
  EXPECT_FLOAT_EQ(Control(L"brick 2").GetAngle(), 3.1415f + 0.5f);
}

TEST_F(SelectControlTool, TheFrameFollowsOneControlsKindOrBoundsSeveral) {
  LayerRecord().bricks = {MakeBrick(L"brick 1", 100, 100, 40, 20, 1), MakeBrick(L"brick 2", 200, 140, 40, 20, 2)};
  LayerRecord().bricks[0].Angle = 0.25f;
  q5::le::Light light;
  light.Id = L"light 1";
  light.Pos = Vec(400, 400);
  light.Size = Vec(60, 60);
  light.layer = 3;
  LayerRecord().lights = {light};
  Open();
  q5::CFreeTransformWidget& frame = *Select().GetFrame();

  Click(Vec(100, 100));
  EXPECT_FLOAT_EQ(frame.GetAngle(), 0.25f);
  // A single control gives the frame its own size and angle; a bounding box around the turned
  // brick would be wider than 40.
  EXPECT_FLOAT_EQ(frame.GetFrameRect().Width, 40.0f);
  EXPECT_FLOAT_EQ(frame.GetFrameRect().X + 20.0f, 100.0f);
  EXPECT_TRUE(frame.IsResizable());
  EXPECT_FALSE(frame.GetTransformPoint(0)->GetFlags() & CBaseWidget::FlagHidden);

  Click(Vec(400, 400));
  const CControl& lamp = Control(L"light 1");
  EXPECT_EQ(frame.IsResizable(), lamp.IsResizable());
  EXPECT_FALSE(frame.IsResizable());
  EXPECT_TRUE(frame.GetTransformPoint(0)->GetFlags() & CBaseWidget::FlagHidden);

  Click(Vec(20, 20));
  Click(Vec(200, 140));
  Click(Vec(400, 400), kShift);
  const wz::misc::Rect<float> box = frame.GetFrameRect();
  const wz::misc::Rect<float> lampBox = lamp.GetCorners().GetBoundingRect();
  // Brick 2 gives the left and top edges, 200 - 20 and 140 - 10; the light gives the right edge
  // through its corners.
  EXPECT_FLOAT_EQ(box.X, 180.0f);
  EXPECT_FLOAT_EQ(box.Y, 130.0f);
  EXPECT_FLOAT_EQ(box.X + box.Width, lampBox.X + lampBox.Width);
  EXPECT_FLOAT_EQ(frame.GetAngle(), 0.0f);
  // Several controls make the frame resizable even with a light among them, yet this handle stays
  // hidden, so the two states are separate.
  EXPECT_TRUE(frame.IsResizable());
  EXPECT_TRUE(frame.GetTransformPoint(0)->GetFlags() & CBaseWidget::FlagHidden);
}

TEST_F(SelectControlTool, ATransformThatMakesOneControlTooLargeIsRefusedWhole) {
  LayerRecord().bricks = {MakeBrick(L"small", 100, 100, 40, 20, 1), MakeBrick(L"wide", 600, 100, 800, 20, 2)};
  Open();
  Click(Vec(100, 100));
  Click(Vec(600, 100), kShift);
  q5::CFreeTransformWidget& frame = *Select().GetFrame();
  const wz::misc::Rect<float> before = frame.GetFrameRect();
  recording->actions.clear();
  // Half as large again: "wide" would be 1200 wide.
  frame.SetFrame(Vec(before.X, before.Y), Vec(before.Width * 1.5f, before.Height * 1.5f), 0.0f);
  // SetFrame changes just the frame; the tool applies it to the controls when this action arrives.
  Select().OnChildAction(L"resized", &frame);
  // "small" would be 60 wide and fit, but one refusal holds back both controls, the report and the
  // frame itself.
  EXPECT_EQ(Control(L"small").GetSize(), Vec(40, 20));
  EXPECT_EQ(Control(L"wide").GetSize(), Vec(800, 20));
  EXPECT_EQ(Pos(L"small"), Vec(100, 100));
  EXPECT_EQ(recording->Count(L"controls_modified", L"select_control"), 0);
  EXPECT_FLOAT_EQ(frame.GetFrameRect().Width, before.Width);

  // Within the limit the step applies to both.
  frame.SetFrame(Vec(before.X, before.Y), Vec(before.Width * 1.2f, before.Height * 1.2f), 0.0f);
  Select().OnChildAction(L"resized", &frame);
  // The factor 1.2 gives 40 * 1.2 = 48 and 800 * 1.2 = 960.
  EXPECT_FLOAT_EQ(Control(L"small").GetSize().X, 48.0f);
  EXPECT_FLOAT_EQ(Control(L"wide").GetSize().X, 960.0f);
  EXPECT_EQ(recording->Count(L"controls_modified", L"select_control"), 1);
}

TEST_F(SelectControlTool, AControlThatLeavesTheLevelLeavesTheToolToo) {
  OpenRow();
  Click(Vec(100, 100));
  Click(Vec(200, 140), kShift);
  // Keeps the control alive past its deletion, so its reference count can be read and its tree
  // node found.
  q5::le::CControlPtrT gone(&Control(L"brick 1"));
  window->GetLayers().DeleteControl(*gone);
  window->GetObjectTree()->RemoveNode(gone->GetTreeNode());
  EXPECT_EQ(SelectedIds(), L"brick 2");
  // One reference means that this pointer is the last owner: layers, tree and tool have all let
  // go.
  EXPECT_EQ(gone->GetRefCount(), 1);
  gone.reset();
  Key(39);  // the transform walks the selection and its snapshot
  EXPECT_EQ(Pos(L"brick 2"), Vec(201, 140));

  // The band's set too, while it is drawn.
  Press(Vec(20, 20));
  // Brick 1 is gone, so the band over 20..330 by 20..160 holds bricks 2 and 3 when brick 3 is
  // deleted.
  Move(Vec(330, 160));
  q5::le::CControlPtrT third(&Control(L"brick 3"));
  window->GetLayers().DeleteControl(*third);
  window->GetObjectTree()->RemoveNode(third->GetTreeNode());
  EXPECT_EQ(third->GetRefCount(), 1);
  third.reset();
  Release(Vec(330, 160));
  EXPECT_EQ(SelectedIds(), L"brick 2");
}

TEST_F(SelectControlTool, ADoubleClickReportsOnlyASelectedControl) {
  OpenRow();
  // A double click does not select by itself, so without an earlier click it is neither handled
  // nor reported.
  EXPECT_FALSE(window->OnDoubleClick(At(Vec(100, 100)), 0, false));
  EXPECT_EQ(recording->Count(L"control_double_click", L"select_control"), 0);
  Click(Vec(100, 100));
  window->OnDoubleClick(At(Vec(100, 100)), 0, false);
  EXPECT_EQ(recording->Count(L"control_double_click", L"select_control"), 1);
}

TEST_F(SelectControlTool, TheTreesSelectionPicksTheToolAndIsTakenByIt) {
  AddPathRecord(L"track", {Vec(0, 500), Vec(200, 500)});
  OpenRow();
  wz::gui::CTreeWidget& tree = *window->GetObjectTree();
  // Imitates a choice made in the tree: the flags are set first, because the window reads them
  // when the action arrives.
  const auto selectNodes = [&](std::vector<CNode*> nodes) {
    tree.ClearSelection();
    for (CNode* node : nodes) node->RaiseFlag(CNode::FlagSelected);
    window->OnChildAction(L"selection_changed", &tree);
  };
  CNode* path = Root(q5::le::NodePathsRoot)->GetFirstChild();
  ASSERT_NE(path, nullptr);
  selectNodes({path});
  EXPECT_EQ(window->GetCurrentTool(), Window::ToolSelectPath);
  // Switching tools must not wipe the tree selection that caused the switch.
  EXPECT_TRUE(path->ReadFlag(CNode::FlagSelected));
  EXPECT_EQ(window->GetPathEditorControl()->GetSelectedPath().get(), path->GetUserData());

  // A layer node keeps the tool.
  CNode* layer = Root(q5::le::NodeLayersRoot)->GetFirstChild();
  selectNodes({layer});
  EXPECT_EQ(window->GetCurrentTool(), Window::ToolSelectPath);

  selectNodes({Control(L"brick 2").GetTreeNode(), Control(L"brick 3").GetTreeNode()});
  EXPECT_EQ(window->GetCurrentTool(), Window::ToolSelectControl);
  EXPECT_TRUE(Control(L"brick 2").GetTreeNode()->ReadFlag(CNode::FlagSelected));
  EXPECT_EQ(SelectedIds(), L"brick 2, brick 3");
  EXPECT_FALSE(Select().GetFrame()->GetFlags() & CBaseWidget::FlagHidden);

  // The group's node gives the group itself.
  selectNodes({Control(L"group 1").GetTreeNode()});
  // Unlike a click on a member, a choice in the tree is taken as it stands and not widened to the
  // members.
  EXPECT_EQ(SelectedIds(), L"group 1");
}

}  // namespace
