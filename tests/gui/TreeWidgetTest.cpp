// The tree widget: nodes and their links, expanding and collapsing with the selection, presses
// with and without modifiers, dragging with the drop positions and the handler's answers, moves
// and removals, scrolling to a node, the row geometry (the shared pixel line, no font), the check
// texture's report, drawing (pixels), very long and deep trees, and garbled elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/TreeWidget.h"
#include "tests/graphics/TestImages.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CTreeWidget;
using wz::gui::CTreeWidgetPtrT;
using wz::misc::Vector;
typedef CTreeWidget::CNode CNode;

// An owner that writes the tree's actions into the same journal as the handler's events.
class JournalOwner : public wz::test::Probe {
 public:
  // The journal is borrowed, not owned: it has to outlive this object, which the fixture ensures
  // by declaring journal before owner.
  explicit JournalOwner(std::vector<std::wstring>* journal) : Probe(L"owner"), m_Log(journal) {}
  // The bars' "value_changed" climbs through the tree as well; only the tree's own count here.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget*) override {
    // Scroll bar notices depend on how often the ranges are recalculated, so letting them in would
    // break the exact journal comparisons in the tests.
    if (action != L"value_changed") m_Log->push_back(action);
  }

 private:
  std::vector<std::wstring>* m_Log;
};

// Line height 20; every capital letter is 10 wide.
std::string TallFont() {
  std::string xml =
      "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"20\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
  // Only A to Z get a glyph, and all of them share one 8 x 7 rectangle of the image. That is why
  // the node texts are made of capitals, and why their widths follow by counting: "AAA" is 30
  // wide.
  for (int code = 'A'; code <= 'Z'; ++code)
    xml += "<Char Code=\"" + std::to_string(code) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
  return xml + "</data>";
}

// Indentation 16, expander frames 10 x 10 (frame 0 red, frame 1 green), drag line 30, no bars.
const char kTemplates[] =
    "<t><tree_template id=\"tree\" font=\"tall\" offset=\"16\" drag_line_length=\"30\" check_texture=\"check\""
    " color_text_normal=\"#255 255 255 255\" color_text_selected=\"#255 0 0 0\""
    " color_selection=\"#255 0 0 255\" color_drag_target=\"#255 255 255 0\"/></t>";

// Fixture for the tree tests. Handler events and the owner's actions land in one journal, so a
// test can check their order relative to each other and not just that they happened.
class TreeTest : public wz::test::GuiResourceTest {
 protected:
  TreeTest() : GuiResourceTest(256, 160) {}
  // The base set-up comes first because it provides the renderer and the resource manager used
  // here. The font and both textures are registered before any test loads a tree, since the
  // template refers to them by id.
  void SetUp() override {
    GuiResourceTest::SetUp();
    host.renderer = renderer.get();
    resources->AddFont("tall", TallFont(), 8, 8);
    AddFrames("check", 2);
    AddFrames("check3", 3);
    ASSERT_TRUE(wz::test::ParseXml(templates, kTemplates));
  }
  // The owner goes first so that the widgets it still holds are released while the base fixture's
  // resources exist.
  void TearDown() override {
    owner.reset();
    GuiResourceTest::TearDown();
  }
  // A texture of `count` frames of 10 x 10 side by side: red, green, blue.
  void AddFrames(const std::string& id, int count) {
    // Pixels are written row by row, and x / 10 picks the frame's colour: x = 0..9 is red, 10..19
    // green, 20..29 blue. The table has three colours, so count must not exceed 3.
    std::vector<std::uint32_t> pixels;
    const std::uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10 * count; ++x) pixels.push_back(colours[x / 10]);
    wz::test::WritePng(id + ".png", 10 * count, 10, pixels);
    wz::core::CSettings list;
    // The cols attribute splits the picture into frames, so the same 10-pixel-wide cells painted
    // above become separate images.
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                                   ".png\" cols=\"" + std::to_string(count) + "\"/></resources>"));
    resources->manager->LoadResources(list);
  }
  // A tree from the template above, 200 x 100, owned by the journal owner.
  CTreeWidgetPtrT Tree(const std::string& element = "<tree_widget id=\"t1\" tree_template=\"tree\"/>") {
    // Parses the element, loads the widget against the shared template, hands it to the owner and
    // only then sizes it, because the default element carries no size. The returned pointer and
    // the owner each hold a reference, so a test that wants the tree destroyed has to drop both.
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, element));
    CTreeWidgetPtrT widget(new CTreeWidget());
    widget->Load(tree.GetFirstChild(), templates.GetChild(L"t"));
    owner->AddWidget(widget);
    widget->SetSize(200, 100);
    return widget;
  }
  // A null parent puts the node at the top level. With group set, the node becomes a group that is
  // already open, so its children count as rows at once. AddNode returns null when the parent is
  // no group, hence the check before the flags are raised.
  CNode* Add(CTreeWidget& tree, const std::wstring& text, CNode* parent = nullptr, bool group = false) {
    CNode* node = tree.AddNode(CImage(), text, parent, 0, nullptr);
    if (node && group) node->RaiseFlag(CNode::FlagGroup | CNode::FlagExpanded);
    return node;
  }
  // The row origin of visible row i at depth d: (16 d, 20 i); a point `dy` below its top, on
  // its text.
  static Vector<int> OnText(int row, int depth, int dy = 5) { return Vector<int>(16 * depth + 18, 20 * row + dy); }
  // Six pixels right of the row's origin is inside the 10-pixel expander and left of the text, so
  // the press cannot count as one on the text.
  static Vector<int> OnExpander(int row, int depth) { return Vector<int>(16 * depth + 6, 20 * row + 8); }
  // Records every event in the journal; `answers` says what event 3 and 6 get.
  void Record(CTreeWidget& tree) {
    // An entry reads event number, node, other node, as in "event3:A:GG". A null node is written
    // as "-", while a node with an empty text is written as "root", so passing no parent and
    // passing the root stay distinguishable.
    tree.SetEventHandler([this](CTreeWidget*, int event, CNode* node, CNode* other) {
      journal.push_back(L"event" + std::to_wstring(event) + L":" + (node ? node->GetText() : L"-") + L":" +
                        (other ? (other->GetText().empty() ? L"root" : other->GetText()) : L"-"));
      // The two answers are read from the fixture when the event arrives, so a test can change its
      // mind between two actions without installing a new handler.
      if (event == CTreeWidget::EventCheckNodeParent) return allowParent;
      if (event == CTreeWidget::EventOnNodeSelection) return allowSelection;
      // Every other event is answered with false, which for a double click (event 5) means
      // unhandled and lets the tree toggle the node.
      return false;
    });
  }
  // Swapping empties the journal, so each comparison sees just what was recorded since the
  // previous call. Calling it without using the result discards the noise of a set-up step.
  std::vector<std::wstring> Take() {
    std::vector<std::wstring> taken;
    taken.swap(journal);
    return taken;
  }
  static std::vector<std::wstring> Texts(const CTreeWidget::NodesT& nodes) {
    std::vector<std::wstring> texts;
    for (CNode* node : nodes) texts.push_back(node->GetText());
    return texts;
  }
  // Follows the sibling links of one level only; grandchildren do not appear. Reading through the
  // links also checks that a move has left the chain in order.
  static std::vector<std::wstring> Children(CNode* parent) {
    std::vector<std::wstring> texts;
    for (CNode* node = parent->GetFirstChild(); node; node = node->GetNextSibling()) texts.push_back(node->GetText());
    return texts;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  wz::core::CSettings templates;
  std::vector<std::wstring> journal;
  // Declared after the journal it points to, so it is constructed later and destroyed earlier.
  boost::intrusive_ptr<JournalOwner> owner{new JournalOwner(&journal)};
  bool allowParent = true;
  bool allowSelection = true;
};

TEST_F(TreeTest, CollapsingClearsTheSelectionBelowAndExpandingSendsNothing) {
  CTreeWidgetPtrT tree = Tree();
  CNode* group = Add(*tree, L"G", nullptr, true);
  CNode* child = Add(*tree, L"A", group);
  Add(*tree, L"B", group);
  CNode* top = Add(*tree, L"C");
  // The selection is set through the flags rather than by presses, which gives one selected node
  // inside the group and one outside it without starting a drag.
  child->RaiseFlag(CNode::FlagSelected);
  top->RaiseFlag(CNode::FlagSelected);
  ASSERT_EQ(tree->CountVisibleRows(), 4u);
  Take();

  // Pressing the open group's expander closes it. A would stay selected but invisible, so it is
  // deselected, and the owner gets a single notice for that.
  EXPECT_TRUE(tree->OnMouseDown(OnExpander(0, 0), 0, 0, false));
  EXPECT_FALSE(group->ReadFlag(CNode::FlagExpanded));
  EXPECT_FALSE(child->ReadFlag(CNode::FlagSelected));
  EXPECT_TRUE(top->ReadFlag(CNode::FlagSelected)) << "only the group's descendants lose their selection";
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"selection_changed"}));
  EXPECT_EQ(tree->CountVisibleRows(), 2u);
  EXPECT_FLOAT_EQ(tree->GetVerticalScroll()->GetMaxValue(), 41.0f) << "the bars follow: 2 rows of 20, plus 1";

  // The same point opens the group again. A does not get its selection back, so there is no change
  // to report.
  EXPECT_TRUE(tree->OnMouseDown(OnExpander(0, 0), 0, 0, false));
  EXPECT_TRUE(group->ReadFlag(CNode::FlagExpanded));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(tree->CountVisibleRows(), 4u);

  // Collapsing with nothing selected below sends nothing either.
  EXPECT_TRUE(tree->OnMouseDown(OnExpander(0, 0), 0, 0, false));
  EXPECT_TRUE(Take().empty());
}

TEST_F(TreeTest, PressesSelectWithAndWithoutModifiers) {
  CTreeWidgetPtrT tree = Tree();
  CNode* a = Add(*tree, L"A");
  CNode* b = Add(*tree, L"AA");
  Add(*tree, L"AAA");
  Record(*tree);
  Take();

  // A plain press selects one node, asks first, and starts a drag.
  EXPECT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
  // The question (event 6) comes before the notice, because the answer decides whether the node
  // gets selected at all.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event6:A:-", L"selection_changed"}));
  EXPECT_EQ(Texts(tree->GetSelectedNodes()), (std::vector<std::wstring>{L"A"}));
  EXPECT_TRUE(tree->IsDragging());
  tree->OnMouseUp(OnText(0, 0), 0, 0, false);
  EXPECT_FALSE(tree->IsDragging());
  Take();

  // Control adds, Shift takes away; both send a notice.
  EXPECT_TRUE(tree->OnMouseDown(OnText(1, 0), 0, wz::gui::CWidget::ControlPressed, false));
  EXPECT_EQ(Texts(tree->GetSelectedNodes()), (std::vector<std::wstring>{L"A", L"AA"}));
  EXPECT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, wz::gui::CWidget::ShiftPressed, false));
  EXPECT_EQ(Texts(tree->GetSelectedNodes()), (std::vector<std::wstring>{L"AA"}));
  // Three entries for two presses: adding with Control asks the handler first, while taking away
  // with Shift sends the notice without a question.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event6:AA:-", L"selection_changed", L"selection_changed"}));
  EXPECT_FALSE(tree->IsDragging()) << "a press with a modifier starts no drag";

  // When the handler refuses selection, a plain press only clears: no selection, no drag.
  allowSelection = false;
  // AA is still selected from the step before. The press drops it before the refusal matters,
  // which is why a notice follows although A was not accepted.
  EXPECT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
  EXPECT_TRUE(tree->GetSelectedNodes().empty());
  EXPECT_FALSE(tree->IsDragging());
  EXPECT_EQ(tree->GetDraggedNode(), nullptr);
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event6:A:-", L"selection_changed"}));
  // Refused with Control: nothing added, a notice all the same.
  EXPECT_TRUE(tree->OnMouseDown(OnText(2, 0), 0, wz::gui::CWidget::ControlPressed, false));
  EXPECT_TRUE(tree->GetSelectedNodes().empty());

  // A press below the rows clears the selection and is not handled; a notice only when any was
  // selected.
  b->RaiseFlag(CNode::FlagSelected);
  Take();
  // The three rows end at about y = 60, so y = 90 lies below them but still inside the widget's
  // height of 100.
  EXPECT_FALSE(tree->OnMouseDown(Vector<int>(50, 90), 0, 0, false));
  EXPECT_FALSE(b->ReadFlag(CNode::FlagSelected));
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"selection_changed"}));
  EXPECT_FALSE(tree->OnMouseDown(Vector<int>(50, 90), 0, 0, false));
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(tree->OnMouseDown(OnText(0, 0), 0, 0, true)) << "a broadcast press does nothing";
  (void)a;
}

TEST_F(TreeTest, DropPositionsFollowTheThirdsOfGroupsAndTheHalvesOfOtherRows) {
  CTreeWidgetPtrT tree = Tree();
  CNode* a = Add(*tree, L"A");
  CNode* group = Add(*tree, L"G", nullptr, true);
  Add(*tree, L"AA", group);
  CNode* b = Add(*tree, L"AAA");
  Add(*tree, L"AAAA");
  // The dragged node must not sit directly next to G: dropping it after G would then change
  // nothing and give no target. AAA between the two makes each case below a real move.
  CNode* d = b->GetNextSibling();
  // Rows: A 0, G 1, AA 2 (depth 1), AAA 3, AAAA 4; AAAA is dragged. Hit height 21: thirds at 7
  // and 14, half at 10.5.
  const struct {
    // dy is measured from the row's top. For the group 6 is still the first third, 7 and 13 lie in
    // the middle one, and 14 begins the last. For the plain row A, 10 is above the half at 10.5
    // and 11 below it.
    int row, dy;
    CNode* target;
    int position;
  } cases[] = {
      {1, 1, group, CTreeWidget::DropBefore}, {1, 6, group, CTreeWidget::DropBefore},
      {1, 7, group, CTreeWidget::DropInto},   {1, 13, group, CTreeWidget::DropInto},
      {1, 14, group, CTreeWidget::DropAfter}, {0, 10, a, CTreeWidget::DropBefore},
      {0, 11, a, CTreeWidget::DropAfter},
  };
  // Each case runs a whole press, move and release. The broadcast release ends the drag without
  // moving anything, so the next case starts from the same order of rows.
  for (const auto& c : cases) {
    ASSERT_TRUE(tree->OnMouseDown(OnText(4, 0), 0, 0, false));
    ASSERT_EQ(tree->GetDraggedNode(), d);
    tree->OnMouseMove(OnText(c.row, 0, c.dy), 0, false);
    EXPECT_EQ(tree->GetDropTarget(), c.target) << "row " << c.row << " +" << c.dy;
    EXPECT_EQ(tree->GetDropPosition(), c.position) << "row " << c.row << " +" << c.dy;
    EXPECT_FALSE(tree->OnMouseUp(OnText(c.row, 0, c.dy), 0, 0, true)) << "a broadcast release moves nothing";
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"A", L"G", L"AAA", L"AAAA"}));
  }

  // Dropping on a group's top third inserts before the group; its middle third appends to the
  // group's children.
  ASSERT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
  tree->OnMouseMove(OnText(1, 0, 3), 0, false);
  // A drop that would leave the node where it is counts as no target, so the release reports that
  // nothing was done.
  EXPECT_FALSE(tree->OnMouseUp(OnText(1, 0, 3), 0, 0, false)) << "before G, where A already is: no target";
  EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"A", L"G", L"AAA", L"AAAA"}));
  // With G open the rows are A 0, G 1, AA 2, AAA 3, so row 3 is the node that follows the group's
  // child.
  ASSERT_TRUE(tree->OnMouseDown(OnText(3, 0), 0, 0, false));  // AAA
  tree->OnMouseMove(OnText(1, 0, 3), 0, false);
  EXPECT_EQ(tree->GetDropTarget(), group);
  EXPECT_TRUE(tree->OnMouseUp(OnText(1, 0, 3), 0, 0, false));
  EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"A", L"AAA", L"G", L"AAAA"}));
  ASSERT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));  // A into G (row 2 now)
  // AAA now stands before G, which moved G down to row 2. An offset of 10 is in the middle third
  // (7 to 13), so A goes in as the last child, behind AA.
  tree->OnMouseMove(OnText(2, 0, 10), 0, false);
  EXPECT_TRUE(tree->OnMouseUp(OnText(2, 0, 10), 0, 0, false));
  EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"AAA", L"G", L"AAAA"}));
  EXPECT_EQ(Children(group), (std::vector<std::wstring>{L"AA", L"A"}));
}

TEST_F(TreeTest, AMoveSendsTheFormerParentThenTheSelectionNotice) {
  CTreeWidgetPtrT tree = Tree();
  CNode* g1 = Add(*tree, L"G", nullptr, true);
  CNode* a = Add(*tree, L"A", g1);
  CNode* g2 = Add(*tree, L"GG");
  g2->RaiseFlag(CNode::FlagGroup);
  Record(*tree);
  Take();
  // The rows are G 0, A 1 at depth 1 and GG 2. GG is a group but neither open nor filled, so this
  // also covers dropping into a closed, empty group.
  ASSERT_TRUE(tree->OnMouseDown(OnText(1, 1), 0, 0, false));  // A
  tree->OnMouseMove(OnText(2, 0, 10), 0, false);              // the middle of GG (empty group)
  EXPECT_EQ(tree->GetDropTarget(), g2);
  EXPECT_TRUE(tree->OnMouseUp(OnText(2, 0, 10), 0, 0, false));
  EXPECT_EQ(a->GetParent(), g2);
  EXPECT_TRUE(g2->ReadFlag(CNode::FlagExpanded)) << "an empty group opens to take the node";
  EXPECT_FALSE(a->ReadFlag(CNode::FlagSelected)) << "the moved node loses its selection";
  // The first two entries come from the press and event 3 from the mouse move. The release adds
  // event 1, which names the parent A has left (G, not GG), and then a second notice because A is
  // deselected by the move.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event6:A:-", L"selection_changed", L"event3:A:GG",
                                               L"event1:A:G", L"selection_changed"}));

  // The parent is asked again only when it changes; a refusal leaves no target.
  allowParent = false;
  // G is now empty, GG is row 1 and A has become row 2 inside it. The target below is the middle
  // of G, a parent that would be acceptable but for the handler.
  ASSERT_TRUE(tree->OnMouseDown(OnText(2, 1), 0, 0, false));
  tree->OnMouseMove(OnText(0, 0, 10), 0, false);
  EXPECT_EQ(tree->GetDropTarget(), nullptr);
  EXPECT_FALSE(tree->OnMouseUp(OnText(0, 0, 10), 0, 0, false));
  EXPECT_EQ(a->GetParent(), g2);
  std::vector<std::wstring> asked = Take();
  // The press has put its own question and notice in front, so only the last entry is compared.
  EXPECT_EQ(asked.back(), L"event3:A:G");
}

TEST_F(TreeTest, DraggingOntoOnesOwnChildLeavesNoTarget) {
  CTreeWidgetPtrT tree = Tree();
  CNode* g = Add(*tree, L"G", nullptr, true);
  CNode* inner = Add(*tree, L"GG", g, true);
  Add(*tree, L"A", inner);
  Add(*tree, L"AA");
  // The offsets reach each drop position: on the group GG they are the top, middle and bottom
  // thirds, on the plain node A the upper half twice and the lower half once. None of them may
  // lead into the dragged subtree.
  for (int dy : {2, 10, 18}) {
    for (int row : {1, 2}) {
      ASSERT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
      ASSERT_EQ(tree->GetDraggedNode(), g);
      // Depth equals the row number here, as GG is row 1 at depth 1 and A is row 2 at depth 2, so
      // the row serves as both arguments.
      tree->OnMouseMove(OnText(row, row, dy), 0, false);
      EXPECT_EQ(tree->GetDropTarget(), nullptr) << "row " << row << " +" << dy;
      EXPECT_FALSE(tree->OnMouseUp(OnText(row, row, dy), 0, 0, false));
      EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"G", L"AA"}));
      EXPECT_EQ(inner->GetParent(), g);
    }
  }
  // Onto itself: no target either.
  ASSERT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
  tree->OnMouseMove(OnText(0, 0, 10), 0, false);
  EXPECT_EQ(tree->GetDropTarget(), nullptr);
}

TEST_F(TreeTest, MoveNodeChecksItsArgumentsAndNeverMakesACycle) {
  CTreeWidgetPtrT tree = Tree();
  CNode* g = Add(*tree, L"G", nullptr, true);
  CNode* inner = Add(*tree, L"GG", g, true);
  CNode* a = Add(*tree, L"A", inner);
  CNode* b = Add(*tree, L"AA");
  Record(*tree);
  Take();
  // The arguments are the node, its new parent and the sibling it shall follow. The root itself
  // can never be moved.
  EXPECT_FALSE(tree->MoveNode(tree->GetRoot(), g, nullptr));
  EXPECT_FALSE(tree->MoveNode(b, g, a)) << "`after` is not a child of the new parent";
  EXPECT_FALSE(tree->MoveNode(b, nullptr, g)) << "with no parent passed, `after` never matches";
  EXPECT_FALSE(tree->MoveNode(b, a, nullptr)) << "A is no group";
  EXPECT_FALSE(tree->MoveNode(b, tree->GetRoot(), g)) << "already after G";
  // Under itself or its own descendant: refused, the subtree stays in the tree.
  EXPECT_FALSE(tree->MoveNode(g, inner, nullptr));
  EXPECT_FALSE(tree->MoveNode(g, g, nullptr));
  EXPECT_FALSE(tree->MoveNode(b, tree->GetRoot(), b)) << "after itself";
  EXPECT_EQ(inner->GetParent(), g);
  // Drops whatever the refused calls may have asked the handler, so the next comparison covers the
  // accepted move alone.
  Take();

  EXPECT_TRUE(tree->MoveNode(a, g, inner));
  EXPECT_EQ(Children(g), (std::vector<std::wstring>{L"GG", L"A"}));
  // The question names the new parent G, the report the former parent GG. No selection notice
  // follows here, in contrast to the dragged node, which was selected.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event3:A:G", L"event1:A:GG"}));
  allowParent = false;
  // No parent means the top level, and no sibling to follow means the first place there. The
  // handler sees the parent as it was passed, so the entry ends in "-" and not in "root".
  EXPECT_FALSE(tree->MoveNode(a, nullptr, nullptr));
  // A refused move leaves the question alone in the journal: without event 1 a listener knows that
  // nothing was moved.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event3:A:-"}));
  allowParent = true;
  EXPECT_TRUE(tree->MoveNode(a, nullptr, nullptr));
  EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"A", L"G", L"AA"}));
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event3:A:-", L"event1:A:G"}));
}

TEST_F(TreeTest, AddingAndRemovingKeepTheRootAndEndTheDrag) {
  CTreeWidgetPtrT tree = Tree();
  Record(*tree);
  CNode* a = Add(*tree, L"A");
  EXPECT_EQ(tree->AddNode(CImage(), L"AA", a, 0, nullptr), nullptr) << "A is no group";
  // One event 0 for A; the refused AA sends none, so a handler never hears of a node that did not
  // get into the tree.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event0:A:-"}));
  // The request is ignored. The tree always needs its root, as top-level nodes hang below it.
  tree->RemoveNode(tree->GetRoot());
  EXPECT_EQ(tree->GetFirstNode(), a);
  EXPECT_TRUE(Take().empty());

  // Removing the dragged node ends the drag; the caller may still hold it.
  Add(*tree, L"AAA");
  ASSERT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
  ASSERT_EQ(tree->GetDraggedNode(), a);
  Take();
  // This reference keeps A alive past its removal. Without it, reading its parent and removing it
  // a second time below would touch a freed node.
  CTreeWidget::CNodePtrT held(a);
  tree->RemoveNode(a);
  EXPECT_FALSE(tree->IsDragging());
  EXPECT_EQ(tree->GetDraggedNode(), nullptr);
  EXPECT_EQ(a->GetParent(), nullptr);
  // The press had selected A, yet its removal is reported by event 2 alone, with no selection
  // notice.
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event2:A:-"}));
  EXPECT_EQ(Children(tree->GetRoot()), (std::vector<std::wstring>{L"AAA"}));
  tree->RemoveNode(a);
  EXPECT_TRUE(Take().empty()) << "a node no longer in the tree is not removed twice";

  // A dragged node inside a removed subtree that nobody holds: the drag ends with it, so the next
  // move never reads the freed node.
  CNode* g = Add(*tree, L"G", nullptr, true);
  Add(*tree, L"A", g);
  ASSERT_TRUE(tree->OnMouseDown(OnText(2, 1), 0, 0, false));  // A inside G
  ASSERT_TRUE(tree->IsDragging());
  // After this call g and its child are gone, since the tree held the only references; neither
  // pointer may be used again.
  tree->RemoveNode(g);
  EXPECT_FALSE(tree->IsDragging());
  EXPECT_EQ(tree->GetDraggedNode(), nullptr);
  tree->OnMouseMove(OnText(0, 0, 3), 0, false);
  EXPECT_FALSE(tree->OnMouseUp(OnText(0, 0, 3), 0, 0, false));

  // Clear: a fresh root, the drag ends, nothing is sent.
  ASSERT_TRUE(tree->OnMouseDown(OnText(0, 0), 0, 0, false));
  Take();
  tree->Clear();
  EXPECT_EQ(tree->GetFirstNode(), nullptr);
  EXPECT_FALSE(tree->IsDragging());
  // The new root has to be a group again, because nodes can only be added below groups.
  EXPECT_TRUE(tree->GetRoot()->ReadFlag(CNode::FlagGroup));
  EXPECT_TRUE(Take().empty());
}

TEST_F(TreeTest, ScrollToNodePutsTheNodeThreeRowsBelowTheTop) {
  CTreeWidgetPtrT tree = Tree();
  std::vector<CNode*> rows;
  CNode* g = Add(*tree, L"G", nullptr, true);
  rows.push_back(g);
  // The first five nodes go into G and become rows 1 to 5, the other four are top-level rows 6 to
  // 9. With G open, rows[i] is therefore visible row i.
  for (int i = 0; i < 9; ++i) rows.push_back(Add(*tree, L"A", i < 5 ? g : nullptr));
  ASSERT_EQ(tree->CountVisibleRows(), 10u);
  EXPECT_FLOAT_EQ(tree->GetVerticalScroll()->GetMaxValue(), 201.0f);
  tree->ScrollToNode(rows[4]);
  EXPECT_FLOAT_EQ(tree->GetScrollValue(true), 20.0f) << "fifth row: 4 x 20 - 3 x 20";
  EXPECT_FLOAT_EQ(tree->GetScrollValue(false), 0.0f) << "one level in, clamped: the rows fit across";
  // Row 1 would give 1 x 20 - 3 x 20 = -40, which is clamped to 0.
  tree->ScrollToNode(rows[1]);
  EXPECT_FLOAT_EQ(tree->GetScrollValue(true), 0.0f);
  // A node under a collapsed group is not a row: nothing moves.
  tree->ScrollToNode(rows[8]);
  const float value = tree->GetScrollValue(true);
  g->ClearFlag(CNode::FlagExpanded);
  tree->ScrollToNode(rows[2]);
  EXPECT_FLOAT_EQ(tree->GetScrollValue(true), value);

  // Scrolled rows are hit where they are shown.
  g->RaiseFlag(CNode::FlagExpanded);
  tree->SetScrollValue(true, 40.0f);
  tree->SetScrollValue(false, 0.0f);
  CNode* found = nullptr;
  wz::misc::Rect<float> rect;
  // Scrolled by 40, row 2 begins at y = 0. Its text starts at 32 (depth 1 plus one indentation),
  // so x = 34 hits it.
  EXPECT_TRUE(tree->FindNodeByPos(Vector<int>(34, 5), found, rect));
  EXPECT_EQ(found, rows[2]);
  // Position and size: the row starts at x = 16 for depth 1, is 26 wide (indentation 16 plus one
  // letter of 10) and 21 high, the line of 20 plus the pixel shared with the next row.
  EXPECT_EQ(rect, wz::misc::Rect<float>(16, 0, 26, 21));
}

TEST_F(TreeTest, RowsShareOnePixelLineThatBelongsToTheUpperRow) {
  CTreeWidgetPtrT tree = Tree();
  CNode* a = Add(*tree, L"A");
  CNode* b = Add(*tree, L"AAA");
  // A reaches from x = 0 up to but not including 26 (16 + 10), AAA up to 46 (16 + 30). On the
  // shared line y = 20 the upper row wins where it exists, so x = 25 is A, while x = 26 is past
  // its end and falls to AAA. The last row ends after y = 40.
  const struct {
    Vector<int> point;
    CNode* node;
  } cases[] = {
      {Vector<int>(0, 0), a},    {Vector<int>(25, 19), a}, {Vector<int>(25, 20), a},
      {Vector<int>(26, 20), b},  {Vector<int>(26, 21), b}, {Vector<int>(45, 40), b},
      {Vector<int>(46, 30), nullptr}, {Vector<int>(5, 41), nullptr}, {Vector<int>(-1, 5), nullptr},
  };
  for (const auto& c : cases) {
    // Both results start with values no search would give, so the checks below prove that a miss
    // resets the node and the rectangle instead of leaving them as they were. The fake pointer is
    // compared but never followed.
    CNode* found = reinterpret_cast<CNode*>(1);
    wz::misc::Rect<float> rect(1, 1, 1, 1);
    EXPECT_EQ(tree->FindNodeByPos(c.point, found, rect), c.node != nullptr) << c.point.X << "," << c.point.Y;
    EXPECT_EQ(found, c.node) << c.point.X << "," << c.point.Y;
    if (!c.node) {
      EXPECT_EQ(rect, wz::misc::Rect<float>());
    }
  }
}

TEST_F(TreeTest, LookupsWalkEveryNode) {
  CTreeWidgetPtrT tree = Tree();
  int data[3] = {};
  CNode* g = tree->AddNode(CImage(), L"G", nullptr, 1, &data[0]);
  g->RaiseFlag(CNode::FlagGroup);  // collapsed
  CNode* a = tree->AddNode(CImage(), L"A", g, 2, &data[1]);
  CNode* b = tree->AddNode(CImage(), L"AA", nullptr, 3, &data[2]);
  EXPECT_EQ(tree->FindNodeByUserData(&data[1]), a) << "collapsed groups are searched too";
  EXPECT_EQ(tree->FindNodeByUserData(&data[2]), b);
  EXPECT_EQ(tree->FindNodeByUserData(nullptr), nullptr);
  a->RaiseFlag(CNode::FlagSelected);
  b->RaiseFlag(CNode::FlagSelected);
  // Nodes inside a closed group count as well, and the list follows the order of the tree: A, the
  // child of G, comes before AA.
  EXPECT_EQ(Texts(tree->GetSelectedNodes()), (std::vector<std::wstring>{L"A", L"AA"}));
  // UpdateNodes opens every ancestor of a selected node.
  tree->UpdateNodes();
  EXPECT_TRUE(g->ReadFlag(CNode::FlagExpanded));
  EXPECT_EQ(tree->CountVisibleRows(), 3u);
  tree->ClearSelection();
  EXPECT_TRUE(tree->GetSelectedNodes().empty());
  EXPECT_EQ(a->GetUserType(), 2);
  // Flags: any of the bits.
  EXPECT_TRUE(g->ReadFlag(CNode::FlagSelected | CNode::FlagGroup));
  g->ClearFlag(CNode::FlagGroup | CNode::FlagExpanded);
  EXPECT_FALSE(g->ReadFlag(CNode::FlagGroup | CNode::FlagExpanded));
}

TEST_F(TreeTest, DoubleClicksAskForTextsAndOtherwiseToggle) {
  CTreeWidgetPtrT tree = Tree();
  CNode* g = Add(*tree, L"G", nullptr, true);
  Add(*tree, L"A", g);
  Record(*tree);
  Take();
  // The text asks the handler first with event 5. Its answer is false, so the tree falls back to
  // closing the group.
  EXPECT_TRUE(tree->OnDoubleClick(OnText(0, 0), 0, false));
  EXPECT_EQ(Take(), (std::vector<std::wstring>{L"event5:G:-"}));
  EXPECT_FALSE(g->ReadFlag(CNode::FlagExpanded)) << "an unhandled double click toggles";
  EXPECT_TRUE(tree->OnDoubleClick(Vector<int>(2, 10), 0, false));
  EXPECT_TRUE(g->ReadFlag(CNode::FlagExpanded));
  EXPECT_TRUE(Take().empty()) << "left of the text nothing is asked";
  // G is open again, but its two rows end near y = 41, so this point is on no row and the double
  // click is not handled.
  EXPECT_FALSE(tree->OnDoubleClick(Vector<int>(100, 90), 0, false));
}

TEST_F(TreeTest, WithoutAFontTheTreeHasNoRowsToHit) {
  wz::core::CSettings t;
  ASSERT_TRUE(wz::test::ParseXml(t, "<t><tree_template id=\"tree\" offset=\"16\" check_texture=\"check\"/></t>"));
  // This tree stays outside the owner, since nothing here looks at notices; the local pointer
  // alone keeps it alive.
  CTreeWidgetPtrT tree(new CTreeWidget());
  wz::core::CSettings e;
  ASSERT_TRUE(wz::test::ParseXml(e, "<tree_widget tree_template=\"tree\" width=\"100\" height=\"50\"/>"));
  tree->Load(e.GetFirstChild(), t.GetChild(L"t"));
  tree->SetSize(100, 50);
  CNode* a = Add(*tree, L"A");
  CNode* found = nullptr;
  wz::misc::Rect<float> rect;
  // With a line height of 20 this point would be on the text of A; without a font there is no row
  // to find, and the press below fails for the same reason.
  EXPECT_FALSE(tree->FindNodeByPos(Vector<int>(20, 0), found, rect));
  EXPECT_FALSE(tree->OnMouseDown(Vector<int>(20, 0), 0, 0, false));
  EXPECT_FALSE(a->ReadFlag(CNode::FlagSelected));
  tree->ScrollToNode(a);
  EXPECT_FLOAT_EQ(tree->GetScrollValue(true), 0.0f);
  Frame([&] { tree->Draw(*renderer); });
  EXPECT_EQ(LitInRow(5, 0, 100), 0);
}

TEST_F(TreeTest, ACheckTextureWithoutTwoFramesIsReported) {
  wz::test::LogCapture log;
  // Three ways to be wrong: check3 exists but has three frames, and the other two ids do not give
  // a two-frame texture either. Each report quotes its id, so a message left from an earlier pass
  // cannot satisfy a later one.
  for (const char* id : {"check3", "nothing", "tall_glyphs"}) {
    wz::core::CSettings t;
    ASSERT_TRUE(wz::test::ParseXml(
        t, std::string("<t><tree_template id=\"tree\" font=\"tall\" offset=\"16\" check_texture=\"") + id +
               "\"/></t>"));
    wz::core::CSettings e;
    ASSERT_TRUE(wz::test::ParseXml(e, "<tree_widget id=\"files\" tree_template=\"tree\"/>"));
    CTreeWidgetPtrT tree(new CTreeWidget());
    tree->Load(e.GetFirstChild(), t.GetChild(L"t"));
    const std::wstring wide(id, id + std::strlen(id));
    EXPECT_TRUE(log.Contains(L"gui", 30, L"Check texture (\"" + wide + L"\") for \"files\" tree widget is wrong!"))
        << id;
    EXPECT_EQ(tree->GetExpanderImage(0).GetWidth(), 0);
    // Expanders without a texture cannot be hit; a double click still toggles.
    tree->SetSize(100, 60);
    CNode* g = Add(*tree, L"G", nullptr, true);
    Add(*tree, L"A", g);
    // At this point the group's expander would normally close it. With no image the press falls
    // through to the row, so G stays open and is selected.
    EXPECT_TRUE(tree->OnMouseDown(OnExpander(0, 0), 0, 0, false));
    EXPECT_TRUE(g->ReadFlag(CNode::FlagExpanded));
    EXPECT_TRUE(g->ReadFlag(CNode::FlagSelected)) << "the press selects instead";
  }
  // Empties the log first, as the reports of the wrong textures would otherwise spoil the check
  // that a proper one reports nothing.
  log.Clear();
  CTreeWidgetPtrT good = Tree();
  EXPECT_FALSE(log.ContainsText(L"Check texture"));
  EXPECT_EQ(good->GetExpanderImage(1).GetWidth(), 10);
}

TEST_F(TreeTest, RowsAreDrawnWithExpandersBandsAndTheDragLine) {
  CTreeWidgetPtrT tree = Tree();
  // With the tree at the origin, widget coordinates and frame pixels are the same, so the
  // positions below can be worked out from the rows.
  tree->SetOffset(0, 0);
  CNode* g = Add(*tree, L"A", nullptr, true);
  Add(*tree, L"A", g);
  CNode* closed = Add(*tree, L"AA", nullptr, false);
  closed->RaiseFlag(CNode::FlagGroup);
  Add(*tree, L"A", closed);
  CNode* empty = Add(*tree, L"A", nullptr, false);
  empty->RaiseFlag(CNode::FlagGroup);
  g->GetFirstChild()->RaiseFlag(CNode::FlagSelected);
  // Rows: A (open) 0, A 1 (selected, depth 1), AA (closed) 2, A (empty group) 3.
  Frame([&] { tree->Draw(*renderer); });
  EXPECT_EQ(At(8, 10), 0xFF0000u) << "frame 0 for an open group";
  EXPECT_EQ(At(8, 50), 0x00FF00u) << "frame 1 for a closed group with children";
  EXPECT_EQ(At(8, 70), 0xFF0000u) << "frame 0 for an empty group";
  EXPECT_EQ(At(8, 30), 0u) << "no expander for a plain node";
  // The glyph covers 8 of the text's 10 columns, the whole line high.
  EXPECT_EQ(At(41, 30), 0x0000FFu) << "the selection band behind the text";
  // Counts over the whole 10 x 20 cell of the letter do not depend on which pixels of the glyph
  // are lit. The selected cell lies entirely within the band, so black in it can come from the
  // text only.
  int black = 0, white = 0;
  for (int y = 20; y < 40; ++y)
    for (int x = 32; x < 42; ++x) black += At(x, y) == 0u ? 1 : 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 16; x < 26; ++x) white += At(x, y) == 0xFFFFFFu ? 1 : 0;
  EXPECT_GT(black, 20) << "the selected text in its colour (black) over the band";
  EXPECT_GT(white, 20) << "a normal text in white";
  EXPECT_EQ(At(42, 30), 0u) << "the band is as wide as the text";

  // Dragging the plain node: into the open group (middle third) the group row is drawn as
  // selected in the drag colour; at the upper half of a plain row a line of 30 at its top.
  ASSERT_TRUE(tree->OnMouseDown(OnText(3, 0), 0, 0, false));
  tree->OnMouseMove(OnText(0, 0, 10), 0, false);
  ASSERT_EQ(tree->GetDropTarget(), g);
  Frame([&] { tree->Draw(*renderer); });
  // Row 0's text spans 16 to 25 and the glyph covers 16 to 23, which leaves x = 24 to the band.
  EXPECT_EQ(At(24, 17), 0xFFFF00u) << "the target row as selected, in the drag colour";
  tree->OnMouseMove(OnText(1, 1, 3), 0, false);
  ASSERT_EQ(tree->GetDropPosition(), CTreeWidget::DropBefore);
  Frame([&] { tree->Draw(*renderer); });
  // The line starts at x = 32, where the text of depth 1 begins, and ends before 62. So 45 and 60
  // are on it and 70 is past it; y = 20 is the top of row 1.
  EXPECT_EQ(At(45, 20), 0xFFFF00u) << "the line from the text's left edge";
  EXPECT_EQ(At(60, 20), 0xFFFF00u);
  EXPECT_EQ(At(70, 20), 0u) << "30 long";

  // Rows outside the view are not drawn; inside they are clipped at the view's edge.
  tree->SetSize(200, 30);
  Frame([&] { tree->Draw(*renderer); });
  EXPECT_EQ(At(8, 10), 0xFF0000u);
  // Row 2 starts at y = 40, below the new height of 30, so its green expander, drawn at this pixel
  // before, has to be missing.
  EXPECT_EQ(At(8, 50), 0u);
}

TEST_F(TreeTest, LongAndDeepTreesAreReleasedWithoutDeepRecursion) {
  CTreeWidgetPtrT tree = Tree();
  // Releasing a chain this long with one nested call per node would exhaust a usual stack, so a
  // recursive release shows itself as a crash.
  const int kCount = 200000;
  // A chain of groups, each the only child of the next, built outside the tree and moved in.
  CTreeWidget::CNodePtrT top(new CNode(CImage(), L"", nullptr, 0));
  top->RaiseFlag(CNode::FlagGroup);
  // The chain grows upwards: each pass wraps what exists so far in a new group. The new parent
  // never has ancestors of its own, so a check that climbs from the parent stays short even when
  // the chain is long.
  for (int i = 1; i < kCount; ++i) {
    CTreeWidget::CNodePtrT up(new CNode(CImage(), L"", nullptr, 0));
    up->RaiseFlag(CNode::FlagGroup);
    ASSERT_TRUE(tree->MoveNode(top.get(), up.get(), nullptr));
    // The previous top is now held by its new parent, so letting go of it here does not free it.
    top = up;
  }
  ASSERT_TRUE(tree->MoveNode(top.get(), nullptr, nullptr));
  // Without this the local reference would keep the whole chain alive and Clear would have nothing
  // deep to release.
  top.reset();
  tree->Clear();
  // A long row of siblings under one group.
  CTreeWidget::CNodePtrT group(new CNode(CImage(), L"", nullptr, 0));
  group->RaiseFlag(CNode::FlagGroup);
  // Passing the last node as the one to follow appends each new node. The raw pointer stays valid
  // because the group holds every node moved into it.
  CNode* tail = nullptr;
  for (int i = 0; i < kCount; ++i) {
    CTreeWidget::CNodePtrT next(new CNode(CImage(), L"", nullptr, 0));
    ASSERT_TRUE(tree->MoveNode(next.get(), group.get(), tail));
    tail = next.get();
  }
  ASSERT_TRUE(tree->MoveNode(group.get(), nullptr, nullptr));
  group.reset();
  // The tree is also held by the owner, so its destructor, and with it the release of the long
  // row, runs only once the owner is gone too.
  tree.reset();
  owner.reset();
}

TEST_F(TreeTest, ANodeHeldElsewhereOutlivesItsTreeDetached) {
  CTreeWidgetPtrT tree = Tree();
  CNode* g = Add(*tree, L"G", nullptr, true);
  Add(*tree, L"A", g);
  CNode* inner = Add(*tree, L"GG", g, true);
  Add(*tree, L"AA", inner);
  // GG has a parent, a previous sibling and a child, so all three kinds of link can be checked
  // after the tree is gone.
  CTreeWidget::CNodePtrT held(inner);
  // Both references to the tree have to go before it is destroyed; after that g points to freed
  // memory and only held may be used.
  owner->RemoveAllWidgets();
  tree.reset();
  EXPECT_EQ(held->GetParent(), nullptr) << "no link into the freed tree";
  EXPECT_EQ(held->GetPrevSibling(), nullptr);
  // Detaching cuts the links upwards and sideways only. What hangs below the held node stays with
  // it and still points back to it.
  ASSERT_NE(held->GetFirstChild(), nullptr);
  EXPECT_EQ(held->GetFirstChild()->GetText(), L"AA");
  EXPECT_EQ(held->GetFirstChild()->GetParent(), held.get());
}

TEST_F(TreeTest, GarbledElementsLoadWithoutHarm) {
  // The XML itself is well formed; the values are what is wrong. 1e39 is beyond the range of a
  // float and 1e30 beyond that of an int, the insets of 500 exceed the widget's 120 x 80, and the
  // last entry has no template at all.
  const char* garbled[] = {
      "<t><tree_template id=\"tree\" font=\"tall\" offset=\"nan\" drag_line_length=\"1e39\"/></t>",
      "<t><tree_template id=\"tree\" font=\"tall\" offset=\"-40\" check_texture=\"check\"><insets left=\"x\""
      " top=\"-1e30\"/></tree_template></t>",
      "<t><tree_template id=\"tree\" font=\"nope\" offset=\"1e30\" color_text_normal=\"#999 -1\"><vertical_scroll"
      " scroll_template=\"none\" max_value=\"-5\"/><horizontal_scroll value=\"inf\"/></tree_template></t>",
      "<t><tree_template id=\"tree\" font=\"tall\" offset=\"4\" check_texture=\"\" background=\"check3\">"
      "<insets left=\"500\" right=\"500\" top=\"500\" bottom=\"500\"/></tree_template></t>",
      "<t/>",
  };
  // Each template meets each element, 15 trees in all. Most results of the calls are ignored: the
  // test passes if nothing crashes or hangs.
  for (const char* xml : garbled) {
    wz::core::CSettings t;
    ASSERT_TRUE(wz::test::ParseXml(t, xml));
    for (const char* element : {"<tree_widget tree_template=\"tree\"/>",
                                "<tree_widget tree_template=\"tree\" width=\"-3\" height=\"nan\" x=\"1e30\"/>",
                                "<tree_widget tree_template=\"missing\" tool_tip_text=\"tip\"><label_widget/>"
                                "</tree_widget>"}) {
      wz::core::CSettings e;
      ASSERT_TRUE(wz::test::ParseXml(e, element));
      CTreeWidgetPtrT tree(new CTreeWidget());
      owner->AddWidget(tree);
      tree->Load(e.GetFirstChild(), t.GetChild(L"t"));
      // The second load of the same element goes over a widget that is already set up, so
      // leftovers of the first load are exercised too.
      tree->Load(e.GetFirstChild(), t.GetChild(L"t"));
      CNode* g = Add(*tree, L"AAAA", nullptr, true);
      Add(*tree, L"A", g);
      tree->SetSize(120, 80);
      // The calls form a full drag with a wheel turn in the middle, so the rows may scroll between
      // the press and the release.
      tree->OnMouseDown(Vector<int>(5, 5), 0, 0, false);
      tree->OnMouseMove(Vector<int>(30, 30), 0, false);
      tree->OnMouseWheel(Vector<int>(30, 30), -1, 0, false);
      tree->OnMouseUp(Vector<int>(30, 30), 0, 0, false);
      tree->OnDoubleClick(Vector<int>(5, 5), 0, false);
      tree->ScrollToNode(g->GetFirstChild());
      tree->Update();
      Frame([&] { tree->Draw(*renderer); });
      // Takes the tree out of the owner before the next pass; otherwise the owner would keep all
      // of them until the end of the test.
      owner->RemoveWidget(tree.get());
    }
  }
}

}  // namespace
