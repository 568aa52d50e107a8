// The object tree's events as the layer list answers them, the tree driven through its own
// operations (moves, presses, double clicks): where nodes may go, what moves do to the layers,
// groups and key states, the selection rules, saved selections and the double clicks handed to
// the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/level/objects/LightControl.h"
#include "tests/editors/level/LayerListRig.h"

namespace {

using q5::le::CControlPtrT;
using q5::le::CLayerPtrT;
using CNode = wz::gui::CTreeWidget::CNode;
using Vec = wz::misc::Vector<float>;

// Each test starts from this same scene, and its moves are judged by comparing text. The two
// layers differ on purpose: L1 has no key frames and L2 has three, so a control that changes layer
// visibly gains or loses key states.
class LayerListTreeTest : public wz::test::LayerListRig {
 protected:
  // Layer "L1" with a, group g [m1 m2], b; layer "L2" with c and key frames 0, 10, 20.
  void SetUp() override {
    LayerListRig::SetUp();
    l1 = NewLayer(L"L1");
    l2 = NewLayer(L"L2");
    a = NewBrick(l1->GetTreeNode(), L"a", Vec(10, 10));
    g = NewGroup(l1->GetTreeNode(), L"g", Vec(100, 100));
    m1 = NewImage(g->GetTreeNode(), L"m1", Vec(90, 90));
    m2 = NewImage(g->GetTreeNode(), L"m2", Vec(110, 110));
    b = NewBrick(l1->GetTreeNode(), L"b", Vec(30, 10));
    c = NewBrick(l2->GetTreeNode(), L"c", Vec(50, 50));
    // The arguments are a frame number and its time in milliseconds. Key states count in seconds,
    // so frame 10 at 1000 ms matches a key state at 1.0.
    l2->AddFrame(0, 0);
    l2->AddFrame(10, 1000);
    l2->AddFrame(20, 2000);
    // Tweens the span from frame 0 to frame 10; the span from 10 to 20 stays plain, so both kinds
    // can be checked after a move.
    l2->SetFrameTween(0, true);
  }
  // Joins the tree's rows with the flat lists of both layers, so a move that reached the tree but
  // not a layer shows up. A group nests in the rows, "g [m1 m2]", while in a layer's list its
  // members simply follow it, "g m1 m2".
  std::wstring Layout() const { return Rows(tree->GetRoot()) + L" | " + Ids(*l1) + L" | " + Ids(*l2); }
  static CNode* N(const q5::le::CLayerObject& o) { return o.GetTreeNode(); }

  CLayerPtrT l1, l2;
  BrickPtr a, b, c;
  GroupPtr g;
  ImagePtr m1, m2;
};

TEST_F(LayerListTreeTest, NodesGoOnlyWhereTheirKindBelongsAndRefusedMovesChangeNothing) {
  const std::wstring before = Layout();
  ASSERT_EQ(before, L"Layers [L1 [a g [m1 m2] b] L2 [c]] Paths Selections | a g m1 m2 b | c");
  struct Case {
    const char* name;
    CNode* node;
    CNode* parent;
    bool allowed;
  } const cases[] = {
      {"layer under the layers root", N(*l2), layersRoot, true},
      {"layer under a group", N(*l2), N(*g), false},
      {"layer under a layer", N(*l2), N(*l1), false},
      {"layer at the top", N(*l2), nullptr, false},
      {"control under a layer", N(*a), N(*l2), true},
      {"control under a group", N(*a), N(*g), true},
      {"control under the layers root", N(*a), layersRoot, false},
      {"control under the paths root", N(*a), pathsRoot, false},
      {"control under a control", N(*a), N(*b), false},
      {"group under a layer", N(*g), N(*l2), true},
      {"group under a group", N(*g), N(*g), false},
      {"group under the root", N(*g), layersRoot, false},
      {"root under a layer", pathsRoot, N(*l1), false},
  };
  // This asks the handler whether a parent would do, without moving anything. The cases answered
  // with true must leave the tree alone too, which the later comparison with `before` covers.
  for (const Case& k : cases)
    EXPECT_EQ(layers->OnTreeEvent(tree.get(), wz::gui::CTreeWidget::EventCheckNodeParent, k.node, k.parent), k.allowed)
        << k.name;
  // The last argument is the sibling to go after, null for the first place. In the third move the
  // parent alone would be fine for a group, but m1 is a child of g and not of L1, so the place
  // does not exist.
  EXPECT_FALSE(tree->MoveNode(N(*l2), N(*g), nullptr));
  EXPECT_FALSE(tree->MoveNode(N(*a), layersRoot, nullptr));
  EXPECT_FALSE(tree->MoveNode(N(*g), N(*l1), N(*m1))) << "a group's member is no place in a layer";
  EXPECT_EQ(Layout(), before);
  EXPECT_EQ(g->GetMembers().size(), 2u);
  for (int event : {wz::gui::CTreeWidget::EventNodeAdded, wz::gui::CTreeWidget::EventNodeRemoved,
                    wz::gui::CTreeWidget::EventIconClicked})
    EXPECT_FALSE(layers->OnTreeEvent(tree.get(), event, N(*a), N(*l1))) << event;
}

TEST_F(LayerListTreeTest, AControlMovedIntoAnotherLayerTakesItsKeyFramesAndWithinItsLayerKeepsItsKeyStates) {
  // To the first place of L2: the front of its list, drawn on top as it is stored.
  a->SetPosition(15, 12);
  ASSERT_TRUE(tree->MoveNode(N(*a), N(*l2), nullptr));
  EXPECT_EQ(Layout(), L"Layers [L1 [g [m1 m2] b] L2 [a c]] Paths Selections | g m1 m2 b | a c");
  // a arrives from a layer without frames, so these three states are made by the move, one for
  // each key frame of L2.
  ASSERT_EQ(a->GetKeyStateCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The list holds the base state type, and the position belongs to the editor's own state type,
    // hence the cast. State i is expected at i seconds because the frames lie 1000 ms apart.
    const auto* state = dynamic_cast<const q5::le::CControlState*>(a->GetKeyStates()[static_cast<std::size_t>(i)].get());
    EXPECT_FLOAT_EQ(state->GetTime(), static_cast<float>(i)) << i;
    EXPECT_EQ(state->GetPosition(), Vec(15, 12)) << "its current values at every key frame";
  }
  // The mark sits on the state that opens a span: state 0 carries it for frames 0 to 10, state 1
  // does not because frame 10 has no tween.
  EXPECT_TRUE(a->GetKeyStates()[0]->IsBeginAnimation()) << "the tweened span marked";
  EXPECT_FALSE(a->GetKeyStates()[1]->IsBeginAnimation());

  // Within its layer: the same key states.
  a->SetPosition(99, 99);
  // Recording the second frame stores (99, 99) in state 1 alone, so the states now differ.
  // Rebuilding them from the current values would lose the (15, 12) of the others.
  l2->RecordFrame(&*std::next(l2->GetFrames().begin()));
  // The copied list holds pointers, so the comparisons below ask for the same state objects, not
  // just for equal values.
  const q5::CAnimation::KeyStates states = a->GetKeyStates();
  ASSERT_TRUE(tree->MoveNode(N(*a), N(*l2), N(*c)));
  EXPECT_EQ(Ids(*l2), L"c a");
  EXPECT_EQ(a->GetKeyStates(), states);
  ASSERT_TRUE(tree->MoveNode(N(*a), N(*l2), nullptr));
  EXPECT_EQ(Ids(*l2), L"a c");
  EXPECT_EQ(a->GetKeyStates(), states);

  // Back into L1 after b: the frameless layer clears them.
  ASSERT_TRUE(tree->MoveNode(N(*a), N(*l1), N(*b)));
  EXPECT_EQ(Layout(), L"Layers [L1 [g [m1 m2] b a] L2 [c]] Paths Selections | g m1 m2 b a | c");
  // One state per key frame means none in a layer without frames, so the three states gained in L2
  // have to go.
  EXPECT_EQ(a->GetKeyStateCount(), 0);
}

TEST_F(LayerListTreeTest, MembersLeaveAndJoinGroupsWhereTheTreeShowsThem) {
  // Out of the group, after the group node: after the group's last member in the layer.
  ASSERT_TRUE(tree->MoveNode(N(*m1), N(*l1), N(*g)));
  // The place in the tree is turned into a place in the flat list. After node g means after the
  // group's whole block: m1 has left, so m2 is the last member and the list reads g m2 m1.
  EXPECT_EQ(Layout(), L"Layers [L1 [a g [m2] m1 b] L2 [c]] Paths Selections | a g m2 m1 b | c");
  EXPECT_EQ(m1->GetGroup(), nullptr);
  ASSERT_EQ(g->GetMembers().size(), 1u);
  EXPECT_EQ(g->GetMembers().front().control, m2);

  // Out of the group into the other layer, after c.
  ASSERT_TRUE(tree->MoveNode(N(*m2), N(*l2), N(*c)));
  EXPECT_EQ(Layout(), L"Layers [L1 [a g m1 b] L2 [c m2]] Paths Selections | a g m1 b | c m2");
  // A group that loses its last member is not removed: g still has its row and its entry in L1.
  EXPECT_TRUE(g->GetMembers().empty());
  EXPECT_EQ(m2->GetKeyStateCount(), 3);

  // Dropped as the group's first child: it leads the members and follows the group in the layer.
  ASSERT_TRUE(tree->MoveNode(N(*b), N(*g), nullptr));
  // b went to the first place before, and a now goes there in turn, so the members read a b, the
  // reverse of the order of the moves.
  ASSERT_TRUE(tree->MoveNode(N(*a), N(*g), nullptr));
  EXPECT_EQ(Layout(), L"Layers [L1 [g [a b] m1] L2 [c m2]] Paths Selections | g a b m1 | c m2");
  ASSERT_EQ(g->GetMembers().size(), 2u);
  EXPECT_EQ(g->GetMembers()[0].control, a);
  EXPECT_EQ(a->GetGroup(), g.get());
  EXPECT_EQ(a->GetKeyStateCount(), 0) << "a brick in a group is not animatable";
  // After a member, from the other layer.
  ASSERT_TRUE(tree->MoveNode(N(*m2), N(*g), N(*a)));
  // m2 leaves the list of L2 and enters that of L1 between a and b, so one move has to change both
  // layers and the group's member order.
  EXPECT_EQ(Layout(), L"Layers [L1 [g [a m2 b] m1] L2 [c]] Paths Selections | g a m2 b m1 | c");
  EXPECT_EQ(g->GetMembers()[1].control, m2);
}

TEST_F(LayerListTreeTest, GroupsMoveWithTheirMembersAndLayersMoveInTheList) {
  ASSERT_TRUE(tree->MoveNode(N(*g), N(*l2), N(*c)));
  // Moving the one node g takes its members out of L1 and places the three as a block behind c.
  EXPECT_EQ(Layout(), L"Layers [L1 [a b] L2 [c g [m1 m2]]] Paths Selections | a b | c g m1 m2");
  EXPECT_EQ(g->GetKeyStateCount(), 3) << "the new layer's key frames";
  ASSERT_TRUE(tree->MoveNode(N(*g), N(*l2), nullptr));
  EXPECT_EQ(Ids(*l2), L"g m1 m2 c") << "the first place is the front";
  // A group after a group goes after the other's last member.
  GroupPtr h = NewGroup(l2->GetTreeNode(), L"h", Vec(0, 0));
  // Placing h directly behind g's own entry would split g from its members; it has to come after
  // m2, giving g m1 m2 h c.
  ASSERT_TRUE(tree->MoveNode(N(*h), N(*l2), N(*g)));
  EXPECT_EQ(Layout(), L"Layers [L1 [a b] L2 [g [m1 m2] h c]] Paths Selections | a b | g m1 m2 h c");

  ASSERT_TRUE(tree->MoveNode(N(*l2), layersRoot, nullptr));
  ASSERT_EQ(layers->GetLayers().size(), 2u);
  EXPECT_EQ(layers->GetLayers()[0], l2) << "the first place is the front";
  // Going after l1 undoes the previous move, so both kinds of place, first and after a sibling,
  // are tried for layers.
  ASSERT_TRUE(tree->MoveNode(N(*l2), layersRoot, N(*l1)));
  EXPECT_EQ(layers->GetLayers()[0], l1);
  EXPECT_EQ(layers->GetLayers()[1], l2);
  EXPECT_EQ(Ids(*l2), L"g m1 m2 h c") << "a layer keeps its controls";
}

TEST_F(LayerListTreeTest, SelectingKeepsGroupsAndTheirMembersApart) {
  // The clicks build on one another: a plain click starts the selection, and those with Control
  // pressed change what the click before left.
  Click(N(*m1));
  EXPECT_EQ(SelectedRows(), L"m1 m2") << "a member selects every member";
  Click(N(*a), wz::gui::CBaseWidget::ControlPressed);
  EXPECT_EQ(SelectedRows(), L"a m1 m2");
  Click(N(*g), wz::gui::CBaseWidget::ControlPressed);
  EXPECT_EQ(SelectedRows(), L"a g") << "the group deselects its members";
  // Starting from a and g, the click on m2 drops g and brings in both members, although m1 was not
  // clicked.
  Click(N(*m2), wz::gui::CBaseWidget::ControlPressed);
  EXPECT_EQ(SelectedRows(), L"a m1 m2") << "a member deselects its group";
  Click(N(*l2), wz::gui::CBaseWidget::ControlPressed);
  EXPECT_EQ(SelectedRows(), L"L2") << "a layer clears the selection";
  Click(N(*b), wz::gui::CBaseWidget::ControlPressed);
  EXPECT_EQ(SelectedRows(), L"b") << "a layer is no object";

  // The saved selection mixes one member of a group with a control of the other layer. Unlike a
  // click on m2, choosing it must not pull in m1.
  q5::le::CSelectionPtrT saved = NewSelection(L"saved", {m2, c});
  // Folded beforehand, so that finding it expanded afterwards proves the click opened it.
  g->GetTreeNode()->ClearFlag(CNode::FlagExpanded);
  Click(saved->GetTreeNode());
  EXPECT_EQ(SelectedRows(), L"m2 c saved") << "its controls replace the selection";
  EXPECT_TRUE(g->GetTreeNode()->ReadFlag(CNode::FlagExpanded)) << "the rows are rebuilt around them";
  EXPECT_TRUE(m2->IsSelected());
  EXPECT_TRUE(c->IsSelected());
  EXPECT_FALSE(b->IsSelected());
}

TEST_F(LayerListTreeTest, DoubleClicksOpenTheWindowsDialogsByNodeType) {
  q5::le::Light lightRecord = Placed<q5::le::Light>(L"lamp", Vec(10, 10), Vec(15, 15));
  auto lamp = Place<q5::le::CLightControl>(l2->GetTreeNode(), q5::le::NodeLight, lightRecord);
  q5::le::CSpecialObject special = Placed<q5::le::CSpecialObject>(L"hole", Vec(60, 60), Vec(40, 40));
  auto hole = Place<q5::le::CSpecialObjectControl>(l2->GetTreeNode(), q5::le::NodeSpecialObject, special);
  q5::CPathEditorPtrT way = StraightPath({Vec(0, 0), Vec(10, 0)}, L"way");
  // The node is handed a raw pointer, so `way` keeps the path alive for the double clicks below.
  CNode* pathNode = tree->AddNode(wz::graphics::CImage(), L"way", pathsRoot, q5::le::NodePath, way.get());
  q5::le::CSelectionPtrT saved = NewSelection(L"saved", {c});
  struct Case {
    const char* name;
    CNode* node;
    bool handled;
    const wchar_t* call;
  } const cases[] = {
      {"brick", N(*a), true, L"EditBricks:a"},
      {"special object", N(*hole), true, L"EditSpecialObjects:hole"},
      {"light", N(*lamp), true, L"EditLights:lamp"},
      {"group", N(*g), true, L"EditGroups:g"},
      {"path", pathNode, true, L"EditPath:way"},
      {"saved selection", N(*saved), true, L"EditSelection:saved"},
      {"image", N(*m1), false, nullptr},
      {"layer", N(*l1), false, nullptr},
      {"layers root", layersRoot, false, nullptr},
  };
  for (const Case& k : cases) {
    // Cleared per case, because the whole list of calls is compared: one call where a dialog is
    // expected, and none where `call` is null.
    window.calls.clear();
    EXPECT_EQ(layers->OnTreeEvent(tree.get(), wz::gui::CTreeWidget::EventTextDoubleClick, k.node, nullptr), k.handled)
        << k.name;
    EXPECT_EQ(window.calls, k.call ? std::vector<std::wstring>{k.call} : std::vector<std::wstring>{}) << k.name;
  }
  // Through the tree: a double click on a brick's text opens its dialog; on a layer it folds.
  window.calls.clear();
  DoubleClick(N(*b));
  EXPECT_EQ(window.calls, std::vector<std::wstring>{L"EditBricks:b"});
  // The handler declined the layer's double click above, which leaves the tree to do its own
  // folding.
  EXPECT_TRUE(DoubleClick(N(*l1)));
  EXPECT_FALSE(l1->GetTreeNode()->ReadFlag(CNode::FlagExpanded));
}

}  // namespace
