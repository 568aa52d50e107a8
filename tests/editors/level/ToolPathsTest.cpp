// The level editor's path tools and the batch-moving tool driven through the main window's widget
// tree: picking and transforming a whole path, drawing new paths, the edit tool's menu, deleting
// and dragging points with the controls snapped to the path, and sliding a train of controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/editors/level/ToolRig.h"

namespace {

using q5::le::CControl;

::testing::AssertionResult Near(const wz::misc::Vector<float>& actual, const wz::misc::Vector<float>& expected) {
  // The tolerance is absolute, 0.01 units on each axis, because the expected positions come out of
  // float arithmetic: a quarter turn by 3.14159265f / 2, for one, need not land on whole numbers.
  // Tests use EXPECT_EQ instead where a control must not have been touched.
  if (std::fabs(actual.X - expected.X) <= 0.01f && std::fabs(actual.Y - expected.Y) <= 0.01f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.X << ", " << actual.Y << ") is not (" << expected.X << ", "
                                       << expected.Y << ")";
}

// Tests call OpenTrack() first, since the path and brick records have to be in place before
// Open(). The accessors below look objects up by name at each call, so they show the editor's
// state after the last simulated input.
class PathTools : public wz::test::ToolRig {
 protected:
  // "track": (100, 500), (300, 500), (250, 400), (300, 300), straight; "rider" snapped to its first
  // segment's middle, "walker" bound there but not snapped; "pair": a two-point path with "pillion"
  // snapped to it.
  void OpenTrack() {
    AddPathRecord(L"track", {Vec(100, 500), Vec(300, 500), Vec(250, 400), Vec(300, 300)});
    AddPathRecord(L"pair", {Vec(500, 100), Vec(600, 100)});
    // The last two arguments of OnPath are the point that ends the segment and the fraction along
    // it. Point 1 and 0.5 give x = 100 + 0.5 * 200 = 200 on "track" and 550 on "pair", which
    // agrees with the brick positions written here.
    LayerRecord().bricks = {OnPath(MakeBrick(L"rider", 200, 500, 10, 10, 1), L"track", 1, 0.5f),
                            OnPath(MakeBrick(L"walker", 200, 520, 10, 10, 2), L"track", 1, 0.5f, false),
                            OnPath(MakeBrick(L"pillion", 550, 100, 10, 10, 3), L"pair", 1, 0.5f)};
    Open();
  }
  q5::CPathEditorControl& Paths() { return *window->GetPathEditorControl(); }
  q5::CPathEditorPtrT Find(const std::wstring& name) { return Paths().FindPath(name); }
  Vec Pos(const std::wstring& id) { return Control(id).GetPosition(); }
  // The path must exist and i must be one of its points. The position is returned by value, so it
  // can be kept while the path changes.
  Vec PointOf(const std::wstring& path, int i) { return Find(path)->GetPath().GetPoints()[i].GetPosition(); }
  // Tree nodes are found by the address of the path editor stored as their user data. The result
  // is null once the node has been removed, which the deletion tests rely on.
  CNode* PathNode(const q5::CPathEditorPtrT& path) {
    return window->GetObjectTree()->FindNodeByUserData(path.get());
  }
};

TEST_F(PathTools, SelectPathPicksWithinSevenUnitsOfASegmentAndSwallowsTheRightButton) {
  OpenTrack();
  window->SelectTool(Window::ToolSelectPath);
  SelectPath& tool = Tool<SelectPath>(Window::ToolSelectPath);
  // The first segment lies at y = 500, so this click is 8 units off and picks nothing, while the
  // one at 506 below is 6 off and picks the path.
  Click(Vec(200, 508));
  EXPECT_EQ(Paths().GetSelectedPath(), nullptr);
  EXPECT_TRUE(tool.GetFrame()->GetFlags() & CBaseWidget::FlagHidden);

  Click(Vec(200, 506));
  ASSERT_EQ(Paths().GetSelectedPath(), Find(L"track"));
  EXPECT_EQ(Paths().GetSelectedPoint()->GetPosition(), Vec(300, 500));  // the segment's end point
  EXPECT_EQ(recording->Count(L"selection_changed", L"select_path"), 1);
  EXPECT_TRUE(PathNode(Find(L"track"))->ReadFlag(CNode::FlagSelected));
  // The frame is the bounding box of the four points: x from 100 to 300 and y from 300 to 500.
  const wz::misc::Rect<float> frame = tool.GetFrame()->GetFrameRect();
  EXPECT_EQ(frame.X, 100.0f);
  EXPECT_EQ(frame.Y, 300.0f);
  EXPECT_EQ(frame.Width, 200.0f);
  EXPECT_FALSE(tool.GetFrame()->GetTransformPoint(0)->GetFlags() & CBaseWidget::FlagHidden);

  // Cleared so that the empty list below speaks for the right press alone. That press counts as
  // handled, yet it keeps the selection even though it falls on empty ground.
  recording->actions.clear();
  EXPECT_TRUE(Press(Vec(600, 600), 0, CBaseWidget::RightButton));
  EXPECT_EQ(Paths().GetSelectedPath(), Find(L"track"));
  EXPECT_TRUE(recording->actions.empty());
}

TEST_F(PathTools, APressOnTheSelectedPathMovesItWithoutRefitting) {
  OpenTrack();
  window->SelectTool(Window::ToolSelectPath);
  Click(Vec(200, 506));
  // The selecting click has already reported "selection_changed", so the log is emptied to show
  // that a second press on the same path does not report it again.
  recording->actions.clear();
  Press(Vec(250, 400));  // a point of the selected path inside the frame
  EXPECT_EQ(recording->Count(L"selection_changed", L"select_path"), 0);
  Move(Vec(260, 380));
  Release(Vec(260, 380));
  // The drag from (250, 400) to (260, 380) is a shift of (10, -20), applied alike to the points
  // and to the snapped "rider". The bound but unsnapped "walker" keeps its place.
  EXPECT_TRUE(Near(PointOf(L"track", 0), Vec(110, 480)));
  EXPECT_TRUE(Near(PointOf(L"track", 2), Vec(260, 380)));
  EXPECT_TRUE(Near(Pos(L"rider"), Vec(210, 480)));
  EXPECT_EQ(Pos(L"walker"), Vec(200, 520));
  // The arrows nudge it.
  Key(40);
  // Key code 40 is the down arrow: one press adds one unit to y, from 480 to 481, after the drag
  // has been released.
  EXPECT_TRUE(Near(PointOf(L"track", 0), Vec(110, 481)));
}

TEST_F(PathTools, TakingATreeSelectionWithoutAPathNodeSelectsTheFirstPath) {
  OpenTrack();
  window->SelectTool(Window::ToolSelectPath);
  window->GetObjectTree()->ClearSelection();
  // With no node selected in the tree, the tool falls back to the front of the path list. Once the
  // node of "pair" is flagged, the same call takes that path instead.
  Tool<SelectPath>(Window::ToolSelectPath).SyncTreeSelection(window->GetObjectTree(), false);
  EXPECT_EQ(Paths().GetSelectedPath(), Paths().GetPaths().front());
  PathNode(Find(L"pair"))->RaiseFlag(CNode::FlagSelected);
  Tool<SelectPath>(Window::ToolSelectPath).SyncTreeSelection(window->GetObjectTree(), false);
  EXPECT_EQ(Paths().GetSelectedPath(), Find(L"pair"));
  // Both calls took their selection from the tree, and neither reported it back as a change.
  EXPECT_EQ(recording->Count(L"selection_changed", L"select_path"), 0);
}

TEST_F(PathTools, RotatingTheFrameTurnsPointsAndHandlesAndTheSnappedControls) {
  OpenTrack();
  // This is a reference into the path's own point list, so it shows the turned values later on. It
  // holds as long as no point is inserted or removed.
  q5::CPath::CPathPoint& corner = Find(L"track")->GetPath().GetPoints()[0];
  corner.SetFirst(Vec(90, 500));
  corner.SetSecond(Vec(110, 500));
  window->SelectTool(Window::ToolSelectPath);
  SelectPath& tool = Tool<SelectPath>(Window::ToolSelectPath);
  Click(Vec(200, 506));
  q5::CFreeTransformWidget& frame = *tool.GetFrame();
  const wz::misc::Rect<float> box = frame.GetFrameRect();
  // The box stays as it was and just the angle changes; the "rotated" action is then handed to the
  // tool directly, in place of a mouse drag on the frame.
  frame.SetFrame(Vec(box.X, box.Y), Vec(box.Width, box.Height), 3.14159265f / 2);
  tool.OnChildAction(L"rotated", &frame);
  // A quarter turn about (200, 400).
  EXPECT_TRUE(Near(PointOf(L"track", 0), Vec(100, 300)));
  // With y pointing down, the turn takes (x, y) to (200 - (y - 400), 400 + (x - 200)). Point (300,
  // 500) goes to (100, 500), the handle at (90, 500) to (100, 290) and "rider" from (200, 500) to
  // (100, 400).
  EXPECT_TRUE(Near(PointOf(L"track", 1), Vec(100, 500)));
  EXPECT_TRUE(Near(corner.GetFirst().GetPosition(), Vec(100, 290)));
  EXPECT_TRUE(Near(corner.GetSecond().GetPosition(), Vec(100, 310)));
  EXPECT_TRUE(Near(Pos(L"rider"), Vec(100, 400)));
  EXPECT_EQ(Pos(L"walker"), Vec(200, 520));
  EXPECT_EQ(Pos(L"pillion"), Vec(550, 100));
}

TEST_F(PathTools, CreatePathStartsNamesExtendsAndFinishesPaths) {
  OpenTrack();
  window->SelectTool(Window::ToolCreatePath);
  // The press that starts a path is reported as handled, unlike the later ones that append points
  // to it.
  EXPECT_TRUE(Press(Vec(50, 50)));
  q5::CPathEditorPtrT drawn = Paths().GetSelectedPath();
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->GetPath().GetName(), L"Path " + std::to_wstring(drawn->GetPath().GetId()));
  EXPECT_EQ(recording->Count(L"add_path", L"create_path"), 1);
  ASSERT_NE(PathNode(drawn), nullptr);
  EXPECT_EQ(PathNode(drawn)->GetText(), drawn->GetPath().GetName());
  EXPECT_EQ(PathNode(drawn)->GetParent(), Root(q5::le::NodePathsRoot));

  // A right click after one point: "delete_path" while the path is still there, then it is gone,
  // and a control bound and snapped to it leaves it unsnapped.
  Control(L"rider").SetPath(drawn);
  // "rider" came snapped to "track". It is bound to the new path so that deleting that path has a
  // snapped control to release.
  Control(L"rider").SetSnap(true);
  ASSERT_TRUE(Control(L"rider").IsSnap());
  EXPECT_TRUE(Press(Vec(10, 10), 0, CBaseWidget::RightButton));
  EXPECT_EQ(recording->Count(L"delete_path", L"create_path"), 1);
  EXPECT_EQ(PathNode(drawn), nullptr);
  EXPECT_EQ(std::count(Paths().GetPaths().begin(), Paths().GetPaths().end(), drawn), 0);
  EXPECT_EQ(Control(L"rider").GetPath(), nullptr);
  EXPECT_FALSE(Control(L"rider").IsSnap());

  EXPECT_TRUE(Press(Vec(50, 50)));
  drawn = Paths().GetSelectedPath();
  EXPECT_FALSE(Press(Vec(80, 60)));  // appended: reported as not handled
  EXPECT_FALSE(Press(Vec(120, 60)));
  EXPECT_EQ(drawn->GetPath().GetPoints().size(), 3u);
  EXPECT_EQ(recording->Count(L"add_path", L"create_path"), 2);
  // With three points the same right click finishes the path and keeps it, so the count of
  // "delete_path" stays at 1 from the one-point case above.
  Press(Vec(10, 10), 0, CBaseWidget::RightButton);
  EXPECT_EQ(recording->Count(L"delete_path", L"create_path"), 1);
  EXPECT_NE(PathNode(drawn), nullptr);
  EXPECT_FALSE(drawn->GetPath().IsLock());
  // The next left click starts another path.
  Press(Vec(20, 20));
  EXPECT_NE(Paths().GetSelectedPath(), drawn);
  EXPECT_EQ(recording->Count(L"add_path", L"create_path"), 3);
  // Switching tools finishes the one-point path.
  window->SelectTool(Window::ToolSelectControl);
  EXPECT_EQ(recording->Count(L"delete_path", L"create_path"), 2);
  // "track", "pair" and the three-point path are left; the two paths that had just one point are
  // gone.
  EXPECT_EQ(Paths().GetPaths().size(), 3u);
}

TEST_F(PathTools, EditPathOffersTheMenuEntriesOfWhatWasPicked) {
  OpenTrack();
  // The line flag of a segment sits on the point that ends it, so point 2 governs the stretch from
  // (300, 500) to (250, 400).
  Find(L"track")->GetPath().GetPoints()[2].SetLine(false);  // the second segment is a curve
  window->SelectTool(Window::ToolEditPath);
  EditPath& tool = Tool<EditPath>(Window::ToolEditPath);
  const struct {
    Vec at;
    std::vector<int> ids;
    std::vector<std::wstring> texts;
  } cases[] = {
      {Vec(100, 500), {3, 4}, {L"$202", L"$210"}},
      {Vec(200, 503), {1, 2, 4}, {L"$578", L"$577", L"$210"}},
  };
  // The first case presses exactly on a point, the second 3 units off a straight segment. The
  // entries differ, but id 4 is offered in both.
  for (const auto& c : cases) {
    EXPECT_TRUE(Press(c.at, 0, CBaseWidget::RightButton));
    ASSERT_NE(tool.GetContextMenu(), nullptr);
    std::vector<int> ids;
    std::vector<std::wstring> texts;
    for (const auto& item : tool.GetContextMenu()->GetItems()) {
      ids.push_back(item.value);
      texts.push_back(item.text);
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(tool.GetContextMenu()->GetParent(), &tool);
    EXPECT_EQ(tool.GetContextMenu()->GetLayer(), CBaseWidget::LayerAlwaysOnTop);
    // The menu opens one unit right of and below the press.
    EXPECT_EQ(tool.GetContextMenu()->GetOffset(), c.at + Vec(1, 1));
    Press(Vec(650, 650));  // outside: the menu closes
    EXPECT_EQ(tool.GetContextMenu(), nullptr);
  }
  // Near the curve: make it straight.
  const q5::CPath& track = Find(L"track")->GetPath();
  // The spot is computed from the path, because the middle of a curved segment need not be the
  // middle between its end points.
  const Vec onCurve = track.GetPoint(q5::CPathLocation(2, 0.5f));
  Press(onCurve, 0, CBaseWidget::RightButton);
  ASSERT_NE(tool.GetContextMenu(), nullptr);
  EXPECT_EQ(tool.GetContextMenu()->GetItems().front().value, 0);
  EXPECT_EQ(tool.GetContextMenu()->GetItems().front().text, L"$576");
  Press(Vec(650, 650));

  // Empty ground: the selection goes, no menu.
  Press(Vec(650, 650), 0, CBaseWidget::RightButton);
  EXPECT_EQ(tool.GetContextMenu(), nullptr);
  EXPECT_EQ(Paths().GetSelectedPath(), nullptr);
}

TEST_F(PathTools, TheMenuStraightensInsertsAndDeletesAndTheLastButOnePointTakesThePath) {
  OpenTrack();
  window->SelectTool(Window::ToolEditPath);
  EditPath& tool = Tool<EditPath>(Window::ToolEditPath);
  // Chooses the menu entry of that id by clicking its button.
  const auto choose = [&](int id) {
    ASSERT_NE(tool.GetContextMenu(), nullptr);
    const auto& items = tool.GetContextMenu()->GetItems();
    const auto found = std::find_if(items.begin(), items.end(), [id](const auto& item) { return item.value == id; });
    ASSERT_NE(found, items.end());
    // Buttons stand in the same order as the items, so the index of the item found also picks its
    // button.
    const wz::gui::CButtonWidget& button = *tool.GetContextMenu()->GetButtons()[found - items.begin()];
    // The button's centre is worked out before the click, since the click closes the menu that
    // owns both the items and the button.
    const Vec at = tool.GetContextMenu()->GetOffset() + button.GetOffset() + button.GetSize() / 2.0f;
    Click(at);
    EXPECT_EQ(tool.GetContextMenu(), nullptr);
  };
  Press(Vec(200, 503), 0, CBaseWidget::RightButton);
  choose(1);
  // Entry 1 turned the straight first segment into a curve; its flag is on point 1, the segment's
  // end.
  EXPECT_FALSE(Find(L"track")->GetPath().GetPoints()[1].IsLine());
  Press(Vec(200, 503), 0, CBaseWidget::RightButton);
  choose(2);
  EXPECT_EQ(Find(L"track")->GetPath().GetPoints().size(), 5u);

  // The id is copied now because the path is about to be deleted, and the record has to be
  // searched for it afterwards.
  const int pairId = Find(L"pair")->GetPath().GetId();
  const auto inRecord = [&] {
    const auto& paths = window->GetLevel()->GetContent().paths;
    return std::any_of(paths.begin(), paths.end(), [&](const q5::CPath& p) { return p.GetId() == pairId; });
  };
  ASSERT_TRUE(inRecord());
  Press(Vec(500, 100), 0, CBaseWidget::RightButton);
  // "pair" has two points, so deleting one would leave a single point. The whole path goes
  // instead, out of the level record too, and "pillion" is released from it.
  choose(3);
  EXPECT_EQ(Find(L"pair"), nullptr);
  EXPECT_FALSE(inRecord());
  EXPECT_EQ(Control(L"pillion").GetPath(), nullptr);
  EXPECT_FALSE(Control(L"pillion").IsSnap());
  // The tree no longer shows it, so storing the level cannot reach the freed path.
  EXPECT_EQ(Root(q5::le::NodePathsRoot)->GetFirstChild()->GetNextSibling(), nullptr);
  EXPECT_TRUE(window->SaveCampaign(false));
  // Checked again after saving, because storing the level must not bring the deleted path back
  // into the record.
  EXPECT_FALSE(inRecord());
  EXPECT_EQ(window->GetLevel()->GetContent().paths.size(), 1u);
}

TEST_F(PathTools, DraggingAPointMovesItsSnappedControlsOnEveryMove) {
  OpenTrack();
  window->SelectTool(Window::ToolEditPath);
  Press(Vec(300, 500));
  Move(Vec(300, 600));
  // "rider" keeps its fraction 0.5 while the segment's end moves: halfway from (100, 500) to (300,
  // 600) is (200, 550), and with the end at (300, 700) it is (200, 600).
  EXPECT_TRUE(Near(Pos(L"rider"), Vec(200, 550)));
  Move(Vec(300, 700));
  EXPECT_TRUE(Near(Pos(L"rider"), Vec(200, 600)));
  Release(Vec(300, 700));
  EXPECT_EQ(Pos(L"walker"), Vec(200, 520));
  EXPECT_TRUE(Near(PointOf(L"track", 1), Vec(300, 700)));
  EXPECT_FALSE(Paths().IsDragging());
}

class BatchTool : public PathTools {
 protected:
  // "line" from (0, 100) to (200, 100); trains at 10, 50 and 90 along it, one only bound at 120,
  // one on "other".
  void OpenLine() {
    AddPathRecord(L"line", {Vec(0, 100), Vec(200, 100)});
    AddPathRecord(L"other", {Vec(0, 300), Vec(200, 300)});
    // The line is 200 long, so each fraction is the brick's x divided by 200: 10 gives 0.05, 50
    // gives 0.25, 90 gives 0.45 and 120 gives 0.6.
    LayerRecord().bricks = {OnPath(MakeBrick(L"first", 10, 100, 10, 10, 1), L"line", 1, 0.05f),
                            OnPath(MakeBrick(L"middle", 50, 100, 10, 10, 2), L"line", 1, 0.25f),
                            OnPath(MakeBrick(L"last", 90, 100, 10, 10, 3), L"line", 1, 0.45f),
                            OnPath(MakeBrick(L"bound", 120, 100, 10, 10, 4), L"line", 1, 0.6f, false),
                            OnPath(MakeBrick(L"elsewhere", 50, 300, 10, 10, 5), L"other", 1, 0.25f)};
    Open();
    window->SelectTool(Window::ToolBatchMoving);
  }
  Batch& Tool5() { return Tool<Batch>(Window::ToolBatchMoving); }
};

TEST_F(BatchTool, DraggingOneControlSlidesItsTrainAndNothingElse) {
  OpenLine();
  EXPECT_EQ(Tool5().GetId(), L"edit_path");
  // The press starts the drag although it returns false, so the test has to ask IsDragging()
  // rather than go by the result.
  EXPECT_FALSE(Press(Vec(50, 100)));
  EXPECT_TRUE(Tool5().IsDragging());
  // The train is "first", "middle" and "last". "bound" is left out because it is not snapped, and
  // "elsewhere" because it is on another path.
  EXPECT_EQ(Tool5().GetMovedControls().size(), 3u);
  // The pointer leaves the line by 2 units, but the grabbed control stays on it at x = 70. That is
  // a slide of 20, which the others share: 10 becomes 30 and 90 becomes 110.
  Move(Vec(70, 102));
  EXPECT_TRUE(Near(Pos(L"first"), Vec(30, 100)));
  EXPECT_TRUE(Near(Pos(L"middle"), Vec(70, 100)));
  EXPECT_TRUE(Near(Pos(L"last"), Vec(110, 100)));
  EXPECT_EQ(Pos(L"bound"), Vec(120, 100));
  EXPECT_EQ(Pos(L"elsewhere"), Vec(50, 300));
  const q5::le::CLayer& layer = *window->GetLayers().GetLayers().front();
  // Sliding alone records no key frame; that happens on the release.
  ASSERT_TRUE(layer.GetFrames().empty());
  Release(Vec(70, 102));
  EXPECT_FALSE(Tool5().IsDragging());
  // The train was recorded in the current frame: the layer's first key frame.
  EXPECT_EQ(layer.GetFrames().size(), 1u);
  // The handlers report nothing as handled.
  const IV at(70, 100);
  EXPECT_FALSE(Tool5().OnMouseDown(at, CBaseWidget::LeftButton, 0, false));
  EXPECT_FALSE(Tool5().OnMouseMove(at, 0, false));
  EXPECT_FALSE(Tool5().OnMouseUp(at, CBaseWidget::LeftButton, 0, false));
}

TEST_F(BatchTool, APressOnAnUnsnappedControlOrEmptyGroundStartsNothing) {
  OpenLine();
  for (const Vec& at : {Vec(120, 100), Vec(400, 400)}) {
    Press(at);
    EXPECT_FALSE(Tool5().IsDragging());
    EXPECT_TRUE(Tool5().GetMovedControls().empty());
    // The move and release are sent as well, to show that without a started drag they leave the
    // controls where they were.
    Move(at + Vec(20, 0));
    Release(at + Vec(20, 0));
  }
  EXPECT_EQ(Pos(L"bound"), Vec(120, 100));
  EXPECT_EQ(Pos(L"first"), Vec(10, 100));
}

TEST_F(BatchTool, AControlThatLeavesTheLevelLeavesTheTrain) {
  OpenLine();
  Press(Vec(50, 100));
  // This extra reference keeps the control alive after it leaves the level, so that its reference
  // count can still be read.
  q5::le::CControlPtrT gone(&Control(L"last"));
  window->GetLayers().DeleteControl(*gone);
  window->GetObjectTree()->RemoveNode(gone->GetTreeNode());
  // A count of 1 means that this test holds the last reference: the layer, the tree and the tool's
  // train have let go of the control.
  EXPECT_EQ(gone->GetRefCount(), 1);
  // The train's controls and their distance offsets are parallel lists, so an entry has to leave
  // both together.
  EXPECT_EQ(Tool5().GetMovedControls().size(), Tool5().GetDistanceOffsets().size());
  // Dropping the last reference frees the control before the next move, which therefore has to
  // manage with the remaining train.
  gone.reset();
  Move(Vec(70, 100));
  EXPECT_TRUE(Near(Pos(L"first"), Vec(30, 100)));
  // The grabbed control itself going ends the drag.
  q5::le::CControlPtrT grabbed(&Control(L"middle"));
  window->GetLayers().DeleteControl(*grabbed);
  window->GetObjectTree()->RemoveNode(grabbed->GetTreeNode());
  EXPECT_EQ(grabbed->GetRefCount(), 1);
  EXPECT_FALSE(Tool5().IsDragging());
  Move(Vec(90, 100));
  // "first" stays at 30. Had the drag gone on, the move from 70 to 90 would have taken it to 50.
  EXPECT_TRUE(Near(Pos(L"first"), Vec(30, 100)));
}

}  // namespace
